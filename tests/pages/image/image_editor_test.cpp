// The crop dialog content: the frame's ratio through quarter turns, the crop in pixels, and
// the JPEG it answers with (read back by libjpeg's own reader and by ImageMagick).

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string_view>

#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/image/image_editor_widget.h"
#include "pages/image/jpeg_444.h"
#include "support/outside_tool.h"
#include "support/widget_app.h"
#include "widgets/buttons/app_button.h"
#include "widgets/forms/switch_row.h"

namespace qm::pages {
namespace {

const bool kAppForImageEditorTest = (qm::test::widgetApp(), true);

QByteArray pngOf(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int x = 0; x < size.width(); x += 2)
        for (int y = 0; y < size.height(); ++y) img.setPixel(x, y, qRgb(200, 0, 0));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

widgets::ImageCropViewConfig configOf(QSize size, std::optional<double> fixed = {}) {
    widgets::ImageCropViewConfig c;
    c.crop.imageBytes = pngOf(size);
    c.crop.fixedRatio = fixed;
    return c;
}

TEST(ImageEditor, TheFrameRatioTurnsWithThePicture) {
    using T = model::ImageEditorCropType;
    struct Case {
        T type;
        int turns;
        double ratio;
    };
    const std::vector<Case> cases{{T::proportion_4_6, 0, 4.0 / 6},
                                  {T::proportion_4_6, 1, 6.0 / 4},
                                  {T::proportion_4_6, 2, 4.0 / 6},
                                  {T::proportion_4_3, 1, 3.0 / 4},
                                  {T::proportion_1_1, 1, 1.0}};
    for (const auto& c : cases) {
        ImageEditorWidget w(nullptr, configOf({400, 300}));
        w.findChild<QPushButton*>(model::toString(c.type))->click();
        for (int i = 0; i < c.turns; ++i)
            QTest::mouseClick(w.findChild<QWidget*>("rotateButton"), Qt::LeftButton);
        ASSERT_TRUE(w.canvas()->aspectRatio());
        EXPECT_DOUBLE_EQ(*w.canvas()->aspectRatio(), c.ratio) << int(c.type) << " " << c.turns;
        // The frame in pixels keeps the ratio (to a pixel of rounding).
        const QRect px = w.canvas()->cropPixels();
        EXPECT_NEAR(double(px.width()) / px.height(), c.ratio, 0.01);
        EXPECT_EQ(w.canvas()->turns(), c.turns);
    }
    // Free cropping stays free after a turn: the whole turned picture.
    ImageEditorWidget free(nullptr, configOf({400, 300}));
    free.rotateClockwise();
    EXPECT_FALSE(free.canvas()->aspectRatio());
    EXPECT_EQ(free.canvas()->cropPixels(), QRect(0, 0, 300, 400));
}

// The ratio buttons wrap onto further rows inside the side panel, 5 apart and rows 10 apart,
// however wide their titles are.
// The ratios wrap inside the side panel and start at its reading edge: the left, or the right
// under a right-aligned title in Arabic.
TEST(ImageEditor, RatioButtonsWrapInsideTheSidePanel) {
    int startGap = -1;
    for (const Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(dir);
        ImageEditorWidget w(nullptr, configOf({400, 300}));
        w.setLayoutDirection(dir);
        w.resize(900, 600);
        w.show();
        QCoreApplication::processEvents();
        auto* ratios = w.findChild<QWidget*>(QStringLiteral("cropRatios"));
        ASSERT_NE(ratios, nullptr);
        QList<int> rows;
        for (auto type : model::ImageEditorCropTypeExt::cropTypes()) {
            auto* b = w.findChild<QPushButton*>(model::toString(type));
            ASSERT_NE(b, nullptr);
            EXPECT_GE(b->geometry().left(), 0);
            EXPECT_LE(b->geometry().right(), ratios->width() - 1)
                << model::toString(type).toStdString();
            if (!rows.contains(b->geometry().top())) rows << b->geometry().top();
        }
        ASSERT_GT(rows.size(), 1);
        std::sort(rows.begin(), rows.end());
        auto* first = w.findChild<QPushButton*>(
            model::toString(model::ImageEditorCropTypeExt::cropTypes().front()));
        auto* second = w.findChild<QPushButton*>(
            model::toString(model::ImageEditorCropTypeExt::cropTypes()[1]));
        EXPECT_EQ(rows[1] - rows[0], first->height() + 10);
        // The first ratio as far from the reading edge in either direction.
        if (dir == Qt::LeftToRight) {
            startGap = first->geometry().left();
            EXPECT_LT(first->geometry().left(), second->geometry().left());
        } else {
            EXPECT_EQ(ratios->width() - 1 - first->geometry().right(), startGap);
            EXPECT_GT(first->geometry().left(), second->geometry().left());
        }
    }
}

// Every title of the editor comes from the catalogue: the slider titles and the Done button
// were shown in English in every language.
TEST(ImageEditor, TitlesAreShownInTheInterfaceLanguage) {
    l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(u"de"));
    {
        ImageEditorWidget w(nullptr, configOf({400, 300}));
        QStringList labels;
        for (auto* l : w.findChildren<QLabel*>()) labels << l->text();
        for (const char* title : {"Helligkeit", "Kontrast", "Sättigung"})
            EXPECT_TRUE(labels.contains(QString::fromUtf8(title))) << title;
        for (const char* english : {"Brightness", "Contrast", "Saturation"})
            EXPECT_FALSE(labels.contains(QString::fromUtf8(english))) << english;
        auto* done = w.findChild<widgets::AppButton*>(QStringLiteral("doneButton"));
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->config().text, QStringLiteral("Fertig"));
        // The turn and mirror pictures say what they do.
        for (const char* name : {"rotateButton", "mirrorButton", "mirrorVerticalButton"}) {
            auto* b = w.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_FALSE(b->toolTip().isEmpty()) << name;
        }
        EXPECT_EQ(w.findChild<QWidget*>("mirrorButton")->toolTip(),
                  QStringLiteral("Horizontal spiegeln"));
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

TEST(ImageEditor, DoneAnswersWithTheCroppedJpeg) {
    ImageEditorWidget w(nullptr, configOf({400, 300}, 1.0));
    QTest::mouseClick(w.findChild<QWidget*>("doneButton"), Qt::LeftButton);
    ASSERT_TRUE(w.result());
    const auto& r = *w.result();
    QImage out;
    ASSERT_TRUE(out.loadFromData(r.bytes, "JPEG"));
    EXPECT_EQ(out.size(), QSize(300, 300));  // the centred square
    EXPECT_EQ(r.parameters.cropX, 50);
    EXPECT_EQ(r.parameters.cropWidth, 300);
    EXPECT_FALSE(r.applyToAll);
}

// The crop frame shows its corner handles even when it spans the whole picture, and a drag
// on a corner handle resizes the frame from the opposite corner.
TEST(ImageEditor, CornerHandlesShowAndResizeTheFrame) {
    ImageEditorWidget w(nullptr, configOf({400, 300}));
    w.resize(900, 600);
    w.show();
    QCoreApplication::processEvents();
    CropCanvas* canvas = w.canvas();
    EXPECT_EQ(canvas->cropPixels(), QRect(0, 0, 400, 300));
    const QImage shown = canvas->grab().toImage();
    // Find the picture's drawn area by its corners: the handle is white on the grey picture.
    QRect area;
    for (int y = 0; y < shown.height() && area.isNull(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixelColor(x, y) == QColor(Qt::white)) {
                area = QRect(x, y, 1, 1);
                break;
            }
    ASSERT_FALSE(area.isNull());
    const QPoint corner = area.topLeft() + QPoint(2, 2);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent ev(type, at, canvas->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &ev);
    };
    send(QEvent::MouseButtonPress, corner, Qt::LeftButton);
    send(QEvent::MouseMove, corner + QPoint(60, 40), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, corner + QPoint(60, 40), Qt::NoButton);
    const QRect crop = canvas->cropPixels();
    EXPECT_GT(crop.x(), 0);
    EXPECT_GT(crop.y(), 0);
    EXPECT_NEAR(crop.right(), 399, 1);
    EXPECT_NEAR(crop.bottom(), 299, 1);

    // On a white picture the white handles keep a dark outline: each corner shows ink.
    widgets::ImageCropViewConfig white;
    {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        QBuffer buf(&white.crop.imageBytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    ImageEditorWidget plain(nullptr, white);
    plain.resize(900, 600);
    plain.show();
    QCoreApplication::processEvents();
    CropCanvas* whiteCanvas = plain.canvas();
    const QImage whiteShown = whiteCanvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Where the canvas draws the picture: fitted 16 inside its edges, centred.
    const QSizeF fitted =
        QSizeF(400, 300).scaled(QSizeF(whiteCanvas->size()) - QSizeF(32, 32), Qt::KeepAspectRatio);
    const QRectF drawn(QPointF((whiteCanvas->width() - fitted.width()) / 2,
                               (whiteCanvas->height() - fitted.height()) / 2),
                       fitted);
    const double dpr = whiteShown.devicePixelRatio();
    for (const QPointF c :
         {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight()}) {
        int dark = 0;
        const int sx = c.x() > drawn.center().x() ? -1 : 1;
        const int sy = c.y() > drawn.center().y() ? -1 : 1;
        for (int dy = 0; dy < 16; ++dy)
            for (int dx = 0; dx < 16; ++dx) {
                const QPoint at = ((c + QPointF(sx * dx, sy * dy)) * dpr).toPoint();
                if (whiteShown.rect().contains(at) && qGray(whiteShown.pixel(at)) < 90) ++dark;
            }
        EXPECT_GT(dark, 10) << c.x() << "," << c.y();
    }
}

// "Apply to the whole document" is the theme's switch row; turning it on goes with the result.
TEST(ImageEditor, ApplyToAllIsTheThemeSwitchRow) {
    auto config = configOf({400, 300}, 1.0);
    EXPECT_EQ(ImageEditorWidget(nullptr, config).findChild<widgets::SwitchRow*>(), nullptr);
    config.crop.isShowApplyAll = true;
    ImageEditorWidget w(nullptr, config);
    auto* row = w.findChild<widgets::SwitchRow*>(QStringLiteral("applyToAllSwitch"));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->control()->value());
    EXPECT_EQ(row->control()->height(), 28);
    QTest::mouseClick(row->control(), Qt::LeftButton);
    EXPECT_TRUE(row->control()->value());
    QTest::mouseClick(w.findChild<QWidget*>("doneButton"), Qt::LeftButton);
    ASSERT_TRUE(w.result());
    EXPECT_TRUE(w.result()->applyToAll);
}

// The row's title is whole in every language: a long one (German) wraps beside the switch
// instead of being cut, and stays clear of it.
TEST(ImageEditor, TheApplyToAllTitleIsWholeBesideItsSwitch) {
    auto config = configOf({400, 300}, 1.0);
    config.crop.isShowApplyAll = true;
    for (const char* locale : {"en", "de", "zh", "ar", "ru", "th"}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromLatin1(locale)));
        ImageEditorWidget w(nullptr, config);
        w.setLayoutDirection(std::string_view(locale) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        w.resize(900, 600);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto* row = w.findChild<widgets::SwitchRow*>(QStringLiteral("applyToAllSwitch"));
        ASSERT_NE(row, nullptr);
        auto* title = row->findChild<QLabel*>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), l10n::translate(QStringLiteral("应用到整个文档"))) << locale;
        const QRect room = title->contentsRect();
        const QRect needed = title->fontMetrics().boundingRect(QRect(0, 0, room.width(), 10000),
                                                               Qt::TextWordWrap, title->text());
        EXPECT_LE(needed.width(), room.width()) << locale;
        EXPECT_LE(needed.height(), room.height()) << locale;
        const QRect titleBox(title->mapTo(&w, QPoint(0, 0)), title->size());
        const QRect switchBox(row->control()->mapTo(&w, QPoint(0, 0)), row->control()->size());
        EXPECT_FALSE(titleBox.intersects(switchBox)) << locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

struct JpegSampling {
    int components = 0;
    std::vector<std::pair<int, int>> factors;
};

JpegSampling readSampling(const QByteArray& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    JpegSampling s;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
        s.components = info.num_components;
        for (int c = 0; c < info.num_components; ++c)
            s.factors.emplace_back(info.comp_info[c].h_samp_factor,
                                   info.comp_info[c].v_samp_factor);
    }
    jpeg_destroy_decompress(&info);
    return s;
}

TEST(Jpeg444, EveryComponentAtFullResolution) {
    QImage img(64, 48, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 48; ++y) img.setPixel(y, y, qRgb(0, 0, 255));
    const QByteArray jpeg = encodeJpeg444(img);
    ASSERT_FALSE(jpeg.isEmpty());
    const JpegSampling s = readSampling(jpeg);
    ASSERT_EQ(s.components, 3);
    for (const auto& f : s.factors) EXPECT_EQ(f, std::make_pair(1, 1));
    // Transparency is laid on white.
    QImage back;
    ASSERT_TRUE(back.loadFromData(jpeg, "JPEG"));
    EXPECT_GT(qRed(back.pixel(60, 2)), 245);

    // ImageMagick reads the same sampling from the file.
    QTemporaryDir dir;
    QFile f(dir.filePath("out.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    QProcess p;
    qm::test::useToolLocale(p);
    p.start(QStringLiteral("identify"),
            {QStringLiteral("-format"), QStringLiteral("%[jpeg:sampling-factor]"), f.fileName()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("1x1,1x1,1x1"));
}

}  // namespace
}  // namespace qm::pages
