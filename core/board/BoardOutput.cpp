#include "BoardOutput.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {
constexpr PixelRect WHOLE{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
}

bool BoardOutput::Init(std::unique_ptr<BoardTextPainter> text,
                       const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                       const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]) {
    m_pending.Forget();
    const bool ok = m_raster.InitBoard(std::move(text), sizes, colours, error);
    Repaint(WHOLE);
    return ok;
}

void BoardOutput::Show(const BoardFace& face) {
    if (!Shown())
        return;
    // Only what changed is painted again: one team's cell for a lap.
    Repaint(m_pending.Set(face));
}

void BoardOutput::Clear() {
    if (!Shown())
        return;
    m_pending.Forget();
    m_raster.ClearBoard();
    Repaint(WHOLE);
}

void BoardOutput::Close() {
    m_pending.Forget();
    m_raster.ReleaseBoard();
    m_screens = nullptr;
}

const BoardRaster& BoardOutput::Picture() const {
    if (const std::optional<PendingCounts::Counts> due = m_pending.Take())
        m_raster.Draw(*due);
    return m_raster;
}

void BoardOutput::CopyPixels(uint32_t* out) const {
    if (!Shown()) {
        std::fill(out, out + static_cast<size_t>(BOARD_WIDTH) * BOARD_HEIGHT, 0xFF000000u);
        return;
    }
    Picture().CopyPixels(out);
}

void BoardOutput::Repaint(const PixelRect& area) {
    if (m_screens && !area.Empty())
        m_screens->Repaint(area);
}
