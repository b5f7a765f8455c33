#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

#include <memory>

namespace qm::imaging {
struct DecodedPicture;
}

namespace qm::app {

class FramePlacer;
class ImageView;
class ViewerPictures;
struct ViewerPicture;

// "Image Viewer": a picture fitted to the window in proportion. Showing a
// picture sizes the window to it within the work area of the primary
// display and centres it there, frame included; a click on the picture or
// Escape closes it, and the mouse wheel does nothing.
//
// Given the pictures of a folder it browses them: Right or Space and Left
// or Backspace show the next and the previous one, Home and End the first
// and the last; + and - zoom in and out, 0 returns to the picture fitted to
// a window of its size; F11 goes full screen and back.
class ImageViewer : public QDialog {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent = nullptr);
    ~ImageViewer() override;

    // One picture, decoded already (its own size counts, whatever size its
    // pixels were decoded at); one that did not decode shows kNotAPicture
    // at the window's design size instead.
    void SetPicture(const qm::imaging::DecodedPicture& picture);
    // Browses pictures, starting at index (which pictures should hold ready).
    void Browse(std::unique_ptr<ViewerPictures> pictures, int index);

    int CurrentIndex() const { return index_; }
    ImageView* View() const { return view_; }
    ViewerPictures* Pictures() const { return pictures_.get(); }

    static const QString kNotAPicture;
    // One step of + and -.
    static constexpr double kZoomStep = 1.25;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show(const ViewerPicture& picture);
    void Go(int index);
    void Arrived(int index);
    void ZoomBy(double factor);
    void FitToPicture();
    void ToggleFullScreen();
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
};

// The bound, in device pixels, a picture is decoded within for a window in
// the work area: what the window can show of it at most.
QSize ViewerDecodeBound();

}  // namespace qm::app
