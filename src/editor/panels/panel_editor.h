#pragma once
// What the property panels ask of their editor tab. Panels keep no label data: they read the
// selection and the canvas information here and hand every change over as one call, so a
// test can record the calls and the running editor forwards them to the tab's draw manager.

#include <QObject>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>

#include "editor/model/draw_manager.h"
#include "element_model/canvas/canvas_info.h"

namespace qm::panels {

using TextEdit = editor::CanvasStateShareDrawManager::TextEdit;
using BasicEdit = editor::CanvasStateShareDrawManager::Basic;

class PanelEditor : public QObject {
    Q_OBJECT
public:
    ~PanelEditor() override = default;

    virtual QString tabId() const = 0;
    virtual model::DrawList selectedList() const = 0;
    virtual model::PatternCanvasInfoModel canvasInfo() const = 0;
    virtual bool readOnly() const { return false; }
    virtual double paperMaxStrokeWidth(const model::DrawAttributeItem& e) const = 0;
    // The font files the label's elements are drawn in, once each, in order.
    virtual QStringList labelFontPaths() const { return {}; }
    // The UTF-16 units of every text the label draws (model::textLength), as it is saved.
    virtual qsizetype labelTextLength() const = 0;

    virtual void upDateDrawText(const TextEdit& e) = 0;
    // A style holding only the given properties, merged into each selected element.
    virtual void upDataTextStyle(const model::TextStyle& partial) = 0;
    virtual void upDataFontStyle(bool on, editor::FontStyleType type) = 0;
    virtual void upDataCode(std::optional<model::CodeEncodingType> barCodeType,
                            std::optional<model::PTextPosition> textPosition,
                            std::optional<model::CodeTextAlignment> textAlignment) = 0;
    virtual void upDataBasic(const BasicEdit& b) = 0;
    virtual void upDateDrawDate(const model::KELDateItem::Changes& c) = 0;
    virtual void upDateDrawSerialNumber(std::optional<QString> prefix,
                                        std::optional<QString> suffix,
                                        std::optional<QString> startNumberStr,
                                        std::optional<std::int64_t> interval) = 0;
    virtual void upDataDitherOrParams(std::shared_ptr<const rj::dithers::DitherAlg> alg) = 0;
    virtual void upDataDrawShape(std::optional<double> strokeWidth,
                                 std::optional<QString> dashValues,
                                 std::optional<double> roundedCorner) = 0;
    // The font of the selection; no paths is the default font. The panel passes names only:
    // the draw manager finds the files through the font store. The reference, when given,
    // names the chosen catalogue or uploaded font.
    virtual void upDataFontName(bool clearFontRef, const QStringList& fontPaths,
                                std::optional<model::KelFontRef> fontRef) = 0;
    // The canvas information panel's new record; no undo step.
    virtual void changeCanvasInfo(const model::PatternCanvasInfoModel& info) = 0;

signals:
    // The selection, the elements or the canvas information changed.
    void changed();
};

// The running editor: every call goes to the tab's draw manager, looked up each time.
class DrawManagerPanelEditor : public PanelEditor {
    Q_OBJECT
public:
    struct Hooks {
        // The canvas manager's zoom and position reset.
        std::function<void()> resetInitState;
        // Tells the main window that the tab's document changed.
        std::function<void(const model::PatternModel&)> tabDataChanged;
    };
    DrawManagerPanelEditor(QString tabId, Hooks hooks, QObject* parent = nullptr);
    ~DrawManagerPanelEditor() override;

    QString tabId() const override { return tabId_; }
    model::DrawList selectedList() const override;
    model::PatternCanvasInfoModel canvasInfo() const override;
    bool readOnly() const override;
    double paperMaxStrokeWidth(const model::DrawAttributeItem& e) const override;
    QStringList labelFontPaths() const override;
    qsizetype labelTextLength() const override;
    void upDataFontName(bool clearFontRef, const QStringList& fontPaths,
                        std::optional<model::KelFontRef> fontRef) override;
    void upDateDrawText(const TextEdit& e) override;
    void upDataTextStyle(const model::TextStyle& partial) override;
    void upDataFontStyle(bool on, editor::FontStyleType type) override;
    void upDataCode(std::optional<model::CodeEncodingType> barCodeType,
                    std::optional<model::PTextPosition> textPosition,
                    std::optional<model::CodeTextAlignment> textAlignment) override;
    void upDataBasic(const BasicEdit& b) override;
    void upDateDrawDate(const model::KELDateItem::Changes& c) override;
    void upDateDrawSerialNumber(std::optional<QString> prefix, std::optional<QString> suffix,
                                std::optional<QString> startNumberStr,
                                std::optional<std::int64_t> interval) override;
    void upDataDitherOrParams(std::shared_ptr<const rj::dithers::DitherAlg> alg) override;
    void upDataDrawShape(std::optional<double> strokeWidth, std::optional<QString> dashValues,
                         std::optional<double> roundedCorner) override;
    void changeCanvasInfo(const model::PatternCanvasInfoModel& info) override;
    void setTabDataChanged(std::function<void(const model::PatternModel&)> f) {
        hooks_.tabDataChanged = std::move(f);
    }

private:
    editor::CanvasStateShareDrawManager& dm() const;
    QString tabId_;
    Hooks hooks_;
    int listHandle_ = 0;
};

}  // namespace qm::panels
