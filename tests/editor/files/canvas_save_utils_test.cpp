// Saving a tab: the template's folder, its files and row, save-as, failed writes, one save
// at a time, and the upload the fake cloud receives.

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

#include "foundation/async/clock.h"
#include "foundation/async/pending.h"
#include "save_test_support.h"
#include "support/full_disk.h"
#include "support/python_json.h"

namespace qm::editor::test {
namespace {

using qm::test::sqlite3;

// Drives the save code of an editor tab and checks what it leaves in the template folder, the
// pattern table, the tab's record and the cloud's request list. A test opens a tab, edits it
// through dm(), runs a task of su() and compares the fixture's logs, such as toasts, loading and
// sheets. Other fixture fields are inputs, such as nameAnswer, thumbnail and beforeThumbnail, and
// have to be set before the save that reads them. Tests of overlapping or interrupted saves park
// the task on a Pending in the thumbnail step and complete it once the disturbance is in place.
QStringList fieldNames(const qm::test::RecordedRequest& r) {
    QStringList names;
    for (const auto& p : r.formParts()) names << p.name;
    return names;
}

// The result points into parts, so it holds just as long as that vector does; callers that look up
// several fields keep formParts() in a local first. An absent name gives null, which the tests use
// to prove that no id was sent. With a repeated name the first one wins.
const qm::test::FormPart* part(const std::vector<qm::test::FormPart>& parts, const QString& n) {
    for (const auto& p : parts) {
        if (p.name == n) return &p;
    }
    return nullptr;
}

// A first save has to agree in four places: the folder on disk, the database row, the messages
// shown and the record kept by the tab. The folder name is the key that ties them together.
TEST_F(SaveTest, FirstSaveCreatesTheFolderFilesAndRow) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));

    const QStringList folders = templateFolders();
    ASSERT_EQ(folders.size(), 1);
    const QString id = folders[0];
    // The pattern is that of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b. Save-as and copies use a number of 13 or more digits instead.
    EXPECT_TRUE(
        QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
            .match(id)
            .hasMatch())
        << id.toStdString();
    EXPECT_EQ(read("template/" + id + "/pattern_pic.png"), thumbnail);
    // Python's reader sees the label and its one element.
    EXPECT_EQ(qm::test::runPythonOnJson(
                  read("template/" + id + "/pattern_data.json"),
                  "import json,sys\nd=json.load(sys.stdin)\n"
                  "s=d['canvasInfo']['size']\nprint(s['width'], s['height'], len(d['drawInfo']))"),
              "60.0 40.0 1");
    // The paths are stored relative to the base folder. The last column, id, holds the cloud's id,
    // so c1 there shows that the row was written again after the upload was answered.
    EXPECT_EQ(
        sqlite3(db(),
                "SELECT local_id, name, type, l_template_path, l_image_path, id "
                "FROM pattern;"),
        QString("%1|Jar|0|template/%1/pattern_data.json|template/%1/pattern_pic.png|c1").arg(id));
    EXPECT_EQ(toasts, QStringList{"success:Save Successful"});
    // The overlay is opened once and closed once; a second entry of either kind would make the
    // list longer and fail here.
    EXPECT_EQ(loading, (QStringList{"Saving", "closed"}));
    // the tab now holds the cloud's record and counts as unchanged
    EXPECT_EQ(su().patternDataModel.cloudId, "c1");
    // The tab takes over the new folder's id, which is what makes the next save write to the same
    // folder.
    EXPECT_EQ(su().patternDataModel.localId, id);
    EXPECT_TRUE(su().isNoChange());
}

