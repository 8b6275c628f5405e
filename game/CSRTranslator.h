// The polled keyboard and mouse turned into the game's messages once per world tick: Escape,
// mouse movement as yaw and pitch, and the held left button as fire.
#pragma once
#include <cstdint>

#include "framework/CWorld.h"

class CSRTranslator : public CTranslator {
public:
    void Translate() override;

    // Set before every dialog, so that the Escape that closes it opens no option dialog.
    int32_t m_bEscapeLatch = 0;
};
