// Opening a card: the record handed to the editor, "Data Error" for unreadable documents,
// templates past the read limits, reading off the window's thread and the compatibility
// gate's answers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSemaphore>
#include <QTimer>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compat/template_compat.h"
#include "library_fixture.h"
#include "support/layout_pictures.h"

namespace qm::library::test {
namespace {

using compat::TemplateCompatLevel;
using compat::TemplateCompatOpenDecision;
using compat::TemplateCompatUpdateAvailability;
using qm::test::awaitTask;

// What the editor would have been given. The members are values, so a test can look at them after
// the open has ended.
struct HandOff {
    editor::EnterEditType type;
    core::PatternData record;
    model::PatternModel doc;
};

class OpenRoadTest : public LibraryTest {
protected:
    // Grows with each template handed over and is not emptied by open(), so a test that opens
    // several clears it in between.
    std::vector<HandOff> handed;
    QStringList gates;  // messages of the gate dialogs shown
    // Replaces what lies around the open: the editor, the gate's dialog and the version check. The
    // lambdas write into this fixture and must not be run after it is gone. prepare is left as it
    // is, for a test to replace.
    OpenRoadHooks hooks() {
        OpenRoadHooks h;
        h.services = services;
        h.ui = ui;
        // Records the message and closes at once with 0, which the gate takes as cancelled; 1
        // would mean that an update was finished.
        h.gate.showGate = [this](QString message, bool,
                                 TemplateCompatGateUi::UpdateAction) -> QCoro::Task<int> {
            gates << message;
            co_return 0;
        };
        // No result stands for a version check that failed, so these tests do not depend on which
        // version is the newest.
        h.gate.checkVersion = []() -> QCoro::Task<std::optional<services::VersionCheckResult>> {
            co_return std::nullopt;
        };
        h.handOff = [this](editor::EnterEditType t, core::PatternData r, model::PatternModel d) {
            handed.push_back({t, std::move(r), std::move(d)});
        };
        return h;
    }
    // Runs the open to its end. The outcome is optional, and value() throws when there is none, so
    // an open that did not finish fails the test instead of passing as some outcome.
    OpenOutcome open(const core::PatternData& r, PatternDataType type) {
        return awaitTask(PatternOpenRoad::pushToEditScreen(r, type, hooks())).value.value();
    }
};

TEST_F(OpenRoadTest, SharedOpensWithoutIdsButWithItsCommonTemplateId) {
    auto shared = cloudRecord(QStringLiteral("s1"), QStringLiteral("Tea"));
    shared.type = model::PatternType::share;
    EXPECT_EQ(open(shared, PatternDataType::listCloudShare), OpenOutcome::opened);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].type, editor::EnterEditType::sharePattern);
    // The id "s1" must not stay as cloudId, for the template is not one of the user's own; it
    // lives on in commonTemplateId alone.
    EXPECT_EQ(handed[0].record.cloudId, QString());
    EXPECT_EQ(handed[0].record.localId, QString());
    EXPECT_EQ(handed[0].record.commonTemplateId, QStringLiteral("s1"));
    EXPECT_EQ(handed[0].record.name, QStringLiteral("Tea"));
    EXPECT_EQ(handed[0].record.width, 60);
    EXPECT_EQ(said, QStringList({"loading", "dismissed"}));
    // The download is cached: the second open asks the cloud nothing.
    const auto asked = cloud->requests.size();
    EXPECT_EQ(open(shared, PatternDataType::listCloudShare), OpenOutcome::opened);
    EXPECT_EQ(cloud->requests.size(), asked);
}