// Two saves in a row without an edit between them: both upload, and the difference between the two
// forms is what tells the cloud whether to add or replace.
TEST_F(SaveTest, UploadFormCarriesTheFilesAndTheCloudId) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::circle);
    run(su().save(true, SaveActionType::save));
    run(su().save(true, SaveActionType::save));
    ASSERT_EQ(uploads().size(), 2);
    const auto& first = cloud->requests[0];
    // Compares the whole list, order included. It has no id field, because the tab has no cloud id
    // until this first upload is answered.
    EXPECT_EQ(fieldNames(first),
              (QStringList{"width", "height", "name", "shapeType", "appVersion", "version",
                           "minReaderVersion", "requiredFeatures", "writerApp", "thumbnail",
                           "templateFile", "deviceId", "commonTemplateId"}));
    const auto parts = first.formParts();
    EXPECT_EQ(part(parts, "width")->body, "60.0");
    EXPECT_EQ(part(parts, "name")->body, "Jar");
    EXPECT_EQ(part(parts, "thumbnail")->fileName, "canvasThumbnail.png");
    EXPECT_EQ(part(parts, "thumbnail")->body, thumbnail);
    EXPECT_EQ(part(parts, "templateFile")->fileName, "templateFile.qd");
    EXPECT_EQ(qm::test::runPythonOnJson(part(parts, "templateFile")->body,
                                        "import json,sys\nd=json.load(sys.stdin)\n"
                                        "print(d['drawInfo'][0]['shapeItem']['shapeType'])"),
              "3");
    EXPECT_EQ(part(parts, "deviceId")->body, "dev-uuid-1");
    // the second save replaces the cloud's copy
    const auto second = cloud->requests[1].formParts();
    // Checked with ASSERT because the next line follows the pointer, and part() gives null when
    // the field is absent.
    ASSERT_TRUE(part(second, "id"));
    EXPECT_EQ(part(second, "id")->body, "c1");
    // Still one folder after two saves: the second one reused the local id kept in the tab.
    EXPECT_EQ(templateFolders().size(), 1);
}

TEST_F(SaveTest, SaveAsMakesANewTemplateAndLeavesTheOldOne) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    const QString oldId = su().patternDataModel.localId;
    const QByteArray oldDoc = read("template/" + oldId + "/pattern_data.json");

    // Edited after the first save, so the two templates must differ: the old document keeps one
    // element and the new one holds two. Had save-as written to the old folder, the comparison
    // with oldDoc would fail.
    dm().putDrawShape(model::ShapeType::triangle);
    nameAnswer = "Jar copy";
    // Afterwards the tab belongs to the new template, which is why newId is read from the same
    // patternDataModel as oldId was.
    run(su().saveAs());
    const QString newId = su().patternDataModel.localId;
    EXPECT_TRUE(QRegularExpression("^[0-9]{13,}$").match(newId).hasMatch()) << newId.toStdString();
    EXPECT_EQ(read("template/" + oldId + "/pattern_data.json"), oldDoc);
    EXPECT_EQ(sqlite3(db(), "SELECT name FROM pattern ORDER BY l_create_timestamp;"),
              "Jar\nJar copy");
    const auto parts = cloud->requests.back().formParts();
    // Without an id the upload cannot replace the cloud's copy of the first template.
    EXPECT_FALSE(part(parts, "id"));
    EXPECT_EQ(part(parts, "name")->body, "Jar copy");
    EXPECT_EQ(
        qm::test::runPythonOnJson(read("template/" + newId + "/pattern_data.json"),
                                  "import json,sys\nprint(len(json.load(sys.stdin)['drawInfo']))"),
        "2");
}

