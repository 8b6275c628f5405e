/*
 * Brings the game up and hands the running of it to m_World. Init starts the common game, then
 * registers fonts, creates the dialogs, loads sounds and images from the tables below, and sets up
 * the system font and the world. Those steps share the device and managers of the base class, so
 * the base must come first. Tick, Render and OnRun pass straight on to the world, while WndProc
 * steps in for a few window messages before the base class sees them.
 */
#include "game/CSRGame.h"

#include <cstring>
#include <new>

#include "framework/CGFXMan.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CJumpDlg.h"
#include "framework/CModelObject.h"
#include "framework/GameUtil.h"
#include "framework/CMultiPageDlg.h"
#include "framework/CNameDlg.h"
#include "framework/CScoreBoard.h"
#include "framework/CSoundMan.h"
#include "framework/CSplashDlg.h"
#include "framework/MWndManager.h"
#include "game/GameMsg.h"
#include "game/GameObjects.h"
#include "game/GameStartup.h"
#include "game/NumberText.h"
#include "render/Y2DSprite.h"
#include "render/Y3DDevice.h"
#include "render/Y3DRenderOptions.h"
#include "scene/Y3DEngine.h"

namespace {

struct DialogEntry {
    int slot;
    const char* name;
    const char* file;
    const char* section;
    const char* failure;
};

// Gives every dialog class a maker with one signature, so that a table can hold it as a plain
// function pointer. When memory runs out the result is null, which CreateInterfaces treats as a
// failed dialog.
template <typename T>
MWindow* MakeDialog(const char* name)
{
    return new (std::nothrow) T(name);
}

struct SoundEntry {
    int slot;
    const char* file;
};

// The slot, not the row's place in the table, is what a sound is loaded under, so rows may stand
// in any order but a slot must not appear twice. Slots 11 to 19 are left unfilled here.
const SoundEntry kSounds[] = {
    {0, "fire_01.wav"},
    {1, "fire_02.wav"},
    {2, "fire_03.wav"},
    {10, "p_idle.wav"},
    {3, "Music\\menupop.wav"},
    {4, "Music\\menu.wav"},
    {5, "Music\\action.wav"},
    {6, "Music\\end.wav"},
    {7, "Music\\victory.wav"},
    {8, "Music\\victoryall.wav"},
    {9, "Music\\again.wav"},
    {20, "Music\\background_01.wav"},
    {21, "Music\\background_02.wav"},
    {22, "Music\\background_03.wav"},
    {23, "Music\\background_04.wav"},
};

// The hot point is an offset inside the image. For example 27, 27 in a 53 x 53 image is its
// centre, 27, 38 in the 53 x 39 radarview.tga is the middle of its bottom edge, and 0, 0 is the
// top left corner.
struct ImageEntry {
    int slot;
    const char* file;
    int width, height;
    int hotX, hotY;
};

// Images of one item covering the whole image.
const ImageEntry kImages[] = {
    {1, "Images\\ammopost.tga", 53, 53, 27, 27},
    {2, "Images\\noammopost.tga", 53, 53, 27, 27},
    {4, "Images\\radarback.tga", 140, 140, 0, 0},
    {5, "Images\\radarview.tga", 53, 39, 27, 38},
    {3, "Images\\life.tga", 35, 52, 0, 0},
    {6, "Images\\point.tga", 3, 3, 1, 1},
    {8, "Images\\sceneprompt.tga", 496, 54, 0, 0},
    {9, "Images\\bonusprompt.tga", 327, 35, 0, 0},
    {10, "Images\\deadwolf.tga", 45, 48, 0, 0},
    {11, "Images\\landwolf.tga", 45, 48, 0, 0},
    {12, "Images\\deadplane.tga", 45, 48, 0, 0},
    {13, "Images\\leftplane.tga", 45, 48, 0, 0},
    {14, "Images\\chaingunpost.tga", 54, 54, 27, 27},
    {15, "Images\\shotgunpost.tga", 54, 54, 27, 27},
    {16, "Images\\bombgunpost.tga", 54, 54, 27, 27},
    {17, "Images\\musthit.tga", 27, 49, 0, 0},
};

// Runs parallel to kPreloadTypes: the model at an index is loaded with the type at the same index.
// The wolf has to stay first, because PreloadResource words its warning for index 0 accordingly.
const char* const kPreloadModels[] = {
    "\xC9\xA1\xB1\xF8\xC0\xC7.mod",                                   // 伞兵狼.mod
    "\xBF\xD5\xBD\xB5\xC9\xA1\xB1\xF8\xD3\xC3\xB7\xC9\xBB\xFA.mod",  // 空降伞兵用飞机.mod
    "\xC3\xF1\xBA\xBD\xB7\xC9\xBB\xFA.mod",                           // 民航飞机.mod
    "\xD6\xB1\xC9\xFD\xBB\xFA.mod",                                   // 直升机.mod
    "\xCF\xB2\xC8\xB5\xD6\xED.mod",                                   // 喜鹊猪.mod
    "\xBF\xD7\xC8\xB8\xBC\xA6.mod",                                   // 孔雀鸡.mod
    "\xD6\xED\xBB\xAC\xCF\xE8\xBB\xFA.mod",                           // 猪滑翔机.mod
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xC6\xD5\xCD\xA8\xB5\xAF.mod",          // 弹药箱_普通弹.mod
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xCB\xD9\xC9\xE4\xB5\xAF.mod",          // 弹药箱_速射弹.mod
    "\xB5\xAF\xD2\xA9\xCF\xE4_\xBF\xAA\xBB\xF0\xB5\xAF.mod",          // 弹药箱_开火弹.mod
    // What the objects load of their own: an aircraft's crash model, the explosive gun's shell.
    "\xB4\xA5\xB5\xD8\xB1\xAC\xD5\xA8\xB8\xA8\xD6\xFA\xCE\xEF\xCC\xE5.mod",  // 触地爆炸辅助物体.mod
    "\xC5\xDA\xB5\xAF.mod",                                         // 炮弹.mod
};
// The static_assert below compares only the lengths, so two swapped entries would still compile.
// The final 152 is the type CSRBullet.cpp gives its shell model.
const int kPreloadTypes[] = {OBJ_WOLF,      OBJ_TRANSPORT,       OBJ_AIRLINER,   OBJ_HELICOPTER,
                             OBJ_MAGPIE_PIG, OBJ_PEACOCK_CHICKEN, OBJ_PIG_GLIDER, 160,
                             161,           162,                 OBJ_CRASH,      152};
static_assert(sizeof(kPreloadModels) / sizeof(kPreloadModels[0]) ==
                      sizeof(kPreloadTypes) / sizeof(kPreloadTypes[0]),
              "one type for each preloaded model");

// CSRBullet.cpp asks for its effects by these same names, so a renamed effect file has to be
// changed in both places.
[[maybe_unused]] const char* const kPreloadEffects[] = {
    "\xB5\xAF\xB9\xEC\xBC\xA3.gfx",  // 弹轨迹.gfx
    "\xB1\xAC\xD5\xA8"
    "A.gfx",  // 爆炸A.gfx
};

} // namespace

