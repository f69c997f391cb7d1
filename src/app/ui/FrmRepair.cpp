/*
 * Builds the "Repair database:" dialog: two check boxes for the main and the location database,
 * each followed by an italic note, and Repair and Cancel buttons. Repair starts disabled and is
 * switched by a toggle handler on both boxes, so it can accept only while at least one box is
 * ticked. After exec returns, the caller reads the choice through RepairMain and RepairLocations,
 * which query the boxes directly.
 */
#include "FrmRepair.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace skylore {

namespace {

// Builds the wrapped, indented, italic note shown under a check box; the caller's layout takes
// ownership of the label.
QLabel* Explanation(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setIndent(22);
    QFont small = label->font();
    small.setItalic(true);
    label->setFont(small);
    return label;
}

} // namespace

TFrmRepair::TFrmRepair(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Repair database:"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "Use the repair tool to attempt to repair a damaged database file. Please make sure that you create a "
        "backup of your database before attemting to repair it."));
    intro->setWordWrap(true);
    auto* select = new QLabel(QStringLiteral("Please select one of the following options and click 'Repair':"));
    select->setWordWrap(true);

    auto* group = new QGroupBox(QStringLiteral("Which database would you like to repair?"));
    auto* groupLayout = new QVBoxLayout(group);
    main_ = new QCheckBox(QStringLiteral("Repair the &main database."));
    locations_ = new QCheckBox(QStringLiteral("Repair the &location database."));
    groupLayout->addWidget(main_);
    groupLayout->addWidget(Explanation(QStringLiteral(
        "The main database contains items such as your flights, aircraft types, aircraft, personal settings, etc.")));
    groupLayout->addWidget(locations_);
    groupLayout->addWidget(Explanation(QStringLiteral("The location database contains the airports.")));

    repair_ = new QPushButton(QStringLiteral("&Repair"));
    repair_->setDefault(true);
    // Disabled at first because both boxes start unticked.
    repair_->setEnabled(false);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    connect(repair_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Rechecks both boxes on every toggle: unticking "main" while "location" stays ticked keeps
    // Repair enabled, and unticking the last one disables it again.
    const auto update = [this] { repair_->setEnabled(RepairMain() || RepairLocations()); };
    connect(main_, &QCheckBox::toggled, this, update);
    connect(locations_, &QCheckBox::toggled, this, update);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(repair_);
    buttons->addWidget(cancel);
    layout->addWidget(intro);
    layout->addWidget(select);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(460, 300);
}

// Reads the box's current state, so the answer is only meaningful once the dialog has closed with
// accept.
bool TFrmRepair::RepairMain() const {
    return main_->isChecked();
}

bool TFrmRepair::RepairLocations() const {
    return locations_->isChecked();
}

} // namespace skylore
