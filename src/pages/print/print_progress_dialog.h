#pragma once
// The print job's progress: which task is being sent, how far it has got, the printer's states
// while it is not ready, and the job's end. It owns the job's runner and closes itself when
// the runner says.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "print_job/print_progress_bloc.h"

class QLabel;
class QStackedLayout;

namespace qm::widgets {
class AppButton;
}

namespace qm::pages {

// A thin bar: the filled part green over a light grey track, the whole bar red for a failed
// job.
class SendProgressIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kFill = 0xFF00CC55;
    static constexpr QRgb kTrack = 0xFFF5F5F5;
    static constexpr QRgb kFailed = 0xFFFF4D4D;

    explicit SendProgressIndicator(QWidget* parent = nullptr);
    void show(double progress, print::PrintProgressStateType type);
    double filled() const { return filled_; }  // 0 to 1
    QColor fillColor() const { return fill_; }
    QColor trackColor() const { return track_; }
    QSize sizeHint() const override { return QSize(300, 6); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double filled_ = 0;
    QColor fill_{kFill};
    QColor track_{kTrack};
};

class PrintProgressDialog : public QWidget {
    Q_OBJECT
public:
    PrintProgressDialog(print::PrintTaskList tasks, print::PrintProgressBloc::Options options,
                        QWidget* dialogContext, QWidget* parent = nullptr);
    ~PrintProgressDialog() override;
    print::PrintProgressBloc* runner() const { return runner_; }

    // What is shown now, for the tests and the review pictures.
    bool showsWaitingLayout() const;
    QString titleText() const;
    QString counterText() const;
    QString statesText() const;
    QString reasonText() const;
    // The picture beside the title: "printing", "print_success" or "print_failed".
    QString titleImage() const;
    const SendProgressIndicator* indicator() const { return bar_; }
    widgets::AppButton* cancelButton() const;
    widgets::AppButton* doneButton() const { return done_; }

    // The names of a list of printer states as the dialog shows them; empty when they are all
    // printable (hidden), "Printer status abnormal" for an empty list.
    static QString statesLine(const rj::commands::PrinterStates& states);

private:
    void render(const print::PrintProgressState& s);
    void close();

    print::PrintProgressBloc* runner_;
    QPointer<QWidget> dialogContext_;
    QStackedLayout* layouts_;
    QWidget* waiting_;
    QWidget* progress_;
    widgets::AppButton* waitingCancel_;
    QLabel* states_;
    QLabel* image_;
    QLabel* title_;
    QLabel* counter_;
    SendProgressIndicator* bar_;
    QLabel* reason_;
    widgets::AppButton* cancel_;
    widgets::AppButton* done_;
    QString imageName_;
};

}  // namespace qm::pages
