#include "main_window.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "start_up.h"

#include "imaging/picture.h"
#include "platform/allocator.h"
#include "platform/data_dir.h"
#include "platform/locked_memory.h"
#include "vault/vault_session.h"

int main(int argc, char** argv) {
    // Before anything can hold a password or a key.
    qm::platform::ForbidCoreDumps();
    qm::platform::TuneAllocatorForPictures();
    qm::app::MessageBoxPrompts prompts;
    qm::app::QuillmoorApplication app(argc, argv, prompts);
    // The session outlives the window: it holds the vault's lock and key.
    qm::VaultSession session(qm::platform::DefaultDataDir());
    const std::unique_ptr<qm::app::MainWindow> window = qm::app::StartUp(session, prompts);
    // The vault is busy, or the password was not given: the program ends
    // here, writing nothing.
    if (!window) return 0;
    window->show();
    // The decoder helpers load their libraries while the window is shown.
    qm::imaging::Initialize();
    return app.exec();
}
