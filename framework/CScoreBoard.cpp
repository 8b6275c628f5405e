/*
 * Shows the rows of a score table inside a window. SetData receives a ScoreBoardData, builds one
 * string set per record with its row number and name, and only then keeps a copy of the data.
 * Render draws the window and then the rows, placing the prepared strings and drawing each score
 * digit by digit from an image. Names therefore stay as they were at the last SetData, while
 * scores are read from the recorder at each draw, so the recorder must live as long as the board
 * is drawn.
 */
#include "framework/CScoreBoard.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/CScoreRecorder.h"
#include "platform/core/Crt.h"
#include "render/Y2DSprite.h"
#include "render/Y3DDevice.h"
#include "render/Y3DEngineBase.h"
#include "render/Y3DFontMan.h"
#include "render/Y3DStringSet.h"
#include "ui/YButton.h"

namespace {

// The longest start of text, in whole characters, that is at most width pixels wide.
void FitText(Y3DFontMan* fonts, int font, const char* text, int width, char* out, int size)
{
    // n is the length in bytes known to fit. A null text leaves it 0 and gives an empty string;
    // without a font manager, or when the measuring fails, only the buffer size limits the text.
    int n = 0;
    for (; text && text[n];) {
        // A GBK lead byte takes the byte after it along, so a two-byte character is never split. A
        // lead byte standing last before the terminator counts as one byte, which keeps the scan
        // from stepping over the end.
        int next = n + (IsGbkLeadByte((unsigned char)text[n]) && text[n + 1] ? 2 : 1);
        int w = 0, h = 0;
        // next may reach size - 1 at most, which leaves room for the terminator: a buffer of 64
        // takes 63 bytes of text.
        if (next >= size ||
            (fonts && fonts->GetTextExtent(font, text, next, &w, &h) && w > width))
            break;
        n = next;
    }
    if (n > 0)
        memcpy(out, text, (size_t)n);
    out[n] = 0;
}

} // namespace

CScoreBoard::CScoreBoard(const char* name)
    : MWindow(name), m_pOkButton(nullptr), m_ppStringSets(nullptr), m_nSetCount(0),
      m_nRowCount(0)
{
    memset(&m_Data, 0, sizeof(m_Data));
    // Row 0 is a real row, so the zeroed data alone would highlight the first one.
    m_Data.nHighlightRow = -1;
}

CScoreBoard::~CScoreBoard()
{
    FreeStringSets();
}

bool CScoreBoard::Create(MWndManager* manager, const char* packagePath, const char* file,
                         const char* section)
{
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    m_pOkButton = CreateButton(packagePath, file, "okbtn", "CScoreBoard::Create", false);
    if (!m_pOkButton) {
        Release();
        return false;
    }
    return true;
}

void CScoreBoard::Close()
{
}

void CScoreBoard::OnCommand(YWnd* child, int code)
{
    // The null test matters because m_pOkButton is null until Create has made the button, and a
    // null child would otherwise match it.
    if (code == YWNDNOTIFY_CLICKED && child && child == m_pOkButton)
        EndDialog(MODAL_OK);
}

// Can be called repeatedly and on a half-filled array: null entries are skipped, and the array and
// count are reset together.
void CScoreBoard::FreeStringSets()
{
    if (m_ppStringSets) {
        for (int i = 0; i < m_nSetCount; i++) {
            if (m_ppStringSets[i]) {
                m_ppStringSets[i]->Release();
                delete m_ppStringSets[i];
            }
        }
        delete[] m_ppStringSets;
    }
    m_ppStringSets = nullptr;
    m_nSetCount = 0;
}

bool CScoreBoard::AllocStringSets(const ScoreBoardData* data, int count)
{
    static const char* src = "CScoreBoard::AllocStringSets";
    FreeStringSets();
    // The trailing parentheses zero the entries. FreeStringSets depends on that when a later
    // allocation fails and the rest of the array was never filled.
    m_ppStringSets = new (std::nothrow) Y3DStringSet*[count > 0 ? count : 1]();
    if (!m_ppStringSets) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Not enough memory for string set array.");
        return false;
    }
    // Set before the loop, so that FreeStringSets reaches the sets already made if one fails.
    m_nSetCount = count;
    for (int i = 0; i < count; i++) {
        m_ppStringSets[i] = new (std::nothrow) Y3DStringSet;
        if (!m_ppStringSets[i]) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Not enough memory for string set %d.", i);
            FreeStringSets();
            return false;
        }
        if (!m_ppStringSets[i]->Init(data->pDevice, data->nFont, true, false)) {
            g_GameLog.Log(GAMELOG_ERROR, src, "Failed to initialize string set %d.", i);
            FreeStringSets();
            return false;
        }
    }
    return true;
}

bool CScoreBoard::CreateStrings(const ScoreBoardData* data)
{
    static const char* src = "CScoreBoard::CreateStrings";
    int count = data->pRecorder->m_nCount;
    // With an unchanged number of records the existing sets are emptied and refilled; otherwise
    // all of them are replaced.
    if (m_ppStringSets && m_nSetCount == count) {
        for (int i = 0; i < count; i++)
            m_ppStringSets[i]->Clear(true);
    } else if (!AllocStringSets(data, count)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to allocate string sets.");
        return false;
    }
    if (!BuildStrings(data)) {
        g_GameLog.Log(GAMELOG_ERROR, src, "Failed to build string sets.");
        return false;
    }
    return true;
}

