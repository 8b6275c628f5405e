/*
 * Wraps the engine's effect manager so that a caller gets either a loaded effect or null. Init has
 * to succeed before anything can be loaded; before it, and again after Release, creation returns
 * null and giving an effect back does nothing.
 */
#include "framework/CGFXMan.h"

#include "framework/CGameLog.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DGFXMan.h"

CGFXMan::CGFXMan() : m_pGFXMan(nullptr), m_pSlots()
{
}

CGFXMan::~CGFXMan()
{
}

bool CGFXMan::Init(Y3DEngine* engine)
{
    if (!engine)
        return false;
    m_pGFXMan = engine->m_pY3DGFXMan;
    for (Y3DGraphicsFX*& slot : m_pSlots)
        slot = nullptr;
    return true;
}

void CGFXMan::Release()
{
    for (Y3DGraphicsFX*& slot : m_pSlots) {
        if (slot && m_pGFXMan)
            m_pGFXMan->ReleaseGFX(&slot);
        slot = nullptr;
    }
    m_pGFXMan = nullptr;
}

Y3DGraphicsFX* CGFXMan::CreateGFXFromFile(const char* file)
{
    if (!m_pGFXMan)
        return nullptr;
    Y3DGraphicsFX* effect = nullptr;
    // A load that reports success but leaves the pointer null counts as a failure too.
    if (!m_pGFXMan->LoadGFXFromFile(file, nullptr, nullptr, false, &effect,
                                    Y3DVector3(0.0f, 0.0f, 0.0f), Y3DVector3(0.0f, 0.0f, 1.0f),
                                    Y3DVector3(0.0f, 1.0f, 0.0f), false) ||
        !effect) {
        g_GameLog.Log(GAMELOG_ERROR, "CGFXMan::CreateGFXFromFile", "Failed to load GFX %s.",
                      file ? file : "");
        return nullptr;
    }
    return effect;
}

void CGFXMan::ReleaseGFX(Y3DGraphicsFX* effect)
{
    // The manager gets the address of the parameter, so the caller's own pointer keeps its old
    // value.
    if (m_pGFXMan && effect)
        m_pGFXMan->ReleaseGFX(&effect);
}
