#pragma once
// The "About Us" dialog's content: the logo with the version line, the agreements and the
// support e-mail address, and a footer with the current year.

#include <QPointer>
#include <QWidget>

#include "services/contact_us_service.h"

class QLabel;

namespace qm::pages {

class ContactAccountsLoader;

class AboutUsDialog : public QWidget {
    Q_OBJECT
public:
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
    QLabel* footer_;
};

// Puts the dialog into the settings menu's opener.
void installAboutUs();

}  // namespace qm::pages
