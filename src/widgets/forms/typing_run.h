#pragma once
// The typing run an edit belongs to: every move of the keyboard focus starts a new one, so
// what is typed into one field without the caret leaving it is one undo step.

#include <QString>

namespace qm::widgets {

QString typingRun();

}  // namespace qm::widgets
