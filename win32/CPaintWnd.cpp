#include "CPaintWnd.h"

#include "win32/CCopyWnd.h"
#include "GdiBoardText.h"

#include <cstdio>
#include <memory>

bool CPaintWnd::InitBoard(const std::string& face, bool bold, const std::array<int32_t, 6>& sizes,
                          const std::array<Colour, 6>& colours, char (&error)[1024]) {
    auto text = std::make_unique<GdiBoardText>(face, bold);
    if (!text->Problem().empty()) {
        std::snprintf(error, sizeof error, "%s", text->Problem().c_str());
        return false;
    }
    if (!m_picture.InitBoard(std::move(text), sizes, colours, error))
        return false;
    RepaintAll({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
    return true;
}

void CPaintWnd::DrawCounts(int teams, const std::array<int32_t, 6>& counts) {
    if (!m_picture.HasImage())
        return;
    const PixelRect area = m_teams < 0 ? PixelRect{0, 0, BOARD_WIDTH, BOARD_HEIGHT}
                                       : BoardRaster::ChangedArea(m_teams, m_counts, teams, counts);
    m_picture.DrawCounts(teams, counts);
    m_teams = teams;
    m_counts = counts;
    RepaintAll(area);
}

void CPaintWnd::ClearBoard() {
    if (!m_picture.HasImage())
        return;
    m_picture.ClearBoard();
    m_teams = -1;
    RepaintAll({0, 0, BOARD_WIDTH, BOARD_HEIGHT});
}

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors)
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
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

void CPaintWnd::OnPaint(HDC dc, const RECT& area) {
    if (m_picture.HasImage())
        PaintEnlarged(dc, m_picture.Pixels(), 1, area);
}
