// The flight import on small files written in the test: created records,
// every problem text with its line, the three time modes, the date range,
// the capacity deduction, cancel, a failure that leaves the log as it was,
// and the saved skipped lines.
#include "DataModuleFixture.h"
#include "FlightImport.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QFile>

#include <map>

using namespace skylore;
using namespace skylore::test;

namespace {

// Answers the editors from flags; an accepted aircraft type is stored as
// the editor would store it.
class TScriptedEditors : public TImportEditors {
public:
    explicit TScriptedEditors(TDataModule1& dm) : dm_(dm) {}
    std::optional<std::int32_t> AddAircraftType(const QString& icaoType) override {
        TypesAsked.append(icaoType);
        if (!AcceptTypes.contains(icaoType))
            return std::nullopt;
        dm_.TableAircraftTypes.Append();
        dm_.TableAircraftTypes.FieldByName("Aircraft_ICAO_Type").SetAsString(*EncodeWindows1252(icaoType));
        dm_.TableAircraftTypes.Post();
        return dm_.TableAircraftTypes.FieldByName("Aircraft_Type_ID").AsInteger();
    }
    bool AddAirport(const QString& text) override {
        AirportsAdded.append(text);
        return false;
    }
    bool EditAirport(const QString& text) override {
        AirportsEdited.append(text);
        return AcceptAirportEdits;
    }
    QStringList AcceptTypes, TypesAsked, AirportsAdded, AirportsEdited;
    bool AcceptAirportEdits = false;

private:
    TDataModule1& dm_;
};

// Throws from its n-th cancel poll: an engine failure in the middle of a run.
class TFailingPrompt : public RecordingPrompt {
public:
    bool CancelRequested() override {
        if (++polls_ == FailAt)
            throw std::runtime_error("the disk is full");
        return false;
    }
    int FailAt = 2;

private:
    int polls_ = 0;
};

using TRow = std::map<std::string, QString>;

class FlightImportTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
        settings.StoreDecimalDigits = 2;
    }

    QString Write(const QByteArray& bytes, const char* name = "flights.csv") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    TImportFile Load(const QByteArray& bytes) {
        TImportFile file;
        EXPECT_EQ(file.Load(Write(bytes)), TImportFile::TLoadResult::Ok);
        return file;
    }

    // Every column assigned by its header text.
    TImportOptions Assign(const TImportFile& file, const std::map<TImportTarget, const char*>& columns) {
        TImportOptions o;
        o.DateFormat = TDateFormat::YyyyMmDd;
        for (const auto& [target, header] : columns) {
            o.Columns[target] = static_cast<int>(file.Headers.indexOf(QString::fromLatin1(header)));
            EXPECT_GE(o.Columns[target], 0) << header;
        }
        return o;
    }

    TImportResult Run(const TImportFile& file, const TImportOptions& options, Prompt* p = nullptr) {
        EXPECT_TRUE(ValidateAssignments(options).empty());
        TFlightImport import(dm, calc, settings, p ? *p : prompt, editors);
        return import.Run(file, options);
    }

    // The stored flights in key order, each field as text ("" for null).
    std::vector<TRow> Flights() {
        std::vector<TRow> rows;
        udb::TUdbTable& t = dm.TableFlights;
        for (t.First(); !t.Eof(); t.Next()) {
            TRow row;
            for (const char* name :
                 {"Aircraft_ID", "HOC_ID", "P1_ID", "P2_ID", "Flight_Category_ID", "Date_Of_Flight", "Off_Blocks",
                  "On_Blocks", "Departure", "Destination", "Departure_IATA", "Destination_IATA", "Duration",
                  "DurationHM", "DuringDay", "DuringNight", "INS", "Remarks", "App1_Count", "App2_Count",
                  "App1_Type_ID", "App2_Type_ID", "DayTakeOffs", "NightTakeOffs", "DayLandings", "NightLandings",
                  "GC_Dist_NM", "AutoLand", "User1", "User1Bool", "User1Int", "User1Double"}) {
                const udb::TField& f = t.FieldByName(name);
                row[name] = f.IsNull() ? QString() : DecodeWindows1252(f.AsString());
            }
            rows.push_back(row);
        }
        return rows;
    }

    QString Lookup(udb::TUdbTable& table, const char* keyField, const QString& key, const char* field) {
        for (table.First(); !table.Eof(); table.Next())
            if (QString::number(table.FieldByName(keyField).AsInteger()) == key)
                return DecodeWindows1252(table.FieldByName(field).AsString());
        return QStringLiteral("<none>");
    }

    TSettings settings = DefaultSettings();
    TTimeCalc calc;
    TScriptedEditors editors{dm};
};

