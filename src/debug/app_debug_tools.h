#pragma once
// The debug panel's entries the start-up registers: the two picture switches and the copy
// action in every build, and the developer tools' own actions where they are built in.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>

namespace qm::debug {

struct DebugAction {
    QString key;
    QString title;
    // Built each time the panel is built; none: no subtitle.
    std::function<QString()> subtitle;
    QString icon;  // "server", "flask", "copy"
    // context: the panel, for actions that open dialogs or pages over it.
    std::function<void(QObject* context)> run;
};

class AppDebugTools {
public:
    // Registers the switches "save_image_on_print" and "save_canvas_debug_image" (values from
    // the settings store) and the actions: the developer tools' (the environment switch and the
    // compatibility lab, outside release builds), then "copy_uuid".
    static QCoro::Task<void> registerTools();
    // Optional: only builds with the developer tools install it (their own library); without
    // it the panel holds the switches and the copy action alone. It returns its actions.
    static void setDevToolsRegistrar(std::function<QList<DebugAction>()> registrar);
    // For the registrar's actions: runs the handler a screen set for the key, or logs; hands
    // a copied text to the copy handler.
    static void runAction(const QString& key, QObject* context);
    static void notifyCopied(QObject* context, const QString& copied);

    static QList<DebugAction> actions();
    // The debug panel's screens fill these in; until then the actions only log. The copy
    // action copies by itself and calls its handler with the text copied.
    static void setActionHandler(const QString& key, std::function<void(QObject*)> run);
    static void setCopyHandler(std::function<void(QObject*, const QString& copied)> done);
    // Either image switch on: the print preview opens the image cache folder.
    static bool shouldOpenImageCache();

    static void reset();  // tests
};

inline const QString kActionCopyUuid = QStringLiteral("copy_uuid");

}  // namespace qm::debug
