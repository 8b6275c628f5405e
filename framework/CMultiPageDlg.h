// Shows up to five full pictures one after another; each OK shows the next, the OK after the
// last ends the dialog.
#pragma once
#include <cstdint>

#include "framework/MWindow.h"

class YButton;

#define MULTIPAGE_MAX 5
#define MULTIPAGE_FILE_SIZE 64

struct MultiPage {
    int32_t nImage;  // image slot; -1 for a page never stored
    char szFile[MULTIPAGE_FILE_SIZE];
    int32_t nX, nY;  // layout position
    int32_t nWidth, nHeight;
};

class CMultiPageDlg : public MWindow {
public:
    explicit CMultiPageDlg(const char* name);
    ~CMultiPageDlg() override;

    void Render(YWndImage* overrideImage) override;
    void OnCommand(YWnd* child, int code) override;
    bool ReleaseResources() override;
    bool BuildResources() override;
    using MWindow::Create;
    bool Create(MWndManager* manager, const char* packagePath, const char* file,
                const char* section) override;
    void Close() override;

    // The page count afterwards: at least index + 1. 0 for an index outside 0..4 or a file
    // name that does not fit.
    int AddPage(int index, int image, const char* file, int x, int y, int width, int height);

    YButton* m_pOkButton;
    int32_t m_nCurrentPage;
    int32_t m_nPageCount;
    MultiPage m_Pages[MULTIPAGE_MAX];
};
