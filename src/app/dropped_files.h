#pragma once

#include <QImage>
#include <QPixmap>

#include <string>
#include <vector>

class QMimeData;

namespace qm::app {

// What a file manager drops (text/uri-list): the local paths, folders apart
// from files. Files are kept only when their name matches a pattern of the
// open-picture dialog's filters; anything not local is left out.
struct DroppedFiles {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool empty() const { return files.empty() && folders.empty(); }
};
DroppedFiles DroppedFrom(const QMimeData* data);

// The picture shown under the pointer while pictures are dragged: the first
// one's thumbnail with a badge that counts them all.
QPixmap DragPicture(const QImage& thumbnail, int count);

}  // namespace qm::app
