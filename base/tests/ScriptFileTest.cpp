/*
 * Feeds short texts to the script tokenizer and checks the tokens, the position and the line
 * count. A text is written to disk, opened as a file image and loaded into YScriptFile, which
 * keeps the latest token in m_szToken and counts lines from 0. The flag of GetNextToken and
 * PeekNextToken says whether the search may go past the end of the current line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "base/tests/TestUtil.h"

namespace {

// A tokenizer over the text, read through a file image from disk.
class Script {
public:
    explicit Script(const std::string& text)
    {
        // Counts up so that each script gets a file name of its own within the run.
        static int n = 0;
        std::string name = "script_" + std::to_string(n++) + ".txt";
        WriteFile(name, text);
        // The steps depend on each other, so the first failure skips the rest. An empty text is
        // never opened and leaves ok false.
        ok = !text.empty() && image.Open(name.c_str(), YFILE_READ) && script.Load(&image);
    }
    bool ok = false;
    YFileImage image;
    YScriptFile script;
    ~Script() { script.Close(); }
};

} // namespace

TEST(ScriptFile, SeparatorsQuotesAndParentheses)
{
    Script s("Speed, 2.5; \"big gun\" (a, b)\nNext line\n");
    ASSERT_TRUE(s.ok);
    YScriptFile& t = s.script;
    for (const char* expected : {"Speed", "2.5", "big gun", "a, b"}) {
        ASSERT_TRUE(t.GetNextToken(false));
        EXPECT_STREQ(t.m_szToken, expected);
    }
    EXPECT_FALSE(t.GetNextToken(false));
    EXPECT_EQ(*t.m_pCurrent, '\n') << "left on the line feed";
    EXPECT_FALSE(t.GetNextToken(false)) << "and again, until the line is crossed";
    ASSERT_TRUE(t.GetNextToken(true));
    EXPECT_STREQ(t.m_szToken, "Next");
    // Counting starts at 0, so the second line is number 1.
    EXPECT_EQ(t.m_nLine, 1);
}

TEST(ScriptFile, LineCountAndComments)
{
    Script s("one\ntwo\nthree four // note\nfive /* a\nb */ six\n/* x */ seven\n");
    ASSERT_TRUE(s.ok);
    YScriptFile& t = s.script;
    ASSERT_TRUE(t.GetNextToken(true));
    ASSERT_TRUE(t.GetNextToken(true));
    ASSERT_TRUE(t.GetNextToken(true));
    EXPECT_STREQ(t.m_szToken, "three");
    EXPECT_EQ(t.m_nLine, 2);
    ASSERT_TRUE(t.GetNextToken(false));
    // A line comment: false within the line, current on its line feed.
    EXPECT_FALSE(t.GetNextToken(false));
    EXPECT_EQ(*t.m_pCurrent, '\n');
    EXPECT_EQ(t.m_nLine, 2);
    EXPECT_TRUE(t.SkipLine());
    EXPECT_EQ(t.m_nLine, 3);
    ASSERT_TRUE(t.GetNextToken(false));
    EXPECT_STREQ(t.m_szToken, "five");
    // A block comment with a line feed: consumed and counted, then false within the line.
    EXPECT_FALSE(t.GetNextToken(false));
    EXPECT_EQ(t.m_nLine, 4);
    // The failed call had moved past the comment, so unlike at a plain line feed the same call now
    // succeeds, on the line where the comment ended.
    ASSERT_TRUE(t.GetNextToken(false));
    EXPECT_STREQ(t.m_szToken, "six");
    ASSERT_TRUE(t.GetNextToken(true));
    EXPECT_STREQ(t.m_szToken, "seven") << "a block comment within a line is skipped";
    EXPECT_EQ(t.m_nLine, 5);
    EXPECT_FALSE(t.GetNextToken(true));
}

// A block comment that closes within its line leaves the line open for a same-line read.
TEST(ScriptFile, BlockCommentWithinALineKeepsTheLine)
{
    Script s("key /* note */ value /**/ more\nnext\n");
    ASSERT_TRUE(s.ok);
    YScriptFile& t = s.script;
    ASSERT_TRUE(t.GetNextToken(true));
    ASSERT_TRUE(t.GetNextToken(false));
    EXPECT_STREQ(t.m_szToken, "value");
    // Peeking does not advance, so the read after it returns the same token.
    ASSERT_TRUE(t.PeekNextToken(false));
    ASSERT_TRUE(t.GetNextToken(false));
    EXPECT_STREQ(t.m_szToken, "more");
    EXPECT_FALSE(t.GetNextToken(false));
    EXPECT_EQ(t.m_nLine, 0);
}

