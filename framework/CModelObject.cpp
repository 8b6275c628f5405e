/*
 * Ties a placed game object to a model obtained from the engine's model manager. Init loads the
 * model and gives it a default placement; SetPos and SetDirAndUp then keep the object's own copy
 * and the model in step. Release hands the model back and has to be called by the owner, as the
 * destructor does not do it.
 */
#include "framework/CModelObject.h"

#include "framework/CGameLog.h"
#include "scene/Y3DEngine.h"
#include "scene/Y3DModel.h"
#include "scene/Y3DModelMan.h"

CModelObject::CModelObject(int typeId)
    : CMovingObject(typeId), m_bWorldModel(false), m_vDirection(0.0f, 0.0f, 1.0f),
      m_vUp(0.0f, 1.0f, 0.0f), m_pEngine(nullptr), m_pModel(nullptr)
{
}

CModelObject::~CModelObject()
{
}

bool CModelObject::Init(Y3DEngine* engine, const char* modelFile, bool worldModel)
{
    m_pEngine = engine;
    m_bWorldModel = worldModel;
    Y3DModelMan* models = engine ? engine->m_pY3DModelMan : nullptr;
    // A null engine fails here like a file that cannot be loaded.
    if (!models || !models->LoadModelFile(modelFile, &m_pModel, false) || !m_pModel) {
        m_pModel = nullptr;
        g_GameLog.Log(GAMELOG_ERROR, "CModelObject::Init", "Failed to load Y3D model from file %s.",
                      modelFile ? modelFile : "");
        return false;
    }
    Y3DVector3 origin(0.0f, 0.0f, 0.0f);
    Y3DVector3 dir(0.0f, 0.0f, 1.0f);
    Y3DVector3 up(0.0f, 1.0f, 0.0f);
    // m_pModel is already set, so these calls place the model as well as the object.
    SetPos(&origin);
    SetDirAndUp(&dir, &up);
    return true;
}

void CModelObject::SetPos(const Y3DVector3* position)
{
    if (!position)
        return;
    if (m_pModel)
        m_pModel->SetPos(*position);
    m_vPosition = *position;
}

void CModelObject::SetDirAndUp(const Y3DVector3* direction, const Y3DVector3* up)
{
    if (!direction || !up)
        return;
    m_vDirection = *direction;
    m_vUp = *up;
    if (m_pModel)
        m_pModel->SetDirAndUp(*direction, *up);
}

bool CModelObject::Render(Y3DViewport*)
{
    return true;
}

void CModelObject::Release()
{
    // The model goes back through the manager it came from and is not deleted here, so m_pEngine
    // must still be set.
    if (m_pModel && m_pEngine && m_pEngine->m_pY3DModelMan)
        m_pEngine->m_pY3DModelMan->ReleaseModel(&m_pModel);
    m_pModel = nullptr;
    m_pEngine = nullptr;
}
