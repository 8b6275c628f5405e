// The game's objects as the flow reaches them: the gun post, the input translator, the flying
// objects, the bullets and the game's dialogs.
#pragma once

#include "game/CSRBullet.h"
#include "game/CSRMainMenu.h"
#include "game/CSRObject.h"
#include "game/CSROptionDlg.h"
#include "game/CSRPlane.h"
#include "game/CSRPlayer.h"
#include "game/CSRResultDlg.h"
#include "game/CSRTranslator.h"
#include "game/CStatisticDlg.h"
