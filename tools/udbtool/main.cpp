// udb: looks inside Skylore database files (info, tables, schema, dump,
// check) and makes or fills them (create, import).
#include "UdbCommands.h"

#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads a password from the terminal without echoing it.
std::optional<std::string> AskOnTerminal(const std::string& path) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return std::nullopt;
    const int fd = fileno(tty);
    termios saved{};
    const bool canHide = tcgetattr(fd, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fprintf(tty, "Password for %s: ", path.c_str());
    std::fflush(tty);
    std::string password;
    int c;
    while ((c = std::fgetc(tty)) != EOF && c != '\n')
        password += static_cast<char>(c);
    if (canHide)
        tcsetattr(fd, TCSAFLUSH, &saved);
    std::fprintf(tty, "\n");
    std::fclose(tty);
    if (c == EOF && password.empty())
        return std::nullopt;
    return password;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::ios::sync_with_stdio(false);
    const int code = udbtool::RunUdb(args, std::cout, std::cerr, AskOnTerminal);
    std::cout.flush();
    return code;
}
