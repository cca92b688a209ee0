#include "CPaintWnd.h"

#include "win32/CCopyWnd.h"

CPaintWnd::~CPaintWnd() {
    if (m_output)
        m_output->SetScreens(nullptr);
}

void CPaintWnd::SetOutput(BoardOutput* output) {
    if (m_output)
        m_output->SetScreens(nullptr);
    m_output = output;
    if (m_output)
        m_output->SetScreens(this);
    Repaint({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
}

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors)
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
    if (m_output)
        m_output->SetScreens(nullptr);
    m_output = nullptr;
}

// Drawn when painted: a burst of laps between two paints costs one drawing.
void CPaintWnd::Repaint(const PixelRect& area) {
    if (area.Empty())
        return;
    if (Handle()) {
        const RECT rect{area.x, area.y, area.Right(), area.Bottom()};
        InvalidateRect(Handle(), &rect, FALSE);
    }
    for (CCopyWnd* mirror : m_mirrors)
        if (mirror)
            mirror->Repaint(area);
}

const BoardRaster& CPaintWnd::Picture() const {
    static const BoardRaster none;
    return m_output ? m_output->Picture() : none;
}

void CPaintWnd::OnPaint(HDC dc, const RECT& area) {
    if (Picture().HasImage())
        PaintEnlarged(dc, Picture().Pixels(), 1, area);
}

// The board window gone (closed): the output stops; the mirrors keep what they
// showed.
void CPaintWnd::OnDestroy() {
    BoardOutput* output = m_output;
    ReleaseBoard();
    if (output)
        output->Close();
}
