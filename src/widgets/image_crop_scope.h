#pragma once
// How the views of the picture editor dialog reach the dialog's crop state and its live
// crop-rotate editor: by walking up the widget tree to the nearest ImageCropScope.

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "element_model/pictures/image_crop_state.h"

namespace qm::widgets {

// The dialog's crop-rotate editor as the side panel drives it. The editor registers under
// its dialog's key while it exists, so the panel finds it without holding it.
class CropRotateEditor : public QWidget {
    Q_OBJECT
public:
    explicit CropRotateEditor(quint64 cropRotateKey, QWidget* parent = nullptr);
    ~CropRotateEditor() override;

    quint64 cropRotateKey() const { return key_; }

    // One quarter turn clockwise.
    virtual void rotate() = 0;
    virtual void flip() = 0;
    // None: free cropping.
    virtual void updateCropAspectRatio(std::optional<double> ratio) = 0;
    // Applies the edit and completes the dialog with it.
    virtual void done() = 0;
    // The rotation of the current transformation, in radians.
    virtual double rotateRadian() const = 0;

    // The editor living under the key; null while none is built.
    static CropRotateEditor* forKey(quint64 cropRotateKey);

private:
    quint64 key_;
};

// Provides one crop state to every widget below it. The state is the dialog's, made by the
// crop session manager; the scope keeps it alive as long as it shows it.
class ImageCropScope : public QWidget {
    Q_OBJECT
public:
    explicit ImageCropScope(std::shared_ptr<model::ImageCropState> state,
                            QWidget* parent = nullptr);

    // Sent to every dependent when the scope starts carrying another state.
    static QEvent::Type stateChangeEvent();

    model::ImageCropState* state() const { return state_.get(); }
    // Puts the content below the scope, filling it.
    void setChild(QWidget* child);
    QWidget* child() const { return child_; }

    // Replaces the state carried; dependents hear of it only when it is another object.
    void setState(std::shared_ptr<model::ImageCropState> state);
    bool updateShouldNotify(const model::ImageCropState* oldState) const {
        return oldState != state_.get();
    }

    // The nearest scope at or above the context, or null.
    static ImageCropScope* nearest(const QWidget* context);
    // The state of the nearest scope; the context becomes a dependent of that scope. Asking
    // where no scope (or no state) is above is the caller's mistake: std::logic_error.
    static model::ImageCropState& of(QWidget* context);
    // Like of, but null where there is none.
    static model::ImageCropState* maybeOf(QWidget* context);

    QList<QWidget*> dependents() const;

private:
    void addDependent(QWidget* w);
    void notifyDependents();

    std::shared_ptr<model::ImageCropState> state_;
    QPointer<QWidget> child_;
    QList<QPointer<QWidget>> dependents_;
};

namespace ImageCropContextExt {
// The key of the dialog's crop-rotate editor, from the nearest scope's state.
quint64 cropRotateKey(QWidget* context);
// The dialog's live crop-rotate editor; null while it is not built.
CropRotateEditor* cropRotateState(QWidget* context);
}  // namespace ImageCropContextExt

}  // namespace qm::widgets
