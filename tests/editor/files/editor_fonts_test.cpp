// The opening font check against a local HTTP server serving fonts: the question, the
// download with its failure and retry, and the families given back in every open tab.

#include "editor/files/editor_fonts.h"

#include <QTemporaryDir>
#include <QUuid>

#include "core/http/network_service.h"
#include "core/settings/storage_service.h"
#include "editor/model/draw_manager.h"
#include "editor/model/edit_save_template_state.h"
#include "element_model/fonts/font_registry.h"
#include "element_model/fonts/font_upload_policy.h"
#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "services/content_services.h"
#include "support/await_task.h"
#include "support/fake_cloud.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

namespace qm::editor::test {
namespace {

using model::DrawAttributeItem;
using model::EditType;

// Checks how fonts missing from a label are found, offered, downloaded and put back into open
// tabs, and how printing copes with fonts it cannot use. The wrapper here moves a task's optional
// answer into a variable of the test, so that "ended" and "ended with no answer" stay apart. The
// fixture's ui() plays the user: it logs questions and warnings, answers from a field, and holds
// the download dialog open on a Pending, during which a test may read the controller. Later tests
// add an account whose uploaded fonts come from the fake cloud.
QCoro::Task<bool> finished(QCoro::Task<std::optional<bool>> t, std::optional<bool>& out) {
    out = co_await std::move(t);
    co_return true;
}

// Tabs live in global tables under random ids, and font files in a temporary base folder. A test
// sets answer before it starts a check, waits for dialog to appear and stop running, and completes
// dialogClosed to let the check go on.
class EditorFontsTest : public ::testing::Test {
protected:
    QTemporaryDir base;
    std::unique_ptr<qm::test::FakeCloud> server;
    QStringList tabs;
    QStringList asked;
    QList<int> heights;
    bool answer = true;
    // Set when the download dialog opens and not cleared again; it may be followed only until
    // dialogClosed is completed.
    FontDownloadController* dialog = nullptr;
    Pending<> dialogClosed;
    QStringList warnings;

