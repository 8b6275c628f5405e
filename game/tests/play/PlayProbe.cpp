// The eyes of the scripted play: reads the X screen the game runs on, and the files it writes.
//   playprobe shot OUT.png                   the root window as a PNG
//   playprobe display                        the screen's size and modes
//   playprobe close WINDOW                   sends the window manager's close request
//   playprobe destroy WINDOW                 destroys the window, as a client that kills
//                                            windows does
//   playprobe managed SECONDS                shows a window of its own and waits up to SECONDS
//                                            for a window manager to take it (mapped, with
//                                            WM_STATE); fails when none did
//   playprobe find TEXT [visible]            the windows whose name holds TEXT ("." any name),
//                                            one id a line; fails when there is none
//   playprobe norepeat                       turns the X server's key repeat off
//   playprobe bindkeys TEXT                  gives each character of TEXT (UTF-8) a keycode of
//                                            its own, so xdotool types it without remapping
//   playprobe radar [PNG]                    aircraft blips and the view mark on the radar
//   playprobe aim SECONDS                    holds the fire button and turns the gun post
//                                            after the aircraft on the radar (xdotool moves),
//                                            sweeping the gun's height over where it can fly;
//                                            ends once no aircraft is left on the radar
//   playprobe blank PNG                      fails when the picture is one flat colour
//   playprobe match PNG X Y REF.png RX RY W H TOL
//                                            the mean difference of a region against a reference
//   playprobe records FILE [NAME SCORE]      checks a score table; with NAME and SCORE, that the
//                                            table holds that record
//   playprobe pty HANGUP LINE                types LINE into an interactive bash in a terminal
//                                            of its own and closes the terminal, as its
//                                            window's close does, once the file HANGUP exists;
//                                            prints "shell PID", then "PID exited N" or "PID
//                                            signalled N" for each process that ends under it
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // 4 bytes a pixel

    const uint8_t* At(int x, int y) const { return &rgba[((size_t)y * width + x) * 4]; }
};

Display* OpenDisplay()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        fprintf(stderr, "playprobe: cannot open the display\n");
    return d;
}

