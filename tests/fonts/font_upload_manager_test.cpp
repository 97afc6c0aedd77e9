// Uploading fonts to a fake cloud on 127.0.0.1: every result, duplicates, restores,
// deleting and the reconciliation of the font table with the account.

#include <gtest/gtest.h>

#include <QProcess>

#include "fonts/fake_font_cloud.h"
#include "fonts/font_cloud_dedup.h"
#include "support/outside_tool.h"

namespace qm::test {
namespace {

using fonts::FontUploadResult;
namespace Policy = model::FontUploadPolicy;

class FontUpload : public FontCloudTest {
protected:
    // The three members build on one another in declaration order: the digest is taken from the
    // bytes and the stored name from the digest. C++ initialises members in that order, so moving
    // stored_ above digest_ would build the name from an uninitialised string.
    QByteArray font_ = crafted(QStringLiteral("zh_after_en.ttf"));
    QString digest_ = Policy::sha256OfBytes(font_);
    QString stored_ = digest_ + QStringLiteral(".ttf");
};

// Each case ends before the cloud is asked about the digest, so both the check and the upload
// count must stay at zero. One signed-in, online manager setup is varied by a single condition per
// case, which ties the result to that condition.
TEST_F(FontUpload, EarlyResultsNeedNoUpload) {
    ASSERT_FALSE(font_.isEmpty());
    // A zero-filled buffer that starts with "OTTO" is enough to pass the format test, so size
    // alone decides. The replace swaps four bytes for four and keeps the length exactly at the
    // limit; the second buffer is one byte longer.
    QByteArray exact(fonts::kMaxUploadFontBytes, '\0');
    exact.replace(0, 4, "OTTO");
    QByteArray over = exact + QByteArray(1, '\0');
    const struct {
        const char* what;
        bool signedIn;
        bool online;
        QByteArray bytes;
        QString name;
        // When false, the account list request fails. A networkError then shows that the call got
        // through the sign-in, format and size tests and reached the first cloud request.
        bool accountAnswers;
        FontUploadResult result;
    } cases[] = {
        {"signed out", false, true, font_, "a.ttf", true, FontUploadResult::notLoggedIn},
        {"offline", true, false, font_, "a.ttf", true, FontUploadResult::offline},
        {"woff name", true, true, font_, "a.woff", true, FontUploadResult::invalidFormat},
        {"no extension", true, true, font_, "a", true, FontUploadResult::invalidFormat},
        {"png as ttf", true, true, crafted("picture.png"), "a.TTF", true,
         FontUploadResult::invalidFormat},
        // Collections and WOFF containers cannot be applied, whatever their names say.
        {"collection", true, true, crafted("collection.ttc"), "a.ttc", true,
         FontUploadResult::invalidFormat},
        {"collection as ttf", true, true, crafted("collection.ttc"), "a.ttf", true,
         FontUploadResult::invalidFormat},
        {"woff as otf", true, true, crafted("web.woff"), "a.otf", true,
         FontUploadResult::invalidFormat},
        {"one byte over 30 MiB", true, true, over, "big.otf", true, FontUploadResult::tooLarge},
        // Exactly 30 MiB passes the size test and goes on to the cloud.
        {"exactly 30 MiB", true, true, exact, "big.otf", false, FontUploadResult::networkError},
        {"account list fails", true, true, font_, "a.ttf", false, FontUploadResult::networkError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The flags change between calls on the same manager, so it has to read them on each
        // upload and not keep the values it saw when it was built.
        signedIn_ = c.signedIn;
        online_ = c.online;
        if (c.accountAnswers)
            setAccount(Json::array());
        else
            fail("GET", "/printer/userFont/getUserFont");
        // Cleared for each case, so the counts below belong to this call and not to the sum of the
        // earlier ones.
        cloud_->requests.clear();
        EXPECT_EQ(done(manager_->uploadBytes(c.bytes, c.name)), c.result);
        EXPECT_EQ(requestsTo("/printer/userFont/uploadFont"), 0);
        EXPECT_EQ(requestsTo("/printer/userFont/checkFontFile"), 0);
    }
    // Checked once after the loop: none of the early results may leave a file or a row behind.
    EXPECT_TRUE(fontFiles().isEmpty());
    EXPECT_TRUE(rows().empty());
}

// Follows a font the cloud does not know: the digest check asks for an upload, the upload answer
// brings id 21, and file, row and loaded font follow. The second half depends on the state left by
// the first.
TEST_F(FontUpload, NewFontIsUploadedStoredNamedAndThenADuplicate) {
    const QString address = serve(stored_, font_);
    answer("GET", "/printer/userFont/checkFontFile", {{"needUpload", true}});
    answer("POST", "/printer/userFont/uploadFont",
           cloudFont(21, QStringLiteral("中文家族"), address));
    // The notifier is one shared instance for the whole process, so other tests may already have
    // raised its count. Only the difference is checked, and it must be exactly one for the whole
    // upload.
    const int changes = fonts::FontNotifiers::instance().fontChangeCount();

    // Only the extension of this path survives, in lower case: "My Font.TTF" is sent as
    // "中文家族.ttf".
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("/home/u/My Font.TTF"))),
              FontUploadResult::success);
    // The cloud got the bytes under the name read from the font, with the file's extension.
    ASSERT_EQ(requestsTo("/printer/userFont/uploadFont"), 1);
    // The count asserted above guarantees that one request reaches the body of this loop; without
    // it, an upload that was not sent would let the loop pass with nothing compared.
    for (const auto& r : cloud_->requests) {
        if (r.path != "/printer/userFont/uploadFont") continue;
        const auto parts = r.formParts();
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].fileName, QStringLiteral("中文家族.ttf"));
        EXPECT_EQ(parts[0].body, font_);
    }
    for (const auto& r : cloud_->requests) {
        if (r.path == "/printer/userFont/checkFontFile") {
            EXPECT_EQ(r.queryValue("sha256"), digest_);
        }
    }
    EXPECT_EQ(fontFiles(), QStringList{stored_});
    EXPECT_EQ(readAll(fontsDir() + QLatin1Char('/') + stored_), font_);
    const auto row = rowById(21);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, QStringLiteral("中文家族"));
    // The row keeps three separate links to the font: value is the digest, fontPath the bare file
    // name in the fonts folder, and fontImage the cloud address.
    EXPECT_EQ(row->value, digest_);
    EXPECT_EQ(row->fontPath, stored_);
    EXPECT_EQ(row->fontImage, address);
    EXPECT_TRUE(manager_->loadedFiles().contains(stored_));
    EXPECT_EQ(fonts::FontNotifiers::instance().fontChangeCount(), changes + 1);

    // The account now lists it: the same file again is a duplicate with no upload.
    setAccount(Json::array({cloudFont(21, QStringLiteral("中文家族"), address)}));
    // Drops the requests of the first upload, so the zero counts below speak for the second call
    // alone.
    cloud_->requests.clear();
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("again.ttf"))),
              FontUploadResult::duplicate);
    EXPECT_EQ(requestsTo("/printer/userFont/uploadFont"), 0);
    EXPECT_EQ(requestsTo("/printer/userFont/checkFontFile"), 0);
}

