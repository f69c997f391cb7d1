// The password gate: the check value, the prompt's two attempts, damaged
// and older stored values, setting and removing through the data module.
#include "CrashingFileSystem.h"
#include "DMPassword.h"
#include "DataModuleFixture.h"
#include "LogEncryption.h"
#include "LogPassword.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

namespace skylore {
namespace {

QByteArray FileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

int CountMessages(const RecordingPrompt& prompt, const char* text) {
    int n = 0;
    for (const auto& m : prompt.Messages)
        n += m.Text == QString::fromUtf8(text);
    return n;
}

TEST(LogPasswordTest, TheCheckValueIsFiveBase255WordsOfTheSha1Digest) {
    EXPECT_EQ(HashText("abc").toHex(), QByteArray("ab996fb72d47dc64392dbc70d28f2d79bbcdf72d9eaa52e3"));
    EXPECT_EQ(HashText({}), QByteArray("\0\0\0\0-\0\0\0\0-\0\0\0\0-\0\0\0\0-\0\0\0\0", 24));
    EXPECT_EQ(EncodeBase255(254), QByteArray("\0\0\0\xfe", 4));
    EXPECT_EQ(EncodeBase255(255), QByteArray("\0\0\x01\0", 4));
    EXPECT_EQ(EncodeBase255(0xFFFFFFFFu).size(), 4);
    EXPECT_EQ(SaltOf(QDateTime(QDate(2024, 3, 9), QTime(7, 5, 1))), QByteArray("09-03-2024 07:05:01"));
}

TEST(LogPasswordTest, NewPasswordsAreCheckedBeforeTheyAreStored) {
    struct Case {
        const char* first;
        const char* second;
        const char* message; // nullptr: accepted
    } cases[] = {
        {"", "", pwmsg::NoValidPassword},
        {"", "secret", pwmsg::NotTheSame},
        {"Secret", "secret", pwmsg::NotTheSame},
        {"abc", "abc", pwmsg::TooShortOrLong},
        {"pässwörd", "pässwörd", nullptr},
        {"пароль12", "пароль12", pwmsg::NotWindows1252},
        {"abcd", "abcd", nullptr},
    };
    for (const Case& c : cases) {
        const QString message = CheckNewPassword(QString::fromUtf8(c.first), QString::fromUtf8(c.second));
        EXPECT_EQ(message, c.message ? QString::fromUtf8(c.message) : QString()) << c.first;
    }
    const QString longest(100, QLatin1Char('x'));
    EXPECT_TRUE(CheckNewPassword(longest, longest).isEmpty());
    EXPECT_FALSE(CheckNewPassword(longest + 'x', longest + 'x').isEmpty());
}

TEST(LogPasswordTest, ValuesWithCodeZeroAreNeverStoredAndOldCutOnesStillOpen) {
    // A salt whose check value holds a code-0 byte after its start.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0, 0));
    QDateTime moment = start;
    QByteArray value;
    for (int i = 0; i < 5000; ++i, moment = moment.addSecs(1)) {
        value = HashText(SaltOf(moment) + "Secret1");
        if (value.indexOf('\0') > 0)
            break;
    }
    ASSERT_GT(value.indexOf('\0'), 0);
    TStoredPassword cut{SaltOf(moment), value.left(value.indexOf('\0')), value.left(value.indexOf('\0'))};
    EXPECT_EQ(VerifyPassword(cut, QStringLiteral("Secret1")), TVerifyResult::Correct);
    EXPECT_EQ(VerifyPassword(cut, QStringLiteral("secret1")), TVerifyResult::Wrong);
    TStoredPassword whole{SaltOf(moment), value, value};
    EXPECT_EQ(VerifyPassword(whole, QStringLiteral("Secret1")), TVerifyResult::Correct);
    TStoredPassword damaged{SaltOf(moment), value, value.left(10)};
    EXPECT_EQ(VerifyPassword(damaged, QStringLiteral("Secret1")), TVerifyResult::Damaged);
}

class LogPasswordDmTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        InstallPasswordCheck(dm);
    }
    void Protect(const QString& password, const QDateTime& when = QDateTime::currentDateTime()) {
        OpenAll();
        SetLogPassword(dm, password, when);
        dm.CloseFlightLog();
    }
};

