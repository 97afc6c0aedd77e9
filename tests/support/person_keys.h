#pragma once
// Keys as a person types them: each goes to whatever holds the keyboard focus when it is
// pressed (the window when nothing does), and the event loop runs between two keys, so
// whatever a key set off has happened before the next one comes.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>

namespace qm::test {

inline constexpr int kPersonKeyMs = 150;

inline QWidget* keyTarget(QWidget* window) {
    QWidget* f = QApplication::focusWidget();
    return f ? f : window;
}

inline void keyLikeAPerson(QWidget* window, Qt::Key key,
                           Qt::KeyboardModifiers mods = Qt::NoModifier, int ms = kPersonKeyMs) {
    QTest::qWait(ms);
    QTest::keyClick(keyTarget(window), key, mods);
}

// Tab at a person's pace from the focus, at most `most` times, until the focus comes back to a
// stop it reached or goes nowhere; `settle` runs after each key and `each` on each new stop
// (the next Tab goes from wherever the focus is then). The stops in their order, ending in a
// null where the focus went nowhere.
inline QList<QWidget*> tabRound(QWidget* window, int most, const std::function<void()>& settle,
                                const std::function<void(QWidget*)>& each) {
    QList<QWidget*> ring;
    for (int i = 0; i < most; ++i) {
        keyLikeAPerson(window, Qt::Key_Tab);
        settle();
        QWidget* at = QApplication::focusWidget();
        if (at && ring.contains(at)) break;
        ring << at;
        if (!at) break;
        each(at);
    }
    return ring;
}

inline void typeLikeAPerson(QWidget* window, const QString& text, int ms = kPersonKeyMs) {
    for (const QChar c : text) {
        QTest::qWait(ms);
        QTest::keyClick(keyTarget(window), c.toLatin1());
    }
    QTest::qWait(ms);
}

}  // namespace qm::test
