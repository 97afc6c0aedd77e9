#pragma once
// An algorithm whose parameters are listed once, in a table of params::Field, from which its
// stored setting, the reading of that setting and the editor's list all follow.

#include <memory>
#include <vector>

#include "ribbonjet/dithers/dither_alg.h"
#include "ribbonjet/dithers/param_helpers.h"

namespace rj::dithers {

// Derived gives `static std::span<const params::Field<Derived>> fields()`. Its stored setting
// holds the fields in table order, after the title when Derived sets kStoresTitle.
template <class Derived, class Base = DitherAlg>
class FieldTableDither : public DitherAlgImpl<Derived, Base> {
public:
    using DitherAlgImpl<Derived, Base>::DitherAlgImpl;

    static constexpr bool kStoresTitle = false;

    // Keys the setting may lack keep the defaults of Derived's default constructor.
    static std::unique_ptr<DitherAlg> fromJson(const qm::Json& config) {
        auto alg = std::make_unique<Derived>();
        params::readFields(*alg, config, Derived::fields());
        return alg;
    }

    void setParams(const std::vector<DitherParams>& ps) override {
        params::takeFields(static_cast<Derived&>(*this), ps, Derived::fields());
    }

    std::vector<DitherParams> getAlgParams() const override {
        return params::describeFields(static_cast<const Derived&>(*this), Derived::fields());
    }

    qm::Json toJson() const override {
        qm::Json out = qm::Json::object();
        if constexpr (Derived::kStoresTitle) out["title"] = qm::json::toStd(this->title());
        params::writeFields(out, static_cast<const Derived&>(*this), Derived::fields());
        return out;
    }
};

}  // namespace rj::dithers
