// The dialogs the content build writes, built by the window toolkit from their descriptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentkit/ScriptFormats.h"
#include "ui/tests/UiTestUtil.h"

using namespace content;

namespace {

std::string SourceDir()
{
    const char* dir = getenv("SR_SOURCE_DIR");
    return std::string(dir ? dir : "../../..") + "/content";
}

// A missing section is recorded as a test failure and gives an all-zero rectangle, so the caller's
// comparison still runs.
RECT RectOf(const IniDocument& ini, const std::string& section)
{
    const IniSection* s = ini.Find(section);
    EXPECT_NE(s, nullptr) << section;
    if (!s)
        return RECT{};
    return RECT{std::stoi(*s->Get("left")), std::stoi(*s->Get("top")),
                std::stoi(*s->Get("right")), std::stoi(*s->Get("bottom"))};
}

bool Same(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

using DialogRoundTrip = UiTest;

} // namespace

TEST_F(DialogRoundTrip, EveryBuiltDescriptionMakesItsWindowAndButtons)
{
    ContentOutput out(SourceDir());
    BuildGameContent(out);
    ASSERT_TRUE(out.Errors().empty());
    int dialogs = 0;
    for (const auto& [path, data] : out.Loose()) {
        if (path.compare(0, 4, "ini/") != 0)
            continue;
        dialogs++;
        std::string text(data.begin(), data.end());
        std::filesystem::create_directories("ini");
        // The window manager is given a file name, not the text, so each description is first
        // written under its own path in the current directory.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        IniDocument ini;
        std::string error;
        ASSERT_TRUE(ParseIni(text, &ini, &error)) << error;
        // Dropping the four bytes of "ini/" turns "ini/helpdlg.ini" into "ini\helpdlg.ini".
        std::string file = "ini\\" + path.substr(4);
        // The first section is the window; the sections naming an "imagerect" are buttons.
        const IniSection& window = ini.Sections[0];
        TestDialog dialog(window.Name.c_str());
        ASSERT_TRUE(manager.Create_Window("", file.c_str(), window.Name.c_str(), &dialog))
            << path << "\n" << MsgLog();
        // The window as the toolkit built it is compared with a separate parse of the same text.
        // The "rect" entry holds no numbers but the name of the section that has them.
        EXPECT_TRUE(Same(dialog.m_RawRect, RectOf(ini, *window.Get("rect")))) << path;
        EXPECT_EQ(std::string(dialog.m_pImage->m_File.GetText()), *window.Get("image"));
        int buttons = 0;
        for (const IniSection& s : ini.Sections) {
            if (!s.Get("imagerect"))
                continue;
            buttons++;
            YButton button(s.Name.c_str());
            ASSERT_TRUE(manager.Create_Button("", file.c_str(), s.Name.c_str(), &button))
                << path << " " << s.Name << "\n" << MsgLog();
            EXPECT_TRUE(Same(button.m_RawRect, RectOf(ini, *s.Get("rect")))) << s.Name;
            // An ASSERT, because the lines below dereference m_pImage and the test has to stop
            // when it is null.
            ASSERT_NE(button.m_pImage, nullptr);
            // The count is asserted before the item array is indexed by state. Of the five items
            // the hover one is compared.
            ASSERT_EQ(button.m_pImage->m_nItemCount, 5);
            EXPECT_TRUE(Same(button.m_pImage->m_Area, RectOf(ini, *s.Get("imagerect"))));
            EXPECT_TRUE(Same(button.m_pImage->m_pItems[YWNDSTATE_HOVER],
                             RectOf(ini, *s.Get("hover"))))
                << s.Name;
            EXPECT_EQ(std::string(button.m_pImage->m_File.GetText()), *s.Get("image"));
        }
        EXPECT_GT(buttons, 0) << path;
    }
    // Without this the test would pass with nothing checked if the build made no file under ini/.
    EXPECT_GT(dialogs, 0);
}
