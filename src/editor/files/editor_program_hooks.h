#pragma once
// Connects the editor's model to the program's stores once at start-up: font files from the
// data folder, material files from the network cache, and the recently used materials of the
// current user. Tests install their own hooks instead.

namespace qm::editor {

void installProgramHooks();

}  // namespace qm::editor
