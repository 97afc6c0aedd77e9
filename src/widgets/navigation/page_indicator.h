#pragma once
// The pager under paged cloud lists: first, previous, numbered pages with ellipses, next and
// last. Shown only with more than one page; reports the page to load, never the current one
// nor one outside 1 … pages.

#include <QWidget>
#include <functional>
#include <vector>

namespace qm::widgets {

class PageButton;

// One entry between previous and next: a page number, or an ellipsis that goes to a page.
struct PageItem {
    enum class Kind { page, ellipsis };
    Kind kind;
    int page;
    bool operator==(const PageItem&) const = default;
};

class PageIndicator : public QWidget {
    Q_OBJECT
public:
    PageIndicator(int current, int pages, std::function<void(int)> onPageChanged,
                  QWidget* parent = nullptr);

    // The owner's rebuild with the new page envelope.
    void setPage(int current, int pages);

    static std::vector<PageItem> items(int current, int pages);
    // The buttons in order: first, previous, the items, next, last.
    std::vector<PageButton*> buttons() const { return buttons_; }

private:
    void rebuild();
    void go(int page);

    int current_, pages_;
    std::function<void(int)> onPageChanged_;
    std::vector<PageButton*> buttons_;
};

// One pager button: a number or a picture; inactive buttons look the same and do nothing.
class PageButton : public QWidget {
    Q_OBJECT
public:
    PageButton(QString text, QString iconPath, bool selected, std::function<void()> onTap,
               QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    const QString& iconPath() const { return icon_; }
    bool selected() const { return selected_; }
    bool active() const { return bool(onTap_); }
    QSize sizeHint() const override { return QSize(40, 40); }
    void click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_, icon_;
    bool selected_;
    bool pressed_ = false;
    std::function<void()> onTap_;
};

}  // namespace qm::widgets
