#include "BoardPicture.h"

#include "BoardFont.h"

#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool BoardPicture::InitBoard(const QString& face, bool bold, const std::array<int32_t, 6>& sizes,
                             const std::array<Colour, 6>& colours, char (&error)[1024]) {
    m_image = QImage(BOARD_WIDTH, BOARD_HEIGHT, QImage::Format_RGB32);
    if (m_image.isNull()) {
        std::snprintf(error, sizeof error, "Can't create compatible bitmap %dx%d", BOARD_WIDTH,
                      BOARD_HEIGHT);
        return false;
    }
    for (int n = 0; n < 6; ++n)
        m_fonts[n] = BoardFont(face, sizes[n], bold);
    m_colours = colours;
    FillBlack();
    return true;
}

void BoardPicture::FillBlack() {
    m_image.fill(Qt::black);
    ++m_generation;
}

void BoardPicture::DrawCounts(int teams, const std::array<int32_t, 6>& counts) {
    if (!HasImage())
        return;
    FillBlack();
    const BoardCell* cells = nullptr;
    const int count = BoardCells(teams, &cells);
    if (count == 0)
        return;
    QPainter painter(&m_image);
    if (m_fonts[teams - 1])
        painter.setFont(*m_fonts[teams - 1]);
    for (int k = 0; k < count; ++k) {
        const BoardCell& c = cells[k];
        const QRect rect(c.left, c.top, c.right - c.left, c.bottom - c.top);
        const Colour colour = m_colours[k];
        painter.setPen(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
        // A number wider than its cell is cut at the cell's edges.
        painter.setClipRect(rect);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, QString::number(counts[k]));
    }
}

void BoardPicture::ClearBoard() {
    if (HasImage())
        FillBlack();
}

void BoardPicture::ReleaseBoard() {
    m_image = QImage();
    for (auto& font : m_fonts)
        font.reset();
    ++m_generation;
}

QImage ScaleNearest(const QImage& source, int scale) {
    if (source.isNull() || scale <= 0)
        return QImage();
    const QImage src = source.convertToFormat(QImage::Format_RGB32);
    QImage out(src.width() * scale, src.height() * scale, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const size_t rowBytes = static_cast<size_t>(out.width()) * sizeof(uint32_t);
    for (int y = 0; y < src.height(); ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(src.constScanLine(y));
        uint32_t* first = reinterpret_cast<uint32_t*>(out.scanLine(y * scale));
        for (int x = 0; x < src.width(); ++x)
            std::fill_n(first + static_cast<size_t>(x) * scale, scale, in[x]);
        for (int r = 1; r < scale; ++r)
            std::memcpy(out.scanLine(y * scale + r), first, rowBytes);
    }
    return out;
}
