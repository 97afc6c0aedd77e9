// Font files: the sfnt rewriter read back by fontconfig, registration under the document's
// family with the generation counter, the font folder and the fonts of a label.

#include "element_model/fonts/font_files.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "element_model/fonts/font_registry.h"
#include "element_model/fonts/sfnt_font.h"
#include "element_model/fonts/text_paragraph.h"
#include "support/await_task.h"
#include "support/font_peers.h"
#include "support/gui_app.h"

using namespace qm::model;
using qm::test::awaitTask;
using qm::test::readFontFile;

namespace {

// Starts the Qt GUI application while the globals are set up, before any test runs, because the
// font database and text layout need it. The comma expression only gives the call a value to
// store.
const bool kGuiForFontFilesTest = (qm::test::guiApp(), true);
// Used as the maximum width, so that text is not wrapped and the longest line is the whole
// advance.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Lays out at size 10, which is why the tests multiply HarfBuzz's advance per em by 10. An unknown
// family is not an error here: the text is then measured in a fallback font.
double widthIn(const QString& family, const QString& text) {
    TextStyle style;
    style.fontFamily = family;
    return TextParagraph::layout(text, style, 10, std::nullopt, TextAlign::left, kInf)
        .longestLine();
}

DrawAttributeItem textElement(const QString& id, const KELTextItem& t) {
    DrawAttributeItem e;
    e.id = id;
    e.editType = EditType::text;
    e.textItem = t;
    return e;
}

// Leaves fontRef empty, so the fonts to load are taken from the path list alone.
KELTextItem withPaths(QStringList paths) {
    KELTextItem t;
    t.fontPaths = paths;
    return t;
}

// Creates the missing parent folders first. A failed assertion leaves only this helper and not the
// calling test. The file is closed on return, so other code and outside tools can read all of the
// bytes.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(SfntFont, AcceptsOnlyReadableFaces) {
    const QByteArray sans = readFontFile(QStringLiteral("DejaVuSans.ttf"));
    ASSERT_FALSE(sans.isEmpty());
    EXPECT_TRUE(SfntFont::isSfnt(sans));
    EXPECT_EQ(SfntFont::familyName(sans), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(SfntFont::isSfnt(QByteArray("not a font at all")));
    EXPECT_FALSE(SfntFont::isSfnt(sans.left(40)));               // table directory cut off
    EXPECT_FALSE(SfntFont::isSfnt(sans.left(sans.size() / 2)));  // tables cut off
    // A collection signature put in front and a WOFF signature written over the first four bytes
    // are both refused, although real font data follows.
    EXPECT_FALSE(SfntFont::isSfnt(QByteArray("ttcf") + sans));
    EXPECT_FALSE(SfntFont::isSfnt(QByteArray("wOFF") + sans.mid(4)));
    EXPECT_FALSE(SfntFont::withFamilyName(QByteArray(12, '\0'), QStringLiteral("x")));
}

// Table records that all cover the whole file once made the rewrite copy the file per table.
TEST(SfntFont, SharedTablesAreWrittenOnceAndPartOverlapsRefused) {
    const QByteArray sans = readFontFile(QStringLiteral("DejaVuSans.ttf"));
    ASSERT_FALSE(sans.isEmpty());
    // Numbers in an sfnt file are big-endian. The casts to an unsigned byte matter because char
    // may be signed, and a byte above 127 would otherwise spread its sign over the result.
    const auto u16 = [](const QByteArray& b, int o) {
        return (std::uint8_t(b[o]) << 8) | std::uint8_t(b[o + 1]);
    };
    const auto set32 = [](QByteArray& b, int o, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) b[o + k] = char((v >> (24 - 8 * k)) & 0xff);
    };
    // The table count sits at byte 4. The directory starts at byte 12 with 16 bytes per record:
    // tag, checksum, offset and length, so offset and length are found 8 and 12 bytes into a
    // record.
    const int tables = u16(sans, 4);
    // More than ten tables make a copy for each one far larger than the limit of about two file
    // sizes checked below.
    ASSERT_GT(tables, 10);
    QByteArray whole = sans;
    for (int i = 0; i < tables; ++i) {
        set32(whole, 12 + i * 16 + 8, 0);
        set32(whole, 12 + i * 16 + 12, std::uint32_t(whole.size()));
    }
    const auto rewritten = SfntFont::withFamilyName(whole, QStringLiteral("x"));
    ASSERT_TRUE(rewritten);
    // The shared range once, the head table's own copy, the directory and the new names.
    EXPECT_LE(rewritten->size(), 2 * whole.size() + 4096);

