// The preferences pages of the backups that the preferences dialog embeds:
// the backup-job list with its job description, and the FTP server page
// with "Test these settings".
#pragma once

#include "FtpTransfer.h"
#include "Settings.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace skylore {
class Prompt;
}

namespace skylore::backup {

// "Job List:" and "Job Description:". Adding and deleting act on the job
// list at once (its length is BU_Jobcount).
class TBackupJobsPage : public QWidget {
public:
    TBackupJobsPage(Prompt& prompt, std::vector<TBackupJob>& jobs, QWidget* parent = nullptr);

    // Redraws the list from the jobs.
    void FillJobList();
    // "&Add job": a new job (LastRun 0) from the four lists.
    void AddJob();
    // "&Delete Job": asks, then removes the selected job.
    void DeleteJob();

    QListWidget* Jobs;
    QPushButton* DeleteButton;
    QComboBox* Action;
    QComboBox* Selection;
    QComboBox* Interval;
    QComboBox* Destination;
    QPushButton* AddButton;

private:
    Prompt& prompt_;
    std::vector<TBackupJob>& jobs_;
};

// "FTP Server:" (host, account, password, remote folder, passive mode, TLS
// and the certificate to trust) with "Test these settings", and "Options".
class TFtpSettingsPage : public QWidget {
public:
    TFtpSettingsPage(Prompt& prompt, TSettings& settings, QWidget* parent = nullptr);

    // Loads every control from the settings.
    void LoadFromSettings();
    // Writes every control into the settings (texts cut to 255 characters).
    void SaveToSettings();
    // "Test these settings": the server fields go into the settings at once,
    // then a connection is made and the outcome said. True when it worked.
    bool TestSettings();

    QLineEdit* Host;
    QLineEdit* Account;
    QLineEdit* Password;
    QLineEdit* RemoteDir;
    QCheckBox* Passive;
    QCheckBox* UseTls;
    QLineEdit* CaFile;
    QPushButton* TestButton;
    QCheckBox* Compress;
    QCheckBox* Split;
    QSpinBox* ChunkKb;

    // Adjusts the settings a test connects with (tests shorten the timeouts).
    std::function<void(TFtpSettings&)> AdjustTest;

private:
    void CopyServerFields();

    Prompt& prompt_;
    TSettings& settings_;
};

} // namespace skylore::backup
