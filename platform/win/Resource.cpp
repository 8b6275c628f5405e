/*
 * Serves strings, icons and plain handles from tables in memory. The register calls fill two maps
 * by id; an icon stays a mere path until LoadIcon reads its BMP and caches a record, whose address
 * becomes the HICON. IconSurface goes the other way, searching the cached records for that address
 * to reach the SDL surface. One mutex guards all three maps, and the instance and stock handles
 * are only addresses of static bytes.
 */
#include "platform/win/Resource.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/win/WinInternal.h"

namespace {

struct IconRecord {
    SDL_Surface* surface = nullptr; // null for the system icons
};

struct Resources {
    std::mutex lock;
    std::map<UINT, std::string> strings;
    std::map<UINT, std::string> iconFiles;
    std::map<UINT, IconRecord*> icons; // loaded icons, kept to the end
};

Resources& R()
{
    // Allocated once and never freed, so lookups during static destruction at exit still find the
    // tables and the mutex alive.
    static Resources* r = new Resources;
    return *r;
}

IconRecord g_applicationIcon;
char g_instance;
char g_stockObjects[20];

// The Linux path of a resource file: relative names are taken from the program's folder.
std::string ResourcePath(const std::string& file)
{
    bool absolute =
        !file.empty() && (file[0] == '/' || file[0] == '\\' || (file.size() > 1 && file[1] == ':'));
    if (absolute)
        return MapPath(file.c_str());
    char module[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, module, sizeof(module));
    // A result that fills the buffer may be a cut path, so it is handled like a failure and the
    // name is mapped as given.
    if (n == 0 || n >= sizeof(module))
        return MapPath(file.c_str());
    std::string dir(module);
    size_t slash = dir.find_last_of('\\');
    // Keeps the last backslash: D:\app\run.exe and icon.bmp give D:\app\icon.bmp.
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    return MapPath((dir + file).c_str());
}

} // namespace

void RegisterStringResource(UINT id, const char* text)
{
    Resources& r = R();
    std::lock_guard<std::mutex> lock(r.lock);
    r.strings[id] = text ? text : "";
}

void RegisterIconResource(UINT id, const char* imageFilePath)
{
    Resources& r = R();
    std::lock_guard<std::mutex> lock(r.lock);
    r.iconFiles[id] = imageFilePath ? imageFilePath : "";
}

int LoadString(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    Resources& r = R();
    std::lock_guard<std::mutex> lock(r.lock);
    auto it = r.strings.find(id);
    if (it == r.strings.end()) {
        buffer[0] = 0;
        return 0;
    }
    const std::string& s = it->second;
    size_t n = 0;
    // Copy whole characters only: a double-byte character that does not fit is left out.
    while (n < s.size()) {
        // With size 4 and a text of one letter and two pairs, n goes to 1, then 3; the second pair
        // would make 5, so 3 bytes are copied.
        size_t len = ((unsigned char)s[n] >= 0x81 && n + 1 < s.size()) ? 2 : 1;
        if (n + len > (size_t)size - 1)
            break;
        n += len;
    }
    memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    return (int)n;
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    UINT id = (UINT)(uintptr_t)name;
    Resources& r = R();
    std::lock_guard<std::mutex> lock(r.lock);
    auto loaded = r.icons.find(id);
    // An id once loaded keeps its handle, even if it is registered again with another file.
    if (loaded != r.icons.end())
        return reinterpret_cast<HICON>(loaded->second);
    auto file = r.iconFiles.find(id);
    if (file == r.iconFiles.end()) {
        // Reached only when no file is registered under the id, so a registered icon wins over the
        // system one.
        if (!instance && id == 32512)
            return reinterpret_cast<HICON>(&g_applicationIcon);
        return nullptr;
    }
    std::string path = ResourcePath(file->second);
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    // The 1 makes SDL close the stream whether or not the load succeeds.
    SDL_Surface* surface = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!surface) {
        std::string line =
            "LoadIcon: cannot read " + path + (rw ? std::string(" (") + SDL_GetError() + ")" : "");
        OutputDebugString(line.c_str());
        return nullptr;
    }
    IconRecord* icon = new IconRecord;
    icon->surface = surface;
    r.icons[id] = icon;
    return reinterpret_cast<HICON>(icon);
}

HMODULE GetModuleHandle(LPCSTR)
{
    return reinterpret_cast<HMODULE>(&g_instance);
}

HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object >= (int)sizeof(g_stockObjects))
        return nullptr;
    return &g_stockObjects[object];
}

namespace win {

SDL_Surface* IconSurface(HICON icon)
{
    if (!icon)
        return nullptr;
    Resources& r = R();
    std::lock_guard<std::mutex> lock(r.lock);
    // Comparing addresses means an unknown handle is never dereferenced; the system icon is not in
    // the map and gives null too.
    for (auto& entry : r.icons)
        if (reinterpret_cast<HICON>(entry.second) == icon)
            return entry.second->surface;
    return nullptr;
}

} // namespace win
