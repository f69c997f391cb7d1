#include "UdbCommands.h"

#include "TextCodec.h"
#include "CsvRecords.h"
#include "SchemaJson.h"
#include "UdbCheck.h"
#include "UdbMaintenanceCommands.h"
#include "UdbSqlCommands.h"
#include "ValueText.h"
#include "udbErrors.h"
#include "udbHeaders.h"
#include "udbJournal.h"
#include "udbUdbTable.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <strings.h>

namespace udbtool {

using namespace udb;

namespace {

// A usage error: exit code 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that cannot be opened at all: exit code 2 for check.
class ECannotOpen : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCommandLine {
    std::string Command;
    std::vector<std::string> Positional;
    std::map<std::string, std::string> Options;
};

TCommandLine ParseArgs(const std::vector<std::string>& args) {
    static const char* kValued[] = {"--index", "--filter", "--schema", "--password-file"};
    static const char* kFlags[] = {"--recover"};
    TCommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) == 0) {
            std::string name = arg, value;
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
            bool flag = false;
            for (const char* f : kFlags)
                flag = flag || name == f;
            if (flag) {
                if (eq != std::string::npos)
                    throw EUsage(name + " takes no value");
                line.Options[name] = "1";
                continue;
            }
            bool known = false;
            for (const char* valued : kValued)
                known = known || name == valued;
            if (!known)
                throw EUsage("unknown option " + name);
            if (eq == std::string::npos) {
                if (i + 1 >= args.size())
                    throw EUsage(name + " needs a value");
                value = args[++i];
            }
            line.Options[name] = value;
        } else if (line.Command.empty()) {
            line.Command = arg;
        } else {
            line.Positional.push_back(arg);
        }
    }
    return line;
}

std::string ErrorLine(const std::exception& e) {
    if (auto* u = dynamic_cast<const EUdbDatabaseError*>(&e))
        return std::string(ErrorText(u->ErrorCode())) +
               (u->CustomMessage().empty() ? "" : ": " + skylore::Windows1252ToUtf8(u->CustomMessage())) + " (error " +
               std::to_string(u->ErrorCode()) + ")";
    return e.what();
}

void Expect(const TCommandLine& line, size_t positional, std::initializer_list<const char*> options) {
    if (line.Positional.size() != positional)
        throw EUsage(line.Command + " takes " + std::to_string(positional) + " argument" +
                     (positional == 1 ? "" : "s") + "; see udb --help");
    for (const auto& [name, value] : line.Options) {
        bool allowed = name == "--password-file";
        for (const char* option : options)
            allowed = allowed || name == option;
        if (!allowed)
            throw EUsage(line.Command + " does not take " + name);
    }
}

// Opens the database of a command, asking for a password when it has one.
class TSession {
public:
    TSession(const std::string& path, bool readOnly, const TCommandLine& line, const TPasswordSource& ask) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            throw ECannotOpen("cannot open " + path + ": no such file");
        Db.SetDataBaseName(std::filesystem::absolute(path).string());
        Db.SetReadOnly(readOnly);
        Db.SetLockRetryMaximum(3);
        auto passwordFile = line.Options.find("--password-file");
        Db.BeforeLogin = [&, path, passwordFile](TUdbDataBase&, std::string&, std::string& password) {
            std::optional<std::string> given;
            if (passwordFile != line.Options.end()) {
                std::ifstream in(passwordFile->second);
                if (!in)
                    throw std::runtime_error("cannot read the password file " + passwordFile->second);
                std::string first;
                std::getline(in, first);
                if (!first.empty() && first.back() == '\r')
                    first.pop_back();
                given = first;
            } else if (ask) {
                given = ask(path);
            }
            if (!given)
                throw std::runtime_error(path +
                                         " is password-protected: give its password on the terminal or "
                                         "with --password-file");
            password = *given;
            return true;
        };
        Db.Open();
    }
    TUdbDataBase Db;
};

std::string Utf8(const std::string& cp1252) {
    return skylore::Windows1252ToUtf8(cp1252);
}

std::string ToEngineName(const std::string& utf8) {
    auto converted = skylore::Utf8ToWindows1252(utf8);
    if (!converted)
        throw std::runtime_error("the name " + utf8 + " has a character without a Windows-1252 form");
    return *converted;
}

std::unique_ptr<TUdbTable> OpenTable(TUdbDataBase& db, const std::string& name, bool readOnly) {
    auto table = std::make_unique<TUdbTable>();
    table->SetDataBase(&db);
    table->SetTableName(name);
    table->SetReadOnly(readOnly);
    return table;
}

