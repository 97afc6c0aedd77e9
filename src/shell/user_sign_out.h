#pragma once
// The two ways a signed-in user leaves: an explicit sign-out, and a sign-in the cloud no longer
// accepts. Both forget the stored user and token and make the visitor's database current; only
// the explicit one deletes the user's database files, so a spurious 401 costs no local data.
// Runs one at a time: a burst of 401 answers signs out once.

#include <qcoro/qcorotask.h>

namespace qm::shell::UserSignOut {

// The user asked to sign out: the user's database files are deleted.
QCoro::Task<void> logout();
// The cloud answered 401: the user's database file stays for the next sign-in.
QCoro::Task<void> tokenExpired();

}  // namespace qm::shell::UserSignOut
