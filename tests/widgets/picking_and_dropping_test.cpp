// Picked pictures scaled into their bound and re-encoded as PNG, refused pictures, the
// drop-area guard, the drop kinds and the form checks.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "foundation/file_kinds.h"
#include "l10n/app_localizations.h"
#include "l10n/qt_translations.h"
#include "l10n/translate_keys.h"
#include "support/await_task.h"
#include "support/widget_app.h"
#include "widget_test_support.h"
#include "widgets/data_valid_check.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/drop_target_guard.h"
#include "widgets/file_dialogs.h"
#include "widgets/image_picker_util.h"
#include "widgets/smart_dialog_utils.h"

using namespace qm::widgets;

namespace {
// The comma operator calls widgetApp() for its effect while the program's statics are set up, so
// it has run before a test body builds a widget.
const bool kAppForPickingAndDroppingTest = (qm::test::widgetApp(), true);

// Left half red, right half blue, so a swapped channel shows.
QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size,
                     const char* format) {
    // A new QImage holds undefined pixels; the two fills below must cover it whole.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, size.width() / 2, size.height(), Qt::red);
    // The right half takes what the left leaves, so an odd width has no unpainted column: 3001
    // gives 1500 red and 1501 blue.
    p.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Qt::blue);
    // Ends painting before save() reads the image, instead of leaving it to the painter's
    // destructor.
    p.end();
    const QString path = dir.filePath(name);
    // EXPECT, not ASSERT: a fatal gtest check needs a function that returns void. The format is
    // passed by name, so the file's extension does not choose the encoder.
    EXPECT_TRUE(image.save(path, format));
    return path;
}

// The file closes when f goes out of scope on return, so the bytes are written out before the
// caller opens the path.
QString writeBytes(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The CRC-32 that PNG puts behind each chunk, worked bit by bit from the low end, with the start
// value and the result inverted.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast to an unsigned byte matters: a negative char would spread its sign into the
        // upper 24 bits.
        crc ^= quint8(ch);
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data. QDataStream writes big-endian by default, as PNG wants. A 13-byte IHDR
// comes to 4 + 4 + 13 + 4 = 25 bytes.
QByteArray chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(data.size());
    out += type + data;
    QByteArray crc;
    QDataStream c(&crc, QIODevice::WriteOnly);
    c << crc32(type + data);
    return out + crc;
}

// A PNG whose header claims a picture of the given size; its data is never reached.
QByteArray pngHeaderClaiming(quint32 w, quint32 h) {
    QByteArray ihdr;
    QDataStream s(&ihdr, QIODevice::WriteOnly);
    // Width and height take four bytes each, then five single bytes: bit depth 8, colour type 6
    // (RGB with alpha), compression, filter and interlace. The quint8 casts keep the header at 13
    // bytes; a plain int would write four.
    s << w << h << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", QByteArray(16, 0)) + chunk("IEND", {});
}
}  // namespace

