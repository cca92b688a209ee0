// The start-up reference of the outside benchmark: the least a Qt program does
// to show one black, frameless, always-on-top 208 x 104 window at a place.
// Usage: minimal_qt X Y
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace {
class Board : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Board board;
    board.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    board.setGeometry(argc > 2 ? std::atoi(argv[1]) : 0, argc > 2 ? std::atoi(argv[2]) : 0, 208,
                      104);
    board.show();
    return app.exec();
}
