#pragma once
// The catalogue of algorithms and the stored dither setting: {"type": code, "config": {...}}.
// Algorithms are stored, copied and compared only through this form.

#include <QString>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/json.h"
#include "ribbonjet/dithers/dither_alg.h"

namespace rj::dithers {

enum class DitherTypes {
    standard = 0,
    adaptiveIntegral = 2,
    sketch = 3,
    atkinson = 4,
    burkes = 5,
    floydSteinberg = 6,
    jarvisJudiceNinke = 7,
    sierra2D = 8,
    sierra3D = 9,
    sierraLite = 10,
    stucki = 11,
    canny = 12,
    adaptiveThreshold = 13,
    randomSquare = 14,
    lineFilter = 15,
    halftone = 16,
    contour = 17,
    document = 18,
    tattoo = 19,
    gradientDomainBinarization = 20,
    structurePreserving = 21,
    blueNoise = 22,
    regionAdaptiveHybrid = 23,
    documentOptimized = 24,
    kvrTattooFilter = 25,
    originalFromKVRFilter = 26,
    colorfulOriginal = 27,
    colorFloydSteinbergDither = 28,
    colorfulRetroGame = 29,
    colorVignetteFilter = 30,
};

struct DitherTypeInfo {
    DitherTypes type;
    const char* name;  // the constant's name
    const char* key;   // the class name
    std::unique_ptr<DitherAlg> (*fromJson)(const qm::Json& config);
    std::unique_ptr<DitherAlg> (*create)();  // with the class's defaults
};

namespace DitherTypesExt {
// Every constant in declaration order.
std::span<const DitherTypeInfo> all();
int code(DitherTypes t);
const DitherTypeInfo& info(DitherTypes t);
// A new algorithm of that type with its defaults.
std::unique_ptr<DitherAlg> createDefault(DitherTypes t);
// "DitherTypes.standard".
QString toString(DitherTypes t);
// DitherError "unknown dither type: N" for a code not in the catalogue.
DitherTypes fromValue(std::int64_t code);
}  // namespace DitherTypesExt

namespace DitherAlgTypeExt {
// The type whose class is exactly the algorithm's class; DitherError "unknown dither type: "
// and the class name otherwise.
DitherTypes ditherType(const DitherAlg& alg);
QString key(const DitherAlg& alg);
// {"type": code, "config": toJson()}.
qm::Json toModelJson(const DitherAlg& alg);
}  // namespace DitherAlgTypeExt

namespace DitherSerializableUtil {
// A new algorithm from a stored setting; never a default in place of a bad one.
std::unique_ptr<DitherAlg> fromModelJson(const qm::Json& modelJson);
// A new, independent algorithm of the same class and configuration.
std::unique_ptr<DitherAlg> copy(const DitherAlg& alg);
// Equal in value: the stored settings are deeply equal.
bool sameValue(const DitherAlg& a, const DitherAlg& b);
}  // namespace DitherSerializableUtil

}  // namespace rj::dithers
