#pragma once

#include <QDialog>
#include <QPointF>
#include <QSize>
#include <QString>

#include <memory>

namespace qm::imaging {
struct DecodedPicture;
}

class QTimer;

namespace qm::app {

class FramePlacer;
class ImageView;
class ViewerPictures;
struct ViewerPicture;

// "Image Viewer": a picture fitted to the window in proportion. Showing a
// picture sizes the window to it within the work area of the primary
// display and centres it there, frame included; a click on the picture
// closes it. A picture only partly decoded (a truncated file) shows what
// decoded, with a short note.
//
// Given the pictures of a folder it browses them, its title naming the one
// on show and where it stands ("Image Viewer — cat.png (4 of 11)", then the
// zoom when it is not the fit): Right or Space and Left or Backspace show
// the next and the previous one, as does the mouse wheel; Home and End the
// first and the last. + and - zoom in and out, Ctrl with the wheel about the
// pointer, 0 returns to the picture fitted to a window of its size. F11 goes
// full screen (on a dark background) and back; F5 starts a slideshow, full
// screen. Escape ends the slideshow, then leaves full screen, then closes.
// Delete asks for the picture on show to be deleted (DeleteRequested; the
// receiver calls Removed once it is gone), and Ctrl+L closes the viewer
// asking for the vault to be locked (LockWanted).
class ImageViewer : public QDialog {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent = nullptr);
    ~ImageViewer() override;

    // One picture, decoded already (its own size counts, whatever size its
    // pixels were decoded at); one that did not decode shows NotAPictureText()
    // at the window's design size instead.
    void SetPicture(const qm::imaging::DecodedPicture& picture);
    // Browses pictures, starting at index (which pictures should hold ready).
    void Browse(std::unique_ptr<ViewerPictures> pictures, int index);

    int CurrentIndex() const { return index_; }
    // The picture at index has been deleted: the next one shows (the
    // previous one after the last); the viewer closes when none is left.
    void Removed(int index);
    // Ctrl+L closed the viewer: the vault should be locked now.
    bool LockWanted() const { return lockWanted_; }
    bool SlideshowRunning() const;
    void SetSlideInterval(int milliseconds);
    ImageView* View() const { return view_; }
    ViewerPictures* Pictures() const { return pictures_.get(); }

    static QString NotAPictureText();
    static QString PartlyShownText();
    static QString TitleText();
    static constexpr int kSlideMs = 4000;
    // One step of + and -.
    static constexpr double kZoomStep = 1.25;

signals:
    void DeleteRequested(int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Show(const ViewerPicture& picture);
    void Go(int index);
    void Arrived(int index);
    void ZoomBy(double factor);
    void FitToPicture();
    void ToggleFullScreen();
    void StartSlideshow();
    void StopSlideshow();
    void WheelTurned(int steps, Qt::KeyboardModifiers modifiers, const QPointF& pos);
    void UpdateTitle();
    // Asks for the current picture again when the zoom or the screen wants
    // more pixels than it has.
    void WantPixelsForZoom();
    QSize DecodeBound() const;
    QRect Layout(const QMargins& frame) const;

    ImageView* view_;
    FramePlacer* placer_;
    QSize clientSize_;
    std::unique_ptr<ViewerPictures> pictures_;
    int index_ = 0;
    QTimer* slideshow_;
    bool slideshowFullScreen_ = false;  // the slideshow went full screen itself
    bool lockWanted_ = false;
};

// The bound, in device pixels, a picture is decoded within for a window in
// the work area: what the window can show of it at most.
QSize ViewerDecodeBound();

}  // namespace qm::app
