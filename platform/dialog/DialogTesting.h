// Driving modal dialogs and message boxes without a person, through their own controls.
#pragma once
#include <functional>

#include "platform/dialog/AfxWin.h"

// Called with each modal dialog (message boxes included) once it is shown, inside its modal
// loop. A dialog the hook leaves open is ended with IDABORT. Null removes the hook.
void AfxSetModalTestHook(std::function<void(CDialog& dialog)> hook);

// What a person does: choose an item of a drop-down list, click a button, press a key (with
// Shift) on the dialog, or click the close box.
void AfxTestChooseItem(CWnd* comboBox, int index);
void AfxTestClick(CWnd* button);
enum class AfxTestKey { Enter, Escape, Tab, Down, Up, F1 };
void AfxTestPressKey(CDialog& dialog, AfxTestKey key, bool shift = false);
void AfxTestClickCloseBox(CDialog& dialog);
// True when the control draws itself as the button Enter presses (the focused push button,
// else the template's default).
bool AfxTestIsDefaultButton(CWnd* button);
