// Start-up of the game program: the settings from the defaults, the command line and
// config.ini, and the run of the setup program before the game object starts.
#pragma once
#include <cstdint>

struct GameInitParams;

struct GameSettingsRecord {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nFirstLevel;  // 0-based
    int32_t nFullScreen;  // 0 windowed
    int32_t nTexture;     // 0 low, 1 high
};

extern GameSettingsRecord GameSettings;

#define GAME_TITLE_ID 1
#define GAME_ICON_ID 101
#define GAME_TITLE_BUFFER 100
#define GAME_PACKAGE_NAME "Pellowick_EN_1.pck"

void SetDefaultSettings();
// The defaults, then the keys rendersize:WxH, firstscene:N (1-based), fullscreen:N and
// texture:N; a value that reads only partly leaves its field as it was.
void ParseCommandLine(const char* commandLine);
// Runs Prepdesk from the program's folder and waits for its end; false when Prepdesk ended
// for want of a display.
bool _ConfigGame();
// Starts folder + "Prepdesk.exe" with folder as its current directory and waits for it;
// false when it could not be started. noDisplay, when given, tells whether it ended for want
// of a display.
bool RunSetupProgram(const char* folder, bool* noDisplay = nullptr);
// Says once on standard error when the program folder cannot be written.
void WarnIfFolderUnwritable();
// Says on standard error and in the program folder's Game.log that there is no display (opened:
// the game opened one, Prepdesk could not); returns the exit code of the program.
int ReportNoDisplay(bool opened);
// The render section of the program folder's config.ini; sets the package file name.
void ReadRenderConfig(GameInitParams* params);
// The render section of the given INI file.
void ReadRenderConfigFile(const char* iniPath);
// The title and icon of the program.
void RegisterGameResources();
