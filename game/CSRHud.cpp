// The head-up display of the world: radar, lives, level, score, counters and the sight.
#include <cmath>
#include <cstdio>

#include "framework/CImageMan.h"
#include "game/CSRGame.h"
#include "game/CSRHud.h"
#include "game/CSRObject.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "render/Y2DSprite.h"

namespace {

const Y3DPackedColor kYellow = 0xFFFFFF00;
const Y3DPackedColor kRed = 0xFFFF0000;
const Y3DPackedColor kWolfBlip = 0xFFFF6464;
const Y3DPackedColor kAircraftBlip = 0xFFFFFFFF;

bool g_bLandedBlink = false;
bool g_bMustHitBlink = false;

// The cast is unchecked, so the world's game must be a CSRGame; a null game stays null, which the
// callers test for.
CSRGame* Game(const CSRWorld* world)
{
    return static_cast<CSRGame*>(world->m_pGame);
}

// snprintf returns the length of the text, so a minus sign counts as a digit: -400 gives 4.
int Digits(int value)
{
    char text[16];
    return snprintf(text, sizeof(text), "%d", value);
}

void Number(CSRGame* game, int value, int x, int y, Y3DPackedColor color)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    game->DrawNumberText(0, text, x, y, color);
}

int ItemWidth(CImageMan* images, int slot, int* height)
{
    int w = 0, h = 0;
    images->GetItemSize(slot, 0, &w, &h);
    if (height)
        *height = h;
    return w;
}

}  // namespace

// The height is dropped first, so looking up or down does not turn the mark. The result lies
// between -180 and 180, and the cast cuts the fraction off towards zero: facing -x gives about
// -90.
int RadarMarkAngle(const Y3DVector3& facing)
{
    Y3DVector3 f = VecNormalize(Y3DVector3(facing.x, 0.0f, facing.z));
    return (int)(std::atan2(f.x, f.z) * 180.0 / 3.14159265358979);
}

// The scale is 0.2 pixels per unit, held at 40 pixels from 200 units on. An object 100 units along
// +x gives dx 20; one 256 units along +z would give 51 but is held at 40, so dy is -40. The
// distance includes the height, so a high object beyond 200 units shows inside the rim. An object
// at the gun post itself gives 0, 0 without a division by zero.
void RadarBlipOffset(const Y3DVector3& gunPost, const Y3DVector3& object, int* dx, int* dy)
{
    Y3DVector3 r = object - gunPost;
    float d = VecMagnitude(r);
    Y3DVector3 u = d > 0.0f ? r * (1.0f / d) : Y3DVector3(0, 0, 0);
    float k = d * 0.005f * 40.0f;
    if (k > 40.0f)
        k = 40.0f;
    *dx = (int)(k * u.x);
    *dy = -(int)(k * u.z);
}

void CSRWorld::DrawRadar()
{
    CSRGame* game = Game(this);
    if (!game || !game->m_pImageMan || !m_pPlayer)
        return;
    CImageMan* images = game->m_pImageMan;
    int h = 0;
    int w = ItemWidth(images, 4, &h);
    images->DrawToBack(4, 0, 600 - h, 0);
    int rx = w / 2, ry = 600 - h / 2;
    // The angle is kept in the sprite, so it must be set before the mark is drawn.
    if (Y2DSprite* mark = images->m_Slots[5].pSprite)
        mark->m_nRotation = RadarMarkAngle(m_pPlayer->m_vDirection);
    images->DrawToBack(5, rx, ry, 0);
    if (!m_pScene || !m_pScene->m_ObjectList.m_pHead)
        return;
    Y2DSprite* blip = images->m_Slots[6].pSprite;
    for (YLinkedListNode* n = m_pScene->m_ObjectList.First();
         n && n != m_pScene->m_ObjectList.End(); n = n->m_pNext) {
        CSRObject* object = (CSRObject*)n->m_pData;
        int type = object->m_nTypeId;
        // A wolf leaves the radar once it has landed, even while it is still active.
        bool wolf = type == OBJ_WOLF && !object->m_bLanded;
        if (!object->IsActive() || !(wolf || type == OBJ_TRANSPORT || type == OBJ_HELICOPTER))
            continue;
        int dx = 0, dy = 0;
        RadarBlipOffset(m_pPlayer->m_vPosition, object->m_vPosition, &dx, &dy);
        // All blips share one sprite, so its colour is set again before each draw; otherwise a
        // blip would take the colour of the one before.
        if (blip)
            blip->m_Color = wolf ? kWolfBlip : kAircraftBlip;
        // This draw takes screen pixels, so the layout position is scaled by hand.
        images->DrawWithoutScale(6, (int)((float)(rx + dx) * images->m_fScaleX),
                                 (int)((float)(ry + dy) * images->m_fScaleY), 0);
    }
}

void CSRWorld::DrawLives()
{
    CSRGame* game = Game(this);
    if (!game || !game->m_pImageMan || !m_pPlayer)
        return;
    int x0 = 800 - 2 * game->m_nGlyphWidth;
    int h = 0;
    int w = ItemWidth(game->m_pImageMan, 3, &h);
    game->m_pImageMan->DrawToBack(3, x0 - w, 595 - h, 0);
    char text[3];
    // The buffer holds two digits and the terminator. A negative count shows as 00, and the
    // remainder keeps larger ones to two digits: 105 shows as 05.
    int lives = m_pPlayer->m_nLives < 0 ? 0 : m_pPlayer->m_nLives % 100;
    snprintf(text, sizeof(text), "%02d", lives);
    game->DrawNumberText(0, text, x0, 595 - game->m_nGlyphHeight, kYellow);
}

