#pragma once
// The print direction: value 0 to 3 for 0, 90, 180 and 270 degrees clockwise.

#include <QList>
#include <QString>

#include "foundation/zn_enum_base_type.h"

namespace qm {

class PDirectionType : public ZNEnumBaseType {
public:
    // Clockwise rotation in radians; kept apart from value, as a stored direction outside 0 to
    // 3 keeps its integer but turns by 3π/2.
    PDirectionType(int value, double radian) : ZNEnumBaseType(value), radian_(radian) {}
    PDirectionType(const PDirectionType&) = default;
    PDirectionType& operator=(const PDirectionType&) = default;

    double radian() const { return radian_; }

    static const PDirectionType& d0();
    static const PDirectionType& d90();
    static const PDirectionType& d180();
    static const PDirectionType& d270();
    // The four directions in order.
    static const QList<PDirectionType>& values();
    // The direction a stored integer stands for: 0, 1, 2 turn by 0, π/2, π; any other by 3π/2.
    static PDirectionType fromValue(int value);

    // 1, 2 or 3 for values 1 to 3, else 0.
    int quarterTurns() const;
    // True for 1 and 3: the paper's width and height trade places.
    bool isFlipped() const;
    // The direction's icon; the icon of 0 for any other value.
    QString activatedIcon() const;

private:
    double radian_;
};

}  // namespace qm
