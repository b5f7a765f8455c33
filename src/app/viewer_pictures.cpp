/*
 * Reads vault pictures for the image viewer on two reader threads, keeping only the current
 * picture and its two neighbours on the object's own thread. Want and PrepareNeighbours queue
 * requests under mutex_, and ReadLoop runs reader_ outside the lock and queues the results.
 * TakeResults drains them through a queued signal, and Accept stores those still wanted. epoch_
 * marks requests made before a Remove so their results are dropped. reading_ remembers the bound
 * of each read under way so the same read is not queued twice.
 */
#include "viewer_pictures.h"

#include "error_box.h"

#include "imaging/picture.h"
#include "platform/secure_memory.h"
#include "vault/picture_ops.h"

#include <cstring>
#include <exception>

namespace qm::app {
namespace {

// QImage's cleanup function: it gets the vector that owns the pixels, wipes it and frees it once
// the last image sharing the buffer lets go.
void WipeBuffer(void* buffer) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(buffer);
    platform::SecureWipe(*bytes);
    delete bytes;
}

// A read at bound have is enough for bound wanted when it is at least as large on both sides. For
// example, 800x600 covers 640x480 but not 1024x480.
bool Covers(const QSize& have, const QSize& wanted) {
    // An empty bound is no bound: it covers everything and needs everything.
    if (have.isEmpty()) return true;
    if (wanted.isEmpty()) return false;
    return have.width() >= wanted.width() && have.height() >= wanted.height();
}

}  // namespace

// The pixels go into a buffer that the QImage frees through WipeBuffer. A failed decode gives a
// null image.
QImage WipedOnRelease(const qm::imaging::DecodedPicture& picture) {
    if (!picture.ok()) return {};
    const int width = static_cast<int>(picture.pixelWidth);
    const int height = static_cast<int>(picture.pixelHeight);
    // The size is computed in size_t so that width*height*4 cannot overflow int.
    auto* buffer = new std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4);
    QImage image(buffer->data(), width, height, width * 4, QImage::Format_ARGB32_Premultiplied, &WipeBuffer,
                 buffer);
    // RGBA with straight alpha to premultiplied ARGB, the form the screen
    // draws without converting again.
    const std::uint8_t* from = picture.pixels.data();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(buffer->data() + std::size_t(y) * std::size_t(width) * 4);
        for (int x = 0; x < width; ++x, from += 4) {
            const unsigned a = from[3];
            if (a == 255) {
                row[x] = qRgb(from[0], from[1], from[2]);
            } else {
                // Rounded premultiply: red 255 at alpha 128 gives (255*128+127)/255 = 128. Opaque
                // pixels skip this, as x*255/255 is x.
                row[x] =
                    qRgba((from[0] * a + 127) / 255, (from[1] * a + 127) / 255, (from[2] * a + 127) / 255, a);
            }
        }
    }
    return image;
}

// Reads the picture's bytes with key and decodes it scaled within bound, a negative side passed as
// 0. Both the read bytes and the decoder's pixels are wiped on return, leaving only the copy that
// is wiped on release. size is the decoded width and height; Want compares it with the image's
// width to tell whether a larger read could gain anything.
ViewerPicture ReadViewerPicture(const qm::VaultKey& key, const qm::ItemTag& tag, const QSize& bound) {
    std::vector<std::uint8_t> bytes = qm::ReadPicture(key, tag);
    const platform::WipedOnExit wipeBytes(bytes);
    qm::imaging::Initialize();
    qm::imaging::DecodedPicture decoded = qm::imaging::DecodePicture(
        bytes.data(), bytes.size(), tag.ExportName(), static_cast<std::uint32_t>(std::max(0, bound.width())),
        static_cast<std::uint32_t>(std::max(0, bound.height())));
    const platform::WipedOnExit wipePixels(decoded.pixels);
    ViewerPicture picture;
    picture.bound = bound;
    picture.image = WipedOnRelease(decoded);
    picture.partial = decoded.partial;
    if (!picture.image.isNull())
        picture.size = QSize(static_cast<int>(decoded.width), static_cast<int>(decoded.height));
    return picture;
}

// ---- ViewerPictures

ViewerPictures::ViewerPictures(std::vector<qm::ItemTag> tags, Reader reader, const QSize& bound)
    : tags_(std::move(tags)), reader_(std::move(reader)), bound_(bound) {
    // Queued, so TakeResults runs on this object's thread even though ResultsReady is emitted from
    // a reader thread.
    connect(this, &ViewerPictures::ResultsReady, this, &ViewerPictures::TakeResults, Qt::QueuedConnection);
    for (int i = 0; i < 2; ++i) readers_.emplace_back([this] { ReadLoop(); });
}

// Pending requests are dropped and quit_ is set under the lock, so each reader leaves at its next
// wait. A read already inside reader_ finishes first, and join waits for it.
ViewerPictures::~ViewerPictures() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        requests_.clear();
    }
    wake_.notify_all();
    for (std::thread& reader : readers_) reader.join();
}

const ViewerPicture* ViewerPictures::Ready(int index) const {
    const auto it = ready_.find(index);
    return it != ready_.end() ? &it->second : nullptr;
}

QString ViewerPictures::Name(int index) const {
    return QString::fromStdString(Tag(index).ExportName());
}

