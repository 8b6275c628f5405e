#include "framework/tests/AppTestUtil.h"

#include <fstream>
#include <sstream>

#include "framework/CGameLog.h"
#include "framework/CGameTimer.h"

int64_t g_nScriptedMs = 0;

static int64_t ScriptedClockNs()
{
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

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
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