TEST_F(OpenRoadTest, CloudRecordWithALocalRowOpensIntoThatRow) {
    // The third argument is the cloud id that ties row L7 to the record c7; the open has to find
    // the row by it.
    addLocal(QStringLiteral("L7"), QStringLiteral("Jar"), QStringLiteral("c7"));
    auto r = cloudRecord(QStringLiteral("c7"), QStringLiteral("Jar"));
    r.commonTemplateId = QStringLiteral("s3");
    EXPECT_EQ(open(r, PatternDataType::listCloudMine), OpenOutcome::opened);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].type, editor::EnterEditType::couldMinePattern);
    EXPECT_EQ(handed[0].record.cloudId, QStringLiteral("c7"));
    EXPECT_EQ(handed[0].record.localId, QStringLiteral("L7"));
    // The local creation time comes from the row and has 16 digits; the cloud's, checked below,
    // comes from the record and has 13. Neither may take the other's place.
    EXPECT_EQ(handed[0].record.lCreateTimestamp, QStringLiteral("1700000000000000"));
    EXPECT_EQ(handed[0].record.commonTemplateId, QStringLiteral("s3"));
    EXPECT_EQ(handed[0].record.createTimestamp, QStringLiteral("1700000000000"));
    // Without a local row it opens with no local id.
    handed.clear();
    EXPECT_EQ(open(cloudRecord(QStringLiteral("c8"), QStringLiteral("Box")),
                   PatternDataType::listCloudMine),
              OpenOutcome::opened);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].record.localId, QString());
    // A local card keeps its own ids.
    handed.clear();
    const auto local = addLocal(QStringLiteral("L9"), QStringLiteral("Own"), QStringLiteral("c9"));
    EXPECT_EQ(open(local, PatternDataType::listLocalMine), OpenOutcome::opened);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].type, editor::EnterEditType::localMinePattern);
    EXPECT_EQ(handed[0].record.localId, QStringLiteral("L9"));
    EXPECT_EQ(handed[0].record.cloudId, QStringLiteral("c9"));
}

TEST_F(OpenRoadTest, UnreadableDocumentsShowDataErrorAndOpenNothing) {
    struct Case {
        const char* what;
        QByteArray body;
        int status;
    };
    // The three fail at different steps: the first does not parse, the second parses but is a list
    // where an object is needed, and the third never arrives. The user sees the same message for
    // each.
    const Case cases[] = {
        {"not JSON", "{{{", 200},
        {"not a template", R"([1,2,3])", 200},
        {"missing", "gone", 404},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        // A new id for each case gives a new path, so no document fetched for an earlier case can
        // answer.
        const QString id = QStringLiteral("bad%1").arg(++n);
        auto r = cloudRecord(id, QStringLiteral("Bad"));
        // Set after cloudRecord(), whose own readable document would otherwise be served at this
        // path.
        cloud->answer("GET", "/t/" + id + ".json", {.status = c.status, .body = c.body});
        EXPECT_EQ(open(r, PatternDataType::listCloudShare), OpenOutcome::noDocument);
        EXPECT_EQ(said, QStringList({"loading", "error:Data Error", "dismissed"}));
    }
    EXPECT_TRUE(handed.empty());
    // Materials that cannot be prepared stop it too.
    said.clear();
    auto h = hooks();
    // The document itself is readable here, so the refusal can only come from this hook.
    h.prepare = [](model::PatternModel&) -> QCoro::Task<bool> { co_return false; };
    EXPECT_EQ(awaitTask(PatternOpenRoad::pushToEditScreen(
                            cloudRecord(QStringLiteral("ok1"), QStringLiteral("Ok")),
                            PatternDataType::listCloudShare, h))
                  .value.value(),
              OpenOutcome::notPrepared);
    // The order differs from the cases above: here the overlay is gone before the error is shown,
    // there the error comes first.
    EXPECT_EQ(said, QStringList({"loading", "dismissed", "error:Data Error"}));
    EXPECT_TRUE(handed.empty());
}

// Crafted template texts: a canvas and then what is asked for.
QByteArray withElements(std::size_t count) {
    // Each element is an empty object, which keeps the text short and lets the number of elements
    // alone decide: 3 gives [{},{},{}] and 0 gives [].
    QByteArray text =
        R"({"version":"1.1.0","canvasInfo":{"width":60.0,"height":40.0},"drawInfo":[)";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",{}" : "{}";
    return text + "]}";
}
// One key the reader does not know, holding lists of zeros.
QByteArray withZeros(std::size_t lists, std::size_t each) {
    // With 2 lists of 3 the value of x is [[0,0,0],[0,0,0]]. The last zero is added apart because
    // it has no comma after it, so each has to be at least 1.
    QByteArray text = R"({"canvasInfo":{"width":60.0,"height":40.0},"drawInfo":[],"x":[)";
    for (std::size_t l = 0; l < lists; ++l) {
        text += l ? ",[" : "[";
        text += QByteArray("0,").repeated(qsizetype(each - 1)) + "0]";
    }
    return text + "]}";
}

