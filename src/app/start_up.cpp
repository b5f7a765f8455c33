#include "start_up.h"

#include "error_box.h"
#include "main_window.h"
#include "password_gate.h"
#include "window_geometry.h"

#include "vault/layout.h"
#include "vault/settings.h"
#include "vault/vault_session.h"

namespace qm::app {

std::unique_ptr<MainWindow> StartUp(qm::VaultSession& session, Prompts& prompts) {
    bool opened = false;
    try {
        // A reader between changes: each change takes the vault's lock for
        // its own time (WriterLock), so the tool can work beside the window.
        session.Open(qm::Vault::Access::Read);
        opened = true;
    } catch (const qm::VaultBusyError& e) {
        ShowErrorBox(prompts, nullptr, e.what());
        return nullptr;
    } catch (const qm::NewerVersionError& e) {
        // Shown as it is, for reading only: every change is refused with the same words.
        ShowErrorBox(prompts, nullptr, e.what());
        opened = RunReportingErrors(prompts, nullptr, [&] { session.Open(qm::Vault::Access::Read); });
    } catch (const std::exception& e) {
        ShowErrorBox(prompts, nullptr, e.what());
    }

    qm::Settings settings;
    bool passed = false;
    if (opened) {
        settings = qm::ReadSettings(qm::SettingsFilePath(session.DataDir()));
        bool goesOn = true;
        passed = RunReportingErrors(prompts, nullptr, [&] {
            goesOn = PasswordGate(session, prompts).Pass(CentreTarget([settings](const QMargins& frame) {
                return MainWindow::StartFrame(settings, frame);
            }));
        });
        if (!goesOn) return nullptr;
    }

    auto window = std::make_unique<MainWindow>(session, prompts);
    if (opened) window->ApplySettings(settings);
    if (passed) RunReportingErrors(prompts, window.get(), [&] { window->Start(); });
    return window;
}

}  // namespace qm::app
