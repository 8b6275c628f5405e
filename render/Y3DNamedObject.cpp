/*
 * Starts objects with kind 0 and an empty name, and supplies the Save and Load defaults.
 */
#include "render/Y3DNamedObject.h"

#include "platform/core/Crt.h"

Y3DNamedObject::Y3DNamedObject() : m_nKindID(0)
{
    m_szName[0] = 0;
}

Y3DNamedObject::~Y3DNamedObject() = default;

bool Y3DNamedObject::Save(YFile*)
{
    return true;
}

bool Y3DNamedObject::Load(Y3DDevice*, YFile*)
{
    return true;
}

void Y3DNamedObject::SetName(const char* name)
{
    SafeStrCopy(m_szName, name ? name : "");
}