    QByteArray partial = whole;
    // The second record, at byte 28, now covers byte 4 to the end while the others still cover
    // everything. Equal ranges are accepted as shared, but ranges that overlap only in part are
    // refused.
    set32(partial, 12 + 16 + 8, 4);
    set32(partial, 12 + 16 + 12, std::uint32_t(partial.size() - 4));
    EXPECT_FALSE(SfntFont::isSfnt(partial));
    EXPECT_FALSE(SfntFont::withFamilyName(partial, QStringLiteral("x")));
}

// A face of `count` table records that all name the whole file (1 MB at 65,535 records), the
// tag of record i given by tagOf.
QByteArray recordsOverWholeFile(int count, const std::function<std::uint32_t(int)>& tagOf) {
    // The file is nothing but a header and its directory, and this is also its full length: 12 +
    // 16 * 65535 = 1,048,572 bytes.
    const std::uint32_t size = 12 + 16 * std::uint32_t(count);
    QByteArray out;
    // QDataStream writes big-endian unless told otherwise, which is the byte order the format
    // needs.
    QDataStream s(&out, QIODevice::WriteOnly);
    // The version and the table count are followed by the three search fields, which stay 0. The
    // count has 16 bits, so 65,535 is the most it can hold.
    s << std::uint32_t(0x00010000) << std::uint16_t(count) << std::uint16_t(0) << std::uint16_t(0)
      << std::uint16_t(0);
    // The fields are tag, checksum, offset and length. The checksum is left 0, so correct sums in
    // a rewritten font must have been computed by the rewriter.
    for (int i = 0; i < count; ++i) s << tagOf(i) << std::uint32_t(0) << std::uint32_t(0) << size;
    return out;
}

std::uint32_t be32(const QByteArray& b, qsizetype o) {
    std::uint32_t v = 0;
    // Goes through an unsigned byte, as a signed char would fill the upper bits with ones.
    for (int k = 0; k < 4; ++k) v = (v << 8) | std::uint8_t(b[o + k]);
    return v;
}

// Every table's recorded checksum matches its bytes (the head table's adjustment summed as 0),
// and each tag is written once.
void expectTablesSummed(const QByteArray& font) {
    const int n = (std::uint8_t(font[4]) << 8) | std::uint8_t(font[5]);
    std::set<std::uint32_t> tags;
    std::map<std::pair<qsizetype, qsizetype>, std::uint32_t> sums;  // a shared range once
    for (int i = 0; i < n; ++i) {
        const qsizetype rec = 12 + qsizetype(i) * 16;
        const std::uint32_t tag = be32(font, rec);
        EXPECT_TRUE(tags.insert(tag).second) << "tag written twice: " << tag;
        const qsizetype offset = be32(font, rec + 8), length = be32(font, rec + 12);
        // Must hold before the bytes are taken, because mid() quietly returns fewer bytes when a
        // range runs past the end.
        ASSERT_LE(offset + length, font.size());
        // Remembers the sum by offset and length. Summing a 1 MB range again for each of 65,535
        // records would mean reading about 68 billion bytes.
        auto [it, fresh] = sums.try_emplace({offset, length}, 0);
        // The head table is summed even when its range is already known, because four of its bytes
        // count as zero and its sum can differ from that of the same range under another tag.
        if (fresh || tag == 0x68656164u) {
            QByteArray table = font.mid(offset, length);
            if (tag == 0x68656164u) table.replace(8, 4, QByteArray(4, '\0'));  // head
            // Pads to whole 32-bit words: a length of 10 gets 2 zero bytes. The outer remainder
            // turns 4 into 0 when the length already fits.
            table.append(QByteArray((4 - table.size() % 4) % 4, '\0'));
            std::uint32_t sum = 0;
            // The unsigned sum wraps at 32 bits, as the format's checksum does.
            for (qsizetype k = 0; k < table.size(); k += 4) sum += be32(table, k);
            it->second = sum;
        }
        EXPECT_EQ(be32(font, rec + 4), it->second) << "table " << i;
    }
}

