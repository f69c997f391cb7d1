#include "CliArgs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace skylore::cli {

CliArgs::CliArgs(const std::vector<std::string>& args, const std::vector<std::string>& known,
                 const std::vector<std::string>& switches) {
    auto listed = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 || a.size() == 2) {
            positional_.push_back(a);
            continue;
        }
        std::string name = a.substr(2);
        std::string value;
        const auto eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            if (listed(switches, name))
                throw UsageError("option --" + name + " takes no value");
        } else if (!listed(switches, name)) {
            if (!listed(known, name))
                throw UsageError("unknown option --" + name);
            if (i + 1 >= args.size())
                throw UsageError("option --" + name + " needs a value");
            value = args[++i];
        }
        if (!listed(known, name) && !listed(switches, name))
            throw UsageError("unknown option --" + name);
        if (values_.count(name))
            throw UsageError("option --" + name + " given twice");
        values_[name] = value;
    }
}

std::optional<std::string> CliArgs::Get(const std::string& flag) const {
    const auto it = values_.find(flag);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::string CliArgs::Required(const std::string& flag) const {
    auto v = Get(flag);
    if (!v)
        throw UsageError("missing option --" + flag);
    return *v;
}

int ParseInt(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        throw UsageError(what + " must be a whole number, not \"" + text + "\"");
    return static_cast<int>(v);
}

double ParseDouble(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        throw UsageError(what + " must be a number, not \"" + text + "\"");
    return v;
}

} // namespace skylore::cli