    void SetUp() override {
        qm::test::guiApp();
        server = std::make_unique<qm::test::FakeCloud>();
        // Has to be set before a check runs, since it decides where fonts are looked for and
        // stored.
        EditorFonts::baseFolderOverride() = base.path();
        serve("QmFontA.ttf", true);
        serve("QmFontB.ttf", false);
    }
    // The three per-tab stores outlive the fixture, so each tab opened here is removed from all of
    // them, and the base folder no longer points into a directory about to be deleted.
    void TearDown() override {
        for (const QString& t : tabs) {
            CanvasStateShareDrawManager::remove(t);
            EditSaveTemplateState::deleteState(t);
            model::CanvasState::deleteState(t);
        }
        EditorFonts::baseFolderOverride().clear();
    }
    // Calling it again for the same file replaces the answer, which is how a test turns a 404 into
    // a working download. The same font's bytes go out under each name, so a family such as
    // QmFontA cannot come from inside the font file.
    void serve(const QString& file, bool present) {
        server->answer(
            "GET", "/fonts/" + file,
            present ? qm::test::CannedAnswer{.body = qm::test::readFontFile("DejaVuSans.ttf"),
                                             .contentType = "font/ttf"}
                    : qm::test::CannedAnswer{.status = 404, .body = "gone"});
    }
    QString url(const QString& file) { return server->baseUrl() + "/fonts/" + file; }
    int requestsFor(const QString& file) {
        int n = 0;
        for (const auto& r : server->requests) n += r.path == "/fonts/" + file;
        return n;
    }
    // The path list gets one entry even when fontUrl is empty. Elements meant to have just an
    // uploaded font therefore reset fontPaths afterwards.
    static DrawAttributeItem textIn(const QString& fontUrl, const QString& family) {
        DrawAttributeItem e;
        e.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.editType = EditType::text;
        e.size = QSizeF(20, 5);
        e.textItem = model::KELTextItem{.content = "abc"};
        e.textItem->fontPaths = QStringList{fontUrl};
        e.textItem->textStyle.fontFamily = family;
        e.textItem->textStyle.fontSize = 4;
        return e;
    }
    // Sets up both the editing state and the shared draw model under a fresh id, and notes the id
    // so that TearDown can remove them.
    QString openTab(const model::DrawList& items) {
        const QString tab = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tabs << tab;
        model::PatternModel doc;
        doc.canvasInfo.size = QSizeF(60, 40);
        EditSaveTemplateState::initState({.patternModel = doc}, tab);
        CanvasStateShareDrawManager::getOrAdd(tab, doc).initArgItem(items);
        return tab;
    }
    // No value means that the element has no family of its own and is drawn in the default font. A
    // missing element gives a text instead, so that a lost element cannot pass for one in the
    // default font. The id must belong to a text element.
    std::optional<QString> family(const QString& tab, const QString& id) {
        for (const auto& e : CanvasStateShareDrawManager::getOrAdd(tab).canvasState().drawList()) {
            if (e.id == id) return e.textItem->textStyle.fontFamily;
        }
        return QStringLiteral("(gone)");
    }
    EditorFontUi ui() {
        EditorFontUi u;
        u.shown = [] { return true; };
        u.askDownload = [this](QString message, int height) -> QCoro::Task<bool> {
            asked << message;
            heights << height;
            co_return bool(answer);
        };
        // Stays suspended until the test completes dialogClosed, as a real dialog does until the
        // user closes it; that keeps the controller c alive in the meantime.
        u.runDownloadDialog = [this](FontDownloadController& c, int height) -> QCoro::Task<void> {
            dialog = &c;
            heights << height;
            co_await dialogClosed;
        };
        u.warningToast = [this](const QString& t) { warnings << t; };
        return u;
    }
};

TEST_F(EditorFontsTest, MissingFontsAreDownloadedRetriedAndGivenBack) {
    const auto a = textIn(url("QmFontA.ttf"), "QmFontA");
    const auto b = textIn(url("QmFontB.ttf"), "QmFontB");
    const QString tab = openTab({a, b});
    std::optional<bool> result;
    qm::test::Running<bool> check(
        finished(EditorFonts::checkFontDownloadedToLoaded(tab, {a, b}, ui()), result));
    // Waits for the end of the first round, not for the end of the check, which is still held by
    // the open dialog.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return dialog && !dialog->running(); }));

    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("2 font")) << asked[0].toStdString();
    // The question and the dialog both write to this list: 240 is the height of the question, 260
    // that of the dialog.
    EXPECT_EQ(heights, (QList<int>{240, 260}));
    EXPECT_EQ(dialog->entries().size(), 2);
    EXPECT_EQ(dialog->failure(), "Font download failed, please check your network and retry");
    // QmFontB.ttf is answered with 404, so it is missing here and causes the failure text above.
    EXPECT_EQ(dialog->finished(), QSet<QString>{url("QmFontA.ttf")});
    // The arrived font is back at once; the other element stays in the default font.
    EXPECT_EQ(family(tab, a.id), "QmFontA");
    EXPECT_FALSE(family(tab, b.id));
    EXPECT_TRUE(QFile::exists(base.path() + "/fonts/QmFontA.ttf"));
    EXPECT_TRUE(model::FontRegistry::isRegistered("QmFontA"));

