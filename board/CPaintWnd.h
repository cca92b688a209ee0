#pragma once

#include "BoardPicture.h"

#include <QWidget>

#include <array>

class CCopyWnd;

constexpr int MIRROR_COUNT = 9;

// The board window: shows the picture pixel for pixel and asks every registered
// mirror to follow each change.
class CPaintWnd : public QWidget {
public:
    CPaintWnd();
    ~CPaintWnd() override;

    bool InitBoard(const QString& face, bool bold, const std::array<int32_t, 6>& sizes,
                   const std::array<Colour, 6>& colours, char (&error)[1024]);
    void DrawCounts(int teams, const std::array<int32_t, 6>& counts);
    void ClearBoard();
    // Detaches every mirror and frees the picture.
    void ReleaseBoard();

    void SetMirror(int index, CCopyWnd* mirror) { m_mirrors[index] = mirror; }
    CCopyWnd* Mirror(int index) const { return m_mirrors[index]; }
    const BoardPicture& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RepaintAll();

    BoardPicture m_picture;
    std::array<CCopyWnd*, MIRROR_COUNT> m_mirrors{};
};