// 65,535 records over one range took a minute: each was copied and summed again. Repeated
// head records were each written out in full.
TEST(SfntFont, ManyRecordsOverOneRangeAreRewrittenOnce) {
    // The first two records give the rewriter a head and a name table to work on. The rest count
    // up from 0x41000000, so no two tags are equal and none meets those two.
    const QByteArray many = recordsOverWholeFile(65535, [](int i) {
        return i == 0 ? 0x68656164u : i == 1 ? 0x6E616D65u : 0x41000000u + i;  // head, name
    });
    // Guards the helper's arithmetic, since the size limits below are multiples of this length.
    ASSERT_EQ(many.size(), 1048572);
    const auto rewritten = SfntFont::withFamilyName(many, QStringLiteral("Many"));
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(SfntFont::familyName(*rewritten), QStringLiteral("Many"));
    // The directory, the shared range once, the head's own copy and the names.
    EXPECT_LE(rewritten->size(), 3 * many.size() + 4096);
    expectTablesSummed(*rewritten);

    // Without a name table of its own, a face of 65,535 tables has no room for one.
    const QByteArray full = recordsOverWholeFile(65535, [](int i) { return 0x41000000u + i; });
    // The count has 16 bits, so a record number 65,536 could not be counted. The rewrite is
    // refused instead of letting the count wrap to 0.
    EXPECT_FALSE(SfntFont::withFamilyName(full, QStringLiteral("Full")));

    // All 4,096 records carry one tag, which may appear only once in the result. The head and name
    // tables are the ones the rewriter changes itself; glyf stands for a table it has only to
    // copy.
    for (const std::uint32_t repeated :
         {0x68656164u, 0x6E616D65u, 0x676C7966u}) {  // head name glyf
        const QByteArray same = recordsOverWholeFile(4096, [&](int) { return repeated; });
        const auto once = SfntFont::withFamilyName(same, QStringLiteral("Same"));
        ASSERT_TRUE(once);
        EXPECT_LE(once->size(), 3 * same.size() + 4096) << repeated;
        expectTablesSummed(*once);
        // The glyf face has no name table to begin with, so here one must have been added.
        EXPECT_EQ(SfntFont::familyName(*once), QStringLiteral("Same"));
    }
}

