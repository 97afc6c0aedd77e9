#pragma once
// The draw manager of one editor tab: every edit of the label's elements goes through it,
// so the selection rules, the undo records and the multi-select box stay consistent
// whichever view started the edit. It keeps no elements of its own: it works on the tab's
// CanvasState and EditSaveTemplateState, looked up by tab id on every call.
//
// A read-only tab refuses every operation that would change an element or a record here,
// not only in the views, so no shortcut or bar can edit a document it must not write.

#include <qcorotask.h>

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "compat/pattern_model.h"
#include "element_model/canvas/canvas_state.h"
#include "element_model/canvas/element_geometry.h"
#include "element_model/items/draw_attribute_item.h"
#include "element_model/pictures/edit_and_filter_model.h"

namespace qm::editor {

enum class ItemLayerMovePosition { moveUp, moveDown, moveToTop, moveToBottom };

enum class MenuActionType {
    alignmentLeft,
    alignmentCenterH,
    alignmentRight,
    alignmentTop,
    alignmentCenterV,
    alignmentBottom,
};

enum class FontStyleType { bold, underLine, italic };

// The size of a text box for a payload and its shown text, in millimetres. Injectable, so
// record and selection logic can be tested without font metrics.
using TextMeasurer = std::function<QSizeF(const model::KELTextItem& item, model::EditType editType,
                                          const QString& shownText)>;

// The smallest width a text can be laid out in (its widest unbreakable run), in millimetres.
using TextMinWidth = std::function<double(const model::KELTextItem& item, model::EditType editType,
                                          const QString& shownText)>;
// The text box for a proposed size; none keeps the proposal.
using TextBoxMeasurer =
    std::function<std::optional<QSizeF>(const model::KELTextItem& item, model::EditType editType,
                                        const QString& shownText, QSizeF bounds)>;

// The toast of an edit refused because the label's texts together would pass
// model::kMaxTotalTextLength; the screen fills in that number.
inline constexpr char kTemplateTextLengthLimitKey[] =
    "The texts of a template hold at most %s characters together. The rest was left out.";

// What the manager needs from the toolkit around it.
// The program installs the window's parts once at start-up (toasts, loading overlay, picture
// picker and dialog) and the editor screen the per-tab ones (sheets, spreadsheet).
struct DrawManagerHooks {
    // Whether the control key is held now.
    std::function<bool()> controlHeld;
    // A warning toast; the text is the catalogue key, shown translated by the screen.
    std::function<void(const QString&)> toast;
    // A spreadsheet row's cells of these columns were cut to the texts' total: told once.
    std::function<void(const QStringList& columns)> cutCells;
    // The canvas manager's sheet for a kind (multipleBox for a multiple selection).
    std::function<void(model::EditType)> showSheet;
    // A new element's text at its natural size, one line per line feed.
    TextMeasurer measure;
    TextMinWidth minTextWidth;
    // A dragged text box: the payload measured as it will be saved.
    TextBoxMeasurer measureBox;
    // An edited text in the element's present box: the width stays (raised to the widest
    // character), the height follows the laid-out lines. None keeps the size.
    TextBoxMeasurer measureIn;
    // Optional: told after every tap on the canvas (the edit event of the application's bus);
    // nothing in the program listens to that event, tests observe taps with it.
    std::function<void(const QString& tabId)> edited;
    // Re-binds the spreadsheet columns of the tab after undo or redo changed which elements
    // are shown.
    std::function<void(const QString& tabId)> syncSpreadsheetBindings;
    // What the saved document records of the tab's spreadsheet ("excelItem" and the element
    // entries), none for nothing. Unset: the opened document's record travels on.
    std::function<std::optional<std::pair<Json, Json>>(const QString& tabId)> spreadsheetRecord;
    // Registers the local font file of a font path; true when it is usable.
    std::function<QCoro::Task<bool>(QString fontPath)> loadLocalFont;
    // The modal loading overlay.
    std::function<void()> showLoading;
    std::function<void()> closeLoading;
    // The crop, rotate and adjust dialog on a picture; none when cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray picture)> editPicture;
    // The material's file, none when it cannot be loaded.
    std::function<QCoro::Task<std::optional<model::KELMaterialItem>>(model::KELMaterialItem)>
        loadMaterial;
    // Records a label size among the user's recently used ones.
    std::function<void(const model::PatternCanvasInfoModel&)> recordLabelSize;
    // Lets the user pick one picture file; none when cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>()> pickPicture;
    // Remembers a material put on a label (the recently used list) and tells the bus.
    std::function<void(const model::KELMaterialItem&)> materialAdded;
    // The view tree's context; a new text takes its language from it. None without a view.
    std::function<std::optional<model::UiContext>()> uiContext;
};

class CanvasStateShareDrawManager {
public:
    // ---- registry

