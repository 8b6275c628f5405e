// Shows the high-score table of a CScoreRecorder: row numbers and names as string sets,
// scores right-aligned in digit images.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"
#include "render/Y3DMath.h"

class CCommonGame;
class CScoreRecorder;
class Y3DDevice;
class Y3DStringSet;
class YButton;

struct ScoreBoardData {
    CScoreRecorder* pRecorder;
    Y3DDevice* pDevice;
    int32_t nFont;
    int32_t nDigitImage;  // digits '0' to '9' as items 0 to 9
    Y3DPackedColor NormalColor;
    int32_t nHighlightRow;  // -1 none
    Y3DPackedColor HighlightColor;
    float fScaleX, fScaleY;
    // Layout offsets in the window: left = the row numbers' column, top and bottom = the rows'
    // band, right = where the scores end.
    RECT rcArea;
    CCommonGame* pGame;
};

// Layout pixels from the row number to the name.
#define SCOREBOARD_NAME_OFFSET 35

class CScoreBoard : public MWindow {
public:
    explicit CScoreBoard(const char* name);
    ~CScoreBoard() override;

    void Render(YWndImage* overrideImage) override;
    void OnCommand(YWnd* child, int code) override;
    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void Close() override;
    // A ScoreBoardData.
    bool SetData(void* data) override;
    virtual bool BuildStrings(const ScoreBoardData* data);
    virtual void DrawScores();

    YButton* m_pOkButton;
    ScoreBoardData m_Data;
    Y3DStringSet** m_ppStringSets;  // one per row, owned
    int32_t m_nSetCount;
    int32_t m_nRowCount;

private:
    // The digit image's item width (and height), 0 without the image.
    static int DigitWidth(const ScoreBoardData* data, int* height);
    // The row's score as text and the layout x where its first digit stands.
    int ScoreX(const ScoreBoardData* data, int row, int digitWidth, char* text, int size) const;
    bool CreateStrings(const ScoreBoardData* data);
    bool AllocStringSets(const ScoreBoardData* data, int count);
    void FreeStringSets();
};
