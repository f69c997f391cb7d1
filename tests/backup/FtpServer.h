// A real FTP server for tests: python3 -m pyftpdlib on 127.0.0.1 and a free
// port, with its own folder, user and password, stopped by its process id.
#pragma once

#include "FtpTransfer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace skylore::test {

class FtpServer {
public:
    FtpServer() {
        root = dir.filePath("root");
        QDir().mkpath(root + "/backups");
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        const QString python =
            QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QStandardPaths::findExecutable("python3");
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(python, {"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-d", root, "-u",
                               "pilot", "-P", password, "-w"});
        // (pyftpdlib logs PASS without the password itself.)
        if (!process.waitForStarted(5000))
            return;
        for (int i = 0; i < 100 && process.state() == QProcess::Running; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM, 0);
            const bool up = ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(c);
            if (up) {
                ready = true;
                return;
            }
            QThread::msleep(100);
        }
    }
    ~FtpServer() {
        process.kill();
        process.waitForFinished(5000);
    }
    backup::TFtpSettings Settings(const QString& remoteDir = "backups") const {
        backup::TFtpSettings f;
        f.Host = QString("127.0.0.1:%1").arg(port);
        f.User = "pilot";
        f.Password = password;
        f.RemoteDir = remoteDir;
        f.ConnectTimeoutSeconds = 5;
        f.StallSeconds = 10;
        return f;
    }
    // What the server logged so far.
    QByteArray Log() {
        while (process.waitForReadyRead(300))
            log += process.readAll();
        return log += process.readAll();
    }
    QStringList Files() const { return QDir(root + "/backups").entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
    QString root;
    QString password = "Se-cret 9";
    int port = 0;
    QProcess process;
    QByteArray log;
    bool ready = false;
};

} // namespace skylore::test