    // The tab's manager; a manager that exists keeps its own document.
    static CanvasStateShareDrawManager& getOrAdd(
        const QString& tabId, const std::optional<model::PatternModel>& patternModel = {});
    static void remove(const QString& tabId);
    static bool has(const QString& tabId);
    // The tabs that have a manager, for changes that reach every open tab.
    static QStringList tabIds();

    // Process-wide defaults for managers made afterwards.
    static DrawManagerHooks& defaultHooks();
    DrawManagerHooks hooks;

    const QString& tabId() const { return tabId_; }
    model::CanvasState& canvasState() const { return model::CanvasState::state(tabId_); }
    bool isReadOnly() const;
    QSizeF labelSize() const;
    // Label width over the widest label (300 mm); default sizes scale with it.
    double progressScale() const;

    // ---- opening and saving

    void initArgItem(const model::DrawList& items);
    void resetHistoryBaseline();
    model::DrawList outputDrawList() const;
    // The document to save: the visible elements deselected, empty texts given the
    // placeholder, the tab's present canvas, and the authoring fields of the opened document.
    model::PatternModel patternModel(const model::PatternAuthorship& self = {},
                                     const QLocale& uiLocale = QLocale()) const;
    // The document the tab was opened with, as it was.
    const std::optional<model::PatternModel>& openedPatternModel() const { return patternModel_; }

    // ---- selection getters

    model::DrawList selectedList() const { return canvasState().selectedList(); }
    std::optional<model::DrawAttributeItem> currentItem() const;
    std::optional<model::DrawAttributeItem> activeItem() const;
    bool hasSelected() const { return canvasState().hasSelected(); }
    bool isSingleSelected() const { return canvasState().isSingleSelected(); }
    bool isMultipleSelected() const { return !isSingleSelected(); }
    bool allLocked() const;
    bool hasSelectedText() const;
    bool canSave() const;
    bool canClean() const { return canvasState().canClean(); }
    bool canUndo() const { return canvasState().canUndo(); }
    bool canRedo() const { return canvasState().canRedo(); }

    // ---- selection

    void checkItemOrOutSide(const std::optional<model::DrawAttributeItem>& item);
    model::DrawAttributeItem chooseCurrentItem(const model::DrawAttributeItem& item);
    void chooseAllItem();
    void unCheckList();
    void resetState();
    bool upDataMultiple();
    void upDataMultipleBoxRect();

    // ---- edits and records

    struct Basic {
        std::optional<model::DrawAttributeItem> checkedItem;
        std::optional<bool> addRecord;
        bool deferRadiusNormalization = false;
        model::DrawAttributeItem::Changes changes;
        // How the element is shown, not what it is (a font loaded later): allowed on a
        // read-only tab.
        bool displayOnly = false;
    };
    std::optional<model::DrawAttributeItem> upDataBasic(Basic b);
    void addMultipleHistory(bool addRecord = true, const QString& run = {});
    // One step back or forward; the elements the step selected are selected again.
    void undo();
    void restore();
    void clearDraw();
    void remove(const std::optional<model::DrawAttributeItem>& item);

    // ---- transforms, layers and alignment