// Picture elements each declaring 8000 x 8000 pixels in a header of a few dozen bytes.
QByteArray withPictures(std::size_t count) {
    // Only the declared size is large: 8000 x 8000 is 64,000,000 pixels, the number by which the
    // limit is divided in the test below. Base64 has no character that needs escaping in JSON.
    const QByteArray picture =
        qm::test::pictures::pngDeclaring(qm::test::pictures::palettePicture(), 8000, 8000)
            .toBase64();
    QByteArray text =
        R"({"version":"1.1.0","canvasInfo":{"width":60.0,"height":40.0},"drawInfo":[)";
    for (std::size_t i = 0; i < count; ++i) {
        text += i ? "," : "";
        text += R"({"editType":8,"size":{"width":20.0,"height":20.0},"pictureItem":)"
                R"({"imageModel":{"oriImage":{"imageData":")" +
                picture + R"(","width":"8000","height":"8000","type":"png"}}}})";
    }
    return text + "]}";
}

// A file that cannot be opened gives an empty array. The device is read to its end, so the hash
// covers the whole content.
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// A 50 x 30 mm label with one 40 x 10 mm text element of that content (JSON, quoted).
QByteArray withText(const QByteArray& content) {
    // The content is pasted between the quotes as it stands, so the caller escapes it: the C++
    // literal "\\n" is two bytes here and one line feed once the JSON is read.
    return R"({"version":"1.1.0","canvasInfo":{"size":{"width":50.0,"height":30.0}},)"
           R"("drawInfo":[{"editType":0,"size":{"width":40.0,"height":10.0},"textItem":)"
           R"({"content":")" +
           content + R"(","textStyle":{"fontSize":5.0},"sizeCalcMode":1}}]})";
}
// The same label with `count` such elements of that content, and one more of `last` when it is
// not empty.
QByteArray withTexts(int count, const QByteArray& content, const QByteArray& last = {}) {
    QByteArray elements;
    const QByteArray element =
        R"({"editType":0,"size":{"width":40.0,"height":2.0},"textItem":{"content":")";
    // Commas go between the elements, and the one for last is always written, so last needs a
    // count of at least 1. With count 2 and last "W" there are three elements.
    for (int i = 0; i < count; ++i)
        elements += (i ? "," : "") + element + content + R"(","sizeCalcMode":1}})";
    if (!last.isEmpty()) elements += "," + element + last + R"(","sizeCalcMode":1}})";
    return R"({"version":"1.1.0","canvasInfo":{"size":{"width":50.0,"height":30.0}},)"
           R"("drawInfo":[)" +
           elements + "]}";
}
// The same label with one element of that kind whose payload is that JSON object, with %1 in it
// standing for `text`.
QByteArray withPayload(int editType, const char* key, const char* payload, const QByteArray& text) {
    // The payload is completed first and then set into the document as an object, without quotes
    // around it. The text is not escaped, so it has to be valid inside a JSON string.
    return R"({"version":"1.1.0","canvasInfo":{"size":{"width":50.0,"height":30.0}},)"
           R"("drawInfo":[{"editType":)" +
           QByteArray::number(editType) + R"(,"size":{"width":40.0,"height":10.0},")" + key +
           R"(":)" + QByteArray(payload).replace("%1", text) + "}]}";
}
// Each text an element draws besides a text element's content, as (kind, payload key, payload).
struct DrawnText {
    // Names the case in a failure and also picks the filler: the test looks for "start" and "dash"
    // in it, so rewording an entry can change the text that is tried.
    const char* what;
    int editType;
    const char* key;
    // A JSON object with %1 at the one place where the text under test goes.
    const char* payload;
};
// Every other text of the payload is empty, so that the element holds `text` alone.
constexpr DrawnText kDrawnTexts[] = {
    {"a date's day format", 4, "dateItem", R"({"ymdFormat":"%1","hmsFormat":""})"},
    {"a date's time format", 4, "dateItem", R"({"ymdFormat":"","hmsFormat":"%1"})"},
    {"a serial number's prefix", 3, "serialNumberItem",
     R"({"prefixStr":"%1","suffixStr":"","startNumber":""})"},
    {"a serial number's suffix", 3, "serialNumberItem",
     R"({"prefixStr":"","suffixStr":"%1","startNumber":""})"},
    {"a serial number's start", 3, "serialNumberItem",
     R"({"prefixStr":"","suffixStr":"","startNumber":"%1"})"},
    {"a code's serial prefix", 1, "codeItem",
     R"({"barCodeType":20,"contentType":1,)"
     R"("serialNumberItem":{"prefixStr":"%1","suffixStr":"","startNumber":""}})"},
    {"a code's serial suffix", 2, "codeItem",
     R"({"contentType":1,"serialNumberItem":{"prefixStr":"","suffixStr":"%1","startNumber":""}})"},
    {"a code's serial start", 1, "codeItem",
     R"({"contentType":1,"serialNumberItem":{"prefixStr":"","suffixStr":"","startNumber":"%1"}})"},
    {"a shape's dash pattern", 5, "shapeItem", R"({"isDash":true,"dashValues":"%1"})"},
};
// The texts of four text elements at the limit, the total, and one more element of that
// kind holding `text`.
QByteArray withTextsAndPayload(const DrawnText& d, const QByteArray& text) {
    using Limits = editor::TemplateReadLimits;
    // The division has to leave no remainder for these texts to reach the total exactly. An empty
    // text then keeps the document at the limit, and a single character puts it one past.
    QByteArray doc = withTexts(int(Limits::kMaxTotalTextLength / Limits::kMaxTextLength),
                               QByteArray(Limits::kMaxTextLength, 'W'));
    // Takes off the closing "]}" so that one more element can follow in the same list; the return
    // below closes both again.
    doc.chop(2);
    return doc + R"(,{"editType":)" + QByteArray::number(d.editType) +
           R"(,"size":{"width":40.0,"height":10.0},")" + d.key + R"(":)" +
           QByteArray(d.payload).replace("%1", text) + "}]}";
}
// An empty label of that size (JSON values).
QByteArray withCanvas(const QByteArray& width, const QByteArray& height) {
    // The numbers come as text, so that a value such as 1e308 reaches the reader just as it is
    // written here.
    return R"({"version":"1.1.0","canvasInfo":{"size":{"width":)" + width + R"(,"height":)" +
           height + R"(}},"drawInfo":[]})";
}

