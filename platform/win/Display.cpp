#include "platform/win/Display.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/GammaBackend.h"
#include "platform/win/WinInternal.h"

namespace {

struct Mode {
    int width;
    int height;
    int bits;
    int refresh;
    SDL_DisplayMode sdl;
    bool refused = false;
};

bool g_testModes = false;
bool g_failChanges = false;
std::vector<Mode> g_modesForTesting;

// The modes of display 0, each at 32 and 16 bits per pixel.
std::vector<Mode> ListModes()
{
    if (g_testModes)
        return g_modesForTesting;
    std::vector<Mode> modes;
    if (!win::EnsureVideo())
        return modes;
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; i++) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0)
            continue;
        for (int bits : {32, 16}) {
            bool seen = false;
            for (const Mode& k : modes)
                seen = seen ||
                    (k.width == m.w && k.height == m.h && k.bits == bits &&
                     k.refresh == m.refresh_rate);
            if (!seen)
                modes.push_back(Mode{m.w, m.h, bits, m.refresh_rate, m});
        }
    }
    return modes;
}

bool DesktopMode(Mode* out)
{
    if (!win::EnsureVideo())
        return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0)
        return false;
    *out = Mode{m.w, m.h, 32, m.refresh_rate, m};
    return true;
}

bool g_modeChanged = false;
Mode g_changedMode;

bool CurrentMode(Mode* out)
{
    if (g_modeChanged) {
        *out = g_changedMode;
        return true;
    }
    return DesktopMode(out);
}

void FillDevMode(const Mode& m, DEVMODE* dm)
{
    memset(dm, 0, sizeof(*dm));
    dm->dmSize = sizeof(DEVMODE);
    dm->dmFields =
        DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_DISPLAYFLAGS;
    dm->dmBitsPerPel = (DWORD)m.bits;
    dm->dmPelsWidth = (DWORD)m.width;
    dm->dmPelsHeight = (DWORD)m.height;
    dm->dmDisplayFrequency = (DWORD)m.refresh;
}

void ApplyModeToWindows(const SDL_DisplayMode* mode)
{
    for (HWND h : win::LiveWindows())
        SDL_SetWindowDisplayMode(h->sdlWindow, mode);
}

// Gamma: the SDL backend writes every window of the program; the first one is read.
class SdlGamma : public GammaBackend {
public:
    bool Get(WORD ramp[3][256]) override
    {
        std::vector<HWND> live = win::LiveWindows();
        if (live.empty() || !SDL_WasInit(SDL_INIT_VIDEO))
            return false;
        return SDL_GetWindowGammaRamp(live[0]->sdlWindow, ramp[0], ramp[1], ramp[2]) == 0;
    }
    bool Set(const WORD ramp[3][256]) override
    {
        std::vector<HWND> live = win::LiveWindows();
        bool ok = !live.empty() && SDL_WasInit(SDL_INIT_VIDEO);
        for (HWND h : live)
            ok = SDL_SetWindowGammaRamp(h->sdlWindow, ramp[0], ramp[1], ramp[2]) == 0 && ok;
        return ok;
    }
};

SdlGamma g_sdlGamma;
GammaBackend* g_gamma = &g_sdlGamma;
bool g_haveSaved = false;
WORD g_savedRamp[3][256];
bool g_gammaChanged = false;
WORD g_currentRamp[3][256];

void LinearRamp(WORD ramp[3][256])
{
    for (int c = 0; c < 3; c++)
        for (int i = 0; i < 256; i++)
            ramp[c][i] = (WORD)(i * 257);
}

// The exit path runs once, from atexit, from the pump that carries out a terminating signal,
// or from the first crash signal.
volatile sig_atomic_t g_restoring = 0;
// A terminating signal that ends the program, and that the handlers are now to pass on at once.
volatile sig_atomic_t g_endSignal = 0;
volatile sig_atomic_t g_passOnNow = 0;
volatile sig_atomic_t g_restoreInAlarm = 0;
bool g_armed = false;
const int kSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];
bool g_installed[sizeof(kSignals) / sizeof(kSignals[0])];

bool IsTerminating(int sig)
{
    return sig == SIGHUP || sig == SIGINT || sig == SIGQUIT || sig == SIGTERM;
}

void RestoreAtExit()
{
    if (g_restoring)
        return;
    g_restoring = 1;
    RestoreDisplayForExit();
}

// The handler that was there before this one takes the signal: by default the process ends.
void PassOn(int sig)
{
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); i++)
        if (kSignals[i] == sig && g_installed[i])
            sigaction(sig, &g_previous[i], nullptr);
    raise(sig);
}

