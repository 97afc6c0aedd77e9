#pragma once
// The kind of paper a printer feeds; the code is also the one-byte paper type the printer
// understands, and the stored form of a printer's settings.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "ribbonjet/enums/real_paper_type.h"

namespace rj::models {

enum class PaperType { gap, noGap, blackMark, tattoo };

struct PaperTypeCode {
    PaperType value;
    int code;
    const char* name;
};

inline constexpr std::array<PaperTypeCode, 4> kPaperTypes{{
    {PaperType::gap, 0, "gap"},
    {PaperType::noGap, 2, "noGap"},
    {PaperType::blackMark, 1, "blackMark"},
    {PaperType::tattoo, 4, "tattoo"},
}};

constexpr int paperTypeCode(PaperType t) {
    for (const auto& e : kPaperTypes) {
        if (e.value == t) return e.code;
    }
    return 0;
}

namespace PaperTypeExt {
// The first value whose code equals the integer; none when no value has it.
constexpr std::optional<PaperType> fromCode(std::int64_t code) {
    for (const auto& e : kPaperTypes) {
        if (e.code == code) return e.value;
    }
    return std::nullopt;
}
// The JSON name ("gap", "noGap", …) and back; none for an unknown name.
QString name(PaperType t);
std::optional<PaperType> fromName(const QString& name);
// How the paper looks in the label preview: black marks and tattoo paper show as black.
enums::RealPaperType realPaperType(PaperType t);
}  // namespace PaperTypeExt

}  // namespace rj::models
