// The main window: the flights grid of the open log with its commands in
// the menu bar, the tool bar and the context menus.
#pragma once

#include "TimeCalc.h"

#include <QMainWindow>

#include <functional>
#include <optional>
#include <utility>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QStackedWidget;

namespace skylore {

namespace backup {
class TFrmRestore;
}
namespace reports {
class TFrmReportPreview;
class TFrmRollingTotals;
struct TPreviewRequest;
} // namespace reports

class Prompt;
class TDataModule1;
class TFlightsDataSource;
class TFlightsGrid;
class TFrmFilterTools;
class TFrmDeleteAllFlights;
class TFlight;
class TFrmFlt;
class TFrmImport;
class TFrmSettings;
class TFrmReminders;
class TFrmPersonal;
class SettingsStore;
class TImportEditors;
class TRecordEditors;
class TFrmTraineeSimSessions;
class TFrmTrainerSimSessions;
struct TSettings;

namespace mainmsg {
extern const char* const QuitQuestion;
extern const char* const NoFlightsOnDate;
extern const char* const NotInSourceDatabase;
extern const char* const NotInMemoryDatabase;
extern const char* const ResetNoDatabase;
extern const char* const ResetQuestion;
} // namespace mainmsg

class TFrmMain : public QMainWindow {
public:
    TFrmMain(TDataModule1& dm, TFlightsDataSource& source, TSettings& settings, Prompt& prompt);
    ~TFrmMain() override;

    TFlightsGrid& Grid() const { return *grid_; }
    TRecordEditors& Editors() const { return *editors_; }
    // The saved-filters window once it was shown.
    TFrmFilterTools* FilterTools() const { return filters_; }
    QAction* Action(const char* name) const;

    // The commands.
    void FileNew();
    // File - Export...: the grid as shown, or the whole log in the
    // companion format.
    void FileExport();
    // The file to export to and the file type's filter chosen for it; the
    // save dialog unless replaced (tests). Nothing: cancelled.
    std::function<std::optional<std::pair<QString, QString>>()> AskExportFile;
    // File - Import...: a file of any name into the import window.
    void FileImport();
    // The import window, made on first use and kept.
    TFrmImport& ImportWindow();
    // The file to import; the open dialog unless replaced (tests).
    std::function<QString()> AskImportFile;
    void ToolsBackup();
    // "Restore Database...": the restore window, which closes the open log
    // (and the airport file) only once every check passed; a restore that
    // fails after that opens them again.
    void ToolsRestore();
    // Help - "Check for updates...": asks the version list and, on Yes,
    // receives a newer installer into the download folder (never runs it).
    void HelpCheckForUpdates();
    // Tools - "Delete all flights": the typed confirmation, a safety copy,
    // then every flight and its attachments.
    void ToolsDeleteAllFlights();
    std::function<bool()> ConfirmDeleteAll; // replaces the dialog (tests)
    // Tools - "Repair Database...": with a log open, the choice of the open
    // files to rebuild; without one, any database file.
    void ToolsRepair();
    // Replace the repair dialog and the file dialog (tests): the choice, or
    // nothing for Cancel; the file, or empty for Cancel.
    std::function<std::optional<std::pair<bool, bool>>()> ChooseRepair;
    std::function<QString()> AskRepairFile;
    std::function<QString()> UpdateDownloadFolder; // where an installer goes
    std::function<void(const QString&)> ShowFolder; // opens a folder for the user
    // The restore window, made on first use and kept.
    backup::TFrmRestore& RestoreForm();
    void FileOpen();
    bool OpenLog(const QString& path);
    void FileClose();
    void FileSetPassword();
    // The grid after the log was closed and opened again by a change of its protection.
    void RebindAfterReopening();
    void FileRemovePassword();
    void DeleteFlight();
    // "Add" and "Edit this flight": the flight form on a new flight or on
    // the focused one.
    void AddFlight();
    void EditThisFlight();
    // The flight form, made on first use and kept.
    TFrmFlt& FlightForm();
    // The titles of the grid's user columns onto the flight form's labels.
    void CopyUserCaptionsToFlightForm();
    void QuickFilterBefore();
    void QuickFilterAfter();
    void QuickFilterPriorDays(int days);
    void GotoDate();
    // Goes to the first flight of the date; false with the message when there is none.
    bool GotoDate(double date);
    void ShowFilters();
    void ChangeColumnTitle(int columnId);
    void ChangeBandTitle(int band);
    // Back to the built-in layout, after asking (the preferences' reset).
    void ResetGridLayout();
    // Tools - Preferences: after OK the calculator, the grid's styles and
    // time display follow the new preferences.
    void ToolsPreferences();
    // The preferences dialog, made on first use and kept.
    TFrmSettings& PreferencesForm();
    // What the preferences change in this window.
    void ApplyPreferences();
    // The grid's captions of the eight time fields, in the order of the
    // time-field rules.
    QStringList TimeFieldCaptions() const;
    // Where the preferences are saved when the dialog's OK takes them into
    // force; none when null.
    SettingsStore* Store = nullptr;
    // The reminder check when the window is first shown with a log open and
    // CheckRemindersOnStartup set; true when the reminders dialog was shown.
    bool CheckRemindersOnStartup();
    // Database - Personal Records...
    void DatabasePersonal();
    // Simulator - "Sessions as Trainee..." and "Sessions as Trainer...": the
    // list windows, made on first use and then shown modelessly.
    void SimulatorSessionsAsTrainee();
    void SimulatorSessionsAsTrainer();
    TFrmTraineeSimSessions& TraineeSessionsWindow();
    TFrmTrainerSimSessions& TrainerSessionsWindow();
    TFrmReminders& RemindersForm();
    TFrmPersonal& PersonalForm();
    // Show the reminders and personal records dialogs modally; replaced by tests.
    std::function<int(TFrmReminders&)> RunReminders;
    std::function<int(TFrmPersonal&)> RunPersonal;
    // Shows the preferences dialog modally; replaced by tests.
    std::function<int(TFrmSettings&)> RunPreferences;

