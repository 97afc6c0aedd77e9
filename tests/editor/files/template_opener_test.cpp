// Opening templates through the compatibility inspection and the open decision, from bytes,
// from a record's folder and from the cloud through its cache.

#include "editor/files/template_opener.h"

#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "save_test_support.h"

namespace qm::editor::test {
namespace {

using compat::TemplateCompatOpenDecision;
using compat::TemplateOpenPolicy;
using compat::TemplateOpenSource;

struct Opened {
    QStringList toasts;
    QStringList refusals;
    int asked = 0;
    std::optional<CanvasArgItem> tab;
};

TemplateOpenUi uiFor(Opened& o, TemplateCompatOpenDecision answer) {
    TemplateOpenUi ui;
    ui.errorToast = [&o](const QString& t) { o.toasts << t; };
    ui.refuse = [&o](const QString& m) { o.refusals << m; };
    ui.ask = [&o, answer](compat::TemplateCompatResult) -> QCoro::Task<TemplateCompatOpenDecision> {
        ++o.asked;
        co_return TemplateCompatOpenDecision(answer);
    };
    ui.openTab = [&o](const CanvasArgItem& arg, const core::PatternData&) { o.tab = arg; };
    return ui;
}

TemplateOpenOutcome open(const QByteArray& bytes, TemplateOpenPolicy policy, Opened& o,
                         TemplateCompatOpenDecision answer = TemplateCompatOpenDecision::cancel) {
    auto r = qm::test::awaitTask(TemplateOpener::openBytes(
        bytes, {}, EnterEditType::localMinePattern, policy, uiFor(o, answer)));
    EXPECT_TRUE(r.value) << "the open failed";
    return r.value.value_or(TemplateOpenOutcome::declined);
}

// Opens the tab's model as the editor does and tries one edit: whether it was refused.
bool readOnlyTab(const CanvasArgItem& arg) {
    const QString tab = "opened";
    auto& st = EditSaveTemplateState::initState(arg, tab);
    st.enterCanvasDrawType = arg.enterEditType;
    auto& dm = CanvasStateShareDrawManager::getOrAdd(tab, arg.patternModel);
    dm.putDrawShape(model::ShapeType::rectangle);
    const bool refused = !dm.canClean();
    EXPECT_EQ(refused, st.isReadOnly());
    CanvasStateShareDrawManager::remove(tab);
    EditSaveTemplateState::deleteState(tab);
    model::CanvasState::deleteState(tab);
    return refused;
}

const QByteArray kPlain = R"({"canvasInfo":{"size":{"width":50.0,"height":30.0}},"drawInfo":[]})";
const QByteArray kNewer =
    R"({"canvasInfo":{"size":{"width":50.0,"height":30.0}},"drawInfo":[],"version":"9.0.0"})";
const QByteArray kForeign = R"({"pages":[{"width":50}]})";

TEST(TemplateOpener, EachDecisionOpensTheTabAsItSays) {
    qm::test::guiApp();
    const TemplateOpenPolicy own{};
    const TemplateOpenPolicy shared{.source = TemplateOpenSource::sharedLibrary};
    struct Case {
        const char* name;
        QByteArray bytes;
        TemplateOpenPolicy policy;
        TemplateCompatOpenDecision answer;
        TemplateOpenOutcome want;
        int asked;
        bool tab;
        bool readOnly;
    } cases[] = {
        {"plain document opens", kPlain, own, TemplateCompatOpenDecision::cancel,
         TemplateOpenOutcome::opened, 0, true, false},
        {"newer shared one opens read-only", kNewer, shared, TemplateCompatOpenDecision::cancel,
         TemplateOpenOutcome::openedReadOnly, 0, true, true},
        {"newer own one asks: cancel", kNewer, own, TemplateCompatOpenDecision::cancel,
         TemplateOpenOutcome::declined, 1, false, false},
        {"newer own one asks: update", kNewer, own, TemplateCompatOpenDecision::update,
         TemplateOpenOutcome::declined, 1, false, false},
        {"newer own one asks: read-only", kNewer, own, TemplateCompatOpenDecision::openReadOnly,
         TemplateOpenOutcome::openedReadOnly, 1, true, true},
        {"newer own one asks: open", kNewer, own, TemplateCompatOpenDecision::open,
         TemplateOpenOutcome::opened, 1, true, false},
        {"foreign document is refused", kForeign, shared, TemplateCompatOpenDecision::open,
         TemplateOpenOutcome::unsupported, 0, false, false},
        {"not JSON", "{\"canvasInfo\":", own, TemplateCompatOpenDecision::open,
         TemplateOpenOutcome::unreadable, 0, false, false},
        {"JSON that is no document", R"({"canvasInfo":{},"drawInfo":{}})", shared,
         TemplateCompatOpenDecision::open, TemplateOpenOutcome::unreadable, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o;
        EXPECT_EQ(open(c.bytes, c.policy, o, c.answer), c.want);
        EXPECT_EQ(o.asked, c.asked);
        ASSERT_EQ(o.tab.has_value(), c.tab);
        if (c.tab) {
            EXPECT_EQ(readOnlyTab(*o.tab), c.readOnly);
            EXPECT_EQ(o.tab->patternModel.canvasInfo.size, QSizeF(50, 30));
        }
        EXPECT_EQ(o.toasts, c.want == TemplateOpenOutcome::unreadable ? QStringList{"Data Error"}
                                                                      : QStringList{});
        EXPECT_EQ(o.refusals.size(), c.want == TemplateOpenOutcome::unsupported ? 1 : 0);
    }
}

TEST(TemplateOpener, UnsupportedMessageNamesTheWriter) {
    l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(u"en"));
    compat::TemplateCompatResult r;
    r.writerApp = "label";
    EXPECT_TRUE(TemplateOpener::unsupportedMessage(r).contains("mobile app"));
    r.writerApp = "label_pc";
    EXPECT_TRUE(TemplateOpener::unsupportedMessage(r).contains("PC app"));
    r.writerApp.reset();
    EXPECT_TRUE(TemplateOpener::unsupportedMessage(r).startsWith(
        "This template was saved by a newer version. It cannot"));
    l10n::setCurrentLocalizations(std::nullopt);
}

TEST_F(SaveTest, RecordsOpenFromTheirFolderElseTheCloudCache) {
    // saved locally first
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    core::PatternData local = su().patternDataModel;

    Opened o;
    auto r = qm::test::awaitTask(TemplateOpener::openRecord(
        local, *files, EnterEditType::localMinePattern, {}, uiFor(o, {})));
    EXPECT_EQ(r.value, TemplateOpenOutcome::opened);
    ASSERT_TRUE(o.tab);
    EXPECT_EQ(o.tab->patternModel.drawInfo.size(), 1);

    // The cloud pair: fetched once, then from the cache, named by the whole address.
    int downloads = 0;
    files->download = [&](QString url) -> QCoro::Task<QByteArray> {
        ++downloads;
        EXPECT_EQ(url, "https://cdn.example/a/t.json");
        co_return kPlain;
    };
    core::PatternData cloudOnly;
    cloudOnly.templatePath = "https://cdn.example/a/t.json";
    cloudOnly.imagePath = "https://cdn.example/a/t.png";
    for (int i = 0; i < 2; ++i) {
        Opened again;
        const auto opened = qm::test::awaitTask(TemplateOpener::openRecord(
            cloudOnly, *files, EnterEditType::couldMinePattern, {}, uiFor(again, {})));
        EXPECT_EQ(opened.value, TemplateOpenOutcome::opened);
    }
    EXPECT_EQ(downloads, 1);
    EXPECT_TRUE(QFile::exists(base + "/template/could/" +
                              TemplateFiles::couldCacheFileName("https://cdn.example/a/t.json")));
    EXPECT_NE(TemplateFiles::couldCacheFileName("https://cdn.example/a/t.json"),
              TemplateFiles::couldCacheFileName("https://cdn.example/b/t.json"));

    // A record whose local document is gone does not fall back to the cloud.
    QFile::remove(base + "/" + *local.lTemplatePath);
    local.templatePath = cloudOnly.templatePath;
    local.imagePath = cloudOnly.imagePath;
    Opened gone;
    const auto missing = qm::test::awaitTask(TemplateOpener::openRecord(
        local, *files, EnterEditType::localMinePattern, {}, uiFor(gone, {})));
    EXPECT_EQ(missing.value, TemplateOpenOutcome::unreadable);
    EXPECT_EQ(gone.toasts, QStringList{"Data Error"});
    EXPECT_EQ(downloads, 1);
}

TEST_F(SaveTest, DeletingFoldersIsAwaitedAndReportsWhatStayed) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    const QString id = su().patternDataModel.localId;
    const auto failed =
        qm::test::awaitTask(files->deletePathLocalTemplateFiles({id, "never-saved", "../escape"}));
    EXPECT_EQ(failed.value, QStringList{"../escape"});
    EXPECT_TRUE(templateFolders().isEmpty());
}

}  // namespace
}  // namespace qm::editor::test
