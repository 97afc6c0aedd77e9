#pragma once
// The progress of one font download batch: a name and a bar per font, and after a failure
// the failure text with "Cancel" and "Try Again".

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace qm::editor {

class FontDownloadController;

class FontDownloadProgressDialog : public QWidget {
    Q_OBJECT
public:
    // Listens to the controller until detach() or destruction, whichever comes first.
    FontDownloadProgressDialog(FontDownloadController& controller, std::function<void()> onCancel,
                               QWidget* parent = nullptr);
    ~FontDownloadProgressDialog() override;
    void detach();

    // Shows the dialog titled "Download Font" over the context; completes once it has closed,
    // by "Cancel" or by itself when every font arrived. Downloads go on after closing.
    static QCoro::Task<void> showDialog(QWidget* context, FontDownloadController& controller,
                                        int height);

signals:
    // Every font arrived and nothing runs.
    void allArrived();

private:
    void rebuild();

    FontDownloadController* controller_;
    std::function<void()> onCancel_;
    QVBoxLayout* rows_ = nullptr;
    int listener_ = -1;
};

}  // namespace qm::editor
