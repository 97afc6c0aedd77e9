/*
 * Follows the settings of dithers and filters along two routes: lists of DitherParams, given by
 * getAlgParams and taken by setParams, and JSON, through toJson and fromJson. The routes treat bad
 * values differently: in the cases here setParams pulls them into range, while fromJson throws.
 * Exact JSON text is compared, so the order of keys and the form of numbers are part of what is
 * kept.
 */
#include "ribbonjet/dithers/dither_params.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/error_diffusion/colorful_dithers.h"
#include "ribbonjet/dithers/error_diffusion/error_diffusion_dithers.h"
#include "ribbonjet/dithers/filters/adaptive_filters.h"
#include "ribbonjet/dithers/filters/structure_binarisers.h"

using namespace rj::dithers;

namespace {

TEST(DitherParamsTest, CopyWithJsonAndText) {
    const DitherParams p = thresholdParams(128);
    const DitherParams seven = p.copyWith(7);
    EXPECT_EQ(seven.currentValue, 7);
    // Going back to 128 restores equality with p, so copyWith changed nothing but currentValue.
    EXPECT_EQ(seven.copyWith(128), p);
    EXPECT_NE(seven, p);
    EXPECT_EQ(p.copyWith(7), seven);
    EXPECT_EQ(p.copyWith(7).hash(), seven.hash());
    // NaN is unequal to itself, and two parameters holding it are unequal too.
    EXPECT_NE(p.copyWith(NAN), p.copyWith(NAN));

    // Reals keep their .0 in JSON and a missing step is written as null; the text form below drops
    // both.
    EXPECT_EQ(p.toJson().dump(),
              R"({"name":"阈值","key":"threshold","maxValue":255.0,"minValue":1.0,)"
              R"("defaultValue":128.0,"currentValue":128.0,"step":null})");
    EXPECT_EQ(p.toString(),
              "DitherParams{name: 阈值, key: threshold, maxValue: 255, minValue: 1, "
              "defaultValue: 128, currentValue: 128}");
    const auto withStep = AdaptiveIntegralDither().getAlgParams()[1];
    EXPECT_EQ(withStep.toJson()["step"], 0.005);
    EXPECT_EQ(withStep.toString().count("0.005"), 0);  // the step is not part of the text
}

TEST(DitherParamsTest, SetParamsTakesTheFirstKnownKey) {
    FloydSteinbergDither fs;
    // The unknown key is passed over, the first threshold wins over the later 20, and 90.7 loses
    // its fraction to give 90.
    fs.setParams({DitherParams{"x", "other", 1, 0, 0, 5, {}}, thresholdParams(0).copyWith(90.7),
                  thresholdParams(0).copyWith(20)});
    EXPECT_EQ(fs.threshold, 90);
    // An empty list leaves the setting as it was.
    fs.setParams({});
    EXPECT_EQ(fs.threshold, 90);
    EXPECT_EQ(fs.getAlgParams()[0].currentValue, 90);

    StandardDither s;
    s.setParams({thresholdParams(0).copyWith(1e300)});  // no overflow; kept storable
    EXPECT_EQ(s.threshold, 255);
    // The lower bound is 0 here, although thresholdParams offers 1 as its minimum.
    s.setParams({thresholdParams(0).copyWith(-1e300)});
    EXPECT_EQ(s.threshold, 0);

    StructurePreservingDither sp;
    // The block size is kept odd: 16 moves up to 17.
    sp.setParams({DitherParams{"b", "blockSize", 31, 3, 15, 16, {}}});
    EXPECT_EQ(sp.blockSize, 17);

    RetroGameFilter retro(0);
    // The index is rounded, 1.5 to 2, where the threshold above was cut down. Palette and title
    // then follow the new index.
    retro.setParams({DitherParams{"p", "retroPaletteIndex", 3, 0, 0, 1.5, 1}});
    EXPECT_EQ(retro.paletteIndex(), 2);
    EXPECT_EQ(retro.palette(), RetroGameFilter::paletteOf(2));
    EXPECT_EQ(retro.title(), "复古像素风 (NES)");

    ColorVignetteFilter v;
    v.setParams({DitherParams{"e", "vignetteEnd", 100, 0, 50, 90, 1},
                 DitherParams{"r", "vignetteColorR", 255, 0, 255, 300.4, {}}});
    EXPECT_DOUBLE_EQ(v.end(), v.start());  // a hard edge
    EXPECT_EQ(v.colorRgb()[0], 255);
}

}  // namespace

namespace {

// The stored setting and the editor's list of a table-described algorithm: title first, then
// the fields in order, integers and reals kept apart, ranges checked on reading.
TEST(DitherParamsTest, TableDescribedSettings) {
    DocumentOptimizedDither d;
    d.textThreshold = 77;
    EXPECT_EQ(d.toJson().dump(),
              R"({"title":"文档优化二值化","threshold":128,"textClearness":75,"lineStrength":80,)"
              R"("imageDithering":60,"detectionSensitivity":50,"textThreshold":77})");
    const auto ps = d.getAlgParams();
    // Six, not seven: the JSON's title is no parameter. The list keeps the JSON's field order, so
    // ps[4] is detectionSensitivity and ps[5] textThreshold.
    ASSERT_EQ(ps.size(), 6u);
    EXPECT_EQ(ps[4].name, "检测灵敏度");
    EXPECT_EQ(ps[5].minValue, 1);
    EXPECT_EQ(ps[5].maxValue, 255);
    EXPECT_EQ(ps[5].defaultValue, 90);
    EXPECT_EQ(ps[5].currentValue, 77);

    const auto back = DocumentOptimizedDither::fromJson(qm::Json::parse(R"({"lineStrength":3})"));
    const auto& b = static_cast<const DocumentOptimizedDither&>(*back);
    EXPECT_EQ(b.lineStrength, 3);
    EXPECT_EQ(b.textThreshold, 90);  // absent keys keep their defaults

    EXPECT_EQ(
        StructurePreservingDither().toJson().dump(),
        R"({"title":"结构保留二值化","detailLevel":50,"structureWeight":0.7,"blockSize":15})");
    // A stored 300 is refused, where setParams would bring a threshold down to 255.
    EXPECT_THROW(DocumentOptimizedDither::fromJson(qm::Json::parse(R"({"threshold":300})")),
                 DitherError);
    EXPECT_THROW(StructurePreservingDither::fromJson(qm::Json::parse(R"({"blockSize":0})")),
                 DitherError);
    // Whole reals must therefore be stored with their .0: a weight written as 1 could not be read
    // back.
    EXPECT_THROW(StructurePreservingDither::fromJson(qm::Json::parse(R"({"structureWeight":1})")),
                 qm::JsonTypeError);  // a real field does not take an integer
}

}  // namespace
