#pragma once
// The shared library: the cloud's categories in two levels (tabs, then chips), each chip
// owning one paged list. The category tree is cached per user and language.

#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>
#include <vector>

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
