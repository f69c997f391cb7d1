// Backup jobs: which are due (whole days since the last run against the
// interval), and running them when the main window closes, reminding or
// backing up without asking.
#pragma once

#include "Backup.h"
#include "Settings.h"

#include <QDate>

#include <functional>
#include <vector>

namespace skylore {
class Prompt;
class TDataModule1;
}

namespace skylore::backup {

namespace jmsg {
extern const char* const AskLastBackup;
extern const char* const AskNeverBackedUp;
} // namespace jmsg

// The job's interval in days: 1, 7 or 28.
int IntervalDays(const TBackupJob& job);
// Due when the whole days between the date of LastRun and `today` are at
// least the interval (times of day do not count).
bool IsJobDue(const TBackupJob& job, QDate today);
// The positions of the due jobs in `jobs`, in list order.
std::vector<size_t> FindBackupJobsToRun(const std::vector<TBackupJob>& jobs, QDate today);

// What a job backs up and where, from the destination's settings; the
// archive is named "logbook backup.zip".
TBackupChoices ChoicesForJob(const TBackupJob& job, const TSettings& settings);

// The texts of the job description's four lists, in list order.
QStringList JobActionTexts();
QStringList JobSelectionTexts();
QStringList JobIntervalTexts();
QStringList JobDestinationTexts();
// A job as the job list shows it, in two lines: "Remind me to backup all my
// data" over "to a local drive or folder once a week".
QStringList JobDescription(const TBackupJob& job);

// The reminder's question, naming the last backup date (0: never).
QString ReminderQuestion(double lastBackupDate);

// How the jobs reach the windows and the network: the backup dialog preset
// from a job (true when closed with OK, the choices as confirmed), and the
// FTP upload (by default a client made from the settings).
struct TJobHooks {
    std::function<bool(TBackupChoices& choices, int destination)> ShowBackupDialog;
    std::function<bool(const QStringList& files)> Upload;
};

// Runs the due jobs (positions in settings.BackupJobList) in order. `now` is
// the date-time (days since 30 December 1899) written as LastRun.
void RunBackupJobs(TDataModule1& dm, TSettings& settings, Prompt& prompt, const std::vector<size_t>& due,
                   const TJobHooks& hooks, double now);

// Called while the main window closes: with a flight log open, runs the due
// jobs, then closes the log (an error there is ignored).
void RunExitBackupDuties(TDataModule1& dm, TSettings& settings, Prompt& prompt, const TJobHooks& hooks);

// Days since 30 December 1899 for a local date-time, and back to a date.
double ToDateTimeValue(const QDateTime& at);
QDate DateOfValue(double value);

} // namespace skylore::backup
