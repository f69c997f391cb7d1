// skylore-cli export: the flights of a log in the grid's built-in layout,
// or the whole log in the companion format, written by the same exports as
// File - Export.
#include "AirportFile.h"
#include "CliArgs.h"
#include "LogCommands.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "DataProvider.h"
#include "FlightsView.h"
#include "GridExport.h"
#include "GridFilter.h"
#include "GridLayout.h"
#include "GridStore.h"
#include "LogSchema.h"
#include "LogSession.h"
#include "MemTables.h"
#include "PlistExport.h"
#include "RecordingPrompt.h"
#include "SystemValues.h"
#include "TimeHelpers.h"
#include "UdbRowSource.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <ostream>
#include <regex>
#include <stdexcept>

namespace skylore::cli {

namespace {

double ParseDay(const std::string& flag, const std::string& text) {
    static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2}))");
    std::smatch m;
    if (std::regex_match(text, m, pattern)) {
        const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
        if (IsValidDate(y, mo, d))
            return EncodeDate(y, mo, d);
    }
    throw UsageError("--" + flag + " must be a calendar date YYYY-MM-DD, not \"" + text + "\"");
}

// The whole log in the companion format: its airports through the airport
// file, the user fields under the captions of the stored layout.
int ExportCompanion(const CliArgs& parsed, const std::string& file, std::optional<double> from,
                    std::optional<double> to, std::ostream& out) {
    TAirportFile airports(parsed.Get("locations"));
    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    RequireCurrentSchema(log);

    TGridLayout layout = TGridLayout::Factory();
    try {
        if (const auto stored = LoadGridLayout(log.Table("gridLayout"), QString::fromLatin1(kFlightsGridName)))
            if (const auto read = TGridLayout::Deserialize(*stored))
                layout = *read;
    } catch (const std::exception&) {
        // A layout that cannot be read: the built-in captions.
    }
    TPlistExportOptions options;
    options.UserFieldTitles = UserFieldCaptions(layout, StoredSettings().UseDecimalHours);
    options.FromDate = from;
    options.ToDate = to;
    const QString path = QFileInfo(QFile::decodeName(file.c_str())).absoluteFilePath();
    const TExportResult result = ExportToXMLFile(log.DataBase(), airports.Lookup(), path, options);
    if (!result.Ok())
        throw std::runtime_error(result.Error.toStdString());
    out << "exported " << result.Flights << " flights to " << QFile::encodeName(path).toStdString() << "\n";
    return 0;
}

} // namespace

int RunExport(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"xlsx", "csv", "html", "plist", "from", "to", "locations", "password-file"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    struct TOutput {
        const char* Flag;
        std::optional<TExportFormat> Format; // none: the companion format
    };
    const TOutput outputs[] = {{"xlsx", TExportFormat::Xlsx},
                               {"csv", TExportFormat::Csv},
                               {"html", TExportFormat::Html},
                               {"plist", std::nullopt}};
    const TOutput* chosen = nullptr;
    for (const TOutput& o : outputs) {
        if (!parsed.Has(o.Flag))
            continue;
        if (chosen)
            throw UsageError("give only one of --xlsx, --csv, --html and --plist");
        chosen = &o;
    }
    if (!chosen)
        throw UsageError("give the file to write with --xlsx FILE, --csv FILE, --html FILE or --plist FILE");
    const std::string file = parsed.Required(chosen->Flag);
    if (file.empty())
        throw UsageError(std::string("--") + chosen->Flag + " needs a file name");
    if (chosen->Format && parsed.Has("locations"))
        throw UsageError("--locations goes with --plist only");

    std::vector<TFilterNode> range;
    std::optional<double> from, to;
    if (const auto text = parsed.Get("from"))
        from = ParseDay("from", *text);
    if (const auto text = parsed.Get("to"))
        to = ParseDay("to", *text);
    if (from && to && *from > *to)
        throw UsageError("--from must not be after --to");
    if (!chosen->Format)
        return ExportCompanion(parsed, file, from, to, out);
    // Both days included, whatever time of day a date value carries.
    if (from)
        range.push_back(TFilterNode::Condition(colDate, TFilterOp::GreaterOrEqual, *from));
    if (to)
        range.push_back(TFilterNode::Condition(colDate, TFilterOp::Less, *to + 1));

    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    TMemTables mem;
    TFlightsDataSource source(mem);
    RequireCurrentSchema(log);
    try {
        LoadMemoryTables(log, mem);
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }

    const TGridLayout layout = TGridLayout::Factory();
    TFlightsView view(source);
    view.SetSort(layout.Sort);
    view.SetGroups(layout.Groups);
    if (!range.empty()) {
        TGridFilter filter;
        filter.SetRoot(TFilterNode::All(std::move(range)));
        view.SetFilter(filter);
    }
    view.Rebuild();

    RecordingPrompt prompt;
    const QString path = QFile::decodeName(file.c_str());
    const TExportResult result = ExportGrid(view, layout, *chosen->Format, path, prompt);
    if (!result.Ok())
        throw std::runtime_error(result.Error.toStdString());
    out << "exported " << result.Flights << " flights to "
        << QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString() << "\n";
    return 0;
}

} // namespace skylore::cli
