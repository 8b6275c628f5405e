#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Paths.h"

namespace {
void Touch(const std::string& p, const char* text = "x")
{
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fputs(text, f);
    fclose(f);
}

// Removes what a test made in the current folder, before it starts and when it ends.
class Made {
public:
    explicit Made(std::vector<std::string> names) : m_names(std::move(names)) { Remove(); }
    ~Made() { Remove(); }

private:
    void Remove()
    {
        for (const std::string& n : m_names) std::filesystem::remove_all(n);
    }
    std::vector<std::string> m_names;
};
} // namespace

TEST(Paths, MapsSeparatorsDotAndCase)
{
    Made made({"PathCase"});
    mkdir("PathCase", 0777);
    mkdir("PathCase/Models", 0777);
    Touch("PathCase/Models/Tree.MOD");
    mkdir("PathCase/\xD6\xD0", 0777); // 中
    Touch("PathCase/\xD6\xD0/a.txt");
    Touch("PathCase/\x81\x5C.txt"); // a GBK character whose trail byte is '\'

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"PathCase\\Models\\Tree.MOD", "PathCase/Models/Tree.MOD"},
        {".\\pathcase\\MODELS\\tree.mod", "PathCase/Models/Tree.MOD"},
        {"pathcase/models/TREE.mod", "PathCase/Models/Tree.MOD"},
        {"PATHCASE\\\xD6\xD0\\A.TXT", "PathCase/\xD6\xD0/a.txt"},
        {"pathcase\\\x81\x5C.TXT", "PathCase/\x81\x5C.txt"},
        // Missing components are kept as written.
        {"pathcase\\New\\File.txt", "PathCase/New/File.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPath(c.in), c.out) << c.in;

    char cwd[1024];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    std::string abs = ToWindowsPath(std::string(cwd) + "/pathcase/models/tree.mod");
    EXPECT_EQ(MapPath(abs.c_str()), std::string(cwd) + "/PathCase/Models/Tree.MOD");
}

TEST(Paths, OpenCreateAndModule)
{
    Made made({"PathCase", "LogsDirTest"});
    mkdir("PathCase", 0777);
    mkdir("PathCase/Models", 0777);
    Touch("PathCase/Models/Tree.MOD");
    FILE* f = PlatformFopen(".\\PATHCASE\\models\\tree.mod", "rt");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(PlatformFopen("no\\such\\file", "rb"), nullptr);

    EXPECT_TRUE(CreateDirectory("LogsDirTest", nullptr));
    EXPECT_FALSE(CreateDirectory("LogsDirTest", nullptr));
    EXPECT_EQ(GetFileAttributes("logsdirtest"), (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("nothing-here"), INVALID_FILE_ATTRIBUTES);

    char buf[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, buf, sizeof(buf));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buf[0], '\\');
    EXPECT_NE(std::string(buf).find("platform_core_tests"), std::string::npos);
    char tiny[4];
    EXPECT_EQ(GetModuleFileName(nullptr, tiny, sizeof(tiny)), 4u);
    EXPECT_EQ(tiny[3], 0);

    n = GetCurrentDirectory(sizeof(buf), buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(n, strlen(buf));
    EXPECT_NE(buf[n - 1], '\\');
    EXPECT_GT(GetCurrentDirectory(2, buf), 2u); // too small: the size needed
}

// A folder is writable when the user the program runs as may write and search it. Root passes
// every mode check, so the folders are asked about in a child running as another user, in a
// folder that user can reach.
TEST(Paths, CanWriteFolderAsksForWriteAndSearchRights)
{
    std::string base = (std::filesystem::temp_directory_path() / "pathsXXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    struct Gone {
        std::string path;
        ~Gone() { std::filesystem::remove_all(path); }
    } gone{base};
    const std::string ro = base + "/ro", rw = base + "/rw", wo = base + "/wo",
                      file = base + "/file";
    ASSERT_EQ(chmod(base.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(rw.c_str(), 0755), 0);
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    ASSERT_EQ(chmod(rw.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(wo.c_str(), 0755), 0);
    ASSERT_EQ(chmod(wo.c_str(), 0772), 0); // others may write but not search
    Touch(file);
    ASSERT_EQ(chmod(file.c_str(), 0777), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(9);
        int wrong = (CanWriteFolder(ro.c_str()) ? 1 : 0) | (CanWriteFolder(rw.c_str()) ? 0 : 2) |
                    (CanWriteFolder(file.c_str()) ? 4 : 0) |
                    (CanWriteFolder((base + "/missing").c_str()) ? 8 : 0) |
                    (CanWriteFolder(wo.c_str()) ? 16 : 0);
        _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 1: a read-only folder, 2: a writable one, 4: a file anyone may write and run, 8: no such
    // folder, 16: a folder that may be written but not searched; 9: no other user.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
