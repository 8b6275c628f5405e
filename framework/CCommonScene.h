// The base of a level's scene: the engine's world with the building drawn whole, the
// collision world, the sky box, one directional light and the ambient colour, all named by
// a section of the scene list; the model objects placed in it and a list of decal objects.
#pragma once
#include "framework/CSceneConfig.h"
#include "render/YLinkedList.h"

class CCommonGame;
class CDecalObject;
class CModelObject;
class CSceneRenderObject;
class Y3DEngine;
class Y3DLight;
class Y3DSkyBox;
class Y3DViewport;
class Y3DWorld;

class CCommonScene : public CSceneConfig {
public:
    CCommonScene();
    ~CCommonScene() override;

    virtual bool Init(CCommonGame* game);
    virtual void Release();
    // Only a building, collision world or sky whose name changed is loaded again.
    virtual bool LoadScene(const char* scriptFile, const char* sceneName);
    virtual void Unload(bool releaseBuilding);
    virtual bool AddObject(CModelObject* object);
    virtual bool RemoveObject(CModelObject* object);
    virtual bool Render(Y3DViewport* viewport);

    bool LoadBuildingAndESP();
    bool BuildAmbient();
    void ReleaseBuilding();

    // A new decal object in the list; the caller places it and starts its life.
    CDecalObject* CreateDecal(int typeId, int decalType, const char* texture, int life);
    void ReleaseDecal(CDecalObject* decal);
    // Releases the decals that die in their tick.
    void TickDecals();
    void RenderDecals(Y3DViewport* viewport);
    void ReleaseAllDecals();

    CCommonGame* m_pGame;
    Y3DEngine* m_pEngine;
    Y3DWorld* m_pWorld;  // owned
    Y3DLight* m_pLight;
    Y3DSkyBox* m_pSkyBox;  // owned
    CSceneRenderObject* m_pRenderObject;  // owned by the world once handed to it
    bool m_bBuildingLoaded;
    bool m_bSkyBuilt;
    YLinkedList m_DecalList;  // of CDecalObject*
};
