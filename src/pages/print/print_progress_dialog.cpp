// g++ 12 at -O2 reports the error slot of copied stream events as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "pages/print/print_progress_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::pages {

namespace {

using Type = print::PrintProgressStateType;
using rj::enums::PrinterState;

// Decodes the key as UTF-8, which the Chinese literals returned by printProgressDialogStateKey()
// need; a Latin-1 conversion would turn them into keys that match nothing.
QString printProgressDialogTx(const char* text) {
    return l10n::translate(QString::fromUtf8(text));
}

// The key text of each printer state, in the order of the states.
const char* printProgressDialogStateKey(PrinterState s) {
    // There is no default branch, so a compiler can warn when a state is added without a text. A
    // value that no case names leaves the switch and gives the empty string.
    switch (s) {
        case PrinterState::printing:
            return "正在打印";
        case PrinterState::lidOpen:
            return "纸仓盖开";
        case PrinterState::outOfPaper:
            return "缺纸";
        case PrinterState::outOfVoltage:
            return "缺电";
        case PrinterState::overheat:
            return "过热";
        case PrinterState::normal:
            return "正常";
        case PrinterState::idle:
            return "空闲";
        case PrinterState::busy:
            return "忙碌";
        case PrinterState::stuckPaper:
            return "卡纸";
        case PrinterState::garbledCharacters:
            return "乱码";
        case PrinterState::bufferEmpty:
            return "缓存区空";
        case PrinterState::bufferInsufficient:
            return "缓存区不足";
        case PrinterState::motorStall:
            return "电机失步";
        case PrinterState::colorMismatch:
            return "数据颜色与墨盒颜色不匹配";
    }
    return "";
}

// The pictures beside the title, drawn: a printer's paper in blue, a green tick, a red cross.
QPixmap printProgressDialogTitlePicture(const QString& name) {
    // Sizes below are in logical units: the pixmap has 48 by 48 real pixels and a ratio of 2, so
    // drawing happens in a 24 by 24 square and stays sharp on dense screens.
    const int side = 24;
    QPixmap p(side * 2, side * 2);
    p.setDevicePixelRatio(2);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // One unit is left free on every side, so the antialiased rim of the circle is not cut off.
    const QRectF box(1, 1, side - 2, side - 2);
    if (name == QLatin1String("print_success")) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(SendProgressIndicator::kFill));
        g.drawEllipse(box);
        g.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 9)}));
    } else if (name == QLatin1String("print_failed")) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(SendProgressIndicator::kFailed));
        g.drawEllipse(box);
        g.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(8, 8), QPointF(16, 16));
        g.drawLine(QPointF(16, 8), QPointF(8, 16));
    } else {
        // Every name other than the two above is drawn here: a body 18 wide from y 8 to 17, a
        // sheet standing on top of it from 3 to 8, and a sheet from 14 to 21 that overlaps the
        // body's lower edge.
        g.setPen(QPen(QColor(0x33, 0x7A, 0xFF), 1.8));
        g.setBrush(Qt::NoBrush);
        g.drawRoundedRect(QRectF(3, 8, 18, 9), 2, 2);
        g.drawRect(QRectF(7, 3, 10, 5));
        g.drawRect(QRectF(7, 14, 10, 7));
    }
    return p;
}