TEST_F(FlightImportTest, CalculateModeStoresTheFlightAndCreatesItsRecords) {
    const TImportFile file = Load(
        "Date,Reg,Type,From,To,Off,On,PIC,SIC,Capacity,Category,Remarks,Autoland,PA,NPA,U1,U1b,U1i,U1d\n"
        "2020-06-01,G-ABCD,C172,EGLL,EDDF,09:00,10:30,Jane Doe,john smith,Captain,Training,first,TRUE,2,1,1:30,y,7,"
        "2.5\n"
        "2020-06-02,g-abcd,c172,LHR,FRA,9:00:00,10:00,jane doe,,pic,training,,no,x,,,,,\n");
    editors.AcceptTypes = {QStringLiteral("C172")};
    TImportOptions o = Assign(file, {{itDate, "Date"},
                                     {itRegistration, "Reg"},
                                     {itAircraftType, "Type"},
                                     {itDeparture, "From"},
                                     {itDestination, "To"},
                                     {itOffBlocks, "Off"},
                                     {itOnBlocks, "On"},
                                     {itPilotInCommand, "PIC"},
                                     {itCoPilot, "SIC"},
                                     {itCapacity, "Capacity"},
                                     {itFlightCategory, "Category"},
                                     {itRemarks, "Remarks"},
                                     {itAutoLand, "Autoland"},
                                     {itPrecisionApproaches, "PA"},
                                     {itNonPrecisionApproaches, "NPA"}});
    o.OwnFields = {15, -1, -1, -1, 16, -1, -1, -1, 17, -1, -1, -1, 18, -1, -1, -1};
    o.CalculateTakeOffsAndLandings = true;
    const TImportResult r = Run(file, o);
    ASSERT_FALSE(r.Failed) << r.Error.toStdString();
    EXPECT_EQ(r.Imported, 2);
    EXPECT_TRUE(r.Skipped.empty());
    EXPECT_EQ(editors.TypesAsked, QStringList{QStringLiteral("C172")}); // asked once, then known

    const auto rows = Flights();
    ASSERT_EQ(rows.size(), 2u);
    const TRow& a = rows[0];
    EXPECT_EQ(a.at("Departure"), QStringLiteral("EGLL"));
    EXPECT_EQ(a.at("Departure_IATA"), QStringLiteral("LHR"));
    EXPECT_EQ(a.at("Destination"), QStringLiteral("EDDF"));
    EXPECT_EQ(a.at("Destination_IATA"), QStringLiteral("FRA"));
    EXPECT_EQ(a.at("Duration").toDouble(), 1.5);
    EXPECT_NEAR(a.at("DuringDay").toDouble() + a.at("DuringNight").toDouble(), 1.5, 0.011);
    EXPECT_EQ(a.at("GC_Dist_NM").toInt(), 354); // 655.6 km
    EXPECT_EQ(a.at("DayTakeOffs"), QStringLiteral("1"));
    EXPECT_EQ(a.at("DayLandings"), QStringLiteral("1"));
    EXPECT_EQ(a.at("NightTakeOffs"), QStringLiteral("0"));
    EXPECT_EQ(a.at("Remarks"), QStringLiteral("first"));
    EXPECT_EQ(a.at("App1_Count"), QStringLiteral("2"));
    EXPECT_EQ(a.at("App1_Type_ID"), QStringLiteral("1"));
    EXPECT_EQ(a.at("App2_Count"), QStringLiteral("1"));
    EXPECT_EQ(a.at("App2_Type_ID"), QStringLiteral("2"));
    EXPECT_EQ(a.at("AutoLand").toLower(), QStringLiteral("true"));
    EXPECT_EQ(a.at("User1").toDouble(), 1.5);
    EXPECT_EQ(a.at("User1Bool").toLower(), QStringLiteral("true"));
    EXPECT_EQ(a.at("User1Int"), QStringLiteral("7"));
    EXPECT_EQ(a.at("User1Double").toDouble(), 2.5);
    EXPECT_EQ(Lookup(dm.TableHOC, "HOC_ID", a.at("HOC_ID"), "HOC"), QStringLiteral("Captain"));
    EXPECT_EQ(dm.TableHOC.FieldByName("timeFactor").AsFloat(), 1.0);
    EXPECT_EQ(Lookup(dm.TablePilots, "PilotID", a.at("P1_ID"), "Name"), QStringLiteral("Jane Doe"));
    EXPECT_TRUE(dm.TablePilots.FieldByName("Visible").AsBoolean());
    EXPECT_EQ(Lookup(dm.TablePilots, "PilotID", a.at("P2_ID"), "Name"), QStringLiteral("john smith"));
    EXPECT_EQ(Lookup(dm.TableAircraft, "Aircraft_ID", a.at("Aircraft_ID"), "Aircraft_Registration"),
              QStringLiteral("G-ABCD"));
    EXPECT_TRUE(dm.TableAircraft.FieldByName("Visible").AsBoolean());

    // The second line finds everything again without regard to case.
    const TRow& b = rows[1];
    EXPECT_EQ(b.at("Aircraft_ID"), a.at("Aircraft_ID"));
    EXPECT_EQ(b.at("P1_ID"), a.at("P1_ID"));
    EXPECT_EQ(b.at("P2_ID"), QString());
    EXPECT_EQ(b.at("Flight_Category_ID"), a.at("Flight_Category_ID"));
    EXPECT_EQ(Lookup(dm.TableHOC, "HOC_ID", b.at("HOC_ID"), "HOC"), QStringLiteral("PIC"));
    EXPECT_EQ(b.at("Off_Blocks").isEmpty(), false);
    EXPECT_EQ(b.at("Duration").toDouble(), 1.0);
    EXPECT_EQ(b.at("App1_Count"), QStringLiteral("0"));
    EXPECT_EQ(b.at("App1_Type_ID"), QString());
    EXPECT_EQ(b.at("App2_Type_ID"), QString());
    EXPECT_EQ(b.at("AutoLand").toLower(), QStringLiteral("false"));
    EXPECT_EQ(b.at("Remarks"), QString());

    // The memory tables show what is stored.
    EXPECT_EQ(mem.MTFlights.RecordCount(), 2u);
    EXPECT_EQ(mem.MTPilots.RecordCount(), 2u);
}

