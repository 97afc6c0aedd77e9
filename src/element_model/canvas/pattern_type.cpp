/*
 * Gives a list kind its qualified text name; a value outside the three enumerators passes the
 * switch and yields a null QString.
 */
#include "element_model/canvas/pattern_type.h"

namespace qm::model {

QString toString(PatternType t) {
    switch (t) {
        case PatternType::mine:
            return QStringLiteral("PatternType.mine");
        case PatternType::share:
            return QStringLiteral("PatternType.share");
        case PatternType::printHistory:
            return QStringLiteral("PatternType.printHistory");
    }
    return {};
}

}  // namespace qm::model
