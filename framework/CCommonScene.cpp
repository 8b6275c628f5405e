/*
 * Holds what one level needs from the engine and swaps it when the level changes. Init makes the
 * world, the render object and the sky box once. LoadScene then reads a section of the script into
 * the inherited names and dirty flags, and LoadBuildingAndESP and BuildAmbient act on the flags
 * that are set. The dirty flags say what to load, while m_bBuildingLoaded and m_bSkyBuilt say what
 * has to be released first. Unload ends a level and can keep the building for the next one;
 * Release ends the scene itself. Decals live in a list of their own, which the caller ticks and
 * renders.
 */
#include "framework/CCommonScene.h"

#include <cstdio>
#include <new>

#include "base/YFile.h"
#include "base/YFileImage.h"
#include "base/YScriptFile.h"
#include "framework/CCommonGame.h"
#include "framework/CDecalObject.h"
#include "framework/CGameLog.h"
#include "framework/CModelObject.h"
#include "framework/CSceneRenderObject.h"
#include "framework/GameUtil.h"
#include "render/Y3DCamera.h"
#include "render/Y3DDevice.h"
#include "render/Y3DLight.h"
#include "render/Y3DViewport.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DSky.h"
#include "scene/Y3DWorld.h"

CCommonScene::CCommonScene()
    : m_pGame(nullptr), m_pEngine(nullptr), m_pWorld(nullptr), m_pLight(nullptr),
      m_pSkyBox(nullptr), m_pRenderObject(nullptr), m_bBuildingLoaded(false), m_bSkyBuilt(false)
{
}

CCommonScene::~CCommonScene()
{
}

// Returns false at the first step that fails and leaves the world made so far in its member, where
// Release picks it up.
bool CCommonScene::Init(CCommonGame* game)
{
    static const char* src = "CCommonScene::Init";
    if (!game || !game->m_pY3DEngine || !game->m_pY3DDevice) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Invalid parameters");
        return false;
    }
    m_pGame = game;
    m_pEngine = game->m_pY3DEngine;
    Y3DDevice* device = game->m_pY3DDevice;

    m_pWorld = new (std::nothrow) Y3DWorld;
    if (!m_pWorld) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create world object.");
        return false;
    }
    if (!m_pWorld->Init(device, false, false)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize world object.");
        return false;
    }
    m_pEngine->SetWorld(m_pWorld);
    m_pRenderObject = new (std::nothrow) CSceneRenderObject;
    if (!m_pRenderObject) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create scene render object.");
        return false;
    }
    if (!m_pRenderObject->Init(device)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize scene render object.");
        // Deleted here because Release, when a world exists, only drops this pointer and counts on
        // the world to free the object. The world does not have it yet.
        delete m_pRenderObject;
        m_pRenderObject = nullptr;
        return false;
    }
    m_pSkyBox = new (std::nothrow) Y3DSkyBox;
    if (!m_pSkyBox) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create sky object.");
        m_pRenderObject->Release();
        delete m_pRenderObject;
        m_pRenderObject = nullptr;
        return false;
    }
    // From here on the world owns the render object. This comes after the last step that can fail,
    // so the failure branches above can still delete it themselves.
    m_pWorld->SetScene(m_pRenderObject);
    m_DecalList.Init();
    m_bBuildingDirty = m_bESPDirty = m_bSkyDirty = false;
    m_bBuildingLoaded = false;
    m_bSkyBuilt = false;
    return true;
}

bool CCommonScene::LoadScene(const char* scriptFile, const char* sceneName)
{
    static const char* src = "CCommonScene::LoadScene";
    YFileImage image;
    if (!scriptFile || !image.Open(scriptFile, YFILE_READ | YFILE_BINARY)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to open config file.");
        return false;
    }
    YScriptFile script;
    bool loaded = script.Load(&image);
    // Closed before the result is tested, so the success and failure paths share one close. The
    // script is closed the same way after parsing.
    image.Close();
    if (!loaded) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to open script file.");
        return false;
    }
    bool parsed = ParseConfigFile(&script, sceneName);
    script.Close();
    if (!parsed) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to parse script file.");
        return false;
    }
    if (!LoadBuildingAndESP()) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to load building model or ESP file.");
        return false;
    }
    // A missing light or sky is only logged in there, so it does not fail the level as a missing
    // building does.
    return BuildAmbient();
}

// The work directory, "\" and the name; false when it does not fit.
static bool WorkPath(char (&out)[MAX_PATH], const char* name)
{
    int n = snprintf(out, sizeof(out), "%s\\%s", GetWorkDir(), name);
    // The length leaves out the terminator, so it must stay below the buffer size. "C:\game" and
    // "a.mod" give 7 + 1 + 5 = 13 characters and need 14 bytes.
    return n >= 0 && n < (int)sizeof(out);
}

