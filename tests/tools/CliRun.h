// Running a skylore-cli command in-process, as the program's main maps its
// outcome: 0 or the command's code, 2 for a usage error, 1 for any other
// failure, with what it wrote.
#pragma once

#include "CliArgs.h"

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace skylore::test {

struct TRun {
    int Code = 0;
    std::string Out, Error, Err; // stdout, the error line, stderr
};

template <class Command> TRun Exec(Command command, const std::vector<std::string>& args) {
    TRun r;
    std::ostringstream out, err;
    try {
        if constexpr (std::is_invocable_v<Command, const std::vector<std::string>&, std::ostream&, std::ostream&>)
            r.Code = command(args, out, err);
        else
            r.Code = command(args, out);
    } catch (const cli::UsageError& e) {
        r.Code = 2;
        r.Error = e.what();
    } catch (const std::exception& e) {
        r.Code = 1;
        r.Error = e.what();
    }
    r.Out = out.str();
    r.Err = err.str();
    return r;
}

} // namespace skylore::test