const QString kTooLarge = QString::fromLatin1(kTemplateTooLargeText);

// Past a limit the template is refused with its message, quickly (the reading stops at the
// limit), and nothing changes: the file, its row, the cloud cache. At the limits it opens.
TEST_F(OpenRoadTest, TemplatesPastTheReadLimitsAreRefusedAndLeftAsTheyAre) {
    using Limits = editor::TemplateReadLimits;
    struct Case {
        // Not owned: the names built below live in the vector names, which has to outlast the loop
        // over the cases.
        const char* what;
        QByteArray text;  // written over a local template's document
        bool refused;
    };
    // Most limits are tried as a pair, at the limit and just past it. Five lists of kMaxValues / 4
    // make 5/4 of the values allowed. The pictures are counted by whole division, so the first
    // number is the largest that fits and one more goes over.
    std::vector<Case> cases = {
        {"elements at the limit", withElements(Limits::kMaxElements), false},
        {"one element too many", withElements(Limits::kMaxElements + 1), true},
        {"a list at the limit", withZeros(1, Limits::kMaxListLength), false},
        {"one long list", withZeros(1, Limits::kMaxListLength + 1), true},
        {"many lists, too many values", withZeros(5, Limits::kMaxValues / 4), true},
        {"pictures at the limit", withPictures(Limits::kMaxPicturePixels / 64'000'000), false},
        {"one picture too many", withPictures(Limits::kMaxPicturePixels / 64'000'000 + 1), true},
        {"a text at the limit", withText(QByteArray(Limits::kMaxTextLength, 'W')), false},
        {"one character too many", withText(QByteArray(Limits::kMaxTextLength + 1, 'W')), true},
        {"too many line feeds", withText(QByteArray("\\n").repeated(Limits::kMaxTextLength + 1)),
         true},
        {"texts together at the limit",
         withTexts(int(Limits::kMaxTotalTextLength / Limits::kMaxTextLength),
                   QByteArray(Limits::kMaxTextLength, 'W')),
         false},
        {"one character past the texts together",
         withTexts(int(Limits::kMaxTotalTextLength / Limits::kMaxTextLength),
                   QByteArray(Limits::kMaxTextLength, 'W'), "W"),
         true},
        {"a label at the limit", withCanvas("1000.0", "30.0"), false},
        {"a label a little longer", withCanvas("50.0", "1000.5"), true},
        {"a label of 1e308 mm", withCanvas("1e308", "30.0"), true},
        {"a label of minus 1e308 mm", withCanvas("50.0", "-1e308"), true},
    };
    // Every text an element draws is under the same limit, and counts in the one total.
    std::vector<std::string> names;
    // The cases keep c_str() of these strings. If the vector grew, the strings would move, and
    // short ones hold their characters inside themselves, so the pointers would dangle. Nine
    // entries with four cases each need room for 36.
    names.reserve(std::size(kDrawnTexts) * 4);
    for (const DrawnText& d : kDrawnTexts) {
        // A start is a number and a dash pattern a list of numbers: each at its longest is one
        // such text, not a text the reader would take apart.
        const std::string_view what(d.what);
        // Filler that suits the kind of text: digits for a start, "1," for a dash pattern and
        // letters for the rest.
        const QByteArray unit = what.find("start") != std::string_view::npos  ? "0"
                                : what.find("dash") != std::string_view::npos ? "1,"
                                                                              : "W";
        // Repeated by whole division: were the limit 10, "1," would go in five times and fill it
        // exactly. The limit has to be even for that, or the dash pattern would fall one short.
        const QByteArray longest = unit.repeated(Limits::kMaxTextLength / unit.size());
        // The first character of the unit, so that a dash pattern grows by a digit: "1,1," becomes
        // "1,1,1".
        const QByteArray one = unit.left(1);
        // The name is stored first, because the case takes its pointer from the string inside
        // names.
        const auto add = [&](const char* how, QByteArray text, bool refused) {
            names.push_back(std::string(d.what) + how);
            cases.push_back({names.back().c_str(), std::move(text), refused});
        };
        add(" at the limit", withPayload(d.editType, d.key, d.payload, longest), false);
        add(" one character too long", withPayload(d.editType, d.key, d.payload, longest + one),
            true);
        // The same element twice, first empty and then with one character. Alone that character is
        // far below the limit for a text, so the refusal has to come from the total.
        add(" with the texts together at the limit", withTextsAndPayload(d, {}), false);
        add(" one character past the texts together", withTextsAndPayload(d, one), true);
    }
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        said.clear();
        handed.clear();
        const QString id = QStringLiteral("big%1").arg(++n);
        // Makes a row with an ordinary document. Just the file is overwritten next, so the row
        // knows nothing of the new content.
        const auto r = addLocal(id, QStringLiteral("Big"));
        const QString file = base + QLatin1Char('/') + *r.lTemplatePath;
        {
            // The block closes the file, and so writes out what is buffered, before it is hashed
            // and opened for reading.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(c.text), c.text.size());
        }
        const QByteArray before = fileHash(file);
        const auto outcome = open(r, PatternDataType::listLocalMine);
        // Cases within the limits end here; what follows checks that a refusal left things as they
        // were.
        if (!c.refused) {
            EXPECT_EQ(outcome, OpenOutcome::opened);
            EXPECT_EQ(said, QStringList({"loading", "dismissed"}));
            continue;
        }
        EXPECT_EQ(outcome, OpenOutcome::tooLarge);
        EXPECT_EQ(said, QStringList({"loading", "error:" + kTooLarge, "dismissed"}));
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(fileHash(file), before);
        EXPECT_EQ(sql("SELECT count(*) FROM pattern WHERE local_id = '" + id + "';"), "1");
        // A copy of it is refused with the same words and makes nothing.
        said.clear();
        // The copy reports in another order than the open: its overlay is dismissed before the
        // error appears.
        EXPECT_FALSE(awaitTask(PatternManager::copyShowToast(r, services, ui)).value.value());
        EXPECT_EQ(said, QStringList({"loading", "dismissed", "error:" + kTooLarge}));
        // A copy would be called "Big-" and something more. The original is plain "Big" and does
        // not match the pattern.
        EXPECT_EQ(sql("SELECT count(*) FROM pattern WHERE name LIKE 'Big-%';"), "0");
    }

    // A file past the size limit is refused before it is read (a sparse file: no disk used).
    said.clear();
    const auto r = addLocal(QStringLiteral("huge"), QStringLiteral("Huge"));
    const QString file = base + QLatin1Char('/') + *r.lTemplatePath;
    ASSERT_TRUE(QFile::resize(file, Limits::kMaxFileBytes + 1));
    // Size and time of writing stand in for the hash used above, which would have to read the
    // whole file. The time is taken after resize(), which changes it.
    const QDateTime written = QFileInfo(file).lastModified();
    EXPECT_EQ(open(r, PatternDataType::listLocalMine), OpenOutcome::tooLarge);
    EXPECT_EQ(said, QStringList({"loading", "error:" + kTooLarge, "dismissed"}));
    EXPECT_EQ(QFileInfo(file).size(), Limits::kMaxFileBytes + 1);
    EXPECT_EQ(QFileInfo(file).lastModified(), written);

    // From the cloud: refused the same way and not cached, so each open asks again.
    said.clear();
    // The document is a single element past the limit, so the download itself succeeds and the
    // refusal comes from reading it.
    const auto cloudOne = cloudRecord(QStringLiteral("bigc"), QStringLiteral("Big"),
                                      withElements(Limits::kMaxElements + 1));
    EXPECT_EQ(open(cloudOne, PatternDataType::listCloudShare), OpenOutcome::tooLarge);
    EXPECT_EQ(open(cloudOne, PatternDataType::listCloudShare), OpenOutcome::tooLarge);
    EXPECT_EQ(requestsTo(QStringLiteral("/t/bigc.json")), 2);
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/template/could/") +
                               editor::TemplateFiles::couldCacheFileName(*cloudOne.templatePath)));
    // handed was last cleared for the final case of the loop, which is a refused one. A case that
    // opens, added at the very end of the table, would leave an entry here.
    EXPECT_TRUE(handed.empty());
}

