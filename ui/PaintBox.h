// The paint box: a plain widget whose painting and mouse input are the window's handlers.
#pragma once

#include <QWidget>

class QMouseEvent;
#include <exception>
#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox(QWidget *AParent = nullptr);

    // Paints the box before it returns; an error of the paint handler leaves this call.
    void Repaint();

    // Device pixels per logical pixel, as a painter on the box scales (never below 1).
    double DeviceRatio() const;
    // The box's size in device pixels inside its window: its edges rounded as Qt rounds them.
    QSize DeviceSize() const;

    std::function<void(QPainter &APainter)> OnPaint;
    // The pointer comes in device pixels of the box, as the field is drawn in them.
    std::function<void(Qt::MouseButton AButton, int X, int Y)> OnMouseDown;
    std::function<void(int X, int Y)> OnMouseMove;
    std::function<void(Qt::MouseButton AButton, int X, int Y)> OnMouseUp;

  protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseMoveEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

  private:
    // The device pixel of the box under the pointer of AEvent.
    QPoint DevicePixel(const QMouseEvent *AEvent) const;

    bool FInRepaint = false;
    std::exception_ptr FPaintError;
};
