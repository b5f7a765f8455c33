#include "main_window.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "single_instance.h"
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
    const std::string dataDir = qm::platform::DefaultDataDir();
    // A window on this vault is open already: it comes forward, and this
    // start ends before it asks for anything.
    qm::app::SingleInstance instance(qm::app::SingleInstance::ServerName(dataDir));
    if (instance.AskRunningToComeForward()) return 0;
    instance.Listen();
    qm::app::MainWindow* running = nullptr;
    QObject::connect(&instance, &qm::app::SingleInstance::ComeForwardRequested, &app,
                     [&running] { qm::app::SingleInstance::BringForward(running); });
    // The session outlives the window: it holds the vault's key.
    qm::VaultSession session(dataDir);
    const std::unique_ptr<qm::app::MainWindow> window = qm::app::StartUp(session, prompts);
    // The password was not given: the program ends here, writing nothing.
    if (!window) return 0;
    running = window.get();
    window->show();
    // The decoder helpers load their libraries while the window is shown.
    qm::imaging::Initialize();
    return app.exec();
}
