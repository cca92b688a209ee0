#pragma once

#include "AppConfig.h"
#include "BoardOutput.h"
#include "BoardPicture.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>

class CCopyWnd;

// The board window: shows the board's picture pixel for pixel and asks every
// registered mirror to follow each change.
class CPaintWnd : public QWidget, public BoardScreens {
public:
    CPaintWnd();
    ~CPaintWnd() override;

    // Shows `output` from now on, and repaints what it says changed; null for
    // nothing (black).
    void SetOutput(BoardOutput* output);
    // Detaches every mirror and the output.
    void ReleaseBoard();

    // Changes that come closer together than this are shown together: at most
    // one repaint of the board and mirrors per interval (a frame of a fast
    // display), the first change after a quiet moment at once.
    static constexpr qint64 REPAINT_INTERVAL_MS = 8;
    // A repaint is waiting for its interval (tests wait for it).
    bool RepaintDue() const { return m_repaintDue; }

    void SetMirror(int index, CCopyWnd* mirror) { m_mirrors[index] = mirror; }
    CCopyWnd* Mirror(int index) const { return m_mirrors[index]; }
    // The picture of the latest counts.
    const BoardImage& Picture() const { return m_picture; }

    void Repaint(const PixelRect& area) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks the board and every mirror to repaint `area` of the picture.
    void RepaintAll(const QRect& area = QRect(0, 0, BOARD_WIDTH, BOARD_HEIGHT));
    void RepaintChanged();

    BoardImage m_picture;
    std::array<CCopyWnd*, CONFIG_MIRRORS> m_mirrors{};
    // What changed since the windows were last asked to repaint.
    QRect m_changed;
    bool m_repaintDue = false;
    QElapsedTimer m_lastRepaint;
};
