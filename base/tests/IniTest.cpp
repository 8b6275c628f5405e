/*
 * Tests the INI reader with its three sources, the file list reader and the registry reader.
 * FIniFile takes its values from a separate INI file (mode 0), a text package (mode 1) or a binary
 * package (mode 2); command line switches steer Init, while some tests call a loader directly and
 * set the mode themselves. Damaged input is built in code and must fail the load and leave a
 * message in Logs/Msg.log. The log flags and the command line are globals, which the fixture
 * resets around each test.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/FFileMan.h"
#include "base/FIniFile.h"
#include "base/YReg.h"
#include "base/tests/TestUtil.h"
#include "platform/core/Debug.h"
#include "platform/core/Profile.h"
#include "platform/core/Registry.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveAll("Logs");
        RemoveAll("ini");
        // Writing a file brings the emptied Logs folder back, so the message log has a place to
        // go.
        WriteFile("Logs/.keep", "");
        g_bMsgLogError = 0;
        g_bMsgLogFirstWrite = true;
        SetCommandLineForTesting("Skyrampart");
        // The debugger output of the readers would only clutter the test log.
        testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        // Ends the capture begun in SetUp, which has to be closed before the next test starts
        // another.
        testing::internal::GetCapturedStderr();
        SetCommandLineForTesting(nullptr);
        g_bMsgLogError = 0;
    }
    bool MsgLogHas(const std::string& text)
    {
        return ReadFile("Logs/Msg.log").find(text) != std::string::npos;
    }
};

// Besides plain records this has a value with a second '=', a blank line after a key count, an
// indented type line, CR LF line ends and a file without sections.
const char* kTextPackage =
    "nNumFiles=2\n"
    "{mainmenu.ini}\n"
    "nNumSecs=2\n"
    "[Window]\n"
    "nNumKeys=3\n"
    "String\n"
    "Caption=Main menu\n"
    "Integer\n"
    "Width=640\n"
    "String\n"
    "a=b=c\n"
    "[Button]\n"
    "nNumKeys=1\n"
    "\n"
    "   Float\r\n"
    "Alpha=0.50000\r\n"
    "{options.ini}\n"
    "nNumSecs=0\n";

// A string in a binary package: a four-byte length, then the characters without a terminator.
std::string Str(const std::string& s)
{
    return Int32Bytes((int32_t)s.size()) + s;
}

} // namespace

TEST_F(IniTest, SeparateFiles)
{
    FIniFile missing;
    EXPECT_FALSE(missing.Init("", "ini\\mainmenu.ini"));
    EXPECT_TRUE(MsgLogHas("[FIniFile]\"ini\\mainmenu.ini\"Init(): Error occurs."));
    EXPECT_EQ(missing.m_nInitCount, 0);

    // The name differs in case from the one asked for. The last line is a comment, so Width must
    // stay 640 and not become 1.
    WriteFile("ini/MainMenu.ini",
            "[Window]\nCaption = Main menu\nWidth=640\nBad=abc\nNone=N/A\n; Width=1\n");
    FIniFile ini;
    ASSERT_TRUE(ini.Init("", "ini\\mainmenu.ini"));
    EXPECT_EQ(ini.m_nMode, 0);
    EXPECT_EQ(ini.m_nInitCount, 1);
    EXPECT_STREQ(ini.m_szName, "ini\\mainmenu.ini");
    EXPECT_STREQ(ini.m_szIniPath, "ini\\mainmenu.ini");

    char out[256];
    ASSERT_TRUE(ini.GetString("window", "CAPTION", out));
    EXPECT_STREQ(out, "Main menu");
    char small[5];
    // Five bytes take "Main" and the terminator; a cut value still counts as found.
    ASSERT_TRUE(ini.GetString("Window", "Caption", small));
    EXPECT_STREQ(small, "Main");
    EXPECT_FALSE(ini.GetString("Window", "None", out)) << "N/A reads as absent";
    EXPECT_FALSE(ini.GetString("Window", "Missing", out));
    int v = -1;
    ASSERT_TRUE(ini.GetInt("Window", "Width", &v));
    EXPECT_EQ(v, 640);
    // The result says that the key exists, not that it holds a number: "abc" gives true and leaves
    // the caller's 77 in place.
    v = 77;
    EXPECT_TRUE(ini.GetInt("Window", "Bad", &v)) << "found, though no number";
    EXPECT_EQ(v, 77);
    EXPECT_FALSE(ini.GetInt("Window", "Missing", &v));
    EXPECT_TRUE(ini.Release());
    EXPECT_EQ(ini.m_nInitCount, 0);
    // Another Release must not take the count below 0, and the same holds for a reader whose Init
    // failed.
    EXPECT_TRUE(ini.Release()) << "released once more";
    EXPECT_EQ(ini.m_nInitCount, 0);
    EXPECT_TRUE(missing.Release());
    EXPECT_EQ(missing.m_nInitCount, 0);
}

// Numbers beyond 32 bits saturate, in separate files and in packages alike.
TEST_F(IniTest, IntegersBeyond32BitsSaturate)
{
    WriteFile("ini/big.ini", "[W]\nBig=99999999999\nSmall= -99999999999\nEdge=2147483647\n");
    FIniFile ini;
    ASSERT_TRUE(ini.Init("", "ini\\big.ini"));
    // The same three numbers as a text package, so both sources have to saturate alike.
    WriteFile("big.txi", "nNumFiles=1\n{big.ini}\nnNumSecs=1\n[W]\nnNumKeys=3\n"
                         "Integer\nBig=99999999999\nInteger\nSmall=-99999999999\n"
                         "Integer\nEdge=2147483647\n");
    FIniFile package;
    ASSERT_TRUE(package.LoadTxtPackageFile("big.txi"));
    package.m_nMode = 1;
    // LoadTxtPackageFile was called without Init, so the mode and the file title used by the
    // lookups are set by hand.
    strcpy(package.m_szIniPath, "big.ini");
    for (FIniFile* reader : {&ini, &package}) {
        // Prints the mode with a failure, which tells the separate file (0) from the package (1).
        SCOPED_TRACE(reader->m_nMode);
        int v = 0;
        ASSERT_TRUE(reader->GetInt("W", "Big", &v));
        EXPECT_EQ(v, INT_MAX);
        ASSERT_TRUE(reader->GetInt("W", "Small", &v));
        EXPECT_EQ(v, INT_MIN);
        // The largest int itself must come through unchanged, so saturation starts one above it.
        ASSERT_TRUE(reader->GetInt("W", "Edge", &v));
        EXPECT_EQ(v, 2147483647);
    }
    ini.Release();
    package.Release();
}

TEST_F(IniTest, TextPackageFromTheSwitch)
{
    WriteFile("ui.txi", kTextPackage);
    // The switch is matched without regard to case; further down it is given in lower case.
    SetCommandLineForTesting("Skyrampart -TXTINI");
    FIniFile ini;
    ASSERT_TRUE(ini.Init("ui.txi", "ini\\MAINMENU.INI"));
    EXPECT_EQ(ini.m_nMode, 1);
    // In package mode the folder is dropped and the title is kept in the caller's spelling;
    // lookups ignore case.
    EXPECT_STREQ(ini.m_szIniPath, "MAINMENU.INI");
    EXPECT_EQ(ini.m_nNumFiles, 2);
    EXPECT_TRUE(ini.FindFile("Options.ini"));

    char out[256];
    ASSERT_TRUE(ini.GetString("WINDOW", "caption", out));
    EXPECT_STREQ(out, "Main menu");
    // The line is split at its first '=', so "a=b=c" is key a with value "b=c".
    ASSERT_TRUE(ini.GetString("Window", "a", out));
    EXPECT_STREQ(out, "b=c");
    ASSERT_TRUE(ini.GetString("Button", "Alpha", out))
            << "blank lines and blanks after a count are skipped";
    EXPECT_STREQ(out, "0.50000");
    int v = 0;
    ASSERT_TRUE(ini.GetInt("Window", "Width", &v));
    EXPECT_EQ(v, 640);
    // Packages keep a type with each key, and GetInt refuses one that isn't an integer instead of
    // trying to parse it.
    EXPECT_FALSE(ini.GetInt("Window", "Caption", &v)) << "a String key is no integer";
    FIniKey key;
    ASSERT_TRUE(ini.FindKey("mainmenu.ini", "button", "ALPHA", &key));
    EXPECT_EQ(key.nType, FINI_KEY_FLOAT);
    // The key found carries the spelling stored in the package, not the "ALPHA" searched for.
    EXPECT_STREQ(key.szName, "Alpha");
    ini.Release();
    EXPECT_EQ(ini.m_nNumFiles, 0);

    FIniFile other;
    EXPECT_FALSE(other.Init("ui.txi", "ini\\help.ini")) << "a title the package lacks";
    EXPECT_TRUE(MsgLogHas("[FIniFile]\"ini\\help.ini\"Init(): Error occurs."));

    // Only the file title of the INI path is kept, so a long path with a short title will do.
    FIniFile deep;
    std::string longPath = std::string(150, 'd') + "\\mainmenu.ini";
    EXPECT_TRUE(deep.Init("ui.txi", longPath.c_str()));
    EXPECT_STREQ(deep.m_szIniPath, "mainmenu.ini");
    deep.Release();

    FIniFile empty;
    EXPECT_FALSE(empty.Init("", "ini\\mainmenu.ini")) << "the toolkit's empty package path";
    EXPECT_TRUE(MsgLogHas("LoadTxtPackageFile(): Error occurs."));

    SetCommandLineForTesting("Skyrampart -txtini -SepIni");
    FIniFile sep;
    EXPECT_FALSE(sep.Init("ui.txi", "ini\\mainmenu.ini"))
            << "-sepini wins: a separate file, which is missing";
    EXPECT_EQ(sep.m_nMode, 0);
}

TEST_F(IniTest, DamagedTextPackagesFailTheLoad)
{
    // Builds a package with one file and one section that announces n keys and really holds n
    // records, so the 512 and 600 cases differ in the limit alone.
    auto keys = [](int n, const char* type = "String\n", const char* line = "K=V\n") {
        std::string s =
                "nNumFiles=1\n{f.ini}\nnNumSecs=1\n[S]\nnNumKeys=" + std::to_string(n) + "\n";
        for (int i = 0; i < n; i++)
            s += std::string(type) + line;
        return s;
    };
    // The counts one past the limits of 40 files and 512 sections are just announced here; no
    // records follow them.
    std::string manyFiles = "nNumFiles=41\n";
    std::string manySecs = "nNumFiles=1\n{f.ini}\nnNumSecs=513\n";
    // A negative file count loads as an empty package. The "cut short" row loses 9 of the last
    // record's 11 characters, which leaves "St" as its type line.
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
            {"no files", "nNumFiles=0\n", true},
            {"negative file count", "nNumFiles=-4\n", true},
            {"good", keys(2), true},
            {"512 keys", keys(512), true},
            {"600 keys", keys(600), false},
            {"41 files", manyFiles, false},
            {"513 sections", manySecs, false},
            {"unknown type", keys(1, "Double\n"), false},
            {"key without =", keys(1, "String\n", "novalue\n"), false},
            {"cut short", keys(3).substr(0, keys(3).size() - 9), false},
            {"no count line", "hello\n", false},
            {"empty file", "", false},
            {"count without number", "nNumFiles=x\n", false},
            {"file name line too long", "nNumFiles=1\n{" + std::string(60, 'n') + "}\nnNumSecs=0\n",
                    false},
    };
    for (const Case& c : cases) {
        WriteFile("bad.txi", c.text);
        FIniFile ini;
        g_bMsgLogFirstWrite = true;
        // Removes the message of the case before, which would otherwise satisfy the check below.
        // The name in the message is empty because Init never ran.
        RemoveAll("Logs/Msg.log");
        EXPECT_EQ(ini.LoadTxtPackageFile("bad.txi"), c.ok) << c.what;
        EXPECT_EQ(MsgLogHas("[FIniFile]\"\"LoadTxtPackageFile(): Error occurs."), !c.ok) << c.what;
    }
}

TEST_F(IniTest, LongTextNamesAndValuesAreCut)
{
    std::string longName(60, 'k'), longValue(100, 'v');
    WriteFile("cut.txi", "nNumFiles=1\n{f.ini}\nnNumSecs=1\n[S]\nnNumKeys=1\nString\n" + longName +
                                 "=" + longValue + "\n");
    FIniFile ini;
    ASSERT_TRUE(ini.LoadTxtPackageFile("cut.txi"));
    ASSERT_EQ(ini.m_pFiles[0]->pSecs[0]->nNumKeys, 1);
    FIniKey* key = ini.m_pFiles[0]->pSecs[0]->pKeys[0];
    // The 60 characters of the name fit, while the value of 100 is cut to 79; neither fails the
    // load.
    EXPECT_EQ(std::string(key->szName), longName);
    EXPECT_EQ(std::string(key->szValue), longValue.substr(0, 79));
}

TEST_F(IniTest, BinaryPackage)
{
    // A float is stored as its 32 bits, so the value is copied into an integer to be written like
    // the other numbers. GetString prints it with five decimals.
    float alpha = 2.5f;
    int32_t alphaBits;
    memcpy(&alphaBits, &alpha, 4);
    // The layout is nested: file count, then per file a name and section count, per section a name
    // and key count, per key a type, a name and a value. Type 1 has a string value, 2 an integer
    // and 3 a float.
    std::string bin = Int32Bytes(1) + Str("mainmenu.ini") + Int32Bytes(1) + Str("Window") +
                      Int32Bytes(4) + Int32Bytes(1) + Str("Caption") + Str("Main menu") + //
                      Int32Bytes(2) + Str("Width") + Int32Bytes(-640) + //
                      Int32Bytes(3) + Str("Alpha") + Int32Bytes(alphaBits) + //
                      Int32Bytes(1) + Str(std::string(90, 'n')) + Str(std::string(90, 'v')); //
    WriteFile("ui.bin", bin);
    FIniFile ini;
    ASSERT_TRUE(ini.LoadBinPackageFile("ui.bin"));
    // The loader was called without Init, so mode 2 and the file title are set here for the
    // lookups.
    ini.m_nMode = 2;
    strcpy(ini.m_szIniPath, "mainmenu.ini");
    char out[256];
    ASSERT_TRUE(ini.GetString("window", "caption", out));
    EXPECT_STREQ(out, "Main menu");
    ASSERT_TRUE(ini.GetString("Window", "Alpha", out));
    EXPECT_STREQ(out, "2.50000");
    int v = 0;
    ASSERT_TRUE(ini.GetInt("Window", "Width", &v));
    EXPECT_EQ(v, -640);
    EXPECT_FALSE(ini.GetInt("Window", "Alpha", &v));
    // The stored name has 90 characters, so it is found under its first 79; its value is cut to
    // the same length.
    ASSERT_TRUE(ini.GetString("Window", std::string(79, 'n').c_str(), out))
            << "key names cut to 79";
    EXPECT_EQ(std::string(out), std::string(79, 'v'));

    // The type 4 record is complete, so the type itself is what refuses it. Length 1000 with three
    // bytes behind it and length -1 must be rejected as string lengths, and the last row has two
    // of the four bytes of a count.
    struct Case {
        const char* what;
        std::string bytes;
    } bad[] = {
            {"41 files", Int32Bytes(41)},
            {"name longer than the file", Int32Bytes(1) + Int32Bytes(1000) + "abc"},
            {"negative name length", Int32Bytes(1) + Int32Bytes(-1)},
            {"513 sections", Int32Bytes(1) + Str("f") + Int32Bytes(513)},
            {"600 keys", Int32Bytes(1) + Str("f") + Int32Bytes(1) + Str("s") + Int32Bytes(600)},
            {"type 4", Int32Bytes(1) + Str("f") + Int32Bytes(1) + Str("s") + Int32Bytes(1) +
                               Int32Bytes(4) + Str("k") + Int32Bytes(0)},
            {"cut short", bin.substr(0, bin.size() - 3)},
            {"count cut short", std::string("\x01\x00", 2)},
    };
    for (const Case& c : bad) {
        WriteFile("bad.bin", c.bytes);
        FIniFile reader;
        g_bMsgLogFirstWrite = true;
        EXPECT_FALSE(reader.LoadBinPackageFile("bad.bin")) << c.what;
        EXPECT_TRUE(MsgLogHas("LoadBinPackageFile(): Error occurs.")) << c.what;
    }
    // Complete records one past each limit: the bound itself refuses them; at the limit they load.
    auto sections = [](int n) {
        std::string b = Int32Bytes(1) + Str("f") + Int32Bytes(n);
        for (int i = 0; i < n; i++) b += Str("s" + std::to_string(i)) + Int32Bytes(0);
        return b;
    };
    // Type 2 keys with a full name and value each, so that nothing but the count can fail the
    // load.
    auto keys = [](int n) {
        std::string b = Int32Bytes(1) + Str("f") + Int32Bytes(1) + Str("s") + Int32Bytes(n);
        for (int i = 0; i < n; i++)
            b += Int32Bytes(2) + Str("k" + std::to_string(i)) + Int32Bytes(i);
        return b;
    };
    for (int n : {512, 513}) {
        for (const std::string& bytes : {sections(n), keys(n)}) {
            WriteFile("full.bin", bytes);
            FIniFile reader;
            EXPECT_EQ(reader.LoadBinPackageFile("full.bin"), n == 512) << n;
            reader.Release();
        }
    }
    // A count of zero is a valid, empty package.
    WriteFile("none.bin", Int32Bytes(0));
    FIniFile none;
    EXPECT_TRUE(none.LoadBinPackageFile("none.bin"));
}

TEST_F(IniTest, FileList)
{
    // An entry is two strings, each ended by a NUL, and then three four-byte numbers.
    auto entry = [](const std::string& name, const std::string& skipped, int a, int b, int c) {
        return name + std::string(1, '\0') + skipped + std::string(1, '\0') + Int32Bytes(a) +
               Int32Bytes(b) + Int32Bytes(c);
    };
    // 127 and 259 characters are the longest strings that load; the bad cases below use 128 and
    // 260.
    WriteFile("lists/files.lst",
            Int32Bytes(2) + entry("Models\\tree.mod", "C:\\src\\tree.max", 1, 2, 3) +
                    entry(std::string(127, 'n'), std::string(259, 's'), -1, 0, 7));
    FFileMan list;
    ASSERT_TRUE(list.Init("lists\\files.lst"));
    // The name is the file title without its folder, and the failure messages below quote it the
    // same way.
    EXPECT_STREQ(list.m_szName, "files.lst");
    EXPECT_STREQ(list.m_szClassName, "FFileMan");
    ASSERT_EQ(list.m_nNumEntries, 2);
    EXPECT_STREQ(list.m_pEntries[0]->szName, "Models\\tree.mod");
    EXPECT_EQ(list.m_pEntries[0]->nValues[2], 3);
    EXPECT_EQ(std::string(list.m_pEntries[1]->szName), std::string(127, 'n'));
    EXPECT_EQ(list.m_pEntries[1]->nValues[0], -1);
    EXPECT_NE(list.m_pFile, nullptr) << "the file stays open";
    list.Release();
    EXPECT_TRUE(list.Release()) << "released once more";
    EXPECT_EQ(list.m_nInitCount, 0);
    EXPECT_EQ(list.m_pFile, nullptr);
    EXPECT_EQ(list.m_nNumEntries, 0);

    WriteFile("lists/empty.lst", Int32Bytes(0));
    FFileMan empty;
    EXPECT_TRUE(empty.Init("lists/empty.lst"));

    // The entry of "a" and "b" has 16 bytes; cut to 10 it keeps one number and half of the second.
    // The last row has a single byte of the four-byte count.
    struct Case {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"2049 entries", Int32Bytes(2049)},
        {"negative count", Int32Bytes(-1)},
        {"name of 128", Int32Bytes(1) + entry(std::string(128, 'n'), "", 0, 0, 0)},
        {"second string of 260", Int32Bytes(1) + entry("a", std::string(260, 's'), 0, 0, 0)},
        {"numbers cut short", Int32Bytes(1) + entry("a", "b", 1, 2, 3).substr(0, 10)},
        {"count cut short", "\x01"},
    };
    for (const Case& c : bad) {
        WriteFile("lists/bad.lst", c.bytes);
        FFileMan reader;
        g_bMsgLogFirstWrite = true;
        EXPECT_FALSE(reader.Init("lists/bad.lst")) << c.what;
        // A failed Init must not keep the file open, unlike a successful one.
        EXPECT_EQ(reader.m_pFile, nullptr) << c.what;
        EXPECT_TRUE(MsgLogHas("[FFileMan]\"bad.lst\"Init(): Error occurs.")) << c.what;
    }
    FFileMan missing;
    EXPECT_FALSE(missing.Init("lists\\none.lst"));
}

TEST_F(IniTest, RegistryValues)
{
    std::string config = std::filesystem::current_path().string() + "/config";
    // The registry is backed by an INI file under this directory, so the variable has to be set
    // before RegistryFilePath is asked for the path.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    WriteFile(config + "/skyrampart/registry.ini", "");
    // The full key path serves as the section name and the registry value as a key in it. YReg is
    // given just the last part of that path.
    WritePrivateProfileString("HKEY_CURRENT_USER\\Software\\Quillmark\\Skyrampart", "InstallPath",
            "C:\\Games\\Sky", RegistryFilePath().c_str());
    YReg reg;
    EXPECT_STREQ(reg.m_szClassName, "YReg");
    reg.SetKeyName("Skyrampart");
    char out[256];
    // Value names are matched without regard to case.
    ASSERT_TRUE(reg.ReadString("installpath", out));
    EXPECT_STREQ(out, "C:\\Games\\Sky");
    char small[4];
    ASSERT_TRUE(reg.ReadString("InstallPath", small));
    // Four bytes hold "C:\" and the terminator; the cut value still counts as read.
    EXPECT_STREQ(small, "C:\\");
    EXPECT_FALSE(reg.ReadString("Missing", out));
    // The same object now looks under another key, where the value stored above must not be found.
    reg.SetKeyName("Other");
    EXPECT_FALSE(reg.ReadString("InstallPath", out));
    unsetenv("XDG_CONFIG_HOME");
}
