// Model objects on the engine's model cache.
#include <gtest/gtest.h>

#include <string>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CModelObject.h"
#include "framework/GameUtil.h"
#include "framework/tests/AppTestUtil.h"
#include "platform/d3d/D3DLayer.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"

// One object goes through a failed load and another through a full one, to show that placement
// works in both cases and that Release drops the model and the engine.
TEST(CModelObject, LoadsPlacesAndGivesBackItsModel)
{
    SrD3DSetVSync(false);
    // Must be set before Init. It is a global shared with other tests, so the end of this one sets
    // it to -1.
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    WindowedGame game;
    GameInitParams params = {nullptr, "ModelObject.log", nullptr, 0, nullptr, 0};
    ASSERT_TRUE(game.Init(&params));
    // An engine that does not make the caches yet gets the test's own.
    Y3DMoxMan frames;
    Y3DModelMan models;
    Y3DEngine* engine = game.m_pY3DEngine;
    bool ownCaches = engine->m_pY3DModelMan == nullptr;
    if (ownCaches) {
        ASSERT_TRUE(frames.Init(game.m_pY3DDevice));
        ASSERT_TRUE(models.Init(game.m_pY3DDevice));
        engine->m_pY3DMoxMan = &frames;
        engine->m_pY3DModelMan = &models;
    }
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    // The file name is appended without a separator, so the directory has to end with one.
    std::string folder = dir;
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    // The result is ignored because the call also fails when the folder already exists; a folder
    // that is really absent shows up in the fopen check.
    CreateDirectory((std::string(dir) + "Models").c_str(), nullptr);
    FILE* f = fopen((folder + "Models/empty.mod").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("MODEL: empty\n{\nCHILDFRAME: 0\nCHILDMODEL: 0\nACTIONS: 0\nGROUPACTIONS: 0\n}\n", f);
    fclose(f);

    // Without a model, placement is only stored.
    CModelObject* missing = new CModelObject(3);
    EXPECT_FALSE(missing->Init(game.m_pY3DEngine, "nothing.mod", false));
    EXPECT_NE(ReadText(std::string(dir) + "ModelObject.log")
                      .find("- Error: (CModelObject::Init) Failed to load Y3D model from file "
                            "nothing.mod."),
              std::string::npos);
    // Three different components, so that a mix-up of the axes would show.
    Y3DVector3 pos(1, 2, 3);
    missing->SetPos(&pos);
    Y3DVector3 dir3(1, 0, 0), up(0, 1, 0);
    missing->SetDirAndUp(&dir3, &up);
    EXPECT_EQ(missing->m_vPosition.y, 2);
    EXPECT_EQ(missing->m_vDirection.x, 1);
    missing->Release();
    delete missing;

    CModelObject* object = new CModelObject(4);
    ASSERT_TRUE(object->Init(game.m_pY3DEngine, "empty.mod", true));
    ASSERT_NE(object->m_pModel, nullptr);
    EXPECT_TRUE(object->m_bWorldModel);
    // No direction has been set on this object, so this is the one it has after Init: along +z.
    EXPECT_EQ(object->m_vDirection.z, 1);
    object->SetPos(&pos);
    EXPECT_EQ(object->m_vPosition.z, 3);
    object->Release();
    EXPECT_EQ(object->m_pModel, nullptr);
    EXPECT_EQ(object->m_pEngine, nullptr);
    delete object;

    // The caches are locals of this test. The engine's pointers to them are cleared before
    // game.Release, so that the engine cannot reach them after their release.
    if (ownCaches) {
        models.Release();
        frames.Release();
        engine->m_pY3DModelMan = nullptr;
        engine->m_pY3DMoxMan = nullptr;
    }
    if (IsWindow(game.m_hWnd))
        DestroyWindow(game.m_hWnd);
    game.Release();
    MSG msg;
    // Messages left in this thread's queue would otherwise reach the next test that pumps it.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    g_Y3DRunMode = -1;
}
