// Combo box index, self-sizing labels, the scroll-bar adapter and the clickable picture.
#include "Controls.h"

#include "EventGuard.h"
#include "FieldView.h"
#include "TileCanvas.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

int ItemIndex(const QComboBox *ABox) {
    return ABox->findText(ABox->currentText(), Qt::MatchExactly);
}

void SetCaption(QLabel *ALabel, const QString &AText) {
    ALabel->setText(AText);
    ALabel->adjustSize();
}

TScrollBarAdapter::TScrollBarAdapter(QScrollBar *ABar, std::function<void()> AOnChange)
    : FBar(ABar), FOnChange(std::move(AOnChange)) {
    FBar->setSingleStep(1);
    FBar->setPageStep(1);
    QObject::connect(FBar, &QScrollBar::valueChanged, FBar,
                     [this](int) { EventGuard::Run([this] { FOnChange(); }); });
}

int TScrollBarAdapter::Position() const {
    return FBar->value();
}
int TScrollBarAdapter::Min() const {
    return FBar->minimum();
}
int TScrollBarAdapter::Max() const {
    return FBar->maximum();
}

template <class F> void TScrollBarAdapter::Change(F &&ASet) {
    const int Old = FBar->value();
    {
        // Qt would emit valueChanged from inside its own frames; we raise the change ourselves.
        const QSignalBlocker Blocker(FBar);
        ASet();
    }
    if (FBar->value() != Old)
        FOnChange();
}

void TScrollBarAdapter::SetPosition(int AValue) {
    Change([&] { FBar->setValue(AValue); });
}

void TScrollBarAdapter::SetMin(int AValue) {
    Change([&] { FBar->setMinimum(AValue); });
}

void TScrollBarAdapter::SetMax(int AValue) {
    Change([&] { FBar->setMaximum(AValue); });
}

TImage::TImage(QWidget *AParent) : QLabel(AParent) {}

void TImage::mousePressEvent(QMouseEvent *AEvent) {
    FPressed = AEvent->button() == Qt::LeftButton;
}

void TImage::mouseDoubleClickEvent(QMouseEvent *) {
    FPressed = false;
}

void TImage::mouseReleaseEvent(QMouseEvent *AEvent) {
    const bool Click = FPressed && AEvent->button() == Qt::LeftButton &&
                       rect().contains(AEvent->position().toPoint());
    FPressed = false;
    if (Click && OnClick)
        EventGuard::Run([this] { OnClick(); });
}

void TImage::paintEvent(QPaintEvent *AEvent) {
    const QPixmap Picture = pixmap();
    if (Picture.isNull() || devicePixelRatioF() <= 1) {
        QLabel::paintEvent(AEvent);
        return;
    }
    QPainter Painter(this);
    const QSize Logical = hasScaledContents() ? size() : Picture.deviceIndependentSize().toSize();
    const TDeviceFrame Frame = DeviceFrameOf(Painter, Logical.width(), Logical.height());
    if (FScaled.size() != Frame.Size || FScaledFrom != Picture.cacheKey()) {
        QImage Source = FDouble.isNull() ? Picture.toImage() : FDouble;
        // Drawn in device pixels: a ratio kept from an "@2x" file name would halve it again.
        Source.setDevicePixelRatio(1);
        FScaled = Source.scaled(Frame.Size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        FScaledFrom = Picture.cacheKey();
    }
    PaintInDevicePixels(Painter, Frame);
    Painter.drawImage(0, 0, FScaled);
}

void TSunkenPanel::paintEvent(QPaintEvent *AEvent) {
    if (devicePixelRatioF() <= 1) {
        QFrame::paintEvent(AEvent);
        return;
    }
    QPainter Painter(this);
    const TDeviceFrame Frame = DeviceFrameOf(Painter, width(), height());
    const double Ratio = Frame.Ratio;
    // The device edges of the lines one and two logical pixels in from each side, counted from
    // the window, as the paint box inside finds its own edges.
    const QPoint At = mapTo(window(), QPoint());
    const auto Edge = [Ratio](int64_t AFrom, int64_t AStep) {
        return int(TFieldView::DeviceEdge(AFrom + AStep, Ratio) -
                   TFieldView::DeviceEdge(AFrom, Ratio));
    };
    const int W = Frame.Size.width();
    const int H = Frame.Size.height();
    const int L1 = Edge(At.x(), 1), L2 = Edge(At.x(), 2) - L1;
    const int T1 = Edge(At.y(), 1), T2 = Edge(At.y(), 2) - T1;
    const int R1 = W - Edge(At.x(), width() - 1), R2 = W - Edge(At.x(), width() - 2) - R1;
    const int B1 = H - Edge(At.y(), height() - 1), B2 = H - Edge(At.y(), height() - 2) - B1;
    PaintInDevicePixels(Painter, Frame);
    // The bevels of a sunken Windows panel, in the order and colours Qt draws them at scale 1.
    const QPalette &Colors = palette();
    Painter.fillRect(0, 0, W - R1, T1, Colors.dark());
    Painter.fillRect(0, 0, L1, H - B1, Colors.dark());
    Painter.fillRect(0, H - B1, W, B1, Colors.light());
    Painter.fillRect(W - R1, 0, R1, H, Colors.light());
    Painter.fillRect(L1, T1, W - R1 - R2 - L1, T2, Colors.shadow());
    Painter.fillRect(L1, T1, L2, H - B1 - B2 - T1, Colors.shadow());
    Painter.fillRect(L1, H - B1 - B2, W - R1 - L1, B2, Colors.midlight());
    Painter.fillRect(W - R1 - R2, T1, R2, H - B1 - T1, Colors.midlight());
}
