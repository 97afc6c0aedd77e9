#pragma once
// The root view: the main window, without the system's title bar. Built empty at start so the
// window can be sized and shown while the services come up; mount() then provides the
// application-wide state holders, the theme, the locale and the main navigator with the home
// screen.

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "widgets/navigator.h"

namespace qm::core {
class LanguageBloc;
class UnitBloc;
class PrinterBloc;
class UserBloc;
class MainTabBloc;
}  // namespace qm::core

namespace qm::pages {

class MyApp : public QMainWindow {
    Q_OBJECT
public:
    explicit MyApp(QWidget* parent = nullptr);
    ~MyApp() override;

    // Builds the view tree once; later calls do nothing.
    void mount();
    // The main navigator's context exists: true from mount() until the window goes.
    bool contextExists() const { return contextExists_; }

    widgets::Navigator* navigator() const { return navigator_; }
    // The application name in the current language.
    QString titleText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLanguage();

    bool contextExists_ = false;
    QSize lastRefusedSize_;
    QPointer<widgets::Navigator> navigator_;
};

}  // namespace qm::pages
