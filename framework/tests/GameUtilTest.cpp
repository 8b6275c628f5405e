/*
 * Checks the random helpers, the file name and path helpers, the DirectX check and the string
 * resources. The random tests share one generator; those that judge a distribution or a sequence
 * seed it with srand15 first, so their draws repeat from run to run. The file tests work on real
 * files below the working directory. Output buffers are often filled with a marker beforehand, so
 * an empty result proves that the function wrote it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "framework/GameUtil.h"
#include "platform/core/Paths.h"
#include "platform/core/Random.h"
#include "platform/win/Resource.h"

TEST(Random, IntStaysInItsRangeAndSpreadsEvenly)
{
    srand15(12345);
    // The last case spans 2^32 values, more than an int can count, so a width computed as max -
    // min + 1 in int would overflow.
    struct Case {
        int min, max;
    } cases[] = {{0, 1}, {-3, 3}, {10, 19}, {0, 32767}, {INT_MIN, INT_MAX}};
    for (const Case& c : cases)
        for (int i = 0; i < 20000; ++i) {
            int v = RandomInt(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LE(v, c.max);
        }

    const int draws = 100000;
    std::map<int, int> counts;
    for (int i = 0; i < draws; ++i)
        ++counts[RandomInt(10, 19)];
    // Ten distinct values, together with the range check above, mean that each of 10 to 19 was
    // drawn. Each should then come up about 10000 times, within 1000.
    ASSERT_EQ(counts.size(), 10u);
    for (const auto& [value, count] : counts)
        EXPECT_NEAR(count, draws / 10, draws / 100) << value;
}

TEST(Random, IntWithAnEmptyRangeGivesMin)
{
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(RandomInt(3, 3), 3);
        // Reversed bounds are not swapped: the first argument comes back as it is.
        EXPECT_EQ(RandomInt(5, 2), 5);
        EXPECT_EQ(RandomInt(INT_MAX, INT_MIN), INT_MAX);
    }
}

TEST(Random, FloatCoversItsRangeWithBothEnds)
{
    srand15(777);
    // Both start far outside the range, so the first draw replaces them.
    float lo = 1e9f, hi = -1e9f;
    double sum = 0;
    const int draws = 300000;
    int buckets[5] = {};
    for (int i = 0; i < draws; ++i) {
        float v = RandomFloat(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 3.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
        // Adding 2 maps the range to 0..5, one bucket per unit: -0.5 becomes 1.5 and lands in
        // bucket 1. The upper end 3.0 becomes 5, which min folds into bucket 4 to stay inside the
        // array.
        ++buckets[std::min(4, (int)(v + 2.0f))];
    }
    // The comparison is exact on purpose: both ends have to be drawn themselves, not merely
    // approached.
    EXPECT_EQ(lo, -2.0f);
    EXPECT_EQ(hi, 3.0f);
    // The middle of -2 and 3 is 0.5.
    EXPECT_NEAR(sum / draws, 0.5, 0.02);
    for (int count : buckets)
        EXPECT_NEAR(count, draws / 5, draws / 100);
    EXPECT_EQ(RandomFloat(4.5f, 4.5f), 4.5f);
}

TEST(Random, PercentChances)
{
    srand15(99);
    int hits30 = 0;
    const int draws = 100000;
    for (int i = 0; i < draws; ++i) {
        EXPECT_FALSE(RandomPercent(0));
        EXPECT_FALSE(RandomPercent(-5));
        EXPECT_TRUE(RandomPercent(100));
        EXPECT_TRUE(RandomPercent(150));
        // The bool counts as 0 or 1, so about 30000 hits are expected, within 1000.
        hits30 += RandomPercent(30);
    }
    EXPECT_NEAR(hits30, draws * 3 / 10, draws / 100);
}

TEST(Random, DrawsFollowTheSeedOfTheProjectGenerator)
{
    int first[8];
    srand15(2024);
    for (int& v : first)
        v = RandomInt(0, 1000);
    srand15(2024);
    for (int v : first)
        EXPECT_EQ(RandomInt(0, 1000), v);
    srand15(2024);
    int raw = rand15();
    srand15(2024);
    // Over the range 0 to 32767 the result has to equal the first raw draw after the same seed, so
    // the helper may neither consume an earlier draw nor rescale this one.
    EXPECT_EQ(RandomInt(0, 32767), raw);
}

TEST(InsertFileSuffix, Cases)
{
    // The suffix goes before the last dot of the last path component, or at the end if there is
    // none. A dot in a folder name does not count, so "Textures.v2\\sky" gets its suffix at the
    // end, while a trailing dot does count and "sky." becomes "sky02.".
    struct Case {
        const char* path;
        const char* suffix;
        const char* expected;
    } cases[] = {
        {"sky.bmp", "00", "sky00.bmp"},
        {"a.b.bmp", "05", "a.b05.bmp"},
        {"sky", "05", "sky05"},
        {"Textures\\Sky\\day.bmp", "03", "Textures\\Sky\\day03.bmp"},
        {"Textures.v2\\sky", "01", "Textures.v2\\sky01"},
        {"old.dir/sky", "01", "old.dir/sky01"},
        {".\\sky.", "02", ".\\sky02."},
        {"", "04", "04"},
        {"sky.bmp", "", "sky.bmp"},
        // GBK: the trail byte 0x5C of the last character is no separator.
        {"a.\xD5\x5C", "05", "a05.\xD5\x5C"}, // 誠
    };
    for (const Case& c : cases) {
        char out[64];
        InsertFileSuffix(c.path, c.suffix, out);
        EXPECT_STREQ(out, c.expected) << c.path;
    }
}

TEST(InsertFileSuffix, InPlaceAndTooLong)
{
    char buf[16] = "sky.bmp";
    // Source and destination are the same buffer, so ".bmp" must be moved or saved before "00" is
    // written over it.
    InsertFileSuffix(buf, "00", buf);
    EXPECT_STREQ(buf, "sky00.bmp");

    char small[10] = "x";
    // "sky000.bmp" has 10 characters and needs 11 bytes, one more than the buffer holds, so the
    // result is empty rather than cut. "sky00.bmp" needs exactly 10 and fits.
    InsertFileSuffix("sky.bmp", "000", small);
    EXPECT_STREQ(small, "");
    InsertFileSuffix("sky.bmp", "00", small);
    EXPECT_STREQ(small, "sky00.bmp");
}

TEST(FileExists, Cases)
{
    // The results are ignored because the folders may remain from an earlier run; a real failure
    // shows when the file cannot be opened.
    mkdir("Exists", 0777);
    mkdir("Exists/Sub", 0777);
    FILE* f = fopen("Exists/Sub/File.txt", "wb");
    ASSERT_NE(f, nullptr);
    fputs("x", f);
    fclose(f);

    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(FileExists("Exists\\Sub\\File.txt"));
    // The names on disk differ in case and use forward slashes, so the lookup has to bridge both.
    EXPECT_TRUE(FileExists(".\\EXISTS\\sub\\file.TXT"));
    EXPECT_FALSE(FileExists("Exists\\Sub\\Missing.txt"));
    // A folder exists but is not a file.
    EXPECT_FALSE(FileExists("Exists\\Sub"));
}

TEST(GetModuleDirectory, KeepsTheTrailingBackslash)
{
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileName(nullptr, path, sizeof(path)), 0u);
    char dir[MAX_PATH];
    ASSERT_TRUE(GetModuleDirectory(dir, sizeof(dir)));
    size_t n = strlen(dir);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(dir[n - 1], '\\');
    EXPECT_EQ(strncmp(path, dir, n), 0);
    // The folder is a prefix of the program's path and no backslash follows it, so the cut was
    // made right after the last one.
    EXPECT_EQ(strchr(path + n, '\\'), nullptr);
    EXPECT_TRUE(FileExists(path));

    // A buffer too small for the program's path gives no folder rather than a cut one.
    char small[8] = "x";
    EXPECT_FALSE(GetModuleDirectory(small, sizeof(small)));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(GetModuleDirectory(nullptr, 10));
}

TEST(CheckDirectX81, LoadsOnThisPlatform)
{
    EXPECT_TRUE(CheckDirectX81());
    EXPECT_TRUE(CheckDirectX81());
}

TEST(LoadStringResource, ReadsTheProgramsStrings)
{
    RegisterStringResource(1, "Skyrampart \xB7\xC0\xBF\xD5"); // 防空
    char title[64] = "x";
    LoadStringResource(1, title, sizeof(title));
    EXPECT_STREQ(title, "Skyrampart \xB7\xC0\xBF\xD5");

    char small[13];
    // 12 bytes fit beside the terminator. "Skyrampart " takes 11, and the twelfth would be only
    // the first half of a double-byte character, so that character is dropped whole.
    LoadStringResource(1, small, sizeof(small));
    EXPECT_STREQ(small, "Skyrampart ");

    // An unknown id empties the buffer instead of leaving the earlier title in it.
    LoadStringResource(77, title, sizeof(title));
    EXPECT_STREQ(title, "");
    LoadStringResource(1, nullptr, 10);
}
