// The password gate: the check value, the prompt's two attempts, damaged
// and older stored values, setting and removing through the data module.
#include "CrashingFileSystem.h"
#include "DMPassword.h"
#include "DataModuleFixture.h"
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

} // namespace
} // namespace skylore
