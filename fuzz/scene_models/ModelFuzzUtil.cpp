#include "fuzz/scene_models/ModelFuzzUtil.h"

#include "fuzz/base/FuzzUtil.h"

ModelFuzzEnv& FuzzEnv()
{
    static ModelFuzzEnv* env = [] {
        QuietLogs();
        ModelFuzzEnv* e = new ModelFuzzEnv;
        e->device.m_pY3DEngine = &e->engine;
        e->engine.m_pY3DDevice = &e->device;
        return e;
    }();
    return *env;
}
