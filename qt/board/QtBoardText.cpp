/*
 * Draws text straight into the caller's board pixels through a QImage wrapped around them, with
 * one font per logical height, kept for later calls.
 */
#include "QtBoardText.h"

#include "BoardFont.h"

#include <QImage>
#include <QPainter>

void QtBoardText::DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                              Colour colour, int32_t logicalHeight) {
    auto font = m_fonts.find(logicalHeight);
    if (font == m_fonts.end())
        font = m_fonts.emplace(logicalHeight, BoardFont(m_face, logicalHeight, m_bold)).first;
    // The raster's own memory: nothing is copied.
    QImage image(reinterpret_cast<uchar*>(pixels), BOARD_WIDTH, BOARD_HEIGHT,
                 BOARD_WIDTH * sizeof(uint32_t), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setFont(font->second);
    const QRect rect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
    // Text too large for its cell is cut at the edges instead of running into the neighbours.
    painter.setClipRect(rect);
    // Red is in the low byte: 0x0000FF is pure red.
    painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(text));
}
