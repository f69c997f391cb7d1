#include "FrmDeleteAllFlights.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skylore {

TFrmDeleteAllFlights::TFrmDeleteAllFlights(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Delete all flights:"));
    auto* layout = new QVBoxLayout(this);
    auto* question = new QLabel(QStringLiteral("Do you really want to delete all the flights in your database?"));
    QFont bold = question->font();
    bold.setBold(true);
    question->setFont(bold);
    auto* warning = new QLabel(QStringLiteral(
        "This action cannot be undone! Type 'YES' in the box, below, and click 'Ok' to delete all flights. Click "
        "'Cancel' to go back without deleting anything."));
    warning->setWordWrap(true);
    auto* prompt = new QLabel(QStringLiteral("Type 'Yes' in this field and click OK to delete all flights:"));
    answer_ = new QLineEdit;
    prompt->setBuddy(answer_);
    ok_ = new QPushButton(QStringLiteral("&Ok"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // "YES" in any letter case, nothing around it.
    connect(answer_, &QLineEdit::textChanged, this,
            [this](const QString& text) { ok_->setEnabled(text.toUpper() == QStringLiteral("YES")); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    for (QWidget* w : {static_cast<QWidget*>(question), static_cast<QWidget*>(warning), static_cast<QWidget*>(prompt),
                       static_cast<QWidget*>(answer_)})
        layout->addWidget(w);
    layout->addLayout(buttons);
    resize(440, 200);
}

void TFrmDeleteAllFlights::showEvent(QShowEvent* event) {
    answer_->clear();
    ok_->setEnabled(false);
    answer_->setFocus();
    QApplication::beep();
    QDialog::showEvent(event);
}

} // namespace skylore
