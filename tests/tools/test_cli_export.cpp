// skylore-cli export, run in-process on a log the data module filled.
#include "CliArgs.h"
#include "CliRun.h"
#include "DataModuleFixture.h"
#include "FlightsGridColumns.h"
#include "GridLayout.h"
#include "GridStore.h"
#include "LocaleFormat.h"
#include "LogCommands.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace skylore;
using namespace skylore::cli;

namespace {

class CliExportTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        SetLocaleFormat(LocaleFormat{});
        OpenAll();
        // Four flights on three days, appended out of order; the second of
        // 10 January has an attachment.
        const std::int32_t aircraft = AddAircraft("G-ABCD", "C172");
        const std::int32_t pilot = AddPilot("M\xFC"
                                            "ller, Zo\xEB");
        AddFlight(aircraft, EncodeDate(2024, 2, 1), 1.0);
        AddFlight(aircraft, EncodeDate(2024, 1, 10), 2.0, pilot);
        dm.TableFlights.Edit();
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(15.0 / 24);
        dm.TableFlights.Post();
        const std::int32_t morning = AddFlight(aircraft, EncodeDate(2024, 1, 10), 1.5);
        dm.TableFlights.Edit();
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(9.0 / 24);
        dm.TableFlights.FieldByName("Remarks").SetAsString("check, \"ride\"");
        dm.TableFlights.Post();
        AddFlight(aircraft, EncodeDate(2024, 1, 5), 0.5);
        const QString attachment = dir.filePath(QStringLiteral("scan.txt"));
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("scan");
        file.close();
        dm.AddAttachment(morning, attachment);
        dm.CloseFlightLog();
        log = test::Local(logPath);
    }

    // Runs the command; the exported CSV lines, or the failure.
    std::vector<std::string> Csv(std::vector<std::string> extra, std::string* printed = nullptr) {
        const std::string out = test::Local(dir.filePath(QStringLiteral("out.csv")));
        QFile::remove(dir.filePath(QStringLiteral("out.csv")));
        std::vector<std::string> args = {log, "--csv", out};
        args.insert(args.end(), extra.begin(), extra.end());
        std::ostringstream stdout_;
        EXPECT_EQ(RunExport(args, stdout_), 0);
        if (printed)
            *printed = stdout_.str();
        QFile f(dir.filePath(QStringLiteral("out.csv")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<std::string> lines;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty())
                lines.push_back(line.endsWith('\r') ? line.chopped(1).toStdString() : line.toStdString());
        return lines;
    }

    std::string log;
};

} // namespace

TEST_F(CliExportTest, WritesTheFlightsInTheBuiltInLayoutWithinTheDates) {
    std::string printed;
    const std::vector<std::string> all = Csv({}, &printed);
    EXPECT_EQ(printed,
              "exported 4 flights to " + test::Local(dir.filePath(QStringLiteral("out.csv"))) + "\n");

    // The header: the captions of the built-in layout's visible columns.
    const TGridLayout factory = TGridLayout::Factory();
    std::string header;
    for (int id : factory.ShownColumns())
        header += (header.empty() ? "" : ",") + factory.Column(id)->Caption.toStdString();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], header);
    EXPECT_EQ(all[0],
              "Date,Off,On,Reg,Type,From,To,P1,P2,HOC,Total,Day,Night,IFR,Day,Night,Day,Night,Attachment,"
              "Remarks");
    // By date, then off-blocks; the attachment marked, names in UTF-8.
    EXPECT_EQ(all[1], "2024-01-05,10:00,00:00,G-ABCD,C172,EGLL,,,,PIC,0.5,,,,,,,,,");
    EXPECT_EQ(all[2],
              "2024-01-10,09:00,00:00,G-ABCD,C172,EGLL,,,,PIC,1.5,,,,,,,,Yes,\"check, \"\"ride\"\"\"");
    EXPECT_EQ(all[3],
              "2024-01-10,15:00,00:00,G-ABCD,C172,EGLL,,\"M\xC3\xBCller, Zo\xC3\xAB\",,PIC,2,,,,,,,,,");
    EXPECT_EQ(all[4].substr(0, 10), "2024-02-01");

    struct Case {
        std::vector<std::string> range;
        std::vector<std::string> dates;
    };
    const Case cases[] = {
        {{"--from", "2024-01-10", "--to", "2024-01-10"}, {"2024-01-10", "2024-01-10"}},
        {{"--from=2024-01-06"}, {"2024-01-10", "2024-01-10", "2024-02-01"}},
        {{"--to", "2024-01-05"}, {"2024-01-05"}},
        {{"--from", "2024-03-01"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.front());
        const std::vector<std::string> lines = Csv(c.range);
        ASSERT_EQ(lines.size(), c.dates.size() + 1);
        for (std::size_t i = 0; i < c.dates.size(); ++i)
            EXPECT_EQ(lines[i + 1].substr(0, 10), c.dates[i]);
    }

    // The other two outputs.
    std::ostringstream ignored;
    const QString xlsx = dir.filePath(QStringLiteral("out.xlsx"));
    const QString html = dir.filePath(QStringLiteral("out.html"));
    EXPECT_EQ(RunExport({log, "--xlsx", test::Local(xlsx)}, ignored), 0);
    EXPECT_EQ(RunExport({log, "--html", test::Local(html), "--to", "2024-01-05"}, ignored), 0);
    QFile x(xlsx), h(html);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_TRUE(x.read(2) == "PK") << "a zip container";
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    const QByteArray page = h.readAll();
    EXPECT_TRUE(page.contains("<th>Date</th><th>Off</th>"));
    EXPECT_EQ(page.count("<tr>"), 2) << "the header and one flight";
}

