// Combo box index, self-sizing labels, the scroll-bar adapter and the clickable picture.
#include "Controls.h"

#include "EventGuard.h"

#include <QComboBox>
#include <QMouseEvent>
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
    QObject::connect(FBar, &QScrollBar::valueChanged, FBar, [this](int) {
        EventGuard::Run([this] { FOnChange(); });
    });
}

int TScrollBarAdapter::Position() const { return FBar->value(); }
int TScrollBarAdapter::Min() const { return FBar->minimum(); }
int TScrollBarAdapter::Max() const { return FBar->maximum(); }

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

void TImage::mouseDoubleClickEvent(QMouseEvent *) { FPressed = false; }

void TImage::mouseReleaseEvent(QMouseEvent *AEvent) {
    const bool Click = FPressed && AEvent->button() == Qt::LeftButton &&
                       rect().contains(AEvent->position().toPoint());
    FPressed = false;
    if (Click && OnClick)
        EventGuard::Run([this] { OnClick(); });
}
