#include "ReportCommand.h"

#include "CliArgs.h"
#include "LogSession.h"
#include "ReadOnlyLog.h"

#include "LogbookReport.h"
#include "OtherReports.h"
#include "MemTables.h"
#include "ReportFormats.h"
#include "ReportMessages.h"
#include "ReportSources.h"
#include "RollingTotals.h"
#include "TimeHelpers.h"
#include "UdbRowSource.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <stdexcept>

namespace skylore::cli {

namespace {

double ParseReportDay(const std::string& flag, const std::string& text) {
    static const std::regex pattern(R"((\d{4})-(\d{2})-(\d{2}))");
    std::smatch m;
    if (std::regex_match(text, m, pattern)) {
        const int y = std::stoi(m[1]), mo = std::stoi(m[2]), d = std::stoi(m[3]);
        if (IsValidDate(y, mo, d))
            return EncodeDate(y, mo, d);
    }
    throw UsageError("--" + flag + " must be a calendar date YYYY-MM-DD, not \"" + text + "\"");
}

std::string Choice(const CliArgs& args, const std::string& flag, const std::vector<std::string>& allowed) {
    const auto value = args.Get(flag);
    if (!value)
        return {};
    for (const std::string& a : allowed)
        if (*value == a)
            return a;
    std::string list;
    for (const std::string& a : allowed)
        list += (list.empty() ? "" : "|") + a;
    throw UsageError("--" + flag + " must be " + list + ", not \"" + *value + "\"");
}

// Painting text needs a GUI application; without a display the offscreen
// platform serves.
void EnsureGuiApplication() {
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's notes about the environment (a missing runtime folder) are not
    // this command's output: stderr is kept for its one error line.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });
    static int argc = 1;
    static char name[] = "skylore-cli";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

double Now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second());
}

} // namespace

int RunReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const CliArgs parsed(args, {"out", "from", "to", "paper", "time", "lines", "layout", "password-file"});
    if (parsed.Positional().size() != 2)
        throw UsageError("expected two arguments: the flight log and the report (logbook, employment, simulator "
                         "or types)");
    const std::string kind = parsed.Positional()[1];
    if (kind != "logbook" && kind != "employment" && kind != "simulator" && kind != "types")
        throw UsageError("unknown report \"" + kind + "\": logbook, employment, simulator or types");
    const std::string paper = Choice(parsed, "paper", {"a4", "letter"});
    const std::string time = Choice(parsed, "time", {"decimal", "hm"});
    const std::string layout = Choice(parsed, "layout", {"jar", "easa"});
    reports::TDateRange range;
    if (const auto text = parsed.Get("from"))
        range.From = ParseReportDay("from", *text);
    if (const auto text = parsed.Get("to"))
        range.To = ParseReportDay("to", *text);
    if (range.From && range.To && *range.From > *range.To)
        throw UsageError("--from must not be after --to");
    if (kind == "employment" && (range.From || range.To))
        throw UsageError("the employment history takes no --from or --to");
    std::optional<int> lines;
    if (const auto text = parsed.Get("lines")) {
        lines = ParseInt(*text, "--lines");
        if (*lines < 10 || *lines > 30)
            throw UsageError("--lines must be from 10 to 30");
    }
    const auto outArg = parsed.Get("out");
    if (!outArg || outArg->empty())
        throw UsageError("--out FILE.pdf is required");

    const TSettings settings = StoredSettings();
    const bool decimal = time.empty() ? settings.UseDecimalHours : time == "decimal";
    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    RequireCurrentSchema(log);
    TMemTables mem;
    reports::TPilotIdentity pilot;
    try {
        LoadMemoryTables(log, mem);
        TUdbRowSource personal(log.Table("PersonalDetails"), QStringLiteral("TablePersonalDetails"));
        pilot = reports::ReadPilotIdentity(personal);
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }

    EnsureGuiApplication();
    std::unique_ptr<reports::TReportDocument> report;
    if (kind == "logbook") {
        reports::TLogbookOptions options;
        options.Decimal = decimal;
        options.LinesPerPage = lines ? *lines : settings.ReportLinesPerPage;
        options.Easa = layout.empty() ? settings.ReportLogbookLayout.compare(QLatin1String("EASA"), Qt::CaseInsensitive) == 0
                                      : layout == "easa";
        options.Paper = paper.empty() ? settings.ReportPaperSize : paper == "letter" ? QStringLiteral("Letter") : QStringLiteral("A4");
        options.NightRule = reports::NightRuleText(settings);
        options.PrintedAt = Now();
        reports::TLogbookInputs inputs;
        for (const auto& record : mem.MTFlights.Records())
            inputs.Flights.push_back(static_cast<const TFlight*>(record.get()));
        inputs.Pilot = pilot;
        if (options.Easa) {
            try {
                TUdbRowSource sessions(log.Table("Sim_Sessions"), QStringLiteral("TableSimSessionsReport"));
                TUdbRowSource simulators(log.Table("Simulators"), QStringLiteral("TableSimulators"));
                inputs.Sessions = reports::ReadSimSessions(sessions, simulators, mem.MTAircraftTypes);
            } catch (const std::exception&) {
                throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
            }
        }
        QString refusal;
        report = reports::MakeLogbookReport(inputs, range, std::move(options), &refusal);
        if (!report)
            throw std::runtime_error(refusal.toStdString());

    } else {
        reports::TReportCommon common;
        common.Paper = paper.empty() ? settings.ReportPaperSize
                                     : paper == "letter" ? QStringLiteral("Letter") : QStringLiteral("A4");
        common.PilotName = pilot.Name;
        common.LicenceNumber = pilot.LicenceNumber;
        common.PrintedAt = Now();
        common.Decimal = decimal;
        common.FilterText = reports::RangeFilterText(range);
        try {
            if (kind == "employment") {
                TUdbRowSource history(log.Table("Employment_History"), QStringLiteral("TableEmploymentHistory"));
                report = std::make_unique<reports::TEmploymentReport>(reports::ReadEmploymentHistory(history),
                                                                      common);
            } else if (kind == "simulator") {
                TUdbRowSource sessions(log.Table("Sim_Sessions"), QStringLiteral("TableSimSessionsReport"));
                TUdbRowSource simulators(log.Table("Simulators"), QStringLiteral("TableSimulators"));
                const auto rows = reports::ReadSimSessions(sessions, simulators, mem.MTAircraftTypes);
                QString refusal;
                report = reports::MakeSimulatorReport(rows, range, common, &refusal);
                if (!report)
                    throw std::invalid_argument(refusal.toStdString());
            } else {
                std::vector<const TFlight*> flights;
                for (const auto& record : mem.MTFlights.Records())
                    if (range.Contains(static_cast<const TFlight*>(record.get())->Date_Of_Flight))
                        flights.push_back(static_cast<const TFlight*>(record.get()));
                if (flights.empty())
                    throw std::invalid_argument(reports::msg::NoFlights);
                report = std::make_unique<reports::TTypeSummaryReport>(reports::SummariseByType(flights), common);
            }
        } catch (const std::invalid_argument& refused) {
            throw std::runtime_error(refused.what());
        } catch (const std::exception&) {
            throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
        }
    }

    const QString path = QFile::decodeName(outArg->c_str());
    QString error;
    if (!reports::WriteReportPdf(*report, path, &error))
        throw std::runtime_error(error.toStdString());
    if (report->HadUnprintableValue())
        err << "skylore-cli report: warning: " << reports::msg::UnprintableValues << "\n";
    out << report->PageCount() << " pages written to " << *outArg << "\n";
    return 0;
}

