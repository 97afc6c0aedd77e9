#pragma once
// The three list pages of the library: the user's local templates (all, filtered and sorted
// here), the user's cloud templates (loaded whole, sorted and paged here) and the shared
// templates of one category (paged by the cloud, page 1 cached). Each reloads when templates
// change, from page 1 when the user changes, and when its keyword changes.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/records/pattern_data.h"
#include "pages/template_library/library_services.h"
#include "pages/template_library/pattern_data_type.h"
#include "pages/template_library/pattern_sort.h"

class QVBoxLayout;

namespace qm::widgets {
class PageIndicator;
}

namespace qm::library {

class PatternListView;
class PatternSearchBar;
class PatternSortButton;

class SharedPatternBasePage : public QWidget {
    Q_OBJECT
public:
    SharedPatternBasePage(PatternDataType type, std::int64_t catId, QWidget* parent = nullptr);
    ~SharedPatternBasePage() override;

    PatternDataType type() const { return type_; }
    std::int64_t catId() const { return catId_; }
    int page() const { return page_; }
    int generation() const { return generation_; }
    QString searchKeyword() const;
    bool isShareSearching() const;
    bool isCloudSearching() const;
    bool supportsSort() const { return type_ != PatternDataType::listCloudShare; }
    PatternSortType sortType() const;
    // The local page's filter: the same list without a keyword.
    std::vector<core::PatternData> filterPatternsBySearch(
        const std::vector<core::PatternData>& records) const;

    // What is on screen (tests, screenshots).
    PatternListView* listView() const;
    widgets::PageIndicator* pager() const { return pager_; }
    PatternSearchBar* searchBar() const { return searchBar_; }
    PatternSortButton* sortButton() const { return sortButton_; }
    // Pages the cloud was asked for or lists loaded since the page was made.
    int loads() const { return loads_; }
    bool loading() const;

    void setPage(int page);
    void onSortTypeChanged(PatternSortType type);
    // Reloads the current page (a new generation).
    void reload();
    void resetToFirstPage();

    // What new pages use (tests put their own behind it).
    static std::function<LibraryServices()>& defaultServices();
    // Where the records come from.
    LibraryServices services = defaultServices()();

signals:
    // A list was shown (after a load or a re-slice).
    void listShown();

protected:
    void changeEvent(QEvent* event) override;
    // The first show starts the first load.
    void showEvent(QShowEvent* event) override;

private:
    void rebuildList();
    QWidget* buildLocalList();
    QWidget* buildSharedPage();
    QWidget* buildWholeCloudList(bool searching);
    QWidget* buildShareSearch();
    QWidget* listFor(std::vector<core::PatternData> records, bool sorted);
    void showClientPage();
    void updatePager(int current, int pages);
    void onKeywordChanged();

    PatternDataType type_;
    std::int64_t catId_;
    int page_ = 1;
    int generation_ = 0;
    int loads_ = 0;
    bool started_ = false;
    QString lastKeyword_;
    QString lastLocale_;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    PatternSearchBar* searchBar_ = nullptr;
    PatternSortButton* sortButton_ = nullptr;
    widgets::PageIndicator* pager_ = nullptr;
    // The whole cloud list (sorted or searched) that pages are cut from.
    std::vector<core::PatternData> whole_;
    QPointer<PatternListView> list_;
};

class MineLocalPattern : public SharedPatternBasePage {
    Q_OBJECT
public:
    explicit MineLocalPattern(QWidget* parent = nullptr);
};

class MineCloudPattern : public SharedPatternBasePage {
    Q_OBJECT
public:
    explicit MineCloudPattern(QWidget* parent = nullptr);
};

class SharedPatternInType : public SharedPatternBasePage {
    Q_OBJECT
public:
    SharedPatternInType(std::int64_t catId, QWidget* parent = nullptr);
};

}  // namespace qm::library
