// The aircraft's and wolves' 3D sounds through the sound manager on the pull-mode output:
// started, placed where the object is, paused with the game and handed back on removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/CSoundMan.h"
#include "framework/tests/AppTestUtil.h"
#include "game/CSRGame.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRScene.h"
#include "game/CSRWolf.h"
#include "game/CSRWorld.h"
#include "game/GameMsg.h"
#include "game/tests/SceneTestUtil.h"
#include "media/YMSoundBuffer.h"
#include "media/YMSoundBufferMan.h"
#include "media/tests/MediaTestUtil.h"

namespace {

// Plays aircraft and wolf sounds through a sound manager fed from a small in-memory package, with
// time under the tests' control. The fixture links game, world, player and a bare scene; a test
// adds an object, fills its sound slots by hand, then drives it through its states. Results are
// read from the sound buffers themselves: their play state, their position and how many are still
// loaded. Slots have to be filled before the state change that plays them.
class ObjectSoundTest : public MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        InstallScriptedClock();
        g_nScriptedMs = 100000;
        // A fixed seed makes every run draw the same random numbers.
        srand(1);
        WavSpec mono;
        // One waveform serves all names, as the tests look at state and position, not at what is
        // heard.
        std::string wav = MakeWav(mono, Pcm16(std::vector<int16_t>(4000, 1000)));
        std::vector<PackFile> files;
        for (const char* name : {"aircraft_fly.wav", "air_explo_01.wav", "air_fall.wav",
                                 "air_drop_01.wav", "air_hit_01.wav", "w_openpara_01.wav",
                                 "w_hit_01.wav"})
            files.push_back({std::string("Sfx\\") + name, wav});
        OpenPackage(files);
        ASSERT_TRUE(m_sounds.Init(m_sound));
        m_game.m_pSoundMan = &m_sounds;
        InitBareScene(m_scene, m_game, m_world);
        m_world.m_pPlayer = &m_player;
        Y3DVector3 post(0, 5, 0);
        m_player.SetPos(&post);
    }
    // The scene goes first, while the manager that takes its objects' sounds back still exists.
    // The borrowed pointers are cleared next, and the manager is released before the base class
    // takes down the sound output.
    void TearDown() override
    {
        ReleaseBareScene(m_scene);
        m_world.m_pPlayer = nullptr;
        m_game.m_pSoundMan = nullptr;
        m_sounds.Release();
        RemoveScriptedClock();
        MediaTest::TearDown();
    }
    YM3DSoundBuffer* Sound(const char* name) { return m_sounds.Create3DSound(name, 10, 100); }
    // Read from the buffer manager below CSoundMan, so a sound an object failed to hand back still
    // counts.
    int Loaded() const { return m_sound->m_p3DSoundBufferMan->m_nLoadedCount; }
    // Returns the object in its own type for further set-up. The tests never delete it;
    // RemoveAllObjects ends its use.
    template <class T>
    T* Add(T* object, Y3DVector3 position)
    {
        return AddToScene(m_scene, object, position);
    }

    CSoundMan m_sounds;
    CSRGame m_game;
    CSRWorld m_world;
    CSRScene m_scene;
    CSRPlayer m_player{OBJ_PLAYER};
};

} // namespace

