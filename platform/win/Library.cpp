/*
 * Hands out Win32 module handles over dlopen. A module handle is the address of a heap record
 * holding the dlopen handles behind it, and a mutex-guarded list keeps the records that are live.
 * LoadLibrary lists a record once its libraries are open; FreeLibrary looks the address up there
 * before it touches the record.
 */
#include "platform/win/Library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Crt.h"
#include "platform/core/Paths.h"

namespace {

struct LibraryRecord {
    std::vector<void*> handles;
};

std::mutex g_lock;
std::vector<LibraryRecord*>& Loaded()
{
    // Allocated once and not freed, so the list still works while static objects are being
    // destroyed.
    static auto* loaded = new std::vector<LibraryRecord*>;
    return *loaded;
}

// What "dpnhpast.dll" stands for: the OpenGL and SDL2 libraries this layer runs on.
const char* const kDirectXStandIns[] = {"libGL.so.1", "libSDL2-2.0.so.0"};

void* Open(const std::string& name)
{
    // RTLD_NOW makes an unresolved symbol fail the load here and not at a later call.
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    size_t n = strlen(suffix);
    return s.size() >= n && _stricmp(s.c_str() + s.size() - n, suffix) == 0;
}

} // namespace

HMODULE LoadLibrary(LPCSTR name)
{
    if (!name || !*name)
        return nullptr;
    LibraryRecord rec;
    if (_stricmp(name, "dpnhpast.dll") == 0) {
        for (const char* lib : kDirectXStandIns) {
            void* h = Open(lib);
            if (!h) {
                // All or nothing: if the second library fails, the first is closed again.
                for (void* loaded : rec.handles)
                    dlclose(loaded);
                return nullptr;
            }
            rec.handles.push_back(h);
        }
    } else {
        std::string given(name);
        bool hasPath = given.find_first_of("/\\") != std::string::npos;
        if (hasPath)
            given = MapPath(name);
        std::vector<std::string> candidates = {given};
        if (EndsWithNoCase(given, ".dll")) {
            // "foo.dll" also tries "libfoo.so" and "foo.so"; with a directory only the latter form
            // is added, as "lib" would land before the directory.
            std::string base = given.substr(0, given.size() - 4);
            if (!hasPath)
                candidates.push_back("lib" + base + ".so");
            candidates.push_back(base + ".so");
        }
        void* h = nullptr;
        for (const std::string& c : candidates)
            if ((h = Open(c)) != nullptr)
                break;
        if (!h)
            return nullptr;
        rec.handles.push_back(h);
    }
    LibraryRecord* kept = new LibraryRecord(rec);
    std::lock_guard<std::mutex> lock(g_lock);
    Loaded().push_back(kept);
    return reinterpret_cast<HMODULE>(kept);
}

BOOL FreeLibrary(HMODULE module)
{
    LibraryRecord* rec = reinterpret_cast<LibraryRecord*>(module);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto& loaded = Loaded();
        // The address is only compared until it is found, so a null or already freed handle gives
        // FALSE.
        auto it = std::find(loaded.begin(), loaded.end(), rec);
        if (it == loaded.end())
            return FALSE;
        loaded.erase(it);
    }
    // Closed outside the lock, because a library's destructors run here and may call back into
    // these functions.
    for (void* h : rec->handles)
        dlclose(h);
    delete rec;
    return TRUE;
}
