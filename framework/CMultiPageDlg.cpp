/*
 * Pages through a table of pictures, with the plain window shown before the first one. AddPage
 * only records a page, BuildResources loads the recorded pictures into their image slots, and
 * Render draws the current one over the window. Pages therefore have to be added before
 * BuildResources runs. m_nCurrentPage goes from -1 up to m_nPageCount, and reaching the count ends
 * the dialog.
 */
#include "framework/CMultiPageDlg.h"

#include <cstring>

#include "framework/CCommonGame.h"
#include "framework/CGameLog.h"
#include "framework/CImageMan.h"
#include "framework/MWndManager.h"
#include "ui/YButton.h"

CMultiPageDlg::CMultiPageDlg(const char* name)
    : MWindow(name), m_pOkButton(nullptr), m_nCurrentPage(-1), m_nPageCount(0)
{
    memset(m_Pages, 0, sizeof(m_Pages));
    // Slot 0 is a valid image, so the zero fill alone would not mark a page as unused.
    for (MultiPage& page : m_Pages)
        page.nImage = -1;
}

CMultiPageDlg::~CMultiPageDlg()
{
}

bool CMultiPageDlg::Create(MWndManager* manager, const char* packagePath, const char* file,
                           const char* section)
{
    if (!MWindow::Create(manager, packagePath, file, section))
        return false;
    m_pOkButton = CreateButton(packagePath, file, "okbtn", "CMultiPageDlg::Create", true);
    if (!m_pOkButton) {
        Release();
        return false;
    }
    return true;
}

void CMultiPageDlg::Close()
{
}

int CMultiPageDlg::AddPage(int index, int image, const char* file, int x, int y, int width,
                           int height)
{
    if (index < 0 || index >= MULTIPAGE_MAX)
        return 0;
    // At most 63 characters fit, leaving a byte for the terminator that strcpy writes.
    if (!file || strlen(file) >= MULTIPAGE_FILE_SIZE) {
        g_GameLog.Log(GAMELOG_ERROR, "CMultiPageDlg::AddPage", "Invalid file name for page %d.",
                      index);
        return 0;
    }
    MultiPage& page = m_Pages[index];
    page.nImage = image;
    strcpy(page.szFile, file);
    page.nX = x;
    page.nY = y;
    page.nWidth = width;
    page.nHeight = height;
    // The count follows the highest index, not the number of calls: adding only page 3 gives 4,
    // and pages 0 to 2 stay at image -1, which loading and drawing skip.
    if (m_nPageCount < index + 1)
        m_nPageCount = index + 1;
    return m_nPageCount;
}

// Null while the window has no modal manager or that manager has no game; callers then do without
// pictures.
static CImageMan* ImagesOf(MWindow* window)
{
    MWndManager* manager = window->GetModalManager();
    return manager && manager->m_pGame ? manager->m_pGame->m_pImageMan : nullptr;
}

bool CMultiPageDlg::BuildResources()
{
    if (!YWnd::BuildResources())
        return false;
    if (CImageMan* images = ImagesOf(this)) {
        for (int i = 0; i < m_nPageCount; i++) {
            const MultiPage& page = m_Pages[i];
            if (page.nImage < 0)
                continue;
            // The whole picture is the slot's single item, the item 0 that Render draws.
            RECT item = {0, 0, page.nWidth, page.nHeight};
            images->LoadImage(page.nImage, page.szFile, page.nWidth, page.nHeight, 1, &item);
        }
    }
    m_nCurrentPage = -1;
    return true;
}

bool CMultiPageDlg::ReleaseResources()
{
    if (!YWnd::ReleaseResources())
        return false;
    // The page table itself is kept, so a later BuildResources can load the same pictures again.
    if (CImageMan* images = ImagesOf(this)) {
        for (int i = 0; i < m_nPageCount; i++) {
            if (m_Pages[i].nImage >= 0)
                images->ReleaseImage(m_Pages[i].nImage);
        }
    }
    return true;
}

void CMultiPageDlg::OnCommand(YWnd* child, int code)
{
    if (code != YWNDNOTIFY_CLICKED || !child || child != m_pOkButton)
        return;
    // With 3 pages the first OK moves -1 to 0, the next two show pages 1 and 2, and the fourth
    // reaches 3 and ends the dialog. With no pages the first OK ends it.
    m_nCurrentPage++;
    if (m_nCurrentPage >= m_nPageCount)
        EndDialog(MODAL_OK);
}

void CMultiPageDlg::Render(YWndImage* overrideImage)
{
    MWindow::Render(overrideImage);
    if (m_nCurrentPage < 0 || m_nCurrentPage >= m_nPageCount)
        return;
    const MultiPage& page = m_Pages[m_nCurrentPage];
    CImageMan* images = ImagesOf(this);
    if (images && page.nImage >= 0)
        images->DrawToBack(page.nImage, page.nX, page.nY, 0);
}
