// A verified backup of a 50,000-flight log carrying 50 MB of attachments
// (mostly incompressible, like scans and photos) into a folder, deflated,
// and its restore with every check. Each run goes in a process of its own,
// so that its peak memory can be read from the kernel; the goals are under
// 10 s for the backup with its verification and under 5 s for the restore,
// neither holding a whole file in memory (peak_above_idle_MB stays far below
// the log's size).
#include "Backup.h"
#include "GeneratedLog.h"
#include "RecordingPrompt.h"
#include "Restore.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace skylore;
using namespace skylore::backup;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kAttachments = 100;
constexpr int kAttachmentBytes = 512 * 1024; // 100 x 512 KB = 50 MB

double Megabytes(qint64 bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// The generated log with the attachments added, made once per run.
struct TLogWithAttachments {
    QTemporaryDir Dir;
    QString Path;
    QString Archive;

    TLogWithAttachments() {
        Path = Dir.filePath(QStringLiteral("log.udb"));
        if (!QFile::copy(bench::Log().Path, Path))
            throw std::runtime_error("the generated log could not be copied");
        udb::TUdbDataBase db;
        db.SetDataBaseName(QFile::encodeName(Path).toStdString());
        db.Open();
        udb::TUdbTable attachments;
        attachments.SetDataBase(&db);
        attachments.SetTableName("Attachments");
        attachments.Open();
        std::mt19937 rng(11);
        db.StartTransaction();
        for (int i = 0; i < kAttachments; ++i) {
            // Four fifths noise (compressed image data), one fifth a
            // compressible header and text.
            udb::TBytes bytes(kAttachmentBytes);
            const int noise = kAttachmentBytes * 4 / 5;
            for (int b = 0; b < noise; b += 4) {
                const std::uint32_t r = rng();
                std::memcpy(bytes.data() + b, &r, 4);
            }
            for (int b = noise; b < kAttachmentBytes; ++b)
                bytes[static_cast<size_t>(b)] = static_cast<std::uint8_t>("scan of the licence page "[b % 25]);
            attachments.Append();
            attachments.FieldByName("Flight_ID").SetAsInteger(1 + i * (bench::kFlights / kAttachments));
            attachments.FieldByName("Attachment_Filename").SetAsString("scan" + std::to_string(i) + ".jpg");
            attachments.FieldByName("Attachment").SetAsBytes(bytes);
            attachments.Post();
        }
        db.Commit();
        attachments.Close();
        db.Close();
        Archive = Dir.filePath(QStringLiteral("backups/b.zip"));
        QDir().mkpath(Dir.filePath(QStringLiteral("backups")));
    }
};

TLogWithAttachments& Fixture() {
    static TLogWithAttachments fixture;
    return fixture;
}

// The measured work runs in a fresh process of this program (started with
// SKYLORE_BENCH_CHILD naming the work), so that its peak resident memory
// is its own and not what the generating parent left behind. The child
// writes the seconds its work took into the file SKYLORE_BENCH_RESULT.
struct TChildRun {
    double Seconds = 0;
    double PeakMb = 0;
};

TChildRun RunChild(const char* work, const std::vector<std::pair<const char*, QString>>& env) {
    QTemporaryDir scratch;
    const QByteArray result = QFile::encodeName(scratch.filePath(QStringLiteral("seconds")));
    const pid_t child = fork();
    if (child == 0) {
        setenv("SKYLORE_BENCH_CHILD", work, 1);
        setenv("SKYLORE_BENCH_RESULT", result.constData(), 1);
        for (const auto& [name, value] : env)
            setenv(name, QFile::encodeName(value).constData(), 1);
        char* const argv[] = {const_cast<char*>("bench_backup"), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string("the measured run failed: ") + work);
    TChildRun run;
    QFile seconds(QString::fromLocal8Bit(result));
    if (seconds.open(QIODevice::ReadOnly))
        run.Seconds = seconds.readAll().toDouble();
    run.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

// The peak of a child that does no work: the program and its libraries.
double IdlePeakMb() {
    static const double idle = RunChild("idle", {}).PeakMb;
    return idle;
}

void Backup(const QString& log, const QString& archiveFolder) {
    RecordingPrompt prompt;
    udb::TUdbDataBase db;
    db.SetDataBaseName(QFile::encodeName(log).toStdString());
    db.Open();
    TBackup backup(prompt);
    if (!backup.PrepareBackup(&db, nullptr))
        throw std::runtime_error("the backup could not be prepared");
    const bool ok = backup.BackupFiles(backup.FileList(), archiveFolder, false, true, false, true, 0,
                                       QStringLiteral("b.zip"));
    backup.CleanupBackupTemp();
    if (!ok)
        throw std::runtime_error("the backup failed");
}

// Copy of the log, the archive, its verification and the copy into the
// folder, as "Backup Database..." runs them.
void BM_BackupAndVerify(benchmark::State& state) {
    TLogWithAttachments& f = Fixture();
    const QString folder = QFileInfo(f.Archive).absolutePath();
    double peak = 0;
    for (auto _ : state) {
        QFile::remove(f.Archive);
        const TChildRun run = RunChild("backup", {{"SKYLORE_BENCH_LOG", f.Path}, {"SKYLORE_BENCH_FOLDER", folder}});
        state.SetIterationTime(run.Seconds);
        peak = std::max(peak, run.PeakMb);
    }
    const qint64 log = QFileInfo(f.Path).size();
    state.counters["log_MB"] = Megabytes(log);
    state.counters["archive_MB"] = Megabytes(QFileInfo(f.Archive).size());
    state.counters["log_MB_per_s"] = benchmark::Counter(Megabytes(log) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak;
    state.counters["peak_above_idle_MB"] = peak - IdlePeakMb();
}
BENCHMARK(BM_BackupAndVerify)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Opening the archive with every check (names, catalog, checksums, the
// database itself) and the restore beside the target, into a new folder.
void BM_RestoreWithChecks(benchmark::State& state) {
    TLogWithAttachments& f = Fixture();
    if (!QFileInfo::exists(f.Archive))
        Backup(f.Path, QFileInfo(f.Archive).absolutePath());
    double peak = 0;
    int n = 0;
    for (auto _ : state) {
        const QString target = f.Dir.filePath(QStringLiteral("restored%1/").arg(++n));
        const TChildRun run =
            RunChild("restore", {{"SKYLORE_BENCH_ARCHIVE", f.Archive}, {"SKYLORE_BENCH_TARGET", target}});
        state.SetIterationTime(run.Seconds);
        peak = std::max(peak, run.PeakMb);
        if (QFileInfo(target + QStringLiteral("log.udb")).size() != QFileInfo(f.Path).size())
            throw std::runtime_error("the restored log differs in size");
        QDir(target).removeRecursively();
    }
    const qint64 log = QFileInfo(f.Path).size();
    state.counters["archive_MB"] = Megabytes(QFileInfo(f.Archive).size());
    state.counters["log_MB_per_s"] = benchmark::Counter(Megabytes(log) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peak;
    state.counters["peak_above_idle_MB"] = peak - IdlePeakMb();
}
BENCHMARK(BM_RestoreWithChecks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// In a child started by RunChild: the work, timed.
int RunChildWork(const char* work) {
    auto env = [](const char* name) { return QFile::decodeName(std::getenv(name)); };
    try {
        const auto start = TClock::now();
        if (std::string(work) == "backup") {
            Backup(env("SKYLORE_BENCH_LOG"), env("SKYLORE_BENCH_FOLDER"));
        } else if (std::string(work) == "restore") {
            RecordingPrompt prompt;
            TRestore restore(prompt);
            if (!restore.OpenBackupArchive(env("SKYLORE_BENCH_ARCHIVE")))
                throw std::runtime_error("the archive was refused");
            restore.RestoreFlights = true;
            restore.FlightsFolder = env("SKYLORE_BENCH_TARGET");
            if (!restore.CheckRestoreTargets())
                throw std::runtime_error("the restore failed");
        }
        const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
        QFile result(env("SKYLORE_BENCH_RESULT"));
        if (!result.open(QIODevice::WriteOnly) || result.write(QByteArray::number(seconds, 'f', 6)) < 0)
            throw std::runtime_error("the result could not be written");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* work = std::getenv("SKYLORE_BENCH_CHILD"))
        return RunChildWork(work);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
