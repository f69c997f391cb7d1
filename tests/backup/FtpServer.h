// A real FTP server for tests: python3 -m pyftpdlib on 127.0.0.1 and a free
// port, with its own folder, user and password, stopped by its process id.
// With TLS, pyftpdlib's TLS handler (ftps_server.py) with a self-signed
// certificate for 127.0.0.1 that the fixture makes with openssl.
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
    enum class Mode {
        Plain,
        PlainLoggingCommands, // every command received in the log
        Tls,                  // explicit FTPS, TLS required on both channels
    };
    explicit FtpServer(Mode mode = Mode::Plain) {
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
        if (mode == Mode::Tls) {
            certificate = dir.filePath("cert.pem");
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                      dir.filePath("key.pem"), "-out", certificate});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("FTP_TEST_PASSWORD", password);
            process.setProcessEnvironment(env);
            process.start(python, {SKYLORE_FTPS_SERVER_SCRIPT, "127.0.0.1", QString::number(port), root, "pilot",
                                   certificate, dir.filePath("key.pem")});
        } else {
            QStringList args{"-m", "pyftpdlib", "-i", "127.0.0.1", "-p", QString::number(port), "-d", root, "-u",
                             "pilot", "-P", password, "-w"};
            if (mode == Mode::PlainLoggingCommands)
                args << "-D";
            process.start(python, args);
        }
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
    QString certificate; // the server's certificate (TLS only)
    int port = 0;
    QProcess process;
    QByteArray log;
    bool ready = false;
};

} // namespace skylore::test
