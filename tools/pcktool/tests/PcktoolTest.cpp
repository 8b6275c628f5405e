#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "tools/pcktool/PckWriter.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& p, const std::string& data)
{
    fs::create_directories(p.parent_path());
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr) << p;
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

std::string Read(const fs::path& p)
{
    std::string s;
    FILE* f = fopen(p.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

// Every regular file under root by its relative path.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().lexically_relative(root).string()] = Read(e.path());
    return files;
}

std::string Noise(size_t n)
{
    std::mt19937 gen(7);
    std::string s(n, 0);
    for (char& c : s)
        c = (char)gen();
    return s;
}

// Runs a command line; returns its exit code and what it wrote to standard output.
int RunCommand(const std::string& command, std::string* out = nullptr)
{
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p)
        return -1;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        s.append(buf, n);
    int status = pclose(p);
    if (out)
        *out = s;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PcktoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        src = "src";
        fs::remove_all("src");
        fs::remove_all("out");
        fs::remove_all("out2");
        std::string text;
        for (int i = 0; i < 2000; i++)
            text += "line " + std::to_string(i % 17) + " of the scene script\r\n";
        Write(src / "AI" / "AI.txt", text);
        Write(src / "Models" / "Tree.MOD", "MOXB" + Noise(5000));
        Write(src / "Models" / "Scenes" / "deep" / "Scenes.txt", text.substr(0, 300));
        // Names on disk in UTF-8, stored in GBK.
        Write(src / "Textures" / "\xE4\xB8\xAD\xE6\x96\x87" / "\xE7\xBA\xB9\xE7\x90\x86.tga",
                Noise(3000) + text); // 中文 / 纹理
        Write(src /
                        "\xE4\xB9\x97"
                        "x" /
                        "a.wav",
                text.substr(100, 900)); // GBK 81 5C: its trail byte is '\''
        Write(src / "empty.txt", "");
    }
    fs::path src;
};

} // namespace

TEST_F(PcktoolTest, RoundTripIsByteForByte)
{
    std::string error;
    ASSERT_TRUE(PackFolder("a.pck", "src", error)) << error;
    ASSERT_TRUE(ExtractPackage("a.pck", "out", error)) << error;
    EXPECT_EQ(Tree("out"), Tree("src"));

    // The same folder always gives the same bytes, also when packed from the extracted copy.
    ASSERT_TRUE(PackFolder("b.pck", "src", error)) << error;
    ASSERT_TRUE(PackFolder("c.pck", "out", error)) << error;
    EXPECT_EQ(Read("a.pck"), Read("b.pck"));
    EXPECT_EQ(Read("a.pck"), Read("c.pck"));
}

TEST_F(PcktoolTest, ListAndCat)
{
    std::string error;
    ASSERT_TRUE(PackFolder("l.pck", "src", error)) << error;
    FILE* out = tmpfile();
    ASSERT_TRUE(ListPackage("l.pck", out, error)) << error;
    rewind(out);
    std::string listing;
    char buf[1024];
    while (fgets(buf, sizeof(buf), out))
        listing += buf;
    fclose(out);
    std::string text = Read(src / "AI" / "AI.txt");
    EXPECT_EQ(listing.find("AI\\AI.txt\t" + std::to_string(text.size()) + "\t"), 0u) << listing;
    EXPECT_NE(listing.find("empty.txt\t0\t0\n"), std::string::npos);
    EXPECT_NE(listing.find("Models\\Tree.MOD\t5004\t5004\n"), std::string::npos)
            << "noise is stored raw";
    EXPECT_NE(listing.find("Models\\Scenes\\deep\\Scenes.txt\t300\t"), std::string::npos);

    out = tmpfile();
    ASSERT_TRUE(CatEntry("l.pck", "./ai/ai.TXT ", out, error)) << error;
    EXPECT_EQ(ftell(out), (long)text.size());
    fclose(out);
    EXPECT_FALSE(CatEntry("l.pck", "AI\\none.txt", stdout, error));
    EXPECT_NE(error.find("no entry"), std::string::npos);
    EXPECT_FALSE(ListPackage("missing.pck", stdout, error));
}