bool Capture(Display* d, Picture* out)
{
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage* img = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img)
        return false;
    out->width = a.width;
    out->height = a.height;
    out->rgba.assign((size_t)a.width * a.height * 4, 255);
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            unsigned long p = XGetPixel(img, x, y);
            uint8_t* o = &out->rgba[((size_t)y * a.width + x) * 4];
            o[0] = (uint8_t)((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            o[1] = (uint8_t)((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
            o[2] = (uint8_t)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
        }
    XDestroyImage(img);
    return true;
}

bool CaptureNow(Picture* out)
{
    Display* d = OpenDisplay();
    if (!d)
        return false;
    bool ok = Capture(d, out);
    XCloseDisplay(d);
    return ok;
}

bool WritePng(const char* path, const Picture& p)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)p.width, (png_uint_32)p.height, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; y++)
        png_write_row(png, const_cast<png_bytep>(p.At(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

bool ReadPng(const char* path, Picture* out)
{
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) {
        fprintf(stderr, "playprobe: cannot read %s\n", path);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out->width = (int)image.width;
    out->height = (int)image.height;
    out->rgba.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Pictures come from a file or, without one, from the screen.
bool Load(int argc, char** argv, int index, Picture* out)
{
    return index < argc ? ReadPng(argv[index], out) : CaptureNow(out);
}

int Shot(const char* path)
{
    Picture p;
    if (!CaptureNow(&p) || !WritePng(path, p)) {
        fprintf(stderr, "playprobe: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// The screen's size and each CRTC's mode: the same before and after a run when the game gave
// the desktop its mode back. (Xvfb keeps no gamma ramp of its own to compare.)
int ShowDisplay()
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    printf("screen %dx%d", a.width, a.height);
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
        for (int i = 0; i < res->ncrtc; i++) {
            XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
            if (c) {
                printf(" crtc %d: %ux%u+%d+%d mode %lu", i, c->width, c->height, c->x, c->y,
                       (unsigned long)c->mode);
                XRRFreeCrtcInfo(c);
            }
        }
        XRRFreeScreenResources(res);
    }
    printf("\n");
    XCloseDisplay(d);
    return 0;
}

bool g_xError = false;

int OnXError(Display*, XErrorEvent*)
{
    g_xError = true;
    return 0;
}

int Close(const char* window)
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    XSetErrorHandler(OnXError);
    Window w = (Window)strtoul(window, nullptr, 0);
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    Status s = XSendEvent(d, w, False, NoEventMask, &e);
    // The server has taken the request before the probe leaves: a sender that leaves right after
    // flushing loses some of its requests with its connection (the game never hears of them).
    XSync(d, False);
    XCloseDisplay(d);
    return s && !g_xError ? 0 : 1;
}

int Destroy(const char* window)
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    XSetErrorHandler(OnXError);
    XDestroyWindow(d, (Window)strtoul(window, nullptr, 0));
    XSync(d, False);
    XCloseDisplay(d);
    return g_xError ? 1 : 0;
}

// A window manager has taken the window once it has mapped it and given it WM_STATE. One that
// shows its check window before it handles map requests never maps a window shown in between.
int Managed(double seconds)
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    Window root = DefaultRootWindow(d);
    Window w = XCreateSimpleWindow(d, root, 0, 0, 64, 48, 0, 0, 0);
    XStoreName(d, w, "playprobe managed");
    XMapWindow(d, w);
    XSync(d, False);
    Atom wmState = XInternAtom(d, "WM_STATE", False);
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    bool managed = false;
    while (!managed && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XWindowAttributes a;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        managed = XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
                  XGetWindowProperty(d, w, wmState, 0, 2, False, wmState, &type, &format, &count,
                                     &after, &data) == Success &&
                  type == wmState && count > 0;
        if (data)
            XFree(data);
    }
    XDestroyWindow(d, w);
    XSync(d, False);
    XCloseDisplay(d);
    return managed ? 0 : 1;
}

// Windows made and gone while the tree is walked answer with an error, which counts as no match.
bool WindowName(Display* d, Window w, std::string* name)
{
    static Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    static Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success && data && type == utf8 && format == 8) {
        name->assign((const char*)data, count);
        XFree(data);
        return true;
    }
    if (data)
        XFree(data);
    char* legacy = nullptr;
    if (XFetchName(d, w, &legacy) && legacy) {
        *name = legacy;
        XFree(legacy);
        return true;
    }
    return false;
}

void FindWindows(Display* d, Window w, const std::string& text, bool visible,
                 std::vector<Window>* found)
{
    std::string name;
    if (WindowName(d, w, &name) && (text == "." ? !name.empty() : name.find(text) != name.npos)) {
        XWindowAttributes a;
        if (!visible || (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable))
            found->push_back(w);
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; i++)
        FindWindows(d, children[i], text, visible, found);
    if (children)
        XFree(children);
}

int Find(const char* text, bool visible)
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    XSetErrorHandler(OnXError);
    std::vector<Window> found;
    FindWindows(d, DefaultRootWindow(d), text, visible, &found);
    XCloseDisplay(d);
    for (Window w : found)
        printf("%lu\n", (unsigned long)w);
    return found.empty() ? 1 : 0;
}

// xdotool types a character the keymap lacks by remapping a spare keycode for each key and
// back; a client that reads the keymap when the event comes, not when it was sent, then gets
// another character or none. Characters bound beforehand stay put while they are typed.
int BindKeys(const char* text)
{
    std::vector<KeySym> wanted;
    for (const unsigned char* p = (const unsigned char*)text; *p;) {
        unsigned long c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra ? 0x3Fu >> extra : 0x7Fu;
        p++;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; i++, p++)
            c = c << 6 | (*p & 0x3F);
        KeySym k = c < 0x100 ? (KeySym)c : (KeySym)(0x01000000 | c);
        if (std::find(wanted.begin(), wanted.end(), k) == wanted.end())
            wanted.push_back(k);
    }
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    int low = 0, high = 0, per = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, (KeyCode)low, high - low + 1, &per);
    std::vector<KeySym> missing;
    for (KeySym k : wanted) {
        bool bound = false;
        for (int i = 0; map && i < (high - low + 1) * per && !bound; i++)
            bound = map[i] == k;
        if (!bound)
            missing.push_back(k);
    }
    // Spare keycodes from the top of the range: those without any keysym.
    for (int code = high; code >= low && !missing.empty(); code--) {
        bool empty = true;
        for (int i = 0; i < per && empty; i++)
            empty = map[(code - low) * per + i] == NoSymbol;
        if (!empty)
            continue;
        KeySym pair[2] = {missing.back(), missing.back()};
        XChangeKeyboardMapping(d, code, 2, pair, 1);
        missing.pop_back();
    }
    if (map)
        XFree(map);
    XSync(d, False);
    XCloseDisplay(d);
    if (!missing.empty()) {
        fprintf(stderr, "playprobe: no spare keycode for %zu characters\n", missing.size());
        return 1;
    }
    return 0;
}

// The radar's centre at 800 x 600: its 140-pixel back image sits in the bottom-left corner.
const int kRadarX = 70, kRadarY = 530, kRadarReach = 44;

