// The window's start on its screen: placed before it is shown, and once more when its frame is
// known.
#include "WindowPlace.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A title bar and thin borders, as most desktops draw them.
const QMargins CommonFrame(8, 32, 8, 8);

// The frame's widths in logical pixels. Qt rounds them to whole logical pixels at display
// scales other than 1, up to half a pixel short on each side (a border of one device pixel at
// 300 % becomes none): one more on each side keeps the frame inside.
QMargins KnownFrame(const QWindow &AWindow) {
    QMargins Frame = AWindow.frameMargins();
    if (AWindow.devicePixelRatio() != 1)
        Frame += QMargins(1, 1, 1, 1);
    return Frame;
}

TWindowPlace PlaceOnItsScreen(const QWidget &AWindow, QPoint AUsualPlace, QSize AUsualSize,
                              const QMargins &AFrame) {
    const QScreen *Screen = AWindow.screen();
    return PlaceWindow(Screen ? Screen->availableGeometry() : QRect(AUsualPlace, AUsualSize),
                       AUsualPlace, AUsualSize, AFrame,
                       AWindow.minimumSizeHint().expandedTo(AWindow.minimumSize()));
}

// Waits for the window's first paint: by then the window manager has framed the window and
// told the frame's widths. A window that its owner moved or resized before showing it stays
// where the owner put it.
class TPlaceWithFrame : public QObject {
  public:
    TPlaceWithFrame(QWidget &AWindow, QPoint AUsualPlace, QSize AUsualSize)
        : QObject(&AWindow), FWindow(AWindow), FUsualPlace(AUsualPlace), FUsualSize(AUsualSize),
          FPlaced(AWindow.geometry()) {
        AWindow.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *AEvent) override {
        if (AEvent->type() == QEvent::Show && FWindow.geometry() != FPlaced) {
            FWindow.removeEventFilter(this);
            deleteLater();
        } else if (AEvent->type() == QEvent::Paint) {
            FWindow.removeEventFilter(this);
            // Not inside the paint: the window is moved and resized after it.
            QTimer::singleShot(0, this, [this] {
                if (const QWindow *Handle = FWindow.windowHandle()) {
                    // Placed by its inside: by the frame's corner, Qt would add its own
                    // rounded widths.
                    const QMargins Frame = KnownFrame(*Handle);
                    const TWindowPlace Place =
                        PlaceOnItsScreen(FWindow, FUsualPlace, FUsualSize, Frame);
                    FWindow.setGeometry(
                        QRect(Place.Frame + QPoint(Frame.left(), Frame.top()), Place.Client));
                }
                deleteLater();
            });
        }
        return false;
    }

  private:
    QWidget &FWindow;
    QPoint FUsualPlace;
    QSize FUsualSize;
    QRect FPlaced;
};

} // namespace

void StartOnScreen(QWidget &AWindow, QPoint AUsualPlace) {
    const QSize Usual = AWindow.size();
    const TWindowPlace Place = PlaceOnItsScreen(AWindow, AUsualPlace, Usual, CommonFrame);
    AWindow.resize(Place.Client);
    AWindow.move(Place.Frame);
    new TPlaceWithFrame(AWindow, AUsualPlace, Usual);
}
