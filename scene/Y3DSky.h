// Backgrounds drawn around the camera after the opaque world, at the far depth where nothing
// covers them: the outdoor sky (a dome in two halves, a cap and a scrolling cloud layer) and
// the sky box.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/Y3DVertex.h"

class Y3DCamera;
class Y3DDevice;
class Y3DStream;
class Y3DTexture;

#define Y3DSKY_DOME 0
#define Y3DSKY_CLOUD 1
#define Y3DSKY_CAP 2
#define Y3DSKYBOX_FACES 6

class Y3DSky : public Y3DNamedObject {
public:
    Y3DSky();
    ~Y3DSky() override;

    // Builds the three meshes (a dome half of the given radius, its cap and a cloud layer) and
    // loads the four textures from Textures\Sky: dome front, dome back, cloud layer, cap.
    bool Init(Y3DDevice* device, Y3DCamera* camera, float radius, const char* const names[4]);
    virtual bool Release();
    virtual bool Render();
    virtual bool TickAnimation();
    virtual bool SetCamera(Y3DCamera* camera);

    Y3DDevice* m_pDevice;
    Y3DCamera* m_pCamera;
    Y3DMatrix4 m_matWorld;
    Y3DStream* m_pStreams[3];  // dome, cloud layer, cap
    int m_nVertCount[3];
    int m_nIndexCount[3];
    Y3DLitVertex* m_pVerts[3];
    WORD* m_pIndices[3];
    Y3DTexture* m_pTextures[4];  // dome front, dome back, cloud layer, cap

    // The states a sky leaves behind: depth test and write, lighting, table fog, SRCALPHA /
    // INVSRCALPHA, stage 0 WRAP. The opaque world drawn before the sky starts from them too.
    void RestoreStates();

protected:
    bool DrawMesh(int mesh, const Y3DMatrix4& world, Y3DTexture* texture);
};

class Y3DSkyBox : public Y3DSky {
public:
    Y3DSkyBox();
    ~Y3DSkyBox() override;

    // Six texture names in face order +X, -X, +Y, -Y, +Z, -Z.
    bool Init(Y3DDevice* device, Y3DCamera* camera, const char* const names[Y3DSKYBOX_FACES]);
    bool Release() override;
    bool Render() override;
    bool TickAnimation() override { return true; }

    Y3DTexture* m_pFaces[Y3DSKYBOX_FACES];
    Y3DStream* m_pStream;  // one face: 4 vertices, 6 indices
};
