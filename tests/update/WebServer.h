// A small web server for the update tests.
#pragma once

#include <QProcess>
#include <QString>

namespace skylore::test {

// python3 update_server.py FOLDER on 127.0.0.1 and a free port, for the test.
class WebServer {
public:
    explicit WebServer(const QString& folder) {
        process_.setProgram(QStringLiteral("/usr/bin/python3"));
        process_.setArguments({QStringLiteral(SKYLORE_UPDATE_SERVER_SCRIPT), folder});
        process_.start();
        if (process_.waitForStarted(5000) && process_.waitForReadyRead(10000))
            port_ = QString::fromLatin1(process_.readLine()).trimmed().toInt();
    }
    ~WebServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path); }
    int Port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

} // namespace skylore::test
