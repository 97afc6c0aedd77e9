/*
 * Builds an orange banner with a question and two buttons, and shows or hides it as a stored
 * setting says. The constructor lays out the widgets, then registers a listener on the setting's
 * notifier, which the destructor takes off again. Each resize works out whether question and
 * buttons still fit in one row, and the grid is rebuilt only when that answer changes. The second
 * button opens the tutorial in a dialog and leaves the setting alone.
 */
#include "pages/image/tutorial_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "core/settings/app_setting_storage_service.h"
#include "l10n/translate_keys.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/p_dialog.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/helpers/small_views.h"

namespace qm::pages {

namespace {

namespace Settings = core::AppSettingStorageService;

}  // namespace

TutorialSectionWidget::TutorialSectionWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tutorialSection"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 0);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tutorialBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The rule names the box by its object name, so the border and fill do not cascade to the
    // label and buttons inside it.
    box->setStyleSheet(QStringLiteral(
        "#tutorialBox{border:1px solid #ff9a2e;background:#fff4e8;border-radius:4px}"));
    grid_ = new QGridLayout(box);
    grid_->setHorizontalSpacing(12);
    question_ =
        widgets::newLabel(l10n::uiText("如何打印UPS、联邦快递、美国邮政服务、亚马逊等的货运标签?"));
    question_->setObjectName(QStringLiteral("tutorialQuestion"));
    question_->setStyleSheet(QStringLiteral("color:#ff7a00;font-size:14px"));
    widgets::wrapWithinRow(question_);
    auto* close = widgets::newPushButton(l10n::uiText("Close"));
    close->setObjectName(QStringLiteral("tutorialCloseButton"));
    close->setFixedHeight(28);
    close->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #b3b3b3;border-radius:4px;padding:0 10px;"
                       "background:white}"));
    // The click only writes the setting; hiding is left to the listener registered below.
    connect(close, &QPushButton::clicked, this,
            [] { Settings::setPdfTutorialEnabledSetting(false); });
    auto* view = widgets::newPushButton(l10n::uiText("查看教程"));
    view->setObjectName(QStringLiteral("viewTutorialButton"));
    view->setFixedHeight(28);
    view->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:4px;padding:0 10px;background:#ff7a00;"
        "color:white}"));
    connect(view, &QPushButton::clicked, this, &TutorialSectionWidget::viewTutorial);
    // The buttons keep their whole texts; the question wraps beside them, or above them
    // where it would be too narrow.
    buttons_ = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(12);
    for (QPushButton* b : {close, view}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        buttonRow->addWidget(b);
    }
    buttons_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Puts the question and buttons into the grid for the first time, in step with stacked_
    // starting false.
    arrange(false);
    outer->addWidget(box);
    auto& notifier = Settings::pdfTutorialEnabledNotifier();
    listener_ = notifier.listen([this](bool on) { follow(on); });
    // Applies the present value by hand, so the first state does not wait for a change.
    follow(notifier.value());
}

TutorialSectionWidget::~TutorialSectionWidget() {
    // The listener captures this, so it must not outlive the widget.
    Settings::pdfTutorialEnabledNotifier().removeListener(listener_);
}

void TutorialSectionWidget::arrange(bool stacked) {
    // Both leave their old cells before being placed anew; removeWidget does not delete them, and
    // on the constructor's call it finds nothing to remove.
    grid_->removeWidget(question_);
    grid_->removeWidget(buttons_);
    grid_->addWidget(question_, 0, 0);
    if (stacked) {
        grid_->addWidget(buttons_, 1, 0, Qt::AlignTrailing);
        grid_->setColumnStretch(1, 0);
    } else {
        grid_->addWidget(buttons_, 0, 1, Qt::AlignVCenter);
    }
    grid_->setColumnStretch(0, 1);
    stacked_ = stacked;
}

bool TutorialSectionWidget::isStacked() const {
    return stacked_;
}

void TutorialSectionWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QMargins m = grid_->contentsMargins() + layout()->contentsMargins();
    const int room = event->size().width() - m.left() - m.right();
    // Width left for the question in a single row. With a room of 440, buttons 200 wide and the
    // spacing of 12, 228 remain, under 240, so the buttons go below. None of these terms depends
    // on the present arrangement, so the choice cannot flip back and forth at one width.
    const int beside = room - buttons_->sizeHint().width() - grid_->horizontalSpacing();
    const bool stacked = beside < kMinQuestionWidth;
    if (stacked != stacked_) arrange(stacked);
}

void TutorialSectionWidget::follow(bool enabled) {
    setVisible(enabled);
}

void TutorialSectionWidget::viewTutorial() {
    // The tutorial page is routed by its scripts: it runs in the in-app web page, in a dialog
    // only its close button (or Escape) closes, not a click beside it.
    QCoro::Task<QVariant> shown = widgets::PDialog::showCustomDialog(
        this,
        [](QWidget* dialog, QWidget* page) {
            return widgets::AppNavigator::pdfTutorialDialog(dialog, page);
        },
        {.title = std::nullopt, .barrierDismissible = false});
    // The dialog's result is not needed. A QCoro task starts at once and is not cancelled when its
    // handle goes.
    Q_UNUSED(shown);
}

}  // namespace qm::pages

#include "moc_tutorial_section.cpp"
