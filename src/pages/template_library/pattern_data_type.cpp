/*
 * Maps the kind of a template list to the plain values other code needs: key text, editor entry
 * type and two yes/no traits. The functions keep no state.
 */
#include "pages/template_library/pattern_data_type.h"

namespace qm::library::PatternDataTypeExt {

QString name(PatternDataType type) {
    switch (type) {
        case PatternDataType::listLocalMine:
            return QStringLiteral("listLocalMine");
        case PatternDataType::listCloudMine:
            return QStringLiteral("listCloudMine");
        case PatternDataType::listCloudShare:
            // The shared kind leaves the switch for the return below, which also answers for a
            // value outside the enum, so the function returns on every path.
            break;
    }
    return QStringLiteral("listCloudShare");
}

QString toString(PatternDataType type) {
    return QStringLiteral("PatternDataType.") + name(type);
}

bool isServerResponse(PatternDataType type) {
    return type != PatternDataType::listLocalMine;
}

bool showActionsButton(PatternDataType type) {
    return type != PatternDataType::listCloudShare;
}

editor::EnterEditType enterEditType(PatternDataType type) {
    switch (type) {
        case PatternDataType::listLocalMine:
            return editor::EnterEditType::localMinePattern;
        case PatternDataType::listCloudMine:
            return editor::EnterEditType::couldMinePattern;
        case PatternDataType::listCloudShare:
            break;
    }
    return editor::EnterEditType::sharePattern;
}

}  // namespace qm::library::PatternDataTypeExt
