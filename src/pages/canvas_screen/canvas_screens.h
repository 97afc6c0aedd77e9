#pragma once
// Puts the canvas size dialog and the common sizes page behind the navigator's openers.

namespace qm::pages {
void installCanvasScreens();
}
