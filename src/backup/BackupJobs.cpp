#include "BackupJobs.h"

#include "DM.h"
#include "FtpTransfer.h"
#include "LocaleFormat.h"
#include "Prompt.h"

#include <QDateTime>

#include <cmath>

namespace skylore::backup {

namespace jmsg {
const char* const AskLastBackup = "Do you want to backup your database? (The last time you made a backup was on %1.)";
const char* const AskNeverBackedUp =
    "Do you want to backup your database? (It seems you have never made a backup of your data before.)";
} // namespace jmsg

namespace {
constexpr qint64 kJulianOf18991230 = 2415019;
}

double ToDateTimeValue(const QDateTime& at) {
    return double(at.date().toJulianDay() - kJulianOf18991230) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

QDate DateOfValue(double value) {
    return QDate::fromJulianDay(static_cast<qint64>(std::floor(value)) + kJulianOf18991230);
}

int IntervalDays(const TBackupJob& job) {
    switch (job.Interval) {
    case 1:
        return 7;
    case 2:
        return 28;
    default:
        return 1;
    }
}

bool IsJobDue(const TBackupJob& job, QDate today) {
    return DateOfValue(job.LastRun).daysTo(today) >= IntervalDays(job);
}

std::vector<size_t> FindBackupJobsToRun(const std::vector<TBackupJob>& jobs, QDate today) {
    std::vector<size_t> due;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (IsJobDue(jobs[i], today))
            due.push_back(i);
    return due;
}

TBackupChoices ChoicesForJob(const TBackupJob& job, const TSettings& s) {
    TBackupChoices c;
    c.Flights = job.Selection == 0 || job.Selection == 1;
    c.Locations = job.Selection == 0 || job.Selection == 2;
    c.Ftp = job.Destination == 2;
    bool split = false;
    int chunk = 0;
    switch (job.Destination) {
    case 1:
        c.Folder = s.BU_RemoveableMediaBackupDir;
        c.Compress = s.BU_RemoveableMediaCompress;
        split = s.BU_RemoveableMediaSplit;
        chunk = s.BU_RemoveableMediaChunkSize;
        break;
    case 2:
        // The FTP folder is the client's remote folder; nothing local.
        c.Compress = s.BU_FTPCompress;
        split = s.BU_FTPSplit;
        chunk = s.BU_FTPChunkSize;
        break;
    default:
        c.Folder = s.BU_LocalBackupDir;
        c.Compress = s.BU_LocalCompress;
        split = s.BU_LocalSplit;
        chunk = s.BU_LocalChunkSize;
        break;
    }
    c.SplitBytes = split ? qint64(chunk) * 1024 : 0;
    c.ArchiveName = QLatin1String(msg::DefaultArchiveName);
    return c;
}

QString ReminderQuestion(double lastBackupDate) {
    if (lastBackupDate == 0)
        return QLatin1String(jmsg::AskNeverBackedUp);
    return QString::fromLatin1(jmsg::AskLastBackup)
        .arg(DateOfValue(lastBackupDate).toString(CurrentLocaleFormat().ShortDateFormat));
}

void RunBackupJobs(TDataModule1& dm, TSettings& settings, Prompt& prompt, const std::vector<size_t>& due,
                   const TJobHooks& hooks, double now) {
    auto upload = hooks.Upload;
    if (!upload)
        upload = [&](const QStringList& files) {
            TFtpClient client(prompt, FtpSettingsFrom(settings));
            return client.UploadBackup(files);
        };
    for (const size_t at : due) {
        if (at >= settings.BackupJobList.size())
            continue;
        TBackupJob& job = settings.BackupJobList[at];
        TBackupChoices choices = ChoicesForJob(job, settings);
        if (job.Action == 0) {
            if (!prompt.AskYesNo(ReminderQuestion(dm.GetSystemDateTime(QStringLiteral("LastBackupDate")))))
                continue;
            // The dialog offers its own dated name and lets the user change everything.
            choices.ArchiveName = DatedArchiveName(now);
            if (!hooks.ShowBackupDialog || !hooks.ShowBackupDialog(choices, job.Destination))
                continue;
            // A reminder is satisfied by the backup it asked for, whatever it held.
            if (RunBackup(dm, prompt, choices, upload))
                job.LastRun = std::floor(now);
        } else {
            RunBackup(dm, prompt, choices, upload);
            // Tried: not again before the next interval, whatever became of it.
            job.LastRun = now;
        }
    }
}

void RunExitBackupDuties(TDataModule1& dm, TSettings& settings, Prompt& prompt, const TJobHooks& hooks) {
    if (!dm.DatabaseOpen)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    RunBackupJobs(dm, settings, prompt, FindBackupJobsToRun(settings.BackupJobList, now.date()), hooks,
                  ToDateTimeValue(now));
    try {
        dm.CloseFlightLog();
    } catch (const std::exception&) {
    }
}

QStringList JobActionTexts() {
    return {QStringLiteral("Remind me to backup"), QStringLiteral("Backup")};
}

QStringList JobSelectionTexts() {
    return {QStringLiteral("all my data"), QStringLiteral("my flights"), QStringLiteral("my airports")};
}

QStringList JobIntervalTexts() {
    return {QStringLiteral("every day"), QStringLiteral("once a week"), QStringLiteral("once a month")};
}

QStringList JobDestinationTexts() {
    return {QStringLiteral("to a local drive or folder"), QStringLiteral("to removable media"),
            QStringLiteral("to an FTP server")};
}

QStringList JobDescription(const TBackupJob& job) {
    // A value outside its list (a hand-edited setting) shows as the first entry.
    auto pick = [](const QStringList& texts, int at) { return texts.value(at >= 0 && at < texts.size() ? at : 0); };
    return {pick(JobActionTexts(), job.Action) + u' ' + pick(JobSelectionTexts(), job.Selection),
            pick(JobDestinationTexts(), job.Destination) + u' ' + pick(JobIntervalTexts(), job.Interval)};
}

} // namespace skylore::backup
