/*
 * Clears 256 string slots in Init and, in Release, releases and deletes what they hold; Init only
 * nulls them, so Release must come before another Init.
 */
#include "framework/CStringMan.h"

#include "render/Y3DString.h"

CStringMan::CStringMan() : m_pDevice(nullptr), m_pSlots()
{
}

CStringMan::~CStringMan()
{
}

bool CStringMan::Init(Y3DDevice* device)
{
    if (!device)
        return false;
    m_pDevice = device;
    for (Y3DString*& slot : m_pSlots)
        slot = nullptr;
    return true;
}

void CStringMan::Release()
{
    for (Y3DString*& slot : m_pSlots) {
        if (slot) {
            slot->Release();
            delete slot;
            slot = nullptr;
        }
    }
    m_pDevice = nullptr;
}