bool CCommonScene::LoadBuildingAndESP()
{
    static const char* src = "CCommonScene::LoadBuildingAndESP";
    if (!m_pEngine || !m_pWorld)
        return false;
    char path[MAX_PATH];
    if (m_bBuildingDirty) {
        if (m_bBuildingLoaded) {
            // Only the contents go. The object itself stays, because the world holds a pointer to
            // it, and it takes the next import.
            m_pRenderObject->Release();
            m_bBuildingLoaded = false;
        }
        if (!WorkPath(path, m_szBuildingName) || !m_pRenderObject->Import(path)) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to load building model from file %s.",
                          m_szBuildingName);
            // An import that failed part-way keeps the meshes it added: none may be drawn.
            m_pRenderObject->Release();
            // Forgotten, so that the next scene naming it loads it again.
            m_szBuildingName[0] = 0;
            m_bBuildingDirty = false;
            // Returning here leaves m_bESPDirty as it was, so a collision file that is still due
            // is not marked as done.
            return false;
        }
        m_bBuildingLoaded = true;
        m_bBuildingDirty = false;
    }
    if (m_bESPDirty) {
        // Cleared before the attempt, so a failed file is not tried again by itself. The name is
        // emptied on failure for the same reason as the building's.
        m_bESPDirty = false;
        if (!WorkPath(path, m_szESPName) || !m_pWorld->LoadESP(path)) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to set ESP file.");
            m_szESPName[0] = 0;
            return false;
        }
    }
    return true;
}

bool CCommonScene::BuildAmbient()
{
    static const char* src = "CCommonScene::BuildAmbient";
    if (!m_pEngine)
        return false;
    Y3DLightMan* lights = m_pEngine->m_pY3DLightMan;
    if (!lights || !lights->CreateDirectoinalLight(1, &m_pLight, Y3DVector3(0, 0, 0), m_vLightDir,
                                                   m_LightColor, Y3DColorValue(1, 1, 1, 1),
                                                   Y3DColorValue(0, 0, 0, 1))) {
        // Not fatal: the ambient colour and the sky below are still set up.
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to create directional light.");
    }
    if (Y3DDevice* device = m_pEngine->m_pY3DDevice)
        device->SetAmbientColor(m_Ambient);
    if (m_bSkyDirty && m_pSkyBox) {
        if (m_bSkyBuilt) {
            m_pSkyBox->Release();
            m_bSkyBuilt = false;
        }
        static const char* const suffixes[Y3DSKYBOX_FACES] = {"00", "01", "02",
                                                              "03", "04", "05"};
        // The two extra bytes hold the two digits put into the sky name for each of the faces.
        char faces[Y3DSKYBOX_FACES][SCENE_NAME_SIZE + 2];
        const char* names[Y3DSKYBOX_FACES];
        for (int i = 0; i < Y3DSKYBOX_FACES; i++) {
            InsertFileSuffix(m_szSkyName, suffixes[i], faces[i]);
            names[i] = faces[i];
        }
        m_bSkyBuilt = m_pSkyBox->Init(m_pEngine->m_pY3DDevice, nullptr, names);
        if (!m_bSkyBuilt) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize sky object.");
            // With the name emptied, a later scene that asks for the same sky counts as a change
            // and tries again. Until then Render passes no sky.
            m_szSkyName[0] = 0;
        }
        m_bSkyDirty = false;
    }
    return true;
}

// The world draws the sky box after its opaque parts.
bool CCommonScene::Render(Y3DViewport* viewport)
{
    if (m_pEngine) {
        // Set on each call, so the engine gets null instead of a sky box that has been released or
        // failed to build.
        m_pEngine->SetSky(m_bSkyBuilt && viewport ? m_pSkyBox : nullptr);
        m_pEngine->Render(viewport);
    }
    return true;
}

bool CCommonScene::AddObject(CModelObject* object)
{
    if (!m_pEngine || !m_pWorld || !object || !object->m_pModel)
        return false;
    if (object->m_bWorldModel)
        return m_pWorld->AddModel(object->m_pModel, object->m_vPosition, object->m_vDirection,
                                  object->m_vUp, nullptr);
    return m_pEngine->AddModel(object->m_pModel, nullptr);
}

// Picks the world or the engine by the same flag as AddObject, so m_bWorldModel must not change
// while the object is placed.
bool CCommonScene::RemoveObject(CModelObject* object)
{
    if (!m_pEngine || !m_pWorld || !object || !object->m_pModel)
        return false;
    if (object->m_bWorldModel)
        return m_pWorld->RemoveModel(object->m_pModel);
    return m_pEngine->RemoveModel(object->m_pModel);
}

