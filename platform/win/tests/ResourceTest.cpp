/*
 * Checks string and icon resources registered at run time, window class registration, and library
 * loading through the Windows-style calls. The first test reads back registered strings through
 * buffers of different sizes. The second writes a BMP to the working directory, registers it under
 * relative and absolute paths, then uses the loaded icon in a window class. The third loads and
 * frees libraries by Windows and Linux names.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/core/WindowHandle.h"
#include "platform/win/Windows.h"

TEST(Resource, StringsFromTheProgramsTable)
{
    RegisterStringResource(1, "Pellowick");
    RegisterStringResource(2, "ab\xD6\xD0"); // ab中
    char buf[100];
    // The result counts the characters without the terminator, so the nine letters give 9.
    EXPECT_EQ(LoadString(GetModuleHandle(nullptr), 1, buf, sizeof(buf)), 9);
    EXPECT_STREQ(buf, "Pellowick");

    struct Case {
        UINT id;
        int size;
        const char* want;
    } cases[] = {
        {1, 5, "Pell"},  // cut to size - 1
        {1, 1, ""},
        {2, 4, "ab"},    // the double-byte character does not fit and is left out whole
        {2, 5, "ab\xD6\xD0"},
        {99, 10, ""},    // unknown id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Filling the buffer keeps an earlier case's text from passing, and shows that even an
        // unknown id gets an empty, terminated string.
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(LoadString(nullptr, c.id, buf, c.size), (int)strlen(c.want));
        EXPECT_STREQ(buf, c.want);
    }
    EXPECT_EQ(LoadString(nullptr, 1, nullptr, 10), 0);
    // Registering an id again replaces its text: the length goes from 9 to 8.
    RegisterStringResource(1, "Replaced");
    EXPECT_EQ(LoadString(nullptr, 1, buf, sizeof(buf)), 8);
}

TEST(Resource, IconsFromImageFilesAndSystemCursors)
{
    // A small BMP in the test's folder, named relative to the program's folder.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0xFF336699);
    ASSERT_EQ(SDL_SaveBMP(s, "icon.bmp"), 0);
    SDL_FreeSurface(s);
    RegisterIconResource(101, "..\\testrun\\platform_win_tests\\icon.bmp");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The relative path above names this folder, so icon 101 can only be found when the test runs
    // in it.
    ASSERT_EQ(std::string(cwd).substr(std::string(cwd).find_last_of('/') + 1),
              "platform_win_tests");
    RegisterIconResource(102, (std::string(cwd) + "/icon.bmp").c_str());
    // The absent file only shows when LoadIcon is asked for 103; id 104 below is never registered
    // at all.
    RegisterIconResource(103, "missing.bmp");

    HINSTANCE inst = GetModuleHandle(nullptr);
    HICON icon = LoadIcon(inst, MAKEINTRESOURCE(101));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(inst, MAKEINTRESOURCE(101)), icon); // loaded once
    EXPECT_NE(LoadIcon(inst, MAKEINTRESOURCE(102)), nullptr);
    EXPECT_EQ(LoadIcon(inst, MAKEINTRESOURCE(103)), nullptr);
    EXPECT_EQ(LoadIcon(inst, MAKEINTRESOURCE(104)), nullptr);
    EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_IBEAM));
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(7)), nullptr);

    // The class icon becomes the window's.
    WNDCLASSEX wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.hIcon = icon;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "Y3D minigame class";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    EXPECT_EQ(RegisterClassEx(&wc), 0); // once per name
    // The different case still finds the class, so class names compare without regard to case.
    HWND w = CreateWindowEx(0, "y3d MINIGAME class", "title", WS_POPUP, 0, 0, 32, 32, nullptr,
                            nullptr, inst, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_TRUE(UnregisterClass("Y3D minigame class", inst));
}

TEST(Library, DirectXProbeStandsForTheLayersLibraries)
{
    HMODULE probe = LoadLibrary("dpnhpast.dll");
    ASSERT_NE(probe, nullptr); // OpenGL and SDL2 are here, so the game can run
    HMODULE again = LoadLibrary("DPNHPAST.DLL");
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(FreeLibrary(again));
    // A second free of the same handle fails although probe is still loaded, so each load must
    // yield a handle of its own.
    EXPECT_FALSE(FreeLibrary(again));
    EXPECT_TRUE(FreeLibrary(probe));

    struct Case {
        const char* name;
        bool loads;
    } cases[] = {
        {"libz.so.1", true}, // as given
        {"z.dll", true},     // as libz.so
        {"no_such_library.dll", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HMODULE m = LoadLibrary(c.name);
        EXPECT_EQ(m != nullptr, c.loads);
        if (m) {
            EXPECT_TRUE(FreeLibrary(m));
        }
    }
    EXPECT_EQ(LoadLibrary(nullptr), nullptr);
}
