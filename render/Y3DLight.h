// A light owning one of the device's light slots, and the manager that keeps the scene's
// lights, sets the ambient colour and switches every light on again after a device reset.
#pragma once
#include "platform/d3d/D3D8.h"
#include "render/Y3DMath.h"
#include "render/Y3DNamedObject.h"
#include "render/YLinkedList.h"

class Y3DLight : public Y3DNamedObject {
public:
    Y3DLight();

    // Keeps both and switches the light off.
    bool Init(Y3DDevice* device, int lightIndex);
    bool SetParams(const D3DLIGHT8* light);
    bool TurnOn();
    bool TurnOff();
    bool Release();

    D3DLIGHTTYPE m_Type;
    D3DLIGHT8 m_Light;
    bool m_bOn;
    int m_nLightIndex;
    Y3DDevice* m_pDevice;
};

class Y3DLightMan {
public:
    Y3DLightMan();
    ~Y3DLightMan();

    // Also sets the device's ambient colour to 0xFF202020.
    bool Init(Y3DDevice* device);
    bool SetAmbient(Y3DPackedColor color);
    // A new light, off, appended to the list.
    bool CreateLight(int lightIndex, Y3DLight** out);
    bool CreateDirectoinalLight(int lightIndex, Y3DLight** out, Y3DVector3 position,
                                Y3DVector3 direction, Y3DColorValue diffuse,
                                Y3DColorValue specular, Y3DColorValue ambient);
    // Unlinks, switches off and destroys the light; false for a light of another manager.
    bool ReleaseLight(Y3DLight** light);
    // Every listed light on, whether it was on or not.
    bool RestoreLights();
    // Frees the list's nodes; the owners release the lights.
    bool Release();

    YLinkedList m_Lights;  // of Y3DLight*
    Y3DDevice* m_pDevice;
};