// A spinning ring: the opening of an access-point job.
class SpinningIndicator : public QWidget {
public:
    explicit SpinningIndicator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("waitingIndicator"));
        spin_ = new QVariantAnimation(this);
        spin_->setStartValue(0.0);
        // 0 and 360 are the same position, so the jump back at the end of each one-second turn
        // cannot be seen.
        spin_->setEndValue(360.0);
        spin_->setDuration(1000);
        // A loop count of -1 repeats until stop() is called; hideEvent() does that.
        spin_->setLoopCount(-1);
        connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    // The animation runs only while the widget is visible. QStackedLayout hides the page it
    // leaves, so switching to the progress page also ends the timer and its repaints.
    void showEvent(QShowEvent*) override { spin_->start(); }
    void hideEvent(QHideEvent*) override { spin_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter g(this);
        g.setRenderHint(QPainter::Antialiasing);
        // Taking off 6 leaves 3 on each side for the pen, half of whose width falls outside the
        // circle. At 36 by 36 the circle is 30 wide at (3, 3), and the stroke reaches out to 1.5
        // from the edge.
        const int side = std::min(width(), height()) - 6;
        const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
        g.setPen(QPen(QColor(SendProgressIndicator::kTrack), 3));
        g.drawEllipse(r);
        g.setPen(QPen(QColor(SendProgressIndicator::kFill), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the ring turn clockwise. At angle 90 the arc starts at -1440 and spans 1600, which
        // is 100 degrees.
        g.drawArc(r, int(-angle_ * 16), 100 * 16);
    }

private:
    QVariantAnimation* spin_;
    double angle_ = 0;
};

QLabel* printProgressDialogSixteenPoint(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPointSizeF(16);
    l->setFont(f);
    return l;
}

}  // namespace

// The bar ---------------------------------------------------------------------------------------

SendProgressIndicator::SendProgressIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sendProgressIndicator"));
    // The height is pinned while the width follows the layout; sizeHint() in the header gives the
    // same 6.
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes a state, not a visibility. The name hides QWidget::show(), so a call without arguments on
// this type does not compile; use setVisible() for that.
void SendProgressIndicator::show(double progress, print::PrintProgressStateType type) {
    // Progress comes as a percentage: 45 gives 0.45, and 130 or -5 is brought to 1 or 0. A
    // finished job fills the bar whatever number came with it.
    filled_ = type == Type::done ? 1.0 : std::clamp(progress / 100.0, 0.0, 1.0);
    const bool failed = type == Type::failed;
    fill_ = QColor(failed ? kFailed : kFill);
    // Fill and track get the same red on failure, so the whole bar is red even when nothing was
    // sent and filled_ is 0.
    track_ = QColor(failed ? kFailed : kTrack);
    update();
}

void SendProgressIndicator::paintEvent(QPaintEvent*) {
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    const QRectF all = rect();
    // Half the height gives fully round ends: 3 for the bar's height of 6.
    const double radius = all.height() / 2;
    g.setBrush(track_);
    g.drawRoundedRect(all, radius, radius);
    // The filled part is drawn over the full track, from the left. A bar 300 wide at 0.45 gets 135
    // of green; at 0 only the track is painted.
    if (filled_ > 0) {
        g.setBrush(fill_);
        g.drawRoundedRect(QRectF(all.left(), all.top(), all.width() * filled_, all.height()),
                          radius, radius);
    }
}

// The dialog ------------------------------------------------------------------------------------

