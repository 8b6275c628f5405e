/*
 * Composes effect files as text from defaults, so that a test names only the keys it cares about.
 * The block functions write the body of one element, EffectFile wraps such bodies in headers and
 * counts, and OpenTextImage presents a text as an opened file. Line is the single place where a
 * test's value replaces a default.
 */
#include "scene/tests/GfxTestText.h"

#include <cstring>

namespace {

// The order here is the order of the lines in the file. The value beside ColorNum is not used, as
// ParticleBlock writes the number of colours instead.
const char* const kParticleKeys[][2] = {
    {"ParticleType", "0"},
    {"MaxVisibleParticles", "256"},
    {"Position", "(0.000000, 0.000000, 0.000000)"},
    {"Dir", "(0.000000, 0.000000, 1.000000)"},
    {"Up", "(0.000000, 1.000000, 0.000000)"},
    {"ColorNum", ""},
    {"ColorMapRange", "100.0"},
    {"ColorSpace", "0"},
    {"ColorMapPlane", "1"},
    {"bUseRate", "1"},
    {"UseRate", "1"},
    {"bUseTotal", "0"},
    {"UseTotal", "100"},
    {"EmitStart", "0"},
    {"EmitEnd", "-1"},
    {"DisplayUntil", "-1"},
    {"Life", "100"},
    {"LifeVariation", "0"},
    {"Speed", "0.1"},
    {"SpeedVariation", "0.0%"},
    {"Divergence", "0.0"},
    {"Size", "0.2"},
    {"SizeVariation", "0.0%"},
    {"GrowFor", "0"},
    {"FadeFor", "0"},
    {"Seed", "bc614e"},
    {"InheritInfluence", "0.0%"},
    {"InheritInfluenceVariation", "0.0%"},
    {"InheritMultiplier", "1.0"},
    {"Gravity", "0.0"},
    {"StandardParticleType", "3"},
    {"TextureMap", "dot.tga"},
    {"SrcBlend", "5"},
    {"DestBlend", "6"},
    {"MetaParticleTension", "0.0"},
    {"MetaParticleTensionVariation", "0.0%"},
    {"FragmentThickness", "0.4"},
    {"ObjectFragmentType", "0"},
    {"ObjectFragmentMinimum", "100"},
    {"ObjectFragmentSmoothAngle", "0.0"},
    {"SpawnType", "0"},
    {"Spawns", "0"},
    {"SpawnAffects", "0.0"},
    {"SpawnMultiplier", "0"},
    {"SpawnVariation", "0.0"},
    {"SpinTime", "0"},
    {"SpinTimeVariation", "0.0%"},
    {"SpinPhase", "0.0"},
    {"SpinPhaseVariation", "0.0%"},
    {"SpinAxis", "0"},
    {"SpinDefinedAxis", "(0.000000, 0.000000, 0.000000)"},
    {"SpinAxisVariation", "0.0"},
    {"BubbleAmplitude", "0.0"},
    {"BubbleAmplitudeVariation", "0.0%"},
    {"BubblePeriod", "0"},
    {"BubblePeriodVariation", "0.0%"},
    {"BubblePhase", "0.0"},
    {"BubblePhaseVariation", "0.0%"},
};

// With Life set to 50 in keys the result is "Life: 50" in place of the default 100; with Life set
// to "-" the line is left out altogether. A key that no block asks for has no effect.
std::string Line(const GfxKeys& keys, const std::string& key, const std::string& value)
{
    auto it = keys.find(key);
    std::string v = it == keys.end() ? value : it->second;
    if (v == "-")
        return "";
    return key + ": " + v + "\n";
}

} // namespace

std::string ParticleBlock(const GfxKeys& keys, const std::vector<std::string>& colors)
{
    std::string s;
    for (const auto& kv : kParticleKeys) {
        std::string key = kv[0];
        if (key == "ColorNum") {
            // Going through Line lets a test state a count that differs from the colours that
            // follow, or drop the count.
            s += Line(keys, "ColorNum", std::to_string(colors.size()));
            // An entry that already begins with "Color" is taken as a whole line, which allows odd
            // numbering. Others are numbered by position, so "1, 2, 3" in first place becomes
            // "Color0: 1, 2, 3".
            for (size_t i = 0; i < colors.size(); i++)
                s += colors[i].rfind("Color", 0) == 0
                             ? colors[i] + "\n"
                             : "Color" + std::to_string(i) + ": " + colors[i] + "\n";
            continue;
        }
        s += Line(keys, key, kv[1]);
        // This key has no default and appears only when a test gives it, straight after the
        // particle type. It bypasses Line, so "-" would be written as it stands.
        if (key == "ParticleType" && keys.count("InstancedModelNum"))
            s += "InstancedModelNum: " + keys.at("InstancedModelNum") + "\n";
    }
    return s;
}

