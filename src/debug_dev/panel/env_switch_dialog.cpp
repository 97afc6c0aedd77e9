/*
 * Leads the developer through three dialogs in one coroutine: choosing an environment, confirming
 * the loss of local data, and offering a restart. The running environment is never changed here; a
 * confirmed choice is only written to the marker, which DebugEnvSwitch acts on at the next start.
 * Because each dialog is awaited, the panel that opened it may be gone afterwards, so it is held
 * by a QPointer and tested after each wait. The restart step can be replaced through a
 * process-wide handler.
 */
#include "debug_dev/panel/env_switch_dialog.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "debug/app_debug_tools.h"
#include "debug_dev/debug_env_switch.h"
#include "debug_dev/dev_tools.h"
#include "foundation/app_logger.h"
#include "widgets/dialogs/p_dialog.h"

namespace qm::debug_dev {

namespace {

std::function<void(QWidget*)>& restartHandler() {
    static std::function<void(QWidget*)> handler;
    return handler;
}

// A clickable row for one environment. It reports taps through a callback instead of a signal, so
// it needs no meta-object of its own.
class OptionTile : public QFrame {
public:
    OptionTile(const QString& label, const QString& mark, bool current, std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("envOptionTile"));
        // The object-name selector keeps the border off the labels inside, which are frames too
        // and would match a plain QFrame rule.
        setStyleSheet(current ? QStringLiteral("#envOptionTile { background: #E8F3FF; "
                                               "border: 1px solid #165DFF; border-radius: 6px; }")
                              : QStringLiteral("#envOptionTile { border: 1px solid #E5E6EB; "
                                               "border-radius: 6px; }"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(new QLabel(label), 1);
        if (!mark.isEmpty()) {
            auto* m = new QLabel(mark);
            m->setStyleSheet(current ? QStringLiteral("color: #165DFF; font-weight: 600;")
                                     : QStringLiteral("color: #86909C; font-size: 11px;"));
            row->addWidget(m);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A tap counts when the left button is released inside the tile, so dragging out before
        // letting go cancels it.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

void setRestartHandler(std::function<void(QWidget*)> restart) {
    restartHandler() = std::move(restart);
}

// Ends the program but does not launch it again; the user reopens it. An empty handler selects
// this built-in behaviour, so passing an empty function to setRestartHandler() restores it. With
// no context there is no window to ask, and the program exits directly.
void restartNow(QWidget* context) {
    if (restartHandler()) {
        restartHandler()(context);
        return;
    }
    QWidget* window = context ? context->window() : nullptr;
    if (window && !window->close()) return;  // the user kept the window open
    QCoreApplication::exit(0);
}

QCoro::Task<void> showEnvSwitchDialog(QWidget* context) {
    const auto& config = debug::DebugEnvSwitch::config();
    if (!config || config->isRelease) co_return;
    // Copied because the shared configuration could be replaced while a dialog is open.
    const debug::EnvSwitchConfig c = *config;
    QPointer<QWidget> panel(context);
    const QString current = c.currentEnvName ? c.currentEnvName() : c.compileEnvName;

    widgets::CustomDialogOptions options;
    options.title = QStringLiteral("服务器环境(测试)");
    options.dialogWidth = 440;
    // Each environment gets 52 units of height on top of a fixed 140, so three of them make 296.
    options.dialogHeight = 140 + 52 * c.environments.size();
    options.barrierColor = std::nullopt;
    auto choosing = widgets::PDialog::showCustomDialog(
        context,
        [c, current](QWidget* dialog, QWidget*) -> QWidget* {
            auto* body = new QWidget;
            body->setObjectName(QStringLiteral("envChoice"));
            auto* col = new QVBoxLayout(body);
            auto* info = new QLabel(QStringLiteral("当前环境：") + current +
                                    QStringLiteral("\n编译期默认：") + c.compileEnvName);
            info->setStyleSheet(QStringLiteral("color: #4E5969; font-size: 12px;"));
            col->addWidget(info);
            col->addSpacing(8);
            for (const auto& option : c.environments) {
                const bool inUse = option.name == current;
                // The current environment wins over the build default: when both are the same
                // tile, it is marked as current only.
                const QString mark = inUse                             ? QStringLiteral("当前")
                                     : option.name == c.compileEnvName ? QStringLiteral("默认")
                                                                       : QString();
                auto* tile = new OptionTile(option.label, mark, inUse, [dialog, option] {
                    // The tile's name becomes the dialog's result and resumes the coroutine below,
                    // which compares it with the current name.
                    widgets::DialogRoute::close(dialog, option.name);
                });
                tile->setProperty("envName", option.name);
                col->addWidget(tile);
            }
            auto* cancel = new QPushButton(QStringLiteral("取消"));
            cancel->setObjectName(QStringLiteral("envCancel"));
            QObject::connect(cancel, &QPushButton::clicked,
                             [dialog] { widgets::DialogRoute::close(dialog); });
            col->addWidget(cancel, 0, Qt::AlignRight);
            return body;
        },
        options);
    const QVariant chosen = co_await std::move(choosing);
    // An invalid result means nothing was chosen. It is checked before the conversion, which would
    // otherwise turn it into an empty environment name.
    if (!chosen.isValid() || !panel) co_return;
    const QString key = chosen.toString();
    if (key == current) co_return;
    // The name serves as the key in the marker; the label is only for the texts, with the name as
    // fallback.
    QString label = key;
    for (const auto& option : c.environments)
        if (option.name == key) label = option.label;

    widgets::MessageWithConfirmOptions ask;
    ask.cancelButtonTitle = QStringLiteral("取消");
    ask.confirmButtonTitle = QStringLiteral("确定切换");
    ask.dialogWidth = 460;
    ask.dialogHeight = 230;
    ask.onCancel = [](QWidget* dialog, QWidget*) { widgets::DialogRoute::close(dialog, false); };
    auto confirming = widgets::PDialog::showMessageWithConfirmDialog(
        panel,
        QStringLiteral("切换到「") + label +
            QStringLiteral("」后将清空本地全部数据（登录账号、历史设备、素材模板、缓存等），"
                           "app 回到首次启动状态，并需要重启 app 后生效。\n\n确定切换吗？"),
        [](QWidget* dialog, QWidget*) { widgets::DialogRoute::close(dialog, true); },
        QStringLiteral("切换服务器环境"), ask);
    // Closing it any other way counts as no.
    const bool yes = (co_await std::move(confirming)).toBool();
    if (!yes || !panel) co_return;
    try {
        // The true asks for the wipe, which happens at the next start and not now. No local
        // address is passed, so the marker carries none. If writing fails, the error is logged and
        // the success dialog is not shown.
        debug::DebugEnvSwitch::scheduleSwitch({key, true, std::nullopt});
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("DebugEnvSwitch: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!panel) co_return;
    widgets::MessageWithConfirmOptions result;
    result.cancelButtonTitle = QStringLiteral("稍后");
    result.confirmButtonTitle = QStringLiteral("立即重启");
    result.dialogWidth = 460;
    result.dialogHeight = 230;
    result.onCancel = [](QWidget* dialog, QWidget*) { widgets::DialogRoute::close(dialog); };
    auto telling = widgets::PDialog::showMessageWithConfirmDialog(
        panel,
        QStringLiteral("已切换为「") + label +
            QStringLiteral("」。\n\n点击「立即重启」退出 app，重新打开后将自动清空本地数据并以新"
                           "环境启动；也可以稍后手动重启（下次启动时生效）。"),
        [panel](QWidget* dialog, QWidget*) {
            // This dialog is closed before the window is asked to close. If the panel has gone by
            // then, restartNow() receives null and exits without asking.
            widgets::DialogRoute::close(dialog);
            restartNow(panel);
        },
        QStringLiteral("切换成功"), result);
    co_await std::move(telling);
}

void installEnvSwitchDialog() {
    debug::AppDebugTools::setActionHandler(debug::kActionSwitchServerEnv, [](QObject* context) {
        // The handler returns at the first wait, and the dialogs carry on from the event loop. A
        // context that is not a widget becomes null in the cast.
        auto showing = showEnvSwitchDialog(qobject_cast<QWidget*>(context));
        Q_UNUSED(showing);
    });
}

}  // namespace qm::debug_dev
