#pragma once

#include "BoardRaster.h"
#include "BoardTextPainter.h"
#include "Teams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class BoardOutput;

// The windows that show the board: the board window and its mirrors, made by
// the front end over a BoardOutput.
class BoardScreens {
public:
    virtual ~BoardScreens();
    // The part `area` of the picture changed: the board and every mirror show
    // it again soon (many calls may be shown together).
    virtual void Repaint(const PixelRect& area) = 0;

    // These screens show `output` from now on (and no other); null for none.
    void AttachTo(BoardOutput* output);
    void Detach() { AttachTo(nullptr); }
    BoardOutput* Output() const { return m_output; }

private:
    friend class BoardOutput;
    BoardOutput* m_output = nullptr;
};

// What the board shows, kept by the session: the picture (drawn in the core,
// its text by the platform's painter), the face it is to show next, and
// whether it is shown at all. A face is drawn only when the picture is looked
// at (a window paints, the web view publishes), so a burst of laps between two
// looks costs one drawing; each change tells the screens which part to repaint.
class BoardOutput {
public:
    // Prepares the picture, all black. On false `error` holds the reason.
    bool Init(std::unique_ptr<BoardTextPainter> text,
              const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
              const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    BoardOutput() = default;
    ~BoardOutput();
    BoardOutput(const BoardOutput&) = delete;
    BoardOutput& operator=(const BoardOutput&) = delete;
    // The picture moves, and its screens with it.
    BoardOutput(BoardOutput&& other) noexcept;

    // Where changes are shown; null for none (BoardScreens::AttachTo calls it).
    void SetScreens(BoardScreens* screens);

    // The board shows `face` from now on (nothing once closed).
    void Show(const BoardFace& face);
    // The counts in the teams' own colours.
    void ShowCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        Show(m_raster.PlainFace(teams, counts));
    }
    // All black.
    void Clear();
    // The operator closed the board: the picture is freed and nothing changes
    // it any more; whoever copies it (the web view) sees black.
    void Close();

    // False before Init and after Close.
    bool Shown() const { return m_raster.HasImage(); }
    // The face shown or about to be; none while the board is black.
    const std::optional<BoardFace>& Face() const { return m_pending.Latest(); }
    // The picture of the latest face (drawn now when it is not yet).
    const BoardRaster& Picture() const;
    // The picture into `out` (BOARD_WIDTH x BOARD_HEIGHT), black when it is not shown.
    void CopyPixels(uint32_t* out) const;

private:
    void Repaint(const PixelRect& area);

    mutable BoardRaster m_raster;
    mutable PendingCounts m_pending;
    BoardScreens* m_screens = nullptr;
};