// Constructed before the program's entry point runs. The constructor here only zeroes the font ids
// and glyph size; loading waits for Init.
CSRGame g_Game;

CSRGame::CSRGame() : m_nFontIds(), m_nGlyphWidth(0), m_nGlyphHeight(0)
{
}

CSRGame::~CSRGame()
{
}

// Stops at the first step that reports failure and logs which one it was. Missing sound or image
// files do not count as failures, since LoadSounds and LoadImages ignore the result of the single
// loads.
bool CSRGame::Init(const GameInitParams* params)
{
    static const char* kSource = "CSRGame::Init";
    if (!CCommonGame::Init(params))
        return false;
    if (m_pY3DDevice)
        m_pY3DDevice->SetFogColor(0xFF8B9CC2);
    // Set ahead of LoadImages, the world and the preloading, so that the texture setting is in
    // place when they load.
    if (GameSettings.nTexture == 0 && g_pY3DRenderOptions)
        g_pY3DRenderOptions->m_bFullSizeTexture = 0;
    if (!RegisterFonts()) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to register fonts");
        return false;
    }
    if (!CreateInterfaces()) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create interfaces");
        return false;
    }
    if (!LoadSounds()) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load sounds");
        return false;
    }
    if (!LoadImages()) {
        g_GameLog.Log(GAMELOG_ERROR, kSource, "Failed to load images");
        return false;
    }
    // Needs RegisterFonts to have run: id 1 is the regular Arial of height 16.
    if (!m_SystemFont.Init(m_pY3DDevice, m_nFontIds[1], true)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to create system font.");
        return false;
    }
    if (!m_World.Init(this)) {
        g_GameLog.Log(GAMELOG_CRITICAL, kSource, "Failed to initialize world object");
        return false;
    }
    // Comes last and has no result, as a model that fails to preload is only worth a warning.
    PreloadResource();
    return true;
}

