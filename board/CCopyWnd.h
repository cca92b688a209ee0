#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>

class CPaintWnd;

// A mirror window: shows the board's picture enlarged, each picture pixel as an
// S x S block, S being its width over the picture's width.
class CCopyWnd : public QWidget {
public:
    CCopyWnd();

    void SetSource(CPaintWnd* source) { m_source = source; }
    CPaintWnd* Source() const { return m_source; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPaintWnd* m_source = nullptr;
    // The enlarged picture, remade only when the picture or the size changes.
    QImage m_scaled;
    uint64_t m_scaledGeneration = 0;
};
