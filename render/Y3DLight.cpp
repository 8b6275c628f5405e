/*
 * Keeps each light's parameters in memory beside the copy in the device's slot, so that they can
 * be sent again whenever the light is switched on. The manager hands its device to each light it
 * creates, so its Init() must come before CreateLight(). Without a device the calls still succeed
 * and change only the members.
 */
#include "render/Y3DLight.h"

#include <cstring>
#include <new>

#include "base/YLogFile.h"
#include "render/Y3DDevice.h"

#include "render/Y3DRenderUtil.h"

Y3DLight::Y3DLight()
    : m_Type(D3DLIGHT_DIRECTIONAL), m_bOn(false), m_nLightIndex(0), m_pDevice(nullptr)
{
    memset(&m_Light, 0, sizeof m_Light);
}

bool Y3DLight::Init(Y3DDevice* device, int lightIndex)
{
    m_pDevice = device;
    m_nLightIndex = lightIndex;
    return TurnOff();
}

bool Y3DLight::SetParams(const D3DLIGHT8* light)
{
    if (!light) return false;
    // The copy is what TurnOn() sends later. Setting parameters does not change whether the light
    // is on.
    m_Light = *light;
    m_Type = light->Type;
    if (m_pDevice) m_pDevice->SetLightData((DWORD)m_nLightIndex, &m_Light);
    return true;
}

bool Y3DLight::TurnOn()
{
    if (m_pDevice) {
        // The data goes out again before the slot is enabled, which lets RestoreLights() refill a
        // device that has lost its lights.
        m_pDevice->SetLightData((DWORD)m_nLightIndex, &m_Light);
        m_pDevice->EnableLightIndex((DWORD)m_nLightIndex, true);
    }
    m_bOn = true;
    return true;
}

bool Y3DLight::TurnOff()
{
    if (m_pDevice) m_pDevice->EnableLightIndex((DWORD)m_nLightIndex, false);
    m_bOn = false;
    return true;
}

bool Y3DLight::Release()
{
    return TurnOff();
}

Y3DLightMan::Y3DLightMan() : m_pDevice(nullptr) {}

Y3DLightMan::~Y3DLightMan() = default;

bool Y3DLightMan::Init(Y3DDevice* device)
{
    m_pDevice = device;
    if (!m_Lights.Init()) {
        LOG("Y3DLightMan::Init() Init Light List Fail");
        return false;
    }
    if (m_pDevice) m_pDevice->SetAmbientColor(0xFF202020);
    return true;
}

bool Y3DLightMan::SetAmbient(Y3DPackedColor color)
{
    if (m_pDevice) m_pDevice->SetAmbientColor(color);
    return true;
}

bool Y3DLightMan::CreateLight(int lightIndex, Y3DLight** out)
{
    if (!out) return false;
    Y3DLight* light = new (std::nothrow) Y3DLight;
    if (!light) {
        LOG("Y3DLightMan::CreateLight() Not enough memory!");
        return false;
    }
    // A light that cannot be listed is deleted at once, and *out is written only on success.
    if (!light->Init(m_pDevice, lightIndex) || !m_Lights.AddTail(light)) {
        delete light;
        LOG("Y3DLightMan::CreateLight() Init Light Fail!");
        return false;
    }
    *out = light;
    return true;
}

bool Y3DLightMan::CreateDirectoinalLight(int lightIndex, Y3DLight** out, Y3DVector3 position,
                                         Y3DVector3 direction, Y3DColorValue diffuse,
                                         Y3DColorValue specular, Y3DColorValue ambient)
{
    D3DLIGHT8 light;
    memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = diffuse;
    light.Specular = specular;
    light.Ambient = ambient;
    light.Position = position;
    // Direct3D ignores the position of a directional light; only this direction shapes the
    // lighting.
    light.Direction = VecNormalize(direction);

    // CreateLight() insists on a place for its result, so a local takes it and out may be null
    // here. The light is then reachable only through the list.
    Y3DLight* created = nullptr;
    if (!CreateLight(lightIndex, &created)) {
        LOG("Y3DLightMan::CreateDirectoinalLight() Create Light Fail!");
        return false;
    }
    created->SetParams(&light);
    created->TurnOn();
    if (out) *out = created;
    return true;
}

bool Y3DLightMan::ReleaseLight(Y3DLight** light)
{
    if (!light || !*light) return false;
    // The node is looked up and removed before the light is deleted, since RestoreLights() would
    // otherwise follow a dead pointer.
    YLinkedListNode* node = m_Lights.FindNode(*light);
    if (!node) return false;
    m_Lights.RemoveNode(node);
    (*light)->Release();
    delete *light;
    *light = nullptr;
    return true;
}

bool Y3DLightMan::RestoreLights()
{
    // The cast holds only while the list contains nothing but Y3DLight pointers.
    for (YLinkedListNode* n = m_Lights.First(); n && n != m_Lights.End(); n = n->m_pNext)
        static_cast<Y3DLight*>(n->m_pData)->TurnOn();
    return true;
}

bool Y3DLightMan::Release()
{
    return m_Lights.Release();
}
