#pragma once
// The system file picker behind "upload a font": one ttf or otf file, its size known
// before its bytes are read.

namespace qm::editor {

// Gives the uploaded-font manager its picker; start-up calls it once.
void installFontFilePicker();

}  // namespace qm::editor
