// The start-up benchmark's peer: a bare Qt Widgets window, sized and shown the way the program
// shows its own (frameless, from a queued call once the event loop runs), logging the same line.

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    QTimer::singleShot(0, &window, [&window, &sinceStart] {
        window.resize(1280, 800);
        window.show();
        window.raise();
        window.activateWindow();
        std::fprintf(stderr, "window shown %lld ms after start\n",
                     static_cast<long long>(sinceStart.elapsed()));
    });
    return app.exec();
}
