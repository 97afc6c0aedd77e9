/*
 * Puts together the view that a loader shows and swaps it whole on each change of state. The
 * template in the header picks the state and hands showView a data, loading, empty or error
 * widget. showView wraps it in a fresh stack, under an overlay that can hold the refreshing pill
 * or an error tip, and drops the stack shown before. The retry callbacks lead back to refresh,
 * which starts the next round.
 */
#include "widgets/loaders/refreshable_future_builder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "l10n/translate_keys.h"
#include "widgets/app_theme.h"
#include "widgets/asset_gen_image.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/loaders/loader_views.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::widgets {

namespace {

// The white pill with the success picture and "Refreshing...", letting the pointer through.
class RefreshingPill : public QWidget {
public:
    explicit RefreshingPill(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("refreshingPill"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The widget is larger than the white box by the reach of the shadow, because a widget
        // cannot paint outside its own rectangle. paintEvent takes the same m off again, so both
        // must measure the same shadow.
        const int m = int(std::ceil(shadowReach(Ui::kRefreshPillShadow)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(m + 20, m + 13, m + 20, m + 13);
        row->setSpacing(13);
        auto* icon = new QLabel(this);
        icon->setPixmap(Assets::successTip.render({.width = 20, .height = 20, .smooth = true}));
        row->addWidget(icon);
        auto* text = newLabel(l10n::uiText(QStringLiteral("Refreshing...")), this);
        QFont f = AppTheme::font();
        f.setPixelSize(14);
        text->setFont(f);
        row->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int m = int(std::ceil(shadowReach(Ui::kRefreshPillShadow)));
        const QRectF box = QRectF(rect()).adjusted(m, m, -m, -m);
        paintShadows(p, box, 12, Ui::kRefreshPillShadow);
        p.fillPath(roundedPath(box, Corners::all(12)), Qt::white);
    }
};

}  // namespace

QWidget* makeCenteredEmptyView() {
    return EmptyWidget::center();
}

RefreshableViewBase::RefreshableViewBase(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool RefreshableViewBase::refreshingPillShown() const {
    // isHidden asks only about the pill itself, so the answer holds even while the window around
    // it is not on screen.
    return pill_ && !pill_->isHidden();
}

bool RefreshableViewBase::errorTipShown() const {
    return errorTip_ && !errorTip_->isHidden();
}

QWidget* RefreshableViewBase::loadingView() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    auto* spinner = new QProgressBar(box);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // A minimum and maximum of 0 turn the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return box;
}

QWidget* RefreshableViewBase::networkErrorView(const Error& error) {
    // Centred with 16 around it.
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("networkErrorView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new DefaultErrorTipWidget(
        error, [this] { refresh(); }, std::nullopt, true, view));
    return view;
}

void RefreshableViewBase::showView(RefreshableItemType type, QWidget* view, bool pill,
                                   std::optional<Error> error) {
    last_ = type;
    if (shown_) {
        // A retry can come from a button inside this very stack, so it is only hidden here and
        // deleted once that event is through.
        shown_->hide();
        shown_->deleteLater();
    }
    // The data and what stands over it: 8 from the sides and 16 from the top.
    auto* stack = new QWidget(this);
    auto* layers = new QStackedLayout(stack);
    layers->setStackingMode(QStackedLayout::StackAll);
    auto* overlay = new QWidget(stack);
    // The overlay lies over the whole data view. It passes clicks through to the data unless there
    // is an error tip, whose retry must be clickable.
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents, !error);
    auto* overlayLayout = new QVBoxLayout(overlay);
    overlayLayout->setContentsMargins(8, 16, 8, 0);
    // The old stack lives on until the event loop deletes it, so the pointers into it have to be
    // cleared by hand.
    pill_ = nullptr;
    errorTip_ = nullptr;
    if (pill) {
        auto* p = new RefreshingPill(overlay);
        p->setVisible(showRefreshingOverlay_);
        overlayLayout->addWidget(p, 0, Qt::AlignHCenter | Qt::AlignTop);
        pill_ = p;
    }
    if (error) {
        auto* tip = new DefaultErrorTipWidget(
            *error, [this] { refresh(); }, l10n::translate(QStringLiteral("Try Again")), false,
            overlay);
        tip->setObjectName(QStringLiteral("errorTip"));
        overlayLayout->addWidget(tip, 0, Qt::AlignTop);
        errorTip_ = tip;
    }
    overlayLayout->addStretch(1);
    layers->addWidget(overlay);
    layers->addWidget(view);
    overlay->raise();
    layout()->addWidget(stack);
    shown_ = stack;
}

}  // namespace qm::widgets

#include "moc_refreshable_future_builder.cpp"