// With needUpload false the bytes are not sent again; the font joins the account by digest and
// name. This path has to end with the same kind of local file and row as a real upload.
TEST_F(FontUpload, FileTheCloudHoldsIsAddedToTheAccount) {
    const QString address = cloud_->baseUrl() + QStringLiteral("/files/") + stored_;
    answer("GET", "/printer/userFont/checkFontFile",
           {{"needUpload", false}, {"fontFileId", 77}, {"fontPath", address.toStdString()}});
    // The answer carries no id: the account list is asked again and matched by name. (The
    // fake answers one list throughout; its entry is another file, so it is no duplicate.)
    answer("POST", "/printer/userFont/addUserFont", Json{{"name", "中文家族"}});
    // The last argument is the file id. Here 78 differs from the 77 in the check answer, so the
    // entry is not taken for the same file; in the restore test below both are 5, and the result
    // is duplicate.
    setAccount(Json::array({cloudFont(31, QStringLiteral("中文家族"),
                                      QStringLiteral("https://cdn.test/listed.ttf"), 78)}));
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("x.ttf"))),
              FontUploadResult::success);
    for (const auto& r : cloud_->requests) {
        if (r.path == "/printer/userFont/addUserFont") {
            EXPECT_EQ(r.queryValue("sha256"), digest_);
            EXPECT_EQ(r.queryValue("name"), QStringLiteral("中文家族"));
        }
    }
    EXPECT_EQ(requestsTo("/printer/userFont/uploadFont"), 0);
    const auto row = rowById(31);
    ASSERT_TRUE(row);
    // The address comes from the check answer, not from the listed entry, whose own address is
    // listed.ttf. Only the id 31 is taken from the list.
    EXPECT_EQ(row->fontImage, address);
    EXPECT_EQ(row->fontPath, stored_);
}