TEST(ScriptFile, TokenForms)
{
    // Quotes, parentheses and comment marks count only at the start of a token, so abc//x and a(b)
    // stay whole, while a semicolon also splits in the middle. An unclosed quote, parenthesis or
    // comment runs to the end of the text.
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"\"\" x", {"", "x"}},
        {"abc//x a(b) c\"d\" /e /", {"abc//x", "a(b)", "c\"d\"", "/e", "/"}},
        {"\"keeps // and /* and\nline\" (x;y)", {"keeps // and /* and\nline", "x;y"}},
        // 运动、end;发
        {"\xD4\xCB\xB6\xAF\xA1\xA2" "end;\xB7\xA2", {"\xD4\xCB\xB6\xAF\xA1\xA2" "end", "\xB7\xA2"}},
        {"MOXTSpeed 1", {"MOXTSpeed", "1"}},
        {"x\0y", {"x", "y"}},
        {"\"unterminated", {"unterminated"}},
        {"(open", {"open"}},
        {"a /* never closed", {"a"}},
    };
    // Built from a plain literal, the string would stop at the NUL and hold just x. The explicit
    // length keeps 3 bytes, and the tokenizer treats the NUL as a separator.
    cases[5].text = std::string("x\0y", 3);
    for (const Case& c : cases) {
        Script s(c.text);
        ASSERT_TRUE(s.ok);
        std::vector<std::string> got;
        while (s.script.GetNextToken(true))
            got.push_back(s.script.m_szToken);
        EXPECT_EQ(got, c.tokens) << c.text;
    }
}

TEST(ScriptFile, TokenLengthLimit)
{
    std::string fits(2047, 'a'), tooLong(2048, 'b');
    Script s(fits + " " + tooLong + " \"" + tooLong + "\"");
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(s.script.GetNextToken(true));
    EXPECT_EQ(std::string(s.script.m_szToken), fits);
    // One character over the limit fails the read; the token is not cut to fit.
    EXPECT_FALSE(s.script.GetNextToken(true));
    EXPECT_EQ(*s.script.m_pCurrent, 'b') << "left inside the token";
}

TEST(ScriptFile, PeekMatchRewindAndReload)
{
    Script s("Level 1\nSpeed 3\nlives 4\n");
    ASSERT_TRUE(s.ok);
    YScriptFile& t = s.script;
    ASSERT_TRUE(t.PeekNextToken(true));
    EXPECT_STREQ(t.m_szToken, "Level");
    // The token is filled in, but the position is back where it was.
    EXPECT_EQ(t.m_pCurrent, t.m_pStart);
    // MatchToken reads on across lines until a token fits, here passing Level and 1. False ignores
    // case.
    EXPECT_TRUE(t.MatchToken("speed", false));
    EXPECT_EQ(t.m_nLine, 1);
    ASSERT_TRUE(t.GetNextToken(false));
    EXPECT_STREQ(t.m_szToken, "3");
    // With true the case must agree, so lives does not count and the search runs to the end; hence
    // the Rewind.
    EXPECT_FALSE(t.MatchToken("Lives", true));
    t.Rewind();
    EXPECT_EQ(t.m_nLine, 0);
    EXPECT_TRUE(t.MatchToken("Lives", false));

    // Loading another text replaces the first (and frees it).
    WriteFile("other.txt", "other");
    YFileImage img;
    ASSERT_TRUE(img.Open("other.txt", YFILE_READ));
    ASSERT_TRUE(t.Load(&img));
    // Load leaves the image at its beginning.
    EXPECT_EQ(img.GetPos(), 0);
    ASSERT_TRUE(t.GetNextToken(true));
    EXPECT_STREQ(t.m_szToken, "other");
    t.Close();
    // After Close there is no text: reads fail, while SkipLine still returns true.
    EXPECT_FALSE(t.GetNextToken(true));
    EXPECT_TRUE(t.SkipLine());
}
