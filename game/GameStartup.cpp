/*
 * Builds the start-up settings in the global GameSettings, runs the setup program and reports a
 * missing display or an unwritable folder. The settings come in layers: the defaults, then the
 * command-line keys, then the render section of an INI file. Each layer falls back on what the one
 * before left in GameSettings, so the command line has to be parsed before the INI file is read.
 * The setup program runs as a child process, and its exit code tells whether it found a display.
 */
#include "game/GameStartup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/CGame.h"
#include "framework/CGameLog.h"
#include "framework/GameUtil.h"
#include "platform/core/Debug.h"
#include "platform/core/NoDisplay.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/core/Sync.h"
#include "platform/win/Process.h"
#include "platform/win/Resource.h"
#include "platform/win/Window.h"

// These values equal the ones SetDefaultSettings writes; a changed default has to go into both.
GameSettingsRecord GameSettings = {800, 600, 0, 1, 1};

namespace {

int ClampTexture(int value)
{
    // 5 is stored as 1 and -2 as 0.
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

// The position of the key's first occurrence, or null.
const char* FindKey(const char* commandLine, const char* key)
{
    return strstr(commandLine, key);
}

} // namespace

void SetDefaultSettings()
{
    GameSettings.nWidth = 800;
    GameSettings.nHeight = 600;
    GameSettings.nFirstLevel = 0;
    GameSettings.nFullScreen = 1;
    GameSettings.nTexture = 1;
}

void ParseCommandLine(const char* commandLine)
{
    // The reset comes before the null test, so a null command line still leaves the defaults, and
    // a second call keeps nothing of the first.
    SetDefaultSettings();
    if (!commandLine)
        return;
    int a = 0;
    int b = 0;
    if (const char* p = FindKey(commandLine, "rendersize:")) {
        // Reading into a and b first keeps the size whole: "rendersize:1024x768" converts two
        // numbers and is taken, "rendersize:1024" converts one and changes neither field.
        if (sscanf(p, "rendersize:%dx%d", &a, &b) == 2) {
            GameSettings.nWidth = a;
            GameSettings.nHeight = b;
        }
    }
    if (const char* p = FindKey(commandLine, "firstscene:")) {
        // firstscene:3 stores 2.
        if (sscanf(p, "firstscene:%d", &a) == 1)
            GameSettings.nFirstLevel = a - 1;
    }
    if (const char* p = FindKey(commandLine, "fullscreen:")) {
        if (sscanf(p, "fullscreen:%d", &a) == 1)
            GameSettings.nFullScreen = a;
    }
    if (const char* p = FindKey(commandLine, "texture:")) {
        if (sscanf(p, "texture:%d", &a) == 1)
            GameSettings.nTexture = ClampTexture(a);
    }
}

bool RunSetupProgram(const char* folder, bool* noDisplay)
{
    if (noDisplay)
        *noDisplay = false;
    // The 16 extra bytes hold the 12 characters of the program name and the ending null, even
    // behind the longest folder.
    char path[GAME_PROGRAM_DIR_SIZE + 16];
    int n = snprintf(path, sizeof(path), "%sPrepdesk.exe", folder);
    // snprintf returns the length it needed, so a result of at least the buffer size means that
    // the path was cut.
    if (n < 0 || (size_t)n >= sizeof(path)) {
        g_GameLog.Log(GAMELOG_ERROR, "_ConfigGame", "Failed to load Prepdesk.exe");
        return false;
    }
    STARTUPINFO startup;
    memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    // Prepdesk is handed the game's process id: it ends at once when the game is gone already.
    char commandLine[sizeof(path) + 32];
    // The quotes keep a path with blanks together as one argument. The 32 extra bytes cover them,
    // the key and a process id of ten digits.
    snprintf(commandLine, sizeof(commandLine), "\"%s\" parent:%lu", path,
             (unsigned long)GetCurrentProcessId());
    PROCESS_INFORMATION process;
    memset(&process, 0, sizeof(process));
    if (!CreateProcess(path, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                       folder, &startup, &process)) {
        g_GameLog.Log(GAMELOG_ERROR, "_ConfigGame", "Failed to load Prepdesk.exe");
        return false;
    }
    // Nothing of the game shows before Prepdesk ends; its display is made ready meanwhile.
    PrepareDisplay();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    // The exit code is final only after the wait. If it cannot be read, *noDisplay keeps the false
    // set on entry.
    if (noDisplay && GetExitCodeProcess(process.hProcess, &code))
        *noDisplay = code == NO_DISPLAY_EXIT_CODE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool _ConfigGame()
{
    char folder[GAME_PROGRAM_DIR_SIZE];
    if (!GetModuleDirectory(folder, sizeof(folder))) {
        g_GameLog.Log(GAMELOG_ERROR, "_ConfigGame", "Failed to load Prepdesk.exe");
        return true;
    }
    bool noDisplay = false;
    // The result is not needed: when the program cannot be started, noDisplay stays false and the
    // game goes on without it.
    RunSetupProgram(folder, &noDisplay);
    return !noDisplay;
}

void WarnIfFolderUnwritable()
{
    char folder[GAME_PROGRAM_DIR_SIZE];
    if (!GetModuleDirectory(folder, sizeof(folder)) || CanWriteFolder(folder))
        return;
    std::string line = "Skyrampart: the program folder " + MapPath(folder) +
                       " cannot be written: the scores and Prepdesk's settings will not be kept";
    OutputWarningString(line.c_str());
}

int ReportNoDisplay(bool opened)
{
    std::string line = opened ? SetupNoDisplayLine("Skyrampart", "Prepdesk")
                              : NoDisplayLine("Skyrampart");
    OutputWarningString(line.c_str());
    char folder[GAME_PROGRAM_DIR_SIZE];
    char path[GAME_PROGRAM_DIR_SIZE + 16];
    if (GetModuleDirectory(folder, sizeof(folder))) {
        int n = snprintf(path, sizeof(path), "%sGame.log", folder);
        if (n > 0 && (size_t)n < sizeof(path) && g_GameLog.Open(path, true)) {
            g_GameLog.Log(GAMELOG_ERROR, "WinMain", "%s", line.c_str());
            g_GameLog.Close();
        }
    }
    // RunSetupProgram looks for this same code in its child.
    return NO_DISPLAY_EXIT_CODE;
}

void ReadRenderConfigFile(const char* iniPath)
{
    int width = (int)GetPrivateProfileInt("render", "width", GameSettings.nWidth, iniPath);
    int height = (int)GetPrivateProfileInt("render", "height", GameSettings.nHeight, iniPath);
    // The size is judged as a pair: 1024 with 600 matches nothing and leaves both fields, so a
    // command-line size outside this list survives a missing INI entry.
    if ((width == 1024 && height == 768) || (width == 800 && height == 600) ||
        (width == 640 && height == 480)) {
        GameSettings.nWidth = width;
        GameSettings.nHeight = height;
    }
    int texture = (int)GetPrivateProfileInt("render", "texture", GameSettings.nTexture, iniPath);
    GameSettings.nTexture = ClampTexture(texture);
}

void ReadRenderConfig(GameInitParams* params)
{
    char folder[GAME_PROGRAM_DIR_SIZE];
    char path[GAME_PROGRAM_DIR_SIZE + 16];
    if (GetModuleDirectory(folder, sizeof(folder))) {
        int n = snprintf(path, sizeof(path), "%sconfig.ini", folder);
        if (n > 0 && (size_t)n < sizeof(path))
            ReadRenderConfigFile(path);
    }
    if (params)
        params->packageFile = GAME_PACKAGE_NAME;
}

void RegisterGameResources()
{
    RegisterStringResource(GAME_TITLE_ID, "Pellowick");
    RegisterIconResource(GAME_ICON_ID, "Skyrampart.bmp");
}
