#pragma once
// Whether the palette offers the spreadsheet entry: hidden in this build unless the developer
// switch shows it (in palettes built after the switch is turned on). Templates that bring a
// spreadsheet get the binding section either way.

#include <QString>

namespace qm::panels::ExcelPaletteEntry {

inline const QString kShowSwitch = QStringLiteral("show_excel_palette_entry");

// The developer program registers the switch of kShowSwitch.
bool shown();

}  // namespace qm::panels::ExcelPaletteEntry
