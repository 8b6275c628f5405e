// A level scene without an engine for the objects' tests: the game's clock at 20 ms frames from
// time 0, the scene in the game and the world with its lists empty; objects join by hand.
#pragma once
#include "game/CSRGame.h"
#include "game/CSRScene.h"
#include "game/CSRWorld.h"

inline void InitBareScene(CSRScene& scene, CSRGame& game, CSRWorld& world)
{
    game.m_nStart = 0;
    game.m_nPausedTotal = 0;
    game.m_nFrameTime = 20;
    scene.m_pGame = &game;
    scene.m_pSRWorld = &world;
    scene.m_ObjectList.Init();
    scene.m_BulletList.Init();
}

// Removes the scene's objects and releases its lists.
inline void ReleaseBareScene(CSRScene& scene)
{
    scene.RemoveAllObjects();
    scene.m_ObjectList.Release();
    scene.m_BulletList.Release();
}

// The object at the position, at the end of the scene's object list.
template <class T>
T* AddToScene(CSRScene& scene, T* object, Y3DVector3 position)
{
    object->SetPos(&position);
    object->m_pScene = &scene;
    scene.m_ObjectList.AddTail(object, &object->m_pNode);
    return object;
}
