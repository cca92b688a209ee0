#pragma once

#include "BoardTextPainter.h"

#include <windows.h>

#include <map>
#include <string>

// The board's numbers drawn by GDI: each cell is drawn in a 208 x 104 DIB
// section of its own and copied into the picture, so the picture stays plain
// memory that the windows, the web view and the tests read alike.
class GdiBoardText : public BoardTextPainter {
public:
    // `face` is in the ANSI code page, as config.ini gives it.
    GdiBoardText(std::string face, bool bold);
    ~GdiBoardText() override;
    GdiBoardText(const GdiBoardText&) = delete;
    GdiBoardText& operator=(const GdiBoardText&) = delete;

    // Empty when ready, else the reason ("Can't create compatible ...").
    const std::string& Problem() const { return m_problem; }

    void DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                     Colour colour, int32_t logicalHeight) override;

private:
    HFONT Font(int32_t logicalHeight);

    std::string m_face;
    bool m_bold;
    std::string m_problem;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldFont = nullptr;
    uint32_t* m_bits = nullptr;
    std::map<int32_t, HFONT> m_fonts; // null: the font could not be made
};