    // "Try Again" fetches only what failed.
    serve("QmFontB.ttf", true);
    // The controller is passed as an argument and not captured, because a coroutine copies its
    // parameters into its own frame while the lambda object is gone after this statement.
    qm::test::Running<int> retry([](FontDownloadController* c) -> QCoro::Task<int> {
        auto again = c->retry();
        co_await std::move(again);
        co_return 0;
    }(dialog));
    ASSERT_TRUE(retry.wait().value);
    EXPECT_FALSE(dialog->failure());
    EXPECT_EQ(requestsFor("QmFontA.ttf"), 1);
    // One request that got the 404 and one from the retry; the font that had already arrived was
    // not fetched again.
    EXPECT_EQ(requestsFor("QmFontB.ttf"), 2);
    dialogClosed.complete();
    ASSERT_TRUE(check.wait().value);
    EXPECT_EQ(result, true);
    EXPECT_EQ(family(tab, b.id), "QmFontB");
    EXPECT_TRUE(warnings.isEmpty());
}

// A refusal is a result of its own: false, where a finished download gives true and a label with
// no missing fonts gives no value.
TEST_F(EditorFontsTest, DecliningKeepsTheDefaultFont) {
    answer = false;
    const auto a = textIn(url("QmFontA.ttf"), "QmFontA");
    const QString tab = openTab({a});
    std::optional<bool> result;
    ASSERT_TRUE(qm::test::awaitTask(
                    finished(EditorFonts::checkFontDownloadedToLoaded(tab, {a}, ui()), result))
                    .value);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(family(tab, a.id));
    EXPECT_EQ(requestsFor("QmFontA.ttf"), 0);
}

TEST_F(EditorFontsTest, StoredFontsOpenWithoutAQuestion) {
    QDir().mkpath(base.path() + "/fonts");
    // The store finds a font by the file name at the end of its address. The server has no answer
    // prepared for this one, so a download could not make the test pass.
    QFile f(base.path() + "/fonts/QmFontC.ttf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(qm::test::readFontFile("DejaVuSans.ttf"));
    f.close();
    const auto c = textIn(url("QmFontC.ttf"), "QmFontC");
    const QString tab = openTab({c});
    // Starts as true so that the empty result checked below must have been written by the check.
    std::optional<bool> result = true;
    ASSERT_TRUE(qm::test::awaitTask(
                    finished(EditorFonts::checkFontDownloadedToLoaded(tab, {c}, ui()), result))
                    .value);
    // Tests for the absence of a value, not for false: there was nothing to ask about.
    EXPECT_FALSE(result);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(family(tab, c.id), "QmFontC");
}

TEST_F(EditorFontsTest, ADownloadReachesEveryOpenTab) {
    auto a1 = textIn(url("QmFontA.ttf"), "QmFontA");
    auto a2 = textIn(url("QmFontA.ttf"), "QmFontA");
    auto unknown = textIn(url("QmFontA.ttf"), "QmFontA");
    unknown.textItem->fontRef = model::KelFontRef{.fileName = "x.ttf"};  // source unknown
    const QString t1 = openTab({a1});
    const QString t2 = openTab({a2, unknown});
    // Brings both tabs to the state that a failed check leaves behind, with the elements in the
    // default font, so that the download has something to give back.
    CanvasStateShareDrawManager::getOrAdd(t1).useDefaultFontFamilies({a1.id});
    CanvasStateShareDrawManager::getOrAdd(t2).useDefaultFontFamilies({a2.id, unknown.id});
    EXPECT_FALSE(family(t1, a1.id));
    // Its address matches, but the unknown source of its fontRef keeps it out of the list: such an
    // element is not treated as missing a font.
    EXPECT_TRUE(EditorFonts::collectMissingFontItems({unknown}, {url("QmFontA.ttf")}).isEmpty());

    const auto failed =
        qm::test::awaitTask(EditorFonts::downLoadFontAndSave({url("QmFontA.ttf")}, nullptr, {}));
    // The task returns the addresses that failed; an empty list means that all of them arrived.
    EXPECT_EQ(failed.value, QStringList{});
    EXPECT_EQ(family(t1, a1.id), "QmFontA");
    EXPECT_EQ(family(t2, a2.id), "QmFontA");
}

// Replaces the font inspection with one that accepts good.ttf, rejects bad.ttf and hangs on
// slow.ttf. Rejection and hanging must end alike, with the default font, and printing must go on.
TEST_F(EditorFontsTest, PrintingDrawsUnusableAndSlowFontsInTheDefaultFont) {
    FakeClock clock;
    Clock::Override use(clock);
    // Not completed anywhere in the test, so nothing but the time limit can end the inspection of
    // slow.ttf.
    Pending<bool> never;
    QStringList inspected;
    const auto saved = EditorFonts::inspector();
    EditorFonts::inspector() = [&](QString path) -> QCoro::Task<bool> {
        inspected << path;
        if (path == "slow.ttf") co_return co_await never;
        co_return path == "good.ttf";
    };
    const auto uploaded = [](const QString& file) {
        auto e = textIn(QString(), "x");
        e.textItem->fontPaths.reset();
        e.textItem->fontRef = model::KelFontRef::upload(file, file);
        return e;
    };
    auto unknown = uploaded("ignored.ttf");
    unknown.textItem->fontRef->source = model::KelFontSource::unknown;
    // good.ttf appears twice to show that a file is inspected once however many elements use it.
    const model::DrawList list{uploaded("good.ttf"), uploaded("bad.ttf"), uploaded("slow.ttf"),
                               uploaded("good.ttf"), unknown};
    FontPrepareResult result;
    qm::test::Running<int> preparing(
        [](model::DrawList list, EditorFontUi ui, FontPrepareResult& out) -> QCoro::Task<int> {
            auto p = EditorFonts::prepareFontsForPreview(list, ui);
            out = co_await std::move(p);
            co_return 0;
        }(list, ui(), result));
    // The clock may move only after slow.ttf has been reached; its time limit does not run before
    // that.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return inspected.contains("slow.ttf"); }));
    EXPECT_FALSE(preparing.finished());
    clock.advanceMs(EditorFonts::kInspectTimeoutMs);
    ASSERT_TRUE(preparing.wait().value);
    // The inspector is global, so the saved one goes back before the checks, once no task uses the
    // replacement any more.
    EditorFonts::inspector() = saved;

    // one by one, each once, the unknown source left alone
    EXPECT_EQ(inspected, (QStringList{"good.ttf", "bad.ttf", "slow.ttf"}));
    EXPECT_EQ(result.unavailable, (QSet<QString>{"bad.ttf", "slow.ttf"}));
    EXPECT_EQ(warnings, QStringList{"Some fonts are unavailable, the default font is used"});
    EXPECT_TRUE(asked.isEmpty());  // stored fonts that are gone cannot be downloaded
}

// The font table in memory, counting a store of a known id as a use like the database does.
class MemoryFontTable : public fonts::LocalFontUploadDao {
public:
    fonts::FontRows rows;
    QCoro::Task<fonts::FontRows> queryList() override { co_return rows; }
    // A known id has its row replaced by the new one, with the old count plus one: a row with
    // userNum 1 comes out with 2, whatever the new row carried. An unknown id is appended with the
    // count it came with.
    QCoro::Task<void> insertOrUpDateFontNameItem(fonts::FontRow row) override {
        for (auto& r : rows) {
            if (r.id == row.id) {
                row.userNum = r.userNum + 1;
                r = row;
                co_return;
            }
        }
        rows.push_back(row);
    }
    // Tells by the change in size whether a row went; an unknown id gives false and leaves the
    // table alone.
    QCoro::Task<bool> deleteFontNameItem(fonts::FontRow row) override {
        const auto before = rows.size();
        std::erase_if(rows, [&](const fonts::FontRow& r) { return r.id == row.id; });
        co_return rows.size() != before;
    }
};

// The account's fonts on the fake cloud, the table in memory, the store in the test's folder.
struct AccountFonts {
    QTemporaryDir settings;
    // The order of the members matters: userFonts is built on net, and manager on userFonts, store
    // and table. C++ builds them in the order written here and destroys them in reverse.
    core::NetworkService net;
    services::UserFontService userFonts{net};
    fonts::FontFileStore store;
    std::shared_ptr<MemoryFontTable> table = std::make_shared<MemoryFontTable>();
    fonts::FontUploadManager manager{userFonts, store, table};

    static core::ClientHeaderSources sources() {
        core::ClientHeaderSources s = core::ClientHeaderSources::program();
        s.token = [] { return std::optional<QString>("t"); };
        return s;
    }
    AccountFonts(const QString& cloud, const QString& base)
        : net(QUrl(cloud), sources()), store(base) {
        core::StorageService::instance().open(settings.filePath("settings.json"));
        manager.isLoggedIn = [] { return true; };
        manager.isConnected = [] { return true; };
        // A plain global pointer to a member, so the object must stay in place and outlive the
        // checks that use it, and two of them cannot be active at once.
        EditorFonts::fontManagerOverride() = &manager;
    }
    // Runs before the members are destroyed, so the global pointer is cleared while the manager
    // still exists.
    ~AccountFonts() {
        EditorFonts::fontManagerOverride() = nullptr;
        core::StorageService::instance().close();
    }
};

// Of two missing uploaded fonts the account lists one. That one is downloaded and used, the other
// is named in the question and again in the closing warning, and the check still ends with true.
TEST_F(EditorFontsTest, UploadedFontsOfTheAccountAreOfferedAndFetchedOnOpen) {
    AccountFonts account(server->baseUrl(), base.path());
    auto& table = account.table;

    const QByteArray bytes = qm::test::readFontFile("DejaVuSansMono.ttf");
    ASSERT_FALSE(bytes.isEmpty());
    // The name is built from the font's bytes, so it has to be worked out before the server's
    // answers and the elements can refer to it.
    const QString file = model::FontUploadPolicy::buildFontFileName(bytes, "m.ttf");
    server->answer("GET", "/fonts/" + file,
                   qm::test::CannedAnswer{.body = bytes, .contentType = "font/ttf"});
    server->answerJson(
        "GET", "/printer/userFont/getUserFont",
        QStringLiteral(R"({"code":200,"data":[{"id":5,"name":"Mono","fontPath":"%1"}]})")
            .arg(url(file))
            .toUtf8());
    auto uploaded = [](const QString& file, const QString& name, std::int64_t id) {
        auto e = textIn(QString(), model::FontUploadPolicy::fontFamilyOf(file));
        e.textItem->fontPaths.reset();
        e.textItem->fontRef = model::KelFontRef::upload(file, name, id);
        return e;
    };
    const auto mono = uploaded(file, "Mono", 5);
    // The account's list has no entry with this file or id, so there is no address to fetch it
    // from.
    const auto lost = uploaded("lost.ttf", "Lost", 6);
    const QString tab = openTab({mono, lost});
    std::optional<bool> result;
    qm::test::Running<bool> check(
        finished(EditorFonts::checkFontDownloadedToLoaded(tab, {mono, lost}, ui()), result));
    ASSERT_TRUE(qm::test::pumpUntil([&] { return dialog && !dialog->running(); }));
    // The controller lives as long as its dialog: read it before closing.
    EXPECT_EQ(dialog->entries(), (QList<QPair<QString, QString>>{{"upload_" + file, "Mono"}}));
    EXPECT_TRUE(dialog->allSucceeded());
    EXPECT_FALSE(dialog->failure());
    dialogClosed.complete();
    ASSERT_TRUE(check.wait().value);

    ASSERT_EQ(asked.size(), 1);
    // The number counts both missing fonts, although the dialog lists just the one that can be
    // fetched.
    EXPECT_EQ(asked[0],
              "2 font is missing, do you want to download it?\n"
              "These fonts cannot be downloaded: Lost");
    EXPECT_EQ(result, true);
    EXPECT_TRUE(QFile::exists(base.path() + "/fonts/" + file));
    EXPECT_EQ(family(tab, mono.id), model::FontUploadPolicy::fontFamilyOf(file));
    EXPECT_FALSE(family(tab, lost.id));
    EXPECT_EQ(warnings, QStringList{"These fonts are unavailable, the default font is used: Lost"});
    // The downloaded font also gets a row in the table, stored under its bare file name and not
    // under its address.
    ASSERT_EQ(table->rows.size(), 1u);
    EXPECT_EQ(table->rows[0].fontPath, file);
}

TEST_F(EditorFontsTest, PrintingOffersTheAccountsMissingFontsFirst) {
    AccountFonts account(server->baseUrl(), base.path());
    const QByteArray bytes = qm::test::readFontFile("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(bytes.isEmpty());
    const QString file = model::FontUploadPolicy::buildFontFileName(bytes, "b.ttf");
    server->answer("GET", "/fonts/" + file,
                   qm::test::CannedAnswer{.body = bytes, .contentType = "font/ttf"});
    server->answerJson(
        "GET", "/printer/userFont/getUserFont",
        QStringLiteral(R"({"code":200,"data":[{"id":7,"name":"Bold","fontPath":"%1"}]})")
            .arg(url(file))
            .toUtf8());
    auto e = textIn(QString(), "x");
    e.textItem->fontPaths.reset();
    e.textItem->fontRef = model::KelFontRef::upload(file, "Bold", 7);
    FontPrepareResult result;
    // List and ui go in by value and live in the coroutine's frame; out is a reference, so result
    // has to outlive the task.
    qm::test::Running<int> preparing(
        [](model::DrawList list, EditorFontUi ui, FontPrepareResult& out) -> QCoro::Task<int> {
            auto p = EditorFonts::prepareFontsForPreview(list, ui);
            out = co_await std::move(p);
            co_return 0;
        }({e}, ui(), result));
    ASSERT_TRUE(qm::test::pumpUntil([&] { return dialog && !dialog->running(); }));
    EXPECT_TRUE(dialog->allSucceeded());
    dialogClosed.complete();
    ASSERT_TRUE(preparing.wait().value);
    // The question has no second line here, since the single missing font can be downloaded. After
    // that nothing is left to warn about.
    EXPECT_EQ(asked, QStringList{"1 font is missing, do you want to download it?"});
    EXPECT_FALSE(result.hasUnavailable());
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(QFile::exists(base.path() + "/fonts/" + file));
}

TEST(EditorFontsText, UnavailableNamesUpToThree) {
    EXPECT_EQ(EditorFonts::fontUnavailableText({"A", "B"}),
              "These fonts are unavailable, the default font is used: A、B");
    // From four names on, the first three are written out and the number that follows is the
    // total: 4 here, not the 1 left out.
    EXPECT_EQ(EditorFonts::fontUnavailableText({"A", "B", "C", "D"}),
              "These fonts are unavailable, the default font is used: A、B、C 等4个");
}

}  // namespace
}  // namespace qm::editor::test
