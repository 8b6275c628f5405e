/*
 * Runs a world's start, tick and shutdown without a window, passing null to Init. One test leaves
 * objects alive across Release and reads the captured log for the warnings about them. The other
 * swaps the input's system calls for stubs and counts how often Tick reaches the translator.
 */
#include <gtest/gtest.h>

#include "framework/CGameObject.h"
#include "framework/CMsgQueue.h"
#include "framework/CWinInput.h"
#include "framework/CWorld.h"
#include "framework/tests/AppTestUtil.h"

namespace {

class CountingTranslator : public CTranslator {
public:
    void Translate() override { ++m_nCalls; }
    int m_nCalls = 0;
};

SHORT NoKeys(int)
{
    return 0;
}

BOOL NoCursor(POINT*)
{
    return FALSE;
}

BOOL NoWarp(int, int)
{
    return TRUE;
}

class WorldTest : public GameLogFixture {};

} // namespace

TEST_F(WorldTest, ReleaseReportsTheObjectsStillRegisteredAndFreesNone)
{
    CCommonWorld world;
    ASSERT_TRUE(world.Init(nullptr));
    ASSERT_NE(world.m_pInput, nullptr);
    ASSERT_NE(world.m_pQueue, nullptr);
    EXPECT_TRUE(world.m_pQueue->IsEmpty());
    EXPECT_EQ(world.m_nPeriod, 250);

    CMovingObject* a = new CMovingObject(101);
    CMovingObject* b = new CMovingObject(102);
    ASSERT_TRUE(world.Release());
    EXPECT_EQ(world.m_pInput, nullptr);
    EXPECT_EQ(world.m_pQueue, nullptr);
    EXPECT_TRUE(Logged("- Warning: (CWorld::CheckObjectLeak) Object: 101 was not released\n"));
    EXPECT_TRUE(Logged("- Warning: (CWorld::CheckObjectLeak) Object: 102 was not released\n"));
    // Release empties the global registry although it frees no object, so the destructors below
    // run on objects that are no longer registered.
    EXPECT_EQ(g_ObjectRegistry.GetCount(), 0);
    // Both objects are still allocated; deleting them is the owner's business.
    a->m_vPosition.x = 1;
    delete a;
    delete b;

    CWorld empty;
    ASSERT_TRUE(empty.Init(nullptr));
    ASSERT_TRUE(empty.Release());
    // The earlier warnings name objects 101 and 102, so neither contains this text even if they
    // are still in the log.
    EXPECT_EQ(LogText().find("Object: 0"), std::string::npos);
}

TEST_F(WorldTest, TickPollsTheInputThenTranslates)
{
    CCommonWorld world;
    ASSERT_TRUE(world.Init(nullptr));
    // Init creates m_pInput, so the stubs can only go in after it, and they must precede the first
    // Tick.
    world.m_pInput->m_pfnKeyState = NoKeys;
    world.m_pInput->m_pfnGetCursorPos = NoCursor;
    world.m_pInput->m_pfnSetCursorPos = NoWarp;
    CountingTranslator translator;
    ASSERT_TRUE(translator.Init(world.m_pInput, world.m_pQueue));
    world.m_pTranslator = &translator;
    EXPECT_TRUE(world.Tick());
    EXPECT_TRUE(world.Tick());
    EXPECT_EQ(translator.m_nCalls, 2);
    translator.Release();
    EXPECT_EQ(translator.m_pInput, nullptr);
    // The translator lives on this stack frame; it is detached so that Release no longer sees it.
    world.m_pTranslator = nullptr;
    world.Release();
}
