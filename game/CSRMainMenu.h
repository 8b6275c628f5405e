// A dialog of the game run modally by the world.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class CSRMainMenu : public MWindow {
public:
    explicit CSRMainMenu(const char* name) : MWindow(name) {}
    int32_t m_nChosenLevel = 0;
};
