#pragma once

namespace qm {
class VaultSession;
}

namespace qm::app {

// The vault's lock, taken for one change the window makes and let go when
// it is done, as the command-line tool takes it for each command: between
// changes the window is a reader, so the tool can import while it is open.
//
// Taking it reopens the session's vault for writing, which first finishes
// what a cut-off run of another program left; it waits as a writer does,
// then raises VaultBusyError ("The vault is in use by another Quillmoor
// program."). A session that is a writer already stays one. Letting it go
// reopens the vault for reading.
class WriterLock {
public:
    explicit WriterLock(qm::VaultSession& session);
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    qm::VaultSession& session_;
    bool taken_ = false;
};

}  // namespace qm::app
