#include "FrmFilterTools.h"

#include "DM.h"
#include "FlightsGrid.h"
#include "GridStore.h"
#include "Prompt.h"
#include "Settings.h"

#include <QAction>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace skylore {

TFrmFilterTools::TFrmFilterTools(TDataModule1& dm, TFlightsGrid& grid, TSettings& settings, Prompt& prompt,
                                 QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), dm_(dm), grid_(grid), settings_(settings), prompt_(prompt) {
    setObjectName(QStringLiteral("FrmFilterTools"));
    setWindowTitle(QStringLiteral("Filters"));
    auto* bar = new QToolBar;
    ActionAdd = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QStringLiteral("Add filter"));
    ActionAdd->setToolTip(QStringLiteral("Add the current filter to the list"));
    ActionDelete = bar->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Delete Filter"));
    ActionDelete->setToolTip(QStringLiteral("Delete the selected filter from the list"));
    ActionRename = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("Rename Filter"));
    ActionRename->setToolTip(QStringLiteral("Rename the selected filter"));
    list_ = new QListWidget;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(bar);
    layout->addWidget(list_);
    connect(ActionAdd, &QAction::triggered, this, [this] { AddFilter(); });
    connect(ActionDelete, &QAction::triggered, this, [this] { DeleteFilter(); });
    connect(ActionRename, &QAction::triggered, this, [this] { RenameFilter(); });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { Apply(list_->row(item)); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Apply(list_->row(item)); });
    resize(260, 300);
}

void TFrmFilterTools::Fill() {
    list_->clear();
    try {
        for (const TSavedFilter& f : SavedFilters(dm_)) {
            auto* item = new QListWidgetItem(f.Name);
            item->setData(Qt::UserRole, f.Id);
            list_->addItem(item);
        }
    } catch (const std::exception& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
    }
}

void TFrmFilterTools::Apply(int row) {
    if (row < 0 || row >= list_->count())
        return;
    const auto filter = SavedFilter(dm_, list_->item(row)->data(Qt::UserRole).toInt());
    if (!filter)
        return;
    if (filter->Filter.isEmpty()) {
        grid_.ClearFilter();
        return;
    }
    // A filter this version cannot read leaves the grid's filter as it is.
    if (const auto criteria = TGridFilter::Deserialize(filter->Filter)) {
        TGridFilter f = *criteria;
        f.SetActive(true);
        grid_.SetFilter(f);
    }
}

void TFrmFilterTools::AddFilter() {
    const TGridFilter& current = grid_.Filter();
    if (current.IsEmpty()) {
        prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(filtermsg::EmptyFilter));
        return;
    }
    const auto name = prompt_.AskText(QString::fromUtf8(filtermsg::AddCaption), QString::fromUtf8(filtermsg::AddPrompt),
                                      ProposedFilterName(current.Text()), false);
    if (name) {
        try {
            AddSavedFilter(dm_, *name, current.Serialize());
        } catch (const std::exception& e) {
            prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
        }
    }
    Fill();
}

void TFrmFilterTools::DeleteFilter() {
    const int row = list_->currentRow();
    if (row <= 0)
        return; // the first entry stays
    if (!prompt_.AskYesNo(QString::fromUtf8(filtermsg::DeleteQuestion)))
        return;
    try {
        DeleteSavedFilter(dm_, list_->item(row)->data(Qt::UserRole).toInt());
    } catch (const std::exception& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
    }
    Fill();
}

void TFrmFilterTools::RenameFilter() {
    const int row = list_->currentRow();
    if (row <= 0)
        return;
    const auto name = prompt_.AskText(QString::fromUtf8(filtermsg::RenameCaption),
                                      QString::fromUtf8(filtermsg::RenamePrompt), list_->item(row)->text(), false);
    if (!name)
        return;
    try {
        RenameSavedFilter(dm_, list_->item(row)->data(Qt::UserRole).toInt(), *name);
    } catch (const std::exception& e) {
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(e.what()));
    }
    Fill();
}

void TFrmFilterTools::showEvent(QShowEvent* event) {
    Fill();
    settings_.FiltersFormVisible = true;
    QWidget::showEvent(event);
}

void TFrmFilterTools::closeEvent(QCloseEvent* event) {
    settings_.FiltersFormVisible = false;
    QWidget::closeEvent(event);
}

} // namespace skylore
