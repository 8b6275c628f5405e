/*
 * Checks the string helpers on GBK text and short buffers, and the seeded 15-bit random generator.
 */
#include <gtest/gtest.h>

#include "platform/core/Crt.h"
#include "platform/core/Random.h"

TEST(Crt, CompareFoldsAsciiOnly)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Models\\Tree.MOD", "models\\tree.mod", 0},
        {"abc", "abd", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        // GBK trail bytes in the ASCII letter range are not folded: 0xD6 0x41 vs 0xD6 0x61.
        {"\xD6\x41", "\xD6\x61", -1},
        {"\xD6\xD0X", "\xD6\xD0x", 0},
    };
    for (const Case& c : cases) {
        int r = _stricmp(c.a, c.b);
        // Reduced to -1, 0 or 1, because only the sign of the comparison is checked, not its size.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(_strnicmp("ABCdef", "abcXYZ", 3), 0);
}

TEST(Crt, LowerKeepsTrailBytes)
{
    // The byte 0x41 equals 'A' but is the second half of a two-byte character, so it must survive
    // lowering.
    char s[] = "AB\xD6\x41Z";
    _strlwr(s);
    EXPECT_STREQ(s, "ab\xD6\x41z");
}

TEST(Crt, BoundedCopyTerminates)
{
    char small[4];
    // The size includes the terminator: 4 bytes hold "abc" and the zero.
    lstrcpyn(small, "abcdef", sizeof(small));
    EXPECT_STREQ(small, "abc");
    char arr[3];
    SafeStrCopy(arr, "xyz");
    EXPECT_STREQ(arr, "xy");
    SafeStrCopy(arr, nullptr);
    EXPECT_STREQ(arr, "");
}

TEST(Random, FifteenBitRangeAndSeeded)
{
    srand15(7);
    int first = rand15();
    // Started at the opposite ends, so both bounds must really be drawn to pass. The fixed seed
    // makes the draws the same on each run.
    int lo = RAND15_MAX, hi = 0;
    for (int i = 0; i < 100000; i++) {
        int v = rand15();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, RAND15_MAX);
    srand15(7);
    EXPECT_EQ(rand15(), first);
}
