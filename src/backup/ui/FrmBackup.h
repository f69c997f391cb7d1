// The backup dialog and the results window: the dialog gathers the choices
// that RunBackup takes; every check and message goes through the Prompt.
#pragma once

#include "Backup.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

namespace skylore {
class Prompt;
struct TSettings;
}

namespace skylore::backup {

class TFrmBackup : public QDialog {
public:
    TFrmBackup(Prompt& prompt, TSettings& settings, QWidget* parent = nullptr);

    // Resets the file name (dated) and the folder, as each showing does.
    void PrepareToShow(double now);
    // Presets the dialog from a job's choices and its destination shortcut.
    void Preset(const TBackupChoices& choices, int shortcut);
    // Applies a shortcut: 0 local, 1 removable media, 2 FTP.
    void ChooseShortcut(int shortcut);
    // The choices as they stand.
    TBackupChoices Choices() const;
    // "&Backup": checks the local target and closes with OK when it will do.
    void BackupClicked();

    QCheckBox* Flights;
    QCheckBox* Airports;
    QLineEdit* FileName;
    QComboBox* Shortcut;
    QRadioButton* Local;
    QRadioButton* Ftp;
    QLineEdit* Folder;
    QCheckBox* Compress;
    QCheckBox* Split;
    QSpinBox* ChunkKb;

private:
    Prompt& prompt_;
    TSettings& settings_;
};

// The results window: a scrolling text and "&Ok".
class TFrmActions : public QDialog {
public:
    TFrmActions(const QString& caption, const QStringList& lines, QWidget* parent = nullptr);
    QPlainTextEdit* Text;
};

} // namespace skylore::backup
