// Helpers of the framework's application tests: a scripted clock for the global timer, a small
// windowed game and the game log opened on a file of the test's own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/CCommonGame.h"
#include "platform/win/GammaBackend.h"

// The scripted clock's time in milliseconds; the global timer reads it once ScriptedClock
// has been installed.
extern int64_t g_nScriptedMs;
void InstallScriptedClock();
void RemoveScriptedClock();

// A gamma ramp that the game's device may set freely: the display's own stays as it is.
GammaBackend* UnchangedGamma();

// The common game layer in a 320 x 240 window.
class WindowedGame : public CCommonGame {
public:
    bool BeforeInitY3DEngine() override
    {
        m_bWindowed = true;
        m_nWidth = 320;
        m_nHeight = 240;
        return true;
    }
};

// Reads the whole file (a Windows or Linux path); empty when it cannot be opened.
std::string ReadText(const std::string& path);

// Opens g_GameLog afresh on the given file and closes it at the end.
class GameLogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string LogText() { return ReadText(m_logPath); }
    bool Logged(const std::string& text) { return LogText().find(text) != std::string::npos; }
    std::string m_logPath = "AppTest.log";
};
