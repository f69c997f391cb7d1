#include "LogPasswordOption.h"

#include "CliArgs.h"
#include "LogPassword.h"

#include <QFile>

#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace skylore::cli {

QString PasswordFromFile(const std::string& path, const char* option) {
    QFile f(QFile::decodeName(path.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string(option) + " \"" + path + "\" cannot be read");
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    const QString text = QString::fromUtf8(line);
    line.fill('\0');
    return text;
}

std::optional<QString> PasswordFromTerminal(const std::string& question) {
    // Only a user at a terminal is asked; with input from elsewhere nobody
    // would answer.
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return std::nullopt;
    termios saved{};
    const bool isTerminal = ::tcgetattr(tty, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    const std::string ask = question + ": ";
    [[maybe_unused]] const auto w = ::write(tty, ask.data(), ask.size());
    std::string line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        if (c != '\r')
            line += c;
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &saved);
    [[maybe_unused]] const auto nl = ::write(tty, "\n", 1);
    ::close(tty);
    const QString text = QString::fromUtf8(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

QString TLogPasswordOption::Get(const QString& logPath, const char* question) {
    if (have_)
        return known_;
    if (file_) {
        known_ = PasswordFromFile(*file_, "--password-file");
    } else {
        auto typed = PasswordFromTerminal(question ? question : ("Password of " + logPath.toStdString()));
        if (!typed)
            throw std::runtime_error(logPath.toStdString() +
                                     " is password-protected: give its password on the terminal or with "
                                     "--password-file");
        known_ = *typed;
        typed->fill(QLatin1Char(' '));
    }
    have_ = true;
    return known_;
}

void TLogPasswordOption::Pass(const QString& logPath, udb::TUdbTable& system) {
    const TStoredPassword stored = ReadStoredPassword(system);
    if (!stored.Protected())
        return;
    switch (VerifyPassword(stored, Get(logPath))) {
    case TVerifyResult::Correct: return;
    case TVerifyResult::Wrong: throw std::runtime_error(pwmsg::Incorrect);
    case TVerifyResult::Damaged: throw std::runtime_error(pwmsg::Damaged);
    }
}

} // namespace skylore::cli
