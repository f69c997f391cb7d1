/*
 * Two borderless, always-on-top progress windows are built here. TFrmProgress mirrors a
 * TProgressState: the long operation writes status texts, the percentage and the cancel request
 * into State(). A 25 ms timer started by ShowProgress advances the animation and copies those
 * values to the labels whenever the event loop runs, and CloseProgress stops that timer before
 * hiding. TFrmSimpleProgress has no timer: its bar moves only when StepIt is called, and StepIt
 * also processes pending events so the window can repaint inside a busy loop.
 */
#include "FrmProgress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace skylore {

namespace {

// The animation has as many frames as cells, so the moving block visits each cell once per cycle.
constexpr int kFrames = 10;
constexpr int kFrameIntervalMs = 25;

// adjustSize comes first so rect() has the laid-out size before centring; with no primary screen
// the window keeps its position.
void CentreOnScreen(QWidget& w) {
    w.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        w.move(screen->availableGeometry().center() - w.rect().center());
}

// The ten frames of the animation: a bar of light moving along ten cells.
QString FrameText(int frame) {
    // Ten light-shade cells (U+2591) with one full block (U+2588) at frame modulo ten; for
    // example, frame 3 puts the block in the fourth cell.
    QString text(kFrames, QChar(0x2591));
    text[frame % kFrames] = QChar(0x2588);
    return text;
}

} // namespace

TFrmProgress::TFrmProgress(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FrmProgress"));
    auto* caption = new QLabel(QStringLiteral("Progress:"));
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    // Starts on frame 0, matching the initial frame_.
    animation_ = new QLabel(FrameText(0));
    status_ = new QLabel(state_.Status);
    extended_ = new QLabel;
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    cancel_ = new QPushButton(QStringLiteral("&Cancel"));
    // Cancel neither closes nor stops anything; the running operation must poll the state's cancel
    // flag.
    connect(cancel_, &QPushButton::clicked, this, [this] { state_.RequestCancel(); });

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(QStringLiteral("Status:")));
    statusRow->addWidget(status_, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(caption, 1);
    top->addWidget(animation_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(statusRow);
    layout->addWidget(extended_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(360);

    // Parented to the window so it is deleted with it; it runs only between ShowProgress and
    // CloseProgress.
    timer_ = new QTimer(this);
    timer_->setInterval(kFrameIntervalMs);
    connect(timer_, &QTimer::timeout, this, &TFrmProgress::Step);
}

void TFrmProgress::ShowProgress() {
    // The state is reset before its Cancel visibility and texts are read, so the window opens
    // showing the reset values.
    state_.Shown();
    cancel_->setVisible(state_.CancelVisible);
    UpdateFromState();
    CentreOnScreen(*this);
    show();
    raise();
    timer_->start();
}

void TFrmProgress::CloseProgress() {
    timer_->stop();
    hide();
}

void TFrmProgress::SetProgress(double done, double total) {
    state_.SetProgress(done, total);
    // The bar moves at once instead of waiting for the next timer tick.
    bar_->setValue(state_.Percentage);
}

void TFrmProgress::UpdateFromState() {
    status_->setText(state_.Status);
    extended_->setText(state_.ExtendedStatus);
    bar_->setVisible(state_.BarVisible);
    bar_->setValue(state_.Percentage);
}

void TFrmProgress::Step() {
    // frame_ cycles from 0 to 9, and 9 wraps to 0.
    frame_ = (frame_ + 1) % kFrames;
    animation_->setText(FrameText(frame_));
    UpdateFromState();
}

TFrmSimpleProgress::TFrmSimpleProgress(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FrmSimpleProgress"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    text_ = new QLabel;
    bar_ = new QProgressBar;
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    setMinimumWidth(320);
}

void TFrmSimpleProgress::SetText(const QString& text) {
    text_->setText(text);
}

void TFrmSimpleProgress::SetMaximum(int maximum) {
    bar_->setRange(0, maximum);
}

void TFrmSimpleProgress::StepIt() {
    // Clamped at the maximum: with a maximum of 5 and a value of 5, further steps leave 5.
    bar_->setValue(std::min(bar_->value() + 1, bar_->maximum()));
    QApplication::processEvents();
}

void TFrmSimpleProgress::ShowProgress() {
    // Each showing restarts the bar at 0, whatever maximum SetMaximum set earlier.
    bar_->setValue(0);
    CentreOnScreen(*this);
    show();
    raise();
}

int TFrmSimpleProgress::Position() const {
    return bar_->value();
}

} // namespace skylore
