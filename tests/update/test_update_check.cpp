#include "UpdateCheck.h"
#include "WebServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace skylore::update;
using skylore::test::WebServer;

namespace {

QByteArray List(const QString& version, const QString& folder, const QByteArray& installer, const QString& name,
                const QString& sha = QString()) {
    const QString digest =
        sha.isNull() ? QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())
                     : sha;
    return QStringLiteral("%1\n31.12.2025\n%2\n%3\n%4\n0\nnotes\n%5\n")
        .arg(version)
        .arg(installer.size())
        .arg(name, folder, digest)
        .toUtf8();
}

} // namespace

TEST(UpdateCheck, VersionsCompareByParts) {
    struct Case {
        const char* local;
        const char* remote;
        int answer; // -1: unreadable
    } cases[] = {
        {"1.2.6.0", "1.2.6.0", 2},   {"1.2.6.0", "1.2.10.0", 1}, {"1.3.0.0", "1.2.6.0", 0},
        {"1.0.999.0", "1.1.0.0", 1}, {"5.0.0.0", "4.999.999.999", 0}, // beyond the old weighted range
        {"1.0.0.1000", "1.0.1.0", 1}, {"1.2.3", "1.2.3.0", -1},   {"1.2.3.4.5", "1.2.3.4", -1},
        {"1.2.3.4", "1.2.x.4", -1},   {"1.2.3.4", "1.2.3.65536", -1}, {"1.2.3.4", "1.2.-3.4", -1},
        {"0.1.0.0", "65535.65535.65535.65535", 1},
    };
    for (const Case& c : cases) {
        const auto answer = CompareVersions(QString::fromLatin1(c.local), QString::fromLatin1(c.remote));
        EXPECT_EQ(answer.value_or(-1), c.answer) << c.local << " against " << c.remote;
    }
    EXPECT_EQ(ProgramVersion().count(QLatin1Char('.')), 3);
    EXPECT_EQ(CompareVersions(ProgramVersion(), ProgramVersion()), 2);
}

TEST(UpdateCheck, VersionListsAreReadOrRefusedWhole) {
    const QByteArray sha(64, 'a');
    struct Case {
        const char* name;
        QByteArray text;
        bool readable;
    } cases[] = {
        {"full list", "1.2.3.4\n31.12.2015\n1000\nsetup.exe\nhttps://x.org/dl\n7\ntext\n" + sha + "\n", true},
        {"CRLF line ends and no eighth line", "1.2.3.4\r\n31/12/2015\r\n1000\r\nsetup.exe\r\nhttps://x.org/dl/\r\n7\r\nt\r\n",
         true},
        {"ISO date", "1.2.3.4\n2015-12-31\n1000\nsetup.exe\nhttps://x.org/\n7\nt\n", false},
        {"five lines", "1.2.3.4\n31.12.2015\n1000\nsetup.exe\nhttps://x.org/\n", false},
        {"last line without its line feed", "1.2.3.4\n31.12.2015\n1000\nsetup.exe\nhttps://x.org/\n7", false},
        {"impossible date", "1.2.3.4\n31.02.2015\n1000\nsetup.exe\nhttps://x.org/\n7\nt\n", false},
        {"size not a number", "1.2.3.4\n31.12.2015\nbig\nsetup.exe\nhttps://x.org/\n7\nt\n", false},
        {"version of three parts", "1.2.3\n31.12.2015\n1000\nsetup.exe\nhttps://x.org/\n7\nt\n", false},
        {"file name with a folder", "1.2.3.4\n31.12.2015\n1000\n../setup.exe\nhttps://x.org/\n7\nt\n", false},
        {"file name with a backslash", "1.2.3.4\n31.12.2015\n1000\na\\b.exe\nhttps://x.org/\n7\nt\n", false},
        {"file name ..", "1.2.3.4\n31.12.2015\n1000\n..\nhttps://x.org/\n7\nt\n", false},
        {"checksum too short", "1.2.3.4\n31.12.2015\n1000\nsetup.exe\nhttps://x.org/\n7\nt\nabc\n", false},
    };
    for (const Case& c : cases) {
        const auto list = ParseVersionList(c.text);
        EXPECT_EQ(list.has_value(), c.readable) << c.name;
    }
    const auto list = ParseVersionList(cases[1].text);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Released, QDate(2015, 12, 31));
    EXPECT_EQ(list->Folder, QStringLiteral("https://x.org/dl/")) << "a trailing slash is not doubled";
    EXPECT_TRUE(list->Sha256.isEmpty());
    EXPECT_EQ(ParseVersionList(cases[0].text)->Folder, QStringLiteral("https://x.org/dl/"));
}

TEST(UpdateCheck, AddressesFollowTheRules) {
    EXPECT_TRUE(ListUrlAllowed(QStringLiteral("https://x.org/list.txt"), false));
    EXPECT_FALSE(ListUrlAllowed(QStringLiteral("http://x.org/list.txt"), false)) << "plain http only when given";
    EXPECT_TRUE(ListUrlAllowed(QStringLiteral("http://x.org/list.txt"), true));
    EXPECT_FALSE(ListUrlAllowed(QStringLiteral("ftp://x.org/list.txt"), true));
    EXPECT_FALSE(ListUrlAllowed(QStringLiteral("file:///etc/passwd"), true));
    EXPECT_TRUE(ListUrlAllowed(QString::fromLatin1(kDefaultUpdateListUrl), false));
    EXPECT_FALSE(ListAddress(QStringLiteral("  ")).GivenByUser);
    EXPECT_EQ(ListAddress(QString()).Url, QString::fromLatin1(kDefaultUpdateListUrl));
    EXPECT_TRUE(ListAddress(QStringLiteral(" http://x.org/l.txt ")).GivenByUser);
    EXPECT_EQ(ListAddress(QStringLiteral(" http://x.org/l.txt ")).Url, QStringLiteral("http://x.org/l.txt"));
    TVersionList list;
    list.FileName = QStringLiteral("setup 2.exe");
    list.Folder = QStringLiteral("http://x.org/dl/");
    EXPECT_TRUE(InstallerUrl(list, QStringLiteral("https://x.org/list.txt")).isEmpty());
    EXPECT_EQ(InstallerUrl(list, QStringLiteral("http://x.org/list.txt")), QStringLiteral("http://x.org/dl/setup%202.exe"));
    list.Folder = QStringLiteral("https://x.org/dl/");
    EXPECT_EQ(InstallerUrl(list, QStringLiteral("https://x.org/list.txt")), QStringLiteral("https://x.org/dl/setup%202.exe"));
}

class UpdateServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        installer = QByteArray(300 * 1024, '\0');
        for (int i = 0; i < installer.size(); ++i)
            installer[i] = static_cast<char>((i * 7919) >> 3);
        Write(QStringLiteral("skylore-setup.bin"), installer);
        server = std::make_unique<WebServer>(site.path());
        ASSERT_GT(server->Port(), 0);
    }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(site.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList Entries() const { return QDir(target.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir site, target;
    QByteArray installer;
    std::unique_ptr<WebServer> server;
};

TEST_F(UpdateServerTest, ChecksAnswerFromTheList) {
    Write(QStringLiteral("newer.txt"), List(QStringLiteral("9.0.0.0"), server->Url(""), installer, "skylore-setup.bin"));
    Write(QStringLiteral("same.txt"), List(ProgramVersion(), server->Url(""), installer, "skylore-setup.bin"));
    Write(QStringLiteral("older.txt"), List(QStringLiteral("0.0.0.1"), server->Url(""), installer, "skylore-setup.bin"));
    Write(QStringLiteral("bad.txt"), QByteArray("not a list\n"));
    Write(QStringLiteral("huge.txt"), QByteArray(70 * 1024, 'x'));
    const QString installed = ProgramVersion();
    EXPECT_EQ(CheckForNewVersion(server->Url("newer.txt"), true, installed).Answer, TCheckAnswer::UpdateAvailable);
    EXPECT_EQ(CheckForNewVersion(server->Url("same.txt"), true, installed).Answer, TCheckAnswer::UpToDate);
    EXPECT_EQ(CheckForNewVersion(server->Url("older.txt"), true, installed).Answer, TCheckAnswer::InstalledNewer);
    for (const char* unreadable : {"bad.txt", "huge.txt", "missing.txt", "to-ftp"})
        EXPECT_EQ(CheckForNewVersion(server->Url(unreadable), true, installed).Answer, TCheckAnswer::Unreadable)
            << unreadable;
    EXPECT_EQ(CheckForNewVersion(server->Url("newer.txt"), false, installed).Answer, TCheckAnswer::Unreadable)
        << "plain http is not fetched unless the user gave it";
}

TEST_F(UpdateServerTest, AnInstallerIsKeptOnlyWhenSizeAndChecksumMatch) {
    const QString listUrl = server->Url("list.txt");
    const auto list = [&](const QString& folder, const QString& sha = QString()) {
        auto l = ParseVersionList(List(QStringLiteral("9.0.0.0"), folder, installer, "skylore-setup.bin", sha));
        EXPECT_TRUE(l);
        return *l;
    };
    // A match: kept under its own name, nothing else in the folder.
    qint64 lastSeen = 0;
    TDownloadOptions o;
    o.Progress = [&](qint64 received, qint64) {
        lastSeen = received;
        return true;
    };
    TDownloadResult r = DownloadInstaller(list(server->Url("")), listUrl, target.path(), o);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("skylore-setup.bin")});
    QFile kept(r.Path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), installer);
    kept.close();
    EXPECT_EQ(lastSeen, installer.size());
    QFile::remove(r.Path);

    struct Case {
        const char* name;
        TVersionList list;
        int stallSeconds;
    } failures[] = {
        {"wrong checksum", list(server->Url(""), QString(64, QLatin1Char('0'))), 30},
        {"no checksum", list(server->Url(""), QStringLiteral("")), 30},
        {"cut transfer", list(server->Url("cut/")), 30},
        {"stalled transfer", list(server->Url("stall/")), 2},
        {"missing file", list(server->Url("nothing/")), 30},
    };
    for (Case& c : failures) {
        TDownloadOptions options;
        options.StallSeconds = c.stallSeconds;
        r = DownloadInstaller(c.list, listUrl, target.path(), options);
        EXPECT_FALSE(r.Ok) << c.name;
        EXPECT_FALSE(r.Error.isEmpty()) << c.name;
        EXPECT_TRUE(Entries().isEmpty()) << c.name << ": " << Entries().join(QLatin1Char(',')).toStdString();
    }
    // A list stating fewer bytes than the server sends stops at that size.
    TVersionList small = list(server->Url(""));
    small.Size = 1000;
    r = DownloadInstaller(small, listUrl, target.path());
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(Entries().isEmpty());
    // Cancel: nothing stays, and it is not an error.
    o.Progress = [](qint64 received, qint64) { return received == 0; };
    r = DownloadInstaller(list(server->Url("")), listUrl, target.path(), o);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_TRUE(Entries().isEmpty());
    // An http installer after an https list is refused before anything is fetched.
    r = DownloadInstaller(list(server->Url("")), QStringLiteral("https://x.org/list.txt"), target.path());
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("not allowed")));
}
