#pragma once

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>

class QWidget;

namespace qm::app {

// The work area of the primary display (the desktop less the task bar); an
// empty rectangle when there is no screen.
QRect WorkArea();

// The work area of the screen a window's outer rectangle lands on: the one
// holding its centre, else the one it overlaps most, else the primary's.
// Empty when there is no screen.
QRect WorkAreaAt(const QRect& outer);

// outer moved, and cut where it is larger, so that it lies wholly inside
// work; unchanged when it does already (or when work is empty).
QRect FittedInto(const QRect& outer, const QRect& work);

// The top-left corner that centres a window of outer size outer in work,
// halving in whole pixels. Along an axis where the window does not fit it
// goes to 0: the screen's edge, not the work area's.
QPoint CentredIn(const QRect& work, const QSize& outer);

// The outer rectangle of size outer centred over frame (another window's
// outer rectangle), halving in whole pixels.
QRect CentredOver(const QRect& frame, const QSize& outer);

// A window's outer rectangle, frame included, as the window system has it
// now (the window's own rectangle while it has no frame).
QRect OuterRect(const QWidget* window);

// The frame a window manager draws round the program's windows, as last
// seen on one of them: the best guess for a window it has not framed yet.
// Zero until a framed window has been seen (and for good without a window
// manager).
QMargins FrameEstimate();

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
// size plus its frame (no smaller than minimumOuter), then each stored value
// applied on its own, a stored size never below the minimum.
QRect StartFrame(const QRect& work, const QSize& minimumOuter, const QSize& designSize,
                 const StoredFrame& stored, const QMargins& frame = {});
// StartFrame in the primary display's work area, then fitted into the work
// area of the screen it lands on (stored values kept where they fit).
QRect StartFrameOnScreen(const QSize& minimumOuter, const QSize& designSize, const StoredFrame& stored,
                         const QMargins& frame = {});

// Where a dialog is centred: over a fixed outer rectangle, or over one that
// depends on the frame (the main window's, before it is shown, grows by
// the frame the window manager will give it).
class CentreTarget {
public:
    CentreTarget(const QRect& frame);  // NOLINT: a fixed rectangle is the usual target
    CentreTarget(std::function<QRect(const QMargins& frame)> frameFor);
    // Over the work area.
    CentreTarget();

    QRect For(const QMargins& frame) const;

private:
    std::function<QRect(const QMargins& frame)> frameFor_;
};

// Places a top-level window by its outer rectangle, frame included, always
// wholly inside the work area of the screen it lands on. The frame is the
// window manager's and is known only once it has framed the window, a
// moment after the window is shown: until then the placer takes
// FrameEstimate(), and once the real frame is there (or differs from the one
// assumed) it places the window again, even where a busy window manager takes
// many seconds to frame it. Re-fitting stops three seconds after the frame
// came (after the show where none comes), or at once when the window goes
// full screen, maximised or minimised, so that it never fights the user. The
// layout gives the outer rectangle for a frame; the window's own size becomes
// that less the frame.
class FramePlacer : public QObject {
    Q_OBJECT
public:
    using Layout = std::function<QRect(const QMargins& frame)>;

    FramePlacer(QWidget& window, Layout layout);

    // Places the window with the best frame known. Call before the window
    // is shown, or again when what the layout depends on has changed.
    void Place();
    // No more re-fitting.
    void Settle();
    // The frame the window has, or the estimate while it has none.
    QMargins Frame() const;
    // Whether the window is placed for good: settled, or placed by the real
    // frame and where the window system says it is what was last asked for
    // (a window manager's notice of an older size can come in between).
    bool Placed() const;

    // A centred dialog of fixed size: centred over target.
    static Layout Centred(const QWidget& window, const CentreTarget& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(const QMargins& frame);
    void CheckFrame();
    // A window that changed its own size after it was placed (a message box
    // laying out its text late) is placed again when the layout keeps the
    // size it is given, as a centred one does. A layout that sets the size
    // is left alone, and a move never places again: neither fights the user.
    void FollowSize();
    // The layout's rectangle fitted to its screen.
    QRect Target(const QMargins& frame) const;

    QWidget& window_;
    Layout layout_;
    QMargins used_;
    // The outer rectangle last asked of the window system.
    QRect asked_;
    bool settled_ = false;
    QTimer poll_;
    QElapsedTimer sinceShow_;
    QElapsedTimer sinceFrame_;
};

// Sizes and places the main window by its outer rectangle, as the settings
// store it, with its minimum outer size: the minimum and the start size
// are fitted to the frame once it is known.
class OuterGeometry {
public:
    // designSize: the window's own size (without the frame) at design.
    OuterGeometry(QWidget& window, const QSize& minimumOuter, const QSize& designSize);

    // Places the window at its StartFrame.
    void Start(const StoredFrame& stored);

private:
    QRect Layout(const QMargins& frame);

    QWidget& window_;
    QSize minimumOuter_;
    QSize designSize_;
    StoredFrame stored_;
    FramePlacer placer_;
};

}  // namespace qm::app
