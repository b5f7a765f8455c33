#pragma once

#include <QString>

#include <string>

class QWidget;

namespace qm {
class VaultSession;
}

namespace qm::app {

class Prompts;

// What the progress dialog says while the pictures are encrypted anew.
QString ChangingThePassword();

// What the window says after an unlock that finished a change of password a
// cut-off run had left: whichever of the two passwords was typed, only the
// new one opens the vault from then on.
QString CutOffChangeFinished();

// The same after an unlock that finished a cut-off re-keying.
QString CutOffRekeyFinished();

// The session's Unlock of password, on a worker thread: the check takes
// about 0.4 s, and the asking dialog (parent) goes on painting under the
// hourglass meanwhile. When a change of password was cut off, the unlock
// finishes it first, which takes longer: then a progress dialog
// "Changing the password" counts the pictures, without Cancel, as the
// change cannot stop half-way. Raises what Unlock raises.
bool UnlockSession(qm::VaultSession& session, const std::string& password, QWidget* parent);

// "Forgot your password?" of a strong vault's unlock dialog (parent): the
// recovery key and a new password (RecoverPasswordDialog), which the
// session takes. True when it did; the session then holds the key.
bool RecoverSession(qm::VaultSession& session, Prompts& prompts, QWidget* parent);

// After the unlock of a classic vault with password: unless the settings
// keep it classic or the offer was made before (the settings remember it),
// asks once whether to strengthen it, naming how many pictures this
// encrypts anew and about how long it takes. Yes re-keys it (a progress
// dialog "Strengthening the vault", without Cancel) and shows the new
// recovery key. Raises what Rekey raises.
void OfferToStrengthen(qm::VaultSession& session, Prompts& prompts, const std::string& password,
                       QWidget* parent);

// After an unlock with password that finished a cut-off re-keying: the
// new recovery key, which nobody has seen yet. Nothing otherwise.
void ShowKeyOfFinishedRekey(qm::VaultSession& session, Prompts& prompts, const std::string& password,
                            QWidget* parent);

// Whether unlocks make that offer (on by default). The tests of the window,
// whose vaults are classic on purpose, turn it off but where they test it.
void SetStrengthenOfferEnabled(bool enabled);

// File, "Show recovery key...": asks for the password, then shows the
// recovery key. A classic vault has none: it is offered to be strengthened.
void ShowRecoveryKey(qm::VaultSession& session, Prompts& prompts, QWidget* parent);

// After an unlock that finished a cut-off change: CutOffChangeFinished() as a
// warning, then the pictures the change could not encrypt anew in one box.
// Nothing after an ordinary unlock.
void ReportFinishedChange(const qm::VaultSession& session, Prompts& prompts, QWidget* parent);

}  // namespace qm::app
