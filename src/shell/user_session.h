#pragma once
// Connects the user holder to the rest of the program: what a sign-in and a sign-out do (the
// stored user and token, the per-user database, the visitor's merge after a registration), the
// device-information upload and new-account question when the stored user has been loaded and
// whenever the user changes, and the cloud's 401 answers as expiry events.

namespace qm::core {
class UserBloc;
}

namespace qm::shell::UserSession {

// Installs the program's sign-in and sign-out steps for every user holder.
void install();

// Watches this holder for the rest of its life: its start event and every change of user reach
// the global callbacks, and a 401 for the token in use becomes its expiry event. Without a
// holder (before the root view exists, or after it has gone) a 401 signs out directly.
void attach(core::UserBloc& bloc);

// Tests: the state at creation.
void reset();

}  // namespace qm::shell::UserSession
