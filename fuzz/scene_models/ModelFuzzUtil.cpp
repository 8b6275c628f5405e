#include "fuzz/scene_models/ModelFuzzUtil.h"

#include "fuzz/base/FuzzUtil.h"

ModelFuzzEnv& FuzzEnv()
{
    static ModelFuzzEnv* env = [] {
        QuietLogs();
        ModelFuzzEnv* e = new ModelFuzzEnv;
        // A device that never had Direct3D refuses streams, so meshes would not load.
        Y3DDeviceFormat format = {true, 800, 600, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
        e->device.InitNoRender(&e->engine, nullptr, &format, D3DDEVTYPE_HAL, false);
        e->engine.m_pY3DDevice = &e->device;
        return e;
    }();
    return *env;
}