TEST_F(FlightImportTest, EveryProblemTextWithItsLine) {
    AddAircraft("G-ABCD", "C172");
    const QByteArray bytes =
        "Date,Reg,Type,From,To,Off,On,Remarks\n"                         // 1
        "2020-01-05,G-ABCD,C172,EGLL,EDDF,09:00,10:30,ok\n"               // 2
        "05.01.2020,G-ABCD,C172,EGLL,EDDF,09:00,10:30,\n"                 // 3
        "2020-01-05,N123,B747,EGLL,EDDF,09:00,10:30,\n"                   // 4
        "2020-01-05,G-ABCD,C172, ,EDDF,09:00,10:30,\n"                    // 5
        "2020-01-05,G-ABCD,C172,EGLL,ZZZZ,09:00,10:30,\n"                 // 6
        "2020-01-05,G-ABCD,C172,XYZ,EDDF,09:00,10:30,\n"                  // 7
        "2019-12-31,G-ABCD,C172,EGLL,EDDF,09:00,10:30,\n"                 // 8
        "2020-01-06,N999,,EGLL,EDDF,09:00,10:30,\n"                       // 9
        "2020-01-06,G-ABCD,C172,EGLL,EDDF,09:00,10:00,\"two\nlines\"\n"   // 10-11
        "2020-01-06,G-ABCD,C172,EGLL,EDDF,09:00,10:00,\xCE\xA9 \xE2\x82\xAC\n" // 12
        "2020-01-07,G-ABCD,C172,EGLL,EDDF,09:00,10:00,\"she said\n"       // 13
        "2020-01-08,G-ABCD,C172,EGLL,EDDF,09:00,10:00,lost\n";            // 14
    const TImportFile file = Load(bytes);
    TImportOptions o = Assign(file, {{itDate, "Date"},
                                     {itRegistration, "Reg"},
                                     {itAircraftType, "Type"},
                                     {itDeparture, "From"},
                                     {itDestination, "To"},
                                     {itOffBlocks, "Off"},
                                     {itOnBlocks, "On"},
                                     {itRemarks, "Remarks"}});
    o.SkipBefore = EncodeDate(2020, 1, 1);
    const TImportResult r = Run(file, o);
    ASSERT_FALSE(r.Failed);
    EXPECT_EQ(r.Imported, 2);
    const std::vector<std::pair<int, QString>> expected = {
        {3, QStringLiteral("Cannot convert the date in the file to a valid date: 05.01.2020")},
        {4, QStringLiteral("Aircraft type not present in database: B747")},
        {5, QStringLiteral("The column containing the departure airfield is empty.")},
        {6, QStringLiteral("The location database contains no record for the destination airport.")},
        {7, QStringLiteral("The position (latitude / longitude) for the departure airfield in the location "
                           "database is invalid.")},
        {8, QStringLiteral("The date of the flight falls outside the bracket that you specified.")},
        {9, QStringLiteral("Aircraft registration not present in database: N999")},
        {12, QStringLiteral("The flight log cannot store these characters: Ω")},
        {13, QStringLiteral("This line has an unmatched double quote, so it may hold more than one flight.")},
    };
    ASSERT_EQ(r.Skipped.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.Skipped[i].FileLine, expected[i].first) << i;
        EXPECT_EQ(r.Skipped[i].Problem, expected[i].second) << i;
    }
    EXPECT_EQ(r.SkippedLines().size(), r.Problems().size());
    EXPECT_EQ(editors.AirportsAdded, QStringList{QStringLiteral("ZZZZ")});
    EXPECT_EQ(editors.AirportsEdited, QStringList{QStringLiteral("XYZ")});
    // The declined editors were explained in warnings.
    std::vector<QString> warnings;
    for (const auto& m : prompt.Messages)
        if (m.Kind == MessageKind::Warning)
            warnings.push_back(m.Text);
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("aircraft types database")));
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("flight arrived at")));
    EXPECT_TRUE(warnings[2].startsWith(QStringLiteral("The current flight departs from an airport")));
    EXPECT_TRUE(warnings[3].contains(QStringLiteral("clicked cancel")));
    // The quoted line break is part of the stored remark.
    const auto rows = Flights();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].at("Remarks"), QStringLiteral("two\nlines"));

    // Saved: the header, then the skipped lines' own bytes.
    const QString out = dir.filePath(QStringLiteral("skipped.txt"));
    ASSERT_TRUE(SaveSkippedLines(file, r, out));
    QFile saved(out);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray s = saved.readAll();
    EXPECT_TRUE(s.startsWith("Date,Reg,Type,From,To,Off,On,Remarks\n05.01.2020,"));
    EXPECT_TRUE(s.endsWith("\"she said\n2020-01-08,G-ABCD,C172,EGLL,EDDF,09:00,10:00,lost\n"));
    EXPECT_TRUE(s.contains("\xCE\xA9 \xE2\x82\xAC\n"));
}

