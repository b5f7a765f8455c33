#pragma once

#include <memory>

namespace qm {
class VaultSession;
}

namespace qm::app {

class MainWindow;
class Prompts;

// The program's start, in order: the vault opened (as a reader: the window
// takes the lock only while it writes; what a cut-off run left is finished
// first when no other program is at work); the settings read; the password gate, centred where the window
// will appear; then the main window on the session, the settings applied,
// its tree filled with the root listed, its columns, menus and status line.
//
// An error on the way is shown in the default error box and the steps after
// it are skipped: the window opens with what was done, without a key and
// with an empty tree when the gate did not pass. Returns null when the
// program ends instead, writing nothing: the password dialog was cancelled.
// A vault a newer version was changing when it was cut off opens for
// reading only, after its message.
std::unique_ptr<MainWindow> StartUp(qm::VaultSession& session, Prompts& prompts);

}  // namespace qm::app
