// Effects written by the effect writer, loaded by the engine's effect loader, field by field;
// the content's effects load and the one started with auto release finishes.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DPArray.h"
#include "scene/Y3DSuperDecal.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/tests/EffectsTestUtil.h"
#include "tools/contentbuild/ContentBuild.h"
#include "tools/contentkit/EffectFormats.h"

using namespace content;

namespace {

// Collects the data pointers of a list in order, stopping at End() without taking it. The cast is
// unchecked, so the caller must name the type the list really holds. The list keeps ownership.
template <typename T>
std::vector<T*> Items(const YLinkedList& list)
{
    std::vector<T*> out;
    for (YLinkedListNode* n = list.First(); n && n != list.End(); n = n->m_pNext)
        out.push_back((T*)n->m_pData);
    return out;
}

// Compares a loaded particle system with the keys it was written from; who names the element in
// each failure message. A failed ASSERT leaves only this helper, and the calling test goes on.
void ExpectKeys(const Y3DParticleSystem* p, const ParticleKeys& k, const std::string& who)
{
    EXPECT_EQ(p->m_nParticleType, k.ParticleType) << who;
    EXPECT_EQ(p->m_nMaxVisibleParticles, k.MaxVisibleParticles) << who;
    EXPECT_FLOAT_EQ(p->m_vDir.z, k.Dir.z) << who;
    // Fatal because the loop below indexes the loaded colours by the written count.
    ASSERT_EQ(p->m_nColorNum, (int)k.Colors.size()) << who;
    for (size_t i = 0; i < k.Colors.size(); i++)
        EXPECT_EQ((uint32_t)p->m_Colors[i], k.Colors[i]) << who << " colour " << i;
    EXPECT_FLOAT_EQ(p->m_fColorMapRange, k.ColorMapRange) << who;
    EXPECT_EQ(p->m_bUseRate, k.bUseRate) << who;
    EXPECT_EQ(p->m_nUseRate, k.UseRate) << who;
    EXPECT_EQ(p->m_bUseTotal, k.bUseTotal) << who;
    EXPECT_EQ(p->m_nUseTotal, k.UseTotal) << who;
    EXPECT_EQ(p->m_nEmitStart, k.EmitStart) << who;
    EXPECT_EQ(p->m_nEmitEnd, k.EmitEnd) << who;
    EXPECT_EQ(p->m_nDisplayUntil, k.DisplayUntil) << who;
    EXPECT_EQ(p->m_nLife, k.Life) << who;
    EXPECT_EQ(p->m_nLifeVariation, k.LifeVariation) << who;
    EXPECT_FLOAT_EQ(p->m_fSpeed, k.Speed) << who;
    EXPECT_FLOAT_EQ(p->m_fSpeedVariation, k.SpeedVariation) << who;
    EXPECT_FLOAT_EQ(p->m_fSize, k.Size) << who;
    EXPECT_FLOAT_EQ(p->m_fSizeVariation, k.SizeVariation) << who;
    EXPECT_EQ(p->m_nGrowFor, k.GrowFor) << who;
    EXPECT_EQ(p->m_nFadeFor, k.FadeFor) << who;
    EXPECT_EQ((uint32_t)p->m_nSeed, k.Seed) << who;
    EXPECT_FLOAT_EQ(p->m_fInheritMultiplier, k.InheritMultiplier) << who;
    EXPECT_FLOAT_EQ(p->m_fGravity, k.Gravity) << who;
    EXPECT_EQ(p->m_nStandardParticleType, k.StandardParticleType) << who;
    // The loaded name only has to contain the written one, so a folder in front of it is accepted.
    EXPECT_NE(std::string(p->m_szTextureMap).find(k.TextureMap), std::string::npos) << who;
    EXPECT_EQ(p->m_nSrcBlend, k.SrcBlend) << who;
    EXPECT_EQ(p->m_nDestBlend, k.DestBlend) << who;
    EXPECT_FLOAT_EQ(p->m_fFragmentThickness, k.FragmentThickness) << who;
    EXPECT_EQ(p->m_nObjectFragmentMinimum, k.ObjectFragmentMinimum) << who;
    EXPECT_EQ(p->m_nSpinTime, k.SpinTime) << who;
    EXPECT_EQ(p->m_nSpinAxis, k.SpinAxis) << who;
    EXPECT_FLOAT_EQ(p->m_vSpinDefinedAxis.y, k.SpinDefinedAxis.y) << who;
    EXPECT_FLOAT_EQ(p->m_fBubbleAmplitude, k.BubbleAmplitude) << who;
    EXPECT_EQ(p->m_nBubblePeriod, k.BubblePeriod) << who;
    EXPECT_FLOAT_EQ(p->m_fBubblePhaseVariation, k.BubblePhaseVariation) << who;
}

// Every element kind with values away from the defaults, so a shifted line shows.
EffectData AllKinds()
{
    EffectData e;
    e.Name = "every kind";
    SprayData s;
    s.Name = "sparks";
    ParticleKeys& k = s.Keys;
    k.MaxVisibleParticles = 77;
    k.Dir = Y3DVector3(0, 1, 0);
    k.Up = Y3DVector3(0, 0, -1);
    // Three colours with different alpha values, so the count, the order and the top byte are all
    // put to the test.
    k.Colors = {0xFF102030, 0x80405060, 0x00FFFFFF};
    k.ColorMapRange = 33;
    // Rate and total get opposite flags and different numbers, so an exchange of the two pairs
    // would show.
    k.bUseRate = false;
    k.UseRate = 4;
    k.bUseTotal = true;
    k.UseTotal = 55;
    k.EmitStart = 2;
    k.EmitEnd = 12;
    k.DisplayUntil = 40;
    k.Life = 21;
    k.LifeVariation = 3;
    k.Speed = 0.75f;
    k.SpeedVariation = 12.5f;
    k.Size = 1.5f;
    k.SizeVariation = 20;
    k.GrowFor = 4;
    k.FadeFor = 6;
    k.Seed = 0xBEEF;
    k.InheritMultiplier = 0.5f;
    k.Gravity = 0.02f;
    k.StandardParticleType = 4;
    k.TextureMap = "spark.tga";
    k.SrcBlend = 2;
    k.DestBlend = 2;
    k.SpinTime = 30;
    k.SpinAxis = 2;
    k.SpinDefinedAxis = Y3DVector3(0, 1, 0);
    k.BubbleAmplitude = 0.25f;
    k.BubblePeriod = 9;
    k.BubblePhaseVariation = 5;
    s.OffAxis = 15;
    s.OffAxisSpread = 40;
    s.OffPlane = 90;
    s.OffPlaneSpread = 45;
    e.Sprays.push_back(s);

    // Sets just three keys and leaves the others at the defaults of ParticleKeys, so the
    // comparison covers written defaults too.
    ParrayData a;
    a.Name = "nosmoke_bits";
    a.Keys.FragmentThickness = 0.8f;
    a.Keys.ObjectFragmentMinimum = 40;
    a.Keys.Life = 30;
    e.Parrays.push_back(a);

    DecalData d;
    d.Name = "scorch";
    // The first key is plain and the second carries the telling values: frame 8, scales 2 and 3, a
    // half-transparent-range colour, angle 45 and an offset. The test reads back the second one,
    // which also depends on the first having been consumed in full.
    d.Keys = {{0, 1, 1, 0xFFFFFFFF, 0, {0, 0, 0}}, {8, 2, 3, 0x40FF8000, 45, {0, 0.5f, 0}}};
    d.RepeatTime = 2;
    d.TexRow = 2;
    d.TexCol = 3;
    d.TexInterval = 4;
    d.TextureMap = "scorch.tga";
    e.Decals.push_back(d);

    BillboardData b;
    b.Name = "flash";
    b.Pos = Y3DVector3(0, 1, 0);
    b.TextureMap = "flash.tga";
    b.SrcBlend = 5;
    b.DestBlend = 2;
    b.TextureRow = 2;
    b.TextureCol = 2;
    b.TextureInterval = 3;
    b.Type = 0;
    // Sizes 4, 5 and 6 differ along each axis, so a mixed-up axis would be noticed.
    b.Keys = {{0, 1, 2, 3, 0, 0xFFFFFFFF}, {5, 4, 5, 6, 90, 0x00FF0000}};
    b.RepeatNumber = 3;
    e.Billboards.push_back(b);

    e.PlayEvents = {{"late flash", 3, 6, "FLASH"}};
    return e;
}

using EffectRoundTrip = EffectsTest;

} // namespace

