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
    EnlargeInto(src, scale, out.rect(), out.bits(), out.bytesPerLine());
    return out;
}

void EnlargeInto(const QImage& source, int scale, const QRect& area, uchar* target,
                 qsizetype targetStride) {
    if (source.isNull() || scale <= 0 || area.isEmpty())
        return;
    const uchar* sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const int left = area.left(), right = area.right() + 1; // enlarged columns [left, right)
    const size_t rowBytes = static_cast<size_t>(right - left) * sizeof(uint32_t);
    int y = area.top();
    uchar* row = target;
    while (y <= area.bottom()) {
        const int sy = y / scale;
        const int rowsOfBlock = std::min((sy + 1) * scale, area.bottom() + 1) - y;
        const auto* in = reinterpret_cast<const uint32_t*>(sourceBits + sy * sourceStride);
        auto* out = reinterpret_cast<uint32_t*>(row);
        // The first row of the block: runs of `scale` equal pixels, the first and
        // last run cut by the area's edges.
        int x = left;
        while (x < right) {
            const int sx = x / scale;
            const int run = std::min((sx + 1) * scale, right) - x;
            std::fill_n(out, run, in[sx]);
            out += run;
            x += run;
        }
        uchar* first = row;
        row += targetStride;
        for (int r = 1; r < rowsOfBlock; ++r, row += targetStride)
            std::memcpy(row, first, rowBytes);
        y += rowsOfBlock;
    }
}
