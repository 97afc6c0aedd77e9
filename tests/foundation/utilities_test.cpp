/*
 * Checks small helpers for lists, rounding, size fitting, file endings, enum-like values and
 * optional updates of fields. Several tests walk a local table of inputs and expected results, so
 * a new edge case is one more row. The tables settle what happens at the edges, such as empty
 * lists, negative numbers and values outside the known set. The tests share no state.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cmath>
#include <numbers>

#include "foundation/convert_ext.h"
#include "foundation/file_kinds.h"
#include "foundation/image_box_fit.h"
#include "foundation/list_ext.h"
#include "foundation/p_direction_type.h"
#include "foundation/zn_enum_base_type.h"
#include "foundation/zn_set_value.h"

using namespace qm;

namespace {

TEST(ListExtTest, DiffPairsEachPartnerOnce) {
    struct Case {
        QList<QString> self, other;
        QList<QString> onlyInThis, onlyInOther;
        QList<MyTuple<QString, QString>> pairs;
    };
    // An element of the second list can be a partner only once. In the first row the first B takes
    // the only B opposite, so the second is left over beside A. The last row shows that pairs
    // follow the order of the receiver: B, A, B.
    const QList<Case> cases{
        {{"A", "B", "B"}, {"B", "C"}, {"A", "B"}, {"C"}, {{"B", "B"}}},
        {{}, {"X", "Y"}, {}, {"X", "Y"}, {}},
        {{"X", "Y"}, {}, {"X", "Y"}, {}, {}},
        {{"B", "A", "B"}, {"B", "B", "A"}, {}, {}, {{"B", "B"}, {"A", "A"}, {"B", "B"}}},
    };
    for (const auto& c : cases) {
        const auto r = znDiffWith<QString>(
            c.self, c.other, [](const QString& a, const QString& b) { return a == b; });
        EXPECT_EQ(r.onlyInThis, c.onlyInThis);
        EXPECT_EQ(r.onlyInOther, c.onlyInOther);
        EXPECT_EQ(r.matchedPairs, c.pairs);
    }
}

TEST(ListExtTest, DiffTakesTheFirstFreePartnerByTheTest) {
    // Pairs by the first letter: the receiver's element and the partner differ.
    const QList<QString> self{"a1", "a2"}, other{"a9", "b1", "a8"};
    // a1 takes a9. For a2 that partner is used up and b1 fails the test, so it gets a8. The lambda
    // reads at(0), so no string may be empty.
    const auto r = znDiffWith<QString>(
        self, other, [](const QString& x, const QString& y) { return x.at(0) == y.at(0); });
    const QList<MyTuple<QString, QString>> pairs{{"a1", "a9"}, {"a2", "a8"}};
    EXPECT_EQ(r.matchedPairs, pairs);
    EXPECT_EQ(r.onlyInOther, QList<QString>{"b1"});
}

TEST(ListExtTest, ReplaceFirstMatchAndTailor) {
    QList<int> l{1, 2, 3, 2};
    znReplaceElementByCondition<int>(
        l, [](const int& v) { return v == 2; }, 9);
    EXPECT_EQ(l, (QList<int>{1, 9, 3, 2}));
    znReplaceElementByCondition<int>(
        l, [](const int& v) { return v == 7; }, 0);
    EXPECT_EQ(l, (QList<int>{1, 9, 3, 2}));

    const QList<int> five{1, 2, 3, 4, 5}, two{1, 2};
    const QList<int> cut = znTailorList(five, 3);
    EXPECT_EQ(cut, (QList<int>{1, 2, 3}));
    // Comparing elements can't show whether two lists use the same storage; isSharedWith does. A
    // list that is cut gets its own, while one no longer than the limit, even exactly as long,
    // comes back still sharing.
    EXPECT_FALSE(cut.isSharedWith(five));
    const QList<int> same = znTailorList(two, 3);
    EXPECT_TRUE(same.isSharedWith(two));  // the list itself, not a copy
    EXPECT_TRUE(znTailorList(five, 5).isSharedWith(five));
    EXPECT_TRUE(znTailorList(five, 0).isEmpty());
}

TEST(ConvertTest, FixedToTypeRoundsUpToOneDecimalWithoutDrift) {
    struct Case {
        double in, out;
    };
    // Rounding goes towards positive infinity in steps of 0.1, so -1.25 gives -1.2. The sum 0.1 +
    // 0.2 lies a hair above 3 tenths, and a bare ceil would make it 0.4; such noise has to be
    // dropped, while the excess in 1.2000001 still counts.
    const Case cases[] = {
        {1.21, 1.3},       {1.2, 1.2},    {1.0, 1.0},
        {0.0, 0.0},        {-1.25, -1.2}, {0.1 + 0.2, 0.3},  // 0.30000000000000004
        {0.7 * 1.6, 1.2},                                    // computed 1.1199999999999999 -> 1.2
        {0.75 * 1.6, 1.2},  // computed 1.2000000000000002 stays 1.2
        {3 * 0.4, 1.2},     // 1.2000000000000002
        {1.2000001, 1.3},   // a real excess still rounds up
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(fixedToType(c.in), c.out) << c.in;
}

TEST(ConvertTest, Fixed1ToZeroOrFive) {
    struct Case {
        double in, out;
    };
    // The results are the nearest multiples of 0.5: 1.24 falls to 1.0, while 1.25, halfway between
    // 1.0 and 1.5, goes up. Below zero, -0.3 gives -0.5 and -0.15 gives 0.
    const Case cases[] = {{1.24, 1.0},  {1.25, 1.5},  {1.74, 1.5},  {1.77, 2.0}, {-0.3, -0.5},
                          {1.0, 1.0},   {1.2, 1.0},   {1.3, 1.5},   {1.8, 2.0},  {1.95, 2.0},
                          {-1.0, -1.0}, {-0.8, -1.0}, {-0.15, 0.0}, {0.0, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(fixed1ToZeroOrFive(c.in), c.out) << c.in;
}

TEST(ConvertTest, SizesInDotsAndFitting) {
    EXPECT_EQ(dotToMm(QSizeF(240, 120)), QSizeF(20, 10));
    // The smaller of the two side ratios is the scale, which keeps the proportions: 50/100 and
    // 50/50 give 0.5, hence 50 by 25. For 10 by 5 the scale is 5, so small content grows unless
    // the last argument is false.
    EXPECT_EQ(znContainIn({100, 50}, {50, 50}), QSizeF(50, 25));
    EXPECT_EQ(znContainIn({10, 5}, {50, 50}), QSizeF(50, 25));
    EXPECT_EQ(znContainIn({10, 5}, {50, 50}, false), QSizeF(10, 5));
    EXPECT_EQ(znContainIn({10, 100}, {50, 50}), QSizeF(5, 50));
    EXPECT_EQ(znContainIn({100, 300}, {50, 50}), QSizeF(100.0 * 50 / 300, 50));
}

TEST(ImageBoxFitTest, TargetSizesAndTexts) {
    EXPECT_EQ(resolveTargetSize(ImageBoxFit::containCenter, {100, 50}, {40, 40}), QSizeF(40, 20));
    EXPECT_EQ(resolveTargetSize(ImageBoxFit::containTopLeft, {100, 50}, {40, 40}), QSizeF(40, 20));
    EXPECT_EQ(resolveTargetSize(ImageBoxFit::fill, {100, 50}, {40, 40}), QSizeF(40, 40));
    EXPECT_EQ(resolveTargetSize(ImageBoxFit::containCenter, {10, 20}, {40, 40}), QSizeF(20, 40));
    EXPECT_FALSE(isContain(ImageBoxFit::fill));
    EXPECT_TRUE(isContain(ImageBoxFit::containTopLeft));
    EXPECT_EQ(toString(ImageBoxFit::containCenter), "ImageBoxFit.containCenter");
    EXPECT_EQ(toString(ImageAdjustmentMode::saturation), "ImageAdjustmentMode.saturation");
}

TEST(FileKindsTest, KindsByPathEnding) {
    struct Case {
        QString path;
        bool pdf, phone, pc, svg;
    };
    // Endings are compared without regard to case and need no dot, so report_pdf counts as a pdf.
    // Tif and svg are images for the PC but not for the phone.
    const Case cases[] = {
        {"/tmp/a.JPG", false, true, true, false},  {"x.svg", false, false, true, true},
        {"x.tif", false, false, true, false},      {"x.TIFF", false, false, true, false},
        {"doc.PDF", true, false, false, false},    {"report_pdf", true, false, false, false},
        {"a.png.txt", false, false, false, false}, {"", false, false, false, false},
        {"photo.heic", false, true, true, false},  {"anim.apng", false, true, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matchesPath(DropItemType::pdf, c.path), c.pdf) << c.path.toStdString();
        EXPECT_EQ(matchesPath(DropItemType::imagePhone, c.path), c.phone) << c.path.toStdString();
        EXPECT_EQ(matchesPath(DropItemType::imagePc, c.path), c.pc) << c.path.toStdString();
        EXPECT_EQ(matchesPath(DropItemType::svg, c.path), c.svg) << c.path.toStdString();
    }
    // "apng" ends in "png": the phone list matches it by its ending, as only endings count.
    EXPECT_EQ(kPcImageTypes().size(), 12);
    EXPECT_EQ(kPcImageTypes().mid(0, 7), kPhoneImageTypes());
    EXPECT_TRUE(isSvg("a.SVG"));
    EXPECT_TRUE(isPcImage("a.webp"));
    const QStringList dropped{"a.pdf", "b.png", "c.txt", "d.PDF", "e.svg"};
    EXPECT_EQ(wherePdf(dropped), (QStringList{"a.pdf", "d.PDF"}));
    EXPECT_EQ(whereImagePc(dropped), (QStringList{"b.png", "e.svg"}));
    EXPECT_EQ(whereType(dropped, DropItemType::svg), QStringList{"e.svg"});
}

class OtherEnum : public ZNEnumBaseType {
public:
    explicit OtherEnum(int v) : ZNEnumBaseType(v) {}
};

TEST(ZNEnumTest, EqualityNeedsTheSameClass) {
    const PDirectionType d1 = PDirectionType::d90();
    const OtherEnum o1(1);
    // The casts make the comparison run on the base type. Both hold 1, so false can only come from
    // the differing class. The hashes below still agree, which is allowed, as equal hashes do not
    // make objects equal.
    EXPECT_FALSE(static_cast<const ZNEnumBaseType&>(d1) == static_cast<const ZNEnumBaseType&>(o1));
    EXPECT_TRUE(d1 == PDirectionType::fromValue(1));
    EXPECT_EQ(d1.toString(), "value:1");
    EXPECT_EQ(qHash(static_cast<const ZNEnumBaseType&>(d1)),
              qHash(static_cast<const ZNEnumBaseType&>(o1)));
}

TEST(PDirectionTypeTest, TheFourDirectionsAndStoredValues) {
    struct Case {
        int value;
        double radian;
        int quarterTurns;
        bool flipped;
        QString icon;
    };
    const double pi = std::numbers::pi;
    // The number is kept unchanged even outside 0 to 3, and the getters do not share one fallback:
    // 7 and -1 give 3 * pi / 2 as radian but 0 quarter turns, not flipped, with the icon for 0.
    const Case cases[] = {
        {0, 0, 0, false, "assets/print_preview/clockwise_0.png"},
        {1, pi / 2, 1, true, "assets/print_preview/clockwise_90.png"},
        {2, pi, 2, false, "assets/print_preview/clockwise_180.png"},
        {3, 3 * pi / 2, 3, true, "assets/print_preview/clockwise_270.png"},
        {7, 3 * pi / 2, 0, false, "assets/print_preview/clockwise_0.png"},  // stored oddity
        {-1, 3 * pi / 2, 0, false, "assets/print_preview/clockwise_0.png"},
    };
    for (const auto& c : cases) {
        const PDirectionType d = PDirectionType::fromValue(c.value);
        EXPECT_EQ(d.value(), c.value);
        EXPECT_DOUBLE_EQ(d.radian(), c.radian) << c.value;
        EXPECT_EQ(d.quarterTurns(), c.quarterTurns) << c.value;
        EXPECT_EQ(d.isFlipped(), c.flipped) << c.value;
        EXPECT_EQ(d.activatedIcon(), c.icon) << c.value;
    }
    ASSERT_EQ(PDirectionType::values().size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PDirectionType::values()[i].value(), i);
}

TEST(ZNSetValueTest, NoUpdateKeepsASetValueReplacesEvenWithNone) {
    const std::optional<int> current = 5;
    // The outer optional says whether there is an update, the inner value what to set: nullopt
    // keeps 5, while an empty ZNSetValue clears the field.
    EXPECT_EQ(applyFieldUpdate<int>(current, std::nullopt), 5);
    EXPECT_EQ(applyFieldUpdate<int>(current, ZNSetValue<int>{7}), 7);
    EXPECT_EQ(applyFieldUpdate<int>(current, ZNSetValue<int>{}), std::nullopt);
}

}  // namespace
