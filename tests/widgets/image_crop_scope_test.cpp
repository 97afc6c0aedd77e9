// The picture editor's views reach the dialog's crop state and its live crop-rotate editor
// through the widget tree.
#include "widgets/image_crop_scope.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QVBoxLayout>
#include <memory>

#include "element_model/pictures/image_crop_session_manager.h"
#include "support/widget_app.h"

using namespace qm::widgets;
using qm::model::ImageCropConfig;
using qm::model::ImageCropState;

namespace {
// Qt allows a QWidget only once the application object exists, so the comma expression makes that
// call during static initialization, before a test body runs.
const bool kAppForImageCropScopeTest = (qm::test::widgetApp(), true);

// Calls onInit by hand because these states are made directly and not through a session manager.
// Without a ratio the state reads as a free crop; with 1.0 it reads as custom.
std::shared_ptr<ImageCropState> newState(std::optional<double> ratio = std::nullopt) {
    auto state = std::make_shared<ImageCropState>(ImageCropConfig{.fixedRatio = ratio});
    state->onInit();
    return state;
}

// A view that counts how often its scope told it the state changed.
class Dependent : public QWidget {
public:
    using QWidget::QWidget;
    int changes = 0;

protected:
    // Counts the scope's notice, then passes the event on so the widget's ordinary handling still
    // takes place.
    bool event(QEvent* e) override {
        if (e->type() == ImageCropScope::stateChangeEvent()) ++changes;
        return QWidget::event(e);
    }
};

// Only rotate has an effect here. Two quarter turns give a rotateRadian of π, so a test can tell
// through the angle which editor a call reached.
class FakeEditor : public CropRotateEditor {
public:
    using CropRotateEditor::CropRotateEditor;
    int turns = 0;
    void rotate() override { ++turns; }
    void flip() override {}
    void updateCropAspectRatio(std::optional<double>) override {}
    void done() override {}
    double rotateRadian() const override { return turns * M_PI / 2; }
};
}  // namespace

TEST(ImageCropScope, ViewsFindTheStateOfTheNearestScope) {
    auto outerState = newState();
    auto innerState = newState(1.0);
    ImageCropScope outer(outerState);
    auto* panel = new QWidget;
    outer.setChild(panel);
    auto* slider = new QWidget(new QWidget(panel));  // two levels below the scope
    // The inner scope hangs under the same panel, so innerView has both scopes above it and the
    // nearer one must win.
    auto* inner = new ImageCropScope(innerState, panel);
    auto* innerView = new QWidget(inner);

    EXPECT_EQ(&ImageCropScope::of(slider), outerState.get());
    EXPECT_EQ(&ImageCropScope::of(innerView), innerState.get());
    EXPECT_EQ(ImageCropScope::of(innerView).cropTypeValue(),
              qm::model::ImageEditorCropType::custom);
    EXPECT_EQ(ImageCropScope::of(slider).cropTypeValue(), qm::model::ImageEditorCropType::free);
    // The panel was created without a parent, so window() reaches the outer scope only if setChild
    // reparented it.
    EXPECT_EQ(slider->window(), &outer);  // the child was placed inside the scope
    EXPECT_EQ(ImageCropContextExt::cropRotateKey(slider), outerState->cropRotateKey());
    EXPECT_EQ(ImageCropContextExt::cropRotateKey(innerView), innerState->cropRotateKey());
    EXPECT_NE(outerState->cropRotateKey(), innerState->cropRotateKey());

    // A change made through the found state is the dialog's own.
    auto contrast = ImageCropScope::of(slider).numericRanges()[1].copyWith(2.0);
    // The range is written back through the reference that the lookup returned. Reading the matrix
    // from outerState then shows there is one shared state and not a copy; it equals contrast(2)
    // alone, as the other ranges are untouched.
    ImageCropScope::of(slider).updateRange(contrast);
    const auto contrast2 = qm::model::ColorMatrixOption::contrast(2).matrix;
    EXPECT_EQ(outerState->matrix(), std::vector<double>(contrast2.begin(), contrast2.end()));
}

