#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace qm::app {

// Tells when the folders on screen change on disk, by this program or
// another one (the command-line tool importing, a file manager): the
// folders of the tree (a folder made, renamed or deleted inside one) and
// the pictures of the listed folder. Changes are gathered: Changed comes
// kGatherMs after the first of them, also while more keep coming, so that a
// long import by another program shows its pictures as they arrive.
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);

    // The folders to watch from now on (disk paths), in place of the last.
    void Watch(const std::vector<std::string>& folders);
    // Asks for Changed again, once the gathering time has passed: for a
    // change that could not be taken in yet.
    void Recheck();

    static constexpr int kGatherMs = 300;

signals:
    void Changed();

private:
    QFileSystemWatcher watcher_;
    QTimer gather_;
};

}  // namespace qm::app