// Breaks the local save at two points, first while the document is written and then at the
// database row. In both cases the user gets an error, the overlay closes, and the tab keeps its
// old record and its unsaved state.
TEST_F(SaveTest, FailedWritesKeepTheOldFilesAndTheTabChanged) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    const QString id = su().patternDataModel.localId;
    const QByteArray oldDoc = read("template/" + id + "/pattern_data.json");
    // A full copy of the record, taken after the good save; a failed save must not leave even one
    // changed field in the tab.
    const auto oldRecord = su().patternDataModel;
    const int uploadsBefore = uploads().size();

    struct Case {
        const char* name;
        bool failDocument;
        bool failRow;
    } cases[] = {{"document write", true, false}, {"database write", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        dm().putDrawShape(model::ShapeType::ellipse);
        // Stands in for the step that puts bytes into the QSaveFile. Returning false for the
        // document alone lets the picture be written, so the test can tell whether a picture
        // without its document is kept. Other files must be written and flushed in full to count
        // as a success.
        files->writer = [&c](QSaveFile& f, const QByteArray& bytes) {
            if (c.failDocument && f.fileName().endsWith("pattern_data.json")) return false;
            return f.write(bytes) == bytes.size() && f.flush();
        };
        // Answers for the database: false in the second case, after the document and the picture
        // were written without trouble.
        saveRecordOverride = [&c](core::PatternData) -> QCoro::Task<bool> { co_return !c.failRow; };
        // Differs from the picture of the good save, so a replaced pattern_pic.png would show. The
        // length is given because the bytes are data, not text.
        thumbnail = QByteArray("\x89PNG newer", 10);
        run(su().save(true, SaveActionType::save));
        EXPECT_EQ(toasts, QStringList{"error:Save Failed"});
        EXPECT_EQ(loading.last(), "closed");
        EXPECT_EQ(su().patternDataModel, oldRecord);
        EXPECT_FALSE(su().isNoChange());
        if (c.failDocument) {
            // neither file was replaced
            EXPECT_EQ(read("template/" + id + "/pattern_data.json"), oldDoc);
            EXPECT_EQ(read("template/" + id + "/pattern_pic.png"),
                      QByteArray("\x89PNG thumbnail", 14));
        }
        // closing asks instead of dropping the edit
        const int before = sheets;
        // The failed save left the tab changed, so a closing save has to put up the sheet once
        // more. The counter is compared with its earlier value because it runs on over both cases.
        run(su().save(true, SaveActionType::backSave));
        EXPECT_EQ(sheets, before + 1);
        EXPECT_EQ(closed, 0);
    }
    // Covers both rounds: when the local part fails, the save ends before the upload.
    EXPECT_EQ(uploads().size(), uploadsBefore);
}

// A label whose texts reach the limits saves and opens again whole; one character past them
// and nothing is written: the save says it failed and the saved template stays as it was.
TEST_F(SaveTest, TextsAtTheLimitsSaveAndOpenAgain) {
    using Limits = TemplateReadLimits;
    // Builds a text element whose number goes into both its id and its vertical position, so that
    // elements from different calls stay apart: number 0 sits at y 1, number 1 at y 2.
    auto text = [](const QString& content, int n) {
        model::DrawAttributeItem e;
        e.id = QStringLiteral("text%1").arg(n);
        e.editType = model::EditType::text;
        e.origin = QPointF(1, 1 + n);
        e.size = QSizeF(40, 8);
        model::KELTextItem t;
        t.content = content;
        t.sizeCalcMode = model::TextCalcMode::scaled;
        e.textItem = t;
        return e;
    };
    const QString longest(Limits::kMaxTextLength, QLatin1Char('W'));
    // The division below has to come out even. With a remainder the elements would hold less than
    // the total limit, and the one extra character later on would still fit.
    static_assert(Limits::kMaxTotalTextLength % Limits::kMaxTextLength == 0);
    model::PatternModel doc;
    for (int i = 0; i < int(Limits::kMaxTotalTextLength / Limits::kMaxTextLength); ++i)
        doc.drawInfo.append(text(longest, i));
    openTab(EnterEditType::create, doc);
    // Gives the tab an edit to save without adding to the amount of text.
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    ASSERT_EQ(toasts, QStringList{"success:Save Successful"});
    const QString file = "template/" + su().patternDataModel.localId + "/pattern_data.json";
    const QByteArray saved = read(file);
    const model::PatternModel again = TemplateFiles::readDocument(saved, std::nullopt);
    int whole = 0;
    // Adds 1 for each element whose text came back unshortened. The rectangle has no such text and
    // adds 0, so the sum must equal the number of texts put in.
    for (const auto& e : again.drawInfo) whole += e.textItem && e.textItem->content == longest;
    EXPECT_EQ(whole, int(doc.drawInfo.size()));

    toasts.clear();
    // This text is far below the limit for a single text; it is the total, already reached
    // exactly, that it exceeds by one character.
    dm().putDrawItem(text(QStringLiteral("W"), 99));
    run(su().save(true, SaveActionType::save));
    EXPECT_EQ(toasts, QStringList{"error:Save Failed"});
    // Byte for byte the earlier document, so the refusal comes before the file is replaced.
    EXPECT_EQ(read(file), saved);
    EXPECT_FALSE(su().isNoChange());
}

