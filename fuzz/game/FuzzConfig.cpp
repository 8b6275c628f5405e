// config.ini as the game and the setup program use it: the game reads its render section;
// the setup program reads its four keys and writes its five back. The game's settings stay
// within their choices, each written value reads back, and every other key keeps its value.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/base/FuzzUtil.h"
#include "game/GameStartup.h"
#include "platform/core/Crt.h"
#include "platform/core/Profile.h"

namespace {

// A double-terminated name list as the profile functions return it.
std::vector<std::string> Names(const char* section, const char* path)
{
    // Shared by all calls, so the names are copied into strings before the next call overwrites
    // them.
    static char buffer[1 << 16];
    // A null key asks for the key names of the section; a null section asks for the section names.
    DWORD n = GetPrivateProfileString(section, nullptr, "", buffer, sizeof buffer, path);
    std::vector<std::string> names;
    // For "ab", "c" and the final terminator n is 5: names are taken at 0 and 3, then i reaches 5
    // and the loop ends.
    for (DWORD i = 0; i < n;) {
        size_t len = strlen(buffer + i);
        if (len == 0)
            break;
        names.emplace_back(buffer + i, len);
        i += (DWORD)len + 1;
    }
    return names;
}

std::string Value(const char* section, const char* key, const char* path)
{
    char buffer[512];
    // The default starts with a control character, so a missing key can be told from one that is
    // present but empty. Values longer than 511 characters are cut, in the same way before and
    // after the writes.
    GetPrivateProfileString(section, key, "\x01missing", buffer, sizeof buffer, path);
    return buffer;
}

// The order matters: setting and text below use the same indices.
const char* const kWritten[][2] = {
    {"render", "width"}, {"render", "height"}, {"render", "texture"},
    {"setup", "first"},  {"setup", "language"},
};

// Ignores case, as the profile functions do when they match section and key names.
bool IsWritten(const std::string& section, const std::string& key)
{
    for (const auto& w : kWritten)
        if (_stricmp(section.c_str(), w[0]) == 0 && _stricmp(key.c_str(), w[1]) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    InputFile input(data, size);
    const char* path = input.Path();

    // GameSettings is global, so it is reset first; otherwise values from the previous input could
    // remain.
    SetDefaultSettings();
    ReadRenderConfigFile(path);
    const GameSettingsRecord& s = GameSettings;
    // Width and height must match as a pair: 800 by 480 fails although each number occurs in some
    // mode.
    const bool mode = (s.nWidth == 640 && s.nHeight == 480) ||
                      (s.nWidth == 800 && s.nHeight == 600) ||
                      (s.nWidth == 1024 && s.nHeight == 768);
    if (!mode || s.nTexture < 0 || s.nTexture > 1)
        __builtin_trap();

    // What the other keys hold before the setup program writes.
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::string> values;
    const std::vector<std::string> sections = Names(nullptr, path);
    for (const std::string& section : sections) {
        for (const std::string& key : Names(section.c_str(), path)) {
            // Keys about to be overwritten are left out because their values may change. At most
            // 64 others are remembered, which bounds the later checks.
            if (IsWritten(section, key) || keys.size() >= 64)
                continue;
            keys.emplace_back(section, key);
            values.push_back(Value(section.c_str(), key.c_str(), path));
        }
    }

    // Follows the order of kWritten. The language is not read and is written as 0, and the
    // first-run value is reduced to 0 or 1, so 7 becomes 1.
    int setting[5] = {
        (int)GetPrivateProfileInt("render", "width", 800, path),
        (int)GetPrivateProfileInt("render", "height", 600, path),
        (int)GetPrivateProfileInt("render", "texture", 1, path),
        0,
        (int)GetPrivateProfileInt("setup", "first", 1, path) ? 1 : 0,
    };
    char text[5][16];
    for (int i = 0; i < 5; i++) {
        // 16 bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters and a
        // terminator.
        snprintf(text[i], sizeof text[i], "%d", setting[i]);
        if (!WritePrivateProfileString(kWritten[i][0], kWritten[i][1], text[i], path))
            return 0;
    }
    // Read back only after all five writes, so a later write that damages an earlier one is
    // caught.
    for (int i = 0; i < 5; i++)
        if (Value(kWritten[i][0], kWritten[i][1], path) != text[i])
            __builtin_trap();
    for (size_t i = 0; i < keys.size(); i++)
        if (Value(keys[i].first.c_str(), keys[i].second.c_str(), path) != values[i])
            __builtin_trap();
    // Sections are listed again because one without remembered keys would not be covered by the
    // value checks.
    const std::vector<std::string> after = Names(nullptr, path);
    for (const std::string& section : sections) {
        bool kept = false;
        for (const std::string& a : after)
            kept = kept || _stricmp(a.c_str(), section.c_str()) == 0;
        if (!kept)
            __builtin_trap();
    }
    return 0;
}
