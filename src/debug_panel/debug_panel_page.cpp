/*
 * Builds the debug panel and its hidden way in. The page lists the registered switches first and
 * the developer actions below them, both read once in the constructor, so later registrations show
 * only on a new page. A toggle writes to DebugRegistry, and the registry's observable feeds
 * changes back to the toggle, which keeps the page right when a switch is changed elsewhere.
 * debugEntry() wraps the footer of the about dialog in a tap detector that opens the page, and
 * installDebugPanel() puts that wrapper in place.
 */
#include "debug_panel/debug_panel_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "debug/app_debug_tools.h"
#include "debug/debug_kit.h"
#include "pages/about/about_us_dialog.h"
#include "widgets/buttons/repeated_tap_detector.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/navigator.h"

namespace qm::debug_panel {

namespace {

// Maps the icon names used by the actions to the style's standard icons; an unknown or empty name
// gets the link icon.
QStyle::StandardPixmap iconOf(const QString& icon) {
    if (icon == QLatin1String("server")) return QStyle::SP_DriveNetIcon;
    if (icon == QLatin1String("flask")) return QStyle::SP_FileDialogDetailedView;
    return QStyle::SP_FileLinkIcon;
}

// A clickable row for one action. A click and DebugPanelPage::triggerAction() both end in tap(),
// so they behave alike.
class ActionRow : public QFrame {
public:
    ActionRow(const QString& title, const QString& subtitle, const QString& icon,
              std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        auto* texts = new QVBoxLayout;
        auto* t = new QLabel(title);
        t->setStyleSheet(QStringLiteral("font-size: 14px; color: #1D2129;"));
        texts->addWidget(t);
        if (!subtitle.isEmpty()) {
            auto* s = new QLabel(subtitle);
            s->setObjectName(QStringLiteral("debugActionSubtitle"));
            s->setWordWrap(true);
            // Without text interaction the label ignores mouse events, which then pass to the row,
            // so a click on the subtitle counts as a tap.
            s->setTextInteractionFlags(Qt::NoTextInteraction);
            s->setStyleSheet(QStringLiteral("font-size: 12px; color: #86909C;"));
            texts->addWidget(s);
        }
        row->addLayout(texts, 1);
        auto* glyph = new QLabel;
        glyph->setPixmap(style()->standardIcon(iconOf(icon)).pixmap(18, 18));
        row->addWidget(glyph);
    }
    void tap() {
        if (onTap_) onTap_();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

DebugPanelPage::DebugPanelPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("debugPanelPage"));
    // A QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#debugPanelPage { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto* back = new QPushButton(QStringLiteral("‹"));
    back->setObjectName(QStringLiteral("debugPanelBack"));
    back->setFlat(true);
    back->setFixedWidth(32);
    connect(back, &QPushButton::clicked, this, [this] {
        // Removes this page by identity, not whatever page is on top. Outside a navigator the
        // button does nothing.
        if (auto* nav = widgets::Navigator::of(this)) nav->removeRoute(this);
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("调试面板"));
    title->setObjectName(QStringLiteral("debugPanelTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    bar->addWidget(title, 1);
    outer->addLayout(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    auto& registry = debug::DebugRegistry::instance();
    const auto switches = registry.switches();
    for (const auto& sw : switches) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(16, 10, 16, 10);
        auto* texts = new QVBoxLayout;
        auto* t = new QLabel(sw.title);
        t->setStyleSheet(QStringLiteral("font-size: 14px; color: #1D2129;"));
        auto* d = new QLabel(sw.description);
        d->setWordWrap(true);
        d->setStyleSheet(QStringLiteral("font-size: 12px; color: #86909C;"));
        texts->addWidget(t);
        texts->addWidget(d);
        h->addLayout(texts, 1);
        // The callback keeps its own copy of the key, since the switch list is local to the
        // constructor.
        const QString key = sw.key;
        auto* toggle =
            new widgets::AdaptiveSwitch({.value = registry.value(key), .onChanged = [key](bool on) {
                                             debug::DebugRegistry::instance().set(key, on);
                                         }});
        toggle->setObjectName(QStringLiteral("debugSwitch_") + key);
        h->addWidget(toggle);
        if (auto* value = registry.notifier(key)) {
            QPointer<widgets::AdaptiveSwitch> guard(toggle);
            // The key is stored with the listener's id because the destructor needs both to
            // unsubscribe. The guard covers a notification that arrives when the toggle is already
            // gone.
            listeners_.append({key, value->listen([guard](const bool& v) {
                                   if (guard) guard->setValue(v);
                               })});
        }
        toggles_.append(toggle);
        rows->addWidget(row);
    }
    const auto actions = debug::AppDebugTools::actions();
    // The line separates two groups, so it is left out when either one is empty.
    if (!switches.isEmpty() && !actions.isEmpty()) {
        auto* line = new QFrame;
        line->setObjectName(QStringLiteral("debugPanelDivider"));
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: #E5E6EB;"));
        rows->addWidget(line);
        hasDivider_ = true;
    }
    for (const auto& action : actions) {
        QPointer<DebugPanelPage> self(this);
        // The subtitle function is called once, here, so its text does not change while the page
        // is open.
        auto* row = new ActionRow(action.title, action.subtitle ? action.subtitle() : QString(),
                                  action.icon, [self, run = action.run] {
                                      // The page is passed as the action's context, which the
                                      // environment dialogs then use as their parent. If it no
                                      // longer exists, the action is not run.
                                      if (self && run) run(self.data());
                                  });
        row->setObjectName(QStringLiteral("debugAction_") + action.key);
        actionRows_.append(row);
        rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
}

// The observables belong to the registry and can outlive the page, so its listeners have to be
// taken off here. Each one is looked up again by key instead of through a kept pointer, because
// reset() may have destroyed it.
DebugPanelPage::~DebugPanelPage() {
    for (const auto& [key, id] : listeners_)
        if (auto* value = debug::DebugRegistry::instance().notifier(key)) value->removeListener(id);
}

// Runs an action by its position in the list; with two actions, 0 and 1 work, and -1 or 2 is
// ignored. The cast holds because the constructor adds nothing but ActionRow objects to this list.
void DebugPanelPage::triggerAction(int index) {
    if (index >= 0 && index < actionRows_.size())
        static_cast<ActionRow*>(actionRows_[index])->tap();
}

QWidget* debugEntry(QWidget* footer) {
    // The detector is the navigation context of its own action, so the action finds it later.
    auto self = std::make_shared<QPointer<QWidget>>();
    // The callback has to exist before the detector does, so it captures a shared holder that is
    // filled in afterwards. A QPointer captured by value would stay null, and the tap would do
    // nothing. Once the detector is deleted the holder reads null again.
    auto* detector = new widgets::RepeatedTapDetector(
        footer,
        [self] {
            if (!*self) return;
            auto opening = openPanel(self->data());
            Q_UNUSED(opening);
        },
        20, 3000);
    detector->setObjectName(QStringLiteral("debugEntry"));
    *self = detector;
    return detector;
}

// The page is created without a parent and handed to the navigator found from the context.
// debugEntry() does not wait for the result.
QCoro::Task<void> openPanel(QWidget* context) {
    auto pushing = widgets::ContextNavigatorExt::pushTo(context, new DebugPanelPage);
    co_await std::move(pushing);
}

void installDebugPanel() {
    pages::setAboutFooterWrapper(debugEntry);
    // Shows the identifier to the developer in a toast; the context object is not needed for that.
    debug::AppDebugTools::setCopyHandler([](QObject*, const QString& uuid) {
        widgets::AppToast::success(QStringLiteral("uuid:") + uuid);
    });
}

}  // namespace qm::debug_panel

#include "moc_debug_panel_page.cpp"
