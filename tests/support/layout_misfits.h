#pragma once
// What a screen must show whole: every shown widget inside the window (or inside the scrolling
// area that holds it), no layout squeezed below what a widget needs, and no shortened text
// where the whole text has room. Each misfit is named by its class, object name and text.

#include <QAbstractScrollArea>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <algorithm>

#include "widgets/helpers/elided_label.h"

namespace qm::test {

inline QStringList misfits(QWidget* root, QWidget* window) {
    QStringList found;
    // One pixel of rounding allowed: Qt's splitter mirrors its panes one pixel over.
    const QRect inWindow = window->rect().adjusted(-1, -1, 1, 1);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        bool scrolled = false;
        for (QWidget* up = w->parentWidget(); up && up != root; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up)) scrolled = true;
        const QString name =
            QStringLiteral("%1 %2 \"%3\"")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                     qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : QString());
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!scrolled && !inWindow.contains(r)) found << QStringLiteral("outside: ") + name;
        const QSize least = w->minimumSizeHint();
        const QSizePolicy policy = w->sizePolicy();
        if (w->parentWidget() && w->parentWidget()->layout() && least.isValid() &&
            policy.horizontalPolicy() != QSizePolicy::Ignored &&
            w->width() < std::min(least.width(), w->maximumWidth()))
            found << QStringLiteral("squeezed: ") + name;
        // A label's own text cut: wrapped onto more lines than its height holds, or one line
        // wider than the label. Shortening labels answer for themselves below.
        if (auto* label = qobject_cast<QLabel*>(w);
            label && !qobject_cast<widgets::ElidedLabel*>(w) && !label->text().isEmpty() &&
            label->pixmap().isNull() && label->textFormat() != Qt::RichText &&
            !Qt::mightBeRichText(label->text())) {
            const QRect room = label->contentsRect();
            const int margin = 2 * label->margin();
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    found << QStringLiteral("cut: ") + name;
            } else {
                const QFontMetrics fm = label->fontMetrics();
                const QRect needed =
                    fm.boundingRect(QRect(0, 0, 100000, 100000), label->alignment(), label->text());
                // A pixel over is a glyph's overhang, which Qt's own size hint allows too.
                if (needed.width() > room.width() - margin + 1 ||
                    needed.height() > room.height() - margin + 1)
                    found << QStringLiteral("cut: ") + name;
            }
        }
        if (auto* elided = qobject_cast<widgets::ElidedLabel*>(w);
            elided && elided->isElided() &&
            elided->fontMetrics().horizontalAdvance(elided->fullText()) <=
                elided->contentsRect().width())
            found << QStringLiteral("shortened: ") + name;
    }
    return found;
}

}  // namespace qm::test