// The document is read on a worker: while its file is slow to come (a pipe whose writer waits
// for this thread), the loading overlay is up and the event loop turns. Were the file read on
// this thread, the writer would never be let go and would give up after a minute.
TEST_F(OpenRoadTest, TheWindowRunsWhileATemplateIsRead) {
    const auto r = addLocal(QStringLiteral("slow"), QStringLiteral("Slow"));
    const QString file = base + QLatin1Char('/') + *r.lTemplatePath;
    QByteArray doc;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Kept for the writer, because the file is about to be replaced by the pipe.
        doc = f.readAll();
    }
    ASSERT_TRUE(QFile::remove(file));
    // Opening a pipe for reading blocks until someone opens it for writing. It takes the path of
    // the document, so the reader waits there until the writer thread gets that far.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QSemaphore letGo;
    // Written by the writer thread and read here only after join(), which orders the two; that is
    // why a plain bool will do.
    bool letGoByTheLoop = false;
    // The pipe is opened and written even when the wait runs out, so that a reader stuck in open()
    // is released and the test fails instead of hanging. Closing the file at the end of the lambda
    // gives the reader its end of file.
    std::thread writer([&] {
        letGoByTheLoop = letGo.tryAcquire(1, 60000);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(doc);
    });
    // The open is under way from here on, before the timer is set, so that "loading" can already
    // have been said when the timer fires.
    qm::test::Running<OpenOutcome> opening(
        PatternOpenRoad::pushToEditScreen(r, PatternDataType::listLocalMine, hooks()));
    QStringList saidWhileReading;
    // Fires when the event loop next turns, which happens inside wait() below. The messages are
    // copied before the release, while the document cannot have been read yet.
    QTimer::singleShot(0, [&] {
        saidWhileReading = said;
        letGo.release();
    });
    const auto& result = opening.wait();
    // Has to come before the flag is read, and before the thread object goes: destroying a thread
    // that was not joined ends the program.
    writer.join();
    EXPECT_TRUE(letGoByTheLoop);
    EXPECT_EQ(saidWhileReading, QStringList({"loading"}));
    EXPECT_EQ(result.value, OpenOutcome::opened);
    EXPECT_EQ(said, QStringList({"loading", "dismissed"}));
    EXPECT_EQ(handed.size(), 1u);
}