void CSRWorld::DrawScore()
{
    CSRGame* game = Game(this);
    if (!game || !m_pPlayer)
        return;
    int score = m_pPlayer->m_nScore;
    // The start moves left by one glyph for each digit, so the number always ends at 795: a score
    // of 1200 starts four glyph widths before it.
    Number(game, score, 795 - Digits(score) * game->m_nGlyphWidth, 5, kYellow);
}

void CSRWorld::DrawLevel()
{
    CSRGame* game = Game(this);
    if (!game)
        return;
    if (m_bBonus) {
        game->DrawNumberText(1, "BONUS", 5, 5, kYellow);
        return;
    }
    game->DrawNumberText(1, "LEVEL", 5, 5, kYellow);
    // m_nLevel counts from 0, so level 0 shows as 1. The number starts right after the five glyphs
    // of the word.
    Number(game, m_nLevel + 1, 5 + 5 * game->m_nGlyphWidth, 5, kYellow);
}

// Flips both blink flags once per elapsed period; the counters only read them, so drawing more
// often does not change the blink rate.
void CSRWorld::TickHud()
{
    if (!m_bPeriodElapsed)
        return;
    g_bLandedBlink = !g_bLandedBlink;
    g_bMustHitBlink = !g_bMustHitBlink;
}

void CSRWorld::DrawWolfCounters()
{
    CSRGame* game = Game(this);
    if (!game || !game->m_pImageMan || !m_pScene)
        return;
    CImageMan* images = game->m_pImageMan;
    int gw = game->m_nGlyphWidth, gy = 595 - game->m_nGlyphHeight;
    int h10 = 0;
    int w10 = ItemWidth(images, 10, &h10);
    images->DrawToBack(10, 140, 595 - h10, 0);
    int hit = m_pScene->m_nWolvesHit;
    Number(game, hit, 140 + w10, gy, kYellow);
    // Each piece starts where the one before ends, so the row shifts as numbers grow: with 12
    // wolves hit, the next image starts two glyph widths and a gap of 10 after the first number's
    // start.
    int x1 = 150 + w10 + Digits(hit) * gw;
    int h11 = 0;
    int w11 = ItemWidth(images, 11, &h11);
    images->DrawToBack(11, x1, 595 - h11, 0);
    int landed = m_pScene->m_nLandedWolves;
    int allowed = m_pScene->m_Level.nLandedWolves;
    Y3DPackedColor color = kYellow;
    // The number blinks between yellow and red from two below the limit: with 10 allowed, it
    // starts at 8 landed.
    if (landed >= allowed - 2)
        color = g_bLandedBlink ? kYellow : kRed;
    Number(game, landed, x1 + w11, gy, color);
    int x2 = x1 + w11 + Digits(landed) * gw - 5;
    // This cell is drawn without DrawNumberText, so its colour must be set here; the sprite may
    // still be red from the number before.
    if (images->m_Slots[0].pSprite)
        images->m_Slots[0].pSprite->m_Color = kYellow;
    images->DrawToBack(0, x2, gy, 52);
    Number(game, allowed, x2 + gw - 5, gy, kYellow);
}

void CSRWorld::DrawMustHit()
{
    CSRGame* game = Game(this);
    if (!game || !game->m_pImageMan || !m_pScene)
        return;
    CImageMan* images = game->m_pImageMan;
    int gw = game->m_nGlyphWidth, gy = 595 - game->m_nGlyphHeight;
    int h12 = 0;
    int w12 = ItemWidth(images, 12, &h12);
    images->DrawToBack(12, 470, 595 - h12, 0);
    int destroyed = m_pScene->m_nEnemyDestroyed;
    // Red while the target is far off, then blinking from three below it: with 20 to destroy, the
    // blinking starts at 17 and goes on past 20.
    Y3DPackedColor color = kRed;
    if (destroyed >= m_pScene->m_Level.nMustDestroy - 3)
        color = g_bMustHitBlink ? kRed : kYellow;
    Number(game, destroyed, 470 + w12, gy, color);
    int x3 = 480 + w12 + Digits(destroyed) * gw;
    int slot = m_bBonus ? 13 : 17;
    // A bonus round shows the transports still to come, which falls as they spawn; a normal level
    // shows the fixed target.
    int value = m_bBonus ? m_pScene->m_Level.nBonusTransports - m_pScene->m_nEnemySpawned
                         : m_pScene->m_Level.nMustDestroy;
    int h = 0;
    int w = ItemWidth(images, slot, &h);
    images->DrawToBack(slot, x3, 595 - h, 0);
    Number(game, value, x3 + w, gy, kYellow);
}

void CSRWorld::DrawSight()
{
    CSRGame* game = Game(this);
    if (!game || !game->m_pImageMan || !m_pPlayer)
        return;
    int slot = SightImage(m_pPlayer->m_bFireEnabled, m_pPlayer->m_nAmmo, m_pPlayer->m_nGun);
    // The sight is placed in screen pixels at the middle of the window, not in the 800 by 600
    // layout.
    if (slot >= 0)
        game->m_pImageMan->DrawWithoutScale(slot, game->m_nWidth / 2, game->m_nHeight / 2, 0);
}

// Only an ammo count of exactly 0 counts as empty; a negative count still shows the gun's own
// sight. The check comes before the gun, so image 2 replaces every gun's sight.
int SightImage(bool fireEnabled, int ammo, int gun)
{
    if (!fireEnabled || ammo == 0)
        return 2;
    switch (gun) {
    case GUN_RAPID:
        return 14;
    case GUN_SCATTER:
        return 15;
    case GUN_EXPLOSIVE:
        return 16;
    default:
        return -1;
    }
}
