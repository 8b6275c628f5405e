/*
 * Reads one named section of a scene script into names, colours and a light direction.
 * ParseConfigFile finds the section and takes one keyword at a time, and the virtual
 * ParseConfigCommand reads that keyword's values from the script. All of them share the script's
 * single current token, m_szToken, which each read replaces. Settings a section does not mention
 * keep their earlier values.
 */
#include "framework/CSceneConfig.h"

#include <cstdlib>
#include <cstring>

#include "base/YScriptFile.h"
#include "framework/CGameLog.h"
#include "platform/core/Crt.h"

CSceneConfig::CSceneConfig()
    : m_bBuildingDirty(false), m_bESPDirty(false), m_bSkyDirty(false), m_Ambient(0xFFFFFFFF),
      m_vLightDir(-1, -1, -1), m_LightColor(1, 1, 1, 1)
{
    m_szBuildingName[0] = 0;
    m_szESPName[0] = 0;
    m_szSkyName[0] = 0;
}

CSceneConfig::~CSceneConfig()
{
}

bool CSceneConfig::ParseConfigFile(YScriptFile* script, const char* sceneName)
{
    static const char* src = "CCommonScene::ParseConfigFile";
    if (!script || !sceneName || !script->MatchToken(sceneName, false)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to find scene's body");
        return false;
    }
    if (!script->MatchToken("{", false)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to match {");
        return false;
    }
    while (script->PeekNextToken(true)) {
        // The brace was only peeked at, so it is consumed here to leave the script after the
        // section.
        if (_stricmp(script->m_szToken, "}") == 0) {
            script->GetNextToken(true);
            break;
        }
        if (!script->GetNextToken(true))
            break;
        // A refused keyword has consumed nothing further, so m_szToken still holds it for the
        // warning.
        if (!ParseConfigCommand(script))
            g_GameLog.Log(GAMELOG_WARNING, src, "Unknown command %s in scene %s, line %d.",
                          script->m_szToken, sceneName, script->m_nLine + 1);
    }
    return true;
}

// The keyword is passed as a constant because reading the name overwrites the token that held it.
// When the name is missing or too long, both the stored name and its flag stay as they were.
void CSceneConfig::ParseName(YScriptFile* script, const char* keyword, char* name, bool* dirty)
{
    static const char* src = "CCommonScene::ParseConfigCommand";
    if (!script->GetNextToken(false)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "No file name after %s, line %d.", keyword,
                      script->m_nLine + 1);
        return;
    }
    if (strlen(script->m_szToken) >= SCENE_NAME_SIZE) {
        g_GameLog.Log(GAMELOG_ERROR, src, "File name after %s is too long, line %d: %.64s...",
                      keyword, script->m_nLine + 1, script->m_szToken);
        return;
    }
    // Case is ignored: a name that differs only in case counts as unchanged, keeps the old
    // spelling and clears the flag.
    if (_stricmp(script->m_szToken, name) != 0) {
        strcpy(name, script->m_szToken);
        *dirty = true;
    } else {
        *dirty = false;
    }
}

// The next tokens of the line; a missing one reads as an empty text (0).
static void ReadValues(YScriptFile* script, char values[3][32])
{
    // Each value is cut to 31 characters. A line with just two values gives 0 for the third.
    for (int i = 0; i < 3; i++) {
        values[i][0] = 0;
        if (script->GetNextToken(false))
            lstrcpyn(values[i], script->m_szToken, 32);
    }
}

bool CSceneConfig::ParseConfigCommand(YScriptFile* script)
{
    const char* key = script->m_szToken;
    char values[3][32];
    if (_stricmp(key, SCENE_KEY_BUILDING) == 0) {
        ParseName(script, SCENE_KEY_BUILDING, m_szBuildingName, &m_bBuildingDirty);
    } else if (_stricmp(key, SCENE_KEY_ESP) == 0) {
        ParseName(script, SCENE_KEY_ESP, m_szESPName, &m_bESPDirty);
    } else if (_stricmp(key, SCENE_KEY_SKY) == 0) {
        ParseName(script, SCENE_KEY_SKY, m_szSkyName, &m_bSkyDirty);
    } else if (_stricmp(key, SCENE_KEY_AMBIENT) == 0) {
        ReadValues(script, values);
        // Values 10 20 30 give 0xFF0A141E. Each should lie in 0..255, because the parts are added
        // and a larger one carries into the next: 256 in the last place raises the middle one by
        // 1.
        m_Ambient = 0xFF000000u + (Y3DPackedColor)atoi(values[0]) * 65536u +
                    (Y3DPackedColor)atoi(values[1]) * 256u + (Y3DPackedColor)atoi(values[2]);
    } else if (_stricmp(key, SCENE_KEY_LIGHT_DIR) == 0) {
        ReadValues(script, values);
        // Only the direction counts; the length written in the script is lost.
        m_vLightDir = VecNormalize(Y3DVector3((float)atof(values[0]), (float)atof(values[1]),
                                              (float)atof(values[2])));
    } else if (_stricmp(key, SCENE_KEY_LIGHT_COLOR) == 0) {
        ReadValues(script, values);
        // Scales 0..255 to 0..1, so 255 becomes 1.0; the fourth component is fixed at 1.
        m_LightColor = Y3DColorValue(atoi(values[0]) / 255.0f, atoi(values[1]) / 255.0f,
                                     atoi(values[2]) / 255.0f, 1.0f);
    } else {
        return false;
    }
    // Drops whatever is left on the line, also after a rejected name, so the next token read is
    // the following line's keyword.
    script->SkipLine();
    return true;
}
