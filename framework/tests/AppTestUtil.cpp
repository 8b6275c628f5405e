/*
 * Gives tests a clock they move by hand, a gamma backend shared by all callers, a file reader and
 * a fixture that opens the game log afresh. The clock functions swap the global timer's source and
 * initialise it again, so a test that installs the scripted clock should remove it afterwards.
 */
#include "framework/tests/AppTestUtil.h"

#include <cstdio>
#include <cstring>

#include "framework/CGameLog.h"
#include "framework/CGameTimer.h"
#include "platform/core/Paths.h"
#include "render/tests/RenderTestUtil.h"

int64_t g_nScriptedMs = 0;

static int64_t ScriptedClockNs()
{
    // Milliseconds to nanoseconds: the starting 1000 reads as 1,000,000,000.
    return g_nScriptedMs * 1000000;
}

void InstallScriptedClock()
{
    g_nScriptedMs = 1000;
    g_GameTimer.m_pfnClock = ScriptedClockNs;
    g_GameTimer.Init();
}

void RemoveScriptedClock()
{
    g_GameTimer.m_pfnClock = nullptr;
    g_GameTimer.Init();
}

GammaBackend* UnchangedGamma()
{
    static KeptGamma backend;
    return &backend;
}

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened gives the same empty text as an empty file.
    std::string text;
    FILE* f = PlatformFopen(path.c_str(), "rb");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

void GameLogFixture::SetUp()
{
    g_GameLog.Close();
    ASSERT_TRUE(g_GameLog.Open(m_logPath.c_str(), true));
}

void GameLogFixture::TearDown()
{
    g_GameLog.Close();
}
