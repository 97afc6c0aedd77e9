#pragma once
// The card grid of one list page: columns from the width, only the visible cards painted,
// thumbnails loaded as cards appear. It carries out what the cards ask for: open, copy,
// rename and delete.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/records/pattern_data.h"
#include "pages/template_library/library_services.h"
#include "pages/template_library/pattern_data_type.h"
#include "pages/template_library/pattern_list_keys.h"
#include "pages/template_library/pattern_manager.h"
#include "pages/template_library/pattern_open_road.h"
#include "pages/template_library/pattern_sort.h"

namespace qm::widgets {
class AppContextMenu;
}

namespace qm::library {

// One card: the thumbnail box above the name and size.
struct PatternCardGeometry {
    static constexpr int kThumbHeight = 220;
    static constexpr int kThumbMargin = 24;
    static constexpr int kInfoHeight = 56;
    static constexpr int kMenuButton = 28;
    static constexpr int kHeight = kThumbHeight + kInfoHeight;
    QRect card;
    QRect thumbnail;
    QRect name;
    QRect size;
    QRect menuButton;  // empty without actions
    // Right to left the row under the thumbnail is mirrored: the dots at the left end.
    static PatternCardGeometry of(const QRect& cell, bool actions,
                                  Qt::LayoutDirection direction = Qt::LeftToRight);
};

// The size under a card, in the size format of the other screens. A label turned a quarter
// keeps its stored size but its thumbnail is drawn turned: the text follows the thumbnail's
// orientation.
QString cardSizeText(const core::PatternData& record, std::optional<QSize> thumbnail);

class PatternListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRecords(std::vector<core::PatternData> records);
    const std::vector<core::PatternData>& records() const { return records_; }
    void replace(int row, const core::PatternData& record);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<core::PatternData> records_;
};

class PatternGridView : public QListView {
    Q_OBJECT
public:
    explicit PatternGridView(bool actions, QWidget* parent = nullptr);
    PatternGrid grid() const { return grid_; }
    const PatternListModel& records() const { return model_; }
    PatternListModel& records() { return model_; }
    bool actions() const { return actions_; }
    QString baseFolder;
    int hoveredRow() const { return hovered_; }

signals:
    void openRequested(int row);
    void menuRequested(int row, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void relayout();
    bool relaying_ = false;
    PatternListModel model_;
    PatternGrid grid_;
    bool actions_;
    int hovered_ = -1;
};

class PatternListView : public QWidget {
    Q_OBJECT
public:
    PatternListView(std::vector<core::PatternData> patterns, bool showActionsButton,
                    PatternDataType type, std::optional<PatternSortType> sortType,
                    std::function<void()> onRefresh, QWidget* parent = nullptr);
    // New inputs; the copy is replaced only when the list differs.
    void setPatterns(std::vector<core::PatternData> patterns,
                     std::optional<PatternSortType> sortType);
    // The records in the order shown.
    const std::vector<core::PatternData>& shown() const { return grid_->records().records(); }
    PatternGridView* gridView() const { return grid_; }
    PatternDataType type() const { return type_; }

    void open(int row);
    void copy(int row);
    void rename(int row);
    void requestDelete(int row);
    // The renamed record replaces the first card with its local id, else its cloud id.
    void replaceRecord(const core::PatternData& record);

    // Set by the page that shows the list.
    LibraryServices services;
    LibraryUi ui = LibraryUi::program();
    std::function<OpenRoadHooks(QWidget*)> openHooks = &OpenRoadHooks::program;

protected:
    // Follows the length unit once placed under the root view.
    void showEvent(QShowEvent* event) override;

private:
    void showMenu(int row, QPoint globalPos);
    bool followsUnit_ = false;
    std::vector<core::PatternData> patterns_;
    PatternDataType type_;
    std::optional<PatternSortType> sortType_;
    std::function<void()> onRefresh_;
    PatternGridView* grid_;
    widgets::AppContextMenu* menu_ = nullptr;
};

}  // namespace qm::library