TEST_F(FlightImportTest, AcceptedAirportEditLetsTheLineGoOn) {
    AddAircraft("G-ABCD", "C172");
    const TImportFile file = Load("Date,Reg,From,To,Off,On\n2020-01-05,G-ABCD,XYZ,EDDF,09:00,10:30\n");
    editors.AcceptAirportEdits = true;
    const TImportResult r = Run(file, Assign(file, {{itDate, "Date"},
                                                     {itRegistration, "Reg"},
                                                     {itDeparture, "From"},
                                                     {itDestination, "To"},
                                                     {itOffBlocks, "Off"},
                                                     {itOnBlocks, "On"}}));
    EXPECT_EQ(r.Imported, 1);
    const auto rows = Flights();
    ASSERT_EQ(rows.size(), 1u);
    // No ICAO code: the file's text; no position: duration but no day/night split.
    EXPECT_EQ(rows[0].at("Departure"), QStringLiteral("XYZ"));
    EXPECT_EQ(rows[0].at("Departure_IATA"), QStringLiteral("XYZ"));
    EXPECT_EQ(rows[0].at("Duration").toDouble(), 1.5);
    EXPECT_EQ(rows[0].at("DuringDay"), QString());
    EXPECT_EQ(rows[0].at("GC_Dist_NM"), QString());
}