// By default there are no hits and no known writer, so a case names just what matters to it.
compat::TemplateCompatResult result(TemplateCompatLevel level, QStringList hits = {},
                                    std::optional<QString> writer = std::nullopt) {
    compat::TemplateCompatResult r;
    r.level = level;
    for (const auto& id : hits) {
        compat::TemplateCompatHit hit;
        hit.id = id;
        r.hits << hit;
    }
    r.writerApp = writer;
    return r;
}

TEST(TemplateCompatGateTest, GateTable) {
    const QString tooNew = QStringLiteral(
        "This template was saved by a newer version and cannot be opened correctly.");
    const QString danger = QStringLiteral(
        "This template contains features that this version does not fully support. Please "
        "update to the latest version to use it.");
    const QString mobile = QStringLiteral(
        "This template was saved by a newer version of the mobile app. It cannot be opened here "
        "yet. You can view it in the latest mobile app, or wait for the PC app to update before "
        "opening it.");
    using VR = std::optional<services::VersionCheckResult>;
    // updateCode is 0 in both, so the comparison of latestVersion with the app's 1.2.3 decides:
    // 2.0.0 is newer, 1.2.3 is not.
    const VR newer = services::VersionCheckResult{.updateCode = 0, .latestVersion = "2.0.0"};
    const VR same = services::VersionCheckResult{.updateCode = 0, .latestVersion = "1.2.3"};
    compat::TemplateOpenPolicy own;
    compat::TemplateOpenPolicy shared{.source = compat::TemplateOpenSource::sharedLibrary};
    struct Case {
        const char* what;
        std::optional<compat::TemplateCompatResult> result;
        compat::TemplateOpenPolicy policy;
        VR version;
        int closeWith;  // what the dialog is closed with
        TemplateCompatOpenDecision answer;
        // Compared with what the dialog was given, so an empty value also checks that no dialog
        // came up.
        std::optional<QString> message;  // none: no dialog
        bool offered = false;
    };
    // Level and source decide together: danger opens a shared template read-only without a
    // question but asks for one's own. A structure.unknown hit is refused even at level ok and
    // from the shared library, and Update is not offered although 2.0.0 is out.
    const Case cases[] = {
        {"no result", std::nullopt, own, newer, 0, TemplateCompatOpenDecision::open, {}},
        {"ok",
         result(TemplateCompatLevel::ok),
         own,
         newer,
         0,
         TemplateCompatOpenDecision::open,
         {}},
        {"shared danger opens read-only",
         result(TemplateCompatLevel::danger),
         shared,
         newer,
         0,
         TemplateCompatOpenDecision::openReadOnly,
         {}},
        {"own danger asks, cancelled", result(TemplateCompatLevel::danger), own, newer, 0,
         TemplateCompatOpenDecision::cancel, danger, true},
        {"own danger, update finished", result(TemplateCompatLevel::danger), own, newer, 1,
         TemplateCompatOpenDecision::update, danger, true},
        {"failed version check still offers Update", result(TemplateCompatLevel::blocked), own,
         std::nullopt, 0, TemplateCompatOpenDecision::cancel, tooNew, true},
        {"no newer version: the writer's message",
         result(TemplateCompatLevel::blocked, {}, QStringLiteral("label")), own, same, 0,
         TemplateCompatOpenDecision::cancel, mobile, false},
        {"foreign document", result(TemplateCompatLevel::ok, {"structure.unknown"}), shared, newer,
         0, TemplateCompatOpenDecision::cancel, tooNew, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty unless showGate runs, which is how a case without a dialog is told from one
        // with the wrong message.
        std::optional<QString> shown;
        bool offered = false;
        TemplateCompatGateUi ui;
        ui.appVersion = [] { return QStringLiteral("1.2.3"); };
        ui.checkVersion = [v = c.version]() -> QCoro::Task<VR> { co_return v; };
        // Closes with the number of the case, as the user would: 0 leaves the template unopened, 1
        // says that the update was finished.
        ui.showGate = [&, close = c.closeWith](
                          QString m, bool offer,
                          TemplateCompatGateUi::UpdateAction) -> QCoro::Task<int> {
            shown = m;
            offered = offer;
            co_return close;
        };
        const auto answer =
            awaitTask(TemplateCompatGate::check(c.result, c.policy, ui)).value.value();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(shown, c.message);
        EXPECT_EQ(offered, c.offered);
    }
}

TEST(TemplateCompatGateTest, UpdateAvailabilityAndTheUpdateRoad) {
    using VR = services::VersionCheckResult;
    // A failed check gives unknown, not none. The gate treats the two differently: it still offers
    // Update after a failed check, as the table above shows.
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(std::nullopt, "1.0.0"),
              TemplateCompatUpdateAvailability::unknown);
    // updateCode 1 is enough by itself, with no version given; with the code left out, the
    // versions are compared.
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VR{.updateCode = 1}, "1.0.0"),
              TemplateCompatUpdateAvailability::available);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VR{.latestVersion = "1.0.1"}, "1.0.0"),
              TemplateCompatUpdateAvailability::available);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VR{.latestVersion = "1.0.0"}, "1.0.0"),
              TemplateCompatUpdateAvailability::none);

    // "Update" runs the update road while the dialog stays open; its end closes it with 1.
    struct Case {
        const char* what;
        // The gate asks first, to decide whether to offer Update, and the update road asks again.
        // The first answer has updateCode 1 in each case, so the dialog always makes the offer and
        // the second answer makes the difference.
        std::vector<std::optional<VR>> checks;  // the answers of successive version checks
        QString url;
        QStringList toasts;
        bool downloaded;
    };
    const Case cases[] = {
        {"check fails",
         {VR{.updateCode = 1}, std::nullopt},
         "x",
         {"warning:Failed to check for updates"},
         false},
        {"already newest",
         {VR{.updateCode = 1}, VR{.latestVersion = "1.2.3"}},
         "x",
         {"success:Already the latest version"},
         false},
        {"no address",
         {VR{.updateCode = 1}, VR{.updateCode = 1}},
         "  ",
         {"warning:Failed to check for updates"},
         false},
        {"downloads",
         {VR{.updateCode = 1}, VR{.updateCode = 1}},
         " https://dl.example/q.exe ",
         {},
         true},
    };
    compat::TemplateCompatResult r;
    r.level = TemplateCompatLevel::danger;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList toasts;
        std::optional<QString> downloadedFrom;
        std::size_t check = 0;
        TemplateCompatGateUi ui;
        ui.appVersion = [] { return QStringLiteral("1.2.3"); };
        ui.checkVersion = [&]() -> QCoro::Task<std::optional<VR>> {
            // The index stops at the last answer, so a further check would get that one again
            // instead of running past the end.
            auto v = c.checks.at(std::min(check++, c.checks.size() - 1));
            // An address made of blanks is still put in, so that the update road itself has to
            // find it unusable.
            if (v && c.url.size()) v->downloadUrl = c.url;
            co_return v;
        };
        ui.warningToast = [&](const QString& k) { toasts << "warning:" + k; };
        ui.successToast = [&](const QString& k) { toasts << "success:" + k; };
        // Reports the end at once. The address recorded is the one passed on by the update road,
        // checked below to have lost the blanks around it.
        ui.downloadAndPromptClose = [&](QString url,
                                        std::function<void()> onDone) -> QCoro::Task<void> {
            downloadedFrom = url;
            onDone();
            co_return;
        };
        ui.showGate = [&](QString, bool offer,
                          TemplateCompatGateUi::UpdateAction onUpdate) -> QCoro::Task<int> {
            EXPECT_TRUE(offer);
            int closed = 0;
            onUpdate([&closed] { closed = 1; });
            co_return closed;
        };
        const auto answer =
            awaitTask(TemplateCompatGate::check(r, compat::TemplateOpenPolicy{}, ui)).value.value();
        EXPECT_EQ(toasts, c.toasts);
        EXPECT_EQ(downloadedFrom.has_value(), c.downloaded);
        EXPECT_EQ(downloadedFrom.value_or(QString()),
                  c.downloaded ? QStringLiteral("https://dl.example/q.exe") : QString());
        EXPECT_EQ(answer, c.downloaded ? TemplateCompatOpenDecision::update
                                       : TemplateCompatOpenDecision::cancel);
    }
}

TEST_F(OpenRoadTest, RefusedByTheGateOpensNothing) {
    // A document written by a much newer reader, opened from the user's own list.
    Json doc = document().toJson();
    // Both fields are raised, so the document asks for a reader of 99.0.0 and also says it was
    // written by one.
    doc["minReaderVersion"] = "99.0.0";
    doc["version"] = "99.0.0";
    auto r = cloudRecord(QStringLiteral("new1"), QStringLiteral("Future"),
                         QByteArray::fromStdString(doc.dump()));
    const auto inspected = compat::TemplateCompat::inspect(doc);
    // Makes sure that the document is one the strict rule stops; otherwise the refusal below would
    // prove nothing about the gate.
    ASSERT_NE(compat::TemplateCompatDecision::resolve(inspected,
                                                      compat::TemplateCompatEnforcement::strict),
              compat::TemplateCompatGateDecision::open);
    EXPECT_EQ(open(r, PatternDataType::listCloudMine), OpenOutcome::refused);
    // Exactly one dialog was shown. The stub closed it with 0, and that answer is what refused the
    // open.
    EXPECT_EQ(gates.size(), 1);
    EXPECT_TRUE(handed.empty());
}

}  // namespace
}  // namespace qm::library::test
