/*
 * Checks the INI lookup and write functions against real files in the working directory. Each test
 * puts down exact bytes, calls GetPrivateProfileString, GetPrivateProfileInt or
 * WritePrivateProfileString, and compares the returned value or the whole file text afterwards.
 * The tests use different file names, so one test's leftovers do not reach another. The last test
 * also covers what is remembered between lookups, by changing a file between two reads.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "platform/core/Profile.h"

namespace {
// Opened in binary mode so that the \r\n pairs in the tests reach the file unchanged. fputs stops
// at the first NUL, so text holding one has to be written another way. A failed ASSERT returns
// from this helper only; the calling test runs on.
void Write(const char* name, const char* text)
{
    FILE* f = fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}
// A file that cannot be opened gives "<missing>" rather than an empty string, so it cannot pass
// for an empty file.
std::string Read(const char* name)
{
    FILE* f = fopen(name, "rb");
    if (!f)
        return "<missing>";
    std::string s;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF)
        s += (char)c;
    fclose(f);
    return s;
}
} // namespace

TEST(Profile, ReadsValuesAsWindowsDoes)
{
    // The width key appears in two sections with different values, so a lookup that ran past its
    // own section would return the wrong one. The quoted value shows that quotes are removed but
    // the blanks inside them stay.
    Write("read.ini",
          "; comment\r\n"
          "[Render]\r\n"
          "  Width = 1024  \r\n"
          "height=768\r\n"
          "quoted=\"  spaced  \"\r\n"
          ";texture=9\r\n"
          "neg=-12abc\r\n"
          "word=abc\r\n"
          "[other]\r\n"
          "width=1\r\n");
    char buf[256];
    struct Case {
        const char* section;
        const char* key;
        const char* expect;
    } cases[] = {
        {"render", "WIDTH", "1024"},
        {"RENDER", "height", "768"},
        {"render", "quoted", "  spaced  "},
        {"render", "texture", "dflt"}, // commented out
        {"render", "missing", "dflt"},
        {"nosection", "width", "dflt"},
        {"other", "width", "1"},
    };
    for (const Case& c : cases) {
        // The default carries two trailing blanks while the table expects plain "dflt": trailing
        // blanks are cut from a default too.
        GetPrivateProfileString(c.section, c.key, "dflt  ", buf, sizeof(buf), "read.ini");
        EXPECT_STREQ(buf, c.expect) << c.section << "." << c.key;
    }
    EXPECT_EQ(GetPrivateProfileInt("render", "width", 5, "read.ini"), 1024u);
    // The function returns an unsigned value, so the cast is needed to see -12. Reading stops at
    // the first character that is not a digit.
    EXPECT_EQ((INT)GetPrivateProfileInt("render", "neg", 5, "read.ini"), -12);
    // A value that does not begin with a number gives the default, just as a missing key does.
    EXPECT_EQ(GetPrivateProfileInt("render", "word", 5, "read.ini"), 5u);
    EXPECT_EQ(GetPrivateProfileInt("render", "none", 7, "missing.ini"), 7u);

    char small[4];
    // Four bytes hold three characters and the terminator, so "1024" is cut to "102" and the count
    // returned leaves out the NUL.
    EXPECT_EQ(GetPrivateProfileString("render", "width", "", small, sizeof(small), "read.ini"), 3u);
    EXPECT_STREQ(small, "102");

    char list[64];
    // A null section lists the section names, each closed by a NUL: "Render" takes 7 bytes and
    // "other" 6, so n is 13. The string is built with its length because a plain C string would
    // end after the first name.
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof(list), "read.ini");
    EXPECT_EQ(std::string(list, n), std::string("Render\0other\0", 13));
    n = GetPrivateProfileString("other", nullptr, "", list, sizeof(list), "read.ini");
    EXPECT_EQ(std::string(list, n), std::string("width\0", 6));
}

TEST(Profile, WriteKeepsOtherLines)
{
    Write("write.ini", "; keep me\n[render]\nwidth=800\nheight=600\n\n[setup]\nfirst=1\n");
    // The section and key match without regard to case, and the file keeps its own spelling: the
    // line becomes width=1024, not Width=1024.
    EXPECT_TRUE(WritePrivateProfileString("RENDER", "Width", "1024", "write.ini"));
    // A new key goes after the last filled line of its section, ahead of the blank line that
    // separates it from [setup].
    EXPECT_TRUE(WritePrivateProfileString("render", "texture", "0", "write.ini"));
    // A null value deletes the key; the [setup] header stays even though the section is now empty.
    EXPECT_TRUE(WritePrivateProfileString("setup", "first", nullptr, "write.ini"));
    EXPECT_TRUE(WritePrivateProfileString("new", "language", "0", "write.ini"));
    EXPECT_EQ(Read("write.ini"),
              "; keep me\n[render]\nwidth=1024\nheight=600\ntexture=0\n\n[setup]\n[new]\nlanguage=0\n");
    // A null key deletes the whole section, its header and trailing blank line included.
    EXPECT_TRUE(WritePrivateProfileString("render", nullptr, nullptr, "write.ini"));
    EXPECT_EQ(Read("write.ini"), "; keep me\n[setup]\n[new]\nlanguage=0\n");

    // Clears what an earlier run may have left, so that the write has to create the file.
    remove("fresh.ini");
    EXPECT_TRUE(WritePrivateProfileString("render", "width", "800", "fresh.ini"));
    EXPECT_EQ(GetPrivateProfileInt("render", "width", 0, "fresh.ini"), 800u);
    EXPECT_FALSE(WritePrivateProfileString("render", "width", "1", "no-dir\\x.ini"));
}

TEST(Profile, ReadsLongFilesAndALastLineWithoutNewline)
{
    // Padding lines carry the key's line past the first few kilobytes of the file.
    std::string text = "[pad]\r\n";
    // The padding comes to 5490 bytes: 10 lines of 12, 90 of 13 and 300 of 14.
    for (int i = 0; i < 400; i++)
        text += "key" + std::to_string(i) + "=value\r\n";
    text += "[last]\r\nempty=\r\n\r\nvalue=7";
    Write("long.ini", text.c_str());
    EXPECT_EQ(GetPrivateProfileInt("last", "value", 0, "long.ini"), 7u);
    char buf[16] = "x";
    EXPECT_EQ(GetPrivateProfileString("pad", "key399", "d", buf, sizeof buf, "long.ini"), 5u);
    EXPECT_STREQ(buf, "value");
    // A key that is present with nothing after the equals sign yields an empty string, not the
    // default.
    EXPECT_EQ(GetPrivateProfileString("last", "empty", "d", buf, sizeof buf, "long.ini"), 0u);
    EXPECT_STREQ(buf, "");
    Write("cr.ini", "[a]\nb=1\r");
    EXPECT_EQ(GetPrivateProfileInt("a", "b", 0, "cr.ini"), 1u);
}

// Lines the write does not touch keep every byte, a NUL or a lone CR inside them included.
TEST(Profile, WriteKeepsBytesOfOtherLines)
{
    // The length is given because the literal holds a NUL, where a plain conversion would stop.
    // The lines take 4, 7, 6, 9 and 10 bytes, 36 in all; the longer width makes it 37 below.
    const std::string before("[a]\nk\0ey=1\nx=2\r3\n[render]\nwidth=800\n", 36);
    FILE* f = fopen("bytes.ini", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(before.data(), 1, before.size(), f);
    fclose(f);
    // The name on that line is k, a NUL, then ey, yet asking for k finds it: the name counts only
    // up to its NUL.
    EXPECT_EQ(GetPrivateProfileInt("a", "k", 0, "bytes.ini"), 1u);
    EXPECT_TRUE(WritePrivateProfileString("render", "width", "1024", "bytes.ini"));
    EXPECT_EQ(Read("bytes.ini"), std::string("[a]\nk\0ey=1\nx=2\r3\n[render]\nwidth=1024\n", 37));
    EXPECT_EQ(GetPrivateProfileInt("a", "k", 0, "bytes.ini"), 1u);
    remove("bytes.ini");
}

// A file read again is seen as it is now, however it changed since: an older file is kept
// between lookups, so every way of changing it must show.
TEST(Profile, ReadAgainAfterEveryKindOfChange)
{
    // Dated back so that it counts as settled.
    auto writeOld = [](const char* text) {
        Write("again.ini", text);
        struct timespec times[2] = {{time(nullptr) - 100, 0}, {time(nullptr) - 100, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "again.ini", times, 0), 0);
    };
    // The default -1 comes back as the largest UINT, which none of the files hold, so it marks a
    // file that is gone.
    auto width = [] { return GetPrivateProfileInt("render", "width", -1, "again.ini"); };
    struct Case {
        const char* what;
        std::function<void()> change;
        UINT expect;
    };
    // 640 has as many digits as 800, so the size cannot give the change away; only the time or the
    // content can.
    const Case cases[] = {
        {"rewritten in place, same size", [] { Write("again.ini", "[render]\nwidth=640\n"); },
         640u},
        {"rewritten, dated back further",
         [&] {
             // The new date is earlier than the one seen at the last lookup, so a test for "newer
             // than before" would miss this change.
             writeOld("[render]\nwidth=900\n");
             struct timespec times[2] = {{time(nullptr) - 500, 0}, {time(nullptr) - 500, 0}};
             utimensat(AT_FDCWD, "again.ini", times, 0);
         },
         900u},
        {"replaced by another file", [] {
             // The path now leads to a different file, though its text is as long as the old one.
             Write("other.ini", "[render]\nwidth=320\n");
             rename("other.ini", "again.ini");
         },
         320u},
        {"written through the profile functions",
         [] { WritePrivateProfileString("render", "width", "512", "again.ini"); }, 512u},
        {"removed", [] { remove("again.ini"); }, (UINT)-1},
    };
    for (const Case& c : cases) {
        writeOld("[render]\nwidth=800\n");
        // The first lookup has to read the file; the second may be answered from what was kept,
        // and must agree.
        EXPECT_EQ(width(), 800u) << c.what;
        EXPECT_EQ(width(), 800u) << c.what;
        c.change();
        EXPECT_EQ(width(), c.expect) << c.what;
    }
    remove("again.ini");
}
