// The effect list with the effects it names: the text up to the first "#file <name>" line is
// Gfx\gfxlist.txt, and each such line starts a file of that name in Gfx. The effect manager
// preloads what the list names; each listed effect is then loaded, played and released, loaded
// again (from the manager's cache or its rewound preloaded image) and once more without the
// preloaded image. Seeds in fuzz/corpus/gfx_list.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/YFileImage.h"
#include "fuzz/scene_effects/EffectsFuzzUtil.h"
#include "platform/core/Paths.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DGfxText.h"
#include "scene/Y3DGraphicsFX.h"

namespace {

const char kFileMark[] = "#file ";

bool PlainName(const std::string& name)
{
    if (name.empty() || name.size() > 40 || name == "gfxlist.txt")
        return false;
    for (char c : name)
        if ((unsigned char)c < 0x20 || c == '/' || c == '\\' || c == ':')
            return false;
    return name.find("..") == std::string::npos;
}

bool WriteFile(const std::string& path, const char* data, size_t size)
{
    FILE* f = PlatformFopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

// Writes the list and the files the input holds; returns the paths written.
std::vector<std::string> WriteInput(const char* data, size_t size)
{
    const size_t markLength = sizeof kFileMark - 1;
    std::vector<std::string> written;
    std::string name = "gfxlist.txt";
    size_t start = 0;
    auto flush = [&](size_t end) {
        std::string path = "Gfx\\" + name;
        if (!name.empty() && written.size() < 8 && WriteFile(path, data + start, end - start))
            written.push_back(path);
    };
    for (size_t pos = 0; pos < size;) {
        const char* nl = (const char*)memchr(data + pos, '\n', size - pos);
        size_t eol = nl ? (size_t)(nl - data) : size;
        size_t next = nl ? eol + 1 : size;
        if (eol - pos >= markLength && memcmp(data + pos, kFileMark, markLength) == 0) {
            flush(pos);
            name.assign(data + pos + markLength, eol - pos - markLength);
            if (!name.empty() && name.back() == '\r')
                name.pop_back();
            if (!PlainName(name))
                name.clear();
            start = next;
        }
        pos = next;
    }
    flush(size);
    return written;
}

bool Load(Y3DGFXMan* man, const char* name, bool noPreload, Y3DGraphicsFX** fx)
{
    return man->LoadGFXFromFile(name, nullptr, nullptr, false, fx, Y3DVector3(0, 0, 5),
                                Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0), noPreload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EffectsFuzzEnv& e = EffectsEnv();
    if (size > 1 << 16)
        return 0;
    std::vector<std::string> written = WriteInput((const char*)data, size);
    Y3DGFXMan man;
    e.engine.m_pY3DGFXMan = &man;
    if (man.Init(&e.device)) {
        YFileImage list;
        if (list.Open("Gfx\\gfxlist.txt", YFILE_READ)) {
            Y3DGfxLine line;
            for (int n = 0; n < 6 && Y3DGfxReadLine(&list, &line); n++) {
                if (!line.m_szText[0])
                    continue;
                for (bool noPreload : {false, false, true}) {
                    Y3DGraphicsFX* fx = nullptr;
                    if (Load(&man, line.m_szText, noPreload, &fx))
                        PlayEffect(&man, fx);
                }
            }
        }
    }
    man.Release();
    e.engine.m_pY3DGFXMan = nullptr;
    for (const std::string& path : written)
        DeleteFile(path.c_str());
    return 0;
}
