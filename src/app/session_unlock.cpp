#include "session_unlock.h"

#include "error_box.h"
#include "long_operation.h"
#include "prompts.h"

#include "platform/filesystem.h"
#include "vault/password_change.h"
#include "vault/vault_session.h"

namespace qm::app {

bool UnlockSession(qm::VaultSession& session, const std::string& password, QWidget* parent) {
    // Only the label depends on it: Unlock itself decides under the vault's lock.
    const bool changeUnderWay = qm::platform::Exists(qm::PasswordChangeFilePath(session.DataDir()));
    LongOperation operation(parent,
                            changeUnderWay ? kChangingThePassword : QStringLiteral("Checking the password"));
    operation.SetCancellable(false);
    bool unlocked = false;
    operation.Run([&](const qm::ProgressFn& progress) { unlocked = session.Unlock(password, progress); });
    return unlocked;
}

void ReportFinishedChange(const qm::VaultSession& session, Prompts& prompts, QWidget* parent) {
    if (!session.FinishedCutOffChange()) return;
    prompts.ShowWarning(parent, kWarningTitle, kCutOffChangeFinished);
    ShowProblems(prompts, parent, kChangingThePassword, session.PasswordChangeResult());
}

}  // namespace qm::app