PrintProgressDialog::PrintProgressDialog(print::PrintTaskList tasks,
                                         print::PrintProgressBloc::Options options,
                                         QWidget* dialogContext, QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext) {
    setObjectName(QStringLiteral("printProgressDialog"));
    // An access-point job opens on its waiting layout, before the runner's first word.
    const auto connection = options.connection ? options.connection() : nullptr;
    // This must be asked before the runner is built, because options is moved away on the next
    // line. Both an absent connection function and a null connection count as no access-point job.
    const bool accessPoint = connection && connection->isIpp();
    // The dialog is the runner's parent, so the runner lives until the child objects are deleted,
    // which is after the destructor's body has run.
    runner_ = new print::PrintProgressBloc(std::move(tasks), std::move(options), this);
    layouts_ = new QStackedLayout(this);
    // Shared by the Cancel buttons of both pages: the runner is told to stop first, then the
    // dialog goes.
    auto cancelJob = [this] {
        runner_->cancel();
        close();
    };

    // An access-point job being opened: its title, a spinner, Cancel.
    waiting_ = new QWidget(this);
    {
        auto* column = new QVBoxLayout(waiting_);
        auto* title = widgets::newLabel(l10n::uiText("Printing"), waiting_);
        title->setObjectName(QStringLiteral("printProgressTitle"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSizeF(16);
        title->setFont(bold);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addStretch(1);
        column->addWidget(new SpinningIndicator(waiting_), 0, Qt::AlignCenter);
        column->addStretch(1);
        // Each page has a Cancel button of its own, since a widget can stand in one layout only;
        // cancelButton() picks the one on screen.
        waitingCancel_ = widgets::AppButton::grey(cancelJob, printProgressDialogTx("Cancel"));
        waitingCancel_->setObjectName(QStringLiteral("printProgressCancelButton"));
        column->addWidget(waitingCancel_, 0, Qt::AlignCenter);
    }
    layouts_->addWidget(waiting_);

    // Sending: the printer's states, the title row with its counter, the bar, the button.
    progress_ = new QWidget(this);
    {
        auto* column = new QVBoxLayout(progress_);
        states_ = printProgressDialogSixteenPoint(progress_);
        states_->setObjectName(QStringLiteral("passivePrinterState"));
        states_->setAlignment(Qt::AlignCenter);
        states_->setWordWrap(true);
        column->addWidget(states_);
        column->addStretch(1);
        auto* row = new QHBoxLayout();
        image_ = new QLabel(progress_);
        image_->setObjectName(QStringLiteral("sendProgressImage"));
        title_ = printProgressDialogSixteenPoint(progress_);
        title_->setObjectName(QStringLiteral("sendProgressTitle"));
        counter_ = printProgressDialogSixteenPoint(progress_);
        counter_->setObjectName(QStringLiteral("sendProgressCounter"));
        row->addStretch(1);
        row->addWidget(image_);
        row->addSpacing(8);
        row->addWidget(title_);
        row->addSpacing(8);
        row->addWidget(counter_);
        row->addStretch(1);
        column->addLayout(row);
        column->addSpacing(24);
        bar_ = new SendProgressIndicator(progress_);
        column->addWidget(bar_);
        reason_ = new QLabel(progress_);
        reason_->setObjectName(QStringLiteral("sendProgressReason"));
        reason_->setAlignment(Qt::AlignCenter);
        reason_->setWordWrap(true);
        column->addWidget(reason_);
        column->addStretch(1);
        cancel_ = widgets::AppButton::grey(cancelJob, printProgressDialogTx("Cancel"));
        cancel_->setObjectName(QStringLiteral("printProgressCancel"));
        // Done only closes the dialog and does not cancel; render() shows it once the job has
        // ended.
        done_ = widgets::AppButton::primary([this] { close(); }, printProgressDialogTx("Done"));
        done_->setObjectName(QStringLiteral("printProgressDone"));
        column->addWidget(cancel_, 0, Qt::AlignCenter);
        column->addWidget(done_, 0, Qt::AlignCenter);
    }
    layouts_->addWidget(progress_);

    // Connected before the first render, so no later change is missed. The signal reports changes
    // only, which is why the present state is drawn by hand right after.
    connect(runner_, &print::PrintProgressBloc::stateChanged, this,
            [this](const print::PrintProgressState& s) { render(s); });
    render(runner_->state());
    // render() picks the page by stateType alone. While the runner is still in its initial state,
    // an access-point job is put on the waiting page here; the next state that render() draws
    // decides again.
    if (accessPoint && runner_->state().kind == print::PrintProgressState::Kind::initial) {
        layouts_->setCurrentWidget(waiting_);
    }
}

PrintProgressDialog::~PrintProgressDialog() {
    // The end-of-job commands go out whichever way the dialog went.
    auto closing = runner_->close();
    Q_UNUSED(closing);
}

// Closes the route that holds the dialog, not just this widget, and hides QWidget::close().
// dialogContext_ is a QPointer, so once that widget is gone the call does nothing.
void PrintProgressDialog::close() {
    if (dialogContext_) widgets::DialogRoute::close(dialogContext_);
}

QString PrintProgressDialog::statesLine(const rj::commands::PrinterStates& states) {
    // Answered before isPrintable() is asked, so an empty list is reported as abnormal whatever
    // that function would say of it.
    if (states.empty()) return printProgressDialogTx("Printer status abnormal");
    if (print::PrintProgressBloc::isPrintable(states)) return {};
    QStringList names;
    // Once the list as a whole is not printable, each state in it is named, not just the blocking
    // ones. An open lid with no paper reads 纸仓盖开,缺纸, each part translated.
    for (PrinterState s : states) names << printProgressDialogTx(printProgressDialogStateKey(s));
    return names.join(QStringLiteral(","));
}

// Draws the page from one state. The order of the early returns matters: a close request wins over
// everything, and the waiting page is chosen before any widget of the progress page is touched.
void PrintProgressDialog::render(const print::PrintProgressState& s) {
    using Kind = print::PrintProgressState::Kind;
    if (s.kind == Kind::needClose) {
        close();
        return;
    }
    // Only a message appears; the page keeps what the last state put on it.
    if (s.kind == Kind::disconnected) {
        widgets::AppToast::warning(printProgressDialogTx("Disconnect"));
        return;
    }
    if (s.stateType == Type::waitingStart) {
        layouts_->setCurrentWidget(waiting_);
        return;
    }
    layouts_->setCurrentWidget(progress_);
    // Unset printerStates and an empty list differ: unset hides the line, while an empty list
    // shows the abnormal text.
    states_->setText(s.printerStates ? statesLine(*s.printerStates) : QString());
    states_->setVisible(!states_->text().isEmpty());

    switch (s.stateType) {
        case Type::done:
            // The name is stored as well as drawn, because titleImage() reports it and a pixmap
            // cannot be asked for it.
            imageName_ = QStringLiteral("print_success");
            widgets::showText(title_, "text", l10n::uiText("Send done"));
            break;
        case Type::failed:
            imageName_ = QStringLiteral("print_failed");
            widgets::showText(title_, "text", l10n::uiText("Print failed, please retry"));
            break;
        default:
            imageName_ = QStringLiteral("printing");
            widgets::showText(title_, "text", l10n::uiText("Printing..."));
            break;
    }
    image_->setPixmap(printProgressDialogTitlePicture(imageName_));
    // currentTaskIndex counts from 0: index 2 of 5 shows "3/5". Index 5 of 5 means that all tasks
    // were sent, so words replace what would be "6/5". Without tasks the counter is emptied and
    // hidden.
    if (s.allTaskCount > 0) {
        widgets::showText(
            counter_, "text",
            s.currentTaskIndex >= s.allTaskCount
                ? l10n::uiText("Send done")
                : QStringLiteral("%1/%2").arg(s.currentTaskIndex + 1).arg(s.allTaskCount));
    } else {
        counter_->clear();
    }
    counter_->setVisible(s.allTaskCount > 0);
    bar_->show(s.progress, s.stateType);
    // A message that comes with any other state is not shown.
    reason_->setText(s.stateType == Type::failed ? s.message : QString());
    reason_->setVisible(!reason_->text().isEmpty());
    // Cancel and Done are never visible together; done and failed are the two states that swap
    // them.
    const bool ended = s.stateType == Type::done || s.stateType == Type::failed;
    cancel_->setVisible(!ended);
    done_->setVisible(ended);
}

bool PrintProgressDialog::showsWaitingLayout() const {
    return layouts_->currentWidget() == waiting_;
}

QString PrintProgressDialog::titleText() const {
    return title_->text();
}

QString PrintProgressDialog::counterText() const {
    return counter_->text();
}

QString PrintProgressDialog::statesText() const {
    return states_->text();
}

QString PrintProgressDialog::reasonText() const {
    return reason_->text();
}

QString PrintProgressDialog::titleImage() const {
    return imageName_;
}

widgets::AppButton* PrintProgressDialog::cancelButton() const {
    return showsWaitingLayout() ? waitingCancel_ : cancel_;
}

}  // namespace qm::pages

#include "moc_print_progress_dialog.cpp"
