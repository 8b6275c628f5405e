#include "platform/win/tests/OtherClient.h"

#include <X11/Xlib.h>

bool MovePointerAsAnotherClient(int dx, int dy)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    XWarpPointer(d, None, None, 0, 0, 0, 0, dx, dy);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}