TEST_F(SaveTest, AFullDiskLeavesTheSavedTemplateWhole) {
    qm::test::FullDisk disk(512);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    // The save code and the fixture's own reads must look at the same place, so files and base
    // move to the small disk together, before the tab is opened.
    files = std::make_shared<TemplateFiles>(disk.path());
    base = disk.path();
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    ASSERT_EQ(toasts, QStringList{"success:Save Successful"});
    const QString id = su().patternDataModel.localId;
    const QByteArray oldDoc = read("template/" + id + "/pattern_data.json");
    ASSERT_FALSE(oldDoc.isEmpty());

    // A label large enough that its document cannot fit in what is left.
    for (int i = 0; i < 400; ++i) dm().putDrawShape(model::ShapeType::ellipse);
    thumbnail = QByteArray(8 * 1024, 'p');
    // Has to follow the first save, which needs room to succeed and supplies the old files that
    // the second one must leave alone.
    disk.fill();
    toasts.clear();
    run(su().save(true, SaveActionType::save));
    EXPECT_EQ(toasts, QStringList{"error:Save Failed"});
    EXPECT_EQ(read("template/" + id + "/pattern_data.json"), oldDoc);
    EXPECT_EQ(read("template/" + id + "/pattern_pic.png"), QByteArray("\x89PNG thumbnail", 14));
    // The exact list also rules out leftovers: QSaveFile writes to a temporary file beside the
    // target and must remove it when the save is given up.
    EXPECT_EQ(QDir(disk.path() + "/template/" + id).entryList(QDir::Files),
              (QStringList{"pattern_data.json", "pattern_pic.png"}));
    disk.release();
}

TEST_F(SaveTest, TwoSavesAtOnceWriteOnce) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    Pending<> rendered;
    // Holds the first save in its thumbnail step, with its overlay up and its files not yet
    // written, so that the second one arrives in the middle of it.
    beforeThumbnail = [&]() -> QCoro::Task<void> { co_await rendered; };
    qm::test::Running<bool> a(finished(su().save(true, SaveActionType::save)));
    qm::test::Running<bool> b(finished(su().save(true, SaveActionType::save)));
    EXPECT_TRUE(b.finished());  // refused at once
    rendered.complete();
    ASSERT_TRUE(a.wait().value);
    EXPECT_EQ(records, 2);  // the row, then the cloud's answer
    EXPECT_EQ(uploads().size(), 1);
    // One folder, one upload and one message: the refused save leaves no trace, not even a toast.
    EXPECT_EQ(templateFolders().size(), 1);
    EXPECT_EQ(toasts, QStringList{"success:Save Successful"});
}

// The save has already begun when its document disappears. It has to notice this after the
// thumbnail step and give up, instead of storing a label it can no longer read.
TEST_F(SaveTest, ATabWhoseModelGoesMidSaveStoresNothingAndDropsTheOverlay) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    Pending<> rendered;
    beforeThumbnail = [&]() -> QCoro::Task<void> { co_await rendered; };
    qm::test::Running<bool> saving(finished(su().save(true, SaveActionType::save)));
    // Takes away the shared model alone. The save utility stays, so su() can still be asked below
    // whether it is saving.
    CanvasStateShareDrawManager::remove(tabId);
    rendered.complete();
    ASSERT_TRUE(saving.wait().value);
    EXPECT_EQ(loading, (QStringList{"Saving", "closed"}));
    EXPECT_TRUE(templateFolders().isEmpty());
    EXPECT_FALSE(su().isSaving());
}

