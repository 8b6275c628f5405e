/*
 * Builds small packages on disk and checks how YFilePackage opens, searches, reads, refuses and
 * rewrites them. Open loads the entry table, FindFile turns a name into an entry, and ReadFile
 * uses that entry to fetch the bytes, so the three are called in that order. An entry whose stored
 * size is below its size is inflated with zlib, otherwise it is read raw. Tests of bad input patch
 * a good file or store mismatched sizes, then look at both the result and the logged message.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/YFile.h"
#include "base/YFilePackage.h"
#include "base/tests/TestUtil.h"
#include "tools/pcktool/PckWriter.h"

namespace {

class PackageTest : public FileModuleTest {};

// Looks up a name and reads the whole entry into a buffer of exactly dwSize bytes. Failures come
// back as marker strings and, if ok is given, as false, so an empty file, which gives an empty
// string and true, differs from a missing one.
std::string Read(YFilePackage& p, const char* name, bool* ok = nullptr)
{
    YFilePackageEntry e;
    if (!p.FindFile(name, &e, nullptr)) {
        if (ok)
            *ok = false;
        return "<missing>";
    }
    std::string data(e.dwSize, '\0');
    DWORD capacity = e.dwSize;
    bool r = p.ReadFile(&e, data.data(), 0, &capacity);
    if (ok)
        *ok = r;
    return r ? data : "<unreadable>";
}

// compressBound gives the worst case length for the buffer; compress2 then replaces n with the
// real length, and the resize drops the unused rest.
std::string Compress(const std::string& data)
{
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress2((Bytef*)out.data(), &n, (const Bytef*)data.data(), data.size(), Z_BEST_COMPRESSION);
    out.resize(n);
    return out;
}

// Where the footer says the table begins.
size_t TableOffset(const std::string& pck)
{
    // The footer is the last 272 bytes and the table offset sits 4 bytes into it, after the
    // version, hence 272 - 4 = 268.
    return (size_t)ReadInt32At(pck, pck.size() - 268);
}

} // namespace

TEST_F(PackageTest, ReadsWhatTheWriterWrote)
{
    std::string text = TextBytes(50000), noise = NoiseBytes(3000, 1);
    MakePackage("rt.pck",
            {{"Models\\tree.mod", text}, {"Sounds\\fire_01.wav", noise},
                    {"AI\\AI.txt", "Speed 2.5\n"},
                    {"Textures\\\xD6\xD0\xCE\xC4.tga", text.substr(0, 777)}, {"empty.txt", ""}});
    YFilePackage p;
    ASSERT_TRUE(p.Open("rt.pck", 0));
    ASSERT_EQ(p.m_nCount, 5);
    EXPECT_TRUE(p.m_bSorted);
    EXPECT_FALSE(p.m_bModified);
    EXPECT_EQ(p.m_nMode, 0);
    // Sorted without case; '\' before letters, GBK bytes after ASCII.
    const char* order[] = {"AI\\AI.txt", "empty.txt", "Models\\tree.mod", "Sounds\\fire_01.wav",
                           "Textures\\\xD6\xD0\xCE\xC4.tga"};
    for (int i = 0; i < 5; i++)
        EXPECT_STREQ(p.m_pEntries[i].szName, order[i]);

    EXPECT_EQ(Read(p, "Models\\tree.mod"), text);
    EXPECT_EQ(Read(p, "sounds\\FIRE_01.WAV"), noise);
    EXPECT_EQ(Read(p, "AI\\AI.txt"), "Speed 2.5\n");
    // The lookup has to cope with a forward slash and changed ASCII case around GBK bytes that are
    // the same in both names.
    EXPECT_EQ(Read(p, "textures/\xD6\xD0\xCE\xC4.TGA"), text.substr(0, 777));
    EXPECT_EQ(Read(p, "empty.txt"), "");

    YFilePackageEntry e;
    ASSERT_TRUE(p.FindFile("Sounds\\fire_01.wav", &e, nullptr));
    EXPECT_EQ(e.dwStoredSize, e.dwSize) << "noise is stored raw";
    ASSERT_TRUE(p.FindFile("Models\\tree.mod", &e, nullptr));
    EXPECT_LT(e.dwStoredSize, e.dwSize) << "text is compressed";
    EXPECT_TRUE(p.Close());
    // Close also drops the loaded table, so no entry can be found through a closed package.
    EXPECT_EQ(p.m_nCount, 0);
}

TEST_F(PackageTest, LookupNormalisesTheName)
{
    MakePackage("find.pck",
            {{"Models\\tree.mod", "T"}, {"a.txt", "A"}, {"b.txt", "B"}, {"Gfx\\smoke.gfx", "S"}});
    YFilePackage p;
    ASSERT_TRUE(p.Open("find.pck", 0));
    // Sorted: a.txt, b.txt, Gfx\smoke.gfx, Models\tree.mod.
    struct Case {
        const char* key;
        // Position in the sorted table, or -1 where the lookup has to fail.
        int index;
    } cases[] = {
        {"./Models/Tree.MOD  ", 3}, {".\\models\\tree.mod", 3}, {"A.TXT", 0}, {"b.txt ", 1},
        {"gfx/SMOKE.gfx", 2},       {"Models\\tree", -1},        {"tree.mod", -1}, {"", -1},
        {".\\", -1},
    };
    // Both settings of the flag must give the same answers. The table itself is not reordered, so
    // the expected positions hold in both rounds.
    for (bool sorted : {true, false}) {
        p.m_bSorted = sorted;
        for (const Case& c : cases) {
            YFilePackageEntry e;
            // -7 is not a position used in the table above, so a hit that leaves the index
            // unwritten is noticed.
            int index = -7;
            EXPECT_EQ(p.FindFile(c.key, &e, &index), c.index >= 0) << c.key;
            if (c.index >= 0) {
                EXPECT_EQ(index, c.index) << c.key;
            }
        }
    }
    // The name is longer than the table allows (a length of 261 is already refused there), so the
    // lookup has to fail and not overrun.
    std::string tooLong(300, 'a');
    EXPECT_FALSE(p.FindFile(tooLong.c_str(), nullptr, nullptr));
}

TEST_F(PackageTest, NamesThatDifferOnlyInCase)
{
    MakePackage("case.pck", {{"Data\\x.txt", "lower"}, {"DATA\\X.TXT", "upper"}});
    YFilePackage p;
    ASSERT_TRUE(p.Open("case.pck", 0));
    std::string got = Read(p, "data\\X.txt");
    // Without case the two names are equal and their order is not fixed, so either entry may be
    // found; failing to find one would be wrong.
    EXPECT_TRUE(got == "lower" || got == "upper") << got;
}

TEST_F(PackageTest, RawOrCompressedByStoredSize)
{
    std::string data = TextBytes(4000);
    std::string packed = Compress(data);
    // Leaves room for the padding: its length, size - 1 - packed size, is unsigned and would wrap
    // round if the stream were longer than that.
    ASSERT_LT(packed.size(), data.size() - 1);
    // Stored one byte smaller than the size: inflated (zlib ignores the padding behind the stream).
    std::string padded = packed + std::string(data.size() - 1 - packed.size(), '\0');
    PckWriter w;
    ASSERT_TRUE(w.Create("stored.pck"));
    // AddStored takes the bytes as they are, their stored length and, apart from that, the size to
    // claim. With 4000 bytes of data the three entries store 4000, 3999 and 4004, which covers
    // both sides of the raw or compressed choice.
    ASSERT_TRUE(w.AddStored("raw.bin", data.data(), data.size(), (uint32_t)data.size()));
    ASSERT_TRUE(w.AddStored("packed.bin", padded.data(), padded.size(), (uint32_t)data.size()));
    ASSERT_TRUE(w.AddStored(
            "roomy.bin", (data + "tail").data(), data.size() + 4, (uint32_t)data.size()));
    ASSERT_TRUE(w.Close());

    YFilePackage p;
    ASSERT_TRUE(p.Open("stored.pck", 0));
    EXPECT_EQ(Read(p, "raw.bin"), data);
    EXPECT_EQ(Read(p, "packed.bin"), data);
    EXPECT_EQ(Read(p, "roomy.bin"), data) << "a stored size above the size is read raw";
}

TEST_F(PackageTest, OffsetsAndCapacity)
{
    std::string noise = NoiseBytes(100, 2), text = TextBytes(5000);
    MakePackage("off.pck", {{"raw.bin", noise}, {"text.txt", text}});
    YFilePackage p;
    ASSERT_TRUE(p.Open("off.pck", 0));
    YFilePackageEntry raw, packed;
    ASSERT_TRUE(p.FindFile("raw.bin", &raw, nullptr));
    ASSERT_TRUE(p.FindFile("text.txt", &packed, nullptr));
    // Makes sure that this entry is compressed; the offset and capacity checks below depend on it.
    ASSERT_LT(packed.dwStoredSize, packed.dwSize);

    char buf[8192];
    DWORD capacity = sizeof(buf);
    // Offset 98 in a 100 byte entry leaves 2 bytes. The length is not updated, so a caller has to
    // work out from dwSize and the offset how much it got.
    EXPECT_TRUE(p.ReadFile(&raw, buf, 98, &capacity));
    EXPECT_EQ(std::string(buf, 2), noise.substr(98));
    EXPECT_EQ(capacity, sizeof(buf)) << "the length is left unchanged";
    EXPECT_TRUE(p.ReadFile(&raw, buf, 100, &capacity)) << "an offset at the end reads nothing";
    EXPECT_FALSE(p.ReadFile(&raw, buf, 101, &capacity));
    EXPECT_TRUE(Logged("YFilePackage::ReadFile(), Offset [101] beyond the end of the file!"));

    // Offset 1 lies well inside the data but is still refused, because a compressed entry is
    // unpacked as a whole from its beginning.
    EXPECT_FALSE(p.ReadFile(&packed, buf, 1, &capacity));
    EXPECT_TRUE(Logged("YFilePackage::ReadFile(), use a offset for read is not allowed when using "
                       "a compressed package!"));

    // The buffer is measured against the unpacked size: 4999 bytes are refused for 5000, even
    // though the stored stream would fit into them.
    capacity = packed.dwSize - 1;
    EXPECT_FALSE(p.ReadFile(&packed, buf, 0, &capacity));
    EXPECT_TRUE(Logged("YFilePackage::ReadFile(), Buffer is too small!"));
    capacity = packed.dwSize;
    EXPECT_TRUE(p.ReadFile(&packed, buf, 0, &capacity));
    EXPECT_EQ(std::string(buf, packed.dwSize), text);
}

TEST_F(PackageTest, ReadBufferGrowsOnlyWhenNeeded)
{
    // Bytes of 16 values compress to about half: 3 MB gives a stored size above 1 MB.
    std::string big = NoiseBytes(3 << 20, 3);
    // Keeps the low 4 bits of each byte, which leaves the 16 letters from a to p.
    for (char& c : big)
        c = (char)('a' + ((unsigned char)c & 15));
    MakePackage("buf.pck", {{"small.txt", TextBytes(200000)}, {"big.bin", big}});
    // Has to be set before Open, which is where the 1 MB buffer checked below is allocated.
    g_bPackageReadBuffer = true;
    YFilePackage p;
    ASSERT_TRUE(p.Open("buf.pck", 0));
    EXPECT_EQ(p.m_dwReadBufferSize, 0x100000u);
    BYTE* first = p.m_pReadBuffer;
    EXPECT_EQ(Read(p, "small.txt"), TextBytes(200000));
    // An entry that fits must reuse the buffer; the unchanged pointer shows that it was not
    // allocated again.
    EXPECT_EQ(p.m_pReadBuffer, first);
    EXPECT_EQ(p.m_dwReadBufferSize, 0x100000u);

    YFilePackageEntry e;
    ASSERT_TRUE(p.FindFile("big.bin", &e, nullptr));
    ASSERT_GT(e.dwStoredSize, 0x100000u);
    ASSERT_LT(e.dwStoredSize, e.dwSize);
    EXPECT_EQ(Read(p, "big.bin"), big);
    // The buffer grows to exactly the stored size, without rounding up.
    EXPECT_EQ(p.m_dwReadBufferSize, e.dwStoredSize);
    // A smaller request succeeds and does not shrink the buffer.
    EXPECT_TRUE(p.PrepareBuffer(10));
    EXPECT_EQ(p.m_dwReadBufferSize, e.dwStoredSize);
    // The flag is global, so it is cleared for the tests that run later.
    g_bPackageReadBuffer = false;
}

TEST_F(PackageTest, CreatedPackageIsAFooterOnly)
{
    YFilePackage p;
    ASSERT_TRUE(p.Open("new.pck", 1));
    EXPECT_EQ(p.m_nMode, 1);
    EXPECT_TRUE(p.Close());
    std::string bytes = ReadFile("new.pck");
    // The footer is version (4), table offset (4), banner (256), entry count (4) and version again
    // (4), 272 bytes in all. With no entries the table offset is 0.
    ASSERT_EQ(bytes.size(), 272u);
    EXPECT_EQ(ReadInt32At(bytes, 0), 0x10003);
    EXPECT_EQ(ReadInt32At(bytes, 4), 0);
    EXPECT_STREQ(bytes.c_str() + 8, YFILEPACKAGE_BANNER);
    EXPECT_EQ(ReadInt32At(bytes, 264), 0);
    EXPECT_EQ(ReadInt32At(bytes, 268), 0x10003);

    ASSERT_TRUE(p.Open("new.pck", 0));
    EXPECT_EQ(p.m_nCount, 0);
    // Both output pointers may be null when a caller just asks whether a name exists.
    EXPECT_FALSE(p.FindFile("anything", nullptr, nullptr));
    p.Close();

    // Mode 1 creates the file but not a folder for it.
    EXPECT_FALSE(p.Open("no_such_dir/new.pck", 1));
    EXPECT_TRUE(Logged("YFilePackage::Open(), Can not create file [no_such_dir/new.pck]"));
    EXPECT_FALSE(p.Open("new.pck", 2));
    EXPECT_TRUE(Logged("YFilePackage::Open(), Unknown open mode [2]!"));
    EXPECT_FALSE(p.Open("missing.pck", 0));
    EXPECT_TRUE(Logged("YFilePackage::Open(), Can not open file [missing.pck]"));
}

TEST_F(PackageTest, ReadOnlyPackageOpens)
{
    MakePackage("ro.pck", {{"a.txt", "read only"}});
    // Without write permission, mode 0 has to get by with reading alone.
    chmod("ro.pck", 0444);
    YFilePackage p;
    EXPECT_TRUE(p.Open("ro.pck", 0));
    EXPECT_EQ(Read(p, "a.txt"), "read only");
    p.Close();
    EXPECT_EQ(ReadFile("ro.pck").size(), std::filesystem::file_size("ro.pck"));
    // Gives write permission back so that later runs can replace the file.
    chmod("ro.pck", 0644);
}

TEST_F(PackageTest, DamagedTablesAreRefused)
{
    MakePackage(
            "good.pck", {{"Models\\tree.mod", TextBytes(3000)}, {"raw.bin", NoiseBytes(64, 4)}});
    const std::string good = ReadFile("good.pck");
    const size_t table = TableOffset(good);
    const size_t end = good.size();
    // The sorted table on disk: Models\tree.mod first (name length 16), then raw.bin.
    ASSERT_EQ(ReadInt32At(good, table), 16);
    // A record is the 4 byte name length, the name with its NUL, then offset, size and stored size
    // of 4 bytes each. Models\tree.mod has 15 characters and a NUL, so its offset field starts 4 +
    // 16 = 20 bytes into the table.
    const size_t firstOffset = table + 4 + 16, firstSize = firstOffset + 4,
                 firstStored = firstOffset + 8;

    struct Case {
        const char* what;
        std::string bytes;
        // Part of the message that the log must hold, or null where the package has to open in
        // spite of the patch.
        const char* message;
    };
    std::vector<Case> cases;
    // Starts from the good file each time, so a case differs from it in one integer only.
    auto patched = [&](size_t at, int32_t v) {
        std::string b = good;
        PatchInt32(b, at, v);
        return b;
    };
    cases.push_back({"empty", "", "Incorrect version!"});
    cases.push_back({"bad version", patched(end - 4, 0x10002), "Incorrect version!"});
    // The version is judged by the last 4 bytes of the file; the copy at the start of the footer
    // may hold anything.
    cases.push_back({"header version ignored", patched(end - 272, 7), nullptr});
    // 104 bytes that end in the right version, so the version check passes and the length check
    // has to stop it.
    cases.push_back({"shorter than the footer", std::string(100, '\0') + Int32Bytes(0x10003),
            "is too short!"});
    cases.push_back({"negative count", patched(end - 8, -1), "Bad entry count [-1]!"});
    cases.push_back({"impossible count", patched(end - 8, 1000000), "Bad entry count [1000000]!"});
    // The table holds two records, so reading a third would run on into the footer.
    cases.push_back(
            {"count beyond the table", patched(end - 8, 3), "lies outside the entry table!"});
    cases.push_back({"table offset negative", patched(end - 268, -5), "outside the file!"});
    // The footer starts 272 bytes before the end, so an offset 100 bytes before it points into the
    // footer.
    cases.push_back({"table offset in the footer", patched(end - 268, (int32_t)(end - 100)),
            "outside the file!"});
    cases.push_back({"name length 0", patched(table, 0), "Bad name length [0]"});
    cases.push_back({"name length 261", patched(table, 261), "Bad name length [261]"});
    cases.push_back({"name length negative", patched(table, -3), "Bad name length [-3]"});
    {
        std::string b = good;
        // The last of the 16 name bytes is the NUL; overwriting it leaves the name open ended.
        b[table + 4 + 15] = 'x';
        cases.push_back({"name without its NUL", b, "is not terminated!"});
    }
    cases.push_back({"data beyond the file", patched(firstOffset, (int32_t)end - 10),
            "lie outside the file!"});
    cases.push_back({"negative offset", patched(firstOffset, -1), "lie outside the file!"});
    cases.push_back({"negative size", patched(firstSize, -1), "lie outside the file!"});
    cases.push_back({"negative stored size", patched(firstStored, -1), "lie outside the file!"});
    // The value is positive, so a sign check lets it through. Deflate expands about 1032 to 1 at
    // most, so the 3000 bytes or fewer stored here could give some 3 million bytes, far from
    // 2147483647.
    cases.push_back({"size no stream can inflate to", patched(firstSize, 0x7FFFFFFF),
            "lie outside the file!"});

    for (const Case& c : cases) {
        WriteFile("damaged.pck", c.bytes);
        YFilePackage p;
        bool opened = p.Open("damaged.pck", 0);
        if (!c.message) {
            EXPECT_TRUE(opened) << c.what;
            continue;
        }
        EXPECT_FALSE(opened) << c.what;
        // A failed Open must not leave behind the records it had already loaded.
        EXPECT_EQ(p.m_nCount, 0) << c.what;
        EXPECT_FALSE(p.FindFile("raw.bin", nullptr, nullptr)) << c.what;
        EXPECT_TRUE(Logged(std::string("YFilePackage::Open(), ")) && Logged(c.message))
                << c.what << "\n"
                << LogText();
    }
}

TEST_F(PackageTest, EntriesThatDoNotInflateToTheirSize)
{
    std::string data = TextBytes(6000);
    std::string packed = Compress(data);
    std::string broken = packed;
    // Flips bits in two neighbouring bytes in the middle of the stream, with its length unchanged.
    broken[broken.size() / 2] ^= 0x55;
    broken[broken.size() / 2 + 1] ^= 0x3C;
    PckWriter w;
    ASSERT_TRUE(w.Create("inflate.pck"));
    ASSERT_TRUE(w.AddStored("broken.txt", broken.data(), broken.size(), (uint32_t)data.size()));
    // The stream is intact and yields 6000 bytes, but the entries claim 6010 and 5990. Open
    // accepts both, since the mismatch shows only on inflating.
    ASSERT_TRUE(w.AddStored("short.txt", packed.data(), packed.size(), (uint32_t)data.size() + 10));
    ASSERT_TRUE(w.AddStored("long.txt", packed.data(), packed.size(), (uint32_t)data.size() - 10));
    ASSERT_TRUE(w.Close());

    YFilePackage p;
    ASSERT_TRUE(p.Open("inflate.pck", 0));
    for (const char* name : {"broken.txt", "short.txt", "long.txt"}) {
        bool ok = true;
        Read(p, name, &ok);
        EXPECT_FALSE(ok) << name;
        EXPECT_TRUE(Logged(
                std::string("YFilePackage::ReadFile(), Can not uncompress file [") + name + "]!"))
                << name;
    }
}

TEST_F(PackageTest, ShortRawReadFails)
{
    std::string noise = NoiseBytes(5000, 5);
    MakePackage("cut.pck", {{"noise.bin", noise}});
    YFilePackage p;
    ASSERT_TRUE(p.Open("cut.pck", 0));
    // The file loses its data while the package is open.
    std::filesystem::resize_file("cut.pck", 100);
    // The table was loaded by Open, so the name is still found; the raw read then comes up short,
    // with 100 bytes left in a file that held 5000 of data.
    bool ok = true;
    Read(p, "noise.bin", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(
            Logged("YFilePackage::ReadFile(), Can not read file [noise.bin] from the package!"));
}

TEST_F(PackageTest, ModifiedPackageIsWrittenBackAndCut)
{
    MakePackage("mod.pck", {{"b.txt", "bee"}, {"a.txt", "ay"}});
    // Put slack between the table and the footer; the reader ignores it.
    std::string bytes = ReadFile("mod.pck");
    // The slack goes in right before the 272 byte footer. Data and table keep their places, so the
    // table offset in the footer stays right.
    bytes.insert(bytes.size() - 272, std::string(50, 'z'));
    WriteFile("mod.pck", bytes);

    YFilePackage p;
    ASSERT_TRUE(p.Open("mod.pck", 0));
    // Stands in for a real change: the flag is what makes Close write the table and footer again.
    p.m_bModified = true;
    EXPECT_TRUE(p.Close());
    std::string after = ReadFile("mod.pck");
    // The new footer ends 50 bytes earlier. Without cutting the file there, old bytes would follow
    // it, and Open looks for the footer at the very end.
    EXPECT_EQ(after.size(), bytes.size() - 50);
    ASSERT_TRUE(p.Open("mod.pck", 0));
    EXPECT_EQ(Read(p, "a.txt"), "ay");
    EXPECT_EQ(Read(p, "b.txt"), "bee");
    EXPECT_STREQ(p.m_pEntries[0].szName, "a.txt") << "written back in sorted order";
}

TEST_F(PackageTest, GlobalPackage)
{
    MakePackage("global.pck", {{"x.txt", "x"}});
    EXPECT_FALSE(OpenFilePackage("nothing.pck"));
    EXPECT_TRUE(Logged("OpenFilePackage(), Can not open package [nothing.pck]"));
    // A failed open leaves no half open package in the global pointer.
    EXPECT_EQ(g_pFilePackage, nullptr);
    ASSERT_TRUE(OpenFilePackage("global.pck"));
    ASSERT_NE(g_pFilePackage, nullptr);
    EXPECT_TRUE(g_pFilePackage->FindFile("X.TXT", nullptr, nullptr));
    ASSERT_TRUE(OpenFilePackage("global.pck")) << "a second open replaces the first";
    EXPECT_TRUE(CloseFilePackage());
    EXPECT_EQ(g_pFilePackage, nullptr);
    // Closing with no package open counts as success.
    EXPECT_TRUE(CloseFilePackage());
}
