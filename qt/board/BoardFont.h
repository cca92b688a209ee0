#pragma once

#include <QFont>
#include <QString>

// A font from a logical height in the Windows convention: positive is the cell
// height (ascent + descent), negative the character height, 0 a default size.
QFont BoardFont(const QString& face, int logicalHeight, bool bold);