// Pictures above index move down by one. With ready_ holding 3, 4 and 5 and index 4, picture 3
// stays and 5 becomes 4.
void ViewerPictures::Remove(int index) {
    if (index < 0 || index >= Count()) return;
    tags_.erase(tags_.begin() + index);
    std::map<int, ViewerPicture> kept;
    for (auto& [at, picture] : ready_) {
        if (at != index) kept.emplace(at > index ? at - 1 : at, std::move(picture));
    }
    ready_ = std::move(kept);
    // Reads under way are let go: their pictures are read again when wanted.
    reading_.clear();
    // Requests queued before this carry the old epoch, so Accept drops their results rather than
    // storing them at shifted indices.
    ++epoch_;
    // With 5 pictures and current_ 4, removing 4 leaves 4 pictures and current_ 3. Removing 2
    // while current_ is 3 also makes it 2.
    if (current_ > index || current_ >= Count()) current_ = std::max(0, current_ - 1);
}

void ViewerPictures::Put(int index, ViewerPicture picture) {
    ready_[index] = std::move(picture);
}

bool ViewerPictures::Kept(int index) const {
    return index >= current_ - 1 && index <= current_ + 1;
}

// Makes index current and drops stored pictures outside its neighbours. It asks for a read only
// when nothing is stored, or when the stored copy neither covers the bound nor already has the
// picture's full width. An empty bound means the default bound_.
void ViewerPictures::Want(int index, const QSize& bound) {
    if (index < 0 || index >= Count()) return;
    current_ = index;
    // The pictures the viewer has moved away from go.
    for (auto it = ready_.begin(); it != ready_.end();) {
        it = Kept(it->first) ? std::next(it) : ready_.erase(it);
    }
    const QSize wanted = bound.isEmpty() ? bound_ : bound;
    const auto have = ready_.find(index);
    if (have == ready_.end() ||
        (!Covers(have->second.bound, wanted) && have->second.size.width() > have->second.image.width()))
        Read(index, wanted);
}

void ViewerPictures::PrepareNeighbours() {
    // The next, the way the viewer usually goes, then the previous.
    for (int neighbour : {current_ + 1, current_ - 1}) {
        // Neighbours are read at the default bound only when nothing is stored for them; Read
        // skips one already under way.
        if (neighbour >= 0 && neighbour < Count() && ready_.count(neighbour) == 0) Read(neighbour, bound_);
    }
}

// Skips the request when a read of index under way already covers bound. Otherwise it records
// bound as the one under way and queues the request, stamped with the current epoch_.
void ViewerPictures::Read(int index, const QSize& bound) {
    const auto under = reading_.find(index);
    if (under != reading_.end() && Covers(under->second, bound)) return;
    reading_[index] = bound;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({index, bound, epoch_, tags_[std::size_t(index)], {}});
    }
    wake_.notify_one();
}

void ViewerPictures::ReadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !requests_.empty(); });
        if (quit_) return;
        Request request = std::move(requests_.front());
        requests_.pop_front();
        // inHand_ counts requests taken but not yet in results_, so WaitForReads can tell when the
        // readers are idle.
        ++inHand_;
        lock.unlock();
        // reader_ runs unlocked, so the other reader and the GUI thread can queue requests
        // meanwhile. An exception becomes an empty picture with the error text and the requested
        // bound.
        try {
            request.picture = reader_(request.tag, request.bound);
        } catch (const std::exception& e) {
            request.picture = {};
            request.picture.bound = request.bound;
            request.picture.error = ErrorBoxText(e.what());
        }
        lock.lock();
        --inHand_;
        results_.push_back(std::move(request));
        const bool post = !resultsPosted_;
        resultsPosted_ = true;
        if (requests_.empty() && inHand_ == 0) idle_.notify_all();
        // Only the reader that finds no signal posted emits one, and outside the lock, so one
        // TakeResults drains every result gathered until it runs.
        if (post) {
            lock.unlock();
            emit ResultsReady(QPrivateSignal());
            lock.lock();
        }
    }
}

void ViewerPictures::TakeResults() {
    std::vector<Request> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(results_);
        // resultsPosted_ is cleared with the swap, so a result arriving afterwards posts a fresh
        // signal.
        resultsPosted_ = false;
    }
    for (Request& request : done) Accept(request);
}

void ViewerPictures::Accept(Request& done) {
    if (done.epoch != epoch_) return;
    const int index = done.index;
    const QSize bound = done.bound;
    const auto pending = reading_.find(index);
    // reading_ is cleared only when its recorded bound is this one, so a larger read still under
    // way stays recorded.
    if (pending != reading_.end() && pending->second == bound) reading_.erase(pending);
    if (!Kept(index)) return;
    // A smaller read that ends after a larger one is not wanted.
    const auto have = ready_.find(index);
    // A stored error-free picture at a different bound that covers this one is kept over this
    // smaller read. An equal bound or a stored error is replaced.
    if (have != ready_.end() && Covers(have->second.bound, bound) && have->second.bound != bound &&
        have->second.error.isEmpty())
        return;
    ready_[index] = std::move(done.picture);
    emit Arrived(index);
}

// Blocks until no request is queued and none is inside a reader. Their results may still wait for
// TakeResults.
void ViewerPictures::WaitForReads() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return requests_.empty() && inHand_ == 0; });
}

}  // namespace qm::app