// ---- the commands ----------------------------------------------------------------------

int Info(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 1, {});
    const std::string& path = line.Positional[0];
    TSession session(path, true, line, ask);
    const TDatabaseHeader& h = session.Db.Header();
    out << "file: " << path << "\n";
    out << "database name: " << skylore::Utf16ToUtf8Lossy(h.DatabaseName) << "\n";
    out << "created: " << FormatDateTime(h.CreationDate, ftDateTime) << "\n";
    out << "created by: " << skylore::Utf16ToUtf8Lossy(h.UserName) << "\n";
    out << "operating system: " << skylore::Utf16ToUtf8Lossy(h.OsDescription) << "\n";
    out << "engine version: " << skylore::Utf16ToUtf8Lossy(h.Version) << "\n";
    out << "sort order: " << (h.SortOrder == 1 ? "soASCII" : "soANSI") << "\n";
    out << "protection: "
        << (h.ProtectionLevel == 0   ? "none"
            : h.ProtectionLevel == 1 ? "password"
                                     : "password, strong encryption")
        << "\n";
    out << "pages: " << std::filesystem::file_size(path) / 4096 << "\n";
    const auto names = session.Db.TableNames();
    out << "tables: " << names.size() << "\n";
    for (const auto& name : names) {
        auto table = OpenTable(session.Db, name, true);
        table->Open();
        out << "  " << Utf8(name) << ": " << table->RecordCount() << " rows\n";
    }
    return 0;
}

int Tables(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 1, {});
    TSession session(line.Positional[0], true, line, ask);
    for (const auto& name : session.Db.TableNames())
        out << Utf8(name) << "\n";
    return 0;
}

std::string OptionsText(const TInternalIndexDef& def) {
    std::vector<std::string> options;
    if (def.Primary)
        options.push_back("primary");
    if (def.Unique)
        options.push_back("unique");
    if (def.Descending)
        options.push_back("descending");
    else if (!def.DescFields.empty())
        options.push_back("descending(" + Utf8(def.DescFields) + ")");
    if (def.CaseInsensitive)
        options.push_back("caseinsensitive");
    else if (!def.CaseInsFields.empty())
        options.push_back("caseinsensitive(" + Utf8(def.CaseInsFields) + ")");
    std::string text;
    for (const auto& o : options)
        text += (text.empty() ? "" : ",") + o;
    return text.empty() ? "none" : text;
}

int Schema(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 2, {});
    TSession session(line.Positional[0], true, line, ask);
    const TTableDef def = session.Db.GetTableDef(ToEngineName(line.Positional[1]));
    out << "table " << Utf8(def.TableName) << "\n";
    out << "fields:\n";
    for (int i = 0; i < def.InternalFields.Count(); ++i) {
        const TInternalFieldItem& f = def.InternalFields.Item(i);
        if (f.Hidden)
            continue;
        uint32_t size = 0;
        if (f.DataType == ftString || f.DataType == ftWideString)
            size = f.UsableLength();
        else if (f.DataType == ftBytes)
            size = f.FieldSize;
        out << "  " << Utf8(f.FieldName) << " " << TypeName(f.DataType) << " size=" << size
            << " required=" << (f.Required ? "true" : "false") << "\n";
    }
    out << "indexes:\n";
    for (const TInternalIndexDef& index : def.InternalIndexDefs) {
        if (index.Hidden)
            continue;
        out << "  " << (index.IndexName.empty() ? "(unnamed)" : Utf8(index.IndexName))
            << " fields=" << Utf8(index.Fields) << " options=" << OptionsText(index) << "\n";
    }
    return 0;
}

std::vector<TField*> DataFields(TUdbTable& table) {
    std::vector<TField*> fields;
    for (int i = 0; i < table.FieldCount(); ++i)
        fields.push_back(&table.Fields(i));
    return fields;
}

void WriteRow(std::ostream& out, const std::vector<TField*>& fields) {
    std::vector<std::optional<std::string>> values;
    values.reserve(fields.size());
    for (TField* field : fields)
        values.push_back(FormatFieldValue(*field));
    skylore::WriteCsvRecord(out, values);
}

