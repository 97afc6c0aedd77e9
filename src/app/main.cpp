#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmark Desk"));
    QApplication::setOrganizationName(QStringLiteral("Quillmark"));
    // The main window's home screen arrives with the start-up sequence; until then the
    // window is empty.
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmark Desk"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
