/*
 * Checks effect data against the limits of the format, tells whether an effect comes to an end,
 * and writes effects as text. The writers do not call CheckEffect, so a caller that wants the
 * limits kept has to check first. An effect is written as its name and five lists, each with a
 * count line before its entries, and sprays and particle arrays share the lines made by
 * WriteParticleKeys.
 */
#include "tools/contentkit/EffectFormats.h"

#include "tools/contentkit/ContentText.h"

namespace content {

namespace {

// Returns false in every case, so a check can report and leave in one statement. A null error only
// drops the message.
bool Fail(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
    return false;
}

// Case is ignored for ASCII letters, so a play event naming "Flash" finds an element called
// "flash".
bool SameName(const std::string& a, const std::string& b)
{
    return Lower(a) == Lower(b);
}

// Tests the limits common to sprays and particle arrays and stops at the first one broken. The
// prefix in who names the effect, not the spray or array that holds the keys.
bool CheckKeys(const ParticleKeys& k, const std::string& who, std::string* error)
{
    // The list may be empty; 5 colours pass and 6 fail.
    if (k.Colors.size() > 5)
        return Fail(error, who + "more than 5 colours");
    if (k.InstancedModels.size() > 16)
        return Fail(error, who + "more than 16 instanced models");
    if (k.Life == 0 || k.ColorMapRange == 0)
        return Fail(error, who + "Life and ColorMapRange must not be 0");
    if (k.StandardParticleType < 3 || k.StandardParticleType > 5)
        return Fail(error, who + "StandardParticleType must be 3, 4 or 5");
    // The length is counted in bytes, and 259 is the longest that passes.
    if (k.TextureMap.size() >= 260)
        return Fail(error, who + "texture name too long");
    return true;
}

} // namespace

// Reports only the first fault, in the order sprays, particle arrays, decals, billboards, play
// events, so an effect with several faults needs several rounds. On success error is left
// untouched.
bool CheckEffect(const EffectData& e, std::string* error)
{
    const std::string who = "effect [" + e.Name + "]: ";
    for (const SprayData& s : e.Sprays) {
        // Type 3 is the one for which WriteParticleKeys also writes the list of instanced models.
        // Particle arrays must have type 2, so the two kinds cannot exchange their keys unchanged.
        if (s.Keys.ParticleType != 0 && s.Keys.ParticleType != 3)
            return Fail(error, who + "spray [" + s.Name + "] of a type other than 0 or 3");
        if (!CheckKeys(s.Keys, who, error))
            return false;
    }
    for (const ParrayData& p : e.Parrays) {
        if (p.Keys.ParticleType != 2)
            return Fail(error, who + "particle array [" + p.Name + "] of a type other than 2");
        if (!CheckKeys(p.Keys, who, error))
            return false;
    }
    // At least one key is required: 0 and 17 keys fail, 1 and 16 pass.
    for (const DecalData& d : e.Decals)
        if (d.Keys.empty() || d.Keys.size() > 16)
            return Fail(error, who + "decal [" + d.Name + "] needs 1 to 16 keys");
    for (const BillboardData& b : e.Billboards)
        if (b.Keys.empty() || b.Keys.size() > 16 || b.Type < 0 || b.Type > 3)
            return Fail(error, who + "billboard [" + b.Name + "] needs 1 to 16 keys, type 0-3");
    for (const PlayEventData& p : e.PlayEvents) {
        // Equal begin and end pass, which leaves a single possible start value.
        if (p.StartEnd < p.StartBegin)
            return Fail(error, who + "play event [" + p.Name + "] ends before it begins");
        // The element may be of any of the four kinds, so all four lists are searched before the
        // event is refused. A name used twice is accepted.
        bool found = false;
        for (const auto& b : e.Billboards)
            found = found || SameName(b.Name, p.Element);
        for (const auto& d : e.Decals)
            found = found || SameName(d.Name, p.Element);
        for (const auto& s : e.Sprays)
            found = found || SameName(s.Name, p.Element);
        for (const auto& a : e.Parrays)
            found = found || SameName(a.Name, p.Element);
        if (!found)
            return Fail(error, who + "play event [" + p.Name + "] names no element");
    }
    return true;
}

// One endless element makes the whole effect endless. Particle arrays and play events have no part
// in the answer, and an effect without sprays, decals and billboards counts as finishing.
bool EffectFinishes(const EffectData& e)
{
    // Both limits must be negative for a spray to count as endless: EmitEnd -1 with DisplayUntil
    // 100 still finishes.
    for (const SprayData& s : e.Sprays)
        if (s.Keys.EmitEnd < 0 && s.Keys.DisplayUntil < 0)
            return false;
    // Decals count 0 and anything below as endless, while billboards below do so for exactly 0.
    for (const DecalData& d : e.Decals)
        if (d.RepeatTime <= 0)
            return false;
    for (const BillboardData& b : e.Billboards)
        if (b.RepeatNumber == 0)
            return false;
    return true;
}

// Gives one "name: value" line for each field and no braces, because the caller opens the block
// and a spray adds lines of its own before closing it.
std::string WriteParticleKeys(const ParticleKeys& k)
{
    TextLines out;
    out.Printf("ParticleType: %d", k.ParticleType);
    // The model list is written for type 3 alone; models set with another type are left out of the
    // text. Two models give "InstancedModelNum: 2" and then two lines holding just the names.
    if (k.ParticleType == 3) {
        out.Printf("InstancedModelNum: %zu", k.InstancedModels.size());
        for (const std::string& m : k.InstancedModels)
            out.Line(m);
    }
    out.Printf("MaxVisibleParticles: %d", k.MaxVisibleParticles);
    out.Vector("Position: ", k.Position.x, k.Position.y, k.Position.z);
    out.Vector("Dir: ", k.Dir.x, k.Dir.y, k.Dir.z);
    out.Vector("Up: ", k.Up.x, k.Up.y, k.Up.z);
    out.Printf("ColorNum: %zu", k.Colors.size());
    // Colours are hexadecimal without a prefix or leading zeros, so 0x000000ff is written as
    // "Color0: ff".
    for (size_t i = 0; i < k.Colors.size(); i++)
        out.Printf("Color%zu: %x", i, k.Colors[i]);
    out.Printf("ColorMapRange: %f", k.ColorMapRange);
    out.Printf("ColorSpace: %d", k.ColorSpace);
    out.Printf("ColorMapPlane: %d", k.ColorMapPlane);
    // Flags are written as 1 or 0, and the value that follows is written even when its flag is
    // off.
    out.Printf("bUseRate: %d", k.bUseRate ? 1 : 0);
    out.Printf("UseRate: %d", k.UseRate);
    out.Printf("bUseTotal: %d", k.bUseTotal ? 1 : 0);
    out.Printf("UseTotal: %d", k.UseTotal);
    out.Printf("EmitStart: %d", k.EmitStart);
    out.Printf("EmitEnd: %d", k.EmitEnd);
    out.Printf("DisplayUntil: %d", k.DisplayUntil);
    out.Printf("Life: %d", k.Life);
    out.Printf("LifeVariation: %d", k.LifeVariation);
    out.Printf("Speed: %f", k.Speed);
    // The doubled sign prints one '%' after the number. The value is not scaled, so 10 becomes
    // "10.000000%" and has to be held as a percentage, not as 0.1.
    out.Printf("SpeedVariation: %f%%", k.SpeedVariation);
    out.Printf("Divergence: %f", k.Divergence);
    out.Printf("Size: %f", k.Size);
    out.Printf("SizeVariation: %f%%", k.SizeVariation);
    out.Printf("GrowFor: %d", k.GrowFor);
    out.Printf("FadeFor: %d", k.FadeFor);
    // The seed is hexadecimal like the colours: 255 is written as ff.
    out.Printf("Seed: %x", k.Seed);
    out.Printf("InheritInfluence: %f%%", k.InheritInfluence);
    out.Printf("InheritInfluenceVariation: %f%%", k.InheritInfluenceVariation);
    out.Printf("InheritMultiplier: %f", k.InheritMultiplier);
    out.Printf("Gravity: %f", k.Gravity);
    out.Printf("StandardParticleType: %d", k.StandardParticleType);
    out.Printf("TextureMap: %s", k.TextureMap.c_str());
    out.Printf("SrcBlend: %d", k.SrcBlend);
    out.Printf("DestBlend: %d", k.DestBlend);
    out.Printf("MetaParticleTension: %f", k.MetaParticleTension);
    out.Printf("MetaParticleTensionVariation: %f%%", k.MetaParticleTensionVariation);
    out.Printf("FragmentThickness: %f", k.FragmentThickness);
    out.Printf("ObjectFragmentType: %d", k.ObjectFragmentType);
    out.Printf("ObjectFragmentMinimum: %d", k.ObjectFragmentMinimum);
    out.Printf("ObjectFragmentSmoothAngle: %f", k.ObjectFragmentSmoothAngle);
    out.Printf("SpawnType: %d", k.SpawnType);
    out.Printf("Spawns: %d", k.Spawns);
    out.Printf("SpawnAffects: %f", k.SpawnAffects);
    out.Printf("SpawnMultiplier: %d", k.SpawnMultiplier);
    out.Printf("SpawnVariation: %f", k.SpawnVariation);
    out.Printf("SpinTime: %d", k.SpinTime);
    out.Printf("SpinTimeVariation: %f%%", k.SpinTimeVariation);
    out.Printf("SpinPhase: %f", k.SpinPhase);
    out.Printf("SpinPhaseVariation: %f%%", k.SpinPhaseVariation);
    out.Printf("SpinAxis: %d", k.SpinAxis);
    // The prefix brings its own colon and blank, as Vector adds only the bracketed numbers.
    out.Vector("SpinDefinedAxis: ", k.SpinDefinedAxis.x, k.SpinDefinedAxis.y,
               k.SpinDefinedAxis.z);
    out.Printf("SpinAxisVariation: %f", k.SpinAxisVariation);
    out.Printf("BubbleAmplitude: %f", k.BubbleAmplitude);
    out.Printf("BubbleAmplitudeVariation: %f%%", k.BubbleAmplitudeVariation);
    out.Printf("BubblePeriod: %d", k.BubblePeriod);
    out.Printf("BubblePeriodVariation: %f%%", k.BubblePeriodVariation);
    out.Printf("BubblePhase: %f", k.BubblePhase);
    out.Printf("BubblePhaseVariation: %f%%", k.BubblePhaseVariation);
    return out.Text();
}

// Writes the whole effect without checking it. An empty list still gets its count line, so an
// effect with no elements comes out as its name and five counts of 0.
std::string WriteEffectText(const EffectData& e)
{
    TextLines out;
    out.Printf("GRAPHICSFX: %s", e.Name.c_str());
    out.Printf("SUPERSPRAYCOUNT: %zu", e.Sprays.size());
    for (const SprayData& s : e.Sprays) {
        out.Printf("SUPERSPRAY: %s", s.Name.c_str());
        out.Open();
        // The shared lines come first and the four angle lines of the spray follow inside the same
        // braces; a particle array has the shared lines alone.
        out.Append(WriteParticleKeys(s.Keys));
        out.Printf("OffAxis: %f", s.OffAxis);
        out.Printf("OffAxisSpread: %f", s.OffAxisSpread);
        out.Printf("OffPlane: %f", s.OffPlane);
        out.Printf("OffPlaneSpread: %f", s.OffPlaneSpread);
        out.Close();
    }
    out.Printf("PARRAYCOUNT: %zu", e.Parrays.size());
    for (const ParrayData& p : e.Parrays) {
        out.Printf("PARRAY: %s", p.Name.c_str());
        out.Open();
        out.Append(WriteParticleKeys(p.Keys));
        out.Close();
    }
    out.Printf("SUPERDECALCOUNT: %zu", e.Decals.size());
    for (const DecalData& d : e.Decals) {
        out.Printf("SUPERDECAL: %s", d.Name.c_str());
        out.Open();
        // The count is taken from the list itself, so it cannot disagree with the key lines that
        // follow.
        out.Printf("KeyPointNum: %zu", d.Keys.size());
        for (size_t i = 0; i < d.Keys.size(); i++) {
            const DecalKey& k = d.Keys[i];
            out.Printf("KeyPoint: (%zu, %d, %f, %f, %x, %f, %f, %f, %f", i, k.Frame, k.ScaleX,
                       k.ScaleY, k.Color, k.Angle, k.Offset.x, k.Offset.y, k.Offset.z);
        }
        out.Printf("RepeatTime: %d", d.RepeatTime);
        out.Printf("TexRow: %d", d.TexRow);
        out.Printf("TexCol: %d", d.TexCol);
        out.Printf("TexInterval: %d", d.TexInterval);
        out.Printf("SrcBlend: %d", d.SrcBlend);
        out.Printf("DestBlend: %d", d.DestBlend);
        out.Printf("TextureMap: %s", d.TextureMap.c_str());
        out.Close();
    }
    out.Printf("BILLBOARDCOUNT: %zu", e.Billboards.size());
    for (const BillboardData& b : e.Billboards) {
        out.Printf("BILLBOARD: %s", b.Name.c_str());
        out.Open();
        out.Vector("Pos: ", b.Pos.x, b.Pos.y, b.Pos.z);
        out.Vector("Dir: ", b.Dir.x, b.Dir.y, b.Dir.z);
        out.Vector("Up: ", b.Up.x, b.Up.y, b.Up.z);
        out.Printf("TextureMap: %s", b.TextureMap.c_str());
        out.Printf("SrcBlend: %d", b.SrcBlend);
        out.Printf("DestBlend: %d", b.DestBlend);
        out.Printf("TextureRow: %d", b.TextureRow);
        out.Printf("TextureCol: %d", b.TextureCol);
        out.Printf("TextureInterval: %d", b.TextureInterval);
        out.Printf("Type: %d", b.Type);
        out.Printf("KeyNumber: %zu", b.Keys.size());
        for (size_t i = 0; i < b.Keys.size(); i++) {
            const BillboardKey& k = b.Keys[i];
            // The first number is the key's index from 0, the second its frame, and the colour at
            // the end is hexadecimal. A first key at frame 0 with sizes 1, angle 0 and colour
            // 0xffffffff starts "Key: (0, 0, 1.000000" and ends "ffffffff)".
            out.Printf("Key: (%zu, %d, %f, %f, %f, %f, %x)", i, k.Frame, k.SizeX, k.SizeY,
                       k.SizeZ, k.Angle, k.Color);
        }
        out.Printf("RepeatNumber: %d", b.RepeatNumber);
        out.Close();
    }
    out.Printf("PLAYEVENTCOUNT: %zu", e.PlayEvents.size());
    for (const PlayEventData& p : e.PlayEvents) {
        out.Printf("PLAYEVENT: %s", p.Name.c_str());
        out.Open();
        // The type is fixed at 0 for every play event.
        out.Line("Type: 0");
        out.Printf("StartBegin: %d", p.StartBegin);
        out.Printf("StartEnd: %d", p.StartEnd);
        // The element keeps the case given in the event, even where CheckEffect matched it to a
        // name in another case.
        out.Printf("ITEMELEMENT: %s", p.Element.c_str());
        out.Close();
    }
    return out.Text();
}

// Writes one name to a line exactly as given, in the order given. Nothing is trimmed, and the
// content checker reports blanks around a listed name, so names have to come without them.
std::string WriteEffectList(const std::vector<std::string>& names)
{
    TextLines out;
    for (const std::string& n : names)
        out.Line(n);
    return out.Text();
}

} // namespace content
