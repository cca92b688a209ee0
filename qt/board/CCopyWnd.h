#pragma once

#include <QImage>
#include <QWidget>

class CPaintWnd;
class MirrorOutput;

// A mirror window: shows the board's picture enlarged, each picture pixel as an
// S x S block, S being its width over the picture's width.
class CCopyWnd : public QWidget {
public:
    CCopyWnd();
    ~CCopyWnd() override;

    // The enlargement this window shows: `scale` and where the window's top-left
    // lies in the enlarged picture (not at 0,0 for a mirror whose window is only
    // its on-screen part). Until set, the scale is the width over the picture's.
    void SetEnlargement(int scale, QPoint origin);

    // Detaching (null) keeps the last picture on show.
    void SetSource(CPaintWnd* source);
    CPaintWnd* Source() const { return m_source; }

    // Asks for a repaint of `area` of the picture, enlarged, where it lies on a
    // screen: a mirror larger than the screens costs what can be seen, not its
    // size.
    void UpdateVisible(const QRect& area);

    // Null when the window paints through Qt; else the native output that puts
    // its pixels.
    QPaintEngine* paintEngine() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int Scale() const;
    // The picture on show: the board's, or the last one kept.
    const QImage* Shown() const;
    void PaintOnServer(const QRegion& region);

    MirrorOutput* const m_output;

    CPaintWnd* m_source = nullptr;
    int m_scale = 0;
    QPoint m_origin;
    // The picture last shown by a board that has since been released.
    QImage m_last;
};