// Closing the tab removes its save utility too; a save that was running still ends, stores
// nothing and takes its overlay away.
TEST_F(SaveTest, ATabClosedMidSaveDropsTheOverlay) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    Pending<> rendered;
    beforeThumbnail = [&]() -> QCoro::Task<void> { co_await rendered; };
    qm::test::Running<bool> saving(finished(su().save(true, SaveActionType::save)));
    // Goes further than removing the model: the running task now has to finish although the
    // utility that started it can no longer be found.
    closeTab();
    EXPECT_EQ(CanvasSaveUtils::find(tabId), nullptr);
    rendered.complete();
    ASSERT_TRUE(saving.wait().value);
    EXPECT_EQ(loading, (QStringList{"Saving", "closed"}));
    EXPECT_TRUE(templateFolders().isEmpty());
    // Asked again after the end, since a task that looks its utility up in passing could have
    // created it anew.
    EXPECT_EQ(CanvasSaveUtils::find(tabId), nullptr);
}

TEST_F(SaveTest, AFailedUploadLeavesTheLocalSaveAndSaysSo) {
    // The error comes in the JSON body's code, and its msg is what the user gets to see.
    cloud->answerJson("POST", "/printer/template/addUserTemplate",
                      R"({"code":500,"msg":"quota reached"})");
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    // The order shows that the save waits for the upload before it reports: first the cloud's own
    // words, then the success of the local part.
    EXPECT_EQ(toasts, (QStringList{"error:quota reached", "success:Save Successful"}));
    // One row with an empty id: the template is stored locally and has no cloud id.
    EXPECT_EQ(sqlite3(db(), "SELECT count(*), max(id) FROM pattern;"), "1|");
    EXPECT_EQ(templateFolders().size(), 1);
}

