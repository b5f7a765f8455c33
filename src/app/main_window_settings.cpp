// The main window's settings and the password gate.
#include "askpw.h"
#include "getuserpw.h"
#include "main_window.h"
#include "platform/secure_memory.h"
#include "prompts.h"
#include "thumbnail_grid.h"

#include "vault/layout.h"
#include "vault/settings.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QTreeWidget>

namespace qm::app {
namespace {

// Thumbnail width and height for the Tag of each "Thumbsize" item.
constexpr int kThumbSizes[] = {50, 100, 150, 200};

}  // namespace

void TForm1::ReadIni() {
    const qm::Settings settings = qm::ReadSettings(qm::SettingsFilePath(DataDir));
    // -1 means "not stored"; each value applies on its own.
    storedLeft_ = settings.left != -1;
    storedTop_ = settings.top != -1;
    if (storedLeft_) move(settings.left, pos().y());
    if (storedTop_) move(pos().x(), settings.top);
    if (settings.width != -1) SetOuterSize(settings.width, -1);
    if (settings.height != -1) SetOuterSize(-1, settings.height);
    SetSplitterPosition(settings.splitter);
    QAction* const items[] = {n50, n100, n160, n200};
    if (settings.thumbSize >= 0 && settings.thumbSize <= 3) SetThumbSize(items[settings.thumbSize]);
}

void TForm1::FormCloseQuery(bool& canClose) {
    qm::Settings settings;
    const QRect outer = frameGeometry();
    settings.left = outer.x();
    settings.top = outer.y();
    settings.width = outer.width();
    settings.height = outer.height();
    settings.splitter = tv->width();
    settings.thumbSize = n50->isChecked()    ? 0
                         : n100->isChecked() ? 1
                         : n160->isChecked() ? 2
                         : n200->isChecked() ? 3
                                             : -1;  // none checked: Size is not written
    qm::WriteSettings(qm::SettingsFilePath(DataDir), settings);
    (void)canClose;  // the close always goes on once the settings are written
}

void TForm1::SetThumbSize(QAction* item) {
    const int tag = item->data().toInt();
    if (tag >= 0 && tag <= 3) iegrid->SetThumbSize(kThumbSizes[tag], kThumbSizes[tag]);
    FormResize();
    for (QAction* size : {n50, n100, n160, n200}) size->setChecked(false);
    item->setChecked(true);
}

void TForm1::UpdatePassword() {
    if (session_->HasPassword()) {
        Taskpwfrm dialog(this, prompts_,
                         [this](const std::string& password) { return session_->Unlock(password); });
        dialog.exec();
        if (!dialog.Accepted()) terminationRequested_ = true;
        return;
    }
    // A password whose key does not open the pictures already in the vault
    // (its verifier file was lost) is refused, and asked for again.
    for (;;) {
        Tgetuserpwfrm dialog(this, prompts_);
        dialog.exec();
        if (!dialog.Accepted()) {
            terminationRequested_ = true;
            return;
        }
        std::string password = dialog.Password();
        try {
            session_->ChoosePassword(password);
            platform::SecureWipe(password);
            return;
        } catch (const qm::PasswordError& error) {
            platform::SecureWipe(password);
            prompts_.ShowError(this, kErrorTitle, QString::fromUtf8(error.what()));
        } catch (...) {
            platform::SecureWipe(password);
            throw;
        }
    }
}

}  // namespace qm::app
