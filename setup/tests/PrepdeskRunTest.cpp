// Runs the real program on the test's display and answers it with key presses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/core/Profile.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PrepdeskRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(getenv("DISPLAY"), nullptr) << "the test needs a display";
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing";
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::current_path() / info->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "game");
        fs::copy_file(SR_PREPDESK_PATH, m_dir / "game" / "Prepdesk");
    }

    // Starts the program from the test's folder (not its own) with that much video memory.
    void Start(const char* videoMemory)
    {
        fs::remove(m_dir / "exit.txt");
        std::string cmd = "cd '" + m_dir.string() + "' && (PREPDESK_VIDEO_MEMORY=" + videoMemory +
                          " timeout 60 ./game/Prepdesk >>prepdesk.log 2>&1; echo $? >exit.txt) &";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // Waits for the window with that title, gives it the keyboard and types the keys. Other tests' windows come
    // and go on the same display, so a search that fails is tried again.
    bool Answer(const char* title, const char* keys)
    {
        fs::path found = m_dir / "window.txt";
        std::string search = "xdotool search --onlyvisible --name '^" + std::string(title) + "$' >'" +
                             found.string() + "' 2>/dev/null";
        for (int i = 0; i < 300; i++) {
            std::string id = std::system(search.c_str()) == 0 ? ReadFile(found) : std::string();
            id = id.substr(0, id.find('\n'));
            std::string focus = "xdotool windowfocus --sync " + id + " 2>/dev/null";
            if (!id.empty() && std::system(focus.c_str()) == 0) {
                std::string type = "xdotool key --delay 50 " + std::string(keys);
                return std::system(type.c_str()) == 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The program's exit code, or -1 when it does not end.
    int WaitForExit()
    {
        for (int i = 0; i < 700; i++) {
            std::string code = ReadFile(m_dir / "exit.txt");
            if (!code.empty() && code.back() == '\n')
                return std::atoi(code.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    int Value(const char* section, const char* key)
    {
        std::string ini = (m_dir / "game" / "config.ini").string();
        return (int)GetPrivateProfileInt(section, key, -999, ini.c_str());
    }

    std::string Log() { return ReadFile(m_dir / "prepdesk.log"); }

    fs::path m_dir;
};

TEST_F(PrepdeskRunTest, OkWritesTheChoiceAndEscapeLeavesIt)
{
    Start("2097152");
    ASSERT_TRUE(Answer("Game config", "Up Return")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_FALSE(fs::exists(m_dir / "config.ini"));
    EXPECT_EQ(Value("render", "width"), 640);
    EXPECT_EQ(Value("render", "height"), 480);
    EXPECT_EQ(Value("render", "texture"), 0);
    EXPECT_EQ(Value("setup", "first"), 0);
    EXPECT_EQ(Value("setup", "language"), 1);

    std::string written = ReadFile(m_dir / "game" / "config.ini");
    Start("none"); // first is 0 now: no video-memory test
    ASSERT_TRUE(Answer("Game config", "Tab Tab Down Escape")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_EQ(ReadFile(m_dir / "game" / "config.ini"), written);
}

TEST_F(PrepdeskRunTest, WithoutVideoMemoryAMessageEndsTheProgram)
{
    Start("none");
    ASSERT_TRUE(Answer("Prepdesk", "Return")) << Log();
    ASSERT_EQ(WaitForExit(), 0) << Log();
    EXPECT_FALSE(fs::exists(m_dir / "game" / "config.ini"));
}

} // namespace
