/*
 * Reports the amount of video memory through the DirectDraw interfaces. The first DirectDrawCreate
 * takes the amount from PREPDESK_VIDEO_MEMORY or else from the renderer, and the result, even a
 * failure, is kept for later calls. Each created object carries its own copy of the amount and
 * returns it from GetAvailableVidMem. A notice about an unusable variable exists only after that
 * first read.
 */
#include "platform/dialog/DDraw.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/Debug.h"
#include "platform/dialog/VideoMemory.h"

const IID IID_IDirectDraw2 = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

namespace {

// None records an attempt that failed, so it is not repeated; Unread means no attempt was made
// yet.
enum class AmountState { Unread, None, Known };
AmountState g_amountState = AmountState::Unread;
uint64_t g_amountBytes = 0;
bool g_rendererAnswers = true;
std::string g_variableNotice;

bool ReadAmount(uint64_t* bytes)
{
    if (g_amountState == AmountState::Unread) {
        const char* env = getenv("PREPDESK_VIDEO_MEMORY");
        bool known = false;
        // A variable with any text rules out the renderer, even when the text cannot be parsed. An
        // empty one counts as unset.
        if (env && *env) {
            known = ParseVideoMemoryBytes(env, &g_amountBytes);
            if (!known) {
                OutputDebugString("DirectDrawCreate(), PREPDESK_VIDEO_MEMORY holds no byte count");
                // A value too long to show is cut.
                std::string value(env, strnlen(env, 41));
                // At most 41 characters were copied, enough to tell that the value exceeds 40.
                // Keeping 37 and adding three dots gives exactly 40.
                if (value.size() > 40)
                    value.replace(37, std::string::npos, "...");
                g_variableNotice = "PREPDESK_VIDEO_MEMORY is \"" + value +
                                   "\", which is not a byte count: set it to the video memory "
                                   "in bytes (digits only), or unset it.";
            }
        } else {
            known = g_rendererAnswers && QueryRendererVideoMemory(&g_amountBytes);
        }
        g_amountState = known ? AmountState::Known : AmountState::None;
    }
    *bytes = g_amountBytes;
    return g_amountState == AmountState::Known;
}

class DirectDrawObject final : public IDirectDraw, public IDirectDraw2 {
public:
    explicit DirectDrawObject(uint64_t localBytes) : m_localBytes(localBytes) {}

    HRESULT QueryInterface(REFIID riid, LPVOID* object) override
    {
        if (!object)
            return DDERR_INVALIDPARAMS;
        if (riid == IID_IDirectDraw2) {
            // The new pointer carries its own reference, which the caller must release. Both
            // interfaces share one count.
            AddRef();
            *object = static_cast<IDirectDraw2*>(this);
            return DD_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied first because m_refs no longer exists after the delete.
        ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }
    HRESULT GetAvailableVidMem(LPDDSCAPS caps, LPDWORD total, LPDWORD free) override
    {
        if (!caps || (!total && !free))
            return DDERR_INVALIDPARAMS;
        DWORD amount = 0;
        // A request that includes non-local memory gets 0. Otherwise the amount is capped to fit a
        // DWORD: 5 GB is reported as 0xFFFFFFFF.
        if (!(caps->dwCaps & DDSCAPS_NONLOCALVIDMEM))
            amount = m_localBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DWORD)m_localBytes;
        if (total)
            *total = amount;
        if (free)
            *free = amount;
        return DD_OK;
    }

private:
    // Private, so outside code can end the object only through Release.
    ~DirectDrawObject() override = default;
    // Starts at 1 for the reference that DirectDrawCreate hands to its caller.
    ULONG m_refs = 1;
    uint64_t m_localBytes;
};

} // namespace

HRESULT DirectDrawCreate(GUID*, LPDIRECTDRAW* directDraw, void* outer)
{
    if (!directDraw || outer)
        return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    uint64_t bytes = 0;
    // On failure the caller's pointer has already been set to null.
    if (!ReadAmount(&bytes))
        return DDERR_GENERIC;
    *directDraw = new DirectDrawObject(bytes);
    return DD_OK;
}

// The text belongs to this module and must not be kept across DirectDrawResetForTesting, which
// clears it.
const char* DirectDrawVariableNotice()
{
    return g_variableNotice.empty() ? nullptr : g_variableNotice.c_str();
}

// The next DirectDrawCreate reads the variable or the renderer again; objects already created keep
// their amount. With false, the renderer is treated as giving no answer.
void DirectDrawResetForTesting(bool rendererAnswers)
{
    g_amountState = AmountState::Unread;
    g_amountBytes = 0;
    g_rendererAnswers = rendererAnswers;
    g_variableNotice.clear();
}