// The result is duplicate although work is done: the missing file is written again and the row
// refreshed, without an upload or an addition to the account.
TEST_F(FontUpload, AccountFontWithItsFileGoneIsRestored) {
    // Only the address is built here. Nothing is put in the folder or served, so the restored file
    // is expected to come from the bytes given to uploadBytes.
    const QString address = cloud_->baseUrl() + QStringLiteral("/files/") + stored_;
    // An older row of the same file under another id, and the account's row whose file is gone.
    storeRow({.id = 4, .name = "old", .value = digest_, .fontPath = stored_});
    // The "stale" address makes the refresh visible: it must be replaced by the one from the
    // cloud.
    storeRow(
        {.id = 12, .name = "Mine", .value = digest_, .fontPath = stored_, .fontImage = "stale"});
    setAccount(Json::array({cloudFont(12, QStringLiteral("Mine"), address, 5)}));
    answer("GET", "/printer/userFont/checkFontFile",
           {{"needUpload", false}, {"fontFileId", 5}, {"fontPath", address.toStdString()}});
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("x.ttf"))),
              FontUploadResult::duplicate);
    EXPECT_EQ(requestsTo("/printer/userFont/uploadFont"), 0);
    EXPECT_EQ(requestsTo("/printer/userFont/addUserFont"), 0);
    EXPECT_EQ(readAll(fontsDir() + QLatin1Char('/') + stored_), font_);
    const auto all = rows();
    // Rows 4 and 12 share one digest, and only the one the account knows may remain. The size is
    // asserted before all[0] is read.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 12);
    EXPECT_EQ(all[0].fontImage, address);
    EXPECT_EQ(all[0].fontPath, stored_);
}

// The steps share one database and one fake, and answers stay in force until replaced. The
// needUpload answer set for the first step therefore also serves the next two, so their order
// matters.
TEST_F(FontUpload, LimitLocalSaveAndMissingIdResults) {
    Json ten = Json::array();
    // The loop includes the limit itself, so the account is exactly full and the new font would be
    // one too many. None of the listed addresses or names match it, which rules out a duplicate.
    for (int i = 1; i <= fonts::kUploadFontLimit; ++i)
        ten.push_back(cloudFont(100 + i, QStringLiteral("F%1").arg(i),
                                QStringLiteral("https://cdn.test/%1.ttf").arg(i)));
    setAccount(ten);
    answer("GET", "/printer/userFont/checkFontFile", {{"needUpload", true}});
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("x.ttf"))),
              FontUploadResult::limitReached);
    EXPECT_EQ(requestsTo("/printer/userFont/uploadFont"), 0);
    EXPECT_EQ(fonts::FontUploadStrings::ofResult(FontUploadResult::limitReached),
              QStringLiteral("Upload font limit reached"));

    // Uploaded, but the fonts folder is a file: nothing saved, the row kept without a file.
    setAccount(Json::array());
    answer("POST", "/printer/userFont/uploadFont",
           cloudFont(41, QStringLiteral("N"), QStringLiteral("https://cdn.test/n.ttf")));
    // The parent folder must exist before the blocking file can be created in it. A plain file
    // under the folder's name then makes it impossible to create the folder or write into it.
    QDir().mkpath(base_);
    QFile blocker(fontsDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(done(manager_->uploadBytes(font_, QStringLiteral("x.ttf"))),
              FontUploadResult::localSaveFailed);
    // The cloud already holds the font under id 41, so a failed local save must not lose that id.
    // The empty fontPath records that there is no file.
    ASSERT_TRUE(rowById(41));
    EXPECT_EQ(rowById(41)->fontPath, QString());
    // The blocker has to go, or a later step could meet a save failure in place of the result it
    // is meant to show.
    QFile::remove(fontsDir());

    // The cloud answers without an id and the list does not name it either.
    answer("POST", "/printer/userFont/uploadFont", Json{{"name", "elsewhere"}});
    // Another font is used here, and a third one below, so that row 41 from the step before has no
    // bearing on the result.
    EXPECT_EQ(
        done(manager_->uploadBytes(crafted(QStringLiteral("plain.ttf")), QStringLiteral("p.ttf"))),
        FontUploadResult::networkError);
    // Now the digest check itself fails, which must end the call as a networkError and not be read
    // as permission to upload.
    fail("GET", "/printer/userFont/checkFontFile");
    EXPECT_EQ(done(manager_->uploadBytes(crafted(QStringLiteral("tw_over_en.ttf")),
                                         QStringLiteral("t.ttf"))),
              FontUploadResult::networkError);
}

