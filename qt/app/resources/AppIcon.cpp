#include "Resources.h"

#include <QPainter>
#include <QPixmap>

// A small scoreboard: a dark face with an amber lap count and a green lane bar.
QPixmap DrawApplicationIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 32.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x24, 0x2c));
    p.drawRoundedRect(QRectF(1 * u, 3 * u, 30 * u, 26 * u), 4 * u, 4 * u);
    p.setBrush(QColor(0xff, 0xb0, 0x00));
    // A "Z" in three strokes.
    p.drawRect(QRectF(8 * u, 7 * u, 16 * u, 3.5 * u));
    p.drawRect(QRectF(8 * u, 18.5 * u, 16 * u, 3.5 * u));
    QPolygonF diagonal;
    diagonal << QPointF(20.5 * u, 10.5 * u) << QPointF(24 * u, 10.5 * u)
             << QPointF(11.5 * u, 18.5 * u) << QPointF(8 * u, 18.5 * u);
    p.drawPolygon(diagonal);
    p.setBrush(QColor(0x30, 0xd0, 0x60));
    p.drawRect(QRectF(5 * u, 24 * u, 22 * u, 2.5 * u));
    return pixmap;
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(DrawApplicationIcon(size));
    return icon;
}
