#pragma once

#include "BoardRaster.h"
#include "BoardWindow.h"

#include <vector>

class CPaintWnd;

// A mirror: the board's picture enlarged by a whole number, each pixel a block.
class CCopyWnd : public BoardWindow {
public:
    // Detached (null), the mirror keeps showing the last picture it had.
    void SetSource(CPaintWnd* source);
    CPaintWnd* Source() const { return m_source; }
    // Each picture pixel becomes a scale x scale block; the window shows the
    // enlargement from (originX, originY) on (a mirror cut to the screens).
    void SetEnlargement(int scale, int originX = 0, int originY = 0) {
        m_scale = scale;
        m_originX = originX;
        m_originY = originY;
    }
    int Scale() const { return m_scale; }
    // Asks for `area` of the picture (picture pixels) to be painted again.
    void Repaint(const PixelRect& area);

protected:
    void OnPaint(HDC dc, const RECT& area) override;

private:
    CPaintWnd* m_source = nullptr;
    std::vector<uint32_t> m_last;
    int m_scale = 1;
    int m_originX = 0, m_originY = 0;
};
