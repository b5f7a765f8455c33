#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

namespace qm::imaging {
struct DecodedPicture;
}

namespace qm::app {

class ImageView;

// "Image Viewer": one picture fitted to the window in proportion. SetPicture
// sizes the window to the picture within the work area of the primary
// display and centres it there; a click on the picture closes it.
class ImageViewer : public QDialog {
    Q_OBJECT
public:
    explicit ImageViewer(QWidget* parent = nullptr);

    // Takes the decoded picture (the picture's own size counts, whatever
    // size its pixels were decoded at); a picture that did not decode shows
    // kNotAPicture at the window's design size instead.
    void SetPicture(const qm::imaging::DecodedPicture& picture);

    ImageView* View() const { return view_; }

    static const QString kNotAPicture;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes and places the window for its client size, given the frame's
    // extra width and height.
    void Place(const QSize& frame);
    void FitToFrame();

    ImageView* view_;
    QSize clientSize_;
    QSize frame_;
    bool fitted_ = false;
};

}  // namespace qm::app
