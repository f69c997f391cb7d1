// skylore-cli export: the flights of a log in the grid's built-in layout,
// written by the same export as File - Export.
#include "CliArgs.h"
#include "LogCommands.h"
#include "ReadOnlyLog.h"

#include "DM.h"
#include "DataProvider.h"
#include "FlightsView.h"
#include "GridExport.h"
#include "GridFilter.h"
#include "GridLayout.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "SystemValues.h"
#include "TimeHelpers.h"
#include "UdbRowSource.h"

#include <QFile>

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

} // namespace

int RunExport(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"xlsx", "csv", "html", "from", "to", "password-file"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    struct TOutput {
        const char* Flag;
        TExportFormat Format;
    };
    const TOutput outputs[] = {
        {"xlsx", TExportFormat::Xlsx}, {"csv", TExportFormat::Csv}, {"html", TExportFormat::Html}};
    const TOutput* chosen = nullptr;
    for (const TOutput& o : outputs) {
        if (!parsed.Has(o.Flag))
            continue;
        if (chosen)
            throw UsageError("give only one of --xlsx, --csv and --html");
        chosen = &o;
    }
    if (!chosen)
        throw UsageError("give the file to write with --xlsx FILE, --csv FILE or --html FILE");
    const std::string file = parsed.Required(chosen->Flag);
    if (file.empty())
        throw UsageError(std::string("--") + chosen->Flag + " needs a file name");

    std::vector<TFilterNode> range;
    std::optional<double> from, to;
    if (const auto text = parsed.Get("from"))
        from = ParseDay("from", *text);
    if (const auto text = parsed.Get("to"))
        to = ParseDay("to", *text);
    if (from && to && *from > *to)
        throw UsageError("--from must not be after --to");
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
    const TExportResult result = ExportGrid(view, layout, chosen->Format, path, prompt);
    if (!result.Ok())
        throw std::runtime_error(result.Error.toStdString());
    out << "exported " << result.Flights << " flights to " << file << "\n";
    return 0;
}

} // namespace skylore::cli
