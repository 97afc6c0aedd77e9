#pragma once
// The shared library: the cloud's categories in two levels (tabs, then chips), each chip
// owning one paged list. The category tree is cached per user and language.

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <memory>
#include <vector>

#include "foundation/async/clock.h"
#include "pages/template_library/library_services.h"
#include "pages/template_library/pattern_list_pages.h"
#include "pages/template_library/pattern_search_panel.h"
#include "services/cloud_models.h"

namespace qm::library {

class SharedPatternSecondScreen : public QWidget {
    Q_OBJECT
public:
    explicit SharedPatternSecondScreen(services::PatternTabModel category,
                                       QWidget* parent = nullptr);
    ~SharedPatternSecondScreen() override;
    // One move per 500 ms for all categories: a sideways gesture goes on over the next
    // category's page once it has moved.
    struct SwitchLock {
        bool canSwitch = true;
        Timer rearm;
    };
    // The level-1 tabs that an overscroll past the first or last chip moves.
    void setOuter(QTabBar* outer, std::shared_ptr<SwitchLock> lock) {
        outer_ = outer;
        lock_ = std::move(lock);
    }
    // A sideways scroll that the lists did not take: amount > 0 scrolls towards the start in
    // a left-to-right layout. True when it moved the level-1 tabs.
    bool overscroll(double amount);
    int currentIndex() const { return index_; }
    void select(int index);
    // The list of a chip, made when it is first shown.
    SharedPatternInType* page(int index) const;
    const std::vector<QPushButton*>& chips() const { return chips_; }

private:
    services::PatternTabModel category_;
    std::vector<QPushButton*> chips_;
    QStackedWidget* pages_;
    std::vector<QPointer<SharedPatternInType>> made_;
    int index_ = 0;
    QPointer<QTabBar> outer_;
    std::shared_ptr<SwitchLock> lock_;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class SharedPatternScreen : public QWidget {
    Q_OBJECT
public:
    explicit SharedPatternScreen(QWidget* parent = nullptr);
    const std::vector<services::PatternTabModel>& categories() const { return categories_; }
    QTabBar* tabs() const { return tabs_; }
    SharedPatternSecondScreen* second(int index) const;
    PatternSearchBar* searchBar() const { return searchBar_; }

    static std::function<LibraryServices()>& defaultServices();
    LibraryServices services = defaultServices()();

signals:
    void categoriesShown();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* dataView(const std::vector<services::PatternTabModel>& list);
    void watchHomeScope();

    std::vector<services::PatternTabModel> categories_;
    QPointer<QWidget> body_;
    QPointer<QTabBar> tabs_;
    QPointer<QStackedWidget> stack_;
    QPointer<PatternSearchBar> searchBar_;
    QString language_;
    bool wasActive_ = false;
    bool watching_ = false;
};

}  // namespace qm::library