TEST_F(FontUpload, PickedFilesResults) {
    answer("GET", "/printer/userFont/checkFontFile", {{"needUpload", true}});
    answer("POST", "/printer/userFont/uploadFont",
           cloudFont(51, QStringLiteral("P"), QStringLiteral("https://cdn.test/p.ttf")));
    const QByteArray plain = crafted(QStringLiteral("plain.ttf"));
    struct Case {
        const char* what;
        // The outer optional is empty when the user picks nothing. A picked file without bytes is
        // a different case: it was chosen but could not be read.
        std::function<QCoro::Task<std::optional<fonts::PickedFontFile>>()> pick;
        FontUploadResult result;
        bool pickedCallback;
    };
    // The captured file lives in the lambda object and not in the coroutine frame, so the function
    // holding it must outlive the task. It stays in the case table while done() runs.
    auto give = [](std::optional<fonts::PickedFontFile> f) {
        return [f]() -> QCoro::Task<std::optional<fonts::PickedFontFile>> { co_return f; };
    };
    // The second and third cases both lack bytes and differ only in the stated size: 10 gives
    // readBytesFailed, one over the limit gives tooLarge. The size is thus judged before the
    // missing bytes are.
    const Case cases[] = {
        {"nothing picked", give(std::nullopt), FontUploadResult::cancelled, false},
        {"no data", give(fonts::PickedFontFile{"a.ttf", std::nullopt, 10}),
         FontUploadResult::readBytesFailed, false},
        {"too large before reading",
         give(fonts::PickedFontFile{"a.ttf", std::nullopt, fonts::kMaxUploadFontBytes + 1}),
         FontUploadResult::tooLarge, false},
        {"picker fails",
         []() -> QCoro::Task<std::optional<fonts::PickedFontFile>> {
             // The co_return after the throw cannot be reached, but it makes the lambda a
             // coroutine. The exception is then kept in the task and appears when it is awaited,
             // not at the call that creates it.
             throw std::runtime_error("no portal");
             co_return std::nullopt;
         },
         FontUploadResult::networkError, false},
        {"picked", give(fonts::PickedFontFile{"p.ttf", plain, plain.size()}),
         FontUploadResult::success, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manager_->pickFile = c.pick;
        bool called = false;
        // The callback marks the point where a usable file is in hand. It must stay silent when
        // picking is cancelled or fails, and when the file is unreadable or too large.
        EXPECT_EQ(done(manager_->pickAndUpload([&] { called = true; })), c.result);
        EXPECT_EQ(called, c.pickedCallback);
        // The comparison works both ways: cancelling gives no text, and each other result in the
        // table must give one.
        EXPECT_EQ(fonts::FontUploadStrings::ofResult(c.result).isEmpty(),
                  c.result == FontUploadResult::cancelled);
    }
}

// For a font with a cloud id, the row may go only after the cloud has agreed. A row with id 0 has
// nothing to delete there, so it can be removed offline.
TEST_F(FontUpload, DeletingOnlineOfflineAndWithoutCloudIds) {
    storeRow({.id = 7, .name = "Cloud", .value = digest_, .fontPath = stored_});
    storeRow({.id = 0, .name = "Local only", .fontPath = "local.ttf"});
    put(stored_, font_);
    setAccount(Json::array({cloudFont(7, "Cloud", "https://cdn.test/a.ttf")}));
    answer("POST", "/printer/userFont/deleteUserFont", nullptr);

    online_ = false;
    // rowById returns an optional that is dereferenced without a test, so the row must exist at
    // this point. The same holds for the later deletions, where the check before each one confirms
    // it.
    EXPECT_FALSE(done(manager_->deleteFonts({*rowById(7)})));
    EXPECT_TRUE(rowById(7));
    EXPECT_TRUE(done(manager_->deleteFonts({*rowById(0)})));
    EXPECT_FALSE(rowById(0));
    EXPECT_EQ(requestsTo("/printer/userFont/deleteUserFont"), 0);

    online_ = true;
    // Being online is not enough: when the cloud refuses, the call returns false and the row is
    // kept, so the user can try again.
    fail("POST", "/printer/userFont/deleteUserFont");
    EXPECT_FALSE(done(manager_->deleteFonts({*rowById(7)})));
    EXPECT_TRUE(rowById(7));
    answer("POST", "/printer/userFont/deleteUserFont", nullptr);
    EXPECT_TRUE(done(manager_->deleteFonts({*rowById(7)})));
    EXPECT_FALSE(rowById(7));
    for (const auto& r : cloud_->requests) {
        if (r.path == "/printer/userFont/deleteUserFont") {
            EXPECT_EQ(r.queryValue("idList"), "7");
        }
    }
    // The file stays: only the row goes.
    EXPECT_EQ(fontFiles(), QStringList{stored_});
}

// Calling list() also changes the font table. The rows are compared with the account: a font that
// came back under a new id is moved, one that left is dropped, and a new one gets a row if its
// file is already here.
TEST_F(FontUpload, ListReconcilesRemovedAndReuploadedFonts) {
    const QString other = Policy::sha256OfBytes(crafted(QStringLiteral("plain.ttf")));
    // Both files are stored under their digests, the same names that end the cloud addresses
    // below. That lets a listed font be matched to a local file without a download.
    put(stored_, font_);
    put(other + QStringLiteral(".otf"), crafted(QStringLiteral("plain.ttf")));
    // Row 5 was uploaded again elsewhere as id 9 (same address); row 6 left the account.
    const QString address = QStringLiteral("https://cdn.test/u/") + stored_;
    // The row carries a use count of 4 that the account does not know, so it shows whether local
    // data survives the change of id from 5 to 9.
    storeRow({.id = 5,
              .name = "Mine",
              .value = digest_,
              .typeId = 3,
              .fontPath = stored_,
              .fontImage = address,
              .lUpdateTime = "123",
              .userNum = 4});
    storeRow({.id = 6,
              .name = "Gone",
              .value = "ab",
              .fontPath = "gone.ttf",
              .fontImage = "https://cdn.test/u/gone.ttf"});
    // The "?sig=1" makes the address of id 9 differ from the stored one as text. They match only
    // when the query is left out of the comparison.
    setAccount(Json::array(
        {cloudFont(9, QStringLiteral("Mine again"), address + QStringLiteral("?sig=1")),
         // A new font whose file is already on disk under its digest.
         cloudFont(10, QStringLiteral("Other"),
                   QStringLiteral("https://cdn.test/u/") + other + QStringLiteral(".otf")),
         cloudFont(11, QStringLiteral("Remote"), QStringLiteral("https://cdn.test/u/r.ttf"))}));
    const auto listed = done(manager_->list());

    EXPECT_FALSE(rowById(5));
    EXPECT_FALSE(rowById(6));
    const auto moved = rowById(9);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->name, QStringLiteral("Mine again"));
    EXPECT_EQ(moved->value, digest_);
    EXPECT_EQ(moved->fontPath, stored_);
    EXPECT_GE(moved->userNum, 4);  // the old row's uses go with it
    const auto found = rowById(10);
    ASSERT_TRUE(found);
    // The file name is taken from the end of the address, and since its stem is a digest it also
    // supplies the row's value.
    EXPECT_EQ(found->fontPath, other + QStringLiteral(".otf"));
    EXPECT_EQ(found->value, other);
    EXPECT_FALSE(rowById(11));  // nothing on disk for it

    // Shown largest id first, each with its file.
    ASSERT_EQ(listed.size(), 3u);
    // Id 11 is shown although no row was stored for it, so the list follows the account and not
    // the table. Its file name r.ttf comes from the address alone.
    EXPECT_EQ(listed[0].id, 11);
    EXPECT_EQ(listed[0].fontPath, QStringLiteral("r.ttf"));
    EXPECT_EQ(listed[1].id, 10);
    EXPECT_EQ(listed[2].id, 9);
    EXPECT_EQ(listed[2].name, QStringLiteral("Mine again"));
    EXPECT_TRUE(manager_->loadedFiles().contains(stored_));

    // Signed out: no list, and nothing asked.
    signedIn_ = false;
    cloud_->requests.clear();
    EXPECT_TRUE(done(manager_->list()).empty());
    // An empty optional means the account's fonts are unknown, which differs from an account that
    // has none. Callers must not treat it as an empty list and drop rows.
    EXPECT_EQ(done(manager_->verifiedUploadFonts()), std::nullopt);
    EXPECT_TRUE(cloud_->requests.empty());
}

