/*
 * Reads the polled input state and pushes one message for each thing that happened, stamped with
 * the game's frame counter. Nothing is pushed until both the input and the queue are set.
 */
#include "game/CSRTranslator.h"

#include "framework/CGame.h"
#include "framework/CMsgQueue.h"
#include "framework/CWinInput.h"
#include "game/GameMsg.h"

namespace {

const int kEscape = 27;
const int kMouseLeft = 0;
const int kMouseDX = 4;
const int kMouseDY = 5;
const int kMouseFactor = 20;

}  // namespace

void CSRTranslator::Translate()
{
    if (!m_pInput || !m_pQueue)
        return;
    int frame = g_pGame ? g_pGame->m_nFrameCounter : 0;
    auto post = [&](int id, int param1) {
        GameMsgRecord record = {id, param1, 0, frame, 0};
        m_pQueue->Push(&record);
    };
    int state[2] = {0, 0};
    if (m_pInput->GetState(WININPUT_KEYBOARD, kEscape, state)) {
        if (state[0] == KEYSTATE_PRESSED && !m_bEscapeLatch)
            post(GM_KEY_ESCAPE, 0);
        else if (state[0] != KEYSTATE_HELD && state[0] != KEYSTATE_PRESSED)
            m_bEscapeLatch = 0;
    }
    int move[2] = {0, 0};
    if (m_pInput->GetState(0, kMouseDX, move) && move[0] != 0)
        post(GM_YAW, move[0] * kMouseFactor);
    // The sign is turned round for pitch: a movement of 3 posts -60 here, but 60 for yaw.
    if (m_pInput->GetState(0, kMouseDY, move) && move[0] != 0)
        post(GM_PITCH, -(move[0] * kMouseFactor));
    if (m_pInput->GetState(0, kMouseLeft, state) &&
        (state[0] == KEYSTATE_HELD || state[0] == KEYSTATE_PRESSED))
        post(GM_FIRE, 0);
}
