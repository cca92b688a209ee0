#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>

// Puts a mirror's pixels straight into its window on the display server, past
// the window's backing store: the changed part of the picture is enlarged once
// per scale into shared memory, and every mirror of that scale is given it
// from there (the server copies it; nothing is copied per window in the
// program). Where the window system offers no such path, Get() is null and the
// mirrors paint through Qt.
class MirrorOutput {
public:
    virtual ~MirrorOutput() = default;

    // The program's output, made on first use; null without one.
    static MirrorOutput* Get();

    // Puts `part` (in enlarged-picture pixels) of `picture` enlarged `scale`
    // times at `at` in `window`. The same part of the same picture (by
    // QImage::cacheKey) at the same scale is enlarged once for all windows.
    virtual void Put(QWidget* window, const QImage& picture, int scale, const QRect& part,
                     QPoint at) = 0;
    // Fills `area` of the window with its background (black).
    virtual void Clear(QWidget* window, const QRect& area) = 0;
    // The window is going away.
    virtual void Forget(QWidget* window) = 0;
};