// Sends one effect through the whole path: checked, written as text, opened as a file image and
// loaded by the engine. The loaded lists are then compared with the same data the text came from.
TEST_F(EffectRoundTrip, EveryBlockLoadsAsWritten)
{
    EffectData e = AllKinds();
    std::string error;
    // Fatal, since a load failure further on would say little if the data had been invalid to
    // begin with.
    ASSERT_TRUE(CheckEffect(e, &error)) << error;
    YFileImage image;
    OpenTextImage(&image, WriteEffectText(e));
    Y3DGraphicsFX fx;
    ASSERT_TRUE(fx.Load(&dev(), &image));
    EXPECT_STREQ(fx.GetName(), "every kind");

    std::vector<Y3DSuperSpray*> sprays = Items<Y3DSuperSpray>(fx.m_SuperSprays);
    // Each list's size is asserted before its first element is used, so a missing block ends the
    // test instead of reading past the vector.
    ASSERT_EQ(sprays.size(), 1u);
    ExpectKeys(sprays[0], e.Sprays[0].Keys, "spray");
    EXPECT_STREQ(sprays[0]->GetName(), "sparks");
    EXPECT_FLOAT_EQ(sprays[0]->m_fOffAxis, 15);
    EXPECT_FLOAT_EQ(sprays[0]->m_fOffAxisSpread, 40);
    EXPECT_FLOAT_EQ(sprays[0]->m_fOffPlane, 90);
    EXPECT_FLOAT_EQ(sprays[0]->m_fOffPlaneSpread, 45);

    std::vector<Y3DPArray*> arrays = Items<Y3DPArray>(fx.m_PArrays);
    ASSERT_EQ(arrays.size(), 1u);
    ExpectKeys(arrays[0], e.Parrays[0].Keys, "particle array");

    std::vector<Y3DSuperDecal*> decals = Items<Y3DSuperDecal>(fx.m_SuperDecals);
    ASSERT_EQ(decals.size(), 1u);
    Y3DSuperDecal* d = decals[0];
    // Two key points must exist before index 1 is read.
    ASSERT_EQ(d->m_nKeyPointNum, 2);
    EXPECT_EQ(d->m_Keys[1].nFrame, 8);
    EXPECT_FLOAT_EQ(d->m_Keys[1].fScaleY, 3);
    // The written colour 0x40FF8000 splits into alpha 40, red FF and green 80.
    EXPECT_EQ(d->m_Keys[1].Alpha, 0x40);
    EXPECT_EQ(d->m_Keys[1].Red, 0xFF);
    EXPECT_EQ(d->m_Keys[1].Green, 0x80);
    EXPECT_FLOAT_EQ(d->m_Keys[1].fAngle, 45);
    EXPECT_FLOAT_EQ(d->m_Keys[1].fOffsetY, 0.5f);
    EXPECT_EQ(d->m_nRepeatTime, 2);
    EXPECT_EQ(d->m_nTexRow, 2);
    EXPECT_EQ(d->m_nTexCol, 3);
    EXPECT_EQ(d->m_nTexInterval, 4);
    EXPECT_NE(std::string(d->m_szTextureName).find("scorch.tga"), std::string::npos);

    std::vector<Y3DBillBoard*> boards = Items<Y3DBillBoard>(fx.m_BillBoards);
    ASSERT_EQ(boards.size(), 1u);
    Y3DBillBoard* b = boards[0];
    EXPECT_FLOAT_EQ(b->m_vPos.y, 1);
    EXPECT_NE(std::string(b->m_szTextureName).find("flash.tga"), std::string::npos);
    EXPECT_EQ(b->m_nSrcBlend, 5);
    EXPECT_EQ(b->m_nDestBlend, 2);
    EXPECT_EQ(b->m_nTextureRow, 2);
    EXPECT_EQ(b->m_nTextureInterval, 3);
    EXPECT_EQ(b->m_nType, 0);
    ASSERT_EQ(b->m_nKeyNumber, 2);
    EXPECT_EQ(b->m_Keys[1].nFrame, 5);
    EXPECT_FLOAT_EQ(b->m_Keys[1].fSizeZ, 6) << "kept for a cross along its direction";
    EXPECT_FLOAT_EQ(b->m_Keys[1].fAngle, 90);
    EXPECT_EQ((uint32_t)b->m_Keys[1].Color, 0x00FF0000u);
    EXPECT_EQ(b->m_nRepeatNumber, 3);

    std::vector<Y3DGFXPlayEvent*> events = Items<Y3DGFXPlayEvent>(fx.m_PlayEvents);
    ASSERT_EQ(events.size(), 1u);
    // The two numbers of the written event, 3 and 6, come back as the range of its start.
    EXPECT_EQ(events[0]->m_nStartBegin, 3);
    EXPECT_EQ(events[0]->m_nStartEnd, 6);
    fx.Release();
}