// The pending terminating signal runs through the handlers again, which now pass it on.
void EndBySignal()
{
    int sig = g_endSignal;
    g_passOnNow = 1;
    raise(sig);
    // A handler of the program's own took it and the program goes on.
    g_endSignal = 0;
    g_passOnNow = 0;
}

void RestoreAtExitAndEnd()
{
    RestoreAtExit();
    if (g_endSignal && !g_passOnNow)
        EndBySignal();
}

// Nobody carried the end out in time, or a close request's time is over. That close ends as a
// repeated signal does, by the next pump within a second, else by this alarm with the display
// put back here (and the alarm again in case that hangs: the display held by the code stuck).
void OnEndAlarm(int)
{
    if (g_passOnNow)
        return;
    int sig = g_endSignal;
    if (!sig) {
        sig = win::DueCloseSignal();
        if (!sig)
            return;
        g_endSignal = sig;
        g_restoreInAlarm = 1;
        alarm(1);
        return;
    }
    if (g_restoreInAlarm) {
        g_restoreInAlarm = 0;
        alarm(2);
        RestoreAtExit();
    }
    g_passOnNow = 1;
    raise(sig);
}

// A terminating signal is carried out away from the handler (a handler that lands inside the
// display connection or the allocator must not use them); a crash puts the display back here,
// with an alarm in case that hangs.
void OnFatalSignal(int sig)
{
    if (win::TakeSignalAsClose(sig))
        return;
    if (IsTerminating(sig) && !g_passOnNow) {
        if (!g_endSignal) {
            g_endSignal = sig;
            win::ArmSignalEnd(1);
        }
        return;
    }
    if (!IsTerminating(sig) && !g_restoring) {
        signal(SIGALRM, SIG_DFL);
        alarm(2);
        RestoreAtExit();
    }
    PassOn(sig);
}

} // namespace

namespace win {

void ApplyDisplayToNewWindow(SDL_Window* window)
{
    if (g_modeChanged)
        SDL_SetWindowDisplayMode(window, &g_changedMode.sdl);
    if (g_gammaChanged && g_gamma == &g_sdlGamma)
        SDL_SetWindowGammaRamp(window, g_currentRamp[0], g_currentRamp[1], g_currentRamp[2]);
}

void EndIfSignalled()
{
    if (!g_endSignal || g_passOnNow)
        return;
    RestoreAtExit();
    EndBySignal();
}

void ArmSignalEnd(unsigned seconds)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = OnEndAlarm;
    // Not deferred: the alarm that ends a hung restore comes inside this handler.
    sa.sa_flags = SA_RESTART | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    alarm(seconds);
}

void ArmExitRestore()
{
    if (g_armed)
        return;
    g_armed = true;
    atexit(RestoreAtExitAndEnd);
    for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); i++) {
        struct sigaction old;
        if (sigaction(kSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof(sa));
        sa.sa_handler = OnFatalSignal;
        sa.sa_flags = SA_ONSTACK | SA_RESTART;
        sigemptyset(&sa.sa_mask);
        if (sigaction(kSignals[i], &sa, &g_previous[i]) == 0)
            g_installed[i] = true;
    }
}

} // namespace win

void SetDisplayModesForTesting(const DEVMODE* modes, int count, bool failChanges)
{
    g_testModes = modes != nullptr;
    g_failChanges = failChanges;
    g_modesForTesting.clear();
    for (int i = 0; modes && i < count; i++) {
        Mode m{(int)modes[i].dmPelsWidth, (int)modes[i].dmPelsHeight, (int)modes[i].dmBitsPerPel,
               (int)modes[i].dmDisplayFrequency, SDL_DisplayMode{}};
        m.sdl.w = m.width;
        m.sdl.h = m.height;
        m.sdl.refresh_rate = m.refresh;
        m.refused = modes[i].dmDisplayFlags == 1;
        g_modesForTesting.push_back(m);
    }
}

void SetGammaBackendForTesting(GammaBackend* backend)
{
    g_gamma = backend ? backend : &g_sdlGamma;
    g_haveSaved = false;
    g_gammaChanged = false;
}

