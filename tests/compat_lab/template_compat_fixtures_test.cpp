/*
 * Checks the catalogue of ready-made templates and what becomes of template bytes on their way to
 * an upload. The catalogue is compared with the data files, which Python reads back as an outside
 * parser, and is graded by this program's own reader against a table of levels. The later tests
 * turn draft text into the same fixture type, build upload requests and list the form fields they
 * yield. Broken input is part of the tables and must lead to no level or to default values, not to
 * an exception.
 */
#include "compat_lab/catalog/template_compat_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>

#include "compat/template_policies.h"
#include "support/outside_tool.h"
#include "support/widget_app.h"

using namespace qm;
using namespace qm::compat_lab;
using compat::TemplateCompatLevel;

namespace {

// Runs Python's json module over the files: one line per file, "same", "differs" or "bad".
QStringList pythonRoundTrip(const QStringList& files) {
    // Python keeps member order when it loads an object, so dumping with compact separators and
    // without ASCII escapes gives the same bytes if the file is in that form. Bad UTF-8 and bad
    // JSON both raise a ValueError, so such a file prints bad and the loop goes on.
    QProcess p;
    test::useToolLocale(p);
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("import json,sys\n"
                                       "for name in sys.argv[1:]:\n"
                                       "    b=open(name,'rb').read()\n"
                                       "    try:\n"
                                       "        d=json.loads(b.decode('utf-8'))\n"
                                       "    except ValueError:\n"
                                       "        print('bad'); continue\n"
                                       "    c=json.dumps(d,ensure_ascii=False,"
                                       "separators=(',',':')).encode('utf-8')\n"
                                       "    print('same' if c==b else 'differs')\n")} +
                files);
    // EXPECT rather than ASSERT, because an ASSERT can't be used in a function that returns a
    // value.
    EXPECT_TRUE(p.waitForFinished(30000));
    return QString::fromUtf8(p.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const QString kDataDir = QStringLiteral(QM_SOURCE_DIR "/data/compat_lab/");

TEST(TemplateCompatFixtures, CatalogueOrderAndBytesMatchTheDataFiles) {
    const auto fixtures = templateCompatFixtures();
    // Stops here on a wrong count, since the fixed indexes further down could otherwise run past
    // the end.
    ASSERT_EQ(fixtures.size(), 21);
    QStringList ids;
    for (const auto& f : fixtures) ids << f.id;
    EXPECT_EQ(ids.join(QLatin1Char(',')),
              QStringLiteral("01,02,03,04,05,06,07,08,09,10,11,12,E01,E02,E03,E04,E05,E06,E07,"
                             "E08,E09"));
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.id.toStdString());
        QFile file(kDataDir + QStringLiteral("fixture_") + f.id + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.bytes, file.readAll());
        EXPECT_EQ(f.layer, f.id.startsWith(QLatin1Char('E')) ? TemplateFixtureLayer::extended
                                                             : TemplateFixtureLayer::core);
        EXPECT_EQ(f.paperWidth, 50);
        EXPECT_EQ(f.paperHeight, 33);
        EXPECT_TRUE(f.uploadable);
    }
    // Index 11 is preset 12, whose text breaks off inside an object; it has to stay that way,
    // since other tests count on it being unreadable. Index 17 is E06, the sixth after the 12 core
    // ones.
    EXPECT_EQ(fixtures[11].bytes, QByteArray(R"({"version":"1.1.0","canvasInfo":{)"));
    EXPECT_EQ(fixtures[11].kind, QStringLiteral("损坏文件"));
    EXPECT_EQ(fixtures[0].features, QStringList());
    EXPECT_EQ(fixtures[17].group, QStringLiteral("capability"));
    EXPECT_EQ(fixtures[17].priority, QStringLiteral("P1"));
}

TEST(TemplateCompatFixtures, PythonReadsEveryFixtureBackToTheSameBytes) {
    const auto fixtures = templateCompatFixtures();
    QStringList files;
    for (const auto& f : fixtures)
        files << kDataDir + QStringLiteral("fixture_") + f.id + QStringLiteral(".json");
    // The script prints one line per file in argument order, so verdict i belongs to preset i.
    const QStringList verdicts = pythonRoundTrip(files);
    ASSERT_EQ(verdicts.size(), fixtures.size());
    for (int i = 0; i < fixtures.size(); ++i) {
        SCOPED_TRACE(fixtures[i].id.toStdString());
        EXPECT_EQ(verdicts[i], fixtures[i].id == QLatin1String("12") ? QStringLiteral("bad")
                                                                     : QStringLiteral("same"));
    }
}