// Builds the game's content, loads each effect in the package and plays those without particle
// arrays. It needs the content folder on disk.
TEST_F(EffectRoundTrip, TheContentsEffectsLoadAndTheExplosionFinishes)
{
    const char* dir = getenv("SR_SOURCE_DIR");
    // Without the environment variable the source folder is taken relative to the working
    // directory.
    ContentOutput out(std::string(dir ? dir : "../../..") + "/content");
    BuildGameContent(out);
    ASSERT_TRUE(out.Errors().empty());
    int effects = 0;
    for (const auto& [key, data] : out.Package()) {
        // The length is tested first, because size() - 4 would wrap round for a shorter key.
        if (key.size() < 4 || key.compare(key.size() - 4, 4, ".gfx") != 0)
            continue;
        // Counted before the particle arrays are skipped, so the total at the end covers them as
        // well.
        effects++;
        YFileImage image;
        OpenTextImage(&image, std::string(data.begin(), data.end()));
        Y3DGraphicsFX* fx = new Y3DGraphicsFX;
        ASSERT_TRUE(fx->Load(&dev(), &image)) << key;
        if (fx->HasPArrays()) {
            // A particle array bursts its parent model: it plays only in a model's event.
            fx->Release();
            delete fx;
            continue;
        }
        ASSERT_TRUE(fx->CreateAllFX(nullptr, nullptr, false, Y3DVector3(0, 0, 20),
                                    Y3DVector3(0, 0, 1), Y3DVector3(0, 1, 0)))
            << key;
        ASSERT_TRUE(fx->Start(false));
        int ticks = 0;
        // The limit stops effects that run on without end. Reaching it is a failure just for the
        // explosion checked below.
        while (!fx->IsFinished() && ticks < 1000) {
            gfxMan.TickAnimation();
            ticks++;
        }
        // 爆炸A.gfx is started with auto release: it must end by itself.
        if (key == "Gfx\\\xB1\xAC\xD5\xA8" "A.gfx") {
            // The key's literal is split before the letter A because A is a hex digit and would
            // otherwise be read as part of the escape.
            EXPECT_TRUE(fx->IsFinished()) << "still running after 1000 ticks";
        }
        // A copy is handed over by address, so whatever the call does to it, fx still reaches
        // Release and delete.
        Y3DGraphicsFX* p = fx;
        gfxMan.RemoveGFX(&p);
        fx->Release();
        delete fx;
    }
    // Every effect made is listed in gfxlist.txt, one line each.
    const std::vector<uint8_t>& list = out.Package().at("Gfx\\gfxlist.txt");
    // Counts newlines, so the last entry of the list must end with one too.
    EXPECT_EQ(effects, (int)std::count(list.begin(), list.end(), '\n'));
}