// A table of ways to leave a tab. An untouched tab closes without a question. An edited new label
// brings up the first-save question, an edited local template the save sheet, and a read-only one
// closes without either.
TEST_F(SaveTest, ClosingATab) {
    using Choice = SaveSheetChoice;
    struct Case {
        const char* name;
        EnterEditType type;
        bool element;
        bool readOnly;
        Choice answer;  // to the first-save question or the save sheet
        int wantClosed;
        int wantQuestions;  // first-save questions
        int wantSheets;
        int wantFolders;
    } cases[] = {
        {"new and empty", EnterEditType::create, false, false, Choice::dismissed, 1, 0, 0, 0},
        {"new, do not save", EnterEditType::create, true, false, Choice::doNotSave, 1, 1, 0, 0},
        // Cancel (or any other way out) keeps the label and writes nothing.
        {"new, cancelled", EnterEditType::create, true, false, Choice::dismissed, 0, 1, 0, 0},
        {"new, saved", EnterEditType::create, true, false, Choice::save, 1, 1, 0, 1},
        {"local template unchanged", EnterEditType::localMinePattern, false, false,
         Choice::dismissed, 1, 0, 0, 0},
        {"local template edited, sheet closed", EnterEditType::localMinePattern, true, false,
         Choice::dismissed, 0, 0, 1, 0},
        {"local template edited, do not save", EnterEditType::localMinePattern, true, false,
         Choice::doNotSave, 1, 0, 1, 0},
        {"local template edited, saved", EnterEditType::localMinePattern, true, false, Choice::save,
         1, 0, 1, 1},
        {"read-only template edited", EnterEditType::sharePattern, true, true, Choice::dismissed, 1,
         0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one tab id and one base folder, so the previous tab and its saved
        // templates have to go first; otherwise wantFolders would also count folders of earlier
        // rounds.
        closeTab();
        QDir(base + "/template").removeRecursively();
        closed = sheets = firstSaveQuestions = 0;
        toasts.clear();
        // Both questions get the same answer; the two counters tell which of them was really
        // asked.
        firstSaveAnswer = sheetAnswer = c.answer;
        model::PatternModel doc;
        if (c.readOnly) {
            doc.writeCompat =
                compat::TemplateCompatResult{.level = compat::TemplateCompatLevel::blocked};
        }
        core::PatternData record;
        // Gives the tab a local id but no folder on disk. In the case "local template edited,
        // saved" the one folder expected is therefore the work of this save.
        if (c.type != EnterEditType::create) record.localId = "L1", record.name = "Old";
        openTab(c.type, doc, record);
        // A read-only tab refuses edits, so its document is changed as if by a later format.
        if (c.element && !c.readOnly) dm().putDrawShape(model::ShapeType::rectangle);
        run(su().save(dm().canSave(), SaveActionType::backSave));
        EXPECT_EQ(closed, c.wantClosed);
        // The request flag has to agree with the close callback: set when the tab closed, unset
        // when the user chose to stay.
        EXPECT_EQ(su().closeRequested(), c.wantClosed == 1);
        EXPECT_EQ(firstSaveQuestions, c.wantQuestions);
        EXPECT_EQ(sheets, c.wantSheets);
        EXPECT_EQ(templateFolders().size(), c.wantFolders);
        // Leaving a read-only tab is no attempt to save it, so the warning of an explicit save
        // must not appear.
        EXPECT_FALSE(toasts.contains("warning:This template is read-only and cannot be saved."));
    }
}

TEST_F(SaveTest, ReadOnlyTabRefusesSaveAndSaveAs) {
    model::PatternModel doc;
    doc.writeCompat = compat::TemplateCompatResult{.level = compat::TemplateCompatLevel::danger};
    openTab(EnterEditType::sharePattern, doc);
    // Passing true says that saving is allowed, yet the save still refuses because of the
    // document's own compatibility result.
    run(su().save(true, SaveActionType::save));
    run(su().saveAs());
    EXPECT_EQ(toasts, (QStringList{"warning:This template is read-only and cannot be saved.",
                                   "warning:This template is read-only and cannot be saved."}));
    EXPECT_TRUE(templateFolders().isEmpty());
}

TEST_F(SaveTest, NoNameSavesNothingSilently) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    // No value means that the name question was left without an answer, which counts as a change
    // of mind and not as an error.
    nameAnswer = std::nullopt;
    run(su().save(true, SaveActionType::save));
    EXPECT_TRUE(toasts.isEmpty());
    // Not even an opened and closed overlay: the name is asked for before the overlay goes up.
    EXPECT_TRUE(loading.isEmpty());
    EXPECT_TRUE(templateFolders().isEmpty());
}

