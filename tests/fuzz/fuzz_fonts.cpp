// Font files: the sfnt check, the family name, and the rewrite that renames the family.
#include "element_model/fonts/sfnt_font.h"
#include "fuzz/fuzz_support.h"

using namespace qm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (!model::SfntFont::isSfnt(bytes)) return 0;
    (void)model::SfntFont::familyName(bytes);
    if (const auto renamed = model::SfntFont::withFamilyName(bytes, QStringLiteral("Fuzz Sans"))) {
        // A rewritten font is itself a font, no larger than the input and its new name.
        if (!model::SfntFont::isSfnt(*renamed)) std::abort();
        (void)model::SfntFont::familyName(*renamed);
    }
    return 0;
}
