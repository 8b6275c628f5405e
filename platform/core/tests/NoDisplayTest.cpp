/*
 * Checks the exact error lines written when no display can be opened, for the program itself and
 * for its setup program. Each case puts three environment variables into a known state with Apply,
 * calls the function under test and compares the whole text. The fixture saves those variables
 * before a test and puts them back afterwards, because the environment belongs to the whole
 * process and later tests would see the changes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/NoDisplay.h"

namespace {

// The display variables of one case; null: unset.
struct Environment {
    const char* display;
    const char* wayland;
    const char* backend;
};

// Sets or unsets all three variables, so nothing of the previous case remains. An empty string is
// stored as a set but empty variable, which the cases need to tell apart from an unset one.
void Apply(const Environment& e)
{
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    set("DISPLAY", e.display);
    set("WAYLAND_DISPLAY", e.wayland);
    set("GDK_BACKEND", e.backend);
}

// The leading P is the program name the tests pass in.
const char* const kNotSet =
        "P: cannot open a display: DISPLAY is not set; run it from a desktop session or set "
        "DISPLAY to an X server";
// Also expected when both displays are set: with DISPLAY=:7 and WAYLAND_DISPLAY=w-1 the line
// speaks of the X server only.
const char* const kX = "P: cannot open a display: the X server at DISPLAY=:7 does not answer; "
                       "check that it runs and that this user may use it";
const char* const kWayland = "P: cannot open a display: the Wayland server at WAYLAND_DISPLAY=w-1 "
                             "does not answer; check that it runs, or set DISPLAY to an X server";

class NoDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"}) {
            const char* v = getenv(name);
            // The value is copied into a string, since the pointer from getenv may no longer hold
            // once setenv changes the variable.
            m_saved.push_back({name, v ? v : "", v != nullptr});
        }
    }
    void TearDown() override
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }
    struct Saved {
        const char* name;
        std::string value;
        // Tells a variable that was empty from one that was not there; both have an empty value,
        // but only the first is set again.
        bool set;
    };
    std::vector<Saved> m_saved;
};

} // namespace

// An empty variable is one not set; the toolkit's backend list is named only where it leaves
// out the kind of display there is.
TEST_F(NoDisplayTest, TheLineSaysWhatIsMissing)
{
    struct Case {
        Environment env;
        // Null means no backend variable is considered: DISPLAY=:7 with GDK_BACKEND=wayland then
        // gives the plain line about the X server, while naming GDK_BACKEND gives the line that
        // blames it. A list that contains x11, a "*" or an empty value blames nothing.
        const char* backendVariable;
        std::string line;
    } cases[] = {
        {{nullptr, nullptr, nullptr}, nullptr, kNotSet},
        {{"", nullptr, nullptr}, nullptr, kNotSet},
        {{"", "", nullptr}, nullptr, kNotSet},
        {{":7", nullptr, nullptr}, nullptr, kX},
        {{":7", "w-1", nullptr}, nullptr, kX},
        {{"", "w-1", nullptr}, nullptr, kWayland},
        {{":7", nullptr, "wayland"}, nullptr, kX},
        {{":7", nullptr, "wayland"}, "GDK_BACKEND",
         "P: cannot open a display: GDK_BACKEND=wayland keeps it from the X server at DISPLAY=:7; "
         "unset it or add x11"},
        {{":7", nullptr, "wayland,x11"}, "GDK_BACKEND", kX},
        {{":7", nullptr, "*"}, "GDK_BACKEND", kX},
        {{":7", nullptr, ""}, "GDK_BACKEND", kX},
        {{nullptr, "w-1", "x11"}, "GDK_BACKEND",
         "P: cannot open a display: GDK_BACKEND=x11 keeps it from the Wayland server at "
         "WAYLAND_DISPLAY=w-1; unset it or add wayland"},
        {{nullptr, nullptr, "wayland"}, "GDK_BACKEND", kNotSet},
    };
    for (const Case& c : cases) {
        // Null pointers are replaced because a std::string cannot be built from or extended with
        // one.
        SCOPED_TRACE(std::string(c.env.display ? c.env.display : "(unset)") + " " +
                     (c.env.wayland ? c.env.wayland : "(unset)") + " " +
                     (c.env.backend ? c.env.backend : "(unset)"));
        Apply(c.env);
        EXPECT_EQ(NoDisplayLine("P", c.backendVariable), c.line);
    }
}

// The program opened a display the setup program could not: never "does not answer".
TEST_F(NoDisplayTest, TheSetupProgramsLineNamesTheDisplayThatAnswered)
{
    // No backend variable is passed here, yet GDK_BACKEND still matters: "wayland" with an X
    // display adds the advice to unset it, and "x11" with the same display adds nothing.
    struct Case {
        Environment env;
        std::string line;
    } cases[] = {
        {{":7", nullptr, nullptr}, "P: S cannot open the display that P opened (DISPLAY=:7)"},
        {{":7", nullptr, "wayland"},
         "P: S cannot open the display that P opened (DISPLAY=:7); its GDK_BACKEND=wayland keeps "
         "it from that display: unset it"},
        {{":7", nullptr, "x11"}, "P: S cannot open the display that P opened (DISPLAY=:7)"},
        {{"", "w-1", "x11"},
         "P: S cannot open the display that P opened (WAYLAND_DISPLAY=w-1); its GDK_BACKEND=x11 "
         "keeps it from that display: unset it"},
        // A display of the program's own (a driver that needs none): what is missing for the
        // setup program.
        {{"", nullptr, "wayland"}, kNotSet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Apply(c.env);
        // P is the program that opened the display and S the setup program that could not; the
        // line starts with P in each case.
        EXPECT_EQ(SetupNoDisplayLine("P", "S"), c.line);
    }
}
