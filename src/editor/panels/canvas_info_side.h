#pragma once
// The label's own settings, shown when nothing is selected: shape, size in the user's unit
// and the background picture that is shown while editing and not printed.

#include <qcorotask.h>

#include <QWidget>
#include <functional>

#include "core/settings/supported_unit.h"
#include "element_model/canvas/canvas_info.h"
#include "widgets/helpers/shown_texts.h"

namespace qm::panels {

// The last rectangle and circle sizes, so switching shapes back and forth brings each back.
class CanvasSizeMemory {
public:
    explicit CanvasSizeMemory(const model::PatternCanvasInfoModel& info);
    model::PatternCanvasInfoModel toCircle(const model::PatternCanvasInfoModel& info) const;
    model::PatternCanvasInfoModel toRectangle(const model::PatternCanvasInfoModel& info) const;
    model::PatternCanvasInfoModel withWidth(const model::PatternCanvasInfoModel& info, double mm);
    model::PatternCanvasInfoModel withHeight(const model::PatternCanvasInfoModel& info, double mm);
    model::PatternCanvasInfoModel withDiameter(const model::PatternCanvasInfoModel& info,
                                               double mm);

private:
    std::optional<QSizeF> rectangle_;
    std::optional<QSizeF> circle_;
};

class CanvasInfoSide : public QWidget {
    Q_OBJECT
public:
    using Picker = std::function<std::optional<std::pair<QByteArray, QString>>()>;
    CanvasInfoSide(model::PatternCanvasInfoModel info,
                   std::function<void(const model::PatternCanvasInfoModel&)> onChanged,
                   core::SupportedUnit unit, QWidget* parent = nullptr);
    // Shows a new record while keeping the remembered sizes.
    void setInfo(const model::PatternCanvasInfoModel& info);
    // Tests replace the file picker and the picture editor.
    void setPicker(Picker picker);
    using PictureEditor = std::function<QCoro::Task<std::optional<QByteArray>>(
        QByteArray picture, bool circleMask, double ratio)>;
    void setPictureEditor(PictureEditor editor) { editPicture_ = std::move(editor); }

    struct Limits {
        double min, max, step;
        int decimals;
    };
    static Limits limits(core::SupportedUnit unit);

private:
    void build();
    void send(const model::PatternCanvasInfoModel& info);
    QWidget* sizeField(const widgets::UiText& title, double mm, std::function<void(double)> apply);

    model::PatternCanvasInfoModel info_;
    std::function<void(const model::PatternCanvasInfoModel&)> onChanged_;
    core::SupportedUnit unit_;
    CanvasSizeMemory memory_;
    std::optional<QString> pickedFile_;
    Picker picker_;
    PictureEditor editPicture_;
    QWidget* body_ = nullptr;
};

}  // namespace qm::panels