TEST_F(FontUpload, CachedListStandsInWhenTheCloudFails) {
    setAccount(Json::array({cloudFont(3, QStringLiteral("Cached"), "https://cdn.test/c.ttf")}));
    // This first successful call has to come before the failure, because it fills the cache that
    // the second call falls back on.
    ASSERT_EQ(done(manager_->list()).size(), 1u);
    fail("GET", "/printer/userFont/getUserFont");
    const auto rows = done(manager_->verifiedUploadFonts());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].name, QStringLiteral("Cached"));
}

TEST_F(FontUpload, WhichRowsAreUploadedFontsAndWhichAreShownAsRecent) {
    // Sixty-four letters A are valid hexadecimal, so an upper-case digest counts as a digest here.
    const QString digest(64, QLatin1Char('A'));
    const struct {
        fonts::FontRow row;
        bool upload;
    } rows[] = {
        {{.id = -1, .value = digest}, false},  // the default font
        {{.id = 3, .value = digest}, true},
        {{.id = 0, .fontPath = "local.ttf"}, true},
        {{.id = 4, .fontPath = "https://cdn.test/c.ttf"}, false},
        {{.id = 5}, false},
    };
    fonts::FontRows all;
    for (const auto& r : rows) {
        // A digest or a local file name makes a row an uploaded font; a web address or an empty
        // row does not. Id -1 is excluded even with a digest. The id is printed to show which row
        // failed.
        EXPECT_EQ(fonts::FontUploadManager::isUploadFont(r.row), r.upload) << r.row.id;
        all.push_back(r.row);
    }
    auto ids = [](const fonts::FontRows& rows) {
        QList<std::int64_t> out;
        for (const auto& r : rows) out << r.id;
        return out;
    };
    services::FontInfoUser three;
    three.id = 3;
    const std::vector<services::FontInfoUser> cloud{three};
    // Uploaded fonts stay only if the account lists them, and the others pass through in their
    // order. From -1, 3, 0, 4, 5 with an account of just 3, row 0 drops out; with no list, 3 goes
    // as well.
    EXPECT_EQ(ids(manager_->recentFontsOfAccount(all, cloud)), (QList<std::int64_t>{-1, 3, 4, 5}));
    EXPECT_EQ(ids(manager_->recentFontsOfAccount(all, std::nullopt)),
              (QList<std::int64_t>{-1, 4, 5}));
    // Once signed out, the given account list no longer counts, so the result equals that of
    // having no list.
    signedIn_ = false;
    EXPECT_EQ(ids(manager_->recentFontsOfAccount(all, cloud)), (QList<std::int64_t>{-1, 4, 5}));
}

