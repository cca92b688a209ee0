/*
 * Paints an enlarged copy of the source window's picture, from the live pixels while the source
 * has an image, otherwise from the copy kept at detaching.
 */
#include "CCopyWnd.h"

#include "win32/CPaintWnd.h"

void CCopyWnd::SetSource(CPaintWnd* source) {
    // Copied before the pointer is dropped, since CPaintWnd::ReleaseBoard detaches the output
    // right afterwards.
    if (!source && m_source && m_source->Picture().HasImage()) {
        const uint32_t* pixels = m_source->Picture().Pixels();
        m_last.assign(pixels, pixels + BOARD_WIDTH * BOARD_HEIGHT);
    }
    m_source = source;
}

void CCopyWnd::Repaint(const PixelRect& area) {
    if (!Handle() || m_scale <= 0)
        return;
    // With scale 3 and origin 10, picture columns 20 to 30 become window x 50 to 80.
    const RECT rect{area.x * m_scale - m_originX, area.y * m_scale - m_originY,
                    area.Right() * m_scale - m_originX, area.Bottom() * m_scale - m_originY};
    InvalidateRect(Handle(), &rect, FALSE);
}

void CCopyWnd::OnPaint(HDC dc, const RECT& area) {
    if (m_source && m_source->Picture().HasImage()) {
        PaintEnlarged(dc, m_source->Picture().Pixels(), m_scale, area, m_originX, m_originY,
                      m_source->Picture().Generation());
        return;
    }
    PaintEnlarged(dc, m_last.empty() ? nullptr : m_last.data(), m_scale, area, m_originX,
                  m_originY);
}