int Dump(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 2, {"--index", "--filter"});
    TSession session(line.Positional[0], true, line, ask);
    auto table = OpenTable(session.Db, ToEngineName(line.Positional[1]), true);
    const auto index = line.Options.find("--index");
    if (index != line.Options.end())
        table->SetIndexName(ToEngineName(index->second));
    // A filter is the table's Filter text; its rows come in index order.
    const auto filter = line.Options.find("--filter");
    if (filter != line.Options.end()) {
        std::string bad;
        const auto text = skylore::Utf8ToWindows1252(filter->second, &bad);
        if (!text)
            throw std::runtime_error("the filter has a character with no Windows-1252 form: " + bad);
        table->SetFilter(*text);
        table->SetFiltered(true);
    }
    table->Open();
    const auto fields = DataFields(*table);
    std::vector<std::optional<std::string>> header;
    for (TField* field : fields)
        header.push_back(Utf8(field->FieldName()));
    skylore::WriteCsvRecord(out, header);
    if (index != line.Options.end() || filter != line.Options.end()) {
        for (table->First(); !table->Eof(); table->Next())
            WriteRow(out, fields);
    } else {
        for (const TBookmark& bookmark : table->BlockOrderBookmarks()) {
            table->GotoBookmark(bookmark);
            WriteRow(out, fields);
        }
    }
    return 0;
}

int Import(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 3, {});
    const std::string& csvPath = line.Positional[2];
    std::ifstream in(csvPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + csvPath);
    TSession session(line.Positional[0], false, line, ask);
    auto table = OpenTable(session.Db, ToEngineName(line.Positional[1]), false);
    table->Open();
    skylore::TCsvRecordReader reader(in);
    std::vector<std::optional<std::string>> record;
    if (!reader.Next(record))
        throw std::runtime_error(csvPath + ": the file is empty (a header row of field names is needed)");
    std::vector<TField*> columns;
    for (size_t c = 0; c < record.size(); ++c) {
        const std::string name = record[c] ? *record[c] : std::string();
        TField* field = table->FindField(ToEngineName(name));
        if (!field)
            throw std::runtime_error(csvPath + ": line 1, column " + std::to_string(c + 1) +
                                     ": the table has no field \"" + name + "\"");
        for (TField* other : columns)
            if (other == field)
                throw std::runtime_error(csvPath + ": line 1, column " + std::to_string(c + 1) +
                                         ": the field \"" + name + "\" is named twice");
        columns.push_back(field);
    }
    session.Db.StartTransaction();
    size_t rows = 0;
    try {
        while (reader.Next(record)) {
            const std::string where = csvPath + ": line " + std::to_string(reader.RecordLine());
            if (record.size() != columns.size())
                throw std::runtime_error(where + ": " + std::to_string(record.size()) +
                                         " fields where the header has " + std::to_string(columns.size()));
            table->Append();
            for (size_t c = 0; c < columns.size(); ++c) {
                try {
                    ParseFieldValue(*columns[c], record[c]);
                } catch (const std::exception& e) {
                    throw std::runtime_error(where + ", column " + std::to_string(c + 1) + " (" +
                                             Utf8(columns[c]->FieldName()) + "): " + ErrorLine(e));
                }
            }
            try {
                table->Post();
            } catch (const std::exception& e) {
                throw std::runtime_error(where + ": " + ErrorLine(e));
            }
            ++rows;
        }
        session.Db.Commit();
    } catch (...) {
        try {
            if (table->State() == dsInsert)
                table->Cancel();
            session.Db.Rollback();
        } catch (...) {
        }
        throw;
    }
    out << "imported " << rows << " rows into " << line.Positional[1] << "\n";
    return 0;
}

int Create(const TCommandLine& line, std::ostream& out) {
    Expect(line, 1, {"--schema"});
    if (line.Options.count("--password-file"))
        throw EUsage("create makes files without a password");
    const std::filesystem::path path = std::filesystem::absolute(line.Positional[0]);
    std::vector<TTableDef> tables;
    const auto schema = line.Options.find("--schema");
    if (schema != line.Options.end())
        tables = ReadSchemaFile(schema->second);
    // Built in a folder of its own beside the target, then moved into place,
    // so that a failure leaves no half-made file behind.
    std::error_code error;
    const std::filesystem::path work = path.parent_path() / (".udb-create-" + path.filename().string());
    std::filesystem::remove_all(work, error);
    std::filesystem::create_directory(work, error);
    if (error)
        throw std::runtime_error("cannot create " + path.string() + ": " + error.message());
    try {
        TUdbDataBase db;
        db.SetDataBaseName((work / path.filename()).string());
        db.SetExclusive(true);
        db.CreateDatabase();
        db.Open();
        for (TTableDef& def : tables)
            db.CreateTable(def);
        db.Close();
        std::filesystem::rename(work / path.filename(), path);
        std::filesystem::remove_all(work, error);
    } catch (...) {
        std::filesystem::remove_all(work, error);
        throw;
    }
    out << "created " << line.Positional[0] << " with " << tables.size() << " table"
        << (tables.size() == 1 ? "" : "s") << "\n";
    return 0;
}

