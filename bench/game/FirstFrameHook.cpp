// Preloaded into the game by the start-up measurement: logs when each process of the run starts
// and ends and the time of the first presented frame that shows the main menu (the New Game
// button's colour at its place), each with the process's CPU time so far.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace {

bool g_bDone = false;

long long RealtimeNs()
{
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long CpuNs()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A line "what program realtime-ns process-cpu-ns".
void Log(const char* what, long long ns)
{
    const char* path = getenv("SR_FIRST_FRAME_LOG");
    if (!path)
        return;
    if (FILE* f = fopen(path, "a")) {
        char comm[64] = "";
        if (FILE* c = fopen("/proc/self/comm", "r")) {
            if (!fgets(comm, sizeof comm, c))
                comm[0] = 0;
            fclose(c);
        }
        for (char* p = comm; *p; p++)
            if (*p == '\n')
                *p = 0;
        fprintf(f, "%s %s %lld %lld\n", what, comm, ns, CpuNs());
        fclose(f);
    }
}

__attribute__((constructor)) void Started()
{
    Log("start", RealtimeNs());
}

__attribute__((destructor)) void Ended()
{
    Log("end", RealtimeNs());
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window)
{
    using Fn = void (*)(SDL_Window*);
    static Fn real = (Fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (!g_bDone) {
        long long now = RealtimeNs();
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        GLint read = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        unsigned char px[4] = {0, 0, 0, 0};
        // The New Game button of the 800 x 600 menu, left of its text.
        glReadPixels(w * 300 / 800, h - 1 - h * 180 / 600, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)read);
        if (abs(px[0] - 60) < 12 && abs(px[1] - 90) < 12 && abs(px[2] - 130) < 12) {
            Log("menu", now);
            g_bDone = true;
        }
    }
    real(window);
}
