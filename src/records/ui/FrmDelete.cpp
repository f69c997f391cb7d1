#include "FrmDelete.h"

#include "RecordsMessages.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace skylore {

TFrmDelete::TFrmDelete(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmDelete"));
    setWindowTitle(QString::fromUtf8(recmsg::DeleteCaption));
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* question = new QLabel(QString::fromUtf8(recmsg::DeleteQuestion));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    auto* text = new QLabel(QString::fromUtf8(recmsg::DeleteExplanation));
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    yes_ = new QPushButton(QStringLiteral("&Yes"));
    no_ = new QPushButton(QStringLiteral("&No"));
    no_->setDefault(true);
    connect(yes_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(no_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });

    auto* texts = new QVBoxLayout;
    texts->addWidget(question);
    texts->addWidget(text);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setTabOrder(yes_, no_);
}

void TFrmDelete::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    no_->setFocus();
    // The warning sound, without holding up the dialog.
    QTimer::singleShot(0, this, [] { QApplication::beep(); });
}

bool TFrmDelete::Confirm(QWidget* parent) {
    TFrmDelete dialog(parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace skylore
