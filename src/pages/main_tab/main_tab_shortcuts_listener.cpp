#include "pages/main_tab/main_tab_shortcuts_listener.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/state/main_tab_bloc.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "pages/main_tab/main_tab_screen.h"
#include "widgets/app_navigator.h"
#include "widgets/forms/form_focus.h"
#include "widgets/holder_scope.h"
#include "widgets/shortcuts/intent_actions.h"
#include "widgets/shortcuts/shortcuts_model.h"

namespace qm::pages {

MainTabShortcutsListener::MainTabShortcutsListener(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mainTabShortcutsListener"));
    // It holds the keys when nothing else does, but Tab passes it by: it shows nothing and
    // acts on no key of its own.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new MainTabScreen;
    layout->addWidget(screen_);

    newFile_ =
        new QShortcut(widgets::toKeySequence(widgets::MainTabShortcuts::newTab().keySets[0]), this);
    newFile_->setContext(Qt::WidgetWithChildrenShortcut);
    connect(newFile_, &QShortcut::activated, this,
            [this] { widgets::maybeInvoke(this, widgets::NewFileIntent()); });
    closeFile_ = new QShortcut(
        widgets::toKeySequence(widgets::MainTabShortcuts::closeTab().keySets[0]), this);
    closeFile_->setContext(Qt::WidgetWithChildrenShortcut);
    closeFile_->setEnabled(false);
    connect(closeFile_, &QShortcut::activated, this, [this] {
        // The tab current when the key is pressed.
        if (auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this))
            widgets::maybeInvoke(this, widgets::CloseFileIntent(tabs->state().currentTab()));
    });

    widgets::ActionTable& actions = widgets::ActionTable::of(this);
    actions.on<widgets::NewFileIntent>([this](const widgets::NewFileIntent&) {
        auto shown = widgets::AppNavigator::showCreateCanvasDialog(this);
        Q_UNUSED(shown);
    });
    actions.on<widgets::CloseFileIntent>([this](const widgets::CloseFileIntent& intent) {
        // Ctrl+W and the editor's File > Close ask like the tab's close button: closing a
        // changed label at once would lose it.
        if (const core::AppTabLabelRef label = core::asLabelTab(intent.tab);
            label && !intent.settled) {
            auto closing = closeLabelTab(this, label, true);
            Q_UNUSED(closing);
            return;
        }
        if (auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this))
            tabs->add(core::MainTabCloseTab{intent.tab});
    });
    qApp->installEventFilter(this);
    // The editor's unfocus step never takes the keys from this layer.
    widgets::FocusActions::addIgnoredFocus(this);
}

MainTabShortcutsListener::~MainTabShortcutsListener() {
    widgets::FocusActions::removeIgnoredFocus(this);
    qApp->removeEventFilter(this);
}

void MainTabShortcutsListener::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attach();
}

void MainTabShortcutsListener::attach() {
    if (attached_) return;
    auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this);
    if (!tabs) return;
    attached_ = true;
    connect(tabs, &core::MainTabBloc::stateChanged, this, [this] { follow(); });
    follow();
    setFocus(Qt::OtherFocusReason);
}

void MainTabShortcutsListener::follow() {
    auto* tabs = widgets::HolderScope::find<core::MainTabBloc>(this);
    closeFile_->setEnabled(tabs && tabs->state().currentTab()->type() != core::AppTabType::home);
}

bool MainTabShortcutsListener::eventFilter(QObject* watched, QEvent* event) {
    // After a click anywhere inside that leaves the focus outside, the keys come back here.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == this || isAncestorOf(w))) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (focus != this && !isAncestorOf(focus))) setFocus(Qt::MouseFocusReason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::pages

#include "moc_main_tab_shortcuts_listener.cpp"