TEST_F(LogPasswordDmTest, AProtectedLogOpensOnlyWithItsPasswordInTheRightCase) {
    Protect(QStringLiteral("Secret1"));

    prompt.TextAnswers = {QStringLiteral("secret1"), QStringLiteral("Secret1")};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    EXPECT_TRUE(dm.PasswordProtected);
    EXPECT_EQ(CountMessages(prompt, pwmsg::Incorrect), 1);
    ASSERT_FALSE(prompt.TextRequests.empty());
    EXPECT_TRUE(prompt.TextRequests.front().Secret);
    EXPECT_EQ(prompt.TextRequests.front().Caption, QStringLiteral("Password Protection"));
    dm.CloseFlightLog();

    // Two wrong ones, then the right one on the third OK: refused anyway.
    prompt.Messages.clear();
    prompt.TextAnswers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Secret1")};
    const QByteArray before = FileHash(logPath);
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_FALSE(dm.DatabaseOpen);
    EXPECT_EQ(CountMessages(prompt, pwmsg::MaximumAttempts), 1);
    EXPECT_EQ(FileHash(logPath), before) << "a wrong password changes nothing";

    // Cancel.
    prompt.TextAnswers = {std::nullopt};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
}

TEST_F(LogPasswordDmTest, ADamagedStoredPasswordAnswersEveryAttemptAsDamaged) {
    Protect(QStringLiteral("Secret1"));
    {
        udb::TUdbDataBase db;
        db.SetDataBaseName(test::Local(logPath));
        db.Open();
        udb::TUdbTable system;
        system.SetDataBase(&db);
        system.SetTableName("System");
        system.Open();
        for (system.First(); !system.Eof(); system.Next())
            if (system.FieldByName("Key").AsString() == "Password Backup") {
                system.Edit();
                system.FieldByName("ValueAsString").SetAsString("something else");
                system.Post();
            }
    }
    prompt.TextAnswers = {QStringLiteral("Secret1"), QStringLiteral("Secret1"), QStringLiteral("Secret1")};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(CountMessages(prompt, pwmsg::Damaged), 2);
    EXPECT_EQ(CountMessages(prompt, pwmsg::MaximumAttempts), 1);
}

TEST_F(LogPasswordDmTest, SettingStepsTheSaltPastCodeZeroAndKeepsEveryByte) {
    // Find a moment whose check value would hold a code-0 byte.
    QDateTime moment(QDate(2024, 1, 1), QTime(0, 0, 0));
    for (int i = 0; i < 5000 && !HashText(SaltOf(moment) + "Secret1").contains('\0'); ++i)
        moment = moment.addSecs(1);
    ASSERT_TRUE(HashText(SaltOf(moment) + "Secret1").contains('\0'));
    OpenAll();
    SetLogPassword(dm, QStringLiteral("Secret1"), moment);
    const TStoredPassword stored = ReadStoredPassword(dm.TableSystem);
    EXPECT_NE(stored.Salt, SaltOf(moment));
    EXPECT_EQ(stored.Value.size(), 24);
    EXPECT_FALSE(stored.Value.contains('\0'));
    EXPECT_EQ(stored.Value, HashText(stored.Salt + "Secret1"));
    EXPECT_EQ(stored.Value, stored.Backup);

    // Bytes 0x80 to 0x9F survive as they are (no text conversion).
    bool sawHighByte = false;
    QDateTime t(QDate(2024, 5, 1), QTime(0, 0, 0));
    for (int i = 0; i < 40 && !sawHighByte; ++i, t = t.addSecs(60)) {
        SetLogPassword(dm, QStringLiteral("Secret1"), t);
        const TStoredPassword s = ReadStoredPassword(dm.TableSystem);
        for (char c : s.Value)
            sawHighByte = sawHighByte || (static_cast<quint8>(c) >= 0x80 && static_cast<quint8>(c) <= 0x9F);
        ASSERT_EQ(VerifyPassword(s, QStringLiteral("Secret1")), TVerifyResult::Correct);
    }
    EXPECT_TRUE(sawHighByte);
}

TEST_F(LogPasswordDmTest, RemovingAsksTheCurrentPasswordAndCancelKeepsIt) {
    Protect(QStringLiteral("Secret1"));
    prompt.TextAnswers = {QStringLiteral("Secret1")};
    ASSERT_TRUE(dm.OpenFlightLog(logPath));

    prompt.TextAnswers = {std::nullopt};
    EXPECT_FALSE(RemoveLogPassword(dm));
    EXPECT_TRUE(dm.PasswordProtected);
    EXPECT_TRUE(ReadStoredPassword(dm.TableSystem).Protected());

    prompt.TextAnswers = {QStringLiteral("Secret1")};
    EXPECT_TRUE(RemoveLogPassword(dm));
    EXPECT_FALSE(dm.PasswordProtected);
    const TStoredPassword stored = ReadStoredPassword(dm.TableSystem);
    EXPECT_TRUE(stored.Value.isEmpty() && stored.Backup.isEmpty() && stored.Salt.isEmpty());
    dm.CloseFlightLog();
    prompt.TextRequests.clear();
    EXPECT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(prompt.TextRequests.empty());
}