void RestoreDisplayForExit()
{
    // A lost display keeps nothing of the program's.
    if (DisplayConnectionLost())
        return;
    if (g_gammaChanged && g_haveSaved) {
        g_gamma->Set(g_savedRamp);
        memcpy(g_currentRamp, g_savedRamp, sizeof(g_currentRamp));
        g_gammaChanged = false;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (g_modeChanged)
        ChangeDisplaySettings(nullptr, 0);
    // A full-screen window's mode would outlive the process as well.
    for (size_t i = 0; HWND h = win::LiveWindowAt(i); i++)
        if ((SDL_GetWindowFlags(h->sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
            SDL_WINDOW_FULLSCREEN)
            SDL_SetWindowFullscreen(h->sdlWindow, 0);
}

BOOL EnumDisplaySettings(LPCSTR deviceName, DWORD modeNum, DEVMODE* mode)
{
    if (deviceName || !mode)
        return FALSE;
    Mode m;
    if (modeNum == ENUM_CURRENT_SETTINGS) {
        if (!CurrentMode(&m))
            return FALSE;
    } else if (modeNum == ENUM_REGISTRY_SETTINGS) {
        if (!DesktopMode(&m))
            return FALSE;
    } else {
        std::vector<Mode> modes = ListModes();
        if (modeNum >= modes.size())
            return FALSE;
        m = modes[modeNum];
    }
    FillDevMode(m, mode);
    return TRUE;
}

LONG ChangeDisplaySettings(DEVMODE* mode, DWORD flags)
{
    if (g_failChanges)
        return DISP_CHANGE_FAILED;
    Mode desktop;
    if (!DesktopMode(&desktop))
        return DISP_CHANGE_FAILED;
    if (!mode) {
        if (g_modeChanged) {
            g_modeChanged = false;
            ApplyModeToWindows(&desktop.sdl);
        }
        return DISP_CHANGE_SUCCESSFUL;
    }
    Mode cur{};
    CurrentMode(&cur);
    int width = (mode->dmFields & DM_PELSWIDTH) ? (int)mode->dmPelsWidth : cur.width;
    int height = (mode->dmFields & DM_PELSHEIGHT) ? (int)mode->dmPelsHeight : cur.height;
    int bits = (mode->dmFields & DM_BITSPERPEL) ? (int)mode->dmBitsPerPel : cur.bits;
    int refresh = (mode->dmFields & DM_DISPLAYFREQUENCY) ? (int)mode->dmDisplayFrequency : 0;
    const Mode* found = nullptr;
    std::vector<Mode> modes = ListModes();
    for (const Mode& m : modes) {
        if (m.width == width && m.height == height && m.bits == bits && !m.refused &&
            (refresh <= 1 || m.refresh == refresh)) {
            found = &m;
            break;
        }
    }
    if (!found)
        return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST)
        return DISP_CHANGE_SUCCESSFUL;
    bool isDesktop = found->width == desktop.width && found->height == desktop.height &&
        found->bits == 32 && found->refresh == desktop.refresh;
    if (isDesktop) {
        if (g_modeChanged) {
            g_modeChanged = false;
            ApplyModeToWindows(&desktop.sdl);
        }
    } else {
        g_changedMode = *found;
        g_modeChanged = true;
        ApplyModeToWindows(&found->sdl);
        win::ArmExitRestore();
    }
    return DISP_CHANGE_SUCCESSFUL;
}

namespace {
char g_screenDc;
}

HDC GetDC(HWND)
{
    return reinterpret_cast<HDC>(&g_screenDc);
}

int ReleaseDC(HWND, HDC hdc)
{
    return hdc == reinterpret_cast<HDC>(&g_screenDc) ? 1 : 0;
}

int GetDeviceCaps(HDC hdc, int index)
{
    Mode m;
    if (hdc != reinterpret_cast<HDC>(&g_screenDc) || !CurrentMode(&m))
        return 0;
    switch (index) {
    case HORZRES:
        return m.width;
    case VERTRES:
        return m.height;
    case BITSPIXEL:
        return m.bits;
    case PLANES:
        return 1;
    case VREFRESH:
        return m.refresh;
    default:
        return 0;
    }
}

BOOL GetDeviceGammaRamp(HDC, LPVOID ramp)
{
    if (!ramp)
        return FALSE;
    WORD(*out)[256] = static_cast<WORD(*)[256]>(ramp);
    if (g_gammaChanged) {
        memcpy(out, g_currentRamp, sizeof(g_currentRamp));
        return TRUE;
    }
    return g_gamma->Get(out) ? TRUE : FALSE;
}

BOOL SetDeviceGammaRamp(HDC, LPVOID ramp)
{
    if (!ramp)
        return FALSE;
    const WORD(*in)[256] = static_cast<const WORD(*)[256]>(ramp);
    if (!g_haveSaved && !g_gamma->Get(g_savedRamp))
        LinearRamp(g_savedRamp);
    if (!g_gamma->Set(in))
        return FALSE;
    g_haveSaved = true;
    memcpy(g_currentRamp, in, sizeof(g_currentRamp));
    g_gammaChanged = memcmp(g_currentRamp, g_savedRamp, sizeof(g_savedRamp)) != 0;
    if (g_gammaChanged)
        win::ArmExitRestore();
    return TRUE;
}
