/*
 * Holds the helpers the exec, repair and copy commands share. ParseToolArgs splits arguments into
 * positionals and known options. PrepareDatabase names the database file and installs a
 * BeforeLogin hook that supplies the password. ToolErrorLine turns any exception into one UTF-8
 * line. Commands call ParseToolArgs first, pass its result to PrepareDatabase before Open, and use
 * ToolErrorLine in their catch blocks.
 */
#include "UdbToolSupport.h"

#include "TextCodec.h"
#include "udbDatabase.h"
#include "udbErrors.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace udbtool {

TToolArgs ParseToolArgs(const std::vector<std::string>& args, std::initializer_list<const char*> flags) {
    TToolArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An argument not starting with "--" is positional, and so is a bare "--". A single-dash
        // argument such as "-x" is therefore positional too.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            parsed.Positional.push_back(arg);
            continue;
        }
        if (arg == "--password-file" || arg.rfind("--password-file=", 0) == 0) {
            // "--password-file" is 15 characters, so in the joined form "--password-file=F" the
            // '=' sits at index 15 and the value starts at 16. Otherwise the next argument is
            // taken as the value and skipped.
            if (arg.size() > 16 && arg[15] == '=')
                parsed.Options["--password-file"] = arg.substr(16);
            else if (i + 1 < args.size())
                parsed.Options["--password-file"] = args[++i];
            else
                throw EToolUsage("--password-file needs a value");
            continue;
        }
        bool known = false;
        // Flags match by exact name only, so "--overwrite=1" counts as unknown. Repeating a flag
        // simply sets it again.
        for (const char* flag : flags)
            known = known || arg == flag;
        if (!known)
            throw EToolUsage("unknown option " + arg);
        parsed.Options[arg] = "1";
    }
    return parsed;
}

void PrepareDatabase(udb::TUdbDataBase& db, const std::string& path, const TToolArgs& args,
                     const TPasswordSource& ask) {
    // The engine gets the absolute path, while the hook captures the path as typed for the prompt
    // and messages.
    db.SetDataBaseName(std::filesystem::absolute(path).string());
    db.SetLockRetryMaximum(3);
    std::optional<std::string> passwordFile;
    if (auto it = args.Options.find("--password-file"); it != args.Options.end())
        passwordFile = it->second;
    // Captures path, passwordFile and ask by value, so the hook does not depend on args outliving
    // this call.
    db.BeforeLogin = [path, passwordFile, ask](udb::TUdbDataBase&, std::string&, std::string& password) {
        std::optional<std::string> given;
        // A password file takes precedence over asking. Only its first line is used, with a
        // trailing '\r' dropped so CRLF files work. An empty first line gives an empty password.
        if (passwordFile) {
            std::ifstream in(*passwordFile);
            if (!in)
                throw std::runtime_error("cannot read the password file " + *passwordFile);
            std::string first;
            std::getline(in, first);
            if (!first.empty() && first.back() == '\r')
                first.pop_back();
            given = first;
        } else if (ask) {
            given = ask(path);
        }
        // With no file and no answer (ask empty or returning nullopt) the login throws a message
        // naming both ways to give a password.
        if (!given)
            throw std::runtime_error(path +
                                     " is password-protected: give its password on the terminal or with "
                                     "--password-file");
        password = *given;
        return true;
    };
}

std::string ToolErrorLine(const std::exception& e) {
    std::string line;
    // Engine errors become "text: message (error N)", where ": message" appears only if a custom
    // message is set; other exceptions use what(). Both forms are converted from Windows-1252 to
    // UTF-8.
    if (auto* u = dynamic_cast<const udb::EUdbDatabaseError*>(&e))
        line = std::string(udb::ErrorText(u->ErrorCode())) +
               (u->CustomMessage().empty() ? "" : ": " + skylore::Windows1252ToUtf8(u->CustomMessage())) + " (error " +
               std::to_string(u->ErrorCode()) + ")";
    else
        line = skylore::Windows1252ToUtf8(e.what());
    // CR and LF become spaces so the error fits the single line the commands print.
    for (char& c : line)
        if (c == '\r' || c == '\n')
            c = ' ';
    return line;
}

} // namespace udbtool
