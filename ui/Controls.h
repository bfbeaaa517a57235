// The few control behaviours the game relies on that Qt's widgets do not give as they stand.
#pragma once

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <functional>

class QComboBox;
class QScrollBar;

// The index of the item whose text is the box's text, or -1 when the text matches no item.
int ItemIndex(const QComboBox *ABox);

// Sets a label's text; the label sizes itself to it.
void SetCaption(QLabel *ALabel, const QString &AText);

// A scroll bar as the game uses it: Position always within Min..Max, and the change handler runs
// synchronously, inside the setting call, exactly when the clamped position changed. The handler
// runs from our own code here, so its errors reach the caller; the user's own moves of the bar
// come through the event guard.
class TScrollBarAdapter {
  public:
    TScrollBarAdapter(QScrollBar *ABar, std::function<void()> AOnChange);
    TScrollBarAdapter(const TScrollBarAdapter &) = delete;
    TScrollBarAdapter &operator=(const TScrollBarAdapter &) = delete;

    int Position() const;
    int Min() const;
    int Max() const;
    void SetPosition(int AValue);
    void SetMin(int AValue);
    void SetMax(int AValue);

  private:
    template <class F> void Change(F &&ASet);

    QScrollBar *FBar;
    std::function<void()> FOnChange;
};

// A picture with a click: the left button pressed and released over it. The second press of a
// double click starts no click.
//
// Above a display scale of 1 the picture is drawn from its double-size version, brought to the
// device's size by whole pixels: QLabel resamples smoothly, which blurs the banner's text.
// With scaled contents it fills the widget, as QLabel's does.
class TImage : public QLabel {
    Q_OBJECT
  public:
    explicit TImage(QWidget *AParent = nullptr);
    std::function<void()> OnClick;

    // The picture at twice its size, used at every ratio above 1 (without it, the picture).
    void SetDoublePicture(const QImage &APicture) {
        FDouble = APicture;
        FScaled = {};
    }

  protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

  private:
    bool FPressed = false;
    QImage FDouble;
    QImage FScaled; // the picture at the last device size drawn
    qint64 FScaledFrom = 0;
};

// The sunken frame around the field, drawn in device pixels at every display scale, so that its
// two bevels fill the whole ring up to the tiles.
class TSunkenPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TSunkenPanel(QWidget *AParent = nullptr) : QFrame(AParent) {}

  protected:
    void paintEvent(QPaintEvent *AEvent) override;
};