TEST_F(CliExportTest, BadArgumentsAndFailuresLeaveNoFile) {
    const std::string out = test::Local(dir.filePath(QStringLiteral("bad.csv")));
    const std::vector<std::vector<std::string>> usage = {
        {},
        {log},
        {log, "--csv", out, "--html", out + ".html"},
        {log, "--csv="},
        {log, "--csv", out, "--from", "2024-1-5"},
        {log, "--csv", out, "--to", "2024-02-30"},
        {log, "--csv", out, "--from", "2024-02-02", "--to", "2024-02-01"},
        {log, log, "--csv", out},
        {log, "--csv", out, "--json"},
    };
    for (const auto& args : usage) {
        std::ostringstream printed;
        EXPECT_THROW(RunExport(args, printed), UsageError) << args.size();
        EXPECT_TRUE(printed.str().empty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad.csv"))));

    const std::vector<std::vector<std::string>> failures = {
        {test::Local(dir.filePath(QStringLiteral("missing.udb"))), "--csv", out},
        {log, "--xlsx", test::Local(dir.filePath(QStringLiteral("no/such/folder/out.xlsx")))},
    };
    for (const auto& args : failures) {
        std::ostringstream printed;
        try {
            RunExport(args, printed);
            ADD_FAILURE() << "no failure for " << args.back();
        } catch (const UsageError& e) {
            ADD_FAILURE() << "a failure is not a usage error: " << e.what();
        } catch (const std::runtime_error&) {
        }
        EXPECT_TRUE(printed.str().empty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad.csv"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

TEST_F(CliExportTest, PlistWritesTheWholeLogWithTheStoredCaptionsWithinTheDates) {
    // The user renamed a user column in the program.
    ASSERT_TRUE(dm.OpenFlightLog(logPath));
    TGridLayout layout = TGridLayout::Factory();
    layout.Column(colUser1Int)->Caption = QStringLiteral("Sectors & legs");
    ASSERT_TRUE(SaveGridLayout(dm, QString::fromLatin1(kFlightsGridName), layout.Serialize()));
    dm.CloseFlightLog();

    const std::string locations = test::Local(dir.filePath(QStringLiteral("LOCATIONS.UDB")));
    const QString target = dir.filePath(QStringLiteral("companion.plist"));
    auto read = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct TCase {
        std::vector<std::string> Range;
        int Flights;
        bool Attachment;
    };
    const TCase cases[] = {{{}, 4, true},
                           {{"--from", "2024-01-10", "--to", "2024-01-10"}, 2, true},
                           {{"--to=2024-01-09"}, 1, false},
                           {{"--from", "2025-01-01"}, 0, false}};
    // A relative FILE is printed as an absolute path.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const TCase& c : cases) {
        std::vector<std::string> args = {log, "--plist", "companion.plist", "--locations", locations};
        args.insert(args.end(), c.Range.begin(), c.Range.end());
        const test::TRun run = test::Exec(RunExport, args);
        ASSERT_EQ(run.Code, 0) << run.Error;
        EXPECT_EQ(run.Out, "exported " + std::to_string(c.Flights) + " flights to " + test::Local(target) + "\n");
        const QByteArray text = read();
        EXPECT_TRUE(text.contains("<key>flightCount</key>\r\n\t\t<integer>" + QByteArray::number(c.Flights) +
                                  "</integer>"));
        EXPECT_EQ(text.count("<key>relational_aircraft_id</key>"), c.Flights);
        EXPECT_EQ(text.contains("<key>Airport</key>"), c.Flights > 0);
        EXPECT_EQ(text.contains("<string>scan.txt</string>"), c.Attachment);
        EXPECT_TRUE(text.contains("<key>User1Int</key>\r\n\t\t<string>Sectors &amp; legs</string>"));
    }
    QDir::setCurrent(previous);

    // Failures: exit 1 with the reason, the earlier export kept as it was
    // and nothing else left in the folder.
    const QByteArray before = read();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const std::vector<std::vector<std::string>> failures = {
        {log, "--plist", test::Local(target), "--locations", test::Local(dir.filePath(QStringLiteral("none.udb")))},
        {log, "--plist", test::Local(target), "--locations", log},
        {test::Local(dir.filePath(QStringLiteral("missing.udb"))), "--plist", test::Local(target), "--locations",
         locations},
        {log, "--plist", test::Local(dir.filePath(QStringLiteral("no/such/companion.plist"))), "--locations",
         locations},
    };
    for (const auto& args : failures) {
        const test::TRun run = test::Exec(RunExport, args);
        EXPECT_EQ(run.Code, 1) << args[4];
        EXPECT_FALSE(run.Error.empty());
        EXPECT_TRUE(run.Out.empty());
        EXPECT_EQ(read(), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
    }
    const std::vector<std::vector<std::string>> usage = {
        {log, "--plist"},
        {log, "--plist", test::Local(target), "--csv", "x.csv"},
        {log, "--csv", test::Local(dir.filePath(QStringLiteral("x.csv"))), "--locations", locations},
        {log, "--plist", test::Local(target), "--from", "2024-02-30"},
    };
    for (const auto& args : usage)
        EXPECT_EQ(test::Exec(RunExport, args).Code, 2) << args.back();
    EXPECT_EQ(read(), before);
}