TEST(ImageCropScope, NoScopeAboveIsTheCallersMistake) {
    QWidget lonely;
    auto* view = new QWidget(&lonely);
    EXPECT_EQ(ImageCropScope::maybeOf(view), nullptr);
    EXPECT_EQ(ImageCropScope::maybeOf(nullptr), nullptr);
    // A try block is used in place of EXPECT_THROW because the message is checked as well as the
    // type.
    try {
        ImageCropScope::of(view);
        FAIL() << "no scope: expected std::logic_error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("no crop scope"), std::string::npos) << e.what();
    }
    EXPECT_THROW(ImageCropContextExt::cropRotateKey(view), std::logic_error);
    EXPECT_THROW(ImageCropContextExt::cropRotateState(view), std::logic_error);

    // A scope that holds no state counts as no scope: maybeOf gives null and of throws, just as
    // with a plain parent.
    ImageCropScope empty(nullptr);
    auto* below = new QWidget(&empty);
    EXPECT_EQ(ImageCropScope::maybeOf(below), nullptr);
    EXPECT_THROW(ImageCropScope::of(below), std::logic_error);
}

TEST(ImageCropScope, DependentsHearOnlyOfAnotherState) {
    auto first = newState();
    ImageCropScope scope(first);
    auto* reader = new Dependent(&scope);
    auto* bystander = new Dependent(&scope);  // never asked: not a dependent
    auto* leaver = new Dependent(&scope);
    auto* gone = new Dependent(&scope);
    // Asking for the state is what registers a widget as a dependent; merely being a child of the
    // scope is not enough.
    for (QWidget* w : {static_cast<QWidget*>(reader), static_cast<QWidget*>(leaver),
                       static_cast<QWidget*>(gone)})
        ImageCropScope::of(w);
    ImageCropScope::of(reader);  // asking twice registers once
    EXPECT_EQ(scope.dependents().size(), 3);

    scope.setState(first);  // the same state: no rebuild
    EXPECT_EQ(reader->changes, 0);

    QWidget elsewhere;
    // One dependent leaves the scope's tree and another is destroyed before the state changes.
    // Neither may be notified, and the deleted one must not be reached through a stale pointer.
    leaver->setParent(&elsewhere);
    delete gone;
    auto second = newState();
    scope.setState(second);
    EXPECT_EQ(reader->changes, 1);
    EXPECT_EQ(bystander->changes, 0);
    EXPECT_EQ(leaver->changes, 0);
    EXPECT_EQ(scope.dependents(), QList<QWidget*>{reader});
    EXPECT_EQ(&ImageCropScope::of(reader), second.get());
    // The argument is the state to compare with the one now held, so the replaced state asks for a
    // notice and the current one does not.
    EXPECT_TRUE(scope.updateShouldNotify(first.get()));
    EXPECT_FALSE(scope.updateShouldNotify(second.get()));
}

TEST(ImageCropScope, TheEditorIsFoundOnlyWhileItExists) {
    qm::ControllerRegistry registry;
    qm::model::ImageCropSessionManager sessions(registry);
    auto state = sessions.create(ImageCropConfig{});
    ImageCropScope scope(state);
    auto* side = new QWidget(&scope);
    auto* canvas = new QWidget(&scope);

    EXPECT_EQ(ImageCropContextExt::cropRotateState(side), nullptr);  // not built yet

    // The editor is built with the key found from the canvas, and the sibling side view then finds
    // it through the same key.
    auto* editor = new FakeEditor(ImageCropContextExt::cropRotateKey(canvas), canvas);
    ASSERT_EQ(ImageCropContextExt::cropRotateState(side), editor);
    ImageCropContextExt::cropRotateState(side)->rotate();
    EXPECT_DOUBLE_EQ(editor->rotateRadian(), M_PI / 2);

    // Another dialog's editor is not this one's.
    auto otherState = newState();
    ImageCropScope other(otherState);
    auto* otherView = new QWidget(&other);
    EXPECT_EQ(ImageCropContextExt::cropRotateState(otherView), nullptr);
    // This editor has no parent, so it can be found only by its key and not by its place in the
    // widget tree.
    FakeEditor otherEditor(otherState->cropRotateKey());
    EXPECT_EQ(ImageCropContextExt::cropRotateState(otherView), &otherEditor);
    EXPECT_EQ(ImageCropContextExt::cropRotateState(side), editor);

    // Destroying the editor must clear what its key leads to; otherwise the side view would get a
    // dangling pointer.
    delete editor;
    EXPECT_EQ(ImageCropContextExt::cropRotateState(side), nullptr);
}
