/*
 * Painting pulls the board's picture from the source window and keeps an enlarged copy, remade
 * when the picture's generation or the scale differs.
 */
#include "CCopyWnd.h"

#include "BoardWindowFlags.h"
#include "CPaintWnd.h"

#include <QPainter>

CCopyWnd::CCopyWnd() {
    MakeBoardWindow(this);
}

void CCopyWnd::paintEvent(QPaintEvent*) {
    // Integer division: a width of 624 gives 3, and one below 208 gives 0, which leaves the kept
    // copy unchanged.
    const int scale = width() / BOARD_WIDTH;
    if (m_source && m_source->Picture().HasImage() && scale > 0) {
        const BoardPicture& picture = m_source->Picture();
        if (m_scaled.isNull() || m_scaledGeneration != picture.Generation() ||
            m_scaled.width() != scale * BOARD_WIDTH) {
            m_scaled = ScaleNearest(picture.Image(), scale);
            m_scaledGeneration = picture.Generation();
        }
    }
    // Once detached from a released board the mirror keeps its last picture.
    if (m_scaled.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_scaled);
}
