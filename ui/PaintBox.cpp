// Forwards paint and mouse events to the window through the event guard.
#include "PaintBox.h"

#include "EventGuard.h"
#include "FieldView.h"

#include <QMouseEvent>

#include <QPainter>
#include <cmath>

TPaintBox::TPaintBox(QWidget *AParent) : QWidget(AParent) {
    // Moves without a button must arrive too: a press that was never released keeps dragging.
    setMouseTracking(true);
    // The tiles cover every pixel, so Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPaintBox::Repaint() {
    FPaintError = nullptr;
    FInRepaint = true;
    repaint();
    FInRepaint = false;
    if (FPaintError) {
        std::exception_ptr Error = FPaintError;
        FPaintError = nullptr;
        std::rethrow_exception(Error);
    }
}

double TPaintBox::DeviceRatio() const {
    return std::max<double>(1, devicePixelRatioF());
}

QSize TPaintBox::DeviceSize() const {
    const QPoint Origin = mapTo(window(), QPoint());
    const double Ratio = DeviceRatio();
    const auto Length = [Ratio](int AOrigin, int ALength) {
        return int(TFieldView::DeviceEdge(int64_t(AOrigin) + ALength, Ratio) -
                   TFieldView::DeviceEdge(AOrigin, Ratio));
    };
    return {Length(Origin.x(), width()), Length(Origin.y(), height())};
}

QPoint TPaintBox::DevicePixel(const QMouseEvent *AEvent) const {
    const QPoint Origin = mapTo(window(), QPoint());
    const double Ratio = DeviceRatio();
    // Qt rounds a widget's pointer position to whole logical pixels, which at 1.25 or 1.75
    // holds parts of two cells; its position in the window keeps the fraction the window
    // system gave. An event sent straight to the widget carries its widget position there
    // instead, and is told by not lying within half a pixel of the rounded one.
    QPointF Local = AEvent->scenePosition() - QPointF(Origin);
    const QPointF Rounded = AEvent->position();
    if (std::abs(Local.x() - Rounded.x()) > 0.5 || std::abs(Local.y() - Rounded.y()) > 0.5)
        Local = Rounded;
    return {Saturate(TFieldView::PointerPixel(Local.x(), Origin.x(), Ratio)),
            Saturate(TFieldView::PointerPixel(Local.y(), Origin.y(), Ratio))};
}

void TPaintBox::paintEvent(QPaintEvent *) {
    if (!OnPaint)
        return;
    if (FInRepaint) {
        // Inside our own Repaint the error belongs to the handler that asked for the repaint:
        // carry it across Qt's frames and rethrow it there.
        try {
            QPainter Painter(this);
            OnPaint(Painter);
        } catch (...) {
            if (!FPaintError)
                FPaintError = std::current_exception();
        }
        return;
    }
    EventGuard::Run([this] {
        QPainter Painter(this);
        OnPaint(Painter);
    });
}

void TPaintBox::mousePressEvent(QMouseEvent *AEvent) {
    const QPoint P = DevicePixel(AEvent);
    if (OnMouseDown)
        EventGuard::Run([&] { OnMouseDown(AEvent->button(), P.x(), P.y()); });
}

// Qt reports the second press of a double click here; for the game it is an ordinary press.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent *AEvent) {
    mousePressEvent(AEvent);
}

void TPaintBox::mouseMoveEvent(QMouseEvent *AEvent) {
    const QPoint P = DevicePixel(AEvent);
    if (OnMouseMove)
        EventGuard::Run([&] { OnMouseMove(P.x(), P.y()); });
}

void TPaintBox::mouseReleaseEvent(QMouseEvent *AEvent) {
    const QPoint P = DevicePixel(AEvent);
    if (OnMouseUp)
        EventGuard::Run([&] { OnMouseUp(AEvent->button(), P.x(), P.y()); });
}