// Copies a saved template twice, once online and once offline. Both copies get a folder and a row
// of their own; the connection decides about the upload and the cloud id.
TEST_F(SaveTest, CopyOfATemplateIsANewLocalTemplateUploadedWhenOnline) {
    openTab(EnterEditType::create);
    dm().putDrawShape(model::ShapeType::rectangle);
    run(su().save(true, SaveActionType::save));
    const core::PatternData source = su().patternDataModel;
    const model::PatternModel doc = dm().patternModel();
    struct Case {
        bool online;
        QString wantCloudId;
        int wantUploads;
    } cases[] = {{true, "c1", 1}, {false, "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.online);
        const int uploadsBefore = uploads().size();
        // A copy, so the connection answer set below does not reach the tab's own services.
        SaveServices services = su().services;
        services.connected = [&c]() -> QCoro::Task<bool> { co_return bool(c.online); };
        int overlayClosed = 0;
        const auto copy = qm::test::awaitTask(SavePatternUtils::saveLocalFile(
            thumbnail, doc, source, services, {}, [&] { ++overlayClosed; }));
        // Two layers: the outer value says that the task ended, the inner one that it produced a
        // record.
        ASSERT_TRUE(copy.value && *copy.value);
        const core::PatternData& r = **copy.value;
        EXPECT_NE(r.localId, source.localId);
        EXPECT_TRUE(QRegularExpression("^[0-9]{13,}$").match(r.localId).hasMatch());
        EXPECT_EQ(r.name, source.name);
        EXPECT_EQ(r.cloudId, c.wantCloudId);
        EXPECT_EQ(uploads().size() - uploadsBefore, c.wantUploads);
        // The callback belongs to the upload: called once online, not at all offline, where no
        // overlay needs closing.
        EXPECT_EQ(overlayClosed, c.wantUploads);
        if (c.wantUploads) {
            EXPECT_FALSE(part(cloud->requests.back().formParts(), "id"));
        }
        // the same label; only the document's own stamps may differ
        EXPECT_EQ(qm::test::runPythonOnJson(
                      "[" + read(*r.lTemplatePath) + "," + read(*source.lTemplatePath) + "]",
                      "import json,sys\nd=json.load(sys.stdin)\n"
                      "print(d[0]['drawInfo']==d[1]['drawInfo'] and "
                      "d[0]['canvasInfo']==d[1]['canvasInfo'])"),
                  "True");
        EXPECT_EQ(
            sqlite3(
                db(),
                QString("SELECT name, type FROM pattern WHERE local_id = '%1';").arg(r.localId)),
            "Jar|0");
    }
}

// A 20 by 10 background in a turned view has to end up as 10 by 20 in the file, because the save
// turns the view back to 0 and bakes the turn into the picture.
TEST_F(SaveTest, ATurnedCanvasIsSavedUprightWithItsBackgroundTurned) {
    QImage bg(20, 10, QImage::Format_RGB32);
    bg.fill(Qt::white);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    bg.save(&buf, "PNG");
    model::PatternModel doc;
    doc.canvasInfo.size = QSizeF(60, 40);
    doc.canvasInfo.bgImageDate = png;
    openTab(EnterEditType::create, doc);
    EditSaveTemplateState::state(tabId).canvasInfo.bgImageDate = png;
    dm().putDrawShape(model::ShapeType::rectangle);
    dm().canvasState().invertCanvasRotateDirection();

    FakeClock clock;
    // From here on time moves by advanceMs alone, so the pause between turning the view back and
    // drawing the thumbnail can be observed without a race.
    Clock::Override use(clock);
    int thumbnails = 0;
    beforeThumbnail = [&]() -> QCoro::Task<void> {
        ++thumbnails;
        co_return;
    };
    qm::test::Running<bool> saving(finished(su().save(true, SaveActionType::save)));
    // One active timer means that the save has reached its pause; advancing the clock earlier
    // would leave the timer waiting.
    ASSERT_TRUE(qm::test::pumpUntil([&] { return clock.activeTimerCount() == 1; }));
    EXPECT_EQ(thumbnails, 0);  // the view settles first
    EXPECT_EQ(dm().canvasState().canvasRotateDirection(), 0);
    clock.advanceMs(200);
    ASSERT_TRUE(saving.wait().value);
    EXPECT_EQ(thumbnails, 1);
    const QString id = su().patternDataModel.localId;
    // In a PNG the width and the height are two big-endian 32-bit numbers at bytes 16 to 23, after
    // the signature and the header chunk's length and name. The script prints them in that order.
    EXPECT_EQ(qm::test::runPythonOnJson(read("template/" + id + "/pattern_data.json"),
                                        "import json,sys,base64,struct\nd=json.load(sys.stdin)\n"
                                        "b=base64.b64decode(d['canvasInfo']['bgImageDate'])\n"
                                        "print(*struct.unpack('>II', b[16:24]))"),
              "10 20");
}

}  // namespace
}  // namespace qm::editor::test
