// The references of the outside benchmark on Qt: the least a Qt program does
// to show one black, frameless, always-on-top 208 x 104 window at a place, and,
// given KEYS, to take key-downs: it counts them and turns white at the last.
// Usage: minimal_qt X Y [KEYS]
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

namespace {
class Board : public QWidget {
public:
    explicit Board(long keys) : m_keys(keys) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), m_keys > 0 && m_seen >= m_keys ? Qt::white : Qt::black);
    }
    void keyPressEvent(QKeyEvent*) override {
        if (++m_seen == m_keys)
            update();
    }

private:
    long m_keys;
    long m_seen = 0;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Board board(argc > 3 ? std::atol(argv[3]) : 0);
    board.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    board.setGeometry(argc > 2 ? std::atoi(argv[1]) : 0, argc > 2 ? std::atoi(argv[2]) : 0, 208,
                      104);
    board.show();
    return app.exec();
}
