#pragma once
// Sign-in with the phone app: the page asks the cloud for a ticket, shows its content as a QR
// symbol and asks every second what became of it. A ticket left unconfirmed is cancelled.

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "foundation/async/clock.h"

class QLabel;
class QVariantAnimation;

namespace qm::widgets {
class AppButton;
}

namespace qm::pages {

class LoginSwitchButton;

enum class QrLoginStatus { loading, normal, scanned, needRefresh, expired, loadFailed };

// The greyed symbol shown before a ticket arrives: 65 characters.
QString qrPlaceholderText();
// "<system> <version> / Quillmark Pro <app version>" of the running platform.
QString qrDeviceInfoText();

// The 240 x 240 card: the symbol (or the blurred placeholder) and the status layer.
class QrCard : public QWidget {
    Q_OBJECT
public:
    explicit QrCard(QWidget* parent = nullptr);
    void setContent(const QString& content);
    void setStatus(QrLoginStatus status);
    const QString& content() const { return content_; }
    QrLoginStatus status() const { return status_; }
    // The symbol alone, drawn at the given edge (tests decode it).
    static QImage drawSymbol(const QString& content, int edge);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString content_;
    QrLoginStatus status_ = QrLoginStatus::loading;
    // Turns the loading ring; runs only while loading.
    QVariantAnimation* spin_;
    int angle_ = 0;
    QImage placeholder_;
};

class LoginWithQrPage : public QWidget {
    Q_OBJECT
public:
    // switchToEmail: replaces this page by the e-mail page; none hides the corner.
    LoginWithQrPage(QWidget* dialogContext, std::function<void()> switchToEmail = {},
                    QWidget* parent = nullptr);
    ~LoginWithQrPage() override;

    QrLoginStatus status() const { return status_; }
    QrCard* card() const { return card_; }
    QLabel* hintLabel() const { return hint_; }
    widgets::AppButton* refreshButton() const { return refresh_; }
    bool polling() const { return poll_.isActive(); }
    bool confirmed() const { return confirmed_; }
    LoginSwitchButton* switchCorner() const { return corner_; }

    // "Refresh QR Code": cancels the shown ticket and asks for a new one.
    void loadTicket();
    // Stops polling and cancels an unconfirmed ticket; the page is being left.
    void leave();

private:
    QCoro::Task<void> runLoad(int generation);
    QCoro::Task<void> runPoll(int generation);
    void show(QrLoginStatus status);
    void startPolling();
    void stopPolling();
    void cancelTicketIfNeeded();

    QPointer<QWidget> dialog_;
    QrLoginStatus status_ = QrLoginStatus::loading;
    std::optional<QString> qrId_, qrSecret_;
    bool pollInFlight_ = false;
    bool confirmed_ = false;
    bool left_ = false;
    // Answers count only for the ticket they were asked about.
    int generation_ = 0;
    Timer poll_;
    QrCard* card_;
    QLabel* hint_;
    widgets::AppButton* refresh_;
    LoginSwitchButton* corner_ = nullptr;
};

}  // namespace qm::pages