    void copy(const std::optional<model::DrawAttributeItem>& curItem = {});
    void move(QPointF deltaPx, bool addRecord = true,
              const std::function<void(const model::DrawAttributeItem&)>& callback = {});
    void dragZoom(QPointF deltaPx, bool addRecord = false) { zoomSize(addRecord, deltaPx); }
    // At the end of a drag (zero delta, with records) a picture is dithered again at its new
    // size before the element changes; everything else completes at once.
    QCoro::Task<void> zoomSize(bool addRecord, QPointF deltaPx);
    void rotate();
    void changeLock(bool locked, const std::optional<model::DrawAttributeItem>& curItem = {});
    void upDataLayerIndex(ItemLayerMovePosition position);
    void upDataAlignment(MenuActionType action);
    // Values typed key by key into one field share one undo step through `run` (a typing
    // run); a passing size never cuts a rounded corner, which is fitted where it is drawn.
    void updatePositionOrSize(std::optional<double> x, std::optional<double> y,
                              std::optional<double> width, std::optional<double> height,
                              const QString& run = {});
    QPointF canvasToScreen() const;

    // The origin that keeps the top-left corner of e's rotated bounds for a new size.
    static QPointF pinnedOriginForSize(const model::DrawAttributeItem& e, QSizeF size);
    // The delta in the element's own axes: swapped at 90 and 270 degrees.
    static QPointF toSizeDelta(const model::DrawAttributeItem& e, QPointF delta);

    // ---- new elements

    // ceil(progressScale × 15) within 2 ... 15.
    static double defaultFontSize(double progressScale);
    model::TextStyle defaultTextStyle() const;
    model::KELTextItem textItemDef(const QString& content) const;
    QPointF startOffset(QSizeF size) const;
    QSizeF textSize(const model::KELTextItem& text, model::EditType kind) const;
    // The size of a text-bearing element after a corner drag by delta (millimetres).
    QSizeF textDragUpdateSize(const model::DrawAttributeItem& e, QPointF delta) const;

    void putDrawItem(const model::DrawAttributeItem& item, bool addRecord = true);
    void putDrawText();
    void putDrawDate();
    void putDrawSerialNumber();
    model::DrawAttributeItem initCodeItem(std::optional<model::CodeEncodingType> symbology,
                                          model::EditType kind,
                                          const QString& codeValue = QStringLiteral("123456"));
    void putDrawBarCode(model::EditType kind);
    std::optional<model::DrawAttributeItem> putExcelBindingText(const QString& text);
    // (10, 10) × progressScale: the smallest default picture or material.
    QSizeF minSize() const;
    void putPicture(const model::EditAndFilterModel& imageModel);
    // Fits an edited picture into half the label, at least minSize.
    QSizeF pictureSize(const rj::models::RjFileImage& picture) const;
    // Decodes, fits and dithers a picture for display into a picture model.
    static QCoro::Task<model::EditAndFilterModel> pictureModel(
        QByteArray edited, rj::models::RjFileImage picked, QSizeF sizeMm,
        std::shared_ptr<const rj::dithers::DitherAlg> alg);
    // Adds an element of a kind chosen by a shortcut or the palette, then calls `done` (the
    // caller's sheet for the kind). A cancelled picture pick or edit adds nothing and skips
    // `done`; kinds chosen from a sheet (shapes, materials) add nothing here.
    QCoro::Task<void> bottomBarAction(model::EditType kind, std::function<void()> done = {});
    // False when the material's file cannot be loaded: nothing is added and the loading
    // overlay stays for the caller to close.
    QCoro::Task<bool> putMaterial(model::KELMaterialItem material);
    model::KELShapeItem shapeItemDef(model::ShapeType type) const;
    void putDrawShape(model::ShapeType type);

    // ---- property edits

