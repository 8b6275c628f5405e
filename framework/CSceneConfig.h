// What a scene section of the scene list (Models\Scenes\Scenes.txt) sets: the building, the
// collision world and the sky by name, the ambient colour and the directional light. Names
// persist from one section to the next; a dirty flag marks a name that changed since it was
// last loaded.
#pragma once
#include "render/Y3DMath.h"

class YScriptFile;

#define SCENE_NAME_SIZE 260

// The keywords of the scene list, in GBK.
#define SCENE_KEY_BUILDING "\xB3\xA1\xBE\xB0\xC4\xA3\xD0\xCD"  // 场景模型
#define SCENE_KEY_ESP "ESP"
#define SCENE_KEY_SKY "\xCC\xEC\xBF\xD5\xCC\xF9\xCD\xBC"        // 天空贴图
#define SCENE_KEY_AMBIENT "\xBB\xB7\xBE\xB3\xB9\xE2"            // 环境光
#define SCENE_KEY_LIGHT_DIR "\xB9\xE2\xD5\xD5\xB7\xBD\xCF\xF2"  // 光照方向
#define SCENE_KEY_LIGHT_COLOR "\xB9\xE2\xD5\xD5\xD1\xD5\xC9\xAB"  // 光照颜色

class CSceneConfig {
public:
    CSceneConfig();
    virtual ~CSceneConfig();

    // The section of the given name: each line's keyword goes to ParseConfigCommand until "}"
    // or the end of the text. False when the name or its "{" is missing.
    bool ParseConfigFile(YScriptFile* script, const char* sceneName);
    // The script's current token is the keyword; false for one not known here, with nothing
    // more consumed. Derived scenes test their own keywords first.
    virtual bool ParseConfigCommand(YScriptFile* script);

    char m_szBuildingName[SCENE_NAME_SIZE];
    char m_szESPName[SCENE_NAME_SIZE];
    char m_szSkyName[SCENE_NAME_SIZE];
    bool m_bBuildingDirty;
    bool m_bESPDirty;
    bool m_bSkyDirty;
    Y3DPackedColor m_Ambient;
    Y3DVector3 m_vLightDir;
    Y3DColorValue m_LightColor;

private:
    void ParseName(YScriptFile* script, const char* keyword, char* name, bool* dirty);
};
