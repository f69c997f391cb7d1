#include "udbSystemInfo.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace udb {

std::string ComputerName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

std::string LoginUserName() {
    char name[256] = {};
    if (::getlogin_r(name, sizeof name) == 0 && name[0] != '\0')
        return name;
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[1024];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name)
        return result->pw_name;
    if (const char* user = std::getenv("USER"))
        return user;
    return "unknown";
}

std::string OperatingSystemDescription() {
    struct utsname info {};
    if (::uname(&info) != 0)
        return "unknown";
    int major = 0, minor = 0, build = 0;
    if (std::sscanf(info.release, "%d.%d.%d", &major, &minor, &build) < 1)
        return "unknown";
    char text[96];
    // Platform id 0: neither Windows 9x (1) nor NT (2).
    std::snprintf(text, sizeof text, "XX:  %d.%d.%d.%d  ", 0, major, minor, build);
    return text;
}

double NowAsDateTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    return seconds / 86400.0 + 25569.0; // 25569 days from 30 December 1899 to 1 January 1970
}

} // namespace udb
