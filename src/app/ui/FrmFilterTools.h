// The saved filters of the flights grid: a small window that stays on top;
// one click applies a filter.
#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QListWidget;

namespace skylore {

class Prompt;
class TDataModule1;
class TFlightsGrid;
struct TSettings;

class TFrmFilterTools : public QWidget {
public:
    TFrmFilterTools(TDataModule1& dm, TFlightsGrid& grid, TSettings& settings, Prompt& prompt, QWidget* parent);

    QListWidget* List() const { return list_; }
    QAction *ActionAdd, *ActionDelete, *ActionRename;

    void Fill();
    void Apply(int row);
    void AddFilter();
    void DeleteFilter();
    void RenameFilter();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TDataModule1& dm_;
    TFlightsGrid& grid_;
    TSettings& settings_;
    Prompt& prompt_;
    QListWidget* list_;
};

} // namespace skylore