TEST_F(FlightImportTest, TimeModes) {
    AddAircraft("G-ABCD");
    const TImportFile file = Load("Date,Reg,From,To,Off,On,Total,Day,Night,IFR\n"
                                  "2020-01-05,G-ABCD,EGLL,EDDF,09:00,10:30,2:00,1.25,,0:30\n"
                                  "2020-01-06,G-ABCD,EGLL,EDDF,0930,,,,,\n");
    const std::map<TImportTarget, const char*> columns = {
        {itDate, "Date"}, {itRegistration, "Reg"}, {itDeparture, "From"}, {itDestination, "To"},
        {itOffBlocks, "Off"}, {itOnBlocks, "On"}, {itDuration, "Total"}, {itDay, "Day"},
        {itNight, "Night"}, {itIFR, "IFR"}};
    struct TCase {
        TTimeMode Mode;
        const char* Off;
        double Duration;
        const char* Day;
    } cases[] = {{TTimeMode::Calculate, "yes", 1.5, "calc"},
                 {TTimeMode::Durations, "", 2.0, "1.25"},
                 {TTimeMode::Combined, "yes", 2.0, "1.25"}};
    for (const TCase& c : cases) {
        dm.TableFlights.First();
        while (!dm.TableFlights.Eof())
            dm.TableFlights.Delete();
        TImportOptions o = Assign(file, columns);
        o.TimeMode = c.Mode;
        const TImportResult r = Run(file, o);
        ASSERT_EQ(r.Imported, 2);
        const auto rows = Flights();
        ASSERT_EQ(rows.size(), 2u);
        const TRow& a = rows[0];
        EXPECT_EQ(!a.at("Off_Blocks").isEmpty(), QString::fromLatin1(c.Off) == QStringLiteral("yes"));
        EXPECT_EQ(a.at("Duration").toDouble(), c.Duration);
        if (QString::fromLatin1(c.Day) == QStringLiteral("calc")) {
            EXPECT_FALSE(a.at("DuringDay").isEmpty());
        } else {
            EXPECT_EQ(a.at("DuringDay"), QString::fromLatin1(c.Day));
        }
        EXPECT_EQ(a.at("INS").toDouble(), 0.5);
        // A block time that cannot be read, and empty durations, stay empty.
        const TRow& b = rows[1];
        EXPECT_EQ(b.at("Off_Blocks"), QString());
        EXPECT_EQ(b.at("Duration"), QString());
        EXPECT_EQ(b.at("DuringNight"), QString());
        EXPECT_EQ(b.at("INS"), QString());
        if (c.Mode != TTimeMode::Calculate) {
            EXPECT_EQ(a.at("DuringNight"), QString());
        }
    }
}

TEST_F(FlightImportTest, DateRangeLimitsAreInclusive) {
    AddAircraft("G-ABCD");
    const TImportFile file = Load("Date,Reg\n2020-01-04,G-ABCD\n2020-01-05,G-ABCD\n2020-01-06,G-ABCD\n");
    TImportOptions o = Assign(file, {{itDate, "Date"}, {itRegistration, "Reg"}});
    o.SkipBefore = o.SkipAfter = EncodeDate(2020, 1, 5);
    const TImportResult r = Run(file, o);
    EXPECT_EQ(r.Imported, 1);
    ASSERT_EQ(r.Skipped.size(), 2u);
    dm.TableFlights.First();
    EXPECT_EQ(dm.TableFlights.FieldByName("Date_Of_Flight").AsDateTime(), EncodeDate(2020, 1, 5));
}

