/*
 * Draws centred text into the board's picture with GDI. The constructor sets up a memory device
 * context with a 32-bit bitmap whose pixels can be addressed directly. DrawCentred copies a cell
 * from the picture into that bitmap, lets GDI draw over it and copies the cell back. Fonts are
 * made on first use and kept by height until the destructor.
 */
#include "GdiBoardText.h"

#include <cstdio>
#include <cstring>

GdiBoardText::GdiBoardText(std::string face, bool bold) : m_face(std::move(face)), m_bold(bold) {
    HDC screen = GetDC(nullptr);
    m_dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!m_dc) {
        m_problem = "Can't create compatible device context";
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = BOARD_WIDTH;
    info.bmiHeader.biHeight = -BOARD_HEIGHT; // top-down, as the picture's rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_bitmap) {
        char text[128];
        std::snprintf(text, sizeof text, "Can't create compatible bitmap %dx%d", BOARD_WIDTH,
                      BOARD_HEIGHT);
        m_problem = text;
        return;
    }
    // Set only once both the context and the bitmap exist; DrawCentred tests it and draws nothing
    // without it.
    m_bits = static_cast<uint32_t*>(bits);
    m_oldBitmap = SelectObject(m_dc, m_bitmap);
    SetBkMode(m_dc, TRANSPARENT);
}

GdiBoardText::~GdiBoardText() {
    if (m_dc) {
        // GDI objects must not be deleted while selected, so the original font and bitmap go back
        // in before the context, bitmap and fonts are deleted.
        if (m_oldFont)
            SelectObject(m_dc, m_oldFont);
        if (m_oldBitmap)
            SelectObject(m_dc, m_oldBitmap);
        DeleteDC(m_dc);
    }
    if (m_bitmap)
        DeleteObject(m_bitmap);
    for (auto& [height, font] : m_fonts)
        if (font)
            DeleteObject(font);
}

// The board's font in the Windows convention itself: positive heights are cell
// heights, negative ones character heights, 0 a default size.
HFONT GdiBoardText::Font(int32_t logicalHeight) {
    auto found = m_fonts.find(logicalHeight);
    if (found != m_fonts.end())
        return found->second;
    HFONT font = CreateFontA(logicalHeight, 0, 0, 0, m_bold ? FW_BOLD : FW_DONTCARE, FALSE, FALSE,
                             FALSE, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, VARIABLE_PITCH, m_face.c_str());
    // A failed font is stored as null too, so it isn't tried again for every text of that height.
    m_fonts.emplace(logicalHeight, font);
    return font;
}

void GdiBoardText::DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                               Colour colour, int32_t logicalHeight) {
    if (!m_bits)
        return;
    const int width = cell.right - cell.left;
    const auto row = [&](uint32_t* base, int y) { return base + y * BOARD_WIDTH + cell.left; };
    // GDI may batch its drawing; it has to be finished before the bitmap's memory is touched
    // directly.
    GdiFlush();
    // The picture's own pixels go in first, so the smoothed glyph edges blend with the real
    // background.
    for (int y = cell.top; y < cell.bottom; ++y)
        std::memcpy(row(m_bits, y), row(pixels, y), width * sizeof(uint32_t));
    // A font that could not be made draws with whatever font the surface has.
    if (HFONT font = Font(logicalHeight)) {
        HGDIOBJ old = SelectObject(m_dc, font);
        // Only the first font replaced is the context's own; later ones come from m_fonts.
        if (!m_oldFont)
            m_oldFont = old;
    }
    SetTextColor(m_dc, colour & 0x00FFFFFF);
    RECT rect{cell.left, cell.top, cell.right, cell.bottom};
    // DT_NOCLIP lets long text run past the rectangle, so the clip region holds it to the cell.
    // Restoring drops that region; otherwise the next cell would be clipped to its overlap with
    // this one.
    const int saved = SaveDC(m_dc);
    IntersectClipRect(m_dc, cell.left, cell.top, cell.right, cell.bottom);
    DrawTextA(m_dc, text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    RestoreDC(m_dc, saved);
    GdiFlush();
    // GDI leaves the fourth byte 0; the picture's pixels are opaque.
    for (int y = cell.top; y < cell.bottom; ++y) {
        uint32_t* out = row(pixels, y);
        const uint32_t* in = row(m_bits, y);
        // For example, 0x00102030 goes back as 0xFF102030.
        for (int x = 0; x < width; ++x)
            out[x] = in[x] | 0xFF000000u;
    }
}
