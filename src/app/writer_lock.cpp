#include "writer_lock.h"

#include "vault/vault_session.h"

namespace qm::app {

WriterLock::WriterLock(qm::VaultSession& session) : session_(session) {
    if (session_.IsOpen() && session_.vault().Writable()) return;
    try {
        session_.Open(qm::Vault::Access::Write);
    } catch (...) {
        // Still a reader, as before.
        try {
            session_.Open(qm::Vault::Access::Read);
        } catch (...) {
        }
        throw;
    }
    taken_ = true;
}

WriterLock::~WriterLock() {
    if (!taken_) return;
    try {
        session_.Open(qm::Vault::Access::Read);
    } catch (...) {
        // The data folder went away meanwhile: the next change says so.
    }
}

}  // namespace qm::app
