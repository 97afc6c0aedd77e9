// A top bar button whose action refreshes the bar: the refresh replaces the button's model, and
// the action that is running must keep what it captured until it returns.

#include <gtest/gtest.h>

#include <memory>

#include "editor/view/edit_custom_appbar_pc.h"
#include "support/widget_app.h"

namespace {

const bool kAppForBarActionButtonTest = (qm::test::widgetApp(), true);

using qm::editor::PcBarActionButton;
using qm::editor::PcBarActionModel;

struct Witness {
    bool* gone;
    explicit Witness(bool* g) : gone(g) {}
    ~Witness() { *gone = true; }
};

TEST(PcBarActionButton, AnActionThatReplacesTheModelKeepsItsCapturesWhileItRuns) {
    bool gone = false;
    bool aliveAfterRefresh = false;
    PcBarActionButton* button = nullptr;
    auto witness = std::make_shared<Witness>(&gone);
    PcBarActionModel model =
        PcBarActionModel::rotate([witness, &button, &gone, &aliveAfterRefresh] {
            // What the bar's refresh does: a new model with the same title.
            button->setModel(PcBarActionModel::rotate([] {}));
            aliveAfterRefresh = !gone && witness.use_count() > 0;
        });
    witness.reset();
    PcBarActionButton b(std::move(model));
    button = &b;
    b.tap();
    EXPECT_TRUE(aliveAfterRefresh);
    // Released once the action has returned.
    EXPECT_TRUE(gone);

    // A disabled button runs nothing.
    int runs = 0;
    PcBarActionButton off(PcBarActionModel::undo(false, [&runs] { ++runs; }));
    off.tap();
    EXPECT_EQ(runs, 0);
}

}  // namespace