// Goes against the order of Init: the world and the system font were set up on top of the base
// class, so they are released before it.
bool CSRGame::Release()
{
    m_World.Release();
    m_SystemFont.Release();
    return CCommonGame::Release();
}

// The base class runs first so that the display values set here have the last word.
bool CSRGame::BeforeInitY3DEngine()
{
    if (!CCommonGame::BeforeInitY3DEngine())
        return false;
    m_ClearColor = 0xFF0000FF;
    // Any nonzero nFullScreen means full screen.
    m_bWindowed = GameSettings.nFullScreen == 0;
    m_nWidth = GameSettings.nWidth;
    m_nHeight = GameSettings.nHeight;
    m_fFov = 56.0f;
    m_fNear = 0.1f;
    m_fFar = 1000.0f;
    return true;
}

bool CSRGame::BeforeReleaseY3DEngine()
{
    return true;
}

LRESULT CSRGame::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answered here and not passed on, because DefWindowProc would respond by setting the window
    // class's own cursor.
    if (message == WM_SETCURSOR)
        return 0;
    // Saves the score while the world is still there, then lets the message go on to the base
    // class, which does the closing.
    if (message == WM_CLOSE)
        m_World.SaveScoreOnClose();
    // The base class handles the switch first; the pointer is centred only afterwards, and only on
    // activation (wParam nonzero). Without a window manager there can be no modal dialog, so the
    // pointer is centred then too.
    if (message == WM_ACTIVATEAPP) {
        LRESULT result = CGame::WndProc(hwnd, message, wParam, lParam);
        // Play reads the pointer's travel from the centre: the way it went while another
        // program had the input turns nothing. A dialog keeps the pointer where it is.
        if (wParam && !(m_pWndManager && m_pWndManager->GetModalWindow()))
            m_World.CentreCursor();
        return result;
    }
    return CGame::WndProc(hwnd, message, wParam, lParam);
}

bool CSRGame::OnRun()
{
    m_World.Start();
    return true;
}

bool CSRGame::Tick()
{
    return m_World.Tick();
}

bool CSRGame::Render()
{
    if (m_bPaused)
        return RenderPaused();
    return m_World.Render();
}

bool CSRGame::RenderPaused()
{
    return m_World.Render();
}

// Ids 0 to 3 are regular and those from 4 on are bold, each group running through the four
// heights: index 5 is height 16 in bold. Without a font manager all ids are 0 and the method still
// succeeds.
bool CSRGame::RegisterFonts()
{
    Y3DFontMan* fonts = m_pY3DEngine ? m_pY3DEngine->GetFontMan() : nullptr;
    static const int kHeights[4] = {12, 16, 20, 24};
    for (int i = 0; i < SRGAME_FONTS; ++i)
        m_nFontIds[i] = fonts ? fonts->RegisterFont("Arial", kHeights[i % 4],
                                                    i < 4 ? 0 : Y3DFONT_BOLD)
                              : 0;
    return true;
}

