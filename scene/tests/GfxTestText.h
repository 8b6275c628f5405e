// Effect-file texts for the effects' tests.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "base/YFileImage.h"

typedef std::map<std::string, std::string> GfxKeys;

// The particle key block with every key at a plain value; keys replace values by name
// ("Life" -> "10"); a key mapped to "-" is left out (its line is missing).
std::string ParticleBlock(const GfxKeys& keys = {}, const std::vector<std::string>& colors = {});
// The particle block and the four cone keys.
std::string SprayBlock(const GfxKeys& keys = {}, const std::vector<std::string>& colors = {});
// "Key: (...)" lines are given whole, after "KeyNumber".
std::string BillboardBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines);
std::string DecalBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines);

struct GfxElement {
    std::string prefix;  // "SUPERSPRAY", "PARRAY", "SUPERDECAL", "BILLBOARD"
    std::string name;
    std::string body;
};
struct GfxEvent {
    std::string name;
    int type, begin, end;
    std::string item;
};
// A whole effect file; events are written only when withEventCount is set.
std::string EffectFile(const std::vector<GfxElement>& elements,
                       const std::vector<GfxEvent>& events = {}, bool withEventCount = false);

// A text file image held in memory, as the manager hands one to an effect.
void OpenTextImage(YFileImage* image, const std::string& text);

