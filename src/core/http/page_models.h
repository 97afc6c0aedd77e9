#pragma once
// Paged lists of the cloud: the page asked for and the page that came back.

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/http/api_response.h"
#include "foundation/json.h"

namespace qm::core {

struct PageSizeModel {
    std::int64_t pageNum = 1;
    std::int64_t pageSize = 10;

    // The query members of a paged request.
    Json putJson() const { return Json{{"pageNum", pageNum}, {"pageSize", pageSize}}; }
    bool operator==(const PageSizeModel&) const = default;
};

template <class T>
struct ResponsePageDataModel {
    std::vector<T> records;
    std::int64_t total = 0;
    std::int64_t size = 0;
    std::int64_t current = 1;
    std::int64_t pages = 0;

    // "total", "size", "current" and "pages" must be integers; a missing or null "records"
    // reads as an empty page, a "records" that is not a list fails.
    static ResponsePageDataModel fromJson(const Json& obj, const Converter<T>& readRecord) {
        if (!obj.is_object()) throw JsonTypeError("", "object");
        ResponsePageDataModel p;
        if (const Json* list = json::readArray(obj, "records")) {
            p.records.reserve(list->size());
            for (const Json& e : *list) p.records.push_back(readRecord(e));
        }
        p.total = json::requireInt(obj, "total");
        p.size = json::requireInt(obj, "size");
        p.current = json::requireInt(obj, "current");
        p.pages = json::requireInt(obj, "pages");
        return p;
    }

    Json toJson() const {
        Json list = Json::array();
        for (const T& r : records) {
            if constexpr (std::is_same_v<T, Json>) {
                list.push_back(r);
            } else {
                list.push_back(r.toJson());
            }
        }
        return Json{{"records", list},
                    {"total", total},
                    {"size", size},
                    {"current", current},
                    {"pages", pages}};
    }
};

// Gathers every page of a paged list, one page after another: the first failed page ends
// it with that page's code, msg and version and no records.
template <class T>
QCoro::Task<ApiResponse<std::vector<T>>> collectAllPages(
    std::function<QCoro::Task<ApiResponse<ResponsePageDataModel<T>>>(PageSizeModel)> fetchPage,
    std::int64_t pageSize = 50) {
    using Result = ApiResponse<std::vector<T>>;
    auto first = co_await fetchPage(PageSizeModel{1, pageSize});
    if (!first.success) co_return Result::failedFrom(first);
    std::vector<T> records;
    std::int64_t pages = 1;
    if (first.data) {
        records = std::move(first.data->records);
        pages = first.data->pages;
    }
    for (std::int64_t page = 2; page <= pages; ++page) {
        auto next = co_await fetchPage(PageSizeModel{page, pageSize});
        if (!next.success) co_return Result::failedFrom(next);
        if (next.data) {
            for (T& r : next.data->records) records.push_back(std::move(r));
        }
    }
    co_return Result::ok(std::move(records));
}

}  // namespace qm::core
