// skylore-cli import and Ctrl-C: the run stops after the current line, the
// lines imported so far stay in the log and the summary says so.
#include "DataModuleFixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

#include <signal.h>

using namespace skylore;
using namespace skylore::test;

namespace {

class CliImportTest : public DataModuleTest {};

TEST_F(CliImportTest, CtrlCKeepsTheImportedLinesAndEndsTheSummaryWithCancelled) {
    OpenAll();
    AddAircraft("G-ABCD");
    dm.CloseFlightLog();
    constexpr int kLines = 60000;
    QByteArray bytes = "Date,Reg\n";
    for (int i = 0; i < kLines; ++i)
        bytes += "2020-01-01,G-ABCD\n";
    const QString csv = dir.filePath(QStringLiteral("many.csv"));
    const QString setup = dir.filePath(QStringLiteral("setup.json"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        QFile s(setup);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(R"({"skyloreImportSetup": 1, "dateFormat": "yyyy-mm-dd", "timeMode": "durations",
                    "columns": {"Date of flight": "Date", "Aircraft Registration": "Reg"}})");
    }
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral(".config")));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(SKYLORE_CLI),
              {QStringLiteral("import"), logPath, csv, QStringLiteral("--setup"), setup, QStringLiteral("--locations"),
               dir.filePath(QStringLiteral("LOCATIONS.UDB"))});
    ASSERT_TRUE(cli.waitForStarted());
    QThread::msleep(400);
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QRegularExpression summary(QStringLiteral("^imported (\\d+), skipped 0, cancelled\\n$"));
    const auto m = summary.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const int imported = m.captured(1).toInt();
    EXPECT_GT(imported, 0);
    EXPECT_LT(imported, kLines);

    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(dm.TableFlights.RecordCount(), imported);
}

} // namespace
