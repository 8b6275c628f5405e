/*
 * Drives the configuration dialog without a player and checks what it shows, how it ends and what
 * it leaves in config.ini. The fixture's Run sets the video memory, installs a modal hook and
 * opens the dialog; the hook notes the visible texts and then lets the test's callback press,
 * choose or cancel. Two tests go round Run, one for the program's own ini path and one for the
 * application object. The tests share one config.ini in the current folder, along with the hook
 * and an environment variable, so two of them must not run there at once.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/core/Crt.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"
#include "platform/dialog/DDraw.h"
#include "platform/dialog/DialogTesting.h"
#include "setup/ConfigApp.h"
#include "setup/ConfigDlg.h"

// The dialog's constructor takes its icon from AfxGetApp, so an application object has to exist
// before a dialog is built.
CConfigApp theApp;

namespace {

const int kMiB = 1024 * 1024;

// The dialog with config.ini in the test's folder instead of the program's.
class TestConfigDlg : public CConfigDlg {
public:
    // OnInitDialog reaches this through the virtual call, so reading and writing both use the
    // test's file.
    void BuildIniPath() override
    {
        char dir[MAX_PATH];
        GetCurrentDirectory(MAX_PATH, dir);
        SafeStrCopy(m_szProgramDir, (std::string(dir) + "\\").c_str());
        SafeStrCopy(m_szIniPath, (std::string(dir) + "\\config.ini").c_str());
    }
    // The qualified name bypasses the override above and runs the real path code.
    void BuildProgramIniPath() { CConfigDlg::BuildIniPath(); }
    // Opens a protected handler to the tests.
    HCURSOR QueryDragIcon() { return OnQueryDragIcon(); }
};

// What the dialog shows once it is up.
struct Shown {
    std::string resolution; // the selected item, empty for none
    std::string texture;
    std::string caption;
    // Stays empty when no box came up.
    std::string message; // a message box's text instead of the dialog
    std::string messageCaption;
};

// A null window gives an empty string, so a missing control shows up as a failed comparison
// instead of a crash. Texts are cut at 255 characters.
std::string Text(CWnd* wnd)
{
    char buffer[256] = {0};
    if (wnd)
        wnd->GetWindowText(buffer, sizeof(buffer));
    return buffer;
}

// Reads the raw bytes, so that a test can compare a whole file exactly. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const char* path)
{
    std::ifstream in(MapPath(path), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConfigDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dialog template and the icon are looked up in this table, so it is set before a
        // dialog is made, as main does.
        AfxSetResourceTable(&g_PrepdeskResources);
        char dir[MAX_PATH];
        GetCurrentDirectory(MAX_PATH, dir);
        m_ini = std::string(dir) + "\\config.ini";
        // Removes what an aborted earlier run may have left.
        DeleteFile(m_ini.c_str());
    }
    void TearDown() override
    {
        // The hook holds references to locals of the finished test, so it must not outlive it.
        AfxSetModalTestHook(nullptr);
        unsetenv("PREPDESK_VIDEO_MEMORY");
        DirectDrawResetForTesting();
        DeleteFile(m_ini.c_str());
    }

    void WriteIni(const char* text)
    {
        // Binary mode keeps the line ends as given, which the exact comparisons with ReadFile rely
        // on.
        FILE* f = PlatformFopen(m_ini.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    }
    int Value(const char* section, const char* key)
    {
        // The fallback -999 marks a missing key, since no test expects that value.
        return (int)GetPrivateProfileInt(section, key, -999, m_ini.c_str());
    }

    // Runs the dialog with that much video memory, PREPDESK_VIDEO_MEMORY's value (null: unset,
    // and the renderer answers nothing); `drive` acts as the player once it is shown.
    INT_PTR Run(const char* videoMemory, const std::function<void(TestConfigDlg&)>& drive,
                Shown* shown)
    {
        if (videoMemory)
            setenv("PREPDESK_VIDEO_MEMORY", videoMemory, 1);
        else
            unsetenv("PREPDESK_VIDEO_MEMORY");
        // The variable is set or cleared before this reset, so the dialog below starts from the
        // case's amount.
        DirectDrawResetForTesting(videoMemory != nullptr);
        TestConfigDlg dlg;
        // Called for each modal window, including a message box that the dialog opens while it
        // starts. The address tells the two apart.
        AfxSetModalTestHook([&](CDialog& d) {
            if (&d != &dlg) { // a message box
                shown->message = Text(d.GetDlgItem(0xFFFF));
                shown->messageCaption = Text(&d);
                // Without this click the message box would stay up and DoModal would not return.
                AfxTestClick(d.GetDlgItem(IDOK));
                return;
            }
            // The texts are noted before `drive` acts, so `shown` holds the state at opening and
            // not the player's later choice.
            shown->caption = Text(&d);
            shown->resolution = Text(&dlg.m_comboResolution);
            shown->texture = Text(&dlg.m_comboTexture);
            drive(dlg);
        });
        // IDOK or IDCANCEL from the buttons, or 0 when the video memory test ended the dialog at
        // its start.
        return dlg.DoModal();
    }

    std::string m_ini;
};

void PressOk(TestConfigDlg& d)
{
    AfxTestClick(d.GetDlgItem(IDOK));
}

// Each case starts from a given file and amount of memory, presses OK in some way and compares
// both the opening state and the stored values. The amounts sit on both sides of the 4 MiB bound,
// and just below the 8 MiB one. 17179869184 bytes is 2 to the power of 34, which would wrap to 0
// in 32 bits and show low quality; the case expects high.
TEST_F(ConfigDlgTest, TheDialogShowsAndStoresThePlayersChoice)
{
    const char* kNoFile = nullptr;
    struct Case {
        const char* name;
        const char* ini;         // null: no config.ini
        const char* videoMemory; // bytes
        std::function<void(TestConfigDlg&)> drive;
        // The resolution and texture texts as the dialog opens, before `drive` runs.
        const char* resolution;
        const char* texture;
        // `written` is the stored texture index, 0 for low and 1 for high.
        int width, height, written; // the values OK writes
    } cases[] = {
        {"no file, 6 MiB", kNoFile, "6291456", PressOk, "800 x 600", "High quality texture", 800,
         600, 1},
        {"no file, 2 MiB", kNoFile, "2097152", PressOk, "800 x 600", "Low quality texture", 800,
         600, 0},
        {"no file, 32 MiB: 2 is shown and stored as 1", kNoFile, "33554432", PressOk, "800 x 600",
         "High quality texture", 800, 600, 1},
        {"just below 4 MiB", kNoFile, "4194303", PressOk, "800 x 600", "Low quality texture", 800,
         600, 0},
        {"4 MiB", kNoFile, "4194304", PressOk, "800 x 600", "High quality texture", 800, 600, 1},
        {"just below 8 MiB", kNoFile, "8388607", PressOk, "800 x 600", "High quality texture", 800,
         600, 1},
        {"16 GiB", kNoFile, "17179869184", PressOk, "800 x 600", "High quality texture", 800, 600,
         1},
        {"first 0: no test, the stored texture clamped from above",
         "[render]\ntexture=7\n[setup]\nfirst=0\n", "2097152", PressOk, "800 x 600",
         "High quality texture", 800, 600, 1},
        {"first 0: no test, the stored texture clamped from below",
         "[render]\ntexture=-3\n[setup]\nfirst=0\n", nullptr, PressOk, "800 x 600",
         "Low quality texture", 800, 600, 0},
        {"1024 x 768 stored: no selection, written back",
         "[render]\nwidth=1024\nheight=768\ntexture=0\n[setup]\nfirst=0\n", nullptr, PressOk, "",
         "Low quality texture", 1024, 768, 0},
        {"1280 x 1024 stored: 800 x 600", "[render]\nwidth=1280\nheight=1024\n[setup]\nfirst=0\n",
         nullptr, PressOk, "800 x 600", "High quality texture", 800, 600, 1},
        {"640 x 480 stored", "[render]\nwidth=640\nheight=480\n[setup]\nfirst=0\n", nullptr,
         PressOk, "640 x 480", "High quality texture", 640, 480, 1},
        {"a stored first of 1 tests again",
         "[render]\nwidth=640\nheight=480\ntexture=1\n[setup]\nfirst=1\n", "1048576", PressOk,
         "640 x 480", "Low quality texture", 640, 480, 0},
        {"the player chooses 640 x 480 and low quality, Enter", kNoFile, "33554432",
         [](TestConfigDlg& d) {
             // Changes both lists after the opening texts were noted, so this case shows 800 x 600
             // and high quality but stores 640, 480 and 0.
             AfxTestChooseItem(&d.m_comboResolution, 0);
             AfxTestChooseItem(&d.m_comboTexture, 0);
             AfxTestPressKey(d, AfxTestKey::Enter);
         },
         "800 x 600", "High quality texture", 640, 480, 0},
        {"the player moves with the keys from 1024 x 768, Enter",
         "[render]\nwidth=1024\nheight=768\n[setup]\nfirst=0\n", nullptr,
         [](TestConfigDlg& d) {
             // Focus starts in the resolution list. Cancel is no tab stop, so the second Tab goes
             // from OK to the texture list.
             AfxTestPressKey(d, AfxTestKey::Tab); // to OK
             AfxTestPressKey(d, AfxTestKey::Tab); // to the texture list
             // Moves from index 1, the default for a file without a texture key, to 0. The
             // resolution list is left without a selection, so 1024 and 768 are written back.
             AfxTestPressKey(d, AfxTestKey::Up);
             AfxTestPressKey(d, AfxTestKey::Enter);
         },
         "", "High quality texture", 1024, 768, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's OK stored `first` as 0, which would skip the memory test in this
        // one.
        DeleteFile(m_ini.c_str());
        if (c.ini)
            WriteIni(c.ini);
        Shown shown;
        EXPECT_EQ(Run(c.videoMemory, c.drive, &shown), IDOK);
        EXPECT_EQ(shown.message, "");
        EXPECT_EQ(shown.resolution, c.resolution);
        EXPECT_EQ(shown.texture, c.texture);
        EXPECT_EQ(Value("render", "width"), c.width);
        EXPECT_EQ(Value("render", "height"), c.height);
        EXPECT_EQ(Value("render", "texture"), c.written);
        // OK stores 0 here whatever the file held before.
        EXPECT_EQ(Value("setup", "first"), 0);
        EXPECT_EQ(Value("setup", "language"), 1);
    }
}

TEST_F(ConfigDlgTest, OkWritesDecimalValuesAndKeepsTheRestOfTheFile)
{
    // The file has no `first` key, so its default of 1 runs the memory test. The unlisted size
    // 1280 x 1024 selects 800 x 600, which OK then stores.
    WriteIni("; kept\n[render]\nwidth=1280\nheight=1024\nfullscreen=0\n[other]\nkey=value\n");
    Shown shown;
    ASSERT_EQ(Run("6291456", PressOk, &shown), IDOK);
    char value[64];
    // Read as text, since the integer reader would not show how the digits were written.
    GetPrivateProfileString("render", "width", "", value, sizeof(value), m_ini.c_str());
    EXPECT_STREQ(value, "800");
    GetPrivateProfileString("setup", "first", "", value, sizeof(value), m_ini.c_str());
    EXPECT_STREQ(value, "0");
    // The dialog neither reads nor writes this key, the [other] section or the comment line, so
    // they must survive the rewriting.
    GetPrivateProfileString("render", "fullscreen", "", value, sizeof(value), m_ini.c_str());
    EXPECT_STREQ(value, "0");
    GetPrivateProfileString("other", "key", "", value, sizeof(value), m_ini.c_str());
    EXPECT_STREQ(value, "value");
    EXPECT_NE(ReadFile(m_ini.c_str()).find("; kept"), std::string::npos);
}

TEST_F(ConfigDlgTest, CancelEscapeAndTheCloseBoxWriteNothing)
{
    struct Case {
        const char* name;
        std::function<void(TestConfigDlg&)> drive;
    } cases[] = {
        {"Cancel", [](TestConfigDlg& d) { AfxTestClick(d.GetDlgItem(IDCANCEL)); }},
        {"Escape", [](TestConfigDlg& d) { AfxTestPressKey(d, AfxTestKey::Escape); }},
        {"the close box", [](TestConfigDlg& d) { AfxTestClickCloseBox(d); }},
        {"Cancel after choosing",
         [](TestConfigDlg& d) {
             AfxTestChooseItem(&d.m_comboResolution, 0);
             AfxTestChooseItem(&d.m_comboTexture, 0);
             AfxTestClick(d.GetDlgItem(IDCANCEL));
         }},
    };
    // `first` is 1, so the memory test runs and sets the texture in memory to 2 before the player
    // cancels. The file must still match byte for byte.
    const char* stored = "[render]\nwidth=1024\nheight=768\ntexture=1\n[setup]\nfirst=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFile(m_ini.c_str());
        Shown shown;
        EXPECT_EQ(Run("33554432", c.drive, &shown), IDCANCEL);
        // The attributes are invalid when there is no file, so this shows that cancelling created
        // none.
        EXPECT_EQ(GetFileAttributes(m_ini.c_str()), INVALID_FILE_ATTRIBUTES);

        WriteIni(stored);
        EXPECT_EQ(Run("33554432", c.drive, &shown), IDCANCEL);
        EXPECT_EQ(ReadFile(m_ini.c_str()), stored); // `first` stays 1: the test runs again
    }
}

// Without video memory, or with a variable in its place that holds no byte count, which the
// notice then names.
TEST_F(ConfigDlgTest, WithoutVideoMemoryTheProgramEndsWithAMessageAndWritesNothing)
{
    // A `first` of 5 shows that any nonzero value runs the test, not just 1.
    const char* stored = "[render]\nwidth=640\nheight=480\n[setup]\nfirst=5\n";
    const struct {
        const char* videoMemory;
        const char* message;
    } cases[] = {
        {nullptr, "Please install Microsoft DirectX 8.1 first"},
        {"32MB", "PREPDESK_VIDEO_MEMORY is \"32MB\", which is not a byte count: set it to the "
                 "video memory in bytes (digits only), or unset it."},
    };
    for (const auto& c : cases) {
        // The cast gives both list elements the same type, without which the loop's type could not
        // be deduced. Each message is tried without a file and with a stored one.
        for (const char* ini : {(const char*)nullptr, stored}) {
            SCOPED_TRACE(c.message);
            DeleteFile(m_ini.c_str());
            if (ini)
                WriteIni(ini);
            Shown shown;
            bool dialogShown = false;
            // Run calls this for the dialog itself and not for a message box, so the flag stays
            // false when the program ends at the notice.
            auto drive = [&](TestConfigDlg&) { dialogShown = true; };
            // 0 is the value OnInitDialog hands to EndDialog.
            EXPECT_EQ(Run(c.videoMemory, drive, &shown), 0);
            EXPECT_FALSE(dialogShown);
            EXPECT_EQ(shown.message, c.message);
            EXPECT_EQ(shown.messageCaption, AfxGetAppName());
            if (ini) {
                EXPECT_EQ(ReadFile(m_ini.c_str()), ini);
            } else {
                EXPECT_EQ(GetFileAttributes(m_ini.c_str()), INVALID_FILE_ATTRIBUTES);
            }
        }
    }
}

TEST_F(ConfigDlgTest, TheEnglishTextsReplaceTheTemplatesTexts)
{
    Shown shown;
    std::string group1, group2, ok, cancel;
    std::vector<std::string> resolutions, textures;
    int language = -1;
    bool iconSet = false;
    // Everything is read inside the hook, while the windows still exist; after DoModal returns
    // there is nothing left to ask.
    auto inspect = [&](TestConfigDlg& d) {
        group1 = Text(d.GetDlgItem(IDC_STATIC_RESOLUTION));
        group2 = Text(d.GetDlgItem(IDC_STATIC_TEXTURE));
        ok = Text(d.GetDlgItem(IDOK));
        cancel = Text(d.GetDlgItem(IDCANCEL));
        char item[64];
        for (int i = 0; i < d.m_comboResolution.GetCount(); i++) {
            d.m_comboResolution.GetLBText(i, item, sizeof(item));
            resolutions.push_back(item);
        }
        for (int i = 0; i < d.m_comboTexture.GetCount(); i++) {
            d.m_comboTexture.GetLBText(i, item, sizeof(item));
            textures.push_back(item);
        }
        language = d.m_nLanguage;
        // The big and the small icon must be the same handle that the constructor loaded, and not
        // null.
        iconSet = d.GetIcon(TRUE) != nullptr && d.GetIcon(TRUE) == d.m_hIcon &&
                  d.GetIcon(FALSE) == d.m_hIcon;
        EXPECT_EQ((HICON)d.QueryDragIcon(), d.m_hIcon);
        // Cancelling closes the dialog without leaving a config.ini.
        AfxTestClick(d.GetDlgItem(IDCANCEL));
    };
    Run("6291456", inspect, &shown);
    EXPECT_EQ(shown.caption, "Game config");
    EXPECT_EQ(group1, "Resolution");
    EXPECT_EQ(group2, "Texture quality");
    EXPECT_EQ(ok, "Ok");
    EXPECT_EQ(cancel, "Cancel");
    // Comparing whole lists checks the order too. The index is what the dialog stores for the
    // texture and what it maps to a width and height for the resolution.
    EXPECT_EQ(resolutions, (std::vector<std::string>{"640 x 480", "800 x 600"}));
    EXPECT_EQ(textures, (std::vector<std::string>{"Low quality texture", "High quality texture"}));
    EXPECT_EQ(language, 1);
    EXPECT_TRUE(iconSet);
}

TEST_F(ConfigDlgTest, TheIniPathIsTheProgramsFolder)
{
    // No window is created: building the path needs just the object.
    TestConfigDlg dlg;
    dlg.BuildProgramIniPath();
    char module[MAX_PATH];
    GetModuleFileName(nullptr, module, MAX_PATH);
    std::string folder = module;
    // The + 1 keeps the backslash, matching the folder the dialog stores: "C:\g\a.exe" gives
    // "C:\g\".
    folder = folder.substr(0, folder.rfind('\\') + 1);
    EXPECT_EQ(std::string(dlg.m_szProgramDir), folder);
    EXPECT_EQ(std::string(dlg.m_szIniPath), folder + "config.ini");
}

TEST_F(ConfigDlgTest, TheApplicationRunsTheDialogAndEnds)
{
    CWnd* mainWindow = nullptr;
    std::string caption;
    // 6 MiB lets the memory test pass, so that the hook meets the dialog and not a notice.
    setenv("PREPDESK_VIDEO_MEMORY", "6291456", 1);
    DirectDrawResetForTesting();
    // Under the program's own path the file would land beside the test binary: cancel.
    AfxSetModalTestHook([&](CDialog& d) {
        // Read inside the hook because InitInstance sets the pointer just for the time of DoModal.
        mainWindow = theApp.m_pMainWnd;
        caption = Text(&d);
        AfxTestPressKey(d, AfxTestKey::Escape);
    });
    // FALSE tells the framework to end without a message loop.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_NE(mainWindow, nullptr);
    EXPECT_EQ(caption, "Game config");
    // The dialog was a local of InitInstance, so a pointer left behind would dangle.
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

} // namespace
