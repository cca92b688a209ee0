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

CPaintWnd::~CPaintWnd() = default;

void CPaintWnd::SetOutput(BoardOutput* output) {
    AttachTo(output);
    m_picture.SetOutput(output);
    RepaintAll();
}

void CPaintWnd::Repaint(const PixelRect& area) {
    const QRect changed = ToQRect(area);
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

void CPaintWnd::ReleaseBoard() {
    for (CCopyWnd*& mirror : m_mirrors) {
        if (mirror) {
            mirror->SetSource(nullptr);
            mirror = nullptr;
        }
    }
    Detach();
    m_picture.SetOutput(nullptr);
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
    if (!m_picture.HasImage()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // The picture covers the window: nothing is painted under it.
    painter.drawImage(area.topLeft(), m_picture.Image(), area);
}

void CPaintWnd::closeEvent(QCloseEvent* event) {
    // The operator closed the board while the program runs: the output stops,
    // counting goes on in the main window. The mirrors keep what they showed.
    event->accept();
    BoardOutput* output = Output();
    ReleaseBoard();
    if (output)
        output->Close();
}
