#pragma once

#include "AppConfig.h"
#include "BoardRaster.h"
#include "BoardWindow.h"

#include <array>
#include <string>

class CCopyWnd;

// The board window: the picture pixel for pixel; every registered mirror follows
// each change.
class CPaintWnd : public BoardWindow {
public:
    // Prepares the picture with GDI text in `face` (ANSI). On false `error`
    // holds the reason.
    bool InitBoard(const std::string& face, bool bold,
                   const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                   const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    void DrawCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        DrawFace(m_picture.PlainFace(teams, counts));
    }
    // The same for any numbers and colours (a bell lap, a finishing place).
    void DrawFace(const BoardFace& face);
    void ClearBoard();
    // Detaches every mirror and frees the picture.
    void ReleaseBoard();

    void SetMirror(int index, CCopyWnd* mirror) { m_mirrors[index] = mirror; }
    // The picture of the latest counts (drawn now if they are not yet).
    const BoardRaster& Picture() const;

protected:
    void OnPaint(HDC dc, const RECT& area) override;
    void OnDestroy() override { ReleaseBoard(); }

private:
    void RepaintAll(const PixelRect& area);

    mutable BoardRaster m_picture;
    mutable PendingCounts m_counts;
    std::array<CCopyWnd*, CONFIG_MIRRORS> m_mirrors{};
};
