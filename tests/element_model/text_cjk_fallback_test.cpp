// Text in the default font is drawn in the Noto Sans CJK face of its style's language: the
// same character gets the Chinese glyph for a Chinese style and the Japanese glyph for a
// Japanese one (fonts-noto-cjk).

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "element_model/fonts/text_paragraph.h"
#include "support/gui_app.h"

namespace {

const bool kGuiForTextCjkFallbackTest = (qm::test::guiApp(), true);

// The layout font of the style with the given families only.
QFont only(qm::model::TextStyle style, const QString& family) {
    QFont f = qm::model::layoutFont(style, 10);
    f.setFamilies({family});
    return f;
}

QImage draw(const QFont& font, const QString& text) {
    QImage img(160, 160, QImage::Format_Grayscale8);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f = font;
    f.setPixelSize(120);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 160, 160), Qt::AlignCenter, text);
    return img;
}

TEST(TextCjkFallback, HanGlyphsFollowTheStyleLanguage) {
    ASSERT_TRUE(QFontDatabase::families().contains("Noto Sans CJK SC")) << "install fonts-noto-cjk";
    // 直 and 骨 are drawn differently in Chinese and Japanese.
    const QString han = QStringLiteral("直骨");
    qm::model::TextStyle style;
    style.locale = QLocale("zh_CN");
    const QImage zh = draw(qm::model::layoutFont(style, 10), han);
    style.locale = QLocale("ja_JP");
    const QImage ja = draw(qm::model::layoutFont(style, 10), han);
    EXPECT_NE(zh, ja);
    EXPECT_EQ(zh, draw(only(style, "Noto Sans CJK SC"), han));
    EXPECT_EQ(ja, draw(only(style, "Noto Sans CJK JP"), han));
    // A family of the style's own comes first, the language's faces after it.
    style.fontFamily = QStringLiteral("DejaVu Sans");
    EXPECT_EQ(qm::model::layoutFont(style, 10).families(),
              (QStringList{"DejaVu Sans", "Noto Sans CJK JP", "Noto Sans CJK SC",
                           "Noto Sans CJK TC", "Noto Sans CJK KR"}));
    style.locale = QLocale("en_US");
    EXPECT_EQ(qm::model::layoutFont(style, 10).families(), QStringList{"DejaVu Sans"});
}

}  // namespace