// Pictures over 3000 on a side shrink by one factor for both sides: 4000 x 2000 by 0.75 to 3000 x
// 1500, 1000 x 4000 by 0.75 to 750 x 3000. One that fits keeps its size but still comes back as
// PNG, whatever its source format.
TEST(PickedPictures, ScaledIntoTheBoundAndReencodedAsPng) {
    QTemporaryDir dir;
    struct Case {
        QSize source;
        const char* format;
        const char* name;
        QSize expected;
    };
    const Case cases[] = {
        {{4000, 2000}, "PNG", "wide.png", {3000, 1500}},
        {{1000, 4000}, "JPG", "tall.JPG", {750, 3000}},
        {{800, 600}, "BMP", "small.bmp", {800, 600}},
        {{3001, 3001}, "PNG", "square.png", {3000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writePicture(dir, QString::fromLatin1(c.name), c.source, c.format);
        const auto prepared = qm::test::awaitTask(getImageNotOverSize(path)).value;
        // Two layers: the outer optional is empty when the task gave no value, the inner one when
        // the picture was refused. Both must be filled before the double dereference below.
        ASSERT_TRUE(prepared && prepared->has_value());
        const auto& image = **prepared;
        EXPECT_EQ(QSize(image.width, image.height), c.expected);
        EXPECT_EQ(image.type, rj::models::RjFileImageType::png);
        ASSERT_TRUE(image.fileBytes.startsWith("\x89PNG"));
        // The size is read again from the encoded bytes, so the reported width and height cannot
        // hide a different picture.
        const QImage decoded = QImage::fromData(image.fileBytes, "PNG");
        EXPECT_EQ(decoded.size(), c.expected);
        const int y = decoded.height() / 2;
        // JPEG is lossy: near the colour is enough.
        const QColor left = decoded.pixelColor(2, y);
        // Both samples lie near the outer edges at mid-height, far from the seam where scaling
        // blends red into blue. At a width of 750 they are columns 2 and 747, with the seam at
        // 375.
        const QColor right = decoded.pixelColor(decoded.width() - 3, y);
        EXPECT_GT(left.red(), 240);
        EXPECT_LT(left.blue(), 16);
        EXPECT_GT(right.blue(), 240);
        EXPECT_LT(right.red(), 16);
    }
}

// The last case needs both sides checked: 4000 x 5000 in 3000 x 2000 becomes 3000 x 3750 by width,
// which is still too high, then 1600 x 2000 by height.
TEST(PickedPictures, ContainInKeepsTheRatioAndNeverEnlarges) {
    const QSizeF bound(3000, 3000);
    EXPECT_EQ(containIn(QSizeF(4000, 2000), bound), QSizeF(3000, 1500));
    EXPECT_EQ(containIn(QSizeF(1000, 4000), bound), QSizeF(750, 3000));
    EXPECT_EQ(containIn(QSizeF(800, 600), bound), QSizeF(800, 600));
    // Too wide and, once scaled, still too high.
    EXPECT_EQ(containIn(QSizeF(4000, 5000), QSizeF(3000, 2000)), QSizeF(1600, 2000));
}

TEST(PickedPictures, SvgIsDrawnAtItsOwnSize) {
    QTemporaryDir dir;
    const QString path =
        writeBytes(dir, "shape.svg",
                   "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='80'>"
                   "<rect width='120' height='80' fill='red'/></svg>");
    const auto prepared = qm::test::awaitTask(getImageNotOverSize(path)).value;
    ASSERT_TRUE(prepared && prepared->has_value());
    EXPECT_EQ((*prepared)->width, 120);
    EXPECT_EQ((*prepared)->height, 80);
}

// A refusal is an ordinary result: the task finishes with a value, and that value is an empty
// optional.
TEST(PickedPictures, RefusedFilesGiveNone) {
    QTemporaryDir dir;
    // The start of a HEIC file: box size 0x18 = 24, "ftyp", the brand "heic", four zero bytes and
    // two compatible brands. The length is given because the text holds zero bytes and would
    // otherwise end at the first. The literal is split after \x18 because the "f" of "ftyp" is a
    // hex digit and would join the escape.
    QByteArray heic(
        "\0\0\0\x18"
        "ftypheic\0\0\0\0mif1heic",
        24);
    heic += QByteArray(64, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The huge picture would need 20000 x 20000 x 4 = 1.6 billion bytes at four bytes a pixel. The
    // empty SVG is well formed but has no area to draw.
    const Case cases[] = {
        {"photo.heic", heic},
        {"photo.jpg", heic},  // a HEIC container under another name
        {"broken.png", QByteArray("not a picture")},
        {"huge.png", pngHeaderClaiming(20000, 20000)},  // over the allocation limit
        {"empty.svg", QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='0' height='0'/>")},
    };
    // Twelve bytes reach just past the brand: four of size, four of "ftyp", four of "heic".
    EXPECT_TRUE(isHeifData(heic.left(12)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(dir, QString::fromLatin1(c.name), c.bytes);
        const auto prepared = qm::test::awaitTask(getImageNotOverSize(path)).value;
        ASSERT_TRUE(prepared.has_value());
        EXPECT_FALSE(prepared->has_value());
    }
    // Qt reads HEIC only where a plugin offers it, so the exception is expected only where no such
    // reader is listed. The file is the one the loop wrote.
    if (!QImageReader::supportedImageFormats().contains("heic")) {
        EXPECT_THROW(decodeToUiImage(dir.filePath("photo.heic")), ImageDecodeError);
    }
}

TEST(PickedPictures, ListKeepsOrderAndLeavesOutWhatFails) {
    QTemporaryDir dir;
    const QString a = writePicture(dir, "a.png", {40, 20}, "PNG");
    const QString notes = writeBytes(dir, "notes.txt", "text");
    const QString broken = writeBytes(dir, "broken.gif", "GIF but not really");
    const QString b = writePicture(dir, "b.bmp", {10, 30}, "BMP");
    const auto prepared =
        qm::test::awaitTask(getImageNotOverSize(QStringList{a, notes, broken, b})).value;
    ASSERT_TRUE(prepared.has_value());
    // The two failures leave no empty places, so b.bmp moves up to index 1. The widths 40 and 10
    // tell the pictures apart and show their order.
    ASSERT_EQ(prepared->size(), 2u);
    EXPECT_EQ((*prepared)[0].width, 40);
    EXPECT_EQ((*prepared)[1].width, 10);
}

TEST(ImagePicker, LimitAndDialogChoice) {
    QTemporaryDir dir;
    const QString picture = writePicture(dir, "p.png", {20, 10}, "PNG");
    const QString text = writeBytes(dir, "p.txt", "text");
    int dialogs = 0;
    QStringList answer;
    bool lastMultiple = false;
    // Stands in for the system's dialog: it counts the calls, notes whether several files may be
    // chosen and returns whatever answer holds at that moment. It captures locals by reference, so
    // it must be taken out before the test ends.
    ImagePickerHandler::setOpenDialog([&](bool multiple, const QString& filter) {
        ++dialogs;
        lastMultiple = multiple;
        EXPECT_TRUE(filter.startsWith(QStringLiteral("Images ") +
                                      QChar(FileDialogs::kLeftToRightIsolate) +
                                      QStringLiteral("(")));
        return answer;
    });

    // A limit of 0 gives none without opening a dialog, which the count of 0 confirms.
    EXPECT_FALSE(ImagePickerHandler::pickImagesToFile(0).has_value());
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(ImagePickerHandler::pickImagesToFile(1).has_value());  // nothing chosen
    EXPECT_FALSE(lastMultiple);
    // With a limit of 5 the dialog allows several files, and the choice comes back unchanged, the
    // text file included: contents are not checked at this step.
    answer = {picture, text};
    EXPECT_EQ(ImagePickerHandler::pickImagesToFile(5), answer);
    EXPECT_TRUE(lastMultiple);

    ImagePickerConfig quiet{.showLoading = false};
    answer = {picture};
    auto single = qm::test::awaitTask(PcImagePickerUtil::pickSingleImage(nullptr, quiet)).value;
    ASSERT_TRUE(single && single->has_value());
    EXPECT_EQ((*single)->second, picture);
    EXPECT_EQ((*single)->first.width, 20);

    // A file that is no picture, whatever its name says, is told, not dropped in silence.
    qm::test::DialogRoot root;
    const QString notPicture = writeBytes(dir, "bad.png", "text");
    for (const QString& chosen : {text, notPicture}) {
        SCOPED_TRACE(chosen.toStdString());
        // Clears the toast of the round before, so the one found below comes from this pick.
        ZNSmartDialogUtils::showToast(QString(), 0);
        answer = {chosen};
        single = qm::test::awaitTask(PcImagePickerUtil::pickSingleImage(nullptr, quiet)).value;
        ASSERT_TRUE(single.has_value());
        EXPECT_FALSE(single->has_value());
        ASSERT_NE(AppToast::current(), nullptr);
        EXPECT_EQ(
            AppToast::current()->text(),
            qm::l10n::translate(QStringLiteral("The pictures cannot be opened on this computer")));
    }
    ZNSmartDialogUtils::showToast(QString(), 0);
    answer = {picture};
    ASSERT_TRUE(qm::test::awaitTask(PcImagePickerUtil::pickSingleImage(nullptr, quiet)).value);
    EXPECT_EQ(AppToast::current(), nullptr);
    ImagePickerHandler::setOpenDialog({});
}

// Qt's file dialog as the pickers open it, in German, Chinese and Arabic: the filter names the
// pictures in the language, a folder's type is in the language, and the size, type and date
// columns show whole beside the name.
TEST(FileDialogs, FilterFolderTypeAndColumnsInTheLanguage) {
    QTemporaryDir dir;
    // One folder and one picture make the two rows awaited below.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Shelf labels")));
    writePicture(dir, "tea-250g.png", {20, 10}, "PNG");
    struct Case {
        qm::l10n::LocaleId id;
        const char* images;
        const char* folder;
    };
    const Case cases[] = {{qm::l10n::LocaleId::de, "Bilder", "Verzeichnis"},
                          {qm::l10n::LocaleId::zh, "图片", "文件夹"},
                          {qm::l10n::LocaleId::ar, "الصور", "مجلد"}};
    for (const Case& c : cases) {
        const QString name = qm::l10n::localeName(c.id);
        SCOPED_TRACE(name.toStdString());
        // The program's texts, Qt's own texts, the default locale and the layout direction are
        // separate settings; the four are set before the dialog is built.
        qm::l10n::setCurrentLocalizations(qm::l10n::AppLocalizations(c.id));
        qm::l10n::installQtTranslations(qm::l10n::LocaleCode::parse(name));
        QLocale::setDefault(QLocale(name));
        QApplication::setLayoutDirection(c.id == qm::l10n::LocaleId::ar ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
        auto dialog = FileDialogs::make(nullptr, FileDialogs::Mode::openMany, {}, dir.path(),
                                        ImagePickerHandler::imagesFilter());
        // The patterns read left to right in their own isolate, and Qt still finds them (the
        // picture is listed below).
        EXPECT_TRUE(dialog->nameFilters().value(0).startsWith(
            QString::fromUtf8(c.images) + QStringLiteral(" ") +
            QChar(FileDialogs::kLeftToRightIsolate) + QStringLiteral("(*.jpg")))
            << dialog->nameFilters().value(0).toStdString();
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr);
        dialog->show();
        const auto rows = [&] { return tree->model()->rowCount(tree->rootIndex()); };
        // The file model fills its rows in the background, so the check repeats until both are
        // there or the time runs out.
        QTRY_COMPARE(rows(), 2);
        QApplication::processEvents();
        QHeaderView* header = tree->header();
        QStringList types;
        // Column 2 of Qt's file system model is the type.
        for (int r = 0; r < rows(); ++r)
            types << tree->model()->index(r, 2, tree->rootIndex()).data().toString();
        EXPECT_TRUE(types.contains(QString::fromUtf8(c.folder))) << types.join('|').toStdString();
        // The folder's path in "Look in" is a left-to-right isolate.
        auto* lookIn = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->currentText(), QChar(FileDialogs::kLeftToRightIsolate) +
                                             QDir::toNativeSeparators(dir.path()) +
                                             QChar(FileDialogs::kPopDirectionalIsolate));
        // Starts at 1 because column 0, the name, has its own minimum width below. Each visible
        // column must be wider than its longest text and no narrower than its header asks.
        for (int i = 1; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            SCOPED_TRACE(tree->model()->headerData(i, Qt::Horizontal).toString().toStdString());
            int widest = 0;
            for (int r = 0; r < rows(); ++r)
                widest = std::max(
                    widest, tree->fontMetrics().horizontalAdvance(
                                tree->model()->index(r, i, tree->rootIndex()).data().toString()));
            EXPECT_GT(header->sectionSize(i), widest);
            EXPECT_GE(header->sectionSize(i), header->sectionSizeHint(i));
        }
        // The columns together fit the view, so nothing has to be scrolled sideways.
        EXPECT_LE(header->length(), tree->viewport()->width());
        EXPECT_GE(header->sectionSize(0), 200);
        // Pictures of the dialog are saved only when the variable names a folder.
        if (const QByteArray shots = qgetenv("QM_SCREENSHOT_DIR"); !shots.isEmpty())
            dialog->grab().save(
                QStringLiteral("%1/file_dialog_%2.png").arg(QString::fromLocal8Bit(shots), name));
        dialog->close();
    }
    // These settings belong to the whole process and would carry over into later tests.
    qm::l10n::setCurrentLocalizations(std::nullopt);
    qm::l10n::installQtTranslations(qm::l10n::LocaleCode::parse(QStringLiteral("en")));
    QLocale::setDefault(QLocale(QStringLiteral("en")));
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST(DropTargetGuard, NestedDialogsRestoreTheOwnerBelow) {
    DropTargetGuard::reset();
    using namespace DropTargetGuard;
    // After a reset no owner is active, and each of the three areas accepts drops.
    for (const QString& owner : {kWorkspace, kFontManageDialog, kExcelDataDialog})
        EXPECT_TRUE(canAccept(owner));

    int heard = 0;
    const int id = activeOwner().listen([&](const std::optional<QString>&) { ++heard; });
    auto releaseFonts = push(kFontManageDialog);
    EXPECT_TRUE(canAccept(kFontManageDialog));
    EXPECT_FALSE(canAccept(kWorkspace));
    auto releaseExcel = push(kExcelDataDialog);
    EXPECT_FALSE(canAccept(kFontManageDialog));
    EXPECT_TRUE(canAccept(kExcelDataDialog));
    releaseExcel();
    EXPECT_TRUE(canAccept(kFontManageDialog));
    EXPECT_FALSE(canAccept(kExcelDataDialog));
    releaseExcel();  // a second call changes nothing
    EXPECT_TRUE(canAccept(kFontManageDialog));
    releaseFonts();
    EXPECT_TRUE(canAccept(kWorkspace));
    // Two pushes and two releases that took effect; the repeated releaseExcel() told the listener
    // nothing.
    EXPECT_EQ(heard, 4);

    // Releasing an owner that is no longer active changes nothing.
    auto releaseA = push(kFontManageDialog);
    auto releaseB = push(kWorkspace);
    releaseA();
    EXPECT_EQ(activeOwner().value(), kWorkspace);
    releaseB();
    // Releasing B puts back the owner that was active when B was pushed, even though releaseA()
    // has already been called.
    EXPECT_EQ(activeOwner().value(), kFontManageDialog);
    // The listener refers to the local counter, so it goes before the counter does.
    activeOwner().removeListener(id);
    DropTargetGuard::reset();
}

// Only the end of the path counts, in any letter case and even without a dot, as "scanpdf" shows.
// Kinds may overlap: HEIC is both a phone and a PC picture, and SVG is also a PC picture.
TEST(DropItemType, KindsByTheEndOfThePath) {
    using qm::DropItemType;
    struct Case {
        const char* path;
        bool pdf, phone, pc, svg;
    };
    const Case cases[] = {
        {"C:/Scans/REPORT.PDF", true, false, false, false},
        {"notes.pdf.txt", false, false, false, false},
        {"scanpdf", true, false, false, false},
        {"photo.tif", false, false, true, false},
        {"photo.tiff", false, false, true, false},
        {"photo.HEIC", false, true, true, false},
        {"logo.svg", false, false, true, true},
        {"", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromLatin1(c.path);
        EXPECT_EQ(qm::matchesPath(DropItemType::pdf, path), c.pdf);
        EXPECT_EQ(qm::matchesPath(DropItemType::imagePhone, path), c.phone);
        EXPECT_EQ(qm::matchesPath(DropItemType::imagePc, path), c.pc);
        EXPECT_EQ(qm::matchesPath(DropItemType::svg, path), c.svg);
    }
}

// Spaces around an address are ignored, and spaces alone count as empty. The refused endings "c"
// and "c0m" are a single letter and one with a digit.
TEST(DataValidCheck, EmailAndNotEmpty) {
    const std::pair<const char*, bool> emails[] = {
        {"first.last-name_x@mail.example.com", true},
        {"  user@example.org  ", true},
        {"a@b.co", true},
        {".user@example.com", false},
        {"user@example.c", false},
        {"user@example.c0m", false},
        {"user@@example.com", false},
        {"user.@example.com", false},
        {"user@-example.com", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [text, valid] : emails) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DataValidCheck::isEmail(QString::fromLatin1(text)), valid);
    }
    EXPECT_FALSE(DataValidCheck::isNotEmpty(QStringLiteral("   ")));
    EXPECT_FALSE(DataValidCheck::isNotEmpty(QString()));
    EXPECT_TRUE(DataValidCheck::isNotEmpty(QStringLiteral(" a ")));
}
