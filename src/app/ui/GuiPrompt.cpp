#include "GuiPrompt.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>

namespace skylore {

GuiPrompt::GuiPrompt(QWidget* parent) : parent_(parent) {}

GuiPrompt::~GuiPrompt() { delete progress_; }

void GuiPrompt::ShowMessage(MessageKind kind, const QString& text) {
    const QString title = QApplication::applicationDisplayName();
    switch (kind) {
    case MessageKind::Information:
        QMessageBox::information(parent_, title, text);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(parent_, title, text);
        break;
    case MessageKind::Error:
        QMessageBox::critical(parent_, title, text);
        break;
    case MessageKind::Plain: {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent_);
        box.exec();
        break;
    }
    }
}

bool GuiPrompt::AskYesNo(const QString& text) {
    return QMessageBox::question(parent_, QApplication::applicationDisplayName(), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

std::optional<QString> GuiPrompt::AskText(const QString& caption, const QString& prompt, const QString& initial,
                                          bool secret) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, caption, prompt,
                                               secret ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void GuiPrompt::ReportProgress(qint64 position, qint64 maximum, const QString& caption) {
    if (!progress_) {
        progress_ = new QProgressDialog(parent_);
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(300);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    // Position 0 starts an operation: a cancel of an earlier one no longer counts.
    if (position == 0)
        progress_->reset();
    // The dialog works in int steps; scale large counts down.
    const qint64 scale = maximum > 1000000 ? maximum / 1000000 + 1 : 1;
    progress_->setLabelText(caption);
    progress_->setMaximum(static_cast<int>(maximum / scale));
    progress_->setValue(static_cast<int>(position / scale));
    // Done: hidden for good. The dialog arms a timer that shows it a moment
    // after an operation starts; a quick operation must not leave it to pop
    // up afterwards at 100 %.
    if (maximum > 0 && position >= maximum) {
        progress_->reset();
        progress_->hide();
    }
    QApplication::processEvents();
}

bool GuiPrompt::CancelRequested() {
    QApplication::processEvents();
    return progress_ && progress_->wasCanceled();
}

} // namespace skylore