TEST_F(FlightImportTest, DeducedCapacities) {
    AddAircraft("G-ABCD");
    const TImportFile file = Load("Date;Reg;PIC;Dual;PICUS;Remark\n"
                                  "2020-01-05;G-ABCD;1:00;1:00;;both\n"
                                  "2020-01-06;G-ABCD;;;0:45;picus\n"
                                  "2020-01-07;G-ABCD;;;;none\n");
    TImportOptions o = Assign(file, {{itDate, "Date"}, {itRegistration, "Reg"}});
    o.CapacityFromColumn = false;
    o.CapacityColumns[clPilotInCommand][0] = 2;
    o.CapacityColumns[clDual][3] = 3;
    o.CapacityColumns[clP1UnderSupervision][5] = 4;
    const TImportResult r = Run(file, o);
    EXPECT_EQ(r.Imported, 2);
    ASSERT_EQ(r.Skipped.size(), 1u);
    EXPECT_EQ(r.Skipped[0].Problem,
              QStringLiteral("The HOC (Holders Operating Capacity) was not found in the database: "));
    const auto rows = Flights();
    EXPECT_EQ(Lookup(dm.TableHOC, "HOC_ID", rows[0].at("HOC_ID"), "HOC"), QStringLiteral("Dual"));
    EXPECT_EQ(Lookup(dm.TableHOC, "HOC_ID", rows[1].at("HOC_ID"), "HOC"), QStringLiteral("P1/S"));
}

TEST_F(FlightImportTest, TitleLineAboveTheHeaderAndHeaderMarker) {
    TImportFile file;
    ASSERT_EQ(file.Load(Write("My logbook\nDate,Reg\n2020-01-05,G-ABCD\n")), TImportFile::TLoadResult::Ok);
    EXPECT_EQ(file.HeaderLine, 1);
    EXPECT_EQ(file.FirstDataLine, 2);
    EXPECT_EQ(file.Headers, (QStringList{QStringLiteral("Date"), QStringLiteral("Reg")}));

    const QString tables = Write("ForeFlight Logbook Import,,\nAircraft Table\nAircraftID,TypeCode\nG-ABCD,C172\n"
                                 "\nFlights Table\nDate,AircraftID,From\n2020-01-05,G-ABCD,EGLL\n");
    ASSERT_EQ(file.Load(tables, TCsvEncoding::Auto, TCsvDelimiterChoice::Auto, QStringLiteral(" flights TABLE")),
              TImportFile::TLoadResult::Ok);
    EXPECT_EQ(file.FirstDataLine, 7);
    EXPECT_EQ(file.Headers.value(2), QStringLiteral("From"));
    EXPECT_EQ(file.Load(tables, TCsvEncoding::Auto, TCsvDelimiterChoice::Auto, QStringLiteral("Nothing")),
              TImportFile::TLoadResult::NoHeaderMarker);
    EXPECT_EQ(file.Load(Write("Date,Reg\n")), TImportFile::TLoadResult::NoFlights);
    EXPECT_EQ(file.Load(dir.filePath(QStringLiteral("missing.csv"))), TImportFile::TLoadResult::CannotOpen);
}

TEST_F(FlightImportTest, CancelKeepsTheLinesImportedSoFar) {
    AddAircraft("G-ABCD");
    QByteArray bytes = "Date,Reg\n";
    for (int d = 1; d <= 10; ++d)
        bytes += QByteArray("2020-01-") + QByteArray::number(d).rightJustified(2, '0') + ",G-ABCD\n";
    const TImportFile file = Load(bytes);
    prompt.CancelAfterPolls = 2;
    const TImportResult r = Run(file, Assign(file, {{itDate, "Date"}, {itRegistration, "Reg"}}));
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Imported, 3);
    EXPECT_EQ(Flights().size(), 3u);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 3u);
}