// Power lost at every write of setting a password: the log is either
// unprotected or protected with all three rows agreeing, never "damaged".
TEST_F(LogPasswordDmTest, APowerCutWhileSettingNeverLeavesADamagedPassword) {
    const QByteArray pristine = [&] {
        QFile f(logPath);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    auto run = [&](udbtest::TCrashingFileSystem& fs) {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(pristine);
        f.close();
        udb::TUdbDataBase db;
        db.SetFileSystem(fs);
        db.SetDataBaseName(test::Local(logPath));
        try {
            db.Open();
            udb::TUdbTable system;
            system.SetDataBase(&db);
            system.SetTableName("System");
            system.Open();
            StorePassword(db, system, QStringLiteral("Secret1"), QDateTime::currentDateTime());
        } catch (const std::exception&) {
        }
        try {
            db.Close();
        } catch (const std::exception&) {
        }
    };
    udbtest::TCrashingFileSystem counter(-1, false);
    run(counter);
    const int64_t total = counter.Operations();
    ASSERT_GT(total, 2);
    int protectedCount = 0, unprotected = 0;
    for (int64_t cut = 0; cut <= total; ++cut) {
        SCOPED_TRACE(cut);
        udbtest::TCrashingFileSystem crashing(cut, false);
        run(crashing);
        udb::TUdbDataBase db;
        db.SetDataBaseName(test::Local(logPath));
        db.Open();
        udb::TUdbTable system;
        system.SetDataBase(&db);
        system.SetTableName("System");
        system.Open();
        const TStoredPassword stored = ReadStoredPassword(system);
        if (stored.Protected()) {
            ++protectedCount;
            EXPECT_EQ(VerifyPassword(stored, QStringLiteral("Secret1")), TVerifyResult::Correct);
        } else {
            ++unprotected;
            EXPECT_TRUE(stored.Backup.isEmpty());
        }
    }
    EXPECT_GT(protectedCount, 0);
    EXPECT_GT(unprotected, 0);
}

// The files of a folder but the engine's own log.
QStringList FilesIn(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files);
    files.removeAll(QStringLiteral("dblog.txt"));
    return files;
}