struct RadarReading {
    bool blip = false;
    double bearing = 0; // degrees, 0 along +z, 90 along +x
    double reach = 0;   // pixels from the centre
    bool view = false;
    double facing = 0;
};

// Aircraft blips are pure white dots; the view mark's edges are a light green.
RadarReading ReadRadar(const Picture& p, int originX, int originY)
{
    RadarReading r;
    long bx = 0, by = 0, bn = 0;
    double vx = 0, vy = 0;
    long vn = 0;
    for (int y = kRadarY - kRadarReach; y <= kRadarY + kRadarReach; y++)
        for (int x = kRadarX - kRadarReach; x <= kRadarX + kRadarReach; x++) {
            int px = x - originX, py = y - originY;
            if (px < 0 || py < 0 || px >= p.width || py >= p.height)
                continue;
            const uint8_t* c = p.At(px, py);
            int dx = x - kRadarX, dy = kRadarY - y;
            if (dx * dx + dy * dy > kRadarReach * kRadarReach)
                continue;
            if (c[0] > 235 && c[1] > 235 && c[2] > 235) {
                bx += dx;
                by += dy;
                bn++;
            } else if (c[1] > 225 && c[0] > 130 && c[0] < 215 && c[2] > 130 && c[2] < 215 &&
                       dx * dx + dy * dy > 100) {
                vx += dx;
                vy += dy;
                vn++;
            }
        }
    const double deg = 180.0 / 3.14159265358979;
    if (bn > 0) {
        double x = (double)bx / bn, y = (double)by / bn;
        r.blip = true;
        r.bearing = std::atan2(x, y) * deg;
        r.reach = std::sqrt(x * x + y * y);
    }
    if (vn > 20) {
        r.view = true;
        r.facing = std::atan2(vx, vy) * deg;
    }
    return r;
}

int Radar(int argc, char** argv)
{
    Picture p;
    if (!Load(argc, argv, 2, &p) || p.width < 800 || p.height < 600)
        return 1;
    RadarReading r = ReadRadar(p, 0, 0);
    if (r.blip)
        printf("blip bearing %.1f reach %.1f\n", r.bearing, r.reach);
    else
        printf("blip none\n");
    if (r.view)
        printf("view %.1f\n", r.facing);
    else
        printf("view none\n");
    return 0;
}

bool CaptureRegion(Display* d, int x0, int y0, int w, int h, Picture* out)
{
    XImage* img = XGetImage(d, DefaultRootWindow(d), x0, y0, (unsigned)w, (unsigned)h, AllPlanes,
                            ZPixmap);
    if (!img)
        return false;
    out->width = w;
    out->height = h;
    out->rgba.assign((size_t)w * h * 4, 255);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned long p = XGetPixel(img, x, y);
            uint8_t* o = &out->rgba[((size_t)y * w + x) * 4];
            o[0] = (uint8_t)((p & img->red_mask) >> __builtin_ctzl(img->red_mask));
            o[1] = (uint8_t)((p & img->green_mask) >> __builtin_ctzl(img->green_mask));
            o[2] = (uint8_t)((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
        }
    XDestroyImage(img);
    return true;
}

void Xdotool(const char* args)
{
    std::string cmd = std::string("xdotool ") + args;
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "playprobe: %s failed\n", cmd.c_str());
}

void MoveMouse(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    char args[64];
    snprintf(args, sizeof(args), "mousemove_relative -- %d %d", dx, dy);
    Xdotool(args);
}

double Wrap(double degrees)
{
    while (degrees > 180)
        degrees -= 360;
    while (degrees < -180)
        degrees += 360;
    return degrees;
}

// One pixel of mouse movement turns or tilts the gun post by 0.2 degrees; the gun's view
// direction rises to a height of 0.9 at most (64 degrees).
const double kDegreesPerPixel = 0.2;
const double kHighestPitch = 64.16;

