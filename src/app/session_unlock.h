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
inline const QString kChangingThePassword = QStringLiteral("Changing the password");

// What the window says after an unlock that finished a change of password a
// cut-off run had left: whichever of the two passwords was typed, only the
// new one opens the vault from then on.
inline const QString kCutOffChangeFinished = QStringLiteral(
    "A change of password that was cut off has been finished.\n"
    "From now on only the new password opens the vault.");

// The session's Unlock of password, on a worker thread: the check takes
// about 0.4 s, and the asking dialog (parent) goes on painting under the
// hourglass meanwhile. When a change of password was cut off, the unlock
// finishes it first, which takes longer: then a progress dialog
// "Changing the password" counts the pictures, without Cancel, as the
// change cannot stop half-way. Raises what Unlock raises.
bool UnlockSession(qm::VaultSession& session, const std::string& password, QWidget* parent);

// After an unlock that finished a cut-off change: kCutOffChangeFinished as a
// warning, then the pictures the change could not encrypt anew in one box.
// Nothing after an ordinary unlock.
void ReportFinishedChange(const qm::VaultSession& session, Prompts& prompts, QWidget* parent);

}  // namespace qm::app