TEST(TemplateCompatFixtures, CurrentLevelsAgreeWithTheExpectedOutcomes) {
    compat::setDebugInspectPolicy(std::nullopt);
    // The outcome each expected text names, as this program's own reader grades it.
    const QMap<QString, std::optional<TemplateCompatLevel>> levels = {
        {QStringLiteral("01"), TemplateCompatLevel::ok},
        {QStringLiteral("02"), TemplateCompatLevel::ok},
        {QStringLiteral("03"), TemplateCompatLevel::warning},
        {QStringLiteral("04"), TemplateCompatLevel::danger},
        {QStringLiteral("05"), TemplateCompatLevel::danger},
        {QStringLiteral("06"), TemplateCompatLevel::danger},
        {QStringLiteral("07"), TemplateCompatLevel::danger},
        {QStringLiteral("08"), TemplateCompatLevel::blocked},
        {QStringLiteral("09"), TemplateCompatLevel::blocked},
        {QStringLiteral("10"), TemplateCompatLevel::blocked},
        {QStringLiteral("11"), TemplateCompatLevel::ok},
        {QStringLiteral("12"), std::nullopt},
        {QStringLiteral("E01"), TemplateCompatLevel::ok},
        {QStringLiteral("E02"), TemplateCompatLevel::ok},
        {QStringLiteral("E03"), TemplateCompatLevel::ok},
        {QStringLiteral("E04"), TemplateCompatLevel::ok},
        {QStringLiteral("E05"), TemplateCompatLevel::ok},
        {QStringLiteral("E06"), TemplateCompatLevel::danger},
        {QStringLiteral("E07"), TemplateCompatLevel::ok},
        {QStringLiteral("E08"), TemplateCompatLevel::ok},
        {QStringLiteral("E09"), TemplateCompatLevel::ok},
    };
    for (const auto& f : templateCompatFixtures()) {
        SCOPED_TRACE(f.id.toStdString() + " " + f.expected.toStdString());
        // value() on a missing key gives an empty optional, which would pass for the "no level" of
        // preset 12; a new preset without a row has to fail here instead.
        ASSERT_TRUE(levels.contains(f.id));
        const auto result = f.currentCompat();
        const auto want = levels.value(f.id);
        ASSERT_EQ(result.has_value(), want.has_value());
        if (result) {
            EXPECT_EQ(result->level, *want);
        }
        // The expected text and the level say the same thing.
        if (f.expected.contains(QStringLiteral("禁止"))) {
            EXPECT_EQ(want, TemplateCompatLevel::blocked);
        }
        if (f.expected.contains(QStringLiteral("只读"))) {
            EXPECT_EQ(want, TemplateCompatLevel::danger);
        }
    }
    const auto fixture12 = templateCompatFixtures()[11];
    EXPECT_FALSE(fixture12.simulatedReaderCompat().has_value());
    // Valid JSON that is no object, such as a list or a number, gets no level either.
    TemplateCompatFixture array;
    array.bytes = "[]";
    EXPECT_FALSE(array.currentCompat().has_value());
    array.bytes = "42";
    EXPECT_FALSE(array.simulatedReaderCompat().has_value());
}

