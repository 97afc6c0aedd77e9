#pragma once
// One static page of the agreement host inside a dialog: the user agreement or the privacy
// policy. A page routed by scripts (an address whose fragment starts with "/") goes to the
// system browser instead. Pages are fetched through the cloud client's download path (http/https,
// no token, size cap) and shown as rich text: no script ever runs. Links to the same host open in
// the page with a back history of its own; other http(s) links go to the system browser, anything
// else is ignored.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

class QTextBrowser;
class QStackedLayout;

namespace qm::widgets {
class PDialogAppBar;
class AppButton;
}  // namespace qm::widgets

namespace qm::pages {

class AgreementWebview : public QWidget {
    Q_OBJECT
public:
    AgreementWebview(QWidget* dialogContext, QWidget* pageContext, QString address, QString title,
                     QWidget* parent = nullptr);

    // Where links to other hosts go; the system browser unless a test set another.
    static void setExternalOpener(std::function<void(const QUrl&)> opener);

    bool canGoBack() const { return history_.size() > 1; }
    bool failed() const { return failed_; }
    bool loading() const { return loading_; }
    QString shownTitle() const;
    QUrl currentUrl() const { return history_.isEmpty() ? QUrl() : QUrl(history_.last()); }
    QTextBrowser* browser() const { return browser_; }
    widgets::AppButton* backButton() const { return back_; }
    widgets::AppButton* refreshButton() const { return refresh_; }

    // A link of the page, as a click on it would follow it.
    void followLink(const QUrl& link);
    void goBack();
    void refresh();

signals:
    // A load has ended, with the page or the failure view.
    void loadFinished(bool ok);

private:
    void load(const QString& address);
    QCoro::Task<void> runLoad(QString address, int generation);
    void refreshBackState();

    QString title_;
    QString host_;
    QStringList history_;
    bool failed_ = false;
    bool loading_ = true;  // from the start until the first load ends
    int generation_ = 0;
    widgets::PDialogAppBar* bar_;
    widgets::AppButton* back_;
    QStackedLayout* views_;
    QTextBrowser* browser_;
    QWidget* failure_;
    widgets::AppButton* refresh_;
};

}  // namespace qm::pages
