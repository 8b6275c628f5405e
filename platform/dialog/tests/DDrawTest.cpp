/*
 * Checks the local video memory that DirectDraw reports and where it comes from: the
 * PREPDESK_VIDEO_MEMORY variable if it is set and not empty, else the renderer. The amount is kept
 * between creations, so a change of the variable counts only after DirectDrawResetForTesting. The
 * fixture undoes both after a test. A bad value makes DirectDrawCreate fail and leaves a notice
 * for the caller to show.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dialog/DDraw.h"

namespace {

class DDrawTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        unsetenv("PREPDESK_VIDEO_MEMORY");
        DirectDrawResetForTesting();
    }

    // The local video memory DirectDraw reports with the variable set to `value`.
    static bool LocalMemory(const char* value, DWORD* total)
    {
        setenv("PREPDESK_VIDEO_MEMORY", value, 1);
        DirectDrawResetForTesting();
        LPDIRECTDRAW dd = nullptr;
        // A bad value fails here, before total is written.
        if (FAILED(DirectDrawCreate(nullptr, &dd, nullptr)))
            return false;
        LPDIRECTDRAW2 dd2 = nullptr;
        HRESULT hr = dd->QueryInterface(IID_IDirectDraw2, (LPVOID*)&dd2);
        // The second interface holds its own reference, so the first can go at once.
        dd->Release();
        if (FAILED(hr))
            return false;
        DDSCAPS caps = {DDSCAPS_LOCALVIDMEM};
        DWORD free = 0;
        hr = dd2->GetAvailableVidMem(&caps, total, &free);
        dd2->Release();
        return SUCCEEDED(hr);
    }
};

// A value that is no byte count fails, with a notice that quotes it (cut when long).
TEST_F(DDrawTest, TheVariableStandsForTheRenderer)
{
    const std::string tail = "\", which is not a byte count: set it to the video memory in bytes "
                             "(digits only), or unset it.";
    // 17179869184 is four times 2^32, so cutting it to a DWORD would give 0 instead of the
    // maximum. The two long values differ by one character: the shorter is quoted whole, the
    // longer has its end replaced by dots.
    struct Case {
        const char* value;
        bool ok;
        DWORD total;
        std::string shown = ""; // in the notice
    } cases[] = {
        {"6291456", true, 6291456},
        {"0", true, 0},
        {"4294967295", true, 0xFFFFFFFFu},
        {"17179869184", true, 0xFFFFFFFFu},                 // 16 GiB does not wrap
        {"999999999999999999999999999", true, 0xFFFFFFFFu}, // past 64 bits
        {"32MB", false, 0, "32MB"},
        {"-5", false, 0, "-5"},
        {" 5", false, 0, " 5"},
        {"none", false, 0, "none"},
        {"7777777777777777777777777777777777777x77", false, 0,
         "7777777777777777777777777777777777777x77"},
        {"7777777777777777777777777777777777777x777", false, 0,
         "7777777777777777777777777777777777777..."},
        {"2097152", true, 2097152}, // after a value that failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // No case expects this number, so a total that was not written shows up.
        DWORD total = 12345;
        EXPECT_EQ(LocalMemory(c.value, &total), c.ok);
        const char* notice = DirectDrawVariableNotice();
        if (c.ok) {
            EXPECT_EQ(total, c.total);
            // A success must also clear the notice of an earlier failure, as the last case shows.
            EXPECT_EQ(notice, nullptr);
        } else {
            EXPECT_EQ(std::string(notice ? notice : ""),
                      "PREPDESK_VIDEO_MEMORY is \"" + c.shown + tail);
        }
    }
}

// The variable turns invalid after the first creation, yet without a reset the second one succeeds
// and still reports 2097152.
TEST_F(DDrawTest, TheAmountIsReadOnce)
{
    DWORD total = 0;
    ASSERT_TRUE(LocalMemory("2097152", &total));
    setenv("PREPDESK_VIDEO_MEMORY", "none", 1);
    LPDIRECTDRAW dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    LPDIRECTDRAW2 dd2 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, (LPVOID*)&dd2), DD_OK);
    DDSCAPS caps = {DDSCAPS_LOCALVIDMEM};
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, &total, nullptr), DD_OK);
    EXPECT_EQ(total, 2097152u);

    caps.dwCaps = DDSCAPS_NONLOCALVIDMEM;
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, &total, nullptr), DD_OK);
    // The call must overwrite the 2097152 left in total by the previous query.
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(dd2->GetAvailableVidMem(nullptr, &total, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, nullptr, nullptr), DDERR_INVALIDPARAMS);

    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts as non-null so that the null below proves QueryInterface cleared it.
    void* object = &total;
    EXPECT_EQ(dd->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    dd2->Release();
    // Reaching zero shows that no reference was left behind by the calls above, the refused
    // QueryInterface included.
    EXPECT_EQ(dd->Release(), 0u);
}

TEST_F(DDrawTest, WithoutTheVariableTheRendererAnswers)
{
    // Under Xvfb, Mesa's renderer reports its memory through GLX_MESA_query_renderer.
    unsetenv("PREPDESK_VIDEO_MEMORY");
    DirectDrawResetForTesting();
    LPDIRECTDRAW dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    LPDIRECTDRAW2 dd2 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, (LPVOID*)&dd2), DD_OK);
    dd->Release();
    DDSCAPS caps = {DDSCAPS_LOCALVIDMEM};
    DWORD total = 0;
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, &total, nullptr), DD_OK);
    // The amount depends on the machine, so just a lower bound of 1 MiB is checked.
    EXPECT_GE(total, 1024u * 1024u);
    dd2->Release();

    setenv("PREPDESK_VIDEO_MEMORY", "", 1); // empty counts as unset
    DirectDrawResetForTesting();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    dd->Release();

    // A renderer that answers nothing fails the creation without the variable's notice.
    DirectDrawResetForTesting(false);
    EXPECT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DDERR_GENERIC);
    // The variable still held the pointer released above, so null here means the failed creation
    // cleared it.
    EXPECT_EQ(dd, nullptr);
    EXPECT_EQ(DirectDrawVariableNotice(), nullptr);
}

} // namespace
