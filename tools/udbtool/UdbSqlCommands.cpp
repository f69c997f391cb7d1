/*
 * Implements udb exec. It takes SQL from the command line or reads all of the input stream,
 * converts it from UTF-8 to Windows-1252, and runs it through one TUdbQuery on the opened
 * database. It then prints the rows affected for each INSERT, UPDATE or DELETE found in the
 * query's results. With --transaction the single ExecSQL call sits between StartTransaction and
 * Commit and is rolled back when it throws. Without that flag, the results already recorded are
 * still printed after a failure.
 */
#include "UdbSqlCommands.h"

#include "TextCodec.h"
#include "UdbToolSupport.h"
#include "udbDatabase.h"
#include "udbErrors.h"
#include "udbQuery.h"

#include <filesystem>
#include <istream>
#include <iterator>
#include <ostream>

namespace udbtool {

namespace {

// Every other statement kind gives nullptr, which report() uses to skip that result.
const char* KindName(udb::TSqlStatementKind kind) {
    switch (kind) {
    case udb::TSqlStatementKind::skInsert:
        return "INSERT";
    case udb::TSqlStatementKind::skUpdate:
        return "UPDATE";
    case udb::TSqlStatementKind::skDelete:
        return "DELETE";
    default:
        return nullptr;
    }
}

} // namespace

int RunExec(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const TPasswordSource& askPassword) {
    try {
        TToolArgs parsed = ParseToolArgs(args, {"--transaction"});
        // One positional means the file, with the SQL read from in. Two means the file and the SQL
        // text. None, or three or more, is a usage error with code 2.
        if (parsed.Positional.empty() || parsed.Positional.size() > 2)
            throw EToolUsage(
                "exec takes a FILE and the SQL text (or the text on standard input); see udb --help");
        const std::string path = parsed.Positional[0];
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            err << "udb: cannot open " << path << ": no such file\n";
            return 1;
        }
        // Without a second positional the stream is read to its end, so exec waits until in
        // reaches end of file.
        std::string text = parsed.Positional.size() == 2 ? parsed.Positional[1]
                                                         : std::string(std::istreambuf_iterator<char>(in),
                                                                       std::istreambuf_iterator<char>());
        std::string bad;
        // A nullopt result means the text could not be converted, and bad then holds what failed,
        // for the message.
        auto engineText = skylore::Utf8ToWindows1252(text, &bad);
        if (!engineText)
            throw std::runtime_error("the SQL text has a character without a Windows-1252 form: " + bad);
        const bool oneTransaction = parsed.Options.count("--transaction") > 0;

        udb::TUdbDataBase db;
        PrepareDatabase(db, path, parsed, askPassword);
        db.Open();
        udb::TUdbQuery query;
        query.SetDataBase(&db);
        query.SetSQL(*engineText);
        // report reads query.Results() at the moment it is called, so after a failure it prints
        // whatever the query holds at that point.
        auto report = [&]() {
            for (const auto& result : query.Results())
                if (const char* kind = KindName(result.Kind))
                    out << kind << " " << result.RowsAffected
                        << (result.RowsAffected == 1 ? " row\n" : " rows\n");
        };
        // The transaction is started before ExecSQL so all statements fall inside it. Commit is
        // reached only if ExecSQL returns without throwing.
        if (oneTransaction)
            db.StartTransaction();
        try {
            query.ExecSQL();
            if (oneTransaction)
                db.Commit();
        } catch (const std::exception& e) {
            // Rollback is called only while the database still reports an open transaction.
            if (oneTransaction && db.InTransaction())
                db.Rollback();
            // With --transaction the partial counts are not printed, because the rollback undoes
            // them; err says nothing was changed instead.
            if (!oneTransaction)
                report();
            // FailedStatement is counted from zero, so the first statement is reported as
            // statement 1. Line and character are added only when FailedLine is positive.
            err << "udb: statement " << (query.FailedStatement() + 1);
            if (query.FailedLine() > 0)
                err << " (line " << query.FailedLine() << ", character " << query.FailedColumn() << ")";
            err << ": " << ToolErrorLine(e) << "\n";
            if (oneTransaction)
                err << "udb: nothing was changed\n";
            return 1;
        }
        report();
        return 0;
    } catch (const EToolUsage& e) {
        err << "udb: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        err << "udb: " << ToolErrorLine(e) << "\n";
        return 1;
    }
}

} // namespace udbtool
