#pragma once

#include "AppConfig.h"
#include "BoardOutput.h"
#include "BoardWindow.h"

#include <array>

class CCopyWnd;

// The board window: the board's picture pixel for pixel; every registered
// mirror follows each change.
class CPaintWnd : public BoardWindow, public BoardScreens {
public:
    // Shows `output` from now on, and repaints what it says changed; null for
    // nothing (black).
    void SetOutput(BoardOutput* output);
    // Detaches every mirror and the output.
    void ReleaseBoard();

    void SetMirror(int index, CCopyWnd* mirror) { m_mirrors[index] = mirror; }
    // The picture of the latest counts (drawn now if they are not yet); one
    // without an image when there is no output.
    const BoardRaster& Picture() const;

    void Repaint(const PixelRect& area) override;

protected:
    void OnPaint(HDC dc, const RECT& area) override;
    void OnDestroy() override;

private:
    std::array<CCopyWnd*, CONFIG_MIRRORS> m_mirrors{};
};