TEST_F(FontUpload, StoredFileOfADigest) {
    // 63 digits: not a digest, nothing looked up.
    EXPECT_EQ(done(manager_->fileNameOfSha(digest_.left(63))), QString());
    EXPECT_EQ(done(manager_->fileNameOfSha(digest_)), QString());
    put(digest_ + QStringLiteral(".otf"), font_);
    EXPECT_EQ(done(manager_->fileNameOfSha(digest_)), digest_ + QStringLiteral(".otf"));
    put(stored_, font_);
    EXPECT_EQ(done(manager_->fileNameOfSha(digest_)), stored_);  // .ttf is tried first
    // The digest is used as given: an upper-case one names other files.
    EXPECT_EQ(done(manager_->fileNameOfSha(digest_.toUpper())), QString());
    // Either link is enough: the first row has a digest and no path, the second a path and no
    // digest.
    EXPECT_TRUE(done(manager_->isFontDownloaded({.id = 1, .value = digest_})));
    EXPECT_TRUE(done(manager_->isFontDownloaded({.id = 1, .fontPath = stored_})));
    EXPECT_FALSE(done(manager_->isFontDownloaded({.id = 1, .fontPath = "none.ttf"})));
    // The digest's own file, beside the checksum tool's reading of it.
    QProcess sha;
    useToolLocale(sha);
    // The tool prints the digest, spaces and then the path, so the text before the first space is
    // compared. It gives a reading of the file independent of the code that computed digest_.
    sha.start(QStringLiteral("sha256sum"), {fontsDir() + QLatin1Char('/') + stored_});
    ASSERT_TRUE(sha.waitForFinished(10000));
    EXPECT_EQ(QString::fromLatin1(sha.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0),
              digest_);
}

