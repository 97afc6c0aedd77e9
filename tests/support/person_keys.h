#pragma once
// Keys as a person types them: each goes to whatever holds the keyboard focus when it is
// pressed (the window when nothing does), and the event loop runs between two keys, so
// whatever a key set off has happened before the next one comes.

#include <QApplication>
#include <QTest>
#include <QWidget>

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

inline void typeLikeAPerson(QWidget* window, const QString& text, int ms = kPersonKeyMs) {
    for (const QChar c : text) {
        QTest::qWait(ms);
        QTest::keyClick(keyTarget(window), c.toLatin1());
    }
    QTest::qWait(ms);
}

}  // namespace qm::test