// The package finds names without case, so a folder with two names that differ only in case
// is refused, naming both; names on disk in UTF-8 become GBK, and one that has no GBK form is
// refused.
TEST_F(PcktoolTest, CreateRefusesCaseTwinsAndNamesWithoutGbk)
{
    std::string error;
    Write(src / "models" / "tree.mod", "lower-case twin");
    EXPECT_FALSE(PackFolder("t.pck", "src", error));
    EXPECT_NE(error.find("[src/Models/Tree.MOD] and [src/models/tree.mod] differ only in case"),
              std::string::npos)
            << error;
    fs::remove_all(src / "models");

    // The same name in UTF-8 and in GBK bytes would be one entry as well.
    Write(src / "Textures" / "\xE4\xB8\xAD.tga", "utf-8 name"); // 中 in UTF-8
    Write(src / "Textures" / "\xD6\xD0.tga", "gbk name");        // 中 in GBK
    EXPECT_FALSE(PackFolder("t.pck", "src", error));
    EXPECT_NE(error.find("] are one name in two encodings"), std::string::npos) << error;
    EXPECT_EQ(error.find("case"), std::string::npos) << error;
    fs::remove(src / "Textures" / "\xD6\xD0.tga");
    ASSERT_TRUE(PackFolder("u.pck", "src", error)) << error;
    std::vector<std::string> names;
    ASSERT_TRUE(ListFolder("src", names, error)) << error;
    EXPECT_NE(std::find(names.begin(), names.end(), "Textures\\\xD6\xD0.tga"), names.end());
    FILE* out = tmpfile();
    ASSERT_TRUE(CatEntry("u.pck", "textures\\\xD6\xD0.TGA", out, error)) << error;
    EXPECT_EQ(ftell(out), 10L);
    fclose(out);

    Write(src / "Textures" / "\xE2\x82\xAC\xF0\x9F\x98\x80.tga", "no GBK form"); // emoji
    EXPECT_FALSE(PackFolder("v.pck", "src", error));
    EXPECT_NE(error.find("can not become GBK"), std::string::npos) << error;
    fs::remove(src / "Textures" / "\xE2\x82\xAC\xF0\x9F\x98\x80.tga");
    Write(src / "bad\xFF\xFF.txt", "neither UTF-8 nor GBK");
    EXPECT_FALSE(PackFolder("w.pck", "src", error));
    EXPECT_NE(error.find("can not become GBK"), std::string::npos) << error;
}

