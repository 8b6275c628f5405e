// A dialog of the game run modally by the world.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class CSROptionDlg : public MWindow {
public:
    explicit CSROptionDlg(const char* name) : MWindow(name) {}
};
