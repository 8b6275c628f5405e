// What a window or button draws itself from: an image file, the part of it used, one item
// rectangle per window state and a colour key. The sprite exists only while built.
#pragma once
#include "base/YObject.h"
#include "platform/core/WinTypes.h"
#include "render/Y3DMath.h"
#include "ui/YString.h"

class Y2DSprite;
class Y3DDevice;

class YWndImage : public YData {
public:
    YWndImage();
    ~YWndImage() override;

    bool Create(Y3DDevice* device, const YString& file, const RECT* area,
                Y3DPackedColor colorKey, int itemCount, const RECT* items);
    virtual void SelectItem(int item);
    virtual void Draw(int x, int y);
    virtual bool ReleaseSprite();
    virtual bool BuildSprite();

    RECT m_Area;
    RECT* m_pItems;
    int m_nItemCount;
    Y3DPackedColor m_ColorKey;
    YString m_File;
    Y2DSprite* m_pSprite;
    Y3DDevice* m_pDevice;
};
