// Cloud answers: the envelope around every answer, the page of records, and the records the
// program keeps from them (templates, fonts, the user).
#include "core/http/api_response.h"
#include "core/http/page_models.h"
#include "core/records/font_name_item_data.h"
#include "core/records/pattern_data_json.h"
#include "core/records/user_model.h"
#include "fuzz/fuzz_support.h"

using namespace qm;
using namespace qm::core;

namespace {

// Gives each reader its own try, so a refusal in one does not keep the later ones from seeing the
// same input. Only a std::exception counts as a refusal; a crash still ends the run.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<Json> raw = fuzz::jsonOf(data, size);
    if (!raw) return 0;
    guarded([&] { (void)ApiResponse<Json>::fromJson(*raw).toJson(); });
    // The readers nest: the envelope calls the lambda, which reads the page and hands it the
    // reader for single records.
    guarded([&] {
        (void)ApiResponse<ResponsePageDataModel<PatternData>>::fromJson(*raw, [](const Json& d) {
            return ResponsePageDataModel<PatternData>::fromJson(
                d, &PatternDataJsonExt::fromServerJson);
        });
    });
    // What was read must also bear being written back.
    guarded(
        [&] { (void)PatternDataJsonExt::toServerJson(PatternDataJsonExt::fromServerJson(*raw)); });
    guarded([&] { (void)FontNameItemData::fromServerJson(*raw); });
    guarded([&] { (void)FontNameItemData::fromJson(*raw); });
    guarded([&] { (void)UserModel::fromJson(*raw).toJson(); });
    return 0;
}