TEST_F(FlightImportTest, FailureLeavesTheLogAsItWas) {
    AddAircraft("G-ABCD");
    const std::size_t typesBefore = mem.MTAircraftTypes.RecordCount();
    const TImportFile file = Load("Date,Reg,Type,PIC\n2020-01-05,G-ABCD,C172,Ann\n2020-01-06,N1,PA28,Bob\n"
                                  "2020-01-07,N2,B737,Cy\n");
    const auto o = Assign(file, {{itDate, "Date"}, {itRegistration, "Reg"}, {itAircraftType, "Type"},
                                 {itPilotInCommand, "PIC"}});
    {
        // The failure comes from an editor after a type, an aircraft, a crew
        // member and a flight were stored.
        editors.AcceptTypes = {QStringLiteral("PA28"), QStringLiteral("B737")};
        TFailingPrompt failing;
        failing.FailAt = 2;
        const TImportResult r = Run(file, o, &failing);
        ASSERT_TRUE(r.Failed);
        EXPECT_EQ(r.Error, QStringLiteral("the disk is full"));
        ASSERT_FALSE(failing.Messages.empty());
        EXPECT_EQ(failing.Messages.back().Kind, MessageKind::Error);
    }
    EXPECT_EQ(Flights().size(), 0u);
    EXPECT_EQ(mem.MTFlights.RecordCount(), 0u);
    EXPECT_EQ(mem.MTAircraftTypes.RecordCount(), typesBefore);
    EXPECT_EQ(mem.MTPilots.RecordCount(), 0u);
    EXPECT_EQ(dm.TableAircraft.RecordCount(), 1);
    EXPECT_EQ(dm.TablePilots.RecordCount(), 0);
    // The log takes a new run afterwards.
    const TImportResult again = Run(file, o);
    EXPECT_EQ(again.Imported, 3);
}

TEST(ImportValidation, MessagesInOrder) {
    TImportOptions o;
    auto texts = [](const TImportOptions& options) {
        QStringList t;
        for (const auto& c : ValidateAssignments(options))
            t.append(c.Text);
        return t;
    };
    EXPECT_EQ(texts(o), (QStringList{QString::fromUtf8(importmsg::NoDateColumn),
                                     QString::fromUtf8(importmsg::NoDateFormat),
                                     QString::fromUtf8(importmsg::NoRegistrationColumn)}));
    o.Columns[itDate] = 0;
    o.Columns[itRegistration] = 1;
    o.DateFormat = TDateFormat::DdMmYy;
    EXPECT_TRUE(texts(o).isEmpty());
    o.CalculateTakeOffsAndLandings = true;
    EXPECT_EQ(texts(o), QStringList{QString::fromUtf8(importmsg::TakeOffsWithoutColumns)});
    o.TimeMode = TTimeMode::Durations;
    const auto checks = ValidateAssignments(o);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].Kind, MessageKind::Error);
    EXPECT_EQ(checks[0].Text, QString::fromUtf8(importmsg::TakeOffsWithoutTimes));
}

} // namespace

// The calculate mode follows the night definition in force: at midsummer in
// London civil twilight lasts well past sunset + 30 minutes.
TEST_F(FlightImportTest, DayAndNightFollowTheNightDefinition) {
    AddAircraft("G-ABCD");
    const TImportFile file = Load("Date,Reg,From,To,Off,On\n2020-06-21,G-ABCD,EGLL,EGLL,20:30,21:30\n");
    const std::map<TImportTarget, const char*> columns = {{itDate, "Date"}, {itRegistration, "Reg"},
                                                          {itDeparture, "From"}, {itDestination, "To"},
                                                          {itOffBlocks, "Off"}, {itOnBlocks, "On"}};
    double day[2] = {};
    for (int rule = 0; rule < 2; ++rule) {
        dm.TableFlights.First();
        while (!dm.TableFlights.Eof())
            dm.TableFlights.Delete();
        settings.NightDefinition = rule;
        const TImportResult r = Run(file, Assign(file, columns));
        ASSERT_EQ(r.Imported, 1);
        day[rule] = Flights().at(0).at("DuringDay").toDouble();
    }
    EXPECT_NEAR(day[0], 0.37, 0.011) << "sunset about 20:22 + 30 minutes: 22 minutes of day";
    EXPECT_NEAR(day[1], 0.67, 0.011) << "civil dusk about 21:10: 40 minutes of day";
}
