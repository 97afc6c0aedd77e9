#include "pages/root/my_app.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include "core/settings/global_params.h"
#include "core/settings/language_service.h"
#include "core/settings/localization_helper.h"
#include "core/settings/supported_language.h"
#include "core/state/language_bloc.h"
#include "core/state/main_tab_bloc.h"
#include "core/state/printer_bloc.h"
#include "core/state/unit_bloc.h"
#include "core/state/user_bloc.h"
#include "l10n/qt_translations.h"
#include "l10n/translate_keys.h"
#include "pages/main_tab/main_tab_install.h"
#include "pages/main_tab/main_tab_shortcuts_listener.h"
#include "widgets/app_navigator.h"
#include "widgets/app_theme.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"
#include "widgets/navigator.h"
#include "widgets/screen_util.h"

namespace qm::pages {

using widgets::HolderScope;

MyApp::MyApp(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("myApp"));
    // The title bar is the main window's own.
    setWindowFlag(Qt::FramelessWindowHint);
    setMouseTracking(true);
}

MyApp::~MyApp() {
    if (contextExists_) {
        contextExists_ = false;
        if (widgets::AppNavigator::globalNavigatorKey().currentState() == navigator_)
            widgets::AppNavigator::globalNavigatorKey().detach();
        core::GlobalParams::detachRoot();
    }
}

void MyApp::mount() {
    if (contextExists_) return;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        widgets::AppTheme::apply(*app);

    // Outermost first; each is made when first looked up.
    HolderScope& scope = HolderScope::of(this);
    scope.provide<core::LanguageBloc>([](QObject* parent) {
        return new core::LanguageBloc(core::LanguageService::instance(), parent);
    });
    scope.provide<core::UnitBloc>([](QObject* parent) { return new core::UnitBloc(parent); });
    scope.provide<core::PrinterBloc>([](QObject* parent) { return new core::PrinterBloc(parent); });
    scope.provide<core::UserBloc>([](QObject* parent) {
        auto* bloc = new core::UserBloc(parent);
        bloc->add(core::UserInitialize{});
        return bloc;
    });
    scope.provide<core::MainTabBloc>([](QObject* parent) { return new core::MainTabBloc(parent); });

    navigator_ = new widgets::Navigator(this);
    navigator_->setObjectName(QStringLiteral("mainNavigator"));
    pages::installMainTabContents();
    qApp->installEventFilter(this);
    navigator_->setHome(new pages::MainTabShortcutsListener);
    setCentralWidget(navigator_);
    widgets::AppNavigator::globalNavigatorKey().attach(navigator_);

    // The language holder is read at once: the title and every text follow its state.
    auto& language = HolderScope::read<core::LanguageBloc>(this);
    connect(&language, &core::LanguageBloc::stateChanged, this, [this] { applyLanguage(); });
    applyLanguage();

    QPointer<MyApp> self(this);
    core::GlobalParams::attachRoot({
        .context = navigator_.data(),
        .user = [self]() -> std::optional<core::UserModel> {
            if (!self) return std::nullopt;
            auto* bloc = HolderScope::find<core::UserBloc>(self);
            return bloc ? bloc->user() : std::nullopt;
        },
        .unit = [self]() -> std::optional<core::SupportedUnit> {
            if (!self) return std::nullopt;
            auto* bloc = HolderScope::find<core::UnitBloc>(self);
            return bloc ? std::optional(bloc->unit()) : std::nullopt;
        },
    });
    contextExists_ = true;
    widgets::ZNScreenUtil::configure(QSizeF(size()));
}

QString MyApp::titleText() const {
    const auto* bloc = HolderScope::find<core::LanguageBloc>(this);
    const core::SupportedLanguage language =
        bloc ? bloc->state().language
             : core::LanguageService::instance().currentLanguageOrEnglish();
    return core::appLocalizations(language).appName();
}

void MyApp::applyLanguage() {
    const core::SupportedLanguage language =
        HolderScope::read<core::LanguageBloc>(this).state().language;
    const l10n::AppLocalizations now = core::appLocalizations(language);
    l10n::setCurrentLocalizations(now);
    const l10n::LocaleCode locale = core::locale(language);
    QLocale::setDefault(QLocale(locale.toString()));
    // Qt's own dialogs (the file dialog) speak the language too and open mirrored with it.
    l10n::installQtTranslations(locale);
    const Qt::LayoutDirection direction =
        core::LocalizationHelper::isRTL(false, locale) ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    setLayoutDirection(direction);
    setWindowTitle(titleText());
    // Every view on show or waiting behind another sets its texts again from their keys, once;
    // open tabs, panels and dialogs stay as they are.
    widgets::announceLanguageChange();
}

bool MyApp::eventFilter(QObject* watched, QEvent* event) {
    // A thin edge of the frameless window resizes it through the window manager.
    auto* target = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress && target && target->window() == this &&
        !isMaximized()) {
        const QPoint at =
            mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        constexpr int edge = 5;
        Qt::Edges edges;
        if (at.x() < edge) edges |= Qt::LeftEdge;
        if (at.x() >= width() - edge) edges |= Qt::RightEdge;
        if (at.y() < edge) edges |= Qt::TopEdge;
        if (at.y() >= height() - edge) edges |= Qt::BottomEdge;
        if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MyApp::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (contextExists_) widgets::ZNScreenUtil::configure(QSizeF(event->size()));
    // The minimum size is a hint to the window manager; without one (a bare X server) nothing
    // holds it and the screens would be laid out smaller than they fit. The window grows back
    // once per refused size, so a manager that insists is not fought.
    const QSize least = minimumSize();
    const QSize got = event->size();
    if ((got.width() < least.width() || got.height() < least.height()) &&
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        got != lastRefusedSize_) {
        lastRefusedSize_ = got;
        QTimer::singleShot(0, this, [self = QPointer<MyApp>(this)] {
            if (self && self->size() != self->size().expandedTo(self->minimumSize()))
                self->resize(self->size().expandedTo(self->minimumSize()));
        });
    }
}

}  // namespace qm::pages

#include "moc_my_app.cpp"
