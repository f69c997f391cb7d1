// The preferences dialog: a tree of thirteen entries on the left, one page
// per entry on the right. It works on a copy of the preferences taken when
// it opens; "&Ok" takes the copy into force (with the time-field rules of the
// open log) and saves it at once, "&Cancel", Escape and the close box leave
// everything as it was.
#pragma once

#include "Settings.h"
#include "TimeFieldHandling.h"

#include <QDialog>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace skylore {

namespace backup {
class TBackupJobsPage;
class TFtpSettingsPage;
} // namespace backup

class Prompt;
class SettingsStore;
class TDataModule1;
class TTimeCalc;

namespace prefsmsg {
extern const char* const PageError;
extern const char* const NightRuleChanged;
extern const char* const FlightsRecalculated;
extern const char* const SaveFailed;
} // namespace prefsmsg

// The controls of one appearance tab.
struct TAppearanceTab {
    QComboBox* FontName = nullptr;
    QSpinBox* FontSize = nullptr;
    QCheckBox* Bold = nullptr;
    QCheckBox* Italic = nullptr;
    QPushButton* Background = nullptr; // its colour in the property "colour" (0x00BBGGRR)
    QPushButton* Text = nullptr;
};

// The folder page of a backup destination (local or removable media).
struct TBackupFolderPage {
    QLineEdit* Folder = nullptr;
    QPushButton* Browse = nullptr;
    QCheckBox* Compress = nullptr;
    QCheckBox* Split = nullptr;
    QSpinBox* ChunkKb = nullptr;
};

class TFrmSettings : public QDialog {
public:
    // `settings` is the record in force; `store` (may be null) is where OK
    // saves it; `calc` is the calculator the recalculation runs on.
    TFrmSettings(TDataModule1& dm, TSettings& settings, SettingsStore* store, TTimeCalc& calc, Prompt& prompt,
                 QWidget* parent = nullptr);
    ~TFrmSettings() override;

    // Takes the copy, fills the lists and loads every control; page 0.
    // `timeFieldCaptions` are the grid's captions of the eight time fields.
    void Prepare(const QStringList& timeFieldCaptions);
    // Prepare, then modal; answers the dialog's result.
    int Execute(const QStringList& timeFieldCaptions);

    // The copy the dialog edits.
    const TSettings& Working() const { return work_; }
    // The time-field rules as edited.
    const std::vector<TTimeFieldRule>& TimeFieldRules() const { return rules_; }

    // Shows the page of the tree entry with this index (0 to 12).
    bool ShowPage(int index);
    int CurrentPage() const;
    QTreeWidgetItem* TreeEntry(int index) const;

    // The buttons' work.
    void Ok();
    void RecalculateTimes();
    void ResetAppearanceClick();
    void RebuildRoutes();
    void SelectTimeField(int row);

    // Asks for folders and files; replaced by tests.
    std::function<QString(const QString& title, const QString& folder)> SelectFolder;
    std::function<QString(const QString& file)> SelectLogFile;
    // Asks for a colour (0x00BBGGRR); nothing when cancelled. Replaced by tests.
    std::function<std::optional<int>(int colour)> SelectColour;
    // The main window's "Reset Grid Layout".
    std::function<void()> OnResetGridLayout;

    // Controls, page by page.
    QTreeWidget* Tree;
    QStackedWidget* Pages;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    // 0
    QCheckBox* CheckReminders;
    QComboBox* CurrencyAuthority;
    QLineEdit* UpdateListURL;
    QRadioButton* DecimalHours;
    QRadioButton* HoursMinutes;
    QSpinBox* DecimalPlaces;
    QPushButton* RecalculateButton;
    QCheckBox* QuitConfirmation;
    // 1
    QLineEdit* DatabaseDirectory;
    QPushButton* BrowseDatabaseDirectory;
    QCheckBox* AutoOpen;
    QLineEdit* AutoOpenFile;
    QPushButton* BrowseAutoOpenFile;
    // 2
    QRadioButton* NightBySunriseSunset;
    QRadioButton* NightByCivilTwilight;
    QSpinBox* MinutesBeforeSunrise;
    QSpinBox* MinutesAfterSunset;
    QLabel* MinutesHint;
    // 3
    QTabWidget* AppearanceTabs;
    std::array<TAppearanceTab, 3> Appearance; // even, odd, selected
    QPushButton* ResetAppearanceButton;
    QPushButton* ResetGridLayoutButton;
    // 4
    QLineEdit* DefaultP1;
    QLineEdit* DefaultP2;
    QLineEdit* DefaultFrom;
    QLineEdit* DefaultTo;
    QCheckBox* AutoAdvance;
    QCheckBox* AutoAdvanceNewOnly;
    QSpinBox* AirportIdChars;
    QCheckBox* SkipDefaults;
    // 5
    QCheckBox* AutoCopy;
    QCheckBox* SwapToFrom;
    QCheckBox* SwapP1P2;
    QCheckBox* CopyAircraft;
    QLineEdit* Homebase;
    // 6
    QLabel* TimeFieldNotes;
    QGroupBox* TimeFieldGroup;
    QListWidget* TimeFields;
    QButtonGroup* SetTo;
    QCheckBox* ApplyHocCorrection;
    // 7
    QRadioButton* IfrByRatio;
    QRadioButton* IfrByFixedAmount;
    QDoubleSpinBox* IfrRatio;
    QDoubleSpinBox* IfrSubtract;
    QLabel* IfrSubtractUnit;
    // 8
    QCheckBox* SmartSectors;
    QCheckBox* SmartSectorsUseN;
    QSpinBox* SmartSectorMinN;
    QPushButton* RebuildRouteButton;
    // 9 to 12
    backup::TBackupJobsPage* JobsPage;
    TBackupFolderPage Local;
    TBackupFolderPage Removable;
    backup::TFtpSettingsPage* FtpPage;

private:
    QWidget* BuildPage(int index);
    void LoadControls();
    void LoadAppearance();
    void SaveControls();
    void SetupIFRPage();
    void UpdateNightControls();
    void ShowColour(QPushButton* button, int colour);
    void ChooseColour(QPushButton* button);
    TBackupFolderPage BuildFolderPage(QWidget* page, const QString& heading);

    TDataModule1& dm_;
    TSettings& settings_;
    SettingsStore* store_;
    TTimeCalc& calc_;
    Prompt& prompt_;
    TSettings work_;
    std::vector<TTimeFieldRule> rules_;
    bool loaded_ = false;
    bool loadingRule_ = false;
};

} // namespace skylore
