#pragma once
// One web page inside a dialog: the user agreement, the privacy policy or the PDF tutorial
// (a page routed by its scripts). The page runs in the embedded web view (web_surface.h),
// whose module is opened the first time such a page is shown. The view stays on the page's
// own host (https, or plain http only for the host of the configured cloud environment);
// links the user clicks to elsewhere go to the system browser, other schemes nowhere. A failed
// load, an HTTP error status or a redirect to another host shows "Data Error" once and the
// empty view with "Refresh", never the engine's own error page. The dialog's close button
// stays within reach above the loading overlay, and Escape closes the dialog.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;

namespace qm::widgets {
class PDialogAppBar;
class AppButton;
class EmptyWidget;
}  // namespace qm::widgets

namespace qm::pages {

class WebSurface;

class AgreementWebview : public QWidget {
    Q_OBJECT
public:
    AgreementWebview(QWidget* dialogContext, QWidget* pageContext, QString address, QString title,
                     QWidget* parent = nullptr);
    ~AgreementWebview() override;

    // Where links to other hosts go; the system browser unless a test set another.
    static void setExternalOpener(std::function<void(const QUrl&)> opener);
    // Whether a page whose own address is home may show target inside the view.
    static bool mayShowInPage(const QUrl& target, const QUrl& home);

    bool canGoBack() const { return canGoBack_; }
    bool failed() const { return failed_; }
    bool loading() const { return loading_; }
    QString shownTitle() const;
    // The view, once made (after the first frame); null while the module could not be opened.
    WebSurface* surface() const { return surface_.get(); }
    widgets::AppButton* backButton() const { return back_; }
    QWidget* refreshButton() const;

    void goBack();
    void refresh();

signals:
    // A load has ended, with the page or the failure view.
    void loadFinished(bool ok);

private:
    void showLoading();
    void open();
    void startLoad();
    void fail();
    void refreshBackState();

    QString title_;
    QUrl address_;
    bool canGoBack_ = false;
    bool failed_ = false;
    bool loading_ = true;        // from the start until the first load ends
    bool failureShown_ = false;  // "Data Error" already said for the current load
    std::unique_ptr<WebSurface> surface_;
    widgets::PDialogAppBar* bar_;
    widgets::AppButton* back_;
    QStackedLayout* views_;
    QWidget* pageHolder_;
    widgets::EmptyWidget* failure_;
};

}  // namespace qm::pages
