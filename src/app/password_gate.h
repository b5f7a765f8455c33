#pragma once

#include "window_geometry.h"

namespace qm {
class VaultSession;
}

namespace qm::app {

class Prompts;

// The password gate: before the main window exists, the vault session gets
// its key. A vault with a stored password asks for it (UnlockDialog); one
// without has it chosen (InitialConfigurationDialog). The dialog is centred
// over mainWindowFrame, where the main window will appear. An unlock that
// finishes a change of password a cut-off run left shows its progress, then
// says so (session_unlock.h).
class PasswordGate {
public:
    PasswordGate(qm::VaultSession& session, Prompts& prompts);

    // True when the session holds the key and the program goes on; false
    // when the user cancelled. Raises the session's errors: the verifier
    // file cannot be read, or cannot be written.
    bool Pass(const CentreTarget& mainWindowFrame);

private:
    qm::VaultSession& session_;
    Prompts& prompts_;
};

}  // namespace qm::app
