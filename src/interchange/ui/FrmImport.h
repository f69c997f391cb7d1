// The import window: the columns of a delimited text file assigned to
// flight fields on a set of tabs, the date format, the time mode, the date
// range and the operating capacity, then "&Import" with its progress and
// "&Cancel Import", and the skipped lines with their problems. Its choices
// can be saved to and loaded from setup files; the built-in presets are in
// its "Setup:" list. The window holds no rule of the import: it gathers the
// choices and hands them to TFlightImport.
#pragma once

#include "FlightImport.h"
#include "ImportOptions.h"

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace skylore {

class Prompt;
class TDataModule1;
class TTimeCalc;
struct TSettings;

namespace importmsg {
extern const char* const OtherHeadersQuestion;
} // namespace importmsg

class TFrmImport : public QDialog {
public:
    TFrmImport(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt,
               TImportEditors& editors, QWidget* parent = nullptr);
    ~TFrmImport() override;

    // Loads the file, builds or keeps the column lists and shows the window;
    // false (with the error shown, the window closed) when the file cannot be used.
    bool OpenImportFile(const QString& path);
    void BuildColumnLists();
    bool ValidateAssignments();
    // "&Import": the whole run.
    void ImportClick();
    void CancelImportClick();
    void SaveSkippedLinesClick();
    void SaveSetupClick();
    void LoadSetupClick();
    // Applies a setup (JSON text) to the window; false with the problems shown.
    bool ApplySetup(const QByteArray& json, const QString& source, bool assignColumns = true);

    // The choices as the window shows them, and putting choices on it.
    TImportOptions Options() const;
    void SetOptions(const TImportOptions& options);

    const QString& LastImportFile() const { return lastImportFile_; }
    const TImportResult& LastResult() const { return result_; }
    const TImportFile& File() const { return file_; }

    // The captions of the own-field lists (the grid's user columns), asked
    // for each time the window is shown; without it the field names.
    std::function<QStringList()> OwnFieldCaptions;
    // File choices; the dialogs unless replaced (tests). Empty: cancelled.
    std::function<QString()> AskSkippedLinesPath;
    std::function<QString()> AskSaveSetupPath;
    std::function<QString()> AskLoadSetupPath;
    // Where the last setup is kept (import-setup.json beside the preferences).
    QString LastSetupPath;

    // The widgets, for tests.
    QTabWidget* Tabs() const { return tabs_; }
    QComboBox* ColumnList(TImportTarget target) const { return columns_[target]; }
    QComboBox* OwnFieldList(int index) const { return own_[static_cast<std::size_t>(index)]; }
    QComboBox* CapacityList(int list, int index) const { return capacity_[list][index]; }
    QComboBox* DateFormatList() const { return dateFormat_; }
    QComboBox* SetupList() const { return setup_; }
    QRadioButton* TimeModeButton(TTimeMode mode) const { return timeModes_[static_cast<int>(mode)]; }
    QRadioButton* CapacityFromColumnButton() const { return capacityFromColumn_; }
    QRadioButton* CapacityFromDurationsButton() const { return capacityFromDurations_; }
    QCheckBox* CalculateTakeOffsCheck() const { return calcTakeOffs_; }
    QCheckBox* SkipBeforeCheck() const { return skipBefore_; }
    QCheckBox* SkipAfterCheck() const { return skipAfter_; }
    QDateEdit* SkipBeforeDate() const { return skipBeforeDate_; }
    QDateEdit* SkipAfterDate() const { return skipAfterDate_; }
    QListWidget* SkippedList() const { return skipped_; }
    QLabel* ProblemText() const { return problem_; }
    QPushButton* BtnImport() const { return import_; }
    QPushButton* BtnCancelImport() const { return cancelImport_; }
    QProgressBar* Progress() const { return progress_; }
    QLabel* OwnFieldLabel(int index) const { return ownLabels_[static_cast<std::size_t>(index)]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    class TRunPrompt;
    QComboBox* NewColumnList();
    void UpdateEnabled();
    // Reads the file again with the reading choices; false when it cannot be used so.
    bool ReloadFile();
    void SaveLastSetup();
    void LoadLastSetup();

    TDataModule1& dm_;
    TTimeCalc& calc_;
    const TSettings& settings_;
    Prompt& prompt_;
    TImportEditors& editors_;

    TImportFile file_;
    TImportResult result_;
    QString lastImportFile_;
    TCsvEncoding encoding_ = TCsvEncoding::Auto;
    TCsvDelimiterChoice delimiter_ = TCsvDelimiterChoice::Auto;
    std::optional<QString> headerAfter_;
    bool cancelled_ = false;
    bool running_ = false;
    bool lastSetupTried_ = false;

    QTabWidget* tabs_;
    std::array<QComboBox*, kImportTargetCount> columns_{};
    std::array<QComboBox*, kOwnFieldCount> own_{};
    std::array<QLabel*, kOwnFieldCount> ownLabels_{};
    std::array<std::array<QComboBox*, kCapacityColumnsPerList>, kCapacityListCount> capacity_{};
    QTabWidget* capacityTabs_;
    QComboBox* dateFormat_;
    QComboBox* setup_;
    std::array<QRadioButton*, 3> timeModes_{};
    QRadioButton* capacityFromColumn_;
    QRadioButton* capacityFromDurations_;
    QCheckBox* calcTakeOffs_;
    QCheckBox *skipBefore_, *skipAfter_;
    QDateEdit *skipBeforeDate_, *skipAfterDate_;
    QListWidget* skipped_;
    QLabel* problem_;
    QPushButton *import_, *cancelImport_, *help_, *saveSkipped_, *saveSetup_, *loadSetup_;
    QProgressBar* progress_;
};

// The editors the import opens, as the program opens them: the
// aircraft-types editor and the airports editor, modally, on the record the
// import appended or found.
class TRecordEditors;
class TGuiImportEditors : public TImportEditors {
public:
    TGuiImportEditors(TDataModule1& dm, TRecordEditors& editors) : dm_(dm), editors_(editors) {}
    std::optional<std::int32_t> AddAircraftType(const QString& icaoType) override;
    bool AddAirport(const QString& text) override;
    bool EditAirport(const QString& text) override;

private:
    TDataModule1& dm_;
    TRecordEditors& editors_;
};

} // namespace skylore