// ---------------------------------------------------------------------------
// totals

int RunTotals(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"at", "window", "days", "time", "password-file"}, {"json"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: the flight log");
    const TSettings settings = StoredSettings();
    const std::string time = Choice(parsed, "time", {"decimal", "hm"});
    const bool decimal = time.empty() ? settings.UseDecimalHours : time == "decimal";
    const QDate today = QDate::currentDate();
    const double at = parsed.Get("at") ? ParseReportDay("at", *parsed.Get("at"))
                                       : EncodeDate(today.year(), today.month(), today.day());
    int window = settings.RollingTotalsBucketSize, days = settings.RollingTotalsDaysBack;
    if (const auto text = parsed.Get("window")) {
        window = ParseInt(*text, "--window");
        if (window < reports::kMinWindow || window > reports::kMaxWindow)
            throw UsageError("--window must be from 1 to 10000 days");
    }
    if (const auto text = parsed.Get("days")) {
        days = ParseInt(*text, "--days");
        if (days < reports::kMinDaysBack || days > reports::kMaxDaysBack)
            throw UsageError("--days must be from 0 to 36500");
    }
    window = std::clamp(window, reports::kMinWindow, reports::kMaxWindow);
    days = std::clamp(days, reports::kMinDaysBack, reports::kMaxDaysBack);

    TReadOnlyLog log(parsed.Positional().front());
    log.CheckPassword(parsed.Get("password-file"));
    RequireCurrentSchema(log);
    TMemTables mem;
    try {
        LoadMemoryTables(log, mem);
    } catch (const std::exception&) {
        throw std::runtime_error(QString::fromUtf8(dmmsg::SomethingWrong).arg(log.Path()).toStdString());
    }
    std::vector<const TFlight*> flights;
    for (const auto& record : mem.MTFlights.Records())
        flights.push_back(static_cast<const TFlight*>(record.get()));
    const auto input = reports::RollingTotalsInput(flights, decimal);
    const auto points = reports::RollingTotals(input, at, window, days);
    const auto periods = reports::RollingPeriods(input, at);
    const auto iso = [](double date) {
        const CalendarDate d = DecodeDate(date);
        return QDate(d.year, d.month, d.day).toString(Qt::ISODate);
    };

    if (parsed.Has("json")) {
        QJsonArray series;
        for (const auto& p : points)
            series.append(QJsonObject{{"from", iso(p.First)},
                                      {"to", iso(p.Last)},
                                      {"hours", p.Hours},
                                      {"text", reports::RollingTotalText(p.Hours, decimal)}});
        QJsonObject named;
        for (const auto& p : periods)
            named.insert(QString::fromLatin1(p.Key), QJsonObject{{"from", iso(p.First)},
                                                                 {"to", iso(p.Last)},
                                                                 {"hours", p.Hours},
                                                                 {"text", reports::RollingTotalText(p.Hours, decimal)}});
        const QJsonObject root{{"at", iso(at)},         {"time", decimal ? "decimal" : "hm"},
                               {"window", window},       {"days", days},
                               {"series", series},       {"periods", named}};
        out << QJsonDocument(root).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return 0;
    }
    for (const auto& p : points)
        out << reports::RollingLineText(p, decimal).toStdString() << "\n";
    for (const auto& p : periods)
        out << p.Key << ": " << reports::RollingLineText({p.First, p.Last, p.Hours}, decimal).toStdString() << "\n";
    return 0;
}

} // namespace skylore::cli
