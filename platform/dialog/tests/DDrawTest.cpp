#include <gtest/gtest.h>

#include <cstdlib>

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
        if (FAILED(DirectDrawCreate(nullptr, &dd, nullptr)))
            return false;
        LPDIRECTDRAW2 dd2 = nullptr;
        HRESULT hr = dd->QueryInterface(IID_IDirectDraw2, (LPVOID*)&dd2);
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

TEST_F(DDrawTest, TheVariableStandsForTheRenderer)
{
    struct Case {
        const char* value;
        bool ok;
        DWORD total;
    } cases[] = {
        {"6291456", true, 6291456},
        {"0", true, 0},
        {"4294967295", true, 0xFFFFFFFFu},
        {"17179869184", true, 0xFFFFFFFFu},                 // 16 GiB does not wrap
        {"999999999999999999999999999", true, 0xFFFFFFFFu}, // past 64 bits
        {"32MB", false, 0},
        {"-5", false, 0},
        {" 5", false, 0},
        {"none", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        DWORD total = 12345;
        EXPECT_EQ(LocalMemory(c.value, &total), c.ok);
        if (c.ok) {
            EXPECT_EQ(total, c.total);
        }
    }
}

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
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(dd2->GetAvailableVidMem(nullptr, &total, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, nullptr, nullptr), DDERR_INVALIDPARAMS);

    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    void* object = &total;
    EXPECT_EQ(dd->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    dd2->Release();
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
    EXPECT_GE(total, 1024u * 1024u);
    dd2->Release();

    setenv("PREPDESK_VIDEO_MEMORY", "", 1); // empty counts as unset
    DirectDrawResetForTesting();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    dd->Release();
}

} // namespace
