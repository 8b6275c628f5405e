/*
 * Serves registry reads from an INI file through the profile functions, with the key path as the
 * section name. A key is opened first; its handle points to a heap record that holds the path, and
 * a query uses that path to look the value up again, so a handle carries no values. Handles other
 * than HKEY_CURRENT_USER are checked against the shared set g_keys, under g_keysMutex, before they
 * are dereferenced. Nothing here writes to the file.
 */
#include "platform/core/Registry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "platform/core/Crt.h"
#include "platform/core/Profile.h"

namespace {

struct RegKey {
    std::string path;
};

std::mutex g_keysMutex;
std::set<RegKey*> g_keys;

// The key path of a handle, or false when the handle is none of ours.
bool PathOf(HKEY key, std::string& path)
{
    if (key == HKEY_CURRENT_USER) {
        path = "HKEY_CURRENT_USER";
        return true;
    }
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = g_keys.find((RegKey*)key);
    if (it == g_keys.end())
        return false;
    path = (*it)->path;
    return true;
}

// A double-terminated name list of the profile functions, read in full.
std::vector<std::string> ReadList(const char* section, const std::string& file)
{
    std::vector<char> buffer(4096);
    for (;;) {
        DWORD n = GetPrivateProfileString(
                section, nullptr, "", buffer.data(), (DWORD)buffer.size(), file.c_str());
        // A cut list returns size - 2: 4094 for 4096 bytes, and 4094 + 2 is not below 4096, so the
        // buffer doubles. A list that fits exactly is merely read once more.
        if (n + 2 < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> names;
    for (const char* p = buffer.data(); *p; p += strlen(p) + 1)
        names.push_back(p);
    return names;
}

} // namespace

std::string RegistryFilePath()
{
    std::string base;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // A relative XDG_CONFIG_HOME is ignored and HOME is used instead.
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0])
        base = std::string(home) + "/.config";
    else
        return std::string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/skyrampart/registry.ini";
}

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::string path;
    if (!PathOf(key, path))
        return ERROR_INVALID_HANDLE;
    std::string sub = subKey ? subKey : "";
    // Outer '\' are stripped, so "\Software\Maker\" and "Software\Maker" open the same path.
    while (!sub.empty() && sub.front() == '\\')
        sub.erase(0, 1);
    while (!sub.empty() && sub.back() == '\\')
        sub.pop_back();
    if (!sub.empty())
        path += "\\" + sub;

    std::string file = RegistryFilePath();
    if (file.empty())
        return ERROR_FILE_NOT_FOUND;
    bool exists = false;
    for (const std::string& section : ReadList(nullptr, file)) {
        // The '\' has to follow the path directly: a section "Maker\Product" makes "Maker" exist,
        // while "MakerTwo" does not.
        if (_stricmp(section.c_str(), path.c_str()) == 0 ||
            (section.size() > path.size() && section[path.size()] == '\\' &&
             _strnicmp(section.c_str(), path.c_str(), path.size()) == 0)) {
            exists = true;
            break;
        }
    }
    if (!exists)
        return ERROR_FILE_NOT_FOUND;

    // Belongs to the handle until RegCloseKey deletes it.
    RegKey* opened = new RegKey{path};
    std::lock_guard<std::mutex> lock(g_keysMutex);
    g_keys.insert(opened);
    *result = (HKEY)opened;
    return ERROR_SUCCESS;
}

LONG RegQueryValueEx(
        HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize)
{
    std::string path;
    if (!PathOf(key, path))
        return ERROR_INVALID_HANDLE;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    std::string file = RegistryFilePath();
    if (file.empty())
        return ERROR_FILE_NOT_FOUND;
    const char* name = (valueName && valueName[0]) ? valueName : "@";

    bool present = false;
    // The key list is asked first because an absent value and an empty one both read back as
    // length 0.
    for (const std::string& k : ReadList(path.c_str(), file))
        if (_stricmp(k.c_str(), name) == 0)
            present = true;
    if (!present)
        return ERROR_FILE_NOT_FOUND;

    std::vector<char> value(256);
    for (;;) {
        DWORD n = GetPrivateProfileString(
                path.c_str(), name, "", value.data(), (DWORD)value.size(), file.c_str());
        // A cut value returns size - 1, at first 255, and 255 + 1 is not below 256, so a larger
        // buffer is tried.
        if (n + 1 < value.size())
            break;
        value.resize(value.size() * 2);
    }
    DWORD needed = (DWORD)strlen(value.data()) + 1;
    if (type)
        *type = REG_SZ;
    if (!data) {
        if (dataSize)
            *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied into a short buffer; "abc" needs 4 bytes.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    memcpy(data, value.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_keysMutex);
    auto it = g_keys.find((RegKey*)key);
    // The entry leaves the set together with its record, so closing a handle twice in a row ends
    // here.
    if (it == g_keys.end())
        return ERROR_INVALID_HANDLE;
    delete *it;
    g_keys.erase(it);
    return ERROR_SUCCESS;
}
