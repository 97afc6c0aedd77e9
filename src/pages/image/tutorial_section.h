#pragma once
// The PDF start page's tutorial banner: how to print shipping labels, with "Close" (hidden for
// good, a stored setting) and "View Tutorial", which opens the tutorial in the system browser.

#include <QUrl>
#include <QWidget>
#include <functional>

class QPushButton;

namespace qm::pages {

class TutorialSectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit TutorialSectionWidget(QWidget* parent = nullptr);
    ~TutorialSectionWidget() override;

    // The tutorial page of the product's web site.
    static QUrl tutorialUrl();
    // Opens an address; the system browser, or a test's stand-in.
    using UrlOpener = std::function<bool(const QUrl&)>;
    static UrlOpener& urlOpener();

    void viewTutorial();

private:
    void follow(bool enabled);
    int listener_ = 0;
};

}  // namespace qm::pages
