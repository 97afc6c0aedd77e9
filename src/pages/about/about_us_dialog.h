#pragma once
// The "About Us" dialog's content: the logo with the version line, the agreements and the
// support e-mail address, and a footer with the current year.

#include <QPointer>
#include <QWidget>
#include <functional>

#include "services/contact_us_service.h"
#include "widgets/loaders/loader_views.h"

class QLabel;

namespace qm::pages {

class ContactAccountsLoader;

class AboutUsDialog : public QWidget {
    Q_OBJECT
public:
    // The dialog panel's corner radius: the grey background keeps its rounded bottom.
    static constexpr double kCornerRadius = 12;

    explicit AboutUsDialog(QWidget* dialogContext, services::ContactUsService* service = nullptr,
                           QWidget* parent = nullptr);

    QLabel* versionLine() const { return versionLine_; }
    QLabel* emailValue() const { return emailValue_; }
    QString shownEmail() const;
    // The row of that title ("User Agreement", "Privacy Policy", "Email"), as clicked.
    void activateRow(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshEmail();
    void refreshTexts();

    QPointer<QWidget> dialogContext_;
    ContactAccountsLoader* loader_;
    bool languageAttached_ = false;
    QString version_;
    QLabel* versionLine_;
    QLabel* emailValue_;
    QList<QLabel*> rowTitles_;
    widgets::LogoWidget* logo_;
};

// Puts the dialog into the settings menu's opener.
void installAboutUs();

// The debug panel's hidden entry around the footer, set by the program's start-up in every
// build; unset (tests of this page alone) the footer stands on its own.
void setAboutFooterWrapper(std::function<QWidget*(QWidget* footer)> wrap);
bool aboutFooterWrapperSet();

}  // namespace qm::pages
