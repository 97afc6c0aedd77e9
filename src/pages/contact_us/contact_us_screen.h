#pragma once
// The contact page: the after-sales e-mail address and WhatsApp account of the interface
// language, chosen afresh every 10 seconds so that a service window opening or closing shows
// without a new request.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/async/clock.h"
#include "pages/contact_us/contact_accounts_loader.h"

class QLabel;

namespace qm::pages {

class ContactUsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 10'000;

    explicit ContactUsScreen(services::ContactUsService* service = nullptr,
                             QWidget* parent = nullptr);

    // How a mail link is opened; empty: the system's handler. True when it was opened.
    using MailOpener = std::function<bool(const QUrl&)>;
    static void setMailOpener(MailOpener opener);
    // "mailto:" with the address as path and one "body" field; none when the address fails the
    // e-mail check.
    static std::optional<QUrl> mailLink(const QString& address, const QString& systemName,
                                        const QString& systemVersion);

    const services::ContactUsAccountModel& shownAccount() const { return shown_; }
    QLabel* emailValue() const { return email_; }
    QLabel* whatsappValue() const { return whatsapp_; }
    int ticks() const { return ticks_; }
    void clickEmail();
    void clickWhatsapp();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attachLanguage();
    void rebuild();

    ContactAccountsLoader* loader_;
    bool languageAttached_ = false;
    std::optional<services::ContactUsAccountModel> last_;
    services::ContactUsAccountModel shown_;
    Timer ticker_;
    int ticks_ = 0;
    QLabel* emailTitle_;
    QLabel* email_;
    QLabel* whatsapp_;
};

// Puts the page into the home screen's "Contact Us" entry.
void installContactUs();

}  // namespace qm::pages
