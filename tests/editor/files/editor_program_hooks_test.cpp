// The program's hooks: a font chosen in the panel is read from the data folder's "fonts".

#include "editor/files/editor_program_hooks.h"

#include <QDir>
#include <QFile>

#include "core/settings/file_paths.h"
#include "editor/model/draw_manager.h"
#include "element_model/fonts/font_registry.h"
#include "support/await_task.h"
#include "support/core_test_support.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

namespace qm::editor::test {
namespace {

class ProgramHooksTest : public qm::test::TempHome {
protected:
    void SetUp() override {
        qm::test::guiApp();
        TempHome::SetUp();
        saved = CanvasStateShareDrawManager::defaultHooks();
        core::FilePaths::reset();
        core::FilePaths::init();
    }
    void TearDown() override {
        CanvasStateShareDrawManager::defaultHooks() = saved;
        CanvasStateShareDrawManager::remove("hooks");
        core::FilePaths::reset();
        TempHome::TearDown();
    }
    DrawManagerHooks saved;
};

TEST_F(ProgramHooksTest, ChosenFontsAreReadFromTheDataFolder) {
    const QString fonts = core::FilePaths::fontDownloadFolderPath() + "/fonts";
    ASSERT_TRUE(QDir().mkpath(fonts));
    QFile f(fonts + "/QmFontD.ttf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(qm::test::readFontFile("DejaVuSans.ttf"));
    f.close();

    installProgramHooks();
    auto& dm = CanvasStateShareDrawManager::getOrAdd("hooks");
    ASSERT_TRUE(dm.hooks.loadLocalFont && dm.hooks.loadMaterial && dm.hooks.materialAdded);
    EXPECT_EQ(qm::test::awaitTask(dm.hooks.loadLocalFont("QmFontD.ttf")).value, true);
    EXPECT_TRUE(model::FontRegistry::isRegistered("QmFontD"));
    EXPECT_EQ(qm::test::awaitTask(dm.hooks.loadLocalFont("Absent.ttf")).value, false);
}

}  // namespace
}  // namespace qm::editor::test
