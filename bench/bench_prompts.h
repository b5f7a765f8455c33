#pragma once

// The dialogs of the desktop program, answered without a person: the file
// dialog with the files given, every question with no; error boxes go to
// standard error.

#include "prompts.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace qm::bench {

class BenchPrompts : public qm::app::Prompts {
public:
    void ShowError(QWidget*, const QString&, const QString& text) override {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    }
    void ShowWarning(QWidget*, const QString&, const QString&) override {}
    bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
    QString ChooseFolder(QWidget*, const QString&) override { return {}; }
    QStringList ChooseFiles(QWidget*, const QString&, const QString&) override { return files; }
    void ShowRecoveryKey(QWidget*, const QString&) override {}

    QStringList files;
};

}  // namespace qm::bench
