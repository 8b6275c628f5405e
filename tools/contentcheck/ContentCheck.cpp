/*
 * Checks a program folder by loading its content with the game's own readers and by testing it
 * against rules and tables kept here. Run enters the folder, opens the package, copies its keys
 * into m_keys, runs the single checks and returns to the starting directory. CheckTuning has to
 * precede CheckScenes, since the level count it leaves in m_levels decides which scene sections
 * are looked up. CheckModels and CheckBoxes each set up a small engine and switch the global run
 * mode meanwhile. Findings are kept as problems, warnings and notes, and only problems make Run
 * return false.
 */
#include "tools/contentcheck/ContentCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "base/FIniFile.h"
#include "base/YFile.h"
#include "base/YLogFile.h"
#include "base/YFileImage.h"
#include "base/YFilePackage.h"
#include "base/YScriptFile.h"
#include "framework/CSceneConfig.h"
#include "game/CSRAI.h"
#include "media/YMWaveFile.h"
#include "platform/core/Crt.h"
#include "platform/core/Paths.h"
#include "platform/d3dx/ImageDecoder.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DRenderOptions.h"
#include "render/Y3DTextureMan.h"
#include "render/Y3DVertex.h"
#include "framework/GameUtil.h"
#include "scene/Y3DESP.h"
#include "scene/Y3DFrame.h"
#include "scene/Y3DGFXMan.h"
#include "scene/Y3DBillBoard.h"
#include "scene/Y3DGraphicsFX.h"
#include "scene/Y3DSuperDecal.h"
#include "scene/Y3DSuperSpray.h"
#include "scene/Y3DMesh.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"
#include "scene/Y3DMoxMan.h"
#include "tools/contentkit/ContentText.h"
#include "tools/contentkit/Image.h"

