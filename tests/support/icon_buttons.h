#pragma once
// The buttons of a view that show a picture or a lone letter instead of words: each must say
// what it does in its tooltip.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <vector>

#include "widgets/buttons/app_button.h"
#include "widgets/forms/form_choices.h"

namespace qm::test {

inline bool hasNoWords(const QString& text) {
    int letters = 0;
    for (const QChar c : text) letters += c.isLetter();
    return letters <= 1;
}

// Icon-only buttons under the root that are not hidden, the root included.
inline std::vector<QWidget*> iconOnlyButtons(QWidget* root) {
    std::vector<QWidget*> found;
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all) {
        if (w->isHidden()) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && hasNoWords(b->text())) {
            found.push_back(b);
        } else if (auto* a = qobject_cast<widgets::AppButton*>(w);
                   a && hasNoWords(a->config().text.value_or(QString()))) {
            found.push_back(a);
        } else if (auto* t = qobject_cast<widgets::FormSelectButton*>(w)) {
            found.push_back(t);  // a toggle shows a picture or a letter, never words
        }
    }
    return found;
}

}  // namespace qm::test