// Makes, creates and registers the dialogs in table order and gives up at the first failure. Those
// registered before it stay with the manager; only the failed one is freed here.
bool CSRGame::CreateInterfaces()
{
    static const char* kSource = "CSRGame::CreateInterfaces";
    MWndManager* manager = m_pWndManager;
    if (!manager)
        return false;
    manager->m_nDefaultCursorImage = 1;

    // One row per dialog: the slot it is registered under, its maker, the ini file and section
    // that Create is given, and the text to log if it can't be made.
    struct Made {
        int slot;
        MWindow* (*make)(const char*);
        const char* name;
        const char* file;
        const char* section;
        const char* failure;
    };
    const Made dialogs[] = {
        {DLG_MAIN_MENU, MakeDialog<CSRMainMenu>, "Main Menu", "ini\\mainmenu.ini", "mainwnd",
         "Failed to create main menu window"},
        {DLG_OPTION, MakeDialog<CSROptionDlg>, "Option dlg", "ini\\optiondlg.ini", "optionwnd",
         "Failed to create option window"},
        {DLG_SCORE_BOARD, MakeDialog<CScoreBoard>, "Score board", "ini\\scoreboard.ini",
         "scoreboard", "Failed to create scoreboard dialog"},
        {DLG_INPUT_NAME, MakeDialog<CNameDlg>, "Input name", "ini\\inputname.ini", "inputname",
         "Failed to create input name dialog"},
        {DLG_STATISTIC, MakeDialog<CStatisticDlg>, "Statistic", "ini\\statisticdlg.ini",
         "statisticwnd", "Failed to create statistic dialog"},
        {DLG_HELP, MakeDialog<CMultiPageDlg>, "Help", "ini\\helpdlg.ini", "helpwnd",
         "Failed to create help dialog"},
        {DLG_WIN, MakeDialog<CSplashDlg>, "Win", "ini\\windlg.ini", "winwnd",
         "Failed to create win dialog"},
        {DLG_ABOUT, MakeDialog<CMultiPageDlg>, "About", "ini\\aboutdlg.ini", "aboutwnd",
         "Failed to create about dialog"},
        {DLG_JUMP, MakeDialog<CJumpDlg>, "Jump", "ini\\jumpscenedlg.ini", "jumpscenewnd",
         "Failed to create jump scene dialog"},
        {DLG_PASS, MakeDialog<CSRResultDlg>, "Pass", "ini\\passscenedlg.ini", "passwnd",
         "Failed to create pass scene dialog"},
        {DLG_REDO, MakeDialog<CSRResultDlg>, "Redo", "ini\\redoscenedlg.ini", "redownd",
         "Failed to create redo scene dialog"},
        {DLG_LOSE, MakeDialog<CSRResultDlg>, "Lose", "ini\\losedlg.ini", "losewnd",
         "Failed to create lose dialog"},
    };
    for (const Made& d : dialogs) {
        MWindow* window = d.make(d.name);
        bool created = false;
        if (window) {
            // The casts here and at the pages below go by slot alone, so they hold only while the
            // row for that slot keeps its class. If you change a maker in the table, check these
            // branches as well.
            if (d.slot == DLG_WIN) {
                CSplashDlg* win = static_cast<CSplashDlg*>(window);
                created = win->Create(manager, "", d.file, d.section, true);
                win->m_bExclusive = true;
                win->m_nStartDelay = 500;
            } else {
                created = window->Create(manager, "", d.file, d.section);
            }
        }
        // Pages are added only once Create has succeeded, and before the window is registered.
        if (created && d.slot == DLG_HELP) {
            CMultiPageDlg* help = static_cast<CMultiPageDlg*>(window);
            help->AddPage(0, 19, "help_page1.bmp", 0, 0, 800, 600);
            help->AddPage(1, 20, "help_page2.bmp", 0, 0, 800, 600);
        } else if (created && d.slot == DLG_ABOUT) {
            static_cast<CMultiPageDlg*>(window)->AddPage(0, 18, "about_page1.tga", 0, 0, 800,
                                                         600);
        }
        // Covers three failures at once: no memory, a failed Create and a refused registration. In
        // the last two the window still belongs to this method, so it is released and deleted
        // here.
        if (!created || !manager->RegisterWindow(d.slot, window)) {
            if (window) {
                window->Release();
                delete window;
            }
            g_GameLog.Log(GAMELOG_CRITICAL, kSource, "%s", d.failure);
            return false;
        }
    }
    return true;
}

// Without a sound manager there is nothing to load and that counts as success. The result of each
// load is ignored, so a missing file does not stop the game.
bool CSRGame::LoadSounds()
{
    if (!m_pSoundMan)
        return true;
    for (const SoundEntry& s : kSounds)
        m_pSoundMan->Load2DSound(s.slot, s.file);
    return true;
}

