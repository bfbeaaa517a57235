// The paint box: a plain widget whose painting and mouse input are the window's handlers.
#pragma once

#include <QWidget>
#include <exception>
#include <functional>

class TPaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit TPaintBox(QWidget *AParent = nullptr);

    // Paints the box before it returns; an error of the paint handler leaves this call.
    void Repaint();

    std::function<void(QPainter &APainter)> OnPaint;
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
    bool FInRepaint = false;
    std::exception_ptr FPaintError;
};
