#include "CPaintWnd.h"

#include "win32/CCopyWnd.h"

void CPaintWnd::SetOutput(BoardOutput* output) {
    AttachTo(output);
    Repaint({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
}

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors)
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
    Detach();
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
    return Output() ? Output()->Picture() : none;
}

void CPaintWnd::OnPaint(HDC dc, const RECT& area) {
    if (Picture().HasImage())
        PaintEnlarged(dc, Picture().Pixels(), 1, area);
}

// The board window gone (closed): the output stops; the mirrors keep what they
// showed.
void CPaintWnd::OnDestroy() {
    BoardOutput* output = Output();
    ReleaseBoard();
    if (output)
        output->Close();
}
