#include "editor/panels/excel/excel_palette_entry.h"

#include "core/settings/global_params.h"
#include "debug/debug_kit.h"

namespace qm::panels::ExcelPaletteEntry {

bool shown() {
    return !core::FeatureToggleConfig::isHidden(QStringLiteral("excel")) ||
           debug::DebugKit::value(kShowSwitch);
}

void installDeveloperSwitch() {
#ifdef QM_DEV_TOOLS
    debug::DebugKit::registerSwitches(
        {{kShowSwitch, QStringLiteral("显示 Excel 入口"),
          QStringLiteral("在元素面板末尾显示 Excel 数据源入口，打开表格对话框"), false}});
#endif
}

}  // namespace qm::panels::ExcelPaletteEntry
