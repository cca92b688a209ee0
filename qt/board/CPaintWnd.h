#pragma once

#include "AppConfig.h"
#include "BoardPicture.h"

#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <optional>

class CCopyWnd;

// The board window: shows the picture pixel for pixel and asks every registered
// mirror to follow each change.
class CPaintWnd : public QWidget {
public:
    CPaintWnd();
    ~CPaintWnd() override;

    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                   const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]);
    // The picture shows these counts from now on. It is drawn once, when the
    // windows are next painted (or the picture is looked at), however many
    // changes came in between: a burst of laps costs one drawing.
    void DrawCounts(int teams, const std::array<int32_t, TEAM_COUNT_MAX>& counts) {
        DrawFace(m_picture.Raster().PlainFace(teams, counts));
    }
    // The same for any numbers and colours (a bell lap, a finishing place).
    void DrawFace(const BoardFace& face);
    void ClearBoard();
    // Detaches every mirror and frees the picture.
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
    const BoardPicture& Picture() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks the board and every mirror to repaint `area` of the picture.
    void RepaintAll(const QRect& area = QRect(0, 0, BOARD_WIDTH, BOARD_HEIGHT));

    mutable BoardPicture m_picture;
    // The counts it shows or is about to show, drawn when it is looked at.
    mutable PendingCounts m_counts;
    std::array<CCopyWnd*, CONFIG_MIRRORS> m_mirrors{};
    void RepaintChanged();
    // What changed since the windows were last asked to repaint.
    QRect m_changed;
    bool m_repaintDue = false;
    QElapsedTimer m_lastRepaint;
};
