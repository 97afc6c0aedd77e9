/*
 * Tests the folder cache that keeps printer templates as JSON files and feeds them back into the
 * registry. Saving turns a list into one file for each customer name, under a hashed file name,
 * and clears out what is not in the list; reading goes through the folder and returns what parses
 * as a template. The last test runs the whole path: save, fill the registry with the host's
 * models, then merge the cache over them. The fixture gives each test its own temporary folder and
 * empties the shared registry at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ribbonjet/printer_info_template/printer_template_cache.h"
#include "ribbonjet/printer_info_template/printer_templates_util.h"
#include "support/await_task.h"

using namespace rj::templates;
using namespace rj::models;
using qm::Json;
using LSP = LocalSupportPrinter;

namespace {

// Sets dotsPerMM too, to 8 unless told otherwise and whatever the model had, so a test can tell
// two templates of one customer name apart by it.
PrinterInfoTemplatePtr renamed(LSP model, const char* customerName, int dotsPerMM = 8) {
    Json j = qm::json::parse(LocalSupportPrinterExt::templateJson(model));
    j["customerName"] = customerName;
    j["dotsPerMM"] = dotsPerMM;
    return std::make_shared<const BasePrinterInfoTemplate>(BasePrinterInfoTemplate::fromJson(j));
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // In a helper, a failed ASSERT returns from the helper only; the test that called it carries
    // on with the failure recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Hidden files are listed as well, so a leftover file with a leading dot would show up in the
// count.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Takes the cache and the list by value, so the coroutine owns both for as long as it is
// suspended. An exception from the save passes through the co_await to whoever awaits this task;
// true just gives success a value.
QCoro::Task<bool> saved(PrinterTemplateCache cache, std::vector<PrinterInfoTemplatePtr> list) {
    // Built before the co_await: this compiler destroys temporaries made inside one twice.
    auto saving = cache.save(std::move(list));
    co_await std::move(saving);
    co_return true;
}

class TemplateCacheTest : public ::testing::Test {
protected:
    void TearDown() override { PrinterTemplatesUtil::clear(); }
    QTemporaryDir dir_;
};

}  // namespace

TEST_F(TemplateCacheTest, FileNamesAreHashesOfTheCustomerName) {
    // SHA-256 has 256 bits, which make 64 hex digits, so a name of 5000 characters, an empty one
    // and one with path separators give file names of the same length and form.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}\\.conf$"));
    for (const QString& name :
         {QStringLiteral("KA21"), QStringLiteral("machine : KP53"), QStringLiteral("../../evil"),
          QStringLiteral("a/b\\c"), QStringLiteral(""), QString(5000, QLatin1Char('x'))}) {
        EXPECT_TRUE(form.match(PrinterTemplateCache::fileNameFor(name)).hasMatch())
            << name.left(20).toStdString();
    }
    // Python's hashlib gives the SHA-256 of "KA21" as this.
    EXPECT_EQ(
        PrinterTemplateCache::fileNameFor(QStringLiteral("KA21")),
        QStringLiteral("a8db2915b77e95699d58f5bc4e57ec0ae426710c74b5622c58530c5f21588445.conf"));
}

TEST_F(TemplateCacheTest, SavingKeepsExactlyTheListAndReadingGivesItBack) {
    const PrinterTemplateCache cache(dir_.path());
    write(dir_.filePath(QStringLiteral("stale.conf")), "{}");
    // Four entries make two files: the null is skipped, and the two KD11 share a file name, so the
    // later one with 12 dots stays. The file written beforehand is not in the list and has to go.
    cache.saveAll({renamed(LSP::KA21, "../../outside"), renamed(LSP::KD11, "KD11", 8),
                   renamed(LSP::KD11, "KD11", 12), nullptr});
    const QStringList files = filesIn(dir_.path());
    EXPECT_EQ(files.size(), 2);
    EXPECT_FALSE(files.contains(QStringLiteral("stale.conf")));
    EXPECT_TRUE(files.contains(PrinterTemplateCache::fileNameFor(QStringLiteral("../../outside"))));
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("../outside"))));

    const auto read = cache.readAll();
    ASSERT_EQ(read.size(), 2u);
    // Searches for KD11 instead of indexing, since the test relies on no order of the templates
    // read.
    for (const auto& t : read) {
        if (t->customerName() == QStringLiteral("KD11")) {
            EXPECT_EQ(t->fields().dotsPerMM, 12);
        }
    }
    // A file holds the template's JSON, byte for byte.
    QFile f(dir_.filePath(PrinterTemplateCache::fileNameFor(QStringLiteral("KD11"))));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), qm::json::dump(renamed(LSP::KD11, "KD11", 12)->toJson()));
}

TEST_F(TemplateCacheTest, BadFilesAreRemovedAndEmptyOnesLeft) {
    const PrinterTemplateCache cache(dir_.path());
    cache.saveAll({renamed(LSP::KA21, "KA21")});
    // The last member tells whether the file is still there after a read. Files with nothing but
    // white space stay and yield no template, while broken JSON and JSON that is no full template
    // are removed. The huge file is all spaces and is removed even so, so the size limit comes
    // before the blank rule. The .txt file shows that neither name nor extension decides what is
    // read.
    const struct {
        const char* name;
        QByteArray content;
        bool stays;
    } files[] = {
        {"empty.conf", "", true},
        {"blank.conf", " \n\t", true},
        {"broken.conf", "{\"customerName\":", false},
        {"not-a-template.conf", "{\"customerName\":\"X\"}", false},
        {"a-list.conf", "[1,2]", false},
        {"bad-head.conf", qm::json::dump([] {
             Json j = renamed(LSP::KA21, "KA22")->toJson();
             j["headDirection"] = 7;
             return j;
         }()),
         false},
        {"huge.conf", QByteArray(PrinterTemplateCache::kMaxFileBytes + 1, ' '), false},
        {"any-name.txt", qm::json::dump(renamed(LSP::KD11, "KD11")->toJson()), true},
    };
    for (const auto& f : files) write(dir_.filePath(QString::fromLatin1(f.name)), f.content);

    QStringList names;
    // The read itself removes the bad files, so it has to run before the checks on which files
    // exist.
    for (const auto& t : cache.readAll()) names << t->customerName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("KA21"), QStringLiteral("KD11")}));
    for (const auto& f : files) {
        EXPECT_EQ(QFileInfo::exists(dir_.filePath(QString::fromLatin1(f.name))), f.stays) << f.name;
    }
    // A folder that does not exist counts as an empty cache and not as an error.
    EXPECT_TRUE(PrinterTemplateCache(dir_.filePath(QStringLiteral("missing"))).readAll().empty());
}

TEST_F(TemplateCacheTest, TheRegistryStartsWithTheHostsModelsAndThenTheCache) {
    const PrinterTemplateCache cache(dir_.path());
    // The cloud's KA21 replaces the built-in; a model the host does not know is added.
    auto saving = qm::test::awaitTask(
        saved(cache, {renamed(LSP::KA21, "KA21", 12), renamed(LSP::KE02, "KE02-X")}));
    ASSERT_FALSE(saving.error);

    // The host's models go in first: init() replaces the list, so calling it after the load would
    // drop the cached templates again.
    PrinterTemplatesUtil::init(LocalSupportPrinterExt::hostSupportPrinters());
    auto merged = qm::test::awaitTask(cache.loadIntoRegistry());
    ASSERT_TRUE(merged.value.has_value());
    EXPECT_EQ(*merged.value, 2);
    const auto all = PrinterTemplatesUtil::printerInfoTemplates();
    // 25 host models plus 2 merged, less the KA21 that was replaced, makes 26, although the load
    // reports 2.
    EXPECT_EQ(all.size(), 26u);
    const auto ka21 =
        PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("KA21"));
    ASSERT_NE(ka21, nullptr);
    EXPECT_EQ(ka21->fields().dotsPerMM, 12);
    EXPECT_NE(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("KE02-X")),
              nullptr);

    // A folder that cannot be made fails the save with its reason.
    write(dir_.filePath(QStringLiteral("file")), "x");
    auto failing =
        qm::test::awaitTask(saved(PrinterTemplateCache(dir_.filePath(QStringLiteral("file/sub"))),
                                  {renamed(LSP::KA21, "KA21")}));
    EXPECT_TRUE(failing.errorAs<std::runtime_error>().has_value());
}
