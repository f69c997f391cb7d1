// skylore-cli upgrade, password and the password gate of the commands that
// open a log.
#include "CliArgs.h"
#include "CliRun.h"
#include "DataModuleFixture.h"
#include "FlightCommands.h"
#include "LogCommands.h"
#include "OldLogs.h"
#include "RepairCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

using namespace skylore;
using namespace skylore::cli;

namespace {

using TCommand = int (*)(const std::vector<std::string>&, std::ostream&);
using test::Exec;
using test::TRun;

// Reads the whole file at path, or gives an empty array when it cannot be opened; the tests
// compare these snapshots to show that a refused command left the log's bytes as they were.
QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds on test::DataModuleTest, whose dir, logPath and data-module helpers (OpenAll, AddPilot,
// dm) the tests below use directly.
class CliUpgradePasswordTest : public test::DataModuleTest {
protected:
    // Writes text byte for byte into the test directory and returns its local path; a failed open
    // is recorded by EXPECT_TRUE but the test goes on.
    std::string File(const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return test::Local(f.fileName());
    }
    // Path of the airport file in the test directory; the upgrade at the second RunUpgrade call
    // succeeds when given it, so the fixture's directory must hold it.
    std::string airports() { return test::Local(dir.filePath(QStringLiteral("LOCATIONS.UDB"))); }
};

TEST_F(CliUpgradePasswordTest, UpgradeConvertsOnceAndLeavesFailuresUntouched) {
    const QString old = dir.filePath(QStringLiteral("old.udb"));
    // Creates a log in the version-5 layout, which the upgrade must carry to version 21.
    oldlogs::MakeOldLog(test::Local(old), 5);
    const std::string log = test::Local(old);
    // Kept so the failed run can be shown to leave the file alone and the saved ".v5" copy can be
    // shown to hold exactly the old bytes.
    const QByteArray original = Bytes(old);

    // Without the airport file a version-5 log is refused.
    const std::string none = test::Local(dir.filePath(QStringLiteral("none/LOCATIONS.UDB")));
    // The path points into a directory that does not exist; the error must name that path and stay
    // on a single line.
    TRun r = Exec(RunUpgrade, {log, "--locations", none});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Error.find(none), std::string::npos) << r.Error;
    EXPECT_EQ(r.Error.find('\n'), std::string::npos);
    EXPECT_EQ(Bytes(old), original);

    // A success leaves the converted log at the old path, the untouched original as old.v5.udb and
    // a report in old.upgrade.txt, and prints all three paths.
    r = Exec(RunUpgrade, {log, "--locations", airports()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    const std::string kept = test::Local(dir.filePath(QStringLiteral("old.v5.udb")));
    const std::string txt = test::Local(dir.filePath(QStringLiteral("old.upgrade.txt")));
    EXPECT_EQ(r.Out, "upgraded " + log + " from version 5 to version 21\noriginal kept as " + kept +
                         "\nlog written to " + txt + "\n");
    EXPECT_EQ(Bytes(dir.filePath(QStringLiteral("old.v5.udb"))), original);

    const QByteArray upgraded = Bytes(old);
    // A second run needs no --locations: a version-21 log is only reported, and its bytes stay the
    // same.
    r = Exec(RunUpgrade, {log});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, log + ": already version 21\n");
    EXPECT_EQ(Bytes(old), upgraded);

    // Exit code 2 marks bad arguments, while 1 marks a command that ran and failed, here on a
    // missing log.
    EXPECT_EQ(Exec(RunUpgrade, {}).Code, 2);
    EXPECT_EQ(Exec(RunUpgrade, {test::Local(dir.filePath(QStringLiteral("missing.udb")))}).Code, 1);
}

TEST_F(CliUpgradePasswordTest, PasswordSetChangeAndClearWithTheGateInEveryCommand) {
    const std::string log = test::Local(logPath);
    const std::string first = File("first.txt", "Secret1\n");
    const std::string second = File("second.txt", "Other22\r\n");
    const std::string shortOne = File("short.txt", "abc\n");

    // Neither --set nor --clear, or both at once, count as bad arguments; clearing a log that has
    // no password is not an error.
    EXPECT_EQ(Exec(RunPassword, {log}).Code, 2);
    EXPECT_EQ(Exec(RunPassword, {log, "--set", "--clear"}).Code, 2);
    TRun r = Exec(RunPassword, {log, "--clear"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, log + " has no password\n");
    // A password file holding "abc" is refused with code 1, while "Secret1" below is accepted.
    r = Exec(RunPassword, {log, "--set", "--new-password-file", shortOne});
    EXPECT_EQ(r.Code, 1);

    r = Exec(RunPassword, {log, "--set", "--new-password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password set on " + log + "\n");

    // The gate: the right password opens, a wrong one changes nothing.
    r = Exec(RunInfo, {log, "--password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("password: yes\nencrypted: no\n"), std::string::npos) << r.Out;
    // Snapshot taken after the password is set, so the wrong-password runs and the refused --clear
    // can be shown to write nothing.
    const QByteArray before = Bytes(logPath);
    for (TCommand command : {RunInfo, RunAircraft, RunPilots}) {
        r = Exec(command, {log, "--password-file", second});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Error, "The password you entered is incorrect.");
    }
    r = Exec(RunPassword, {log, "--clear", "--password-file", second});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(Bytes(logPath), before);
    // With stdin not a terminal there is no way to prompt, so a protected log without
    // --password-file must fail; on a terminal this check is skipped because the command would
    // wait for input.
    if (!::isatty(STDIN_FILENO)) {
        r = Exec(RunPilots, {log});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Error, log + " is password-protected: give its password on the terminal or with --password-file");
    }

    // A change takes the current password from --password-file and the new one from
    // --new-password-file; afterwards only the new text opens the log.
    r = Exec(RunPassword, {log, "--set", "--password-file", first, "--new-password-file", second});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password changed on " + log + "\n");
    EXPECT_EQ(Exec(RunAircraft, {log, "--password-file", first}).Code, 1);
    EXPECT_EQ(Exec(RunAircraft, {log, "--password-file", second}).Code, 0);

    r = Exec(RunPassword, {log, "--clear", "--password-file", second});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password removed from " + log + "\n");
    r = Exec(RunInfo, {log});
    EXPECT_NE(r.Out.find("password: no\nencrypted: no\n"), std::string::npos) << r.Out;
}

// --set --encrypt: the log is rewritten so that its rows are not in the
// file in the clear; every command opens it with --password-file (the same
// text opens the file and passes the gate), a wrong password changes
// nothing, a change keeps it encrypted and --clear decrypts it.
TEST_F(CliUpgradePasswordTest, EncryptedLogsOpenWithTheirPasswordInEveryCommand) {
    // A pilot with an unusual name is stored so the raw file bytes can be searched to tell
    // encrypted rows from clear ones.
    OpenAll();
    AddPilot("Zebediah Quartermain");
    AddFlight(AddAircraft("G-ZEBE"), 45000.0, 1.5);
    // The data module closes the log so the command-line runs below work on the file alone.
    dm.CloseFlightLog();
    const std::string log = test::Local(logPath);
    const std::string first = File("first.txt", "Secret1\n");
    const std::string second = File("second.txt", "Other22\n");

    TRun r = Exec(RunPassword, {log, "--set", "--encrypt", "--new-password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password set on " + log + "\n");
    EXPECT_FALSE(Bytes(logPath).contains("Zebediah Quartermain"));
    // Encryption rewrites through log.rewrite.udb, which must not be left behind.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("log.rewrite.udb"))));

    r = Exec(RunInfo, {log, "--password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("password: yes\nencrypted: yes\n"), std::string::npos) << r.Out;
    r = Exec(RunFlights, {log, "--password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("G-ZEBE"), std::string::npos) << r.Out;
    r = Exec(RunPilots, {log, "--password-file", first});
    EXPECT_NE(r.Out.find("Zebediah Quartermain"), std::string::npos) << r.Out;
    r = Exec(RunRecalc, {log, "--locations", airports(), "--password-file", first});
    EXPECT_EQ(r.Code, 0) << r.Error;

    const QByteArray before = Bytes(logPath);
    // Each command first runs with --locations; all but RunRecalc and RunUpgrade are then rerun
    // without it, so the checked result always comes from arguments the command accepts.
    for (TCommand command : {RunInfo, RunFlights, RunPilots, RunRecalc, RunRepair, RunUpgrade}) {
        r = Exec(command, {log, "--password-file", second, "--locations", airports()});
        if (command != RunRecalc && command != RunUpgrade)
            r = Exec(command, {log, "--password-file", second});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Error, "The password you entered is incorrect.");
    }
    // A wrong password also stops --clear, so the file stays encrypted and unchanged.
    EXPECT_EQ(Exec(RunPassword, {log, "--clear", "--password-file", second}).Code, 1);
    EXPECT_EQ(Bytes(logPath), before);
    if (!::isatty(STDIN_FILENO)) {
        r = Exec(RunFlights, {log});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Error, log + " is password-protected: give its password on the terminal or with --password-file");
    }

    // A repair needs the engine's password too, and keeps the file encrypted.
    r = Exec(RunRepair, {log, "--password-file", first});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_FALSE(Bytes(logPath).contains("Zebediah Quartermain"));

    // A change keeps the encryption, under the new password only.
    r = Exec(RunPassword, {log, "--set", "--password-file", first, "--new-password-file", second});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password changed on " + log + "\n");
    EXPECT_EQ(Exec(RunPilots, {log, "--password-file", first}).Code, 1);
    r = Exec(RunInfo, {log, "--password-file", second});
    EXPECT_NE(r.Out.find("password: yes\nencrypted: yes\n"), std::string::npos) << r.Out;
    EXPECT_FALSE(Bytes(logPath).contains("Zebediah Quartermain"));

    // Clearing the password decrypts the log: the pilot's name appears in the raw bytes again and
    // commands open the log with no password.
    r = Exec(RunPassword, {log, "--clear", "--password-file", second});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_EQ(r.Out, "password removed from " + log + "\n");
    r = Exec(RunInfo, {log});
    EXPECT_NE(r.Out.find("password: no\nencrypted: no\n"), std::string::npos) << r.Out;
    EXPECT_TRUE(Bytes(logPath).contains("Zebediah Quartermain"));
    r = Exec(RunPilots, {log});
    EXPECT_NE(r.Out.find("Zebediah Quartermain"), std::string::npos) << r.Out;
}

} // namespace
