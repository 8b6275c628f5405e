// A window description of any bytes: a window, a button and an edit box built from it, then
// the same bytes typed into the edit box as characters and keys.
#include <sanitizer/lsan_interface.h>

#include <cstdint>

#include "fuzz/base/FuzzUtil.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DFontMan.h"
#include "ui/YButton.h"
#include "ui/YEdit.h"
#include "ui/YInput.h"
#include "ui/YWndManager.h"

namespace {

struct Bench {
    Bench()
    {
        device.m_bNoRender = 1;
        fonts.Init();
        engine.m_pY3DDevice = &device;
        engine.m_pY3DFontMan = &fonts;
        input.Init();
        manager.Init(&input, &engine, "Arial");
    }
    Y3DEngineBase engine;
    Y3DDevice device;
    Y3DFontMan fonts;
    YInput input;
    YWndManager manager;
};

const WPARAM kKeys[] = {VK_BACK, VK_RETURN, VK_ESCAPE, VK_HOME, VK_END, VK_LEFT,
                        VK_RIGHT, VK_DELETE, VK_TAB, VK_PRIOR, VK_NEXT, VK_UP};

Bench* bench;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // fontconfig keeps a little memory it never frees once it has read its configuration.
    __lsan_disable();
    bench = new Bench;
    for (int size = 0; size < YWND_FONT_SIZES; size++)
        bench->manager.GetTextWidth(YString("A\xD6\xD0"), size); // A中: the CJK fallback too
    __lsan_enable();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietLogs();
    YWndManager& m = bench->manager;
    InputFile file(data, size);
    YWnd* dialog = new YWnd("dialog");
    m.Create_Window("", file.Path(), "window", dialog);
    dialog->Show(true);
    YButton* button = new YButton("okbtn");
    if (m.Create_Button("", file.Path(), "okbtn", button)) {
        button->m_pParent = dialog;
        dialog->AddChild(button);
    } else {
        delete button;
    }
    YEdit* edit = new YEdit("nameedit");
    if (m.Create_Edit("", file.Path(), "nameedit", edit)) {
        edit->m_pParent = dialog;
        dialog->AddChild(edit);
        dialog->SetFocus(edit);
        for (size_t i = 0; i < size && i < 512; i++) {
            MSG msg = {};
            if (data[i] < sizeof kKeys / sizeof kKeys[0]) {
                msg.message = WM_KEYDOWN;
                msg.wParam = kKeys[data[i]];
            } else {
                msg.message = WM_CHAR;
                msg.wParam = data[i];
            }
            bench->input.Put(&msg);
        }
        m.ProcessMessages(dialog);
        edit->Draw(nullptr);
    } else {
        delete edit;
    }
    delete dialog;
    return 0;
}
