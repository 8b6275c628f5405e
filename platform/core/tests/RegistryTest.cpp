/*
 * Checks the registry calls, which here read their keys and values from an INI file below the
 * user's configuration directory. The fixture writes that file and points XDG_CONFIG_HOME at it
 * before each test; the tests then open keys, query values through the handles and close them. The
 * environment is shared by the whole process, so a test that changes it further affects whatever
 * runs beside it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/Profile.h"
#include "platform/core/Registry.h"

namespace {

// Gives each test the same registry file. dir is the absolute configuration root, which the tests
// use to build expected paths and to switch to a root without a file.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is made absolute because a relative XDG_CONFIG_HOME is ignored, as FileLocation
        // checks.
        dir = std::filesystem::current_path().string() + "/regcfg";
        std::filesystem::create_directories(dir + "/skyrampart");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        FILE* f = fopen((dir + "/skyrampart/registry.ini").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A section name is the full key path with its root, a line is one value, and @ stands for
        // the key's unnamed default value.
        fputs("[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n"
              "Path=C:\\Games\\Sky\n"
              "Empty=\n"
              "@=default text\n",
              f);
        fclose(f);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
    std::string dir;
};

} // namespace

TEST_F(RegistryTest, FileLocation)
{
    EXPECT_EQ(RegistryFilePath(), dir + "/skyrampart/registry.ini");
    // A relative value is passed over and the path falls back to .config below HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(RegistryFilePath(), "/home/player/.config/skyrampart/registry.ini");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(RegistryTest, OpenQueryClose)
{
    HKEY key = nullptr;
    // The case differs from the file's on purpose: key paths match regardless of it, as does the
    // value name "path" below.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\MAKER\\game", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
    ASSERT_NE(key, nullptr);

    char buf[64];
    DWORD size = sizeof(buf), type = 0;
    ASSERT_EQ(RegQueryValueEx(key, "path", nullptr, &type, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "C:\\Games\\Sky");
    // Twelve characters and the terminating NUL.
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(type, (DWORD)REG_SZ);

    size = 0;
    // With no buffer the call only reports the bytes needed, so a size of 0 on entry is no error.
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 13u) << "the size alone";
    char small[5] = "keep";
    size = sizeof(small);
    // Five bytes cannot hold 13, so size is raised to what is needed and the buffer stays
    // untouched rather than receiving a cut value.
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, nullptr, (BYTE*)small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_STREQ(small, "keep");

    size = sizeof(buf);
    EXPECT_EQ(RegQueryValueEx(key, "Empty", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "");
    // Even an empty value counts its terminator.
    EXPECT_EQ(size, 1u);
    size = sizeof(buf);
    // A null value name reads the @ line.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "default text");
    size = sizeof(buf);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, (BYTE*)buf, &size),
            ERROR_FILE_NOT_FOUND);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, nullptr, (BYTE*)buf, nullptr),
            ERROR_INVALID_PARAMETER);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must be recognised as stale, by a second close and by a query alike.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    size = sizeof(buf);
    EXPECT_EQ(RegQueryValueEx(key, "Path", nullptr, nullptr, (BYTE*)buf, &size),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, KeysThatExist)
{
    // "Gam" is a prefix of an existing key and must still fail: path parts are compared whole. A
    // trailing backslash is accepted.
    struct Case {
        const char* subKey;
        LONG result;
    } cases[] = {
        {"Software\\Maker\\Game", ERROR_SUCCESS},
        {"Software\\Maker", ERROR_SUCCESS}, // a key above one that holds values
        {"Software\\Maker\\Game\\", ERROR_SUCCESS},
        {"Software\\Maker\\Gam", ERROR_FILE_NOT_FOUND},
        {"Software\\Other", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, c.subKey, 0, KEY_READ, &key), c.result)
                << c.subKey;
        if (c.result == ERROR_SUCCESS)
            EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        else
            EXPECT_EQ(key, nullptr);
    }
    // A key opened below an opened key.
    HKEY maker = nullptr, game = nullptr;
    ASSERT_EQ(
            RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Maker", 0, KEY_READ, &maker), ERROR_SUCCESS);
    // The sub-key is taken relative to the handle, so this reaches Software\Maker\Game.
    ASSERT_EQ(RegOpenKeyEx(maker, "Game", 0, KEY_READ, &game), ERROR_SUCCESS);
    char buf[32];
    DWORD size = sizeof(buf);
    EXPECT_EQ(RegQueryValueEx(game, "Path", nullptr, nullptr, (BYTE*)buf, &size), ERROR_SUCCESS);
    RegCloseKey(game);
    RegCloseKey(maker);

    unsetenv("XDG_CONFIG_HOME");
    // Nothing creates this directory, so no registry file is found and opening fails like any
    // absent key.
    setenv("XDG_CONFIG_HOME", (dir + "/nothing").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Maker\\Game", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND)
            << "no registry file";
}