TEST(SfntFont, RenamedFaceIsReadByFontconfig) {
    const QByteArray bold = readFontFile(QStringLiteral("DejaVuSans-Bold.ttf"));
    const auto renamed = SfntFont::withFamilyName(bold, QStringLiteral("Label Face 7"));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(SfntFont::familyName(*renamed), QStringLiteral("Label Face 7"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("renamed.ttf"));
    writeFile(file, *renamed);
    // Reads the name back with an outside tool, so that a mistake shared by the writer and reader
    // of SfntFont would still show.
    const auto family = qm::test::fcScanFamily(file);
    ASSERT_TRUE(family) << "fc-scan is missing (fontconfig)";
    EXPECT_EQ(*family, QStringLiteral("Label Face 7"));
    // The face itself is untouched: same advances as the original.
    const auto original = qm::test::hbShapeAdvancePerEm(
        qm::test::dejaVuPath(QStringLiteral("DejaVuSans-Bold.ttf")), QStringLiteral("Wave"));
    const auto copy = qm::test::hbShapeAdvancePerEm(file, QStringLiteral("Wave"));
    ASSERT_TRUE(original && copy);
    // Exact equality is right here: renaming must not touch the tables that hold the advances, so
    // both files give the same numbers.
    EXPECT_DOUBLE_EQ(*original, *copy);
}

TEST(FontRegistry, RegisteredUnderBaseNameAndUsedByTheMeasure) {
    // The counter belongs to the whole process and other tests raise it too, so only the change
    // from this value is checked.
    const int before = FontLoadGeneration::generation();
    // Has to be measured before the font is loaded, while the family still falls back. Comparing
    // the numbers as text ignores differences beyond six significant digits.
    const QString fallbackWidth = QString::number(widthIn(QStringLiteral("labelmono"), "iiii"));
    // The family to register comes from the file name without its ending, not from the name inside
    // the font.
    EXPECT_TRUE(awaitTask(FontPathExtension::loadFont(QStringLiteral("labelmono.ttf"),
                                                      readFontFile("DejaVuSansMono.ttf")))
                    .value.value());
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
    EXPECT_TRUE(FontRegistry::isRegistered(QStringLiteral("labelmono")));
    // Monospaced: every letter as wide as the next, unlike the proportional fallback.
    EXPECT_NEAR(widthIn(QStringLiteral("labelmono"), "iiii"),
                widthIn(QStringLiteral("labelmono"), "WWWW"), 1e-6);
    EXPECT_NE(QString::number(widthIn(QStringLiteral("labelmono"), "iiii")), fallbackWidth);
    const auto perEm = qm::test::hbShapeAdvancePerEm(
        qm::test::dejaVuPath(QStringLiteral("DejaVuSansMono.ttf")), QStringLiteral("iiii"));
    ASSERT_TRUE(perEm);
    // Compares with HarfBuzz reading the file directly, which shows that the layout really uses
    // this face.
    EXPECT_NEAR(widthIn(QStringLiteral("labelmono"), "iiii"), *perEm * 10, 0.05);

    // Again, with other bytes: registered again, counted once.
    EXPECT_TRUE(awaitTask(FontPathExtension::loadFont(QStringLiteral("https://cdn/x/labelmono.ttf"),
                                                      readFontFile("DejaVuSans.ttf")))
                    .value.value());
    // The counter rises when a family is first registered and not when its bytes are replaced.
    EXPECT_EQ(FontLoadGeneration::generation(), before + 1);
    // The new face is proportional, so W being wider than i proves that the family now draws in
    // the second file.
    EXPECT_GT(widthIn(QStringLiteral("labelmono"), "WWWW"),
              widthIn(QStringLiteral("labelmono"), "iiii"));
}

// Opening a label registers its fonts again. The same bytes, under its family or another,
// map to the font already loaded instead of loading another copy of a file that may be
// 20 MB; only other bytes load a new one.
TEST(FontRegistry, SameBytesAreLoadedOnce) {
    // Counts the loaded fonts by the qm-font- prefix in their Qt family names. The difference
    // between two counts shows whether another copy was loaded.
    auto loaded = [] {
        return QFontDatabase::families().filter(QStringLiteral("qm-font-")).size();
    };
    const QByteArray mono = readFontFile("DejaVuSansMono.ttf");
    const QByteArray serif = readFontFile("DejaVuSerif.ttf");
    ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("onceMono"), mono));
    // Both starting values are taken after the first registration, so the loop below is measured
    // alone.
    const int generation = FontLoadGeneration::generation();
    const auto before = loaded();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("onceMono"), mono));
        // Building the array from a pointer and a length makes a separate copy of the bytes, so
        // the match has to be made by content and not by shared storage.
        ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("onceMonoCopy%1").arg(i),
                                               QByteArray(mono.constData(), mono.size())));
    }
    EXPECT_EQ(loaded(), before);
    // Registering onceMono again adds nothing; each of the five copy names adds one, although no
    // further font is loaded.
    EXPECT_EQ(FontLoadGeneration::generation(), generation + 5);  // five new families
    EXPECT_EQ(FontRegistry::resolve(QStringLiteral("onceMonoCopy3")),
              FontRegistry::resolve(QStringLiteral("onceMono")));
    EXPECT_NEAR(widthIn(QStringLiteral("onceMonoCopy3"), "iiii"),
                widthIn(QStringLiteral("onceMono"), "WWWW"), 1e-6);
    // Other bytes for the family load once too, and the family draws in them.
    ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("onceMono"), serif));
    ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("onceMono"), serif));
    EXPECT_LE(loaded(), before + 1);  // none when another test loaded them already
    // DejaVu Serif is proportional, so the unequal widths show that onceMono has moved to the
    // other bytes.
    EXPECT_GT(widthIn(QStringLiteral("onceMono"), "WWWW"),
              widthIn(QStringLiteral("onceMono"), "iiii"));
    // The copy name still draws monospaced. Giving one family new bytes must not change another
    // family that shared the old font.
    EXPECT_NEAR(widthIn(QStringLiteral("onceMonoCopy0"), "iiii"),
                widthIn(QStringLiteral("onceMonoCopy0"), "WWWW"), 1e-6);
}

