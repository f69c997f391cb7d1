// The two list windows of simulator sessions (both captioned "Simulator
// Training"): a banded grid over the sessions as trainee or as trainer with
// a toolbar to move, add, delete and export. Adding or opening a session
// shows its editor modally. The grid's layout is kept in the log.
#pragma once

#include "ExportDialog.h"
#include "SimSessionGrids.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>

class QAction;
class QTableView;
class QToolBar;

namespace udb {
class TUdbTable;
}

namespace skylore {

class TDataModule1;
class TFrmEditSimSession;
class TFrmEditTrainerSimSession;
class TRecordEditors;
class TSimSessionEditor;
class TTimeCalc;
struct TSettings;

struct TSessionListSpec {
    const char* GridName;
    const char* KeyField;
    QString ExportTitle;  // the save dialog's title
    QString ExportName;   // the sheet, the HTML title and the XML root
    QString PriorCaption; // "Prior" or "Previous"
    bool InsertDeleteKeys = false;
    const std::vector<QString>* Bands;
    const std::vector<TSessionColumn>* Columns;
};

class TFrmSimSessionList : public QWidget {
public:
    ~TFrmSimSessionList() override;

    // The rows read again from the log; the current session stays current.
    void Refresh();
    void First();
    void Prior();
    void Next();
    void Last();
    void Add();
    void Delete();
    void Open();
    void Export();

    int RowCount() const;
    int CurrentRow() const;
    std::int32_t CurrentId() const;
    // Makes the session's row current; false when it is not listed.
    bool GoToSession(std::int32_t id);
    // A cell's text as the grid shows it (column: index into the columns).
    QString CellText(int row, int column) const;

    // The layout: restored from the log once per run when the window is
    // first shown with a log open, saved into the log by SaveLayout.
    TSessionGridLayout CurrentLayout() const;
    void ApplyLayout(const TSessionGridLayout& layout);
    void SaveLayout();
    // Back to the built-in layout.
    void ResetLayout();
    // The columns the time display shows (after the preferences changed).
    void ApplyTimeDisplay();
    // The log was closed: the window closes and the next log's layout is
    // restored when it shows again.
    void LogClosed();

    QTableView* Grid() const { return grid_; }
    QToolBar* ToolBar() const { return toolBar_; }
    QAction *ActionFirst, *ActionPrior, *ActionNext, *ActionLast, *ActionAdd, *ActionDelete, *ActionExport;

    // Replaced by tests: the editor shown modally, the delete confirmation
    // and the export file.
    std::function<int(TSimSessionEditor&)> RunEditor;
    std::function<bool()> ConfirmDelete;
    std::function<std::optional<TExportChoice>()> AskExportFile;

protected:
    TFrmSimSessionList(TDataModule1& dm, TSettings& settings, udb::TUdbTable& table, TSessionListSpec spec,
                       QWidget* parent);
    // Called once the derived window is complete, and as the derived
    // window goes (the grid asks no more rows then).
    void Finish(TSimSessionEditor& editor);
    void Teardown();

    virtual void ReadRows() = 0;
    virtual int Rows() const = 0;
    virtual QVariant Cell(int row, int column) const = 0;
    virtual std::int32_t IdAt(int row) const = 0;
    // The built-in layout as the settings show times.
    virtual TSessionGridLayout FactoryLayout() const = 0;
    virtual void AdjustLayout(TSessionGridLayout&) const {}

    TDataModule1& Dm() const { return dm_; }
    TSettings& Settings() const { return settings_; }

    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TModel;
    class THeader;
    void RunEditorOn(bool adding);
    void SetCurrentRow(int row);

    TDataModule1& dm_;
    TSettings& settings_;
    udb::TUdbTable& table_;
    TSessionListSpec spec_;
    TSimSessionEditor* editor_ = nullptr;
    TModel* model_;
    THeader* header_;
    QTableView* grid_;
    QToolBar* toolBar_;
    bool restored_ = false;
    bool built_ = false; // the derived window answers for the rows
    bool sizing_ = false;
    std::set<int> autoWidths_; // columns whose width the layout leaves to the grid
};

class TFrmTraineeSimSessions : public TFrmSimSessionList {
public:
    TFrmTraineeSimSessions(TDataModule1& dm, TSettings& settings, TTimeCalc& calc, TRecordEditors& editors,
                           QWidget* parent = nullptr);
    ~TFrmTraineeSimSessions() override;
    TFrmEditSimSession& Editor() const { return *editor_; }
    const std::vector<TTraineeSessionRow>& Sessions() const { return rows_; }

protected:
    void ReadRows() override;
    int Rows() const override { return static_cast<int>(rows_.size()); }
    QVariant Cell(int row, int column) const override;
    std::int32_t IdAt(int row) const override;
    TSessionGridLayout FactoryLayout() const override;
    void AdjustLayout(TSessionGridLayout& layout) const override;

private:
    std::unique_ptr<TFrmEditSimSession> editor_;
    std::vector<TTraineeSessionRow> rows_;
};

class TFrmTrainerSimSessions : public TFrmSimSessionList {
public:
    TFrmTrainerSimSessions(TDataModule1& dm, TSettings& settings, TRecordEditors& editors,
                           QWidget* parent = nullptr);
    ~TFrmTrainerSimSessions() override;
    TFrmEditTrainerSimSession& Editor() const { return *editor_; }
    const std::vector<TTrainerSessionRow>& Sessions() const { return rows_; }

protected:
    void ReadRows() override;
    int Rows() const override { return static_cast<int>(rows_.size()); }
    QVariant Cell(int row, int column) const override;
    std::int32_t IdAt(int row) const override;
    TSessionGridLayout FactoryLayout() const override;

private:
    std::unique_ptr<TFrmEditTrainerSimSession> editor_;
    std::vector<TTrainerSessionRow> rows_;
};

} // namespace skylore
