// A dialog of the game run modally by the world.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class CStatisticDlg : public MWindow {
public:
    explicit CStatisticDlg(const char* name) : MWindow(name) {}
};