TEST(FontRegistry, SameInnerFamilyDoesNotShadow) {
    // Both files call themselves "DejaVu Sans", as does the installed font.
    ASSERT_TRUE(
        FontRegistry::registerFont(QStringLiteral("shadowPlain"), readFontFile("DejaVuSans.ttf")));
    ASSERT_TRUE(FontRegistry::registerFont(QStringLiteral("shadowBold"),
                                           readFontFile("DejaVuSans-Bold.ttf")));
    const QString text = QStringLiteral("Hello Wave");
    const auto plain =
        qm::test::hbShapeAdvancePerEm(qm::test::dejaVuPath(QStringLiteral("DejaVuSans.ttf")), text);
    const auto bold = qm::test::hbShapeAdvancePerEm(
        qm::test::dejaVuPath(QStringLiteral("DejaVuSans-Bold.ttf")), text);
    ASSERT_TRUE(plain && bold);
    // Both widths are checked against the file they should come from. If the shared inner name
    // decided, at least one family would be measured in the wrong face.
    EXPECT_NEAR(widthIn(QStringLiteral("shadowPlain"), text), *plain * 10, 0.05);
    EXPECT_NEAR(widthIn(QStringLiteral("shadowBold"), text), *bold * 10, 0.05);
}

// Covers a server's error page received in place of a font, and an empty download. Both end in a
// plain false, with no family registered and no change to the counter.
TEST(FontRegistry, RefusesOtherBytesAndKeepsTheCounter) {
    const int before = FontLoadGeneration::generation();
    EXPECT_FALSE(awaitTask(FontPathExtension::loadFont(QStringLiteral("junk.ttf"),
                                                       QByteArray("<html>not found</html>")))
                     .value.value());
    EXPECT_FALSE(
        awaitTask(FontPathExtension::loadFont(QStringLiteral("empty.ttf"), {})).value.value());
    EXPECT_FALSE(FontRegistry::isRegistered(QStringLiteral("junk")));
    EXPECT_EQ(FontLoadGeneration::generation(), before);
}

TEST(FontPaths, NamesFilesAndFamilies) {
    EXPECT_EQ(FontPathExtension::baseName(QStringLiteral("https://h/f/Title.otf")),
              QStringLiteral("Title.otf"));
    EXPECT_EQ(FontPathExtension::familyName(QStringLiteral("https://h/f/Title.otf")),
              QStringLiteral("Title"));
    // Only the last ending is removed, so a dot inside the name stays in the family.
    EXPECT_EQ(FontPathExtension::familyName(QStringLiteral("a.b.ttf")), QStringLiteral("a.b"));
    // A backslash separates folders as well, so a Windows path is reduced to its file name.
    EXPECT_EQ(FontPathExtension::fontFileSubPath(QStringLiteral("C:\\x\\abc123.ttf")),
              QStringLiteral("fonts/abc123.ttf"));
    EXPECT_TRUE(FontPathExtension::isSameFontName(QStringLiteral("https://a/b/x.ttf"),
                                                  QStringLiteral("x.ttf")));
    // Names are compared with regard to case, while the folders in front of them do not count.
    EXPECT_FALSE(
        FontPathExtension::isSameFontName(QStringLiteral("X.ttf"), QStringLiteral("x.ttf")));
    // An empty path list is an error here, whereas KELTextItemArg::curFontPath answers nullopt for
    // an item without paths.
    EXPECT_THROW(FontPathsExt::curFontPath({}), std::out_of_range);

    QTemporaryDir dir;
    const auto file =
        awaitTask(FontPathExtension::fontFile(QStringLiteral("https://h/Title.otf"), dir.path()));
    // Nothing was stored in the folder, so fontFile only builds the path and does not require the
    // file to exist.
    EXPECT_EQ(file.value.value(), QDir::cleanPath(dir.path() + "/fonts/Title.otf"));
    // A name that is no file name never becomes a path.
    for (const QString& bad :
         {QStringLiteral("https://h/fonts/"), QStringLiteral(".."), QStringLiteral("")}) {
        EXPECT_EQ(awaitTask(FontPathExtension::fontFile(bad, dir.path())).value.value(),
                  std::nullopt)
            << bad.toStdString();
    }
}

