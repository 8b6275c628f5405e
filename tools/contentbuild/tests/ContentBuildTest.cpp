/*
 * Tests the content build as a whole and at its edges. One test runs the recipes twice, compares
 * the results in memory and on disk, and hands the written folder to the content checker. The
 * others give ContentOutput a few hand-made entries to pin down the removal of old loose files and
 * the refusal of bad input. Output folders have relative names, so they appear in the current
 * directory.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentcheck/ContentCheck.h"

using namespace content;
namespace fs = std::filesystem;

namespace {

// Without SR_SOURCE_DIR the content folder is sought three levels above the current directory, so
// the fallback depends on where the test is started.
std::string SourceDir()
{
    const char* dir = getenv("SR_SOURCE_DIR");
    return std::string(dir ? dir : "../../..") + "/content";
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Every file under a folder with its bytes, by relative path.
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = ReadAll(e.path());
    return out;
}

} // namespace

TEST(ContentBuild, TwoBuildsGiveTheSameBytesAndPassTheCheck)
{
    // The build's own processor time: the wall clock of a loaded machine says nothing of it.
    std::clock_t start = std::clock();
    ContentOutput first(SourceDir());
    BuildGameContent(first);
    double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    for (const std::string& e : first.Errors())
        ADD_FAILURE() << e;
    ContentOutput second(SourceDir());
    BuildGameContent(second);
    EXPECT_EQ(first.Package(), second.Package());
    EXPECT_EQ(first.Loose(), second.Loose());
    EXPECT_LT(seconds, 60.0);

    // Files left by an earlier run would upset the file count and the comparison below.
    fs::remove_all("a");
    fs::remove_all("b");
    std::string error;
    ASSERT_TRUE(first.Write("a", &error)) << error;
    ASSERT_TRUE(second.Write("b", &error)) << error;
    // Comparing the folders covers the package writer too, which the comparison of the maps above
    // does not reach.
    std::map<std::string, std::string> a = Tree("a"), b = Tree("b");
    EXPECT_EQ(a.size(), 1 + first.Loose().size() + 1) << "package, loose files, their list";
    EXPECT_TRUE(a == b) << "the program folders differ";

    ContentCheckOptions options;
    options.Root = "a";
    // Files on the checker's fixed lists that the build does not make become notes instead of
    // problems, so they do not fail Run.
    options.AllowMissing = true;
    ContentChecker checker(options);
    EXPECT_TRUE(checker.Run());
    for (const ContentProblem& p : checker.Problems())
        ADD_FAILURE() << p.File << ": " << p.What << ": " << p.Why;
}

TEST(ContentBuild, LooseFilesNoLongerMadeAreRemoved)
{
    fs::remove_all("c");
    ContentOutput out(SourceDir());
    out.AddText("AI\\AI.txt", "x 1\n");
    out.AddLoose("ini/old.ini", {'a'});
    out.AddLoose("ini/kept.ini", {'b'});
    std::string error;
    ASSERT_TRUE(out.Write("c", &error)) << error;
    ASSERT_TRUE(fs::exists("c/ini/old.ini"));
    // This file is on no list of the build, while old.ini is on the list of the first Write and
    // not among the files of the second.
    std::ofstream("c/ini/mine.ini") << "not the build's";
    ContentOutput next(SourceDir());
    next.AddText("AI\\AI.txt", "x 1\n");
    next.AddLoose("ini/kept.ini", {'c'});
    ASSERT_TRUE(next.Write("c", &error)) << error;
    EXPECT_FALSE(fs::exists("c/ini/old.ini"));
    EXPECT_EQ(ReadAll("c/ini/kept.ini"), "c");
    EXPECT_TRUE(fs::exists("c/ini/mine.ini")) << "only files the build made are removed";
}

TEST(ContentBuild, OutputRefusesWhatThePackageCannotHold)
{
    ContentOutput out(SourceDir());
    out.AddText("Models\\a.mod", "x");
    out.AddText("models/A.MOD", "y");
    out.Add("Sounds\\empty.wav", {});
    out.AddText(std::string(260, 'k'), "z");
    out.Name("no_such_name");
    // Five calls give four errors, since the first entry is accepted. Name also loads names.txt,
    // whose own errors would land in the same list and change the count.
    ASSERT_EQ(out.Errors().size(), 4u);
    EXPECT_NE(out.Errors()[0].find("made twice"), std::string::npos) << out.Errors()[0];
    EXPECT_NE(out.Errors()[1].find("empty"), std::string::npos);
    EXPECT_NE(out.Errors()[2].find("259"), std::string::npos);
    EXPECT_NE(out.Errors()[3].find("no_such_name"), std::string::npos);
}
