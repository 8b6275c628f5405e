// A bounding volume shown as the twelve edges of a box, drawn while the engine's
// show-bounding-boxes switch is on.
#pragma once
#include "render/Y3DMath.h"
#include "render/Y3DTexture.h"

class Y3DDevice;
class Y3DStream;
class Y3DViewport;

class Y3DBox {
public:
    Y3DBox();
    ~Y3DBox();

    bool Init(Y3DDevice* device, Y3DPackedColor diffuse, Y3DPackedColor specular);
    bool UpdateBox(const Y3DOBB* box, Y3DPackedColor diffuse, Y3DPackedColor specular);
    bool UpdateBoxFromAABB(const Y3DAABB* box, Y3DPackedColor diffuse, Y3DPackedColor specular);
    bool Render(Y3DViewport* viewport);
    void Release();

    Y3DDevice* m_pDevice;
    Y3DStream* m_pStream;
    Y3DTexture m_Texture;  // never loaded: binding it clears stage 0
    Y3DOBB m_Box;

private:
    bool ShowBoxes() const;
};
