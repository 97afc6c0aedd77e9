#pragma once
// "Common Size": the user's own sizes and the cloud's categories of common sizes, filtered by
// a search, as cards; the user's sizes can be renamed or deleted. Clicking a card closes the
// page with that size.

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "label_sizes/edit_canvas_info_state.h"
#include "services/canvas_info_service.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qm::widgets {
class AppTextField;
class FormTextField;
}  // namespace qm::widgets

namespace qm::pages {

class ConvasInfoCard : public QFrame {
    Q_OBJECT
public:
    struct Config {
        core::CanvasInfoData size;
        double width = 170;
        std::function<void()> onTap;
        bool showMenu = false;
        std::function<void()> onDelete;
        std::function<void()> onRename;
    };
    explicit ConvasInfoCard(Config config, QWidget* parent = nullptr);
    const core::CanvasInfoData& size() const { return config_.size; }
    QString nameShown() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyHover();
    // The name and size stand at the start side, whatever their own text's direction.
    void applyDirection();
    Config config_;
    bool hovered_ = false;
    QLabel* name_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QHBoxLayout* titleRow_ = nullptr;
    QWidget* veil_ = nullptr;
};

class CommonUseSizePage : public QWidget {
    Q_OBJECT
public:
    CommonUseSizePage(QWidget* dialogContext, core::CanvasInfoEnterType type,
                      QWidget* parent = nullptr);
    ~CommonUseSizePage() override;

    // The result a page last reported, for openers whose dialog was dismissed without one.
    static const sizes::CommonUseSizePageSelectResult& lastResult();
    static void resetLastResult();

    const std::vector<services::SizeChooseTypeModel>& categories() const { return categories_; }
    const std::optional<services::SizeChooseTypeModel>& selected() const { return selected_; }
    const QString& searchText() const { return search_; }
    const std::vector<core::CanvasInfoData>& shown() const { return shown_; }
    bool isMineChanged() const { return mineChanged_; }

    void selectCategory(int index);
    void commitSearch(const QString& text);
    void pop(std::optional<core::CanvasInfoData> selected);
    // The card actions, reachable from tests without the menu.
    void renameCard(int index);
    void deleteCard(int index);

signals:
    void listLoaded();
    void categoriesLoaded();

private:
    void loadCategories();
    void loadList();
    void rebuildCategories();
    void rebuildGrid();
    void publish();
    bool inMine() const;

    QPointer<QWidget> dialog_;
    core::CanvasInfoEnterType type_;
    std::vector<services::SizeChooseTypeModel> categories_;
    std::optional<services::SizeChooseTypeModel> selected_;
    QString search_;
    bool mineChanged_ = false;
    std::optional<std::vector<core::CanvasInfoData>> mineList_;
    std::vector<core::CanvasInfoData> shown_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);

    QWidget* categoryPane_ = nullptr;
    QVBoxLayout* categoryColumn_ = nullptr;
    QWidget* gridHost_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* status_ = nullptr;
    widgets::FormTextField* searchField_ = nullptr;
    QWidget* scroll_ = nullptr;
};

}  // namespace qm::pages