TEST(TemplateCompatFixtures, FixtureFromDraftJson) {
    // With a blank name and a root that is no object, the name, size and versions all come from
    // defaults.
    const auto empty = fixtureFromDraftJson(QStringLiteral("  "), QStringLiteral("[]"));
    EXPECT_EQ(empty.name, QStringLiteral("V1-自定义-模板"));
    EXPECT_EQ(empty.bytes, QByteArray("[]"));
    EXPECT_EQ(empty.paperWidth, 50);
    EXPECT_EQ(empty.paperHeight, 33);
    EXPECT_EQ(empty.version, QStringLiteral("1.1.0"));
    EXPECT_EQ(empty.minReader, QStringLiteral("1.1.0"));
    EXPECT_EQ(empty.id, QStringLiteral("custom"));
    const auto req =
        buildUploadRequest({}, empty.bytes, {}, empty.minReader, empty.name, empty.features,
                           empty.paperHeight, empty.paperWidth, empty.version);
    // Field 7, counted from 0, is requiredFeatures; the default feature is carried into the form.
    EXPECT_EQ(templateFormFields(req).at(7).second,
              QStringLiteral(R"(["pattern.rotationBaseBox"])"));

    // The name is trimmed, the text "70" is read as a number, and the 3 is dropped from the
    // features because it is not text.
    const auto made = fixtureFromDraftJson(
        QStringLiteral(" mine "),
        QStringLiteral(R"({"canvasInfo":{"size":{"width":"70","height":38}},"version":"1.2.0",)"
                       R"("requiredFeatures":["a",3,"b"]})"));
    EXPECT_EQ(made.name, QStringLiteral("mine"));
    EXPECT_EQ(made.paperWidth, 70);
    EXPECT_EQ(made.paperHeight, 38);
    EXPECT_EQ(made.version, QStringLiteral("1.2.0"));
    EXPECT_EQ(made.features, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(TemplateCompatUpload, RequestDerivesShapeAndWriter) {
    struct Case {
        QByteArray bytes;
        QString shapeType;
        QString writerApp;
    };
    // A fractional shape is cut, not rounded, so 1.9 becomes 1; the text "3" is passed on and an
    // empty one gives 2. A canvasInfo that is no object loses the writer as well: "label" turns
    // into unknown there, though it is kept when canvasInfo is absent.
    const Case cases[] = {
        {R"({"canvasInfo":{"shapeType":1.9},"writerApp":"pebble"})", "1", "pebble"},
        {R"({"canvasInfo":{"shapeType":"3"}})", "3", "unknown"},
        {R"({"canvasInfo":{"shapeType":""},"writerApp":""})", "2", "unknown"},
        {R"({"canvasInfo":5,"writerApp":"label"})", "2", "unknown"},
        {R"({"writerApp":"label"})", "2", "label"},
        {"\xff\xfe{}", "2", "unknown"},
        {R"({"canvasInfo":{)", "2", "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const auto r = buildUploadRequest(QStringLiteral("3.0"), c.bytes, QStringLiteral("dev"),
                                          QStringLiteral("1.0.0"), QStringLiteral("n"), {}, 33, 50,
                                          QStringLiteral("1.0.0"));
        EXPECT_EQ(r.shapeType, c.shapeType);
        EXPECT_EQ(r.writerApp, c.writerApp);
        EXPECT_EQ(r.templateBytes, c.bytes);
    }
}

TEST(TemplateCompatUpload, FormFieldsInOrder) {
    const auto r = buildUploadRequest(QStringLiteral("3.0"), R"({"canvasInfo":{"shapeType":1}})",
                                      QStringLiteral("dev-9"), QStringLiteral("1.0.0"),
                                      QStringLiteral("名字"), {}, 33, 50, QStringLiteral("1.0.0"));
    QStringList lines;
    for (const auto& [k, v] : templateFormFields(r)) lines << k + QLatin1Char('=') + v;
    // The lists are compared in order, so the sequence of the fields counts. Sizes are written
    // with a decimal (50.0), and an empty commonTemplateId is still listed as a field.
    EXPECT_EQ(lines, (QStringList{"width=50.0", "height=33.0", "name=名字", "shapeType=1",
                                  "appVersion=3.0", "version=1.0.0", "minReaderVersion=1.0.0",
                                  "requiredFeatures=[]", "writerApp=unknown", "deviceId=dev-9",
                                  "commonTemplateId="}));
}

TEST(TemplateCompatUpload, ThumbnailIsAOnePixelGreyAlphaPng) {
    test::widgetApp();
    const QByteArray png = compatDebugThumbnail();
    EXPECT_EQ(png.size(), 68);
    // 8 bytes of signature, 4 of length and 4 of chunk type put the header data at 16; width and
    // height fill 16 to 23 and the bit depth 24, so the colour type is at 25.
    EXPECT_EQ(static_cast<unsigned char>(png[25]), 4u);  // colour type: grey with alpha
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_TRUE(image.hasAlphaChannel());
    // Python's zlib checks every chunk's CRC and inflates the pixel data.
    QProcess p;
    test::useToolLocale(p);
    // A chunk is 4 bytes of length, 4 of type, n of data and 4 of checksum, hence the step of 12 +
    // n. A wrong checksum trips the assert and shows up as a non-zero exit code.
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zlib,struct\n"
                            "b=sys.stdin.buffer.read(); i=8; out=[]\n"
                            "while i<len(b):\n"
                            "    n,=struct.unpack('>I',b[i:i+4]); t=b[i+4:i+8]; d=b[i+8:i+8+n]\n"
                            "    crc,=struct.unpack('>I',b[i+8+n:i+12+n])\n"
                            "    assert crc==zlib.crc32(t+d)\n"
                            "    if t==b'IDAT': out.append(zlib.decompress(d).hex())\n"
                            "    i+=12+n\n"
                            "print(''.join(out))\n")});
    p.write(png);
    // The script reads to the end of its input and would keep waiting without this.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    // One row: a filter byte, one of grey and one of alpha, three zero bytes in all.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("000000"));
}

}  // namespace
