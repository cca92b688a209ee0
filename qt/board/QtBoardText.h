#pragma once

#include "BoardTextPainter.h"

#include <QFont>
#include <QString>

#include <map>

// The board's numbers drawn with QPainter, in fonts made when first needed.
class QtBoardText : public BoardTextPainter {
public:
    QtBoardText(QString face, bool bold) : m_face(std::move(face)), m_bold(bold) {}
    void DrawCentred(uint32_t* pixels, const BoardCell& cell, const std::string& text,
                     Colour colour, int32_t logicalHeight) override;

private:
    QString m_face;
    bool m_bold;
    std::map<int32_t, QFont> m_fonts;
};