    struct TextEdit {
        std::optional<QString> string;
        std::optional<model::TextStyle> textStyle;
        std::optional<Alignment> alignment;
        std::optional<double> lineHeight;
        std::optional<bool> reverseWrite;
        std::optional<QStringList> fontPaths;
        std::optional<model::KelFontRef> fontRef;
        bool clearFontRef = false;
        // Edits of one run (typing into one field) make one undo step together.
        QString run;
    };
    std::optional<model::DrawAttributeItem> upDateDrawText(const TextEdit& e);
    void upDataFontStyle(bool on, FontStyleType type);
    // Date edit of the first selected element when it is a date; returns it updated.
    std::optional<model::DrawAttributeItem> upDateDrawDate(const model::KELDateItem::Changes& c);
    void upDataCode(std::optional<model::CodeEncodingType> barCodeType,
                    std::optional<model::PTextPosition> textPosition = {},
                    std::optional<model::CodeTextAlignment> textAlignment = {});
    void upDateDrawSerialNumber(std::optional<QString> prefix, std::optional<QString> suffix,
                                std::optional<QString> startNumberStr,
                                std::optional<std::int64_t> interval);
    // Re-dithers the first selected picture; only the latest request is applied.
    QCoro::Task<void> upDataDitherOrParams(std::shared_ptr<const rj::dithers::DitherAlg> alg);
    // Re-edits an unlocked picture from the picture first picked.
    QCoro::Task<void> modifyPictureData(model::DrawAttributeItem e);
    // Bakes the canvas's quarter turns into the background picture and turns the canvas back
    // upright; no record.
    QCoro::Task<void> rotateBgImage();
    // The thickest stroke the shape panel offers for the element on this label.
    double paperMaxStrokeWidth(const model::DrawAttributeItem& e) const;
    // Stroke, dash and corner of the first selected shape; the size follows the stroke.
    void upDataDrawShape(std::optional<double> strokeWidth, std::optional<QString> dashValues = {},
                         std::optional<double> roundedCorner = {});
    // The list as print page `page` shows it: serial values counted on, texts measured again.
    model::DrawList dynamicToPage(const model::DrawList& list, std::int64_t page) const;

    // ---- fonts

    // Gives text-bearing elements their family back once its font is loaded; no record.
    void refreshFontFamilies(const QHash<QString, QString>& idToFamily);
    // Shows the given elements in the default font while keeping their font sources; no
    // record.
    void useDefaultFontFamilies(const QSet<QString>& ids);
    static model::TextStyle textStyleWithoutFontFamily(const model::TextStyle& style);
    // A copy of the list in which elements drawn from an unusable font file lose their font.
    static model::DrawList withoutUnusableFonts(const model::DrawList& list,
                                                const QSet<QString>& unusablePaths);
    // The font panel's choice for the selection: no paths means the default font.
    // The first path's local file is registered first, so the text is measured in it.
    QCoro::Task<void> upDataFontName(bool clearFontRef, QStringList fontPaths,
                                     std::optional<model::KelFontRef> fontRef);

    static bool isTextBearing(const model::DrawAttributeItem& e);

    // The shown text of a payload: its content, else the kind's placeholder.
    static QString showString(const model::KELTextItem& text, model::EditType kind);

private:
    CanvasStateShareDrawManager(QString tabId, std::optional<model::PatternModel> patternModel);
    bool multipleMode() const;
    bool refuseEdit() const;
    void reselect(const QStringList& ids);
    // The changes upDataBasic makes of b's for the item; none when a read-only tab refuses.
    std::optional<model::DrawAttributeItem::Changes> basicChanges(
        const model::DrawAttributeItem& item, const Basic& b) const;
    void applyFontName(bool clearFontRef, const QStringList& fontPaths,
                       const std::optional<model::KelFontRef>& fontRef);
    model::TextMeasureFn measureFn() const;
    // An edited text's box within the element's present size; none for code kinds.
    static std::optional<QSizeF> textSizeIn(const TextBoxMeasurer& measureIn,
                                            const model::KELTextItem& text, model::EditType kind,
                                            QSizeF present);

    QString tabId_;
    std::optional<model::PatternModel> patternModel_;
};

}  // namespace qm::editor
