// A dialog of the game run modally by the world.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class CSRResultDlg : public MWindow {
public:
    explicit CSRResultDlg(const char* name) : MWindow(name) {}
};