int Aim(double seconds)
{
    Display* d = OpenDisplay();
    if (!d)
        return 1;
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    // Up against the top stop, so that the height is known.
    for (int i = 0; i < 4; i++) {
        MoveMouse(0, -120);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    double pitch = kHighestPitch, facing = 0;
    int sweeps = 0;
    double nextReport = 0;
    double lastSeen = -1, lastTick = elapsed();
    bool firing = false;
    int result = 1;
    while (elapsed() < seconds) {
        Picture p;
        int x0 = kRadarX - kRadarReach, y0 = kRadarY - kRadarReach;
        if (!CaptureRegion(d, x0, y0, 2 * kRadarReach + 1, 2 * kRadarReach + 1, &p))
            break;
        RadarReading r = ReadRadar(p, x0, y0);
        double now = elapsed(), dt = now - lastTick;
        lastTick = now;
        if (r.view)
            facing = r.facing;
        if (!r.blip) {
            if (lastSeen >= 0 && now - lastSeen > 2.0) {
                result = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        lastSeen = now;
        if (!firing) {
            Xdotool("mousedown 1");
            firing = true;
        }
        // Far away (on the rim) it flies low over the horizon; near, its height of 50 to 120
        // units over its distance on the radar (5 units a pixel) gives the band.
        double lo = 3, hi = 28;
        if (r.reach < 36) {
            double h = std::max(5.0 * r.reach, 1.0);
            lo = std::atan2(45.0, h) * 180 / 3.14159265358979 - 3;
            hi = std::atan2(130.0, h) * 180 / 3.14159265358979 + 3;
        }
        hi = std::min(hi, kHighestPitch);
        lo = std::max(std::min(lo, hi - 6), 0.0);
        // Each sweep starts from the top stop, where the height is known again: a move the
        // game misses while it puts the cursor back would otherwise add up.
        double target = pitch;
        int resync = 0;
        if (pitch <= lo + 0.01) {
            resync = -(int)std::lround((kHighestPitch - pitch + 10) / kDegreesPerPixel);
            target = kHighestPitch;
            sweeps++;
        } else if (pitch > hi) {
            target = std::max(hi, pitch - 8);
        } else {
            target = std::max(lo, pitch - 12.0 * dt);
        }
        // Half the error a step: the radar shows a move a frame or two late.
        int dx = (int)std::lround(0.5 * Wrap(r.bearing - facing) / kDegreesPerPixel);
        dx = std::max(-150, std::min(150, dx));
        int dy = resync ? resync : (int)std::lround(-(target - pitch) / kDegreesPerPixel);
        // The cursor stays on the screen: a long move goes in parts.
        while (dy < -100) {
            MoveMouse(0, -100);
            dy += 100;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        MoveMouse(dx, dy);
        if (!r.view)
            facing += dx * kDegreesPerPixel;
        pitch = resync ? kHighestPitch : pitch - dy * kDegreesPerPixel;
        if (now >= nextReport) {
            printf("aim %.0fs: aircraft at %.0f (reach %.0f), facing %.0f, height %.0f in "
                   "%.0f..%.0f\n",
                   now, r.bearing, r.reach, facing, pitch, lo, hi);
            fflush(stdout);
            nextReport = now + 5;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    if (firing)
        Xdotool("mouseup 1");
    XCloseDisplay(d);
    printf(result == 0 ? "aim: the radar is clear after %.0f s, %d sweeps\n"
                       : "aim: an aircraft is still on the radar after %.0f s, %d sweeps\n",
           elapsed(), sweeps);
    return result;
}
int Blank(const char* path)
{
    Picture p;
    if (!ReadPng(path, &p))
        return 1;
    // Colours counted in 4-bit steps: a drawn frame has many.
    std::vector<bool> seen(4096, false);
    int distinct = 0;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            const uint8_t* c = p.At(x, y);
            int key = (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4);
            if (!seen[(size_t)key]) {
                seen[(size_t)key] = true;
                distinct++;
            }
        }
    printf("colours %d\n", distinct);
    return distinct >= 16 ? 0 : 1;
}

int Match(int argc, char** argv)
{
    if (argc < 11)
        return 2;
    Picture shot, ref;
    if (!ReadPng(argv[2], &shot) || !ReadPng(argv[5], &ref))
        return 1;
    int x = atoi(argv[3]), y = atoi(argv[4]);
    int rx = atoi(argv[6]), ry = atoi(argv[7]), w = atoi(argv[8]), h = atoi(argv[9]);
    double tol = atof(argv[10]);
    double sum = 0;
    long n = 0;
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            int sx = x + i, sy = y + j, qx = rx + i, qy = ry + j;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height || qx < 0 || qy < 0 ||
                qx >= ref.width || qy >= ref.height)
                continue;
            const uint8_t* q = ref.At(qx, qy);
            if (q[3] < 250)
                continue; // only the reference's opaque pixels
            const uint8_t* s = shot.At(sx, sy);
            sum += (abs(s[0] - q[0]) + abs(s[1] - q[1]) + abs(s[2] - q[2])) / 3.0;
            n++;
        }
    if (n == 0) {
        printf("match nothing to compare\n");
        return 1;
    }
    printf("match %.1f over %ld pixels\n", sum / n, n);
    return sum / n <= tol ? 0 : 1;
}

int32_t Int32At(const std::vector<uint8_t>& b, size_t at)
{
    int32_t v;
    memcpy(&v, &b[at], 4);
    return v;
}

int Records(int argc, char** argv)
{
    FILE* f = fopen(argv[2], "rb");
    if (!f) {
        printf("records: cannot open %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> b;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    if (b.size() < 20 || memcmp(b.data(), "FRMM", 4) != 0) {
        printf("records: no header\n");
        return 1;
    }
    int32_t version = Int32At(b, 4), count = Int32At(b, 8), size = Int32At(b, 12),
            user = Int32At(b, 16);
    if (version != 2 || count != 10 || size != 72 || user != 4 ||
        b.size() != 20 + 4 + (size_t)count * size) {
        printf("records: version %d count %d size %d user %d length %zu\n", version, count, size,
               user, b.size());
        return 1;
    }
    printf("records: highest level %d\n", Int32At(b, 20));
    bool found = argc < 5;
    int previous = INT32_MAX;
    for (int i = 0; i < count; i++) {
        size_t at = 24 + (size_t)i * size;
        const char* name = (const char*)&b[at + 4];
        int score = Int32At(b, at + 68);
        if (Int32At(b, at) != 72 || memchr(name, 0, 64) == nullptr || score > previous ||
            score < 0) {
            printf("records: record %d is damaged\n", i);
            return 1;
        }
        previous = score;
        printf("%d %d ", i + 1, score);
        for (const char* c = name; *c; c++)
            printf((unsigned char)*c < 0x80 ? "%c" : "\\x%02x", (unsigned char)*c);
        printf("\n");
        if (argc >= 5 && strcmp(name, argv[3]) == 0 && score == atoi(argv[4]))
            found = true;
    }
    if (!found)
        printf("records: no record of %s with %s\n", argv[3], argv[4]);
    return found ? 0 : 1;
}

// The processes the shell leaves behind when it ends come to this one, which keeps their status.
int Pty(const char* hangup, const char* line)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        perror("pty: subreaper");
        return 1;
    }
    int master = -1;
    pid_t shell = forkpty(&master, nullptr, nullptr, nullptr);
    if (shell < 0) {
        perror("pty: forkpty");
        return 1;
    }
    if (shell == 0) {
        setenv("HISTFILE", "/dev/null", 1);
        setenv("PS1", "$ ", 1);
        execlp("bash", "bash", "--norc", "--noprofile", "-i", (char*)nullptr);
        _exit(127);
    }
    printf("shell %d\n", (int)shell);
    fflush(stdout);
    std::string typed = std::string(line) + "\n";
    if (write(master, typed.data(), typed.size()) != (ssize_t)typed.size()) {
        perror("pty: write");
        return 1;
    }
    // What the terminal shows is read and dropped, so that nothing waits for it.
    while (access(hangup, F_OK) != 0) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            if (read(master, buf, sizeof(buf)) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    close(master);
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, 0)) > 0 || errno == EINTR) {
        if (pid <= 0)
            continue;
        if (WIFEXITED(status))
            printf("%d exited %d\n", (int)pid, WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            printf("%d signalled %d\n", (int)pid, WTERMSIG(status));
        fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "shot" && argc > 2)
        return Shot(argv[2]);
    if (cmd == "display")
        return ShowDisplay();
    if (cmd == "close" && argc > 2)
        return Close(argv[2]);
    if (cmd == "destroy" && argc > 2)
        return Destroy(argv[2]);
    if (cmd == "managed" && argc > 2)
        return Managed(atof(argv[2]));
    if (cmd == "find" && argc > 2)
        return Find(argv[2], argc > 3 && strcmp(argv[3], "visible") == 0);
    if (cmd == "norepeat") {
        // Held keys send one press: a long hold for a slow frame never repeats.
        Display* d = OpenDisplay();
        if (!d)
            return 1;
        XAutoRepeatOff(d);
        XSync(d, False);
        XCloseDisplay(d);
        return 0;
    }
    if (cmd == "bindkeys" && argc > 2)
        return BindKeys(argv[2]);
    if (cmd == "radar")
        return Radar(argc, argv);
    if (cmd == "aim" && argc > 2)
        return Aim(atof(argv[2]));
    if (cmd == "blank" && argc > 2)
        return Blank(argv[2]);
    if (cmd == "match")
        return Match(argc, argv);
    if (cmd == "records" && argc > 2)
        return Records(argc, argv);
    if (cmd == "pty" && argc > 3)
        return Pty(argv[2], argv[3]);
    fprintf(stderr, "usage: playprobe shot|display|close|destroy|managed|find|norepeat|bindkeys|radar|aim|blank|match|records|pty ...\n");
    return 2;
}