TEST(FontPaths, LoadPathsByReference) {
    // The empty first entry is skipped, both in the list to load and in the choice of the current
    // font.
    KELTextItem t = withPaths({QString(), QStringLiteral("a.ttf")});
    EXPECT_EQ(fontLoadPaths(t), QStringList{QStringLiteral("a.ttf")});
    EXPECT_EQ(KELTextItemArg::curFontPath(t), QStringLiteral("a.ttf"));
    t.fontRef =
        KelFontRef{QStringLiteral("n"), QStringLiteral("f.ttf"), {}, {}, KelFontSource::unknown};
    // The item still lists a.ttf, but a reference takes precedence over the list, and one of
    // unknown source gives nothing to load.
    EXPECT_TRUE(fontLoadPaths(t).isEmpty());
    t.fontRef = KelFontRef::upload(QStringLiteral("u.ttf"), QString());
    // An uploaded font is loaded by its file name, a cloud font by its address.
    EXPECT_EQ(fontLoadPaths(t), QStringList{QStringLiteral("u.ttf")});
    t.fontRef = KelFontRef::cloud(QStringLiteral("Title.otf"), QStringLiteral("T"),
                                  QStringLiteral("https://h/Title.otf"));
    EXPECT_EQ(fontLoadPaths(t), QStringList{QStringLiteral("https://h/Title.otf")});
    EXPECT_EQ(KELTextItemArg::curFontPath(KELTextItem{}), std::nullopt);
}

TEST(FontPaths, WithFont) {
    const KELTextItem t = withPaths({QStringLiteral("old.ttf")});
    const KelFontRef cloud = KelFontRef::cloud(QStringLiteral("c.ttf"), QStringLiteral("c"),
                                               QStringLiteral("https://h/c.ttf"));
    // A cloud reference also replaces the old path list with its address, so the two agree.
    EXPECT_EQ(withFont(t, cloud).fontPaths, QStringList{QStringLiteral("https://h/c.ttf")});
    EXPECT_EQ(withFont(t, cloud).fontRef, cloud);
    EXPECT_EQ(withFont(t, std::nullopt).fontRef, std::nullopt);
    // Removing the font clears the path list along with the reference; otherwise old.ttf would
    // come back as the font to load.
    EXPECT_EQ(withFont(t, std::nullopt).fontPaths, std::nullopt);
    // An upload clears the list, while a reference of unknown source leaves it untouched.
    EXPECT_EQ(withFont(t, KelFontRef::upload(QStringLiteral("u.ttf"), {})).fontPaths, std::nullopt);
    KelFontRef unknown{QStringLiteral("n"), QStringLiteral("f"), {}, {}, KelFontSource::unknown};
    EXPECT_EQ(withFont(t, unknown).fontPaths, t.fontPaths);
    EXPECT_EQ(withFont(t, unknown).content, t.content);
}

TEST(FontPaths, CheckAndLoadFontsOfALabel) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("fonts/good.ttf")), readFontFile("DejaVuSerif.ttf"));
    // This file exists but cannot be loaded, unlike a.ttf, which is not in the folder at all.
    writeFile(dir.filePath(QStringLiteral("fonts/broken.ttf")), QByteArray("broken"));
    const QList<DrawAttributeItem> elements{
        textElement("1", withPaths({QStringLiteral("a.ttf")})),
        textElement("2", withPaths({QStringLiteral("https://h/good.ttf")})),
        textElement("3", withPaths({QStringLiteral("a.ttf"), QStringLiteral("broken.ttf")})),
        textElement("4", withPaths({QStringLiteral("..")})),
    };
    // Paths are gathered without removing repeats: a.ttf appears in two elements and counts twice.
    EXPECT_EQ(DrawAttributesList::fontPaths(elements).size(), 5);
    const auto missing = awaitTask(DrawAttributesList::checkAndLoadFonts(elements, dir.path()));
    ASSERT_TRUE(missing.value) << "failed";
    // Each failing path is reported once, in order of first appearance. A damaged file and an
    // unusable name are listed like an absent file, and good.ttf is left out because it loaded.
    EXPECT_EQ(*missing.value, (QStringList{QStringLiteral("a.ttf"), QStringLiteral("broken.ttf"),
                                           QStringLiteral("..")}));
    EXPECT_TRUE(FontRegistry::isRegistered(QStringLiteral("good")));
    EXPECT_FALSE(FontRegistry::isRegistered(QStringLiteral("broken")));
}