    // Reports - "JAR Logbook layout": the flights the grid shows, in the
    // report preview.
    void ReportLogbook();
    // Reports - "Employment History", "Simulator Training" and "Summary by
    // aircraft type" (over the flights the grid shows).
    void ReportEmploymentHistory();
    void ReportSimulatorSessions();
    void ReportSummaryByAircraftType();
    // Tools - "Totals...": the rolling-totals window, made on first use and kept.
    void ToolsRollingTotals();
    reports::TFrmRollingTotals* RollingTotalsWindow() const { return rollingTotals_; }
    // File - "Print Preview...": the grid's pages in the grid-style preview.
    void FilePrintPreview();
    reports::TFrmReportPreview* GridPreview() const { return gridPreview_.get(); }
    // The report preview last opened (null before the first report).
    reports::TFrmReportPreview* ReportPreview() const { return reportPreview_.get(); }

    // Runs after opening or closing a log.
    void UpdateActions();
    // Positions the engine table on the focused flight; false (with the
    // warning) when the flight is not there.
    bool SyncDBToGrid();
    // Focuses the flight the engine table stands on.
    bool SelectCurrentFlightInGrid();

    // Stores the grid's layout in the open log (errors are ignored).
    void SaveLayouts();
    void LoadLayout();
    // Grid as the log opened: layout, time display mode, last row.
    void BindFlightsGrid();

    // The day/night calculator the flight form shares.
    TTimeCalc TimeCalc1;
    // Shows the flight form modally; replaced by tests.
    std::function<int(TFrmFlt&)> RunFlightForm;

    // Set when the program is asked to end from outside: no question then.
    bool SkipQuitConfirmation = false;

    // The delete confirmation; the shared dialog unless replaced (tests).
    std::function<bool()> ConfirmDelete;
    // A text asked from the user (title dialog); replaced by tests.
    std::function<std::optional<QString>(const QString& caption, const QString& label, const QString& text)>
        AskTitle;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The save dialog of File - Export...
    std::optional<std::pair<QString, QString>> AskExportFileInDialog();
    QAction* AddAction(const char* name, const QString& caption, std::function<void()> run, bool needsFile);
    void BuildMenus();
    void RowMenu(const QPoint& global);
    void ColumnMenu(const QPoint& global, int columnId);
    void BandMenu(const QPoint& global, int band);
    bool FocusedFlightTimes(double& date, double& offBlocks);
    void SetTitleText();

    TDataModule1& dm_;
    TFlightsDataSource& source_;
    TSettings& settings_;
    Prompt& prompt_;
    TFlightsGrid* grid_;
    QStackedWidget* stack_;
    QLabel* empty_;
    TRecordEditors* editors_;
    TFrmTraineeSimSessions* traineeSessions_ = nullptr;
    TFrmTrainerSimSessions* trainerSessions_ = nullptr;
    TFrmFilterTools* filters_ = nullptr;
    TFrmFlt* flightForm_ = nullptr;
    TFrmSettings* prefsForm_ = nullptr;
    TFrmReminders* remindersForm_ = nullptr;
    TFrmPersonal* personalForm_ = nullptr;
    bool startupChecked_ = false;
    backup::TFrmRestore* restoreForm_ = nullptr;
    TFrmDeleteAllFlights* deleteAllForm_ = nullptr;
    std::unique_ptr<TImportEditors> importEditors_;
    TFrmImport* importWindow_ = nullptr;
    std::unique_ptr<reports::TFrmReportPreview> reportPreview_;
    reports::TFrmRollingTotals* rollingTotals_ = nullptr;
    std::unique_ptr<reports::TFrmReportPreview> gridPreview_;
    void OpenReportPreview(reports::TPreviewRequest request);
    std::vector<const TFlight*> FlightsShown() const;
    std::map<std::string, QAction*> actions_;
    std::vector<QAction*> fileActions_;
    bool closing_ = false;
};

} // namespace skylore
