/*
 * Builds the frame and supports the way pages refill it: the column is emptied and filled anew,
 * with a focus keeper held over both steps. Old widgets leave the page at once but are deleted
 * later, so a refill may start from a signal of one of them, and the keeper, searching by name at
 * the end, does not meet the old field.
 */
#include "compat_lab/ui/lab_page_frame.h"

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "widgets/navigator.h"

namespace qm::compat_lab {

LabPageFrame buildLabPageFrame(QWidget* page, const QString& objectName, const QString& title) {
    LabPageFrame frame;
    page->setObjectName(objectName);
    // A plain QWidget subclass paints a style sheet background only with this attribute; the #name
    // selector keeps the white off the page's children.
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QLatin1Char('#') + objectName + QStringLiteral(" { background: white; }"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    frame.bar = new QHBoxLayout;
    frame.bar->setContentsMargins(12, 8, 12, 8);
    auto* back = new QPushButton(QStringLiteral("‹"));
    back->setObjectName(QStringLiteral("labBack"));
    back->setFlat(true);
    back->setFixedWidth(32);
    // The navigator is looked up at the click, as the page need not be on one while it is being
    // built.
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        if (auto* nav = widgets::Navigator::of(page)) nav->removeRoute(page);
    });
    frame.bar->addWidget(back);
    frame.title = new QLabel(title);
    frame.title->setObjectName(QStringLiteral("labTitle"));
    frame.title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    frame.bar->addWidget(frame.title, 1);
    outer->addLayout(frame.bar);
    auto* scroll = new QScrollArea;
    // Lets the column follow the view's width, which word-wrapped labels need.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    frame.list = new QVBoxLayout(host);
    frame.list->setContentsMargins(16, 8, 16, 16);
    scroll->setWidget(host);
    outer->addWidget(scroll, 1);
    return frame;
}

QLabel* labMessageBox(const QString& objectName, const QString& colour, const QString& text) {
    auto* box = new QLabel(text);
    box->setObjectName(objectName);
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QColor c(colour);
    // arg fills the lowest number wherever it occurs, so the colour goes in twice and its parts
    // follow: #F53F3F gives rgba(245, 63, 63, 20).
    box->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; padding: 8px; "
                                      "border: 1px solid %1; background: rgba(%2, %3, %4, 20); }")
                           .arg(colour)
                           .arg(c.red())
                           .arg(c.green())
                           .arg(c.blue()));
    return box;
}

namespace {

// Widgets in a nested layout are children of the host widget, not of the layout, so each level is
// walked before its item is deleted. A spacer is neither widget nor layout and is just deleted.
void takeOut(QLayout* layout) {
    while (auto* item = layout->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        } else if (auto* inner = item->layout()) {
            takeOut(inner);
        }
        delete item;
    }
}

void giveFocus(QWidget* w, int cursor) {
    w->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setCursorPosition(cursor);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = text->textCursor();
        // characterCount includes the closing paragraph mark: "abc" has 4, so the last position is
        // 3 and a cursor of 10 lands there.
        c.setPosition(std::clamp(cursor, 0, int(text->document()->characterCount()) - 1));
        text->setTextCursor(c);
    }
}

}  // namespace

void clearLabColumn(QVBoxLayout* column) {
    takeOut(column);
}

LabFocusKeeper::LabFocusKeeper(QWidget* page) : page_(page) {
    QWidget* focused = QApplication::focusWidget();
    // Leaving name_ empty means there is nothing to restore; the same happens below for a named
    // widget that is no text field.
    if (!focused || !page->isAncestorOf(focused) || focused->objectName().isEmpty()) return;
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        name_ = line->objectName();
        cursor_ = line->cursorPosition();
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
        name_ = text->objectName();
        cursor_ = text->textCursor().position();
    }
}

LabFocusKeeper::~LabFocusKeeper() {
    if (!page_ || name_.isEmpty()) return;
    // The old field is out of the page already: the one found is the new one.
    auto* w = page_->findChild<QWidget*>(name_);
    if (!w) return;
    // A widget just laid out on a shown page is shown only from the event loop; a key typed
    // before that would land elsewhere, so show the new rows now.
    QList<QWidget*> chain;
    for (QWidget* p = w; p && p != page_; p = p->parentWidget()) chain.prepend(p);
    // Outermost first, so each widget's parent is shown before it. Widgets hidden on purpose carry
    // the attribute and stay hidden.
    for (QWidget* p : chain)
        if (p->isHidden() && !p->testAttribute(Qt::WA_WState_ExplicitShowHide)) p->show();
    giveFocus(w, cursor_);
}

}  // namespace qm::compat_lab
