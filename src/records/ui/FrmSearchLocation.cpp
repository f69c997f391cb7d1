#include "FrmSearchLocation.h"

#include "Airports.h"
#include "Prompt.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace skylore {

TFrmSearchLocation::TFrmSearchLocation(TAirportLookup& lookup, Prompt& prompt, QWidget* parent)
    : QDialog(parent), lookup_(lookup), prompt_(prompt) {
    setObjectName(QStringLiteral("FrmSearchLocation"));
    setWindowTitle(QStringLiteral("Search for a location:"));
    auto* group = new QGroupBox(QStringLiteral("Search Criteria:"));
    auto* form = new QFormLayout(group);
    EditCode = new QLineEdit;
    EditCode->setMaxLength(4);
    EditName = new QLineEdit;
    EditName->setMaxLength(38);
    auto* codeLabel = new QLabel(QStringLiteral("&ICAO or IATA code:"));
    codeLabel->setBuddy(EditCode);
    auto* nameLabel = new QLabel(QStringLiteral("&Name:"));
    nameLabel->setBuddy(EditName);
    form->addRow(codeLabel, EditCode);
    form->addRow(nameLabel, EditName);
    BtnOk = new QPushButton(QStringLiteral("&Ok"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setTabOrder(EditCode, EditName);
    setTabOrder(EditName, BtnOk);
    setTabOrder(BtnOk, BtnCancel);
}

void TFrmSearchLocation::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditCode->clear();
    EditName->clear();
    EditCode->setFocus();
}

void TFrmSearchLocation::BtnOkClick() {
    const std::optional<TSearchProblem> problem = SearchLocation(lookup_, EditCode->text(), EditName->text());
    if (!problem) {
        accept();
        return;
    }
    prompt_.ShowMessage(MessageKind::Information, problem->Message);
    (problem->FocusName ? EditName : EditCode)->setFocus();
}

} // namespace skylore
