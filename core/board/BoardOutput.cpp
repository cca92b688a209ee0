/*
 * Keeps the scoreboard picture in step with the windows that show it, and postpones drawing until
 * someone looks. A new face goes into the pending slot and only the changed rectangle is announced
 * to the screens; Picture later takes that face and draws it into the raster. Show and Clear do
 * nothing until Init has prepared a picture, and again after Close.
 */
#include "BoardOutput.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {
constexpr PixelRect WHOLE{0, 0, BOARD_WIDTH, BOARD_HEIGHT};
}

// Detach only clears pointers and never calls Repaint, which is pure virtual again by the time
// this destructor runs.
BoardScreens::~BoardScreens() {
    Detach();
}

// An output and its screens know each other, or neither knows the other.
void BoardScreens::AttachTo(BoardOutput* output) {
    if (output)
        output->SetScreens(this);
    else if (m_output)
        m_output->SetScreens(nullptr);
}

// Whichever goes first, the other is left without a dangling tie.
BoardOutput::~BoardOutput() {
    SetScreens(nullptr);
}

BoardOutput::BoardOutput(BoardOutput&& other) noexcept
    : m_raster(std::move(other.m_raster)), m_pending(std::move(other.m_pending)) {
    // Saved first, because cutting the old tie clears other.m_screens.
    BoardScreens* screens = other.m_screens;
    other.SetScreens(nullptr);
    SetScreens(screens);
}

void BoardOutput::SetScreens(BoardScreens* screens) {
    if (m_screens == screens)
        return;
    if (m_screens)
        m_screens->m_output = nullptr;
    // Screens taken over from another output must be forgotten there, or that output would go on
    // repainting them.
    if (screens && screens->m_output)
        screens->m_output->m_screens = nullptr;
    m_screens = screens;
    if (m_screens)
        m_screens->m_output = this;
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
    SetScreens(nullptr);
}

const BoardRaster& BoardOutput::Picture() const {
    // Take yields a face once, so repeated looks without a new Show draw nothing.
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