// The particle lines come first and the four spray angles after them, all open to change through
// the same keys.
std::string SprayBlock(const GfxKeys& keys, const std::vector<std::string>& colors)
{
    return ParticleBlock(keys, colors) + Line(keys, "OffAxis", "0.0") +
           Line(keys, "OffAxisSpread", "10.0") + Line(keys, "OffPlane", "0.0") +
           Line(keys, "OffPlaneSpread", "180.0");
}

// Key lines go in unchanged between their count and RepeatNumber, so each has to be a complete
// line without its line break. KeyNumber follows their number unless keys overrides it.
std::string BillboardBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines)
{
    std::string s = Line(keys, "Pos", "(0.0, 0.0, 0.0)") + Line(keys, "Dir", "(0.0, 0.0, 1.0)") +
                    Line(keys, "Up", "(0.0, 1.0, 0.0)") + Line(keys, "TextureMap", "dot.tga") +
                    Line(keys, "SrcBlend", "5") + Line(keys, "DestBlend", "6") +
                    Line(keys, "TextureRow", "1") + Line(keys, "TextureCol", "1") +
                    Line(keys, "TextureInterval", "1") + Line(keys, "Type", "1") +
                    Line(keys, "KeyNumber", std::to_string(keyLines.size()));
    for (const std::string& k : keyLines)
        s += k + "\n";
    return s + Line(keys, "RepeatNumber", "0");
}

// Here the count and the key lines lead the block, ahead of the texture and blend settings.
std::string DecalBlock(const GfxKeys& keys, const std::vector<std::string>& keyLines)
{
    std::string s = Line(keys, "KeyPointNum", std::to_string(keyLines.size()));
    for (const std::string& k : keyLines)
        s += k + "\n";
    return s + Line(keys, "RepeatTime", "1") + Line(keys, "TexRow", "1") +
           Line(keys, "TexCol", "1") + Line(keys, "TexInterval", "1") +
           Line(keys, "SrcBlend", "5") + Line(keys, "DestBlend", "6") +
           Line(keys, "TextureMap", "dot.tga");
}

// Sorts the elements by kind, whatever order they are given in, and writes a count even for a kind
// with none. One BILLBOARD followed by two SUPERSPRAY elements gives a spray count of 2 with its
// blocks, two counts of 0, then a billboard count of 1. An element with some other prefix is not
// written.
std::string EffectFile(const std::vector<GfxElement>& elements, const std::vector<GfxEvent>& events,
                       bool withEventCount)
{
    std::string s = "GRAPHICSFX: test\n";
    const char* kinds[4] = {"SUPERSPRAY", "PARRAY", "SUPERDECAL", "BILLBOARD"};
    const char* counts[4] = {"SUPERSPRAYCOUNT", "PARRAYCOUNT", "SUPERDECALCOUNT",
                             "BILLBOARDCOUNT"};
    for (int k = 0; k < 4; k++) {
        int n = 0;
        // Collected apart, because the count has to stand before the blocks and is known only
        // after the loop.
        std::string blocks;
        for (const GfxElement& e : elements) {
            if (e.prefix != kinds[k])
                continue;
            n++;
            blocks += e.prefix + ": " + e.name + "\n{\n" + e.body + "}\n";
        }
        s += std::string(counts[k]) + ": " + std::to_string(n) + "\n" + blocks;
    }
    // Without events, withEventCount decides between a count of 0 and no event section at all.
    if (withEventCount || !events.empty()) {
        s += "PLAYEVENTCOUNT: " + std::to_string(events.size()) + "\n";
        for (const GfxEvent& e : events)
            s += "PLAYEVENT: " + e.name + "\n{\nType: " + std::to_string(e.type) +
                 "\nStartBegin: " + std::to_string(e.begin) +
                 "\nStartEnd: " + std::to_string(e.end) + "\nITEMELEMENT: " + e.item + "\n}\n";
    }
    return s;
}

// Fills in the fields of an opened text file by hand, so a reader can be tested without a file on
// disk. Data held from before is freed first, and the new buffer then belongs to the image.
void OpenTextImage(YFileImage* image, const std::string& text)
{
    image->FreeData();
    image->m_pData = new BYTE[text.size() + 1];
    memcpy(image->m_pData, text.data(), text.size());
    // Counts the text alone, not the spare byte at the end of the buffer.
    image->m_dwSize = (DWORD)text.size();
    image->m_dwPos = 0;
    image->m_dwOpenFlags = YFILE_READ | YFILE_TEXT;
    image->m_bOpened = true;
}

