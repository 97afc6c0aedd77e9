#pragma once
// The crop, rotate and adjust dialog of the workbench: the picture with its crop frame on
// the left, ratios, turns, mirrors and the three adjustments on the right, "Done" below.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "element_model/pictures/image_crop_state.h"
#include "element_model/pictures/picture_edit_results.h"
#include "widgets/image_crop_config.h"
#include "widgets/image_crop_scope.h"

namespace qm::pages {

// The picture as turned and mirrored, with a crop frame the pointer moves or draws anew.
class CropCanvas : public widgets::CropRotateEditor {
    Q_OBJECT
public:
    static constexpr int kMaxOutput = 2000;

    CropCanvas(quint64 key, QImage source, QWidget* parent = nullptr);

    void rotate() override;
    void flip() override;
    void updateCropAspectRatio(std::optional<double> ratio) override;
    void done() override;
    double rotateRadian() const override;

    void setColorMatrix(std::vector<double> matrix);
    // The frame in pixels of the turned picture.
    QRect cropPixels() const;
    std::optional<double> aspectRatio() const { return ratio_; }
    int turns() const { return turns_; }
    // The edited picture (turned, mirrored, cropped, adjusted), at most 2000 x 2000.
    QImage render() const;
    model::CropEditorCompletion completion() const;

    std::function<void(model::CropEditorCompletion)> onDone;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage turned() const;
    QRectF imageArea() const;  // where the turned picture is drawn
    // The corner handles of the crop frame, in pixels.
    static constexpr double kHandleLength = 16;
    static constexpr double kHandleWidth = 4;
    void resetFrame();
    QRectF constrained(QRectF frame) const;

    QImage source_;
    int turns_ = 0;
    bool flipX_ = false;
    std::optional<double> ratio_;
    QRectF frame_;  // fractions 0..1 of the turned picture
    std::vector<double> matrix_;
    QImage preview_;
    std::optional<QPointF> dragFrom_;
    bool moving_ = false;
    QRectF dragStartFrame_;
};

class ImageEditorWidget : public QWidget {
    Q_OBJECT
public:
    ImageEditorWidget(QWidget* dialog, const widgets::ImageCropViewConfig& config,
                      QWidget* parent = nullptr);
    ~ImageEditorWidget() override;

    model::ImageCropState& state() { return *state_; }
    CropCanvas* canvas() const { return canvas_; }
    // The quarter turn of the side panel: the frame keeps the chosen ratio, turned with it.
    void rotateClockwise();
    // The answer, also when no dialog is around it.
    const std::optional<model::CropImageResult>& result() const { return result_; }

private:
    void applyRatio();

    QPointer<QWidget> dialog_;
    std::shared_ptr<model::ImageCropState> state_;
    CropCanvas* canvas_ = nullptr;
    std::optional<model::CropImageResult> result_;
};

// Puts the dialog content into the navigator.
void installImageEditor();

}  // namespace qm::pages
