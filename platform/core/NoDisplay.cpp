#include "platform/core/NoDisplay.h"

#include <cstdlib>

namespace {

const char* Variable(const char* name)
{
    const char* value = getenv(name);
    return value && *value ? value : nullptr;
}

} // namespace

std::string NoDisplayLine(const char* program)
{
    std::string line = std::string(program ? program : "") + ": cannot open a display: ";
    const char* x = Variable("DISPLAY");
    const char* wayland = Variable("WAYLAND_DISPLAY");
    if (x)
        line += std::string("the X server at DISPLAY=") + x +
                " does not answer; check that it runs and that this user may use it";
    else if (wayland)
        line += std::string("the Wayland server at WAYLAND_DISPLAY=") + wayland +
                " does not answer; check that it runs, or set DISPLAY to an X server";
    else
        line += "DISPLAY is not set; run it from a desktop session or set DISPLAY to an X server";
    return line;
}
