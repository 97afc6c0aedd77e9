// The start-up benchmark's peer: a bare Qt Widgets window, sized and shown the way the program
// shows its own (frameless, from a queued call once the event loop runs), logging the same
// lines: when it is shown and when its first frame has been painted and handed to the screen.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "core/settings/window_config.h"

namespace {

// The first paint of the window; the queued call runs once the frame has been flushed.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(const QElapsedTimer& sinceStart) : sinceStart_(sinceStart) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [this] {
                std::fprintf(stderr, "first frame %lld ms after start\n",
                             static_cast<long long>(sinceStart_.elapsed()));
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& sinceStart_;
    bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    FirstFrame firstFrame(sinceStart);
    window.installEventFilter(&firstFrame);
    // The program's size on this display, so both paint and hand over as many pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSizeF display = screen ? QSizeF(screen->size()) : QSizeF(1920, 1080);
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), display.toSize());
    const QRect frame = qm::core::kWindowInitialFrame(display, available);
    QTimer::singleShot(0, &window, [&window, &sinceStart, frame] {
        window.resize(frame.size());
        window.move(frame.topLeft());
        window.show();
        window.raise();
        window.activateWindow();
        std::fprintf(stderr, "window shown %lld ms after start\n",
                     static_cast<long long>(sinceStart.elapsed()));
    });
    return app.exec();
}
