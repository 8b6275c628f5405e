// The entry point of the game program.
#include <cstring>

#include "framework/CGame.h"
#include "game/CSRGame.h"
#include "game/GameStartup.h"
#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/win/Resource.h"
#include "platform/win/Window.h"

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    // This has to come before ReadRenderConfig, which takes the parsed values as its fallbacks.
    ParseCommandLine(commandLine);
    WarnIfFolderUnwritable();
    // The result is kept until PrepareDisplay has been tried, because that decides which of the
    // two reports is made.
    bool setupShown = _ConfigGame();
    if (!PrepareDisplay())
        return ReportNoDisplay(false);
    if (!setupShown)
        return ReportNoDisplay(true);
    char title[GAME_TITLE_BUFFER];
    LoadString(instance, GAME_TITLE_ID, title, sizeof(title));
    GameInitParams params = {instance, "Game.log", title, 0, nullptr, GAME_ICON_ID};
    ReadRenderConfig(&params);
    if (!g_Game.Init(&params))
        return 0;
    int result = g_Game.Run();
    g_Game.Release();
    return result;
}

namespace {

// The command line after the program's name, as Windows hands it to WinMain.
const char* ArgumentsOf(const char* line)
{
    const char* p = line;
    if (*p == '"') {
        // A quoted name may hold blanks, so it ends at the closing quote; without one, no
        // arguments are left.
        const char* end = strchr(p + 1, '"');
        p = end ? end + 1 : p + strlen(p);
    } else {
        while (*p && *p != ' ' && *p != '\t')
            ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

} // namespace

int main()
{
    // WinMain loads the title and passes on the icon id, so both are registered first.
    RegisterGameResources();
    static char arguments[4096];
    // Arguments beyond 4095 characters are cut, and the copy still ends in a null.
    lstrcpyn(arguments, ArgumentsOf(GetCommandLine()), sizeof(arguments));
    return WinMain(GetModuleHandle(nullptr), nullptr, arguments, SW_SHOWNORMAL);
}
