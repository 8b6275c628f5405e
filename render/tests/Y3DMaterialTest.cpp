/*
 * Checks the defaults of Y3DMaterial and its two file forms, a text block and a packed binary
 * block, by saving, loading and comparing. Materials travel through real files in the working
 * directory, opened for reading without saying which form they hold. Damaged input is built by
 * editing the text block or cutting the binary one, which fixes what Load forgives and what it
 * refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/YFile.h"
#include "render/Y3DMaterial.h"
#include "render/tests/RenderTestUtil.h"

namespace {

void ExpectColour(const Y3DColorValue& got, float r, float g, float b, float a, float tol = 1e-6f)
{
    EXPECT_NEAR(got.r, r, tol);
    EXPECT_NEAR(got.g, g, tol);
    EXPECT_NEAR(got.b, b, tol);
    EXPECT_NEAR(got.a, a, tol);
}

// The colour sets differ from one another, so swapped fields would show up after a round trip. The
// name contains bytes outside ASCII, and m_Specular has a value with seven decimals, one more than
// the text form keeps.
Y3DMaterial Sample()
{
    Y3DMaterial m;
    m.Init(nullptr);
    m.SetName("Stone \xca\xaf");  // 石
    m.m_Ambient = Y3DColorValue(0.1f, 0.2f, 0.3f, 0.4f);
    m.m_Diffuse = Y3DColorValue(0.5f, 0.6f, 0.7f, 0.8f);
    m.m_Emissive = Y3DColorValue(0.01f, 0.02f, 0.03f, 0.04f);
    m.m_Specular = Y3DColorValue(0.9f, 0.1234567f, 1.0f, 0.0f);
    m.m_fPower = 12.5f;
    m.m_bTwoSided = true;
    return m;
}

// Returns false both when the file can't be opened and when Load refuses it. The text is written
// as given, without a MOXT header, so Load has to cope with a bare block.
bool LoadFromText(const std::string& text, Y3DMaterial* m)
{
    WriteBytes("material.txt", text);
    YFile file;
    if (!file.Open("material.txt", YFILE_READ)) return false;
    return m->Load(nullptr, &file);
}

// Line order, spacing and the six decimals are exactly what Save writes, because one test compares
// the saved file with this text byte for byte.
const char kBlock[] =
        "MATERIAL: Bark\n"
        "{\n"
        "Ambient:(0.100000, 0.200000, 0.300000, 1.000000)\n"
        "Diffuse:(0.400000, 0.500000, 0.600000, 1.000000)\n"
        "Emissive:(0.000000, 0.000000, 0.000000, 0.000000)\n"
        "Specular:(0.700000, 0.800000, 0.900000, 1.000000)\n"
        "Power:(3.000000)\n"
        "2Sided:(0)\n"
        "}\n";

TEST(Material, InitDefaults)
{
    Y3DMaterial m;
    EXPECT_TRUE(m.Init(nullptr));
    ExpectColour(m.m_Diffuse, 1, 1, 1, 1);
    ExpectColour(m.m_Ambient, 0.2f, 0.2f, 0.2f, 1);
    ExpectColour(m.m_Specular, 0, 0, 0, 1);
    // Emissive is the one colour whose alpha starts at 0 instead of 1.
    ExpectColour(m.m_Emissive, 0, 0, 0, 0);
    EXPECT_EQ(m.m_fPower, 0);
    EXPECT_FALSE(m.m_bTwoSided);
}

TEST(Material, TextRoundTripKeepsSixDecimals)
{
    Y3DMaterial saved = Sample();
    {
        // The inner block destroys the writer before the same file is opened for reading.
        YFile file;
        ASSERT_TRUE(file.Open("saved.txt", YFILE_WRITE | YFILE_TEXT));
        ASSERT_TRUE(saved.Save(&file));
    }
    YFile file;
    ASSERT_TRUE(file.Open("saved.txt", YFILE_READ));
    // The file was opened with YFILE_READ alone, so the text flag must have been worked out from
    // the file itself.
    ASSERT_TRUE(file.m_dwOpenFlags & YFILE_TEXT);
    Y3DMaterial loaded;
    ASSERT_TRUE(loaded.Load(nullptr, &file));
    EXPECT_STREQ(loaded.m_szName, saved.m_szName);
    // 5e-7 is half a unit in the sixth decimal, the largest error that rounding to six places can
    // cause.
    ExpectColour(loaded.m_Ambient, 0.1f, 0.2f, 0.3f, 0.4f, 5e-7f);
    ExpectColour(loaded.m_Diffuse, 0.5f, 0.6f, 0.7f, 0.8f, 5e-7f);
    ExpectColour(loaded.m_Emissive, 0.01f, 0.02f, 0.03f, 0.04f, 5e-7f);
    ExpectColour(loaded.m_Specular, 0.9f, 0.123457f, 1.0f, 0.0f, 5e-7f);
    EXPECT_FLOAT_EQ(loaded.m_fPower, 12.5f);
    EXPECT_TRUE(loaded.m_bTwoSided);
}

TEST(Material, TextBlockWrittenInItsOrder)
{
    Y3DMaterial m;
    ASSERT_TRUE(LoadFromText(kBlock, &m));
    {
        YFile file;
        ASSERT_TRUE(file.Open("again.txt", YFILE_WRITE | YFILE_TEXT));
        ASSERT_TRUE(m.Save(&file));
    }
    // Binary mode keeps the C library from translating line ends, so the comparison sees the bytes
    // as stored.
    FILE* f = fopen("again.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[1024] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), std::string("MOXT") + kBlock);
}

TEST(Material, TextBlockEdges)
{
    // Brace lines are matched strictly, so one trailing blank is enough to refuse the block. A
    // missing value or name prefix is forgiven.
    struct Case {
        const char* what;
        std::string from, to;
        bool loads;
    } cases[] = {
        {"opening brace with a trailing blank", "{\n", "{ \n", false},
        {"closing brace with a trailing blank", "}\n", "} \n", false},
        {"power without a value", "Power:(3.000000)", "Power:()", true},
        {"no prefix on the first line", "MATERIAL: Bark", "Bark", true},
        {"cut after the values", "2Sided:(0)\n}\n", "2Sided:(0)\n", false},
    };
    for (const Case& k : cases) {
        std::string text = kBlock;
        size_t at = text.find(k.from);
        // Guards the table itself: a pattern that isn't in kBlock would otherwise leave the text
        // unedited and test nothing.
        ASSERT_NE(at, std::string::npos) << k.what;
        text.replace(at, k.from.size(), k.to);
        Y3DMaterial m;
        EXPECT_EQ(LoadFromText(text, &m), k.loads) << k.what;
        if (k.from == "Power:(3.000000)") {
            // The empty value reads as 0, and the specular line before it is still loaded.
            EXPECT_EQ(m.m_fPower, 0) << k.what;
            ExpectColour(m.m_Specular, 0.7f, 0.8f, 0.9f, 1);
        }
        if (k.from == "MATERIAL: Bark") {
            // Without the prefix the line is accepted, but its text isn't taken as the name.
            EXPECT_STREQ(m.m_szName, "");
        }
    }
}

TEST(Material, BinaryRoundTripAndDamage)
{
    Y3DMaterial saved = Sample();
    {
        YFile file;
        ASSERT_TRUE(file.Open("saved.bin", YFILE_WRITE | YFILE_BINARY));
        ASSERT_TRUE(saved.Save(&file));
    }
    std::string bytes;
    {
        FILE* f = fopen("saved.bin", "rb");
        ASSERT_NE(f, nullptr);
        char buf[256];
        size_t n = fread(buf, 1, sizeof buf, f);
        fclose(f);
        bytes.assign(buf, n);
    }
    // Header, prefix, name with its zero, four colours, power, two-sided.
    std::string name = saved.m_szName;
    // Four colours of four 4-byte floats make 64 bytes. The name has 8 bytes, so the whole file is
    // 4 + 10 + 8 + 1 + 64 + 4 + 1 = 92.
    ASSERT_EQ(bytes.size(), 4 + 10 + name.size() + 1 + 64 + 4 + 1);
    EXPECT_EQ(bytes.substr(4, 10 + name.size()), "MATERIAL: " + name);

    Y3DMaterial loaded;
    {
        YFile file;
        ASSERT_TRUE(file.Open("saved.bin", YFILE_READ));
        ASSERT_TRUE(loaded.Load(nullptr, &file));
    }
    EXPECT_STREQ(loaded.m_szName, saved.m_szName);
    // Compared bit for bit, since the binary form stores the floats themselves and loses no
    // decimals.
    EXPECT_EQ(memcmp(&loaded.m_Specular, &saved.m_Specular, sizeof saved.m_Specular), 0);
    EXPECT_EQ(memcmp(&loaded.m_Ambient, &saved.m_Ambient, sizeof saved.m_Ambient), 0);
    EXPECT_EQ(loaded.m_fPower, saved.m_fPower);
    EXPECT_TRUE(loaded.m_bTwoSided);

    // Every cut of the block fails; a name past 259 characters fails.
    for (size_t cut = 4; cut < bytes.size(); cut += 7) {
        WriteBytes("cut.bin", bytes.substr(0, cut));
        YFile file;
        ASSERT_TRUE(file.Open("cut.bin", YFILE_READ));
        Y3DMaterial m;
        EXPECT_FALSE(m.Load(nullptr, &file)) << cut;
    }
    // After the 300-character name come its zero and 69 bytes for colours, power and the two-sided
    // flag (64 + 4 + 1). The block is therefore complete, and the length of the name is the only
    // reason to refuse it.
    std::string longName = "MOXBMATERIAL: " + std::string(300, 'n') + '\0' + std::string(69, '\0');
    WriteBytes("long.bin", longName);
    YFile file;
    ASSERT_TRUE(file.Open("long.bin", YFILE_READ));
    Y3DMaterial m;
    EXPECT_FALSE(m.Load(nullptr, &file));
}

}  // namespace