TEST_F(ObjectSoundTest, AircraftSoundsFollowTheirStates)
{
    // Both kinds of destruction run in the same scene, so the second pass also relies on the first
    // having left no sound loaded.
    for (bool explodes : {true, false}) {
        CSRPlane* plane = Add(new CSRPlane(OBJ_TRANSPORT), Y3DVector3(300, 80, 0));
        plane->m_nLife = 10;
        plane->m_bExplodes = explodes;
        // Points into the plane's own array, so it is valid only as long as the plane is.
        YM3DSoundBuffer** s = plane->m_pSounds;
        s[PLANE_SOUND_FLY] = Sound("aircraft_fly.wav");
        s[PLANE_SOUND_HIT] = Sound("air_hit_01.wav");
        s[explodes ? PLANE_SOUND_EXPLOSION : PLANE_SOUND_DROP] =
                Sound(explodes ? "air_explo_01.wav" : "air_drop_01.wav");
        if (!explodes)
            s[PLANE_SOUND_FALL] = Sound("air_fall.wav");
        int loaded = Loaded();
        // Engine, hit and explosion make 3; engine, hit, drop and fall make 4.
        ASSERT_EQ(loaded, explodes ? 3 : 4);
        Y3DVector3 velocity(-40, 0, 0);
        plane->SetVelocity(&velocity);

        // The engine noise loops from the approach and moves with the aircraft.
        plane->SetState(PLANE_APPROACH);
        EXPECT_EQ(s[PLANE_SOUND_FLY]->m_nState, YMSOUND_PLAYING);
        // No tick has run yet, so the state change itself must have placed the sound.
        EXPECT_FLOAT_EQ(s[PLANE_SOUND_FLY]->m_Params.vPosition.x, 300.0f);
        for (int i = 0; i < 10; i++) {
            // The scripted clock doesn't advance by itself; ten steps give 200 ms of flight.
            g_nScriptedMs += 20;
            plane->Tick();
        }
        // Compared with the aircraft's own position, so the check holds whatever distance a tick
        // covers; the next one proves that it moved at all.
        EXPECT_NEAR(s[PLANE_SOUND_FLY]->m_Params.vPosition.x, plane->m_vPosition.x, 1e-3f);
        EXPECT_LT(plane->m_vPosition.x, 300.0f);

        // Paused with the game and resumed after.
        plane->Pause(true);
        EXPECT_EQ(s[PLANE_SOUND_FLY]->m_nState, YMSOUND_PAUSED);
        plane->Pause(false);
        EXPECT_EQ(s[PLANE_SOUND_FLY]->m_nState, YMSOUND_PLAYING);

        // Destroyed: the engine stops; an explosion, or the wreck's falling whine that pauses.
        EXPECT_TRUE(plane->ApplyDamage(10));
        EXPECT_EQ(s[PLANE_SOUND_FLY]->m_nState, YMSOUND_STOPPED);
        if (explodes) {
            EXPECT_EQ(s[PLANE_SOUND_EXPLOSION]->m_nState, YMSOUND_PLAYING);
        } else {
            EXPECT_EQ(s[PLANE_SOUND_FALL]->m_nState, YMSOUND_PLAYING);
            plane->Pause(true);
            EXPECT_EQ(s[PLANE_SOUND_FALL]->m_nState, YMSOUND_PAUSED);
            // Pausing may only touch playing sounds; an engine marked as paused here could start
            // again on resume, after the aircraft is destroyed.
            EXPECT_EQ(s[PLANE_SOUND_FLY]->m_nState, YMSOUND_STOPPED) << "a stopped sound stays";
        }

        // Removal hands every sound back to the manager.
        m_scene.RemoveAllObjects();
        // Includes sounds that were loaded but not checked as playing, such as the hit sound.
        EXPECT_EQ(Loaded(), 0) << "explodes " << explodes;
    }
}

TEST_F(ObjectSoundTest, WolfSoundsPlayWhereTheWolfIs)
{
    CSRWolf* wolf = Add(new CSRWolf(OBJ_WOLF), Y3DVector3(20, 60, -30));
    wolf->m_pSounds[WOLF_SOUND_PARACHUTE] = Sound("w_openpara_01.wav");
    wolf->m_pSounds[WOLF_SOUND_HIT] = Sound("w_hit_01.wav");
    wolf->SetState(WOLF_FREE_FALL);
    // A filled slot stays silent until its state comes: free fall must not start the parachute
    // sound.
    EXPECT_EQ(wolf->m_pSounds[WOLF_SOUND_PARACHUTE]->m_nState, YMSOUND_STOPPED);
    wolf->SetState(WOLF_PARACHUTE);
    YM3DSoundBuffer* chute = wolf->m_pSounds[WOLF_SOUND_PARACHUTE];
    EXPECT_EQ(chute->m_nState, YMSOUND_PLAYING);
    // Height and depth differ in size and sign, so swapped axes would show.
    EXPECT_FLOAT_EQ(chute->m_Params.vPosition.y, 60.0f);
    EXPECT_FLOAT_EQ(chute->m_Params.vPosition.z, -30.0f);
    wolf->SetState(WOLF_HIT);
    EXPECT_EQ(wolf->m_pSounds[WOLF_SOUND_HIT]->m_nState, YMSOUND_PLAYING);
    m_scene.RemoveAllObjects();
    EXPECT_EQ(Loaded(), 0);
}
