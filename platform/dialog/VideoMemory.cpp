/*
 * Finds an amount of video memory in bytes, either from a decimal text or from the OpenGL driver.
 * The driver query opens its own X connection, tries the Mesa, AMD and NVIDIA extensions in that
 * order and stops at the first answer. The result is written just on success, so a false return
 * leaves the caller's value untouched. X errors are swallowed during the query, because Xlib's
 * default handler would end the process.
 */
#include "platform/dialog/VideoMemory.h"

#include <cstring>

#include <X11/Xlib.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glext.h>
#include <GL/glxext.h>

#include "platform/core/Sanitizer.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// Matches whole space-separated words, so "GL_EXT_texture" is not found in a list that holds just
// "GL_EXT_texture3D". A null list counts as empty.
bool HasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    size_t n = strlen(name);
    for (const char* p = list; (p = strstr(p, name)) != nullptr; p += n) {
        bool starts = p == list || p[-1] == ' ';
        bool ends = p[n] == 0 || p[n] == ' ';
        if (starts && ends)
            return true;
    }
    return false;
}

int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

bool QueryMesa(Display* dpy, int screen, uint64_t* bytes)
{
    // glXGetProcAddressARB may return a pointer even for a function the driver lacks, so the
    // caller checks the extension string first.
    auto query = (PFNGLXQUERYRENDERERINTEGERMESAPROC)glXGetProcAddressARB(
        (const GLubyte*)"glXQueryRendererIntegerMESA");
    unsigned int mib = 0;
    if (!query || !query(dpy, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, &mib) || mib == 0)
        return false;
    *bytes = mib * kMiB;
    return true;
}

bool QueryAmd(uint64_t* bytes)
{
    auto getIds = (PFNGLXGETGPUIDSAMDPROC)glXGetProcAddressARB((const GLubyte*)"glXGetGPUIDsAMD");
    auto getInfo =
        (PFNGLXGETGPUINFOAMDPROC)glXGetProcAddressARB((const GLubyte*)"glXGetGPUInfoAMD");
    unsigned int id = 0, mib = 0;
    // The buffer holds one id, so the first GPU alone is asked.
    if (!getIds || !getInfo || getIds(1, &id) < 1)
        return false;
    if (getInfo(id, GLX_GPU_RAM_AMD, GL_UNSIGNED_INT, 1, &mib) < 1 || mib == 0)
        return false;
    *bytes = mib * kMiB;
    return true;
}

// The NVIDIA extension answers only inside a current context.
bool QueryNvidia(Display* dpy, int screen, uint64_t* bytes)
{
    const int configAttribs[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                 None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, configAttribs, &count);
    if (!configs)
        return false;
    bool ok = false;
    if (count > 0) {
        // A one-pixel pbuffer lets a context become current without a window.
        const int pbufferAttribs[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        GLXPbuffer pbuffer = glXCreatePbuffer(dpy, configs[0], pbufferAttribs);
        GLXContext context = glXCreateNewContext(dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XSync(dpy, False);
        if (pbuffer && context && glXMakeContextCurrent(dpy, pbuffer, pbuffer, context)) {
            if (HasExtension((const char*)glGetString(GL_EXTENSIONS), "GL_NVX_gpu_memory_info")) {
                GLint kib = 0;
                glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &kib);
                if (kib > 0) {
                    *bytes = (uint64_t)kib * 1024;
                    ok = true;
                }
            }
            glXMakeContextCurrent(dpy, None, None, nullptr);
        }
        if (context)
            glXDestroyContext(dpy, context);
        if (pbuffer)
            glXDestroyPbuffer(dpy, pbuffer);
    }
    XFree(configs);
    return ok;
}

} // namespace

bool ParseVideoMemoryBytes(const char* text, uint64_t* bytes)
{
    if (!text || !*text)
        return false;
    uint64_t value = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9')
            return false;
        unsigned digit = (unsigned)(*p - '0');
        // The test comes before the multiplication, so nothing wraps. After 1844674407370955161, a
        // digit 5 gives exactly UINT64_MAX and a 6 saturates; once saturated, the value stays
        // there whatever digits follow.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    *bytes = value;
    return true;
}

bool QueryRendererVideoMemory(uint64_t* bytes)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(IgnoreXError);
    bool ok = false;
    int errorBase = 0, eventBase = 0;
    if (glXQueryExtension(dpy, &errorBase, &eventBase)) {
        int screen = DefaultScreen(dpy);
        const char* extensions = glXQueryExtensionsString(dpy, screen);
        if (HasExtension(extensions, "GLX_MESA_query_renderer"))
            ok = QueryMesa(dpy, screen, bytes);
        if (!ok && HasExtension(extensions, "GLX_AMD_gpu_association"))
            ok = QueryAmd(bytes);
        if (!ok)
            ok = QueryNvidia(dpy, screen, bytes);
    }
    // Errors still on their way must arrive while IgnoreXError is installed, before the previous
    // handler returns.
    XSync(dpy, False);
    XSetErrorHandler(previous);
    KeepLoadedLibraries();
    XCloseDisplay(dpy);
    return ok;
}
