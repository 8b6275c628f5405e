// Makes, keeps and drives the graphics effects: preloads the effect list's files, hands out
// effects by file name (reusing released ones), ticks and renders the active ones.
#pragma once
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "render/YLinkedList.h"

class Y3DDevice;
class Y3DGraphicsFX;
class Y3DInstancePool;
class Y3DModel;
class Y3DViewport;
class YFileImage;

class Y3DGFXMan {
public:
    Y3DGFXMan();
    ~Y3DGFXMan();

    bool Init(Y3DDevice* device);
    bool Release();
    bool LoadGFXFromFile(const char* name, Y3DModel* parentModel, const char* parentFrame,
                         bool followFrame, Y3DGraphicsFX** out, Y3DVector3 pos, Y3DVector3 dir,
                         Y3DVector3 up, bool noPreload);
    bool ReleaseGFX(Y3DGraphicsFX** effect);
    bool RemoveGFX(Y3DGraphicsFX** effect);
    bool AddGFX(Y3DGraphicsFX* effect);
    bool IsGFXActive(Y3DGraphicsFX* effect) const;
    bool TickAnimation();
    bool Render(Y3DViewport* viewport);
    YFileImage* FindPreloadedFile(const char* fullPath) const;

    int GetActiveCount() const { return m_ActiveGFX.GetCount(); }
    int GetCachedCount() const;

    char m_szFolder[MAX_PATH];
    char m_szTextureFolder[MAX_PATH];
    Y3DDevice* m_pDevice;
    YLinkedList m_ActiveGFX;     // of Y3DGraphicsFX*
    YLinkedList m_PreloadedFiles;  // of YFileImage*, owned
    // Released effects by name, the last one released first; made by Init.
    Y3DInstancePool* m_pCache;

private:
    void DestroyEffect(Y3DGraphicsFX* effect);

    // The node the tick visits next; an effect unlinked during the tick moves it on.
    YLinkedListNode* m_pTickNext;
};