// These helpers work on plain values, so no fixture, fake cloud or database is needed.
TEST(FontCloudDedup, PairingOrderAndTexts) {
    using fonts::FontCloudDedup::RemovedFont;
    const QString digest(64, QLatin1Char('c'));
    auto font = [](std::int64_t id, const char* path) {
        services::FontInfoUser f;
        f.id = id;
        f.fontPath = QString::fromUtf8(path);
        return f;
    };
    // The stem 0123456789abcdef has exactly 16 characters, the shortest that may match on its name
    // alone, while "short" has 5. The upper-case digest tests that case is ignored.
    const std::vector<services::FontInfoUser> fresh = {
        font(20, "https://a.test/x/same.ttf?t=2"),
        font(21, "https://b.test/y/0123456789abcdef.ttf"),
        font(22, ("https://c.test/" + digest.toUpper() + ".otf").toUtf8().constData()),
        font(23, "https://d.test/short.ttf"),
    };
    // Removed fonts are served in the order given, and each fresh one is handed out once. Number 1
    // takes 20, so number 5 gets nothing although its address fits as well.
    const auto pairs = fonts::FontCloudDedup::reuploadedFontIdPairs(
        fresh, {RemovedFont{1, {}, "https://a.test/x/same.ttf#old"},
                RemovedFont{2, {}, "https://other.test/0123456789abcdef.ttf"},
                RemovedFont{3, digest, "https://gone.test/z.ttf"},
                RemovedFont{4, {}, "https://other.test/short.ttf"},
                RemovedFont{5, {}, "https://a.test/x/same.ttf"}});
    EXPECT_EQ(pairs.value(1).id, 20);  // same address without query and fragment
    EXPECT_EQ(pairs.value(2).id, 21);  // same long basename
    EXPECT_EQ(pairs.value(3).id, 22);  // digest equals the basename, any case
    EXPECT_FALSE(pairs.contains(4));   // basename stem shorter than 16
    EXPECT_FALSE(pairs.contains(5));   // its candidate was taken
    std::vector<std::int64_t> ids = {-1, 3, 0, 7};
    std::sort(ids.begin(), ids.end(),
              [](auto a, auto b) { return fonts::FontCloudDedup::compareUploadOrder(a, b) < 0; });
    // Positive ids come first, largest to smallest. This is not a plain descending sort, which
    // would put 0 ahead of -1.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{7, 3, -1, 0}));
    // The first list is the account's, the second the local one. Of 0, 2, 3 and -4, only 3 is both
    // positive and absent from the account; ids of zero or below have no cloud entry to lose.
    EXPECT_EQ(fonts::FontCloudDedup::uploadFontIdsRemovedInCloud({1, 2}, {0, 2, 3, -4}),
              QList<std::int64_t>{3});
    // At most three names are written out, and the number at the end is the total of 4, not the
    // one left over. A single name gets no such ending.
    EXPECT_EQ(
        fonts::FontUploadStrings::fontUnavailableText({"A", "B", "C", "D"}),
        QStringLiteral("These fonts are unavailable, the default font is used: A、B、C 等4个"));
    EXPECT_EQ(fonts::FontUploadStrings::fontUnavailableText({"A"}),
              QStringLiteral("These fonts are unavailable, the default font is used: A"));
}

}  // namespace
}  // namespace qm::test
