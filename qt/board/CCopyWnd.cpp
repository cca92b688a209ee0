#include "CCopyWnd.h"

#include "BoardWindowFlags.h"
#include "MirrorOutput.h"
#include "qt/board/CPaintWnd.h"

#include <QGuiApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>

namespace {

// The image the painter really writes to, and where `area` of the window is in
// it, when that is plain 32-bit memory the enlargement can be written into
// directly: the window's own backing store on the raster paint engine.
uchar* DirectTarget(QPainter& painter, const QRect& area, qsizetype* stride) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QTransform transform = painter.deviceTransform();
    if ((image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied) ||
        image->devicePixelRatio() != 1.0 || !image->isDetached() ||
        transform.type() > QTransform::TxTranslate)
        return nullptr;
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (offset.x() != transform.dx() || offset.y() != transform.dy())
        return nullptr;
    const QRect there = area.translated(offset);
    if (!image->rect().contains(there))
        return nullptr;
    *stride = image->bytesPerLine();
    return image->bits() + there.top() * *stride + there.left() * 4;
}

} // namespace

CCopyWnd::CCopyWnd() : m_output(MirrorOutput::Get()) {
    MakeBoardWindow(this);
    if (m_output) {
        // Painted on the display server directly: no backing store.
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

CCopyWnd::~CCopyWnd() {
    if (m_output)
        m_output->Forget(this);
}

QPaintEngine* CCopyWnd::paintEngine() const {
    return m_output ? nullptr : QWidget::paintEngine();
}

void CCopyWnd::SetSource(CPaintWnd* source) {
    if (!source && m_source && m_source->Picture().HasImage())
        m_last = m_source->Picture().Image();
    m_source = source;
}

void CCopyWnd::SetEnlargement(int scale, QPoint origin) {
    m_scale = scale;
    m_origin = origin;
}

int CCopyWnd::Scale() const {
    return m_scale > 0 ? m_scale : width() / BOARD_WIDTH;
}

void CCopyWnd::UpdateVisible(const QRect& area) {
    const int scale = Scale();
    const QRect global(mapToGlobal(QPoint(0, 0)), size());
    const QRect enlarged =
        QRect(area.topLeft() * scale, area.size() * scale).translated(-m_origin) & rect();
    QRegion visible;
    for (const QScreen* screen : QGuiApplication::screens())
        visible += (global & screen->geometry()).translated(-global.topLeft()) & enlarged;
    if (!visible.isEmpty())
        update(visible);
}

void CCopyWnd::paintEvent(QPaintEvent* event) {
    if (m_output) {
        PaintOnServer(event->region());
        return;
    }
    QPainter painter(this);
    const QRect area = event->rect() & rect();
    const int scale = Scale();
    const QImage* picture = Shown();
    // In window pixels: where the enlarged picture is.
    const QRect enlarged =
        QRect(0, 0, BOARD_WIDTH * scale, BOARD_HEIGHT * scale).translated(-m_origin);
    const QRect shown = area & enlarged;
    if (!picture || scale <= 0 || shown.isEmpty()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // Any strip right of or below the enlarged picture (a window a little wider
    // than a whole scale) stays black.
    for (const QRect& rest : QRegion(area).subtracted(shown))
        painter.fillRect(rest, Qt::black);
    // The enlargement goes straight into the window's pixels where it can: no
    // copy of the enlarged picture is kept or made.
    qsizetype stride = 0;
    const QRect part = shown.translated(m_origin); // in enlarged pixels
    if (uchar* target = DirectTarget(painter, shown, &stride)) {
        EnlargeInto(*picture, scale, part, target, stride);
        return;
    }
    QImage pixels(shown.size(), QImage::Format_RGB32);
    EnlargeInto(*picture, scale, part, pixels.bits(), pixels.bytesPerLine());
    painter.drawImage(shown.topLeft(), pixels);
}

const QImage* CCopyWnd::Shown() const {
    if (m_source && m_source->Picture().HasImage())
        return &m_source->Picture().Image();
    return m_last.isNull() ? nullptr : &m_last;
}

// The same picture as paintEvent, put by the output: the enlarged part where the
// picture is, black elsewhere.
void CCopyWnd::PaintOnServer(const QRegion& region) {
    const int scale = Scale();
    const QImage* picture = Shown();
    const QRect enlarged =
        QRect(0, 0, BOARD_WIDTH * scale, BOARD_HEIGHT * scale).translated(-m_origin);
    for (const QRect& r : region) {
        const QRect area = r & rect();
        const QRect shown = picture && scale > 0 ? area & enlarged : QRect();
        for (const QRect& rest : QRegion(area).subtracted(shown))
            m_output->Clear(this, rest);
        if (!shown.isEmpty())
            m_output->Put(this, *picture, scale, shown.translated(m_origin), shown.topLeft());
    }
}