namespace content {

namespace {

// Used when the options name no package, so it has to agree with the name under which the content
// build writes its own.
const char kPackageName[] = "Pellowick_EN_1.pck";

// The models the game loads, with the group actions it plays on them.
struct RequiredModel {
    const char* file;  // in Models
    // May be empty: the model must then exist and load, but no group action is looked up on it.
    std::vector<const char*> groups;
};

// The names are spelled as GBK bytes, so matching them against the model files does not depend on
// the encoding of this source file.
#define G_MOVE "[\xD4\xCB\xB6\xAF]"                  // [运动]
#define G_HIT "[\xBB\xF7\xD6\xD0]"                   // [击中]
#define G_FALL "[\xCF\xC2\xC2\xE4]"                  // [下落]
#define G_REST "[\xCC\xC9\xCD\xA3]"                  // [躺停]
#define G_FIRE "[\xBF\xAA\xBB\xF0]"                  // [开火]

// CheckRequiredFiles tests that these are present, and CheckModels looks up their group actions. A
// model in the package that is not listed here is still loaded and checked, just without the group
// actions.
const RequiredModel kModels[] = {
    {"\xC9\xA1\xB1\xF8\xC0\xC7.mod",  // 伞兵狼.mod
     {"[\xBF\xAA\xC9\xA1\xCF\xC2\xC2\xE4]",   // [开伞下落]
      "[\xBF\xAA\xC9\xA1\xC2\xE4\xB5\xD8]",    // [开伞落地]
      "[\xBB\xF7\xB1\xD0\xCF\xC2\xC2\xE4]",    // [击毙下落]
      "[\xBB\xF7\xB1\xD0\xCB\xA4\xB5\xD8]",    // [击毙摔地]
      "[\xBB\xF7\xC9\xA1\xCF\xC2\xC2\xE4]",    // [击伞下落]
      "[\xBB\xF7\xC9\xA1\xCB\xA4\xB5\xD8]",    // [击伞摔地]
      "[\xCE\xB4\xBF\xAA\xC9\xA1]"}},           // [未开伞]
    {"\xBF\xD5\xBD\xB5\xC9\xA1\xB1\xF8\xD3\xC3\xB7\xC9\xBB\xFA.mod",  // 空降伞兵用飞机.mod
     {G_MOVE, G_HIT, G_FALL}},
    {"\xD6\xB1\xC9\xFD\xBB\xFA.mod", {G_MOVE, G_HIT, G_FALL}},          // 直升机.mod
    {"\xC3\xF1\xBA\xBD\xB7\xC9\xBB\xFA.mod", {G_MOVE, G_HIT, G_FALL}},  // 民航飞机.mod
    {"\xCF\xB2\xC8\xB5\xD6\xED.mod", {G_MOVE, G_HIT, G_REST}},          // 喜鹊猪.mod
    {"\xBF\xD7\xC8\xB8\xBC\xA6.mod", {G_MOVE, G_HIT, G_REST}},          // 孔雀鸡.mod
    {"\xD6\xED\xBB\xAC\xCF\xE8\xBB\xFA.mod", {G_MOVE, G_HIT, G_REST}},  // 猪滑翔机.mod
    // 弹药箱_普通弹.mod, 弹药箱_速射弹.mod, 弹药箱_开火弹.mod
    {"\xB5\xAF\xD2\xA9\xCF\xE4_\xC6\xD5\xCD\xA8\xB5\xAF.mod", {G_MOVE, G_HIT}},
    {"\xB5\xAF\xD2\xA9\xCF\xE4_\xCB\xD9\xC9\xE4\xB5\xAF.mod", {G_MOVE, G_HIT}},
    {"\xB5\xAF\xD2\xA9\xCF\xE4_\xBF\xAA\xBB\xF0\xB5\xAF.mod", {G_MOVE, G_HIT}},
    {"\xC6\xD5\xCD\xA8\xC5\xDA.mod", {G_FIRE}},                          // 普通炮.mod
    {"\xCB\xD9\xC9\xE4\xC5\xDA.mod", {G_FIRE}},                          // 速射炮.mod
    {"\xC5\xDA\xCC\xA8.mod", {G_FIRE}},                                  // 炮台.mod
    {"\xC5\xDA\xCC\xA8\xB5\xD7\xD7\xF9.mod", {}},                        // 炮台底座.mod
    // 触地爆炸辅助物体.mod
    {"\xB4\xA5\xB5\xD8\xB1\xAC\xD5\xA8\xB8\xA8\xD6\xFA\xCE\xEF\xCC\xE5.mod",
     {G_FIRE}},
    {"\xC5\xDA\xB5\xAF.mod", {}},  // 炮弹.mod
};

// One literal is split before "A.gfx" because A is a hex digit: joined to the text before it, it
// would be read as part of the \xA8 escape.
const char* const kPackageFiles[] = {
    "AI\\AI.txt",
    "Models\\Scenes\\Scenes.txt",
    "Gfx\\gfxlist.txt",
    "Gfx\\SmokeTail.gfx",
    "Gfx\\\xB5\xAF\xB9\xEC\xBC\xA3.gfx",  // 弹轨迹.gfx
    "Gfx\\\xB1\xAC\xD5\xA8" "A.gfx",      // 爆炸A.gfx
    "Gfx\\Textures\\100.tga",
    "Gfx\\Textures\\200.tga",
    "Gfx\\Textures\\300.tga",
    "Gfx\\Textures\\400.tga",
    "Gfx\\Textures\\-400.tga",
    "Textures\\MissingTex.bmp",
    "Surfaces\\Images\\ammopost.tga",
    "Surfaces\\Images\\noammopost.tga",
    "Surfaces\\Images\\radarback.tga",
    "Surfaces\\Images\\radarview.tga",
    "Surfaces\\Images\\life.tga",
    "Surfaces\\Images\\point.tga",
    "Surfaces\\Images\\sceneprompt.tga",
    "Surfaces\\Images\\bonusprompt.tga",
    "Surfaces\\Images\\deadwolf.tga",
    "Surfaces\\Images\\landwolf.tga",
    "Surfaces\\Images\\deadplane.tga",
    "Surfaces\\Images\\leftplane.tga",
    "Surfaces\\Images\\chaingunpost.tga",
    "Surfaces\\Images\\shotgunpost.tga",
    "Surfaces\\Images\\bombgunpost.tga",
    "Surfaces\\Images\\musthit.tga",
    "Surfaces\\Images\\char32.tga",
    "Surfaces\\Images\\number24.tga",
    "Surfaces\\help_page1.bmp",
    "Surfaces\\help_page2.bmp",
    "Surfaces\\about_page1.tga",
    "Sounds\\fire_01.wav",
    "Sounds\\fire_02.wav",
    "Sounds\\fire_03.wav",
    "Sounds\\p_idle.wav",
    "Sounds\\Music\\menupop.wav",
    "Sounds\\Music\\menu.wav",
    "Sounds\\Music\\action.wav",
    "Sounds\\Music\\end.wav",
    "Sounds\\Music\\victory.wav",
    "Sounds\\Music\\victoryall.wav",
    "Sounds\\Music\\again.wav",
    "Sounds\\Music\\background_01.wav",
    "Sounds\\Music\\background_02.wav",
    "Sounds\\Music\\background_03.wav",
    "Sounds\\Music\\background_04.wav",
    "Sfx\\aircraft_fly.wav",
    "Sfx\\heli_fly.wav",
    "Sfx\\airbus_fly.wav",
    "Sfx\\air_hit_01.wav",
    "Sfx\\air_hit_02.wav",
    "Sfx\\air_hit_03.wav",
    "Sfx\\air_hit_04.wav",
    "Sfx\\air_hit_05.wav",
    "Sfx\\air_explo_01.wav",
    "Sfx\\air_explo_02.wav",
    "Sfx\\air_explo_03.wav",
    "Sfx\\air_drop_01.wav",
    "Sfx\\air_drop_02.wav",
    "Sfx\\air_drop_03.wav",
    "Sfx\\air_drop_04.wav",
    "Sfx\\air_fall.wav",
    "Sfx\\w_happy_01.wav",
    "Sfx\\w_happy_02.wav",
    "Sfx\\w_drop.wav",
    "Sfx\\w_openpara_01.wav",
    "Sfx\\w_openpara_02.wav",
    "Sfx\\w_hit_01.wav",
    "Sfx\\w_hit_02.wav",
};

// Images the head-up display cuts into cells: their sizes are fixed.
const struct {
    const char* key;
    int width, height;
} kGridImages[] = {
    {"Surfaces\\Images\\char32.tga", 256, 256},
    {"Surfaces\\Images\\number24.tga", 220, 24},
};

// These are loose files beside the package, so they have forward slashes and are read with
// ReadLoose, not looked up as keys.
const char* const kMusic[] = {"Sounds/Music/main.wav", "Sounds/Music/background.wav"};

struct RequiredWindow {
    const char* file;  // in ini
    const char* section;
    // Each name is a section of the same file, holding the button's image, rectangles and state
    // items.
    std::vector<const char*> buttons;
    std::vector<const char*> edits;
};

const RequiredWindow kWindows[] = {
    {"mainmenu.ini", "mainwnd", {"newgame", "continue", "topscore", "about", "help", "exit"}, {}},
    {"optiondlg.ini", "optionwnd",
     {"newgame", "topscore", "about", "help", "exit", "resume"}, {}},
    {"scoreboard.ini", "scoreboard", {"okbtn"}, {}},
    {"inputname.ini", "inputname", {"okbtn"}, {"name_edit"}},
    {"statisticdlg.ini", "statisticwnd", {"okbtn"}, {}},
    {"helpdlg.ini", "helpwnd", {"okbtn"}, {}},
    {"aboutdlg.ini", "aboutwnd", {"okbtn"}, {}},
    {"windlg.ini", "winwnd", {"okbtn"}, {}},
    {"jumpscenedlg.ini", "jumpscenewnd", {"uparrow", "downarrow", "okbtn"}, {}},
    {"passscenedlg.ini", "passwnd", {"okbtn"}, {}},
    {"redoscenedlg.ini", "redownd", {"okbtn"}, {}},
    {"losedlg.ini", "losewnd", {"okbtn"}, {}},
};

// Only s is lowered, so the tail must be passed in lower case; StartsWith below lowers both sides.
bool EndsWith(const std::string& s, const char* tail)
{
    size_t n = strlen(tail);
    return s.size() >= n && Lower(s.substr(s.size() - n)) == tail;
}

bool StartsWith(const std::string& s, const char* head)
{
    size_t n = strlen(head);
    return s.size() >= n && Lower(s.substr(0, n)) == Lower(head);
}

// Reads four bytes, lowest first: 10 00 00 00 in hex gives 16. Each char passes through uint8_t
// because a signed char of 0x80 or more would spread its sign over the upper bits. The caller must
// make sure that at + 3 lies inside the string.
uint32_t U32(const std::string& b, size_t at)
{
    return (uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

uint16_t U16(const std::string& b, size_t at)
{
    return (uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8);
}

// The file classes open package entries by a path below the work directory, so a key gets that
// prefix before it is handed to them.
std::string WorkPath(const char* key)
{
    return std::string(GetWorkDir()) + "\\" + key;
}

// The scene section reader of the game, with its extra model keyword.
class SceneConfigCheck : public CSceneConfig {
public:
    std::vector<std::string> Models;
    // Takes the "model" lines out before the base class sees them and collects their file names
    // for CheckScenes. Returning true marks the command as handled; all other commands go to the
    // base reader.
    bool ParseConfigCommand(YScriptFile* script) override
    {
        if (_stricmp(script->m_szToken, "model") == 0) {
            if (script->GetNextToken(false))
                Models.push_back(script->m_szToken);
            script->SkipLine();
            return true;
        }
        return CSceneConfig::ParseConfigCommand(script);
    }
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

} // namespace

ContentChecker::ContentChecker(ContentCheckOptions options) : m_options(std::move(options))
{
    // With Root "a" the default becomes the package name below "a/". The path may stay relative,
    // as Run joins it to the starting directory.
    if (m_options.Package.empty())
        m_options.Package = m_options.Root + "/" + kPackageName;
}

void ContentChecker::Problem(const std::string& file, const std::string& what,
                             const std::string& why)
{
    m_problems.push_back({file, what, why});
}

void ContentChecker::Warning(const std::string& file, const std::string& what,
                             const std::string& why)
{
    m_warnings.push_back({file, what, why});
}

// Only checks that report through here are eased by AllowMissing. A scene or window that names an
// absent file is still a Problem, because there existing content refers to it.
void ContentChecker::Missing(const std::string& file, const std::string& what)
{
    if (m_options.AllowMissing)
        m_notes.push_back({file, what, "missing"});
    else
        Problem(file, what, "missing");
}

// Asks the package index without reading any data. With no package open the answer is false.
bool ContentChecker::HasEntry(const std::string& key)
{
    YFilePackageEntry entry;
    int index = 0;
    return g_pFilePackage && g_pFilePackage->FindFile(key.c_str(), &entry, &index);
}

// Collects the entry in pieces of up to 64 KB until a read brings no more bytes. When the entry
// does not open, data keeps its old content.
bool ContentChecker::ReadEntry(const std::string& key, std::string* data)
{
    YFileImage image;
    if (!image.Open(WorkPath(key.c_str()).c_str(), YFILE_READ | YFILE_BINARY))
        return false;
    data->clear();
    char chunk[65536];
    DWORD n = 0;
    image.ResetPointer();
    while (image.Read(chunk, sizeof chunk, &n) && n > 0)
        data->append(chunk, n);
    image.Close();
    return true;
}

bool ContentChecker::ReadLoose(const std::string& path, std::string* data)
{
    std::ifstream f(path, std::ios::binary);  // Run works inside the program folder
    if (!f)
        return false;
    std::stringstream ss;
    ss << f.rdbuf();
    *data = ss.str();
    return true;
}

bool ContentChecker::Run()
{
    // Results of an earlier call are dropped, so one checker can be run again.
    m_problems.clear();
    m_notes.clear();
    m_warnings.clear();
    // The starting directory is kept for two uses: to complete a relative package path and to
    // return at the end.
    char cwd[MAX_PATH] = "";
    GetCurrentDirectory(sizeof cwd, cwd);
    m_keys.clear();
    m_levels = 0;
    if (!SetCurrentDirectory(m_options.Root.c_str())) {
        Problem(m_options.Root, "program folder", "can not enter it");
        return false;
    }
    // The open package is a global that the readers share, so one left open from before is closed
    // first.
    CloseFilePackage();
    InitializeFileModule(false);
    std::string package = m_options.Package;
    // The directory has changed by now, so a relative path must be tied to the old one: started in
    // /work, "a/x.pck" becomes "/work/a/x.pck".
    if (package[0] != '/')
        package = std::string(cwd) + "/" + package;
    if (!OpenFilePackage(package.c_str())) {
        Problem(m_options.Package, "package", "does not open as a package");
    } else {
        for (int i = 0; i < g_pFilePackage->m_nCount; i++)
            m_keys.push_back(g_pFilePackage->m_pEntries[i].szName);
        // Comes first and reports absent files, which lets the later checks return quietly when
        // their file does not open.
        CheckRequiredFiles();
        CheckTuning();
        CheckScenes();
        CheckEffectList();
        CheckImages();
        CheckSounds();
        CheckModels();
        CheckBoxes();
    }
    // Runs even when the package did not open, because the descriptions are loose files; images
    // they name are then reported as missing.
    CheckWindows();
    CloseFilePackage();
    FinalizeFileModule();
    SetCurrentDirectory(cwd);
    return m_problems.empty();
}

void ContentChecker::CheckRequiredFiles()
{
    for (const char* key : kPackageFiles)
        if (!HasEntry(key))
            Missing(key, "a file the game loads");
    for (const RequiredModel& m : kModels)
        if (!HasEntry(std::string("Models\\") + m.file))
            Missing(std::string("Models\\") + m.file, "a model the game loads");
    // Only the success of the read matters here; the content is looked at by CheckSounds and
    // CheckWindows.
    std::string data;
    for (const char* path : kMusic)
        if (!ReadLoose(path, &data))
            Missing(path, "a music stream the game plays");
    for (const RequiredWindow& w : kWindows)
        if (!ReadLoose(std::string("ini/") + w.file, &data))
            Missing(std::string("ini/") + w.file, "a window description (fatal when missing)");
}

// Goes through the script twice. The first pass reads tokens to find unknown and absent keywords
// and the raw divisors; the second loads the file through CSRAI and tests the values the game
// would work with.
void ContentChecker::CheckTuning()
{
    const char* key = "AI\\AI.txt";
    YFileImage image;
    if (!image.Open(WorkPath(key).c_str(), YFILE_READ | YFILE_TEXT))
        return;
    YScriptFile script;
    if (!script.Load(&image)) {
        Problem(key, "tuning script", "does not load");
        return;
    }
    // The two "every n levels" values divide; the tuning rules replace a 0 by 1, so they are
    // read here as written.
    const struct {
        const char* keyword;
        const char* what;
    } divisors[] = {
        // 过几关增加一次干扰物的出现概率
        {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xB8\xC9\xC8\xC5\xCE\xEF"
         "\xB5\xC4\xB3\xF6\xCF\xD6\xB8\xC5\xC2\xCA",
         "distractor chance every n levels"},
        // 过几关增加一次落地伞兵狼数量
        {"\xB9\xFD\xBC\xB8\xB9\xD8\xD4\xF6\xBC\xD3\xD2\xBB\xB4\xCE\xC2\xE4\xB5\xD8\xC9\xA1"
         "\xB1\xF8\xC0\xC7\xCA\xFD\xC1\xBF",
         "landed wolves every n levels"},
    };
    // Holds an entry only for a divisor that occurs in the file, and the last value wins if a
    // keyword is repeated.
    std::map<std::string, int> divisorValues;
    std::vector<bool> seen((size_t)CSRAI::GetKeywordCount(), false);
    while (script.GetNextToken(true)) {
        // Kept so that the end of the loop can tell whether reading the values has moved the
        // script on to another line. Messages add 1 because the count starts at 0.
        int line = script.m_nLine;
        bool known = false;
        for (int i = 0; i < CSRAI::GetKeywordCount(); i++)
            if (_stricmp(script.m_szToken, CSRAI::GetKeyword(i)) == 0) {
                seen[(size_t)i] = known = true;
                break;
            }
        if (!known)
            Problem(key, Format("line %d", line + 1),
                    "unknown keyword [" + std::string(script.m_szToken) + "]");
        // A keyword without a value is stored as 0, and atoi also gives 0 for text that is no
        // number, so both fail the test for at least 1 below.
        for (const auto& d : divisors)
            if (_stricmp(script.m_szToken, d.keyword) == 0)
                divisorValues[d.what] = script.GetNextToken(false) ? atoi(script.m_szToken) : 0;
        // Uses up the remaining values of the line, so that the next round begins at a keyword and
        // does not take a value for one.
        while (script.GetNextToken(false)) {
        }
        // Skips only while the reader is still on the keyword's line and text remains. Once it has
        // moved on, a skip would swallow the next line's keyword unread.
        if (script.m_nLine == line && script.m_pCurrent && script.m_pCurrent < script.m_pEnd)
            script.SkipLine();
    }
    script.Close();
    image.Close();
    for (int i = 0; i < CSRAI::GetKeywordCount(); i++)
        if (!seen[(size_t)i])
            Problem(key, "keyword [" + std::string(CSRAI::GetKeyword(i)) + "]", "missing");

    // A fresh object loads the file by the game's rules, so the values below are the ones in force
    // after any correction those rules make.
    CSRAI ai;
    if (!ai.Init(WorkPath(key).c_str())) {
        Problem(key, "tuning script", "the tuning rules do not load it");
        return;
    }
    const TuningParams& p = ai.m_Params;
    if (p.nLevelCount < 1)
        Problem(key, "number of levels", "must be at least 1");
    for (const auto& [what, value] : divisorValues)
        if (value < 1)
            Problem(key, what, Format("%d; must be at least 1 (it divides)", value));
    if (p.nParachuteTime < SRAI_MIN_PARACHUTE_TIME)
        Problem(key, "parachute time", Format("%d is below %d", p.nParachuteTime,
                                              SRAI_MIN_PARACHUTE_TIME));
    // Set last, so after an early return it is still the 0 from Run, and CheckScenes then looks at
    // the bonus section alone.
    m_levels = p.nLevelCount;
}

void ContentChecker::CheckScenes()
{
    const char* key = "Models\\Scenes\\Scenes.txt";
    YFileImage image;
    if (!image.Open(WorkPath(key).c_str(), YFILE_READ | YFILE_TEXT))
        return;
    YScriptFile script;
    if (!script.Load(&image)) {
        Problem(key, "scene list", "does not load");
        return;
    }
    std::vector<std::string> sections;
    // Three levels give Scene_0, Scene_1 and Scene_2, followed by the bonus section. The cap of
    // 1000 keeps a wildly large level count from producing endless lookups.
    for (int i = 0; i < m_levels && i < 1000; i++)
        sections.push_back(Format("Scene_%d", i));
    sections.push_back("Scene_Bonus");
    // Shared by all sections and keyed in lower case, so a file used by several scenes is reported
    // once, under the first section that names it.
    std::map<std::string, bool> checked;
    for (const std::string& name : sections) {
        SceneConfigCheck config;
        // Each section is searched from the top of the script, so the sections may stand there in
        // any order.
        script.Rewind();
        if (!config.ParseConfigFile(&script, name.c_str())) {
            Problem(key, "section " + name, "missing");
            continue;
        }
        // emplace tells whether the name is new, and only a new name is looked up in the package.
        // This includes names that were found, which saves repeated lookups.
        auto need = [&](const std::string& file, const char* what) {
            if (checked.emplace(Lower(file), true).second && !HasEntry(file))
                Problem(file, std::string(what) + " of " + name, "missing");
        };
        if (!config.m_szBuildingName[0])
            Problem(key, "section " + name, "names no building");
        else
            need(config.m_szBuildingName, "building");
        if (!config.m_szESPName[0]) {
            Problem(key, "section " + name, "names no collision world");
        } else {
            need(config.m_szESPName, "collision world");
            // need has just entered the plain name, so a second test with the same key would find
            // it taken. The added newline makes a separate key, and each collision world gets its
            // ground test once however many scenes share it.
            if (HasEntry(config.m_szESPName) && checked.emplace(Lower(config.m_szESPName) +
                                                                    "\n", true).second)
                CheckGround(config.m_szESPName);
        }
        // The six faces are the sky name with "00" to "05" before its extension.
        for (int i = 0; config.m_szSkyName[0] && i < 6; i++) {
            // For i = 2 the suffix is "02", so "day.tga" leads to "day02.tga". The loop condition
            // also tests the sky name, so a scene without a sky asks for no faces.
            const char suffix[3] = {'0', (char)('0' + i), 0};
            char face[MAX_PATH];
            InsertFileSuffix(config.m_szSkyName, suffix, face);
            need(std::string("Textures\\Sky\\") + face, "sky face");
        }
        for (const std::string& model : config.Models)
            need("Models\\" + model, "scene model");
    }
    script.Close();
}

// Casts 81 rays straight down and sums up the misses in a single problem, since a hole in the
// ground would otherwise fill the report with one entry per ray.
void ContentChecker::CheckGround(const std::string& key)
{
    Y3DESP esp;
    if (!esp.Load(WorkPath(key.c_str()).c_str())) {
        Problem(key, "collision world", "does not load");
        return;
    }
    // The game's ground test over a grid inside the world's rectangle: from 200 down by 500.
    int misses = 0;
    std::string first;
    for (int i = 0; i < 9; i++)
        for (int j = 0; j < 9; j++) {
            // The nine steps run from 5% to 95% of the side, which keeps the rays off the border.
            // For a side from 0 to 1000, i = 0 gives 50, i = 4 gives 500 and i = 8 gives 950.
            // Index 0 of the rectangle is x and index 1 is z.
            float x = esp.m_vRectMins[0] + (esp.m_vRectMaxs[0] - esp.m_vRectMins[0]) *
                                               (0.05f + 0.9f * (float)i / 8.0f);
            float z = esp.m_vRectMins[1] + (esp.m_vRectMaxs[1] - esp.m_vRectMins[1]) *
                                               (0.05f + 0.9f * (float)j / 8.0f);
            // Ground is found only if it lies between the heights 200 and -300.
            Y3DVector3 start(x, 200, z), delta(0, -1, 0);
            Y3DRayTraceResult result;
            memset(&result, 0, sizeof result);
            if (!esp.RayTrace(&result, &start, &delta, 500)) {
                // misses is 0 just at the first miss, so that point is kept as the example while
                // the later ones are only counted.
                if (!misses++)
                    first = Format("(%.1f, %.1f)", x, z);
            }
        }
    if (misses)
        Problem(key, "ground", Format("%d of 81 downward rays hit nothing, first at %s", misses,
                                      first.c_str()));
    esp.Release();
}

namespace {

template <typename T, typename F>
void ForEach(const YLinkedList& list, F f)
{
    // Nothing checks the cast below, so T must be the type the list really holds. The next node is
    // read after f returns, which means that f must not remove the current one.
    for (YLinkedListNode* n = list.First(); n && n != list.End(); n = n->m_pNext)
        f((T*)n->m_pData);
}

} // namespace

void ContentChecker::CheckModels()
{
    // The engine's model and frame caches on a device of the no-render run mode: frames,
    // boxes, actions and events load as in the game, meshes are read and dropped.
    int runMode = g_Y3DRunMode;
    // The mode is a global, so both ways out of this method put the old value back.
    g_Y3DRunMode = Y3D_RUNMODE_NORENDER;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format = {true, 800, 600, D3DFMT_X8R8G8B8, D3DFMT_D16};
    Y3DMoxMan frames;
    Y3DModelMan models;
    if (!device.Init(&engine, nullptr, &format, D3DDEVTYPE_HAL, false, false) ||
        !frames.Init(&device) || !models.Init(&device)) {
        Problem("Models", "models", "the no-render device does not start");
        g_Y3DRunMode = runMode;
        return;
    }
    Y3DGFXMan effects;
    effects.Init(&device);
    engine.m_pY3DDevice = &device;
    engine.m_pY3DMoxMan = &frames;
    engine.m_pY3DModelMan = &models;
    engine.m_pY3DGFXMan = &effects;
    // Keyed by the lower-case package key, so a package that spells a model's name in another case
    // still gets its group actions checked.
    std::map<std::string, const RequiredModel*> required;
    for (const RequiredModel& r : kModels)
        required[Lower(std::string("Models\\") + r.file)] = &r;
    for (const std::string& key : m_keys) {
        if (!EndsWith(key, ".mod") || !StartsWith(key, "Models\\"))
            continue;
        std::string data;
        // Tested before loading, because such a file would come back from the loader as an empty
        // model and not as a failure. An entry shorter than four bytes compares unequal and goes
        // on to the loader.
        if (ReadEntry(key, &data) && data.compare(0, 4, "MOXB") == 0) {
            Problem(key, "model", "binary header: the game loads it as an empty model");
            continue;
        }
        // Seven is the length of "Models\", which the test above has found at the start; the model
        // manager takes names below that folder.
        std::string name = key.substr(7);
        Y3DModel* model = nullptr;
        if (!models.LoadModelFile(name.c_str(), &model, false) || !model) {
            Problem(key, "model", "the model loader refuses it (see Logs)");
            continue;
        }
        auto it = required.find(Lower(key));
        // An action must exist and also have at least one element. Models outside the table skip
        // this loop.
        if (it != required.end())
            for (const char* group : it->second->groups) {
                Y3DModelGroupAction* g = model->FindGroupAction(group, nullptr);
                if (!g)
                    Problem(key, std::string("group action ") + group, "missing (the game plays it)");
                else if (g->Count < 1)
                    Problem(key, std::string("group action ") + group, "has no element");
            }
        if (model->m_FrameOBBs.GetCount() == 0)
            Problem(key, "named boxes", "none: bullets can never hit it, culling has no box");
        // A child frame may have as many animation frames as the model, or a single one. In a
        // model of 30 frames, children with 30 or 1 pass and one with 20 is reported.
        ForEach<Y3DFrame>(model->m_ChildFrames, [&](Y3DFrame* f) {
            if (f->m_nMaxFrameCount != model->m_nFrameCount && f->m_nMaxFrameCount != 1)
                Problem(key, std::string("child frame ") + f->GetName(),
                        Format("%d frames, the model has %d", f->m_nMaxFrameCount,
                               model->m_nFrameCount));
        });
        // An event names two things that must exist: a frame inside this model and an effect file
        // in the package. Each is reported on its own, so one event can give two problems.
        ForEach<Y3DModelGFXEvent>(model->m_GFXEvents, [&](Y3DModelGFXEvent* e) {
            if (!model->FindChildFrame(e->FrameName, nullptr))
                Problem(key, Format("GFX event at frame %d", e->Frame),
                        std::string("no frame [") + e->FrameName + "] (the model fails to load)");
            if (!HasEntry(std::string("Gfx\\") + e->GfxFile))
                Problem(key, Format("GFX event at frame %d", e->Frame),
                        std::string("no effect Gfx\\") + e->GfxFile);
        });
        ForEach<Y3DModelSFXEvent>(model->m_SFXEvents, [&](Y3DModelSFXEvent* e) {
            if (!HasEntry(std::string("Sfx\\") + e->SfxFile))
                Problem(key, Format("SFX event at frame %d", e->Frame),
                        std::string("no sound Sfx\\") + e->SfxFile + " (the event is dropped)");
        });
        // Given back before the next key, so the models are held one at a time.
        models.ReleaseModel(&model);
    }
    // Done here to borrow the device while it is up. The call changes the run mode for its own
    // work and restores it before returning.
    CheckEffects(&device);
    // The managers were initialised with the device, so they are released before it.
    models.Release();
    effects.Release();
    engine.m_pY3DGFXMan = nullptr;
    frames.Release();
    device.Release();
    g_Y3DRunMode = runMode;
}

namespace {

// How far p lies outside the box (0 inside): the largest excess along the box's axes.
float OutsideOBB(const Y3DOBB& box, const Y3DVector3& p)
{
    const Y3DVector3 d = p - box.Center;
    const Y3DVector3 ext[3] = {box.ExtX, box.ExtY, box.ExtZ};
    float worst = 0;
    for (int i = 0; i < 3; i++) {
        // The extent vectors carry both direction and half size. With ExtX = (2, 0, 0) and p lying
        // 5 along x from the centre, the excess is 5 - 2 = 3.
        float half = sqrtf(VecDot(ext[i], ext[i]));
        // A flat box has an extent of about zero, which gives no direction. The axis is then taken
        // from the cross product of the other two, so the distance from the plane still counts.
        Y3DVector3 axis = half > 1e-6f ? ext[i] * (1.0f / half)
                                       : VecNormalize(VecCross(ext[(i + 1) % 3], ext[(i + 2) % 3]));
        float excess = fabsf(VecDot(d, axis)) - half;
        // worst starts at 0, so the negative values of a point inside are ignored. The result is
        // the largest excess on one axis, not the true distance: 3 out on one axis and 4 on
        // another gives 4, not 5.
        if (excess > worst)
            worst = excess;
    }
    return worst;
}

// Each frame of the tree with its world transform at a pose, as the frame's update places it.
template <typename F>
void ForEachPlacedFrame(const YLinkedList& frames, const Y3DMatrix4& parent, int pose, F f)
{
    // Parents are handled before their children, whose transforms build on world. The callback is
    // copied at each level of the recursion, so it has to keep its results in variables captured
    // by reference.
    ForEach<Y3DFrame>(frames, [&](Y3DFrame* frame) {
        Y3DMatrix4 world = parent;
        // A frame without matrices takes over its parent's transform. The pose wraps around the
        // frame's own count, so a frame with a single matrix keeps it at every pose.
        if (frame->m_nFrameCount > 0 && frame->m_pFrameTMs)
            world = frame->m_pFrameTMs[pose % frame->m_nFrameCount] * parent;
        f(frame, world);
        ForEachPlacedFrame(frame->m_ChildFrames, world, pose, f);
    });
}

} // namespace

void ContentChecker::CheckBoxes()
{
    // Bullets hit a model only through its named boxes, so every vertex the player sees must
    // lie in one of them. The no-render run mode drops the vertices: here the models load in
    // the play mode on a no-render device, which keeps them and draws nothing.
    int runMode = g_Y3DRunMode;
    g_Y3DRunMode = 0;
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DDeviceFormat format = {true, 800, 600, D3DFMT_X8R8G8B8, D3DFMT_D16};
    // The device starts without rendering although the global mode is the play mode; the pair of
    // settings is what makes the meshes keep their vertices.
    device.InitNoRender(&engine, nullptr, &format, D3DDEVTYPE_HAL, false);
    engine.m_pY3DDevice = &device;
    Y3DTextureMan textures;
    Y3DMoxMan frames;
    Y3DModelMan models;
    Y3DGFXMan effects;
    textures.Init(&device);
    frames.Init(&device);
    models.Init(&device);
    effects.Init(&device);
    engine.m_pY3DTextureMan = &textures;
    engine.m_pY3DMoxMan = &frames;
    engine.m_pY3DModelMan = &models;
    engine.m_pY3DGFXMan = &effects;
    for (const std::string& key : m_keys) {
        if (!EndsWith(key, ".mod") || !StartsWith(key, "Models\\"))
            continue;
        Y3DModel* model = nullptr;
        // The models are loaded anew by this method's own manager, as those of CheckModels were
        // released there and had no vertices.
        if (!models.LoadModelFile(key.substr(7).c_str(), &model, false) || !model) {
            Problem(key, "named boxes", "the model does not load with its vertices (see Logs)");
            continue;
        }
        if (model->m_FrameOBBs.GetCount() == 0) {
            models.ReleaseModel(&model);
            continue;  // reported by CheckModels
        }
        // The worst vertex over the animation (at most 32 poses), with a tolerance of 1% of
        // the largest box for boxes fitted to the faces.
        int poses = model->m_nFrameCount > 1 ? model->m_nFrameCount : 1;
        // Rounding up keeps the number of poses at 32 or fewer: 100 frames give a step of 4 and 25
        // poses, 33 frames a step of 2 and 17 poses.
        int step = poses > 32 ? (poses + 31) / 32 : 1;
        int outside = 0, total = 0;
        float worst = 0, size = 0;
        std::string where;
        for (int pose = 0; pose < poses; pose += step) {
            // Each pose takes two walks over the tree. The first notes where every frame stands,
            // so that the boxes can be moved with their frames; the second tests the vertices, for
            // which all boxes must already be in place.
            std::map<Y3DFrame*, Y3DMatrix4> placed;
            ForEachPlacedFrame(model->m_ChildFrames, Mat4Identity(), pose,
                               [&](Y3DFrame* frame, const Y3DMatrix4& world) {
                                   placed[frame] = world;
                               });
            std::vector<Y3DOBB> boxes;
            ForEach<Y3DModelFrameOBB>(model->m_FrameOBBs, [&](Y3DModelFrameOBB* b) {
                auto it = placed.find(b->pFrame);
                // A box whose frame is not in the tree has no position and is left out.
                if (it == placed.end())
                    return;
                boxes.push_back(TransformOBB(b->FrameBox.Box, it->second));
                // Keeps the greatest length of a box's Extents vector over all boxes and poses,
                // from which the tolerance below is worked out.
                size = std::max(size, sqrtf(VecDot(boxes.back().Extents, boxes.back().Extents)));
            });
            ForEachPlacedFrame(model->m_ChildFrames, Mat4Identity(), pose,
                               [&](Y3DFrame* frame, const Y3DMatrix4& world) {
                ForEach<Y3DMesh>(frame->m_Meshes, [&](Y3DMesh* mesh) {
                    if (!mesh->m_ppVertexSets || mesh->m_nFrameCount < 1)
                        return;
                    // Meshes can have a vertex set per animation frame; the pose wraps around
                    // their own count, as it does for the frame matrices.
                    const Y3DVertex* v = mesh->m_ppVertexSets[pose % mesh->m_nFrameCount];
                    for (int i = 0; i < mesh->m_nVertCount; i++) {
                        Y3DVector3 p = VecMulMatrix(Y3DVector3(v[i].x, v[i].y, v[i].z), world);
                        // The minimum over the boxes measures how far the vertex is from the box
                        // that comes closest, and lying in one box is enough for 0. If no box was
                        // placed the huge start value stays and the vertex counts as outside.
                        float out = 1e30f;
                        for (const Y3DOBB& b : boxes)
                            out = std::min(out, OutsideOBB(b, p));
                        // Counts a vertex once per pose, so 200 vertices over 25 poses make a
                        // total of 5000.
                        total++;
                        if (out <= 0)
                            continue;
                        outside++;
                        if (out > worst) {
                            worst = out;
                            where = Format("frame [%s] at pose %d, (%.2f, %.2f, %.2f)",
                                           frame->GetName(), pose, p.x, p.y, p.z);
                        }
                    }
                });
            });
        }
        // For a size of 10 the limit is 0.101; the small constant still leaves room for rounding
        // when the boxes are tiny. Only the worst vertex is held against the limit, while the
        // reported count includes those that are out by less. As a warning it does not fail Run.
        if (worst > 0.01f * size + 1e-3f)
            Warning(key, "named boxes",
                    Format("%d of %d visible vertices lie outside every box (bullets pass "
                           "through there), the farthest %.2f out: %s",
                           outside, total, worst, where.c_str()));
        models.ReleaseModel(&model);
    }
    models.Release();
    effects.Release();
    frames.Release();
    textures.Release();
    device.Release();
    g_Y3DRunMode = runMode;
}

namespace {

// An effect ends when every element ends: a spray needs an emission end or a display limit,
// a billboard a repeat count, a decal a repeat time.
bool Finishes(Y3DGraphicsFX* fx)
{
    // One unending element is enough to turn this false. An effect with no spray, billboard or
    // decal stays true.
    bool ends = true;
    ForEach<Y3DSuperSpray>(fx->m_SuperSprays, [&](Y3DSuperSpray* s) {
        ends = ends && (s->m_nEmitEnd >= 0 || s->m_nDisplayUntil >= 0);
    });
    ForEach<Y3DBillBoard>(fx->m_BillBoards,
                          [&](Y3DBillBoard* b) { ends = ends && b->m_nRepeatNumber != 0; });
    ForEach<Y3DSuperDecal>(fx->m_SuperDecals,
                           [&](Y3DSuperDecal* d) { ends = ends && d->m_nRepeatTime > 0; });
    return ends;
}

} // namespace

void ContentChecker::CheckEffects(Y3DDevice* device)
{
    // The effects the game starts itself have no parent model, so no particle array; the
    // explosion is started with auto release and must end by itself.
    const char* explosion = "Gfx\\\xB1\xAC\xD5\xA8" "A.gfx";  // 爆炸A.gfx
    const char* const unparented[] = {"Gfx\\\xB5\xAF\xB9\xEC\xBC\xA3.gfx",  // 弹轨迹.gfx
                                      explosion, "Gfx\\SmokeTail.gfx"};
    // Effects of the no-render mode are empty stand-ins: the files are read in play mode on
    // the device without Direct3D, which draws and loads no textures.
    int runMode = g_Y3DRunMode;
    // This runs inside CheckModels, so the value put back at the end is the no-render mode that
    // CheckModels has set.
    g_Y3DRunMode = 0;
    for (const std::string& key : m_keys) {
        // The folder is not tested, so effects anywhere in the package are loaded.
        if (!EndsWith(key, ".gfx"))
            continue;
        YFileImage image;
        if (!image.Open(WorkPath(key.c_str()).c_str(), YFILE_READ | YFILE_TEXT))
            continue;
        image.ResetPointer();
        Y3DGraphicsFX* fx = new Y3DGraphicsFX;
        bool loaded = fx->Load(device, &image);
        image.Close();
        if (!loaded) {
            Problem(key, "effect", "the effect loader refuses it");
        } else {
            bool noParent = false;
            // Both sides are lowered, since the package may spell a key in another case than the
            // table.
            for (const char* u : unparented)
                noParent = noParent || Lower(key) == Lower(u);
            if (noParent && fx->m_PArrays.GetCount() > 0)
                Problem(key, "particle array", "the game starts this effect without a model");
            // Applies to the explosion alone: it is the one started with auto release, and an
            // effect that never ends would never be released.
            if (Lower(key) == Lower(explosion) && !Finishes(fx))
                Problem(key, "effect", "started with auto release but never finishes");
        }
        // Reached after a refused load as well, so the object is freed on both paths.
        fx->Release();
        delete fx;
    }
    g_Y3DRunMode = runMode;
}

void ContentChecker::CheckEffectList()
{
    const char* key = "Gfx\\gfxlist.txt";
    YFileImage image;
    if (!image.Open(WorkPath(key).c_str(), YFILE_READ | YFILE_TEXT))
        return;
    char line[2048];
    int length = 0, lineNo = 0;
    image.ResetPointer();
    while (image.ReadLine(line, sizeof line, &length)) {
        // Counted before blank lines are skipped, so the reported number matches the line in the
        // file.
        lineNo++;
        // strnlen ends the name at the first zero byte but does not look past the buffer.
        std::string name(line, strnlen(line, sizeof line));
        if (name.empty())
            continue;
        // A name with blanks at its ends gets this one report and no package lookup, which would
        // only add a misleading "missing". The empty names were skipped above, so back() and
        // front() are valid.
        if (name.back() == ' ' || name.back() == '\t' || name.front() == ' ')
            Problem(key, Format("line %d", lineNo),
                    "blanks around [" + name + "] (fails engine Init)");
        else if (!HasEntry("Gfx\\" + name))
            Problem("Gfx\\" + name, "listed effect", "missing (fails engine Init)");
    }
    image.Close();
}

void ContentChecker::CheckImages()
{
    for (const std::string& key : m_keys) {
        bool image = EndsWith(key, ".bmp") || EndsWith(key, ".tga") || EndsWith(key, ".png") ||
                     EndsWith(key, ".jpg") || EndsWith(key, ".dds");
        if (!image)
            continue;
        std::string data;
        if (!ReadEntry(key, &data)) {
            Problem(key, "image", "can not be read from the package");
            continue;
        }
        d3dximage::Image info;
        std::string why;
        if (!d3dximage::ReadImageInfo(data.data(), data.size(), info, why)) {
            Problem(key, "image", "does not decode: " + why);
            continue;
        }
        bool surface = StartsWith(key, "Surfaces\\");
        if (surface && !EndsWith(key, ".bmp") && !EndsWith(key, ".tga"))
            Problem(key, "2D surface", "only .bmp and .tga load as surfaces");
        if (!surface && (!IsPowerOfTwo((int)info.width) || !IsPowerOfTwo((int)info.height)))
            Problem(key, "3D texture", Format("%ux%u is not a power of two", info.width,
                                              info.height));
        // Compares the key with the fixed table; an image that is not in it has no prescribed
        // size.
        for (const auto& g : kGridImages)
            if (Lower(key) == Lower(g.key) &&
                ((int)info.width != g.width || (int)info.height != g.height))
                Problem(key, "glyph grid", Format("%ux%u, the display cuts it as %dx%d",
                                                  info.width, info.height, g.width, g.height));
    }
}

namespace {

// Why a WAV is not canonical 16-bit PCM, or empty.
std::string WavProblem(const std::string& b, bool mono)
{
    // 44 bytes are the RIFF header (12), the format chunk (24) and the header of the data chunk
    // (8). Passing this test is also what makes the fixed offsets read below valid.
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0)
        return "not a RIFF WAVE file";
    // A format chunk of 16 bytes with format tag 1 is plain PCM without extra fields, which puts
    // the next chunk at byte 36.
    if (U32(b, 16) != 16 || U16(b, 20) != 1)
        return "not a 16-byte PCM format chunk";
    if (b.compare(36, 4, "data") != 0)
        return "the data chunk does not follow the format at byte 36";
    uint16_t channels = U16(b, 22), bits = U16(b, 34);
    if (bits != 16)
        return Format("%u bits a sample, not 16", bits);
    // The derived fields must follow from the basic ones: stereo at 22050 samples a second needs a
    // block align of 4 and a byte rate of 88200.
    if (channels < 1 || channels > 2 || U16(b, 32) != channels * 2 ||
        U32(b, 28) != U32(b, 24) * channels * 2)
        return "block align or byte rate disagree with the channels";
    // 200 bytes of samples make a file of 244 bytes, with 200 in the data size and 236 in the RIFF
    // size. Chunks after the data would break this equality and are refused too.
    if (U32(b, 40) != b.size() - 44 || U32(b, 4) != b.size() - 8)
        return "chunk sizes disagree with the file size";
    if (mono && channels != 1)
        return "a 3D sound must be mono";
    return "";
}

} // namespace

void ContentChecker::CheckSounds()
{
    for (const std::string& key : m_keys) {
        if (!EndsWith(key, ".wav"))
            continue;
        std::string data;
        if (!ReadEntry(key, &data)) {
            Problem(key, "sound", "can not be read from the package");
            continue;
        }
        std::string why = WavProblem(data, StartsWith(key, "Sfx\\"));
        if (!why.empty()) {
            Problem(key, "sound", why);
            continue;
        }
        // Having passed the header rules, the file is also opened by the game's own WAV reader,
        // which may object to something else.
        YFileImage image;
        YMWaveFile wave;
        if (!image.Open(WorkPath(key.c_str()).c_str(), YFILE_READ) || !image.ResetPointer() ||
            !wave.Open(&image))
            Problem(key, "sound", "the WAV reader refuses it");
        // Closed on success and failure alike, the reader before the image it reads from.
        wave.Close();
        image.Close();
    }
    for (const char* path : kMusic) {
        std::string data;
        // An absent stream was already reported by CheckRequiredFiles.
        if (!ReadLoose(path, &data))
            continue;
        std::string why = WavProblem(data, false);
        if (!why.empty())
            Problem(path, "music stream", why);
    }
}

// Descriptions refer to rectangles by name: an entry such as "rect" or "hover" holds the name of
// another section, and that one has left, top, right and bottom. The three helpers below follow
// this: get fetches an entry, rect reads the section it names, and imageSize looks up the size of
// an image in the package.
void ContentChecker::CheckWindows()
{
    for (const RequiredWindow& w : kWindows) {
        std::string path = std::string("ini/") + w.file;
        std::string data;
        if (!ReadLoose(path, &data))
            continue;
        FIniFile ini;
        if (!ini.Init("", (std::string("ini\\") + w.file).c_str())) {
            Problem(path, "window description", "the INI reader refuses it");
            continue;
        }
        // Reports the missing entry itself, so callers only have to stop or go on. On failure
        // value is left as it was.
        auto get = [&](const char* section, const char* key, std::string* value) {
            char text[512];
            if (!ini.GetString(section, key, text)) {
                Problem(path, std::string("[") + section + "] " + key, "missing (fatal)");
                return false;
            }
            *value = text;
            return true;
        };
        // Goes on after a missing edge, so all edges that lack a value are reported in one run;
        // the result is true only if the four were read.
        auto rect = [&](const std::string& section, Rect* r) {
            int* v[4] = {&r->left, &r->top, &r->right, &r->bottom};
            const char* keys[4] = {"left", "top", "right", "bottom"};
            bool ok = true;
            for (int i = 0; i < 4; i++)
                if (!ini.GetInt(section.c_str(), keys[i], v[i])) {
                    Problem(path, "[" + section + "] " + keys[i], "missing (fatal)");
                    ok = false;
                }
            return ok;
        };
        // False means that there is no size to compare, whether the image is absent or unreadable,
        // and the callers then skip their size test.
        auto imageSize = [&](const std::string& file, int* width, int* height) {
            std::string bytes;
            d3dximage::Image info;
            std::string why;
            if (!g_pFilePackage || !ReadEntry("Surfaces\\" + file, &bytes)) {
                Problem("Surfaces\\" + file, "image of " + path, "missing");
                return false;
            }
            if (!d3dximage::ReadImageInfo(bytes.data(), bytes.size(), info, why))
                return false;  // reported with the images
            *width = (int)info.width;
            *height = (int)info.height;
            return true;
        };
        std::string value;
        Rect windowRect;
        // The chain stops at the first missing entry, because the image can be compared only once
        // the window's rectangle is known.
        if (get(w.section, "rect", &value) && rect(value, &windowRect) &&
            get(w.section, "image", &value)) {
            int iw = 0, ih = 0;
            // The image must fit the window exactly: a rectangle of 100, 50, 500, 350 needs an
            // image of 400x300.
            if (imageSize(value, &iw, &ih) &&
                (iw != windowRect.right - windowRect.left ||
                 ih != windowRect.bottom - windowRect.top))
                Problem("Surfaces\\" + value, "image of [" + std::string(w.section) + "]",
                        Format("%dx%d, the window is %dx%d", iw, ih,
                               windowRect.right - windowRect.left,
                               windowRect.bottom - windowRect.top));
        }
        for (const char* button : w.buttons) {
            std::string image, rectName, imageRect;
            Rect r, ir;
            bool ok = get(button, "image", &image) && get(button, "rect", &rectName) &&
                      rect(rectName, &r) && get(button, "imagerect", &imageRect) &&
                      rect(imageRect, &ir);
            // These strings are looked up letter for letter as entries of the button's section.
            const char* states[5] = {"normal", "disibled", "pushed", "hover", "focused"};
            for (const char* state : states) {
                std::string itemName;
                Rect item;
                // ok is tested last, so missing state entries and rectangles are still reported
                // for a button whose own entries are incomplete; only the comparison with its
                // image rectangle is left out.
                if (!get(button, state, &itemName) || !rect(itemName, &item) || !ok)
                    continue;
                // Edges may touch but not cross, and an item must have a width and height above
                // zero. In an image rectangle of 0, 0, 100, 150 the item 0, 120, 100, 150 passes.
                if (item.left < ir.left || item.top < ir.top || item.right > ir.right ||
                    item.bottom > ir.bottom || item.left >= item.right || item.top >= item.bottom)
                    Problem(path, std::string("[") + button + "] " + state,
                            "item outside its image rectangle");
            }
            if (!ok)
                continue;
            if (ir.left != 0 || ir.top != 0)
                Problem(path, std::string("[") + button + "] imagerect",
                        "must start at 0,0 (the whole file is loaded)");
            int iw = 0, ih = 0;
            // With the rectangle starting at 0,0 its right and bottom edges are the width and
            // height, so they are compared directly with the image.
            if (imageSize(image, &iw, &ih) && (iw != ir.right || ih != ir.bottom))
                Problem("Surfaces\\" + image, std::string("image of [") + button + "]",
                        Format("%dx%d, imagerect is %dx%d", iw, ih, ir.right, ir.bottom));
        }
        for (const char* edit : w.edits) {
            std::string rectName;
            Rect r;
            // Called for its reports alone; an edit field's rectangle is not compared with
            // anything.
            if (get(edit, "rect", &rectName))
                rect(rectName, &r);
            get(edit, "text", &value);
            get(edit, "maxchars", &value);
            // An entry that is present but empty is a case of its own, which get does not catch.
            if (get(edit, "maskchar", &value) && value.empty())
                Problem(path, std::string("[") + edit + "] maskchar",
                        "empty: the text would be invisible; write \" \" for no mask");
        }
        ini.Release();
    }
}

} // namespace content