TEST(FontPaths, DownloadIsStoredThenRegistered) {
    QTemporaryDir dir;
    const QByteArray bytes = readFontFile("DejaVuSansCondensed.ttf");
    // A coroutine lambda reads its captures from the closure and not from the coroutine's own
    // frame, so the closure has to live until the task has finished.
    FontPathExtension::Download download = [bytes]() -> QCoro::Task<std::optional<QByteArray>> {
        co_return bytes;
    };
    const QString url = QStringLiteral("https://cdn/fonts/Condensed.ttf");
    EXPECT_TRUE(
        awaitTask(FontPathExtension::saveFileAndReadBytesAndLoadFont(url, download, dir.path()))
            .value.value());
    QFile stored(dir.filePath(QStringLiteral("fonts/Condensed.ttf")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The stored file holds the downloaded bytes unchanged; the new inner family name must not
    // reach the file on disk.
    EXPECT_EQ(stored.readAll(), bytes);
    EXPECT_TRUE(FontRegistry::isRegistered(QStringLiteral("Condensed")));
    // The font is stored and registered at this point, so a false from checkReadLoad does not mean
    // that the family is missing.
    EXPECT_FALSE(awaitTask(FontPathExtension::checkReadLoad(url, dir.path())).value.value());

    FontPathExtension::Download nothing = []() -> QCoro::Task<std::optional<QByteArray>> {
        co_return std::nullopt;
    };
    // A download that brings nothing is an ordinary result: the task succeeds and holds nullopt in
    // place of a file.
    EXPECT_EQ(awaitTask(FontPathExtension::saveFile(QStringLiteral("n.ttf"), nothing, dir.path()))
                  .value.value(),
              std::nullopt);
    // A name that is no file name is downloaded but never written, so it does not load.
    EXPECT_FALSE(awaitTask(FontPathExtension::saveFileAndReadBytesAndLoadFont(
                               QStringLiteral("https://cdn/.."), download, dir.path()))
                     .value.value());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("..")) + "/fonts"));

    FontPathExtension::Download failing = []() -> QCoro::Task<std::optional<QByteArray>> {
        throw std::runtime_error("offline");
        // Never reached, but the co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being carried by the task.
        co_return std::nullopt;
    };
    // An exception from the download is passed on with its type, so a caller can tell being
    // offline from an empty answer.
    EXPECT_TRUE(awaitTask(FontPathExtension::saveFile(QStringLiteral("f.ttf"), failing, dir.path()))
                    .errorAs<std::runtime_error>());
}

TEST(FontPaths, ProcessTextBeforeSave) {
    KELTextItem empty;
    KELTextItem full;
    full.content = QStringLiteral("kept");
    DrawAttributeItem date = textElement("3", empty);
    // Its text is as empty as that of the first element, so it is being a date that keeps the
    // placeholder away.
    date.editType = EditType::date;
    date.dateItem = KELDateItem{};
    QList<DrawAttributeItem> list{textElement("1", empty), textElement("2", full), date};
    DrawAttributesList::processTextBeforeSave(list, QStringLiteral("Double Click Edit"));
    EXPECT_EQ(list[0].textItem->content, QStringLiteral("Double Click Edit"));
    // Text that has already been entered is not overwritten; the placeholder fills only an empty
    // text element.
    EXPECT_EQ(list[1].textItem->content, QStringLiteral("kept"));
    EXPECT_EQ(list[2].textItem->content, QString());
}
