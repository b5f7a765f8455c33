#include "folder_watch.h"

#include <QStringList>

namespace qm::app {

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMs);
    connect(&gather_, &QTimer::timeout, this, &FolderWatch::Changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Recheck(); });
}

void FolderWatch::Watch(const std::vector<std::string>& folders) {
    QStringList wanted;
    wanted.reserve(qsizetype(folders.size()));
    for (const std::string& folder : folders) wanted << QString::fromStdString(folder);
    const QStringList watched = watcher_.directories();
    QStringList gone;
    for (const QString& folder : watched) {
        if (!wanted.contains(folder)) gone << folder;
    }
    if (!gone.isEmpty()) watcher_.removePaths(gone);
    QStringList added;
    for (const QString& folder : wanted) {
        if (!watched.contains(folder)) added << folder;
    }
    // A folder that cannot be watched (gone meanwhile) is simply not.
    if (!added.isEmpty()) watcher_.addPaths(added);
}

void FolderWatch::Recheck() {
    // Not restarted by further changes: a steady stream of them is taken in
    // every kGatherMs.
    if (!gather_.isActive()) gather_.start();
}

}  // namespace qm::app
