#include "Teams.h"
#include "CPaintWnd.h"

#include "win32/CCopyWnd.h"
#include "GdiBoardText.h"

#include <cstdio>
#include <memory>

bool CPaintWnd::InitBoard(const std::string& face, bool bold,
                          const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                          const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]) {
    auto text = std::make_unique<GdiBoardText>(face, bold);
    if (!text->Problem().empty()) {
        std::snprintf(error, sizeof error, "%s", text->Problem().c_str());
        return false;
    }
    m_counts.Forget();
    if (!m_picture.InitBoard(std::move(text), sizes, colours, error))
        return false;
    RepaintAll({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
    return true;
}

void CPaintWnd::DrawFace(const BoardFace& face) {
    if (!m_picture.HasImage())
        return;
    // Drawn when painted: a burst of laps between two paints costs one drawing.
    RepaintAll(m_counts.Set(face));
}

void CPaintWnd::ClearBoard() {
    if (!m_picture.HasImage())
        return;
    m_counts.Forget();
    m_picture.ClearBoard();
    RepaintAll({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
}

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors)
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
    m_counts.Forget();
    m_picture.ReleaseBoard();
}

void CPaintWnd::RepaintAll(const PixelRect& area) {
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
    if (const std::optional<PendingCounts::Counts> due = m_counts.Take())
        m_picture.Draw(*due);
    return m_picture;
}

void CPaintWnd::OnPaint(HDC dc, const RECT& area) {
    if (Picture().HasImage())
        PaintEnlarged(dc, m_picture.Pixels(), 1, area);
}
