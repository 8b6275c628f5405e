/*
 * Steps a level between two bounds with a pair of arrow buttons and draws it as two digits over
 * the window. SetData has to fill m_Data before the dialog is shown, because OnCommand and Render
 * take the bounds, the digit images and the game from it. OK ends the dialog, and GetData then
 * hands back the block with the chosen level in it.
 */
#include "framework/CJumpDlg.h"

#include <cstring>

#include "framework/CCommonGame.h"
#include "framework/CImageMan.h"
#include "render/Y2DSprite.h"
#include "ui/YButton.h"

CJumpDlg::CJumpDlg(const char* name)
    : MWindow(name), m_pUpArrow(nullptr), m_pDownArrow(nullptr), m_pOkButton(nullptr)
{
    // With pGame null Render draws no digits, and with both bounds 0 neither arrow moves the
    // level.
    memset(&m_Data, 0, sizeof(m_Data));
}

CJumpDlg::~CJumpDlg()
{
}

bool CJumpDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                      const char* section)
{
    static const char* src = "CJumpDlg::Create";
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    YButton** buttons[] = {&m_pUpArrow, &m_pDownArrow, &m_pOkButton};
    const char* names[] = {"uparrow", "downarrow", "okbtn"};
    for (int i = 0; i < 3; i++) {
        *buttons[i] = CreateButton(packagePath, file, names[i], src, false);
        if (!*buttons[i]) {
            // One missing button undoes the whole window.
            Release();
            return false;
        }
    }
    return true;
}

void CJumpDlg::Close()
{
}

void CJumpDlg::OnCommand(YWnd* child, int code)
{
    if (code != YWNDNOTIFY_CLICKED || !child)
        return;
    if (child == m_pUpArrow) {
        // Both bounds are inclusive; at a bound the click is ignored and the level does not wrap.
        if (m_Data.nCurrentLevel < m_Data.nMaxLevel)
            m_Data.nCurrentLevel++;
    } else if (child == m_pDownArrow) {
        if (m_Data.nCurrentLevel > m_Data.nMinLevel)
            m_Data.nCurrentLevel--;
    } else if (child == m_pOkButton) {
        EndDialog(MODAL_OK);
    }
}

void CJumpDlg::Render(YWndImage* overrideImage)
{
    MWindow::Render(overrideImage);
    CImageMan* images = m_Data.pGame ? m_Data.pGame->m_pImageMan : nullptr;
    int slot = m_Data.nDigitImage;
    if (!images || slot < 0 || slot >= IMAGEMAN_SLOTS)
        return;
    // The colour is written to the slot's sprite itself and stays there after this draw.
    if (Y2DSprite* sprite = images->m_Slots[slot].pSprite)
        sprite->m_Color = m_Data.DigitColor;
    // Level 11 gives n = 12, drawn as items base + 1 and base + 2; level 8 gives 9, drawn with a
    // leading 0.
    int n = m_Data.nCurrentLevel + 1;
    int x = m_RawRect.left + JUMPDLG_DIGIT_X;
    int y = m_RawRect.top + JUMPDLG_DIGIT_Y;
    images->DrawToBack(slot, x, y, m_Data.nDigitItemBase + n / 10);
    images->DrawToBack(slot, x + m_Data.nDigitWidth, y, m_Data.nDigitItemBase + n % 10);
}

bool CJumpDlg::SetData(void* data)
{
    if (!data)
        return false;
    memcpy(&m_Data, data, sizeof(m_Data));
    return true;
}

bool CJumpDlg::GetData(void* data)
{
    if (!data)
        return false;
    memcpy(data, &m_Data, sizeof(m_Data));
    return true;
}
