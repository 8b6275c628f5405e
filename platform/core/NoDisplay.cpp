/*
 * Builds the one-line explanation for a program that got no display, choosing the wording from
 * environment variables alone; no connection is tried here. DISPLAY is looked at before
 * WAYLAND_DISPLAY, and a toolkit variable that excludes the display's kind is named before the
 * server itself. The setup variant falls back to the plain line when neither display variable is
 * set.
 */
#include "platform/core/NoDisplay.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* Variable(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    // An empty variable counts as unset, so the callers need a single null test.
    return value && *value ? value : nullptr;
}

// A toolkit's list of display kinds ("wayland,x11", "*") that leaves this kind out.
bool KeepsFrom(const char* backends, const char* kind)
{
    // A plain substring search: for the kind "x11", the list "wayland" gives true, while
    // "wayland,x11", "*" or an unset list give false.
    return backends && !strstr(backends, kind) && !strchr(backends, '*');
}

const char* const kSetupBackend = "GDK_BACKEND";

} // namespace

std::string NoDisplayLine(const char* program, const char* backendVariable)
{
    std::string line = std::string(program ? program : "") + ": cannot open a display: ";
    const char* x = Variable("DISPLAY");
    const char* wayland = Variable("WAYLAND_DISPLAY");
    const char* backends = Variable(backendVariable);
    // Stays empty without a list, but then KeepsFrom is false and no branch uses it.
    std::string held = backends ? std::string(backendVariable) + "=" + backends : std::string();
    if (x && KeepsFrom(backends, "x11"))
        line += held + " keeps it from the X server at DISPLAY=" + x + "; unset it or add x11";
    else if (x)
        line += std::string("the X server at DISPLAY=") + x +
                " does not answer; check that it runs and that this user may use it";
    else if (wayland && KeepsFrom(backends, "wayland"))
        line += held + " keeps it from the Wayland server at WAYLAND_DISPLAY=" + wayland +
                "; unset it or add wayland";
    else if (wayland)
        line += std::string("the Wayland server at WAYLAND_DISPLAY=") + wayland +
                " does not answer; check that it runs, or set DISPLAY to an X server";
    else
        line += "DISPLAY is not set; run it from a desktop session or set DISPLAY to an X server";
    return line;
}

std::string SetupNoDisplayLine(const char* program, const char* setupProgram)
{
    const char* x = Variable("DISPLAY");
    const char* wayland = Variable("WAYLAND_DISPLAY");
    if (!x && !wayland)
        return NoDisplayLine(program);
    std::string name = program ? program : "";
    std::string line = name + ": " + (setupProgram ? setupProgram : "") +
                       " cannot open the display that " + name + " opened (" +
                       (x ? std::string("DISPLAY=") + x : std::string("WAYLAND_DISPLAY=") + wayland) +
                       ")";
    const char* backends = Variable(kSetupBackend);
    // Tests the same display that the line above named, X first, so the hint fits the message.
    if (KeepsFrom(backends, x ? "x11" : "wayland"))
        line += std::string("; its ") + kSetupBackend + "=" + backends +
                " keeps it from that display: unset it";
    return line;
}
