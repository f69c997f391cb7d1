#include "FrmFilterBuilder.h"

#include "FlightsGridColumns.h"
#include "GridLayout.h"
#include "Prompt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace skylore {

namespace {

const char* const kOpTexts[] = {"equals", "is not", "is less than", "is at most", "is more than", "is at least",
                                "is like", "is not like"};

} // namespace

TFrmFilterBuilder::TFrmFilterBuilder(const TGridFilter& filter, const TGridLayout& layout, Prompt& prompt,
                                     QWidget* parent)
    : QDialog(parent), layout_(layout), prompt_(prompt) {
    setObjectName(QStringLiteral("FrmFilterBuilder"));
    setWindowTitle(QStringLiteral("Filter Builder"));
    join_ = new QComboBox;
    join_->addItems({QStringLiteral("all of these conditions"), QStringLiteral("any of these conditions")});
    auto* joinLabel = new QLabel(QStringLiteral("Show the flights that meet &"));
    joinLabel->setBuddy(join_);
    table_ = new QTableWidget(0, 3);
    table_->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Condition"), QStringLiteral("Value")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->setColumnWidth(0, 170);
    table_->setColumnWidth(1, 120);
    auto* add = new QPushButton(QStringLiteral("&Add Condition"));
    auto* remove = new QPushButton(QStringLiteral("&Remove Condition"));
    auto* ok = new QPushButton(QStringLiteral("&Ok"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    for (QPushButton* b : {add, remove, cancel})
        b->setAutoDefault(false);
    ok->setDefault(true);
    connect(add, &QPushButton::clicked, this, [this] { AddCondition(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0)
            table_->removeRow(table_->currentRow());
    });
    connect(ok, &QPushButton::clicked, this, &TFrmFilterBuilder::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(joinLabel);
    top->addWidget(join_);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->addLayout(top);
    layoutBox->addWidget(table_, 1);
    layoutBox->addWidget(new QLabel(QStringLiteral("\"is like\" takes \"*\" for any text and \"?\" for one character; "
                                                   "dates, times and numbers are typed as the grid shows them.")));
    layoutBox->addLayout(buttons);
    resize(620, 360);

    active_ = filter.Active() || filter.IsEmpty();
    if (const auto& root = filter.Root()) {
        std::vector<TFilterNode> parts;
        if (root->Kind == TFilterNode::TKind::Condition)
            parts.push_back(*root);
        else {
            parts = root->Children;
            join_->setCurrentIndex(root->Kind == TFilterNode::TKind::Or ? 1 : 0);
        }
        for (const TFilterNode& n : parts) {
            if (n.Kind == TFilterNode::TKind::Condition)
                AddCondition(n.Column, n.Op,
                             n.Op == TFilterOp::Like || n.Op == TFilterOp::NotLike ? n.Value.toString()
                                                                                    : FilterValueText(n.Column, n.Value));
            else
                kept_.push_back(n);
        }
    }
    if (!kept_.empty()) {
        QStringList texts;
        for (const TFilterNode& n : kept_) {
            TGridFilter one;
            one.SetRoot(n);
            texts << one.Text();
        }
        layoutBox->insertWidget(1, new QLabel(QStringLiteral("Also kept: ") + texts.join(QStringLiteral(", "))));
    }
    if (table_->rowCount() == 0)
        AddCondition();
}

void TFrmFilterBuilder::AddCondition(int column, TFilterOp op, const QString& value) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    auto* columns = new QComboBox;
    for (int id : layout_.ShownColumns()) {
        const TGridColumnDef* def = FindGridColumn(id);
        if (!def || def->Display == TCellDisplay::Attachment)
            continue;
        columns->addItem(layout_.Column(id)->Caption, id);
    }
    // A condition on a column the grid does not show stays selectable.
    if (column >= 0 && columns->findData(column) < 0 && layout_.Column(column))
        columns->addItem(layout_.Column(column)->Caption, column);
    columns->setCurrentIndex(std::max(0, columns->findData(column)));
    auto* ops = new QComboBox;
    for (const char* text : kOpTexts)
        ops->addItem(QString::fromLatin1(text));
    ops->setCurrentIndex(static_cast<int>(op));
    auto* edit = new QLineEdit(value);
    table_->setCellWidget(row, 0, columns);
    table_->setCellWidget(row, 1, ops);
    table_->setCellWidget(row, 2, edit);
    table_->setCurrentCell(row, 2);
    edit->setFocus();
}

std::optional<TGridFilter> TFrmFilterBuilder::Result() const {
    std::vector<TFilterNode> parts = kept_;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const int column = static_cast<QComboBox*>(table_->cellWidget(row, 0))->currentData().toInt();
        const auto op = static_cast<TFilterOp>(static_cast<QComboBox*>(table_->cellWidget(row, 1))->currentIndex());
        const QString text = static_cast<QLineEdit*>(table_->cellWidget(row, 2))->text();
        if (op == TFilterOp::Like || op == TFilterOp::NotLike) {
            if (text.isEmpty())
                continue;
            parts.push_back(TFilterNode::Condition(column, op, text));
            continue;
        }
        const auto value = ParseFilterValue(column, text);
        if (!value) {
            prompt_.ShowMessage(MessageKind::Warning,
                                QStringLiteral("\"%1\" is not a value of the column \"%2\". Please type it as the grid "
                                               "shows it.")
                                    .arg(text, layout_.Column(column) ? layout_.Column(column)->Caption : QString()));
            return std::nullopt;
        }
        parts.push_back(TFilterNode::Condition(column, op, *value));
    }
    TGridFilter f;
    if (!parts.empty())
        f.SetRoot(join_->currentIndex() == 1 ? TFilterNode::Any(std::move(parts)) : TFilterNode::All(std::move(parts)));
    f.SetActive(true);
    return f;
}

void TFrmFilterBuilder::accept() {
    if (Result())
        QDialog::accept();
}

} // namespace skylore
