#include "prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qm::app {

void MessageBoxPrompts::ShowError(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxPrompts::ShowWarning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxPrompts::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // The questions ask before something is deleted: a stray Enter says No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString MessageBoxPrompts::ChooseFolder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

QStringList MessageBoxPrompts::ChooseFiles(QWidget* parent, const QString& title, const QString& filter) {
    // Each filter carries its patterns in its last parentheses; the dialog
    // shows the description before them alone.
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter, nullptr,
                                         QFileDialog::HideNameFilterDetails);
}

}  // namespace qm::app