int Check(const TCommandLine& line, std::ostream& out, const TPasswordSource& ask) {
    Expect(line, 1, {"--password-file", "--recover"});
    const std::string& path = line.Positional[0];
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !std::ifstream(path, std::ios::binary))
        throw ECannotOpen("cannot open " + path);
    // A writer that was stopped in the middle of a commit left its journal:
    // until it is played back, the pages on disk are half written and say
    // nothing about the file. That one fact is all a reader reports.
    TRollbackJournal journal(TFileSystem::Default(), std::filesystem::absolute(path).string());
    if (journal.Inspect(layout::kDefaultPageSize) == TRollbackJournal::TState::Hot) {
        if (!line.Options.count("--recover")) {
            out << kInterruptedChangeMessage << "\n";
            return 1;
        }
        {
            TSession writer(path, false, line, ask);
        }
        out << "recovered: the interrupted change was undone\n";
    }
    std::vector<std::string> problems = CheckFileStructures(path);
    std::vector<std::string> notes;
    try {
        TSession session(path, true, line, ask);
        for (auto& problem : CheckTables(session.Db, &notes))
            problems.push_back(std::move(problem));
    } catch (const std::exception& e) {
        problems.push_back("database: " + ErrorLine(e));
    }
    for (const auto& problem : problems)
        out << Utf8(problem) << "\n";
    // Notes are no damage: alone they leave the check at exit 0.
    for (const auto& note : notes)
        out << Utf8(note) << "\n";
    if (problems.empty()) {
        out << "check: OK\n";
        return 0;
    }
    out << "check: " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s") << "\n";
    return 1;
}

} // namespace

std::string UdbUsage() {
    return "usage: udb COMMAND ...\n"
           "  udb info FILE                  header fields, page count, tables with their row counts\n"
           "  udb tables FILE                one table name per line\n"
           "  udb schema FILE TABLE          fields and indexes of a table\n"
           "  udb dump FILE TABLE [--index NAME] [--filter EXPR]   the rows (passing EXPR) as CSV\n"
           "  udb import FILE TABLE CSVFILE  appends the rows of a CSV file in one transaction\n"
           "  udb create FILE [--schema SCHEMA.json]   a new database, with tables from a JSON schema\n"
           "  udb check FILE [--recover]     checks every structure of the file; --recover first\n"
           "                                 undoes a change that a stopped writer left half done\n"
           "  udb exec FILE [--transaction] [\"SQL; SQL; ...\"]   runs SQL statements (from standard input\n"
           "                                 without the text); --transaction: all or nothing\n"
           "  udb repair FILE                rebuilds the file; old file kept as .udx, log in dblog.txt\n"
           "  udb copy FILE DEST [--overwrite]   copies a database file\n"
           "A password-protected file asks for its password on the terminal, or reads it from\n"
           "--password-file FILE (first line).\n";
}

int RunUdb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const TPasswordSource& askPassword) {
    std::string command;
    try {
        if (args.empty() || args[0] == "--help" || args[0] == "-h") {
            (args.empty() ? err : out) << UdbUsage();
            return args.empty() ? 2 : 0;
        }
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        if (args[0] == "exec")
            return RunExec(rest, std::cin, out, err, askPassword);
        if (args[0] == "repair")
            return RunRepair(rest, out, err, askPassword);
        if (args[0] == "copy")
            return RunCopy(rest, out, err);
        const TCommandLine line = ParseArgs(args);
        command = line.Command;
        if (command == "info")
            return Info(line, out, askPassword);
        if (command == "tables")
            return Tables(line, out, askPassword);
        if (command == "schema")
            return Schema(line, out, askPassword);
        if (command == "dump")
            return Dump(line, out, askPassword);
        if (command == "import")
            return Import(line, out, askPassword);
        if (command == "create")
            return Create(line, out);
        if (command == "check")
            return Check(line, out, askPassword);
        throw EUsage("unknown command \"" + command + "\"; see udb --help");
    } catch (const EUsage& e) {
        err << "udb: " << e.what() << "\n";
        return 2;
    } catch (const ECannotOpen& e) {
        err << "udb: " << e.what() << "\n";
        return command == "check" ? 2 : 1;
    } catch (const std::exception& e) {
        std::string message = ErrorLine(e);
        for (char& c : message)
            if (c == '\r' || c == '\n')
                c = ' ';
        err << "udb: " << message << "\n";
        return 1;
    } catch (...) {
        err << "udb: unexpected failure\n";
        return 1;
    }
}

} // namespace udbtool