// Names stored in GBK are listed and extracted in UTF-8, and cat finds a UTF-8 name; a package
// name already in GBK bytes still reads.
TEST_F(PcktoolTest, NonAsciiNamesReadBackInUtf8)
{
    std::string error;
    Write(src / "Caf\xC3\xA9" / "b.txt", "bytes of b"); // Café
    ASSERT_TRUE(PackFolder("n.pck", "src", error)) << error;
    FILE* out = tmpfile();
    ASSERT_TRUE(ListPackage("n.pck", out, error)) << error;
    rewind(out);
    std::string listing;
    char buf[1024];
    while (fgets(buf, sizeof(buf), out))
        listing += buf;
    fclose(out);
    EXPECT_NE(listing.find("Caf\xC3\xA9\\b.txt\t10\t"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\xE4\xB9\x97x\\a.wav\t"), std::string::npos) << listing;

    ASSERT_TRUE(ExtractPackage("n.pck", "out", error)) << error;
    EXPECT_EQ(Read(fs::path("out") / "Caf\xC3\xA9" / "b.txt"), "bytes of b");

    for (const char* name : {"Caf\xC3\xA9\\b.txt", "caf\xC3\xA9/B.TXT", "Caf\xA8\xA6\\b.txt"}) {
        out = tmpfile();
        ASSERT_TRUE(CatEntry("n.pck", name, out, error)) << name << ": " << error;
        EXPECT_EQ(ftell(out), 10L) << name;
        fclose(out);
    }
}

// A tree extracted by an older tool has its names on disk in GBK bytes: it packs to the same
// bytes as the tree with UTF-8 names, and extracts again with UTF-8 names.
TEST_F(PcktoolTest, NamesOnDiskAlreadyInGbkPackAsTheirUtf8Twins)
{
    const std::pair<std::string, std::string> gbk[] = {
            {"\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},           // 中文
            {"\xE7\xBA\xB9\xE7\x90\x86.tga", "\xCE\xC6\xC0\xED.tga"},   // 纹理
            {"\xE4\xB9\x97"
             "x",
             "\x81\x5C"
             "x"}, // 乗: its GBK trail byte is '\'
    };
    fs::remove_all("old");
    for (const auto& [rel, data] : Tree("src")) {
        fs::path p = "old";
        for (const fs::path& part : fs::path(rel)) {
            std::string name = part.string();
            for (const auto& g : gbk)
                if (name == g.first)
                    name = g.second;
            p /= name;
        }
        Write(p, data);
    }
    std::string error;
    ASSERT_TRUE(PackFolder("utf8.pck", "src", error)) << error;
    ASSERT_TRUE(PackFolder("old.pck", "old", error)) << error;
    EXPECT_EQ(Read("old.pck"), Read("utf8.pck"));
    ASSERT_TRUE(ExtractPackage("old.pck", "out", error)) << error;
    EXPECT_EQ(Tree("out"), Tree("src"));
}

TEST_F(PcktoolTest, ExtractRefusesNamesThatLeaveTheFolder)
{
    for (const char* name : {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\abs.txt", "a\\\\b.txt",
                 "a/../../evil.txt", ".\\x", "dir\\"}) {
        PckWriter w;
        ASSERT_TRUE(w.Create("evil.pck"));
        ASSERT_TRUE(w.AddFile(name, "bad", 3));
        ASSERT_TRUE(w.Close());
        std::string error;
        fs::remove_all("jail");
        fs::create_directories("jail/in");
        EXPECT_FALSE(ExtractPackage("evil.pck", "jail/in", error)) << name;
        EXPECT_NE(error.find("unsafe entry name"), std::string::npos) << name;
        EXPECT_TRUE(fs::is_empty("jail/in")) << name;
        EXPECT_FALSE(fs::exists("jail/evil.txt")) << name;
    }
}

// Two entries that would land on one host file refuse the whole extract, naming both.
TEST_F(PcktoolTest, ExtractRefusesEntriesThatLandOnOneFile)
{
    const struct {
        const char* first;
        const char* second;
        const char* shown; // both names as the error shows them
    } cases[] = {
        {"a/b.txt", "a\\b.txt", "[a/b.txt] and 1 [a\\b.txt]"},
        // Bytes that are not GBK are kept; the GBK spelling of the same character becomes them.
        {"\xE4\xB8\xAD.txt", "\xD6\xD0.txt", "[\xE4\xB8\xAD.txt] and 1 [\xE4\xB8\xAD.txt]"},
    };
    for (const auto& c : cases) {
        PckWriter w;
        ASSERT_TRUE(w.Create("twins.pck"));
        ASSERT_TRUE(w.AddFile(c.first, "one", 3));
        ASSERT_TRUE(w.AddFile(c.second, "two", 3));
        ASSERT_TRUE(w.Close());
        std::string error;
        fs::remove_all("out");
        fs::create_directories("out");
        EXPECT_FALSE(ExtractPackage("twins.pck", "out", error)) << c.first;
        EXPECT_NE(error.find(std::string("entries 0 ") + c.shown + " both extract to [out/"),
                  std::string::npos)
                << error;
        EXPECT_TRUE(fs::is_empty("out")) << c.first;
    }
}

TEST_F(PcktoolTest, CommandLine)
{
    const char* bin = getenv("SR_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    std::string tool = std::string(bin) + "/tools/pcktool";
    EXPECT_EQ(RunCommand(tool), 2);
    EXPECT_EQ(RunCommand(tool + " frobnicate x y"), 2);
    EXPECT_EQ(RunCommand(tool + " create cli.pck src"), 0);
    std::string listing, cat;
    EXPECT_EQ(RunCommand(tool + " list cli.pck", &listing), 0);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6);
    EXPECT_EQ(RunCommand(tool + " cat cli.pck 'models\\scenes\\DEEP\\scenes.txt'", &cat), 0);
    EXPECT_EQ(cat, Read(src / "Models" / "Scenes" / "deep" / "Scenes.txt"));
    EXPECT_EQ(RunCommand(tool + " cat cli.pck nothing"), 1);
    EXPECT_EQ(RunCommand(tool + " extract cli.pck out2"), 0);
    EXPECT_EQ(Tree("out2"), Tree("src"));
    EXPECT_EQ(RunCommand(tool + " create cli2.pck no-such-folder"), 1);
}