// With releaseBuilding false the building, collision world, sky and their names stay, so a next
// scene with the same names loads none of them again. The light and the decals go in both cases.
void CCommonScene::Unload(bool releaseBuilding)
{
    if (m_pLight && m_pEngine && m_pEngine->m_pY3DLightMan)
        m_pEngine->m_pY3DLightMan->ReleaseLight(&m_pLight);
    m_pLight = nullptr;
    ReleaseAllDecals();
    if (releaseBuilding)
        ReleaseBuilding();
}

void CCommonScene::ReleaseBuilding()
{
    if (!m_pEngine || !m_pWorld)
        return;
    if (m_bBuildingLoaded) {
        m_pRenderObject->Release();
        m_bBuildingLoaded = false;
    }
    m_pWorld->LoadESP(nullptr);
    if (m_bSkyBuilt) {
        m_pSkyBox->Release();
        m_bSkyBuilt = false;
    }
    // Names and flags are cleared together. An empty name makes the next scene's name a change,
    // and a flag left set would start a load from an empty name.
    m_szBuildingName[0] = m_szESPName[0] = m_szSkyName[0] = 0;
    m_bBuildingDirty = m_bESPDirty = m_bSkyDirty = false;
}

// Does not give back the light, which is Unload's work, so Unload comes first. ReleaseBuilding
// runs while the world and engine pointers are still valid, as it returns early without them.
void CCommonScene::Release()
{
    ReleaseBuilding();
    ReleaseAllDecals();
    m_DecalList.Release();
    if (m_pSkyBox) {
        // The engine may still point to this sky box from the last Render, so it has to let go
        // before the delete.
        if (m_pEngine && m_pEngine->m_pY3DSky == m_pSkyBox)
            m_pEngine->SetSky(nullptr);
        m_pSkyBox->Release();
        delete m_pSkyBox;
        m_pSkyBox = nullptr;
    }
    if (m_pWorld) {
        m_pWorld->Release();
        delete m_pWorld;
        m_pWorld = nullptr;
        // Only forgotten, not deleted: the world owned it.
        m_pRenderObject = nullptr;
    } else if (m_pRenderObject) {
        m_pRenderObject->Release();
        delete m_pRenderObject;
        m_pRenderObject = nullptr;
    }
    m_pGame = nullptr;
    m_pEngine = nullptr;
}

CDecalObject* CCommonScene::CreateDecal(int typeId, int decalType, const char* texture, int life)
{
    static const char* src = "CCommonScene::CreateDecal";
    // Game objects are allocated through their registry.
    CDecalObject* decal = new CDecalObject(typeId);
    if (!decal->Init(m_pGame, texture, decalType, life)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize decal object!");
        delete decal;
        return nullptr;
    }
    // AddTail also stores the list node in the decal, which lets ReleaseDecal unlink it without a
    // search.
    if (!m_DecalList.AddTail(decal, &decal->m_pNode)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Not enough memory!");
        decal->Release();
        delete decal;
        return nullptr;
    }
    return decal;
}

void CCommonScene::ReleaseDecal(CDecalObject* decal)
{
    if (!decal)
        return;
    // Unlinked first, because the decal's Release clears m_pNode and the list would keep a pointer
    // to a deleted object.
    if (decal->m_pNode)
        m_DecalList.RemoveNode(decal->m_pNode);
    decal->Release();
    delete decal;
}

void CCommonScene::TickDecals()
{
    YLinkedListNode* node = m_DecalList.First();
    while (node && node != m_DecalList.End()) {
        // Read before the tick, since a dead decal takes its node out of the list.
        YLinkedListNode* next = node->m_pNext;
        CDecalObject* decal = (CDecalObject*)node->m_pData;
        decal->Tick();
        if (decal->m_bDead)
            ReleaseDecal(decal);
        node = next;
    }
}

void CCommonScene::RenderDecals(Y3DViewport* viewport)
{
    // Runs from head to tail. Decals draw without a depth test, so newer ones cover older ones.
    for (YLinkedListNode* n = m_DecalList.First(); n && n != m_DecalList.End(); n = n->m_pNext)
        ((CDecalObject*)n->m_pData)->Render(viewport);
}

void CCommonScene::ReleaseAllDecals()
{
    YLinkedListNode* node = m_DecalList.First();
    while (node && node != m_DecalList.End()) {
        YLinkedListNode* next = node->m_pNext;
        ReleaseDecal((CDecalObject*)node->m_pData);
        node = next;
    }
    m_DecalList.RemoveAll();
}