bool FileContains(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

// Encrypting from the data module: the log is rewritten so that none of its
// rows can be read without the password, is asked for its password before
// anything is read (the same text opens the engine and passes the gate),
// and removing the password brings the plain file back.
TEST_F(LogPasswordDmTest, EncryptingRewritesTheLogAndItsPasswordComesFirst) {
    OpenAll();
    AddPilot("Zebediah Quartermain");
    const std::int32_t before = dm.TablePilots.RecordCount();
    dm.CloseFlightLog();
    for (const char* copy : {"log.v3.udb", "log.udx", "log.before-repair-20240101-101010.udb", "other.udb"})
        ASSERT_TRUE(QFile::copy(logPath, dir.filePath(QString::fromLatin1(copy))));
    const QStringList filesBefore = FilesIn(dir.path());
    OpenAll();

    ASSERT_TRUE(SetLogPassword(dm, QStringLiteral("Secret1"), true)) << Dump();
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_TRUE(dm.PasswordProtected);
    EXPECT_TRUE(OpenLogEncrypted(dm));
    EXPECT_EQ(dm.TablePilots.RecordCount(), before);
    ASSERT_FALSE(prompt.Messages.empty());
    const QString told = prompt.Messages.back().Text;
    for (const char* copy : {"log.v3.udb", "log.udx", "log.before-repair-20240101-101010.udb"})
        EXPECT_TRUE(told.contains(QString::fromLatin1(copy))) << copy;
    EXPECT_FALSE(told.contains(QStringLiteral("other.udb")));
    EXPECT_TRUE(told.contains(QString::fromUtf8(encmsg::BackupsStayReadable)));
    dm.CloseFlightLog();
    EXPECT_EQ(FilesIn(dir.path()), filesBefore) << "no working file left";
    EXPECT_FALSE(FileContains(logPath, "Zebediah Quartermain"));
    EXPECT_TRUE(LogIsEncrypted(logPath));

    // The password before anything else; its case matters.
    prompt.Messages.clear();
    prompt.TextRequests.clear();
    prompt.TextAnswers = {QStringLiteral("secret1"), QStringLiteral("Secret1")};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    EXPECT_EQ(prompt.TextRequests.size(), 2u);
    EXPECT_EQ(CountMessages(prompt, pwmsg::Incorrect), 1);
    EXPECT_EQ(dm.TablePilots.RecordCount(), before);
    dm.CloseFlightLog();

    // Too many attempts: no promise of a reset, and not one byte changed.
    const QByteArray hash = FileHash(logPath);
    prompt.Messages.clear();
    prompt.TextAnswers = {QStringLiteral("a"), QStringLiteral("bbbbbb"), QStringLiteral("Secret1")};
    EXPECT_FALSE(dm.OpenFlightLog(logPath));
    EXPECT_EQ(CountMessages(prompt, pwmsg::MaximumAttemptsEncrypted), 1);
    EXPECT_EQ(FileHash(logPath), hash);
    {
        // A data module without the prompt does not open it.
        TMemTables otherMem;
        TFlightsDataSource otherSource{otherMem};
        RecordingPrompt otherPrompt;
        TDataModule1 other{otherMem, otherSource, otherPrompt};
        EXPECT_FALSE(other.OpenFlightLog(logPath));
    }

    // Removing the password removes the encryption the same way.
    prompt.TextAnswers = {QStringLiteral("Secret1"), QStringLiteral("Secret1")};
    ASSERT_TRUE(dm.OpenFlightLog(logPath)) << Dump();
    ASSERT_TRUE(RemoveLogPassword(dm)) << Dump();
    EXPECT_TRUE(dm.DatabaseOpen);
    EXPECT_FALSE(dm.PasswordProtected);
    EXPECT_FALSE(OpenLogEncrypted(dm));
    dm.CloseFlightLog();
    EXPECT_FALSE(LogIsEncrypted(logPath));
    EXPECT_TRUE(FileContains(logPath, "Zebediah Quartermain"));
    EXPECT_EQ(FilesIn(dir.path()), filesBefore);
    prompt.TextRequests.clear();
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    EXPECT_TRUE(prompt.TextRequests.empty());
}

// A rewrite that fails anywhere (the disk stops taking writes, the current
// password is wrong) leaves the log byte for byte as it was and no new file.
TEST_F(LogPasswordDmTest, AFailedRewriteLeavesTheLogAsItWas) {
    OpenAll();
    AddPilot("Zebediah Quartermain");
    dm.CloseFlightLog();
    const QStringList files = FilesIn(dir.path());
    auto change = [](udb::TFileSystem* fs) {
        TProtectionChange c;
        c.NewPassword = QStringLiteral("Secret1");
        c.Encrypt = true;
        c.FileSystem = fs;
        return c;
    };
    udbtest::TCrashingFileSystem counter(-1, false);
    ASSERT_TRUE(RewriteLogProtection(logPath, change(&counter)).Ok);
    const int64_t total = counter.Operations();
    ASSERT_GT(total, 10);
    // Back to the plain log for the failing runs.
    TProtectionChange back;
    back.CurrentPassword = QStringLiteral("Secret1");
    ASSERT_TRUE(RewriteLogProtection(logPath, back).Ok);
    const QByteArray plain = FileHash(logPath);
    for (int64_t cut : {int64_t{0}, total / 4, total / 2, total * 3 / 4}) {
        SCOPED_TRACE(cut);
        udbtest::TCrashingFileSystem crashing(cut, false);
        const TProtectionResult r = RewriteLogProtection(logPath, change(&crashing));
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Error.contains(QStringLiteral("It is unchanged."))) << r.Error.toStdString();
        EXPECT_EQ(FileHash(logPath), plain);
        EXPECT_EQ(FilesIn(dir.path()), files);
    }

    // Encrypted, then asked to change with the wrong current password.
    const TProtectionResult sealed = RewriteLogProtection(logPath, change(nullptr));
    ASSERT_TRUE(sealed.Ok) << sealed.Error.toStdString() << FilesIn(dir.path()).join(QLatin1Char(' ')).toStdString();
    const QByteArray encrypted = FileHash(logPath);
    TProtectionChange wrong;
    wrong.CurrentPassword = QStringLiteral("Secret2");
    wrong.NewPassword = QStringLiteral("Other22");
    wrong.Encrypt = true;
    EXPECT_FALSE(RewriteLogProtection(logPath, wrong).Ok);
    EXPECT_EQ(FileHash(logPath), encrypted);
    EXPECT_EQ(FilesIn(dir.path()), files);
}

} // namespace
} // namespace skylore
