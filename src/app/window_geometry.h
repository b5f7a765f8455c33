#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace qm::app {

// The work area of the primary display (the desktop less the task bar); an
// empty rectangle when there is no screen.
QRect WorkArea();

// The top-left corner that centres a window of outer size outer in work,
// halving in whole pixels. Along an axis where the window does not fit it
// goes to 0: the screen's edge, not the work area's.
QPoint CentredIn(const QRect& work, const QSize& outer);

// Moves window so that its outer rectangle is centred over frame (another
// window's outer rectangle), halving in whole pixels.
void CentreOver(QWidget* window, const QRect& frame);

// The height of a menu bar in the program's font: part of the main window's
// size, wanted before the window exists.
int MenuBarHeight();

// A window's position and outer size as the settings store them; -1 for a
// value that is not stored.
struct StoredFrame {
    int left = -1;
    int top = -1;
    int width = -1;
    int height = -1;
};

// The outer rectangle a window starts at: centred in work at its design
// size (no smaller than minimumOuter), then each stored value applied on its
// own, a stored size never below the minimum. Before the window manager has
// framed a window its outer size is taken to be its own size.
QRect StartFrame(const QRect& work, const QSize& minimumOuter, const QSize& designSize,
                 const StoredFrame& stored);

// Sizes and places a top-level window by its outer rectangle, frame
// included, as the settings store it. The frame is known only once the
// window manager has framed the window: until then sizes count as if there
// were none, and at the first framing the minimum and the start size are
// fitted to the frame and the window is centred again along each axis with
// no stored edge.
class OuterGeometry {
public:
    // designSize: the window's own size (without the frame) at design.
    OuterGeometry(QWidget& window, const QSize& minimumOuter, const QSize& designSize);

    // Places the window at its StartFrame.
    void Start(const StoredFrame& stored);
    // From the window's show, move and resize events.
    void FitToFrame();

private:
    QWidget& window_;
    QSize minimumOuter_;
    QSize designSize_;
    StoredFrame stored_;
    QSize frameMargins_{0, 0};
    bool startFitted_ = false;
};

}  // namespace qm::app
