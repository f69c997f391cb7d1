// skylore-cli check-update against a local web server.
#include "CliRun.h"
#include "UpdateCommand.h"
#include "WebServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

using namespace skylore::cli;
using skylore::test::WebServer;

namespace {

using skylore::test::TRun;

TRun Check(const std::vector<std::string>& args) { return skylore::test::Exec(RunCheckUpdate, args); }

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CliCheckUpdate, PrintsTheStatusAndReceivesTheInstaller) {
    QTemporaryDir site, target;
    const QByteArray installer(20000, 'i');
    Write(QDir(site.path()).filePath("skylore.bin"), installer);
    WebServer server(site.path());
    ASSERT_GT(server.Port(), 0);
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
    const auto list = [&](const char* version, const QString& checksum) {
        return QStringLiteral("%1\n02.01.2026\n20000\nskylore.bin\n%2\n0\nx\n%3\n")
            .arg(QString::fromLatin1(version), server.Url(""), checksum)
            .toUtf8();
    };
    Write(QDir(site.path()).filePath("new.txt"), list("99.0.0.0", sha));
    Write(QDir(site.path()).filePath("old.txt"), list("0.0.0.1", sha));
    Write(QDir(site.path()).filePath("bad-sum.txt"), list("99.0.0.0", QString(64, QLatin1Char('f'))));
    Write(QDir(site.path()).filePath("no-sum.txt"), list("99.0.0.0", QString()));

    TRun r = Check({"--url", server.Url("new.txt").toStdString()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("latest: 99.0.0.0 (released 2026-01-02)\nstatus: update-available\n"), std::string::npos)
        << r.Out;
    EXPECT_EQ(r.Out.rfind("installed: ", 0), 0u);
    r = Check({"--url", server.Url("old.txt").toStdString(), "--download", target.path().toStdString()});
    EXPECT_NE(r.Out.find("status: installed-newer\n"), std::string::npos);
    EXPECT_EQ(r.Out.find("downloaded:"), std::string::npos) << "nothing to download";

    const std::string path = QDir(target.path()).filePath("skylore.bin").toStdString();
    r = Check({"--url", server.Url("new.txt").toStdString(), "--download", target.path().toStdString()});
    ASSERT_EQ(r.Code, 0) << r.Error;
    EXPECT_NE(r.Out.find("downloaded: " + path + "\n"), std::string::npos) << r.Out;
    QFile::remove(QString::fromStdString(path));

    for (const char* refused : {"bad-sum.txt", "no-sum.txt"}) {
        r = Check({"--url", server.Url(refused).toStdString(), "--download", target.path().toStdString()});
        EXPECT_EQ(r.Code, 1) << refused;
        EXPECT_EQ(r.Error.find('\n'), std::string::npos);
        EXPECT_TRUE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << refused;
    }
    EXPECT_EQ(Check({"--url", server.Url("missing.txt").toStdString()}).Code, 1);
    EXPECT_EQ(Check({"--url", "ftp://127.0.0.1/list.txt"}).Code, 2);
    EXPECT_EQ(Check({"--colour"}).Code, 2);
}