bool CSRGame::LoadImages()
{
    if (!m_pImageMan)
        return true;
    for (const ImageEntry& e : kImages) {
        // One item spanning the full image, so these images are drawn as item 0 of their slot.
        RECT item = {0, 0, e.width, e.height};
        POINT hot = {e.hotX, e.hotY};
        m_pImageMan->LoadImage(e.slot, e.file, e.width, e.height, 1, &item, &hot);
    }
    RECT glyphs[64];
    // Cuts the 256 x 256 sheet into 8 rows of 8 cells, numbered from left to right and then down.
    // Cell 10 is column 2, row 1: left 64, top 32, right 96, bottom 64.
    for (int n = 0; n < 64; ++n)
        glyphs[n] = {(n % 8) * 32, (n / 8) * 32, (n % 8) * 32 + 32, (n / 8) * 32 + 32};
    m_pImageMan->LoadImage(0, "Images\\char32.tga", 256, 256, 64, glyphs, nullptr);
    // No glyph cell without a loaded image (the no-render mode loads none).
    int w = 0, h = 0;
    m_pImageMan->GetItemSize(0, 0, &w, &h);
    m_nGlyphWidth = w;
    m_nGlyphHeight = h;
    RECT digits[10];
    // Ten digits side by side, each 22 wide, which fills the 220 of the image. Digit 3 spans 66 to
    // 88.
    for (int n = 0; n < 10; ++n)
        digits[n] = {n * 22, 0, n * 22 + 22, 24};
    m_pImageMan->LoadImage(7, "Images\\number24.tga", 220, 24, 10, digits, nullptr);
    return true;
}

// NumberTextCells turns the text into cell numbers of the glyph sheet in slot 0, which are then
// drawn from left to right. Needs LoadImages to have run, since the step between characters is the
// glyph width measured there.
void CSRGame::DrawNumberText(int mode, const char* text, int x, int y, Y3DPackedColor color)
{
    int cells[256];
    int count = NumberTextCells(mode, text, cells, 256);
    if (count <= 0 || !m_pImageMan)
        return;
    // Keeps the loop inside cells should the reported count be larger than the array.
    if (count > 256)
        count = 256;
    // The colour is set on the sprite that all text from slot 0 shares, so it stays in force for
    // later draws until it is set again.
    if (m_pImageMan->m_Slots[0].pSprite)
        m_pImageMan->m_Slots[0].pSprite->m_Color = color;
    // The position advances for an empty cell too, so a blank keeps its width. With glyphs 32 wide
    // the third character starts at x + 64 whatever the first two are.
    for (int i = 0; i < count; ++i, x += m_nGlyphWidth) {
        if (cells[i] != NUMBER_TEXT_EMPTY)
            m_pImageMan->DrawToBack(0, x, y, cells[i]);
    }
}

// Loads each model and effect once and lets it go at once. Nothing is kept in this class, so any
// gain for later loads rests on what the engine and the effect manager hold on to.
void CSRGame::PreloadResource()
{
    static const char* kSource = "CSRGame::PreloadResource";
    const int count = (int)(sizeof(kPreloadModels) / sizeof(kPreloadModels[0]));
    for (int i = 0; i < count; ++i) {
        CModelObject* object = new CModelObject(kPreloadTypes[i]);
        bool loaded = object && object->Init(m_pY3DEngine, kPreloadModels[i], true);
        if (!loaded) {
            if (i == 0)
                g_GameLog.Log(GAMELOG_WARNING, kSource, "Failed to load wolf object");
            else
                g_GameLog.Log(GAMELOG_WARNING, kSource, "Failed to load model %s",
                              kPreloadModels[i]);
        }
        // Runs after a failed Init as well, so the object is freed either way.
        if (object) {
            object->Release();
            delete object;
        }
    }
    if (!m_pGFXMan)
        return;
    for (const char* file : kPreloadEffects) {
        Y3DGraphicsFX* effect = m_pGFXMan->CreateGFXFromFile(file);
        // The effect was never started, so it can go straight back without the Stop that
        // CSRBullet::Release makes first for an active one.
        if (effect)
            m_pGFXMan->ReleaseGFX(effect);
    }
}
