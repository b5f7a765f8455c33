#pragma once

#include "wipe_image.h"

#include "vault/record.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
class VaultKey;
}

namespace qm::imaging {
struct DecodedPicture;
}

namespace qm::app {

// One picture as the viewer shows it: its pixels, upright, fitted within
// the bound it was read for; the upright picture's own size; and, when its
// record could not be read, why. image is null for bytes that are no
// readable picture. The pixels live in a buffer that is wiped when the last
// copy of the image lets it go.
struct ViewerPicture {
    QImage image;
    QSize size;
    QString error;
    QSize bound;           // what it was read for
    bool partial = false;  // only part of it decoded (a truncated or damaged file)
};

// Premultiplied ARGB pixels of a decoded picture, in a buffer wiped when
// released; a null image for a picture that did not decode.
QImage WipedOnRelease(const qm::imaging::DecodedPicture& picture);

// Decrypts a picture's record and decodes it within bound (device pixels;
// 0 x 0 for no bound), in memory; the decrypted bytes are wiped before it
// returns. Raises the record's errors (it cannot be opened, or is damaged).
ViewerPicture ReadViewerPicture(const qm::VaultKey& key, const qm::ItemTag& tag, const QSize& bound);

// The pictures of a folder as the viewer browses them: the one on show and
// its neighbours are read on worker threads, the one wanted first, so that
// the next and the previous picture are usually ready when asked for. Only
// those three are kept; the rest are let go (and wiped) as the viewer moves
// on. An error of a record is kept in its picture, not raised.
class ViewerPictures : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<ViewerPicture(const qm::ItemTag& tag, const QSize& bound)>;

    ViewerPictures(std::vector<qm::ItemTag> tags, Reader reader, const QSize& bound);
    ~ViewerPictures() override;

    int Count() const { return static_cast<int>(tags_.size()); }
    const qm::ItemTag& Tag(int index) const { return tags_.at(std::size_t(index)); }
    // The picture's name: the file name it was imported from.
    QString Name(int index) const;
    // The picture at index is gone (deleted): those after it move up one.
    void Remove(int index);
    // The picture at index, once read (for at least bound); null until then.
    const ViewerPicture* Ready(int index) const;
    // A picture read already, such as the first one, opened before the viewer.
    void Put(int index, ViewerPicture picture);
    // Makes index the picture on show: it is read (within bound, or the
    // usual bound when empty) unless it is there.
    void Want(int index, const QSize& bound = {});
    // Reads the neighbours of the picture on show, the next one first; the
    // viewer asks once that picture is on the screen, so that they do not
    // compete with it.
    void PrepareNeighbours();
    // Waits until every read under way has ended.
    void WaitForReads();
    QSize Bound() const { return bound_; }

signals:
    // The picture at index has been read.
    void Arrived(int index);
    // From a reading thread: results wait for TakeResults. It carries
    // nothing: the pictures stay under the mutex.
    void ResultsReady(QPrivateSignal);

private:
    // A read asked for, and what it gave.
    struct Request {
        int index = 0;
        QSize bound;
        quint64 epoch = 0;
        qm::ItemTag tag;
        ViewerPicture picture;
    };

    void Read(int index, const QSize& bound);
    bool Kept(int index) const;
    void ReadLoop();
    void TakeResults();
    void Accept(Request& done);

    std::vector<qm::ItemTag> tags_;
    Reader reader_;
    QSize bound_;
    int current_ = 0;
    std::map<int, ViewerPicture> ready_;
    std::map<int, QSize> reading_;  // index, bound
    // Goes up at every Remove: reads begun before it report to no index.
    quint64 epoch_ = 0;

    // Shared with the reading threads, under mutex_. They wake the GUI
    // thread with ResultsReady, which carries nothing: the pictures wait in
    // results_.
    std::mutex mutex_;
    std::condition_variable wake_;  // a request, or the end
    std::condition_variable idle_;  // no request left and none in hand
    std::deque<Request> requests_;
    std::vector<Request> results_;
    int inHand_ = 0;
    bool resultsPosted_ = false;
    bool quit_ = false;  // the viewer has gone: requests not begun are dropped
    // One for the picture wanted, one for a neighbour.
    std::vector<std::thread> readers_;
};

}  // namespace qm::app
