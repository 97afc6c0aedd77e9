#include "core/records/pdf_history_data.h"

namespace qm::core {

namespace {

using H = PdfHistoryData;
using C = PdfHistoryCompanion;
using namespace fields;

constexpr RecordField<H, C> kFields[] = {
    field<Integer, &H::id, &C::id>("id", "id"),
    field<Text, &H::path, &C::path>("path", "path"),
    field<Text, &H::name, &C::name>("name", "name"),
    field<Text, &H::displayName, &C::displayName>("display_name", "displayName"),
    field<Integer, &H::size, &C::size>("size", "size"),
    field<Nullable<Seconds>, &H::fileCreatedAt, &C::fileCreatedAt>("file_created_at",
                                                                   "fileCreatedAt"),
    field<Seconds, &H::addedAt, &C::addedAt>("added_at", "addedAt"),
    field<Seconds, &H::lastAccessedAt, &C::lastAccessedAt>("last_accessed_at", "lastAccessedAt"),
    // The password belongs in the secret store: never written out.
    field<Nullable<Text>, &H::password, &C::password>("password", "password",
                                                      [](const H&) { return Json(); }),
    field<Nullable<Text>, &H::bookmarkData, &C::bookmarkData>("bookmark_data", "bookmarkData"),
};

}  // namespace

const RecordTable<PdfHistoryData, PdfHistoryCompanion>& PdfHistoryData::table() {
    static constexpr RecordTable<H, C> kTable{"pdf_history", kFields};
    return kTable;
}

Json PdfHistoryData::toJson() const {
    return fields::toJson(*this, table());
}

}  // namespace qm::core
