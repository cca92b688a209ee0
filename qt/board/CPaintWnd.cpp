#include "Teams.h"
#include "CPaintWnd.h"

#include "BoardWindowFlags.h"
#include "qt/board/CCopyWnd.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

CPaintWnd::CPaintWnd() {
    MakeBoardWindow(this);
}

// At the end of the program the mirrors are already gone and nothing follows
// their references, so the picture simply goes with this object.
CPaintWnd::~CPaintWnd() = default;

bool CPaintWnd::InitBoard(const QString& face, bool bold,
                          const std::array<int32_t, TEAM_COUNT_MAX>& sizes,
                          const std::array<Colour, TEAM_COUNT_MAX>& colours, char (&error)[1024]) {
    m_counts.Forget();
    const bool ok = m_picture.InitBoard(face, bold, sizes, colours, error);
    RepaintAll();
    return ok;
}

void CPaintWnd::DrawFace(const BoardFace& face) {
    if (!m_picture.HasImage())
        return;
    // Only what changed is painted again: one team's cell for a lap.
    const QRect changed = ToQRect(m_counts.Set(face));
    if (changed.isEmpty())
        return;
    m_changed |= changed;
    if (m_repaintDue)
        return;
    // A change after a quiet moment is asked for at once; changes that follow
    // it closely (a burst of keys) are asked for together once
    // REPAINT_INTERVAL_MS have passed since, so a burst costs a repaint per
    // interval, not one per lap, and nothing waits longer than that.
    const qint64 since = m_lastRepaint.isValid() ? m_lastRepaint.elapsed() : REPAINT_INTERVAL_MS;
    if (since >= REPAINT_INTERVAL_MS) {
        RepaintChanged();
        return;
    }
    m_repaintDue = true;
    QTimer::singleShot(static_cast<int>(REPAINT_INTERVAL_MS - since), Qt::PreciseTimer, this,
                       [this] {
                           m_repaintDue = false;
                           RepaintChanged();
                       });
}

void CPaintWnd::RepaintChanged() {
    const QRect area = std::exchange(m_changed, QRect());
    if (!m_picture.HasImage() || area.isEmpty())
        return;
    RepaintAll(area);
    m_lastRepaint.start();
}

const BoardPicture& CPaintWnd::Picture() const {
    if (const std::optional<PendingCounts::Counts> due = m_counts.Take())
        m_picture.Draw(*due);
    return m_picture;
}

void CPaintWnd::ClearBoard() {
    if (!m_picture.HasImage())
        return;
    m_counts.Forget();
    m_picture.ClearBoard();
    RepaintAll();
}

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors) {
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
    }
    m_counts.Forget();
    m_picture.ReleaseBoard();
}

void CPaintWnd::RepaintAll(const QRect& area) {
    // update() coalesces requests but never drops one: the next paint copies
    // whatever the picture holds by then.
    update(area);
    for (CCopyWnd* mirror : m_mirrors)
        if (mirror)
            mirror->UpdateVisible(area);
}

void CPaintWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    if (!Picture().HasImage()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // The picture covers the window: nothing is painted under it.
    painter.drawImage(area.topLeft(), m_picture.Image(), area);
}

void CPaintWnd::closeEvent(QCloseEvent* event) {
    // The operator closed the board while the program runs: the output stops,
    // counting goes on in the main window.
    event->accept();
    ReleaseBoard();
}