bool CScoreBoard::SetData(void* data)
{
    const ScoreBoardData* d = (const ScoreBoardData*)data;
    if (!d || !d->pRecorder || !CreateStrings(d)) {
        g_GameLog.Log(GAMELOG_ERROR, "CScoreBoard::SetData", "Failed to create string sets.");
        return false;
    }
    // Copied only after the strings are built, so a failed call keeps the previous data and row
    // count. BuildStrings must therefore read its parameter, not m_Data.
    m_Data = *d;
    m_nRowCount = d->pRecorder->m_nCount;
    return true;
}

// Item 0 is measured for all digits, so the ten images are taken to be equally wide and high.
int CScoreBoard::DigitWidth(const ScoreBoardData* data, int* height)
{
    CImageMan* images = data->pGame ? data->pGame->m_pImageMan : nullptr;
    int slot = data->nDigitImage;
    int width = 0, h = 0;
    if (images && slot >= 0 && slot < IMAGEMAN_SLOTS)
        images->GetItemSize(slot, 0, &width, &h);
    if (height)
        *height = h;
    return width;
}

// With the window at 100, rcArea.right 300, digits 12 wide and a score of 1250, the four
// characters start at 100 + 300 - 48 = 352. A minus sign counts as a character too.
int CScoreBoard::ScoreX(const ScoreBoardData* data, int row, int digitWidth, char* text,
                        int size) const
{
    int n = snprintf(text, (size_t)size, "%d", data->pRecorder->GetScore(row));
    return m_RawRect.left + data->rcArea.right - n * digitWidth;
}

bool CScoreBoard::BuildStrings(const ScoreBoardData* data)
{
    if (!data || !data->pRecorder)
        return false;
    // Layout to screen: a column at 40 in a window at 100 with a scale of 1.5 gives 210.
    int x = (int)((float)(data->rcArea.left + m_RawRect.left) * data->fScaleX);
    Y3DFontMan* fonts = data->pDevice && data->pDevice->GetEngine()
                                ? data->pDevice->GetEngine()->m_pY3DFontMan
                                : nullptr;
    int digitW = DigitWidth(data, nullptr);
    for (int i = 0; i < m_nSetCount; i++) {
        Y3DPackedColor color =
                i == data->nHighlightRow ? data->HighlightColor : data->NormalColor;
        char number[16];
        snprintf(number, sizeof(number), "%d.", i + 1);
        Y3DStringSet* set = m_ppStringSets[i];
        set->AddString(number, color, x);
        // The name is cut at a character boundary to end a digit's width before its score.
        char score[16];
        // Continuing the example, a score starting at 352 with digits 12 wide gives (352 - 12) *
        // 1.5 = 510. With x at 210 the name starts at 245 and may be 265 pixels wide.
        int column = (int)((float)(ScoreX(data, i, digitW, score, sizeof(score)) - digitW) *
                           data->fScaleX);
        char shown[sizeof(ScoreRecord::szName)];
        FitText(fonts, data->nFont, data->pRecorder->GetName(i),
                column - (x + SCOREBOARD_NAME_OFFSET), shown, (int)sizeof(shown));
        set->AddString(shown, color, x + SCOREBOARD_NAME_OFFSET);
        if (!set->Build())
            return false;
    }
    return true;
}

void CScoreBoard::Render(YWndImage* overrideImage)
{
    MWindow::Render(overrideImage);
    DrawScores();
}

// The row count belongs to the last successful SetData, while a failed one may have freed or
// replaced the sets; the test against m_nSetCount keeps the loop inside the array.
void CScoreBoard::DrawScores()
{
    // No rows: nothing to divide the band into.
    if (!m_ppStringSets || m_nRowCount <= 0 || m_nSetCount < m_nRowCount)
        return;
    CImageMan* images = m_Data.pGame ? m_Data.pGame->m_pImageMan : nullptr;
    int slot = m_Data.nDigitImage;
    bool digits = images && slot >= 0 && slot < IMAGEMAN_SLOTS;
    int digitH = 0;
    int digitW = DigitWidth(&m_Data, &digitH);
    // Whole pixels only: a band of 205 with 10 rows gives rows of 20 and leaves 5 pixels unused at
    // the bottom.
    int rowH = (int)((m_Data.rcArea.bottom - m_Data.rcArea.top) / m_nRowCount);
    for (int i = 0; i < m_nRowCount; i++) {
        int rowTop = m_RawRect.top + m_Data.rcArea.top + i * rowH;
        int rowBottom = rowTop + rowH;
        Y3DStringSet* set = m_ppStringSets[i];
        // The strings got their x in BuildStrings, so only the vertical place is given here, with
        // the text resting on the bottom of the row.
        set->DrawToBack(0.0f, (float)(int)((float)(rowBottom - set->m_nLineHeight) *
                                           m_Data.fScaleY),
                        0.0f);
        if (!digits)
            continue;
        Y3DPackedColor color =
                i == m_Data.nHighlightRow ? m_Data.HighlightColor : m_Data.NormalColor;
        // The colour belongs to the slot's sprite, so it is set again for each row, or the rows
        // after the highlighted one would keep its colour.
        if (Y2DSprite* sprite = images->m_Slots[slot].pSprite)
            sprite->m_Color = color;
        char text[16];
        int x = ScoreX(&m_Data, i, digitW, text, sizeof(text));
        // x moves on for every character, so a minus sign leaves an empty digit's width and draws
        // nothing.
        for (int k = 0; text[k]; k++, x += digitW) {
            if (text[k] >= '0' && text[k] <= '9')
                images->DrawToBack(slot, x, rowBottom - digitH, text[k] - '0');
        }
    }
}
