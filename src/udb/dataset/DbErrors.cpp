/*
 * Builds the framework's error messages and throws them as EDatabaseError, or as EAbort for a
 * silent cancel.
 */
#include "DbErrors.h"

namespace udb {

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A '%s' with no argument left is copied as it is, and extra arguments are ignored.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && next != args.end()) {
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void DatabaseError(std::string_view message) {
    throw EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view pattern, std::initializer_list<std::string_view> args) {
    throw EDatabaseError(FormatMessage(pattern, args));
}

void Abort() {
    throw EAbort();
}

} // namespace udb
