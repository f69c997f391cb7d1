// The companion export on logs made in the test: the whole document byte for
// byte against a fixture and read back by python3's plistlib, the values
// that are easy to get wrong, the flights kept by date, and failures that
// must leave no file behind.
#include "DataModuleFixture.h"
#include "GridLayout.h"
#include "PlistExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>

using namespace skylore;

namespace {

using TValues = std::vector<std::pair<const char*, udb::TValue>>;

std::int32_t Add(udb::TUdbTable& t, const TValues& values, const char* idField = nullptr) {
    t.Append();
    for (const auto& [name, value] : values)
        t.FieldByName(name).SetAsVariant(value);
    t.Post();
    return idField ? t.FieldByName(idField).AsInteger() : 0;
}

double Day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
double Clock(int h, int m) {
    return (h * 60 + m) / 1440.0;
}

udb::TBytes Bytes(std::size_t n, std::uint8_t seed) {
    udb::TBytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The document as python3's plistlib reads it, as JSON (data as hex).
QJsonObject LoadWithPlistlib(const QString& path) {
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json,plistlib,sys\n"
                             "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                             "print(json.dumps(d,default=lambda b:b.hex()))\n"),
              path});
    EXPECT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

class PlistExportTest : public test::DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        OpenAll();
    }

    // Every section filled with a few rows; the tables a new log fills are
    // emptied first so that the document stays short.
    void FillLog() {
        for (udb::TUdbTable* t : {&dm.TableTimeFieldHandling, &dm.TableHOC, &dm.TableAircraftCategories,
                                  &dm.TableApproachTypes, &dm.TableFlightCategories, &dm.TableSimSessionTypes,
                                  &dm.TablePersonalDetails})
            t->EmptyTable();
        Add(dm.TablePersonalDetails, {{"Name", "Zo\xEB Example"},
                                      {"DateOfBirth", Day(1980, 5, 17)},
                                      {"LicenceNumber", "GBR.FCL.123"}});
        Add(dm.TableTimeFieldHandling, {{"associatedField", "User1"}, {"copyTimeFrom", 0}});
        Add(dm.TableTimeFieldHandling,
            {{"associatedField", "Duration"}, {"copyTimeFrom", 1}, {"applyHocCorrection", true}});
        Add(dm.TableEmploymentHistory, {{"Employer_Name", "Skyways & Sons"},
                                        {"Employer_Address_1", "1 Runway Road"},
                                        {"Employer_PostCode", "TW6 1AA"},
                                        {"Employer_StartDate", Day(2001, 4, 1)},
                                        {"Employer_EndDate", Day(2010, 3, 31)},
                                        {"Employer_Notes", "line one\r\nline two"}});
        Add(dm.TableEmploymentHistory, {{"Employer_Name", "Aero Club"}});
        Add(dm.TableReminders, {{"Description", "Medical"},
                                {"Notes", "Class 1"},
                                {"ReminderDate", Day(2024, 12, 1)},
                                {"ExpiryDate", Day(2025, 1, 1)}});
        const std::int32_t pic = Add(dm.TableHOC, {{"HOC", "PIC"}, {"LOGASPIC", true}, {"timeFactor", 1.0}}, "HOC_ID");
        Add(dm.TableHOC, {{"HOC", "Dual"}, {"LOGASDUAL", true}, {"minutesToSubtract", 5}, {"timeFactor", 0.5}});
        Add(dm.TableHOC, {{"HOC", "Passenger"}});
        const std::int32_t self = Add(dm.TablePilots, {{"Name", "Self"}, {"Visible", true}}, "PilotID");
        const std::int32_t trainer = Add(dm.TablePilots,
                                         {{"Name", "M\xFCller"},
                                          {"licenceNumber", "DEU-42"},
                                          {"TRITRE", true},
                                          {"Notes", "TRI <A320>"}},
                                         "PilotID");
        const std::int32_t sep =
            Add(dm.TableAircraftCategories, {{"Aircraft_Category_Name", "SEP"}}, "Aircraft_Category_ID");
        const std::int32_t c172 = Add(dm.TableAircraftTypes,
                                      {{"Aircraft_ICAO_Type", "C172"},
                                       {"Aircraft_Type_Description", "Cessna 172"},
                                       {"Aircraft_Category_ID", sep},
                                       {"MTOW", 1111},
                                       {"EngineType", "Piston"},
                                       {"DefaultHOC", pic},
                                       {"LogAsInstrumentTime", true}},
                                      "Aircraft_Type_ID");
        const std::int32_t a320 = Add(dm.TableAircraftTypes,
                                      {{"Aircraft_ICAO_Type", "A320"},
                                       {"Aircraft_Type_Description", "Airbus A320"},
                                       {"MTOW", 78000},
                                       {"Multicrew", true},
                                       {"Complex", true},
                                       {"Retractable", true},
                                       {"MultiEngine", true},
                                       {"Taildragger", false}},
                                      "Aircraft_Type_ID");
        const std::int32_t gabcd = Add(dm.TableAircraft,
                                       {{"Aircraft_Type_ID", c172}, {"Aircraft_Registration", "G-ABCD"}, {"Visible", true}},
                                       "Aircraft_ID");
        Add(dm.TableAircraft, {{"Aircraft_Type_ID", a320}, {"Aircraft_Registration", "D-AIQA"}});
        Add(dm.TableApproachTypes, {{"Approach_Type_ID", 1}, {"Approach_Type_Name", "ILS"}});
        Add(dm.TableApproachTypes, {{"Approach_Type_ID", 2}, {"Approach_Type_Name", "VOR"}});
        const std::int32_t training =
            Add(dm.TableFlightCategories, {{"FLIGHT_CATEGORY_DESCRIPTION", "Training"}}, "FLIGHT_CATEGORY_ID");

        // Past midnight, 100 nm, an ILS, remarks with every escape, a tab
        // and a control character; a user time of 25:10 and a user integer.
        flights[0] = Add(dm.TableFlights,
                         {{"Aircraft_ID", gabcd},
                          {"HOC_ID", pic},
                          {"P1_ID", self},
                          {"P2_ID", trainer},
                          {"Flight_Category_ID", training},
                          {"Date_Of_Flight", Day(2005, 3, 1)},
                          {"Off_Blocks", Clock(23, 30)},
                          {"On_Blocks", Clock(1, 10)},
                          {"Departure", "EGLL"},
                          {"Destination", "LFPG"},
                          {"DurationHM", Clock(1, 40)},
                          {"DuringNightHM", Clock(1, 40)},
                          {"INSHM", Clock(0, 30)},
                          {"NightTakeOffs", 1},
                          {"NightLandings", 1},
                          {"GC_Dist_NM", 100},
                          {"App1_Count", 1},
                          {"App1_Type_ID", 1},
                          {"Remarks", "a < b & \"c\" 'd' >\t\x01!"},
                          {"User1HM", 1 + Clock(1, 10)},
                          {"User1Int", 3}},
                         "Flight_ID");
        // The same airport in other letters; only non-precision approaches.
        flights[1] = Add(dm.TableFlights,
                         {{"Aircraft_ID", gabcd},
                          {"Date_Of_Flight", Day(2005, 3, 2)},
                          {"Off_Blocks", Clock(9, 0)},
                          {"On_Blocks", Clock(10, 35)},
                          {"Departure", "egll"},
                          {"Destination", "EDDF"},
                          {"DurationHM", Clock(1, 35)},
                          {"DuringDayHM", Clock(1, 35)},
                          {"DayTakeOffs", 1},
                          {"DayLandings", 1},
                          {"AutoLand", true},
                          {"App2_Count", 2},
                          {"App2_Type_ID", 2},
                          {"User2Bool", true},
                          {"User3Double", 2.5}},
                         "Flight_ID");
        // An airport the file has no position for, none at all, and
        // Windows-1252 text.
        flights[2] = Add(dm.TableFlights,
                         {{"Aircraft_ID", gabcd},
                          {"Date_Of_Flight", Day(2005, 3, 3)},
                          {"Departure", "Nowhere"},
                          {"Destination", ""},
                          {"Remarks", "\x80 caf\xE9"}},
                         "Flight_ID");
        Add(dm.TableAttachments,
            {{"Flight_ID", flights[0]}, {"Attachment_Filename", "scan 1.png"}, {"Attachment", Bytes(58, 1)}});
        Add(dm.TableAttachments,
            {{"Flight_ID", flights[1]}, {"Attachment_Filename", "scan 2.png"}, {"Attachment", Bytes(57, 2)}});
        // Left behind by a deleted flight.
        Add(dm.TableAttachments, {{"Flight_ID", 999}, {"Attachment_Filename", "orphan.png"}, {"Attachment", Bytes(3, 3)}});
        const std::int32_t sim = Add(dm.TableSimulators,
                                     {{"Simulator_Code", "SIM-A320"},
                                      {"Simulator_Aircraft_Type_ID", a320},
                                      {"Simulator_Visible", true},
                                      {"Location", "Toulouse"}},
                                     "Simulator_ID");
        const std::int32_t lpc = Add(dm.TableSimSessionTypes, {{"Session_Type", "LPC"}}, "ID");
        const std::int32_t opc = Add(dm.TableSimSessionTypes, {{"Session_Type", "OPC"}}, "ID");
        // Two sessions in one simulator.
        Add(dm.TableSimSessions, {{"Sim_Session_Simulator_ID", sim},
                                  {"Sim_Session_Date", Day(2024, 6, 1)},
                                  {"Sim_Session_ExpiryDate", Day(2025, 6, 30)},
                                  {"Sim_Session_Duration_HM", Clock(4, 0)},
                                  {"Sim_Session_Practice", "Engine failures"},
                                  {"Session_Type", lpc},
                                  {"P1_ID", self},
                                  {"TRAINER_ID", trainer}});
        Add(dm.TableSimSessions, {{"Sim_Session_Simulator_ID", sim},
                                  {"Sim_Session_Date", Day(2024, 12, 1)},
                                  {"Sim_Session_Duration_HM", Clock(2, 0)},
                                  {"Sim_Session_Remarks", "OK"},
                                  {"Session_Type", opc},
                                  {"P1_ID", self}});
        Add(dm.TableSimSessionsTrainer, {{"Date", Day(2024, 7, 1)},
                                         {"Simulator_ID", sim},
                                         {"P1_ID", self},
                                         {"P1_Session_Type", opc},
                                         {"P1_Pass", true},
                                         {"P1_Licence_Signed", true},
                                         {"P2_Notes", "repeat"},
                                         {"Location", "Toulouse"}});
    }

    TExportResult Export(const QString& path, const TPlistExportOptions& options) {
        return ExportToXMLFile(dm.UdbDatabaseMain, dm.Airports(), path, options);
    }

    // The user-field captions with the first one renamed.
    static QStringList Titles() {
        TGridLayout layout = TGridLayout::Factory();
        layout.Column(colUser1)->Caption = QStringLiteral("Sim & IR");
        return UserFieldCaptions(layout, true);
    }

    std::int32_t flights[3] = {};
};

} // namespace

TEST_F(PlistExportTest, WholeLogIsWrittenByteForByteAndAnyReaderLoadsIt) {
    FillLog();
    const QString path = dir.filePath(QStringLiteral("companion.plist"));
    TPlistExportOptions options;
    options.UserFieldTitles = Titles();
    const TExportResult result = Export(path, options);
    ASSERT_TRUE(result.Ok()) << result.Error.toStdString();
    EXPECT_EQ(result.Flights, 3);

    const QByteArray written = ReadAll(path);
    const QString fixture = QStringLiteral(SKYLORE_PLIST_FIXTURE);
    if (qEnvironmentVariableIsSet("SKYLORE_WRITE_FIXTURES")) {
        QFile f(fixture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(written);
    }
    const QByteArray expected = ReadAll(fixture);
    ASSERT_FALSE(expected.isEmpty()) << "no fixture at " << fixture.toStdString();
    if (written != expected) {
        const QList<QByteArray> a = written.split('\n'), b = expected.split('\n');
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            ASSERT_EQ(a[i].toStdString(), b[i].toStdString()) << "line " << i + 1;
        FAIL() << "written " << a.size() << " lines, expected " << b.size();
    }

    const QJsonObject d = LoadWithPlistlib(path);
    EXPECT_EQ(d[QStringLiteral("FileInfo")].toObject()[QStringLiteral("flightCount")].toInt(), 3);
    EXPECT_EQ(d[QStringLiteral("system_ownerData")].toObject()[QStringLiteral("name")].toString(),
              QString::fromUtf8("Zo\u00eb Example"));
    EXPECT_EQ(d[QStringLiteral("system_UserFieldTitles")].toObject()[QStringLiteral("User1")].toString(),
              QStringLiteral("Sim & IR"));
    const QJsonObject fl = d[QStringLiteral("Flight")].toObject();
    const QJsonObject f1 = fl[QString::number(flights[0])].toObject();
    const QJsonObject f2 = fl[QString::number(flights[1])].toObject();
    const QJsonObject f3 = fl[QString::number(flights[2])].toObject();
    EXPECT_EQ(f1[QStringLiteral("remarks")].toString(), QStringLiteral("a < b & \"c\" 'd' >\t!"));
    EXPECT_EQ(f3[QStringLiteral("remarks")].toString(), QString::fromUtf8("\u20ac caf\u00e9"));
    EXPECT_EQ(f1[QStringLiteral("offBlocks")].toString(), QStringLiteral("2005-03-01T23:30:00Z"));
    EXPECT_EQ(f1[QStringLiteral("onBlocks")].toString(), QStringLiteral("2005-03-01T01:10:00Z"));
    EXPECT_EQ(f1[QStringLiteral("user1HM")].toInt(), 90600);
    EXPECT_EQ(f1[QStringLiteral("distanceM")].toInt(), 185200);
    EXPECT_EQ(f2[QStringLiteral("duration")].toInt(), 5700);
    // A user field in use is written for every flight, one not in use for none.
    EXPECT_EQ(f2[QStringLiteral("user1Int")].toInt(-1), 0);
    EXPECT_EQ(f3[QStringLiteral("user2Bool")].toBool(true), false);
    EXPECT_EQ(f3[QStringLiteral("user3Double")].toDouble(-1), 0.0);
    EXPECT_FALSE(f1.contains(QStringLiteral("user2Int")));
    EXPECT_FALSE(f2.contains(QStringLiteral("remarks")));
    EXPECT_FALSE(f3.contains(QStringLiteral("ApproachForSector")));
    EXPECT_EQ(f2[QStringLiteral("ApproachForSector")].toObject().keys(),
              QStringList({QStringLiteral("approach2_count"), QStringLiteral("relational_approach2_Type_id")}));

    // egll and EGLL are one airport; the empty text sorts first and leaves
    // a gap; Nowhere has no position.
    const QJsonObject airports = d[QStringLiteral("Airport")].toObject();
    EXPECT_EQ(airports.keys(), QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                            QStringLiteral("4")}));
    EXPECT_EQ(airports[QStringLiteral("2")].toObject()[QStringLiteral("key")].toString(), QStringLiteral("EGLL"));
    EXPECT_EQ(airports[QStringLiteral("4")].toObject()[QStringLiteral("latitude")].toDouble(-1), 0.0);

    // The orphan is left out; the data comes back as written.
    const QJsonObject attachments = d[QStringLiteral("Attachment")].toObject();
    ASSERT_EQ(attachments.size(), 2);
    const udb::TBytes first = Bytes(58, 1);
    EXPECT_EQ(attachments[QStringLiteral("1")].toObject()[QStringLiteral("attachment")].toString().toStdString(),
              QByteArray(reinterpret_cast<const char*>(first.data()), 58).toHex().toStdString());

    // Both sessions in the one simulator, each under its own key.
    const QJsonObject sessions = d[QStringLiteral("SimulatorSession")].toObject();
    ASSERT_EQ(sessions.size(), 2);
    for (const QJsonValue& s : sessions)
        EXPECT_EQ(s.toObject()[QStringLiteral("relational_simulator_id")].toInt(), 1);
    EXPECT_EQ(d[QStringLiteral("TrainerSimulatorSession")].toObject().size(), 1);
}

TEST_F(PlistExportTest, ValuesAreWrittenInTheirFixedForms) {
    struct TDate {
        double Value;
        const char* Text;
    };
    const TDate dates[] = {{0, "1899-12-30T00:00:00Z"},
                           {Day(2005, 3, 1) + Clock(23, 30), "2005-03-01T23:30:00Z"},
                           {Day(2024, 2, 29) + Clock(23, 59) + 59.9 / 86400, "2024-02-29T23:59:00Z"},
                           {Day(789, 1, 2) + Clock(7, 5), "0789-01-02T07:05:00Z"}};
    for (const TDate& c : dates)
        EXPECT_EQ(PlistDateString(c.Value), c.Text) << c.Text;

    struct TClock {
        double Value;
        std::int64_t Seconds;
    };
    const TClock clocks[] = {{Clock(1, 35), 5700}, {1 + Clock(1, 10), 90600}, {0, 0}, {3 + Clock(0, 1), 259260}};
    for (const TClock& c : clocks)
        EXPECT_EQ(ClockSeconds(c.Value), c.Seconds) << c.Seconds;

    struct TReal {
        double Value;
        const char* Text;
    };
    const TReal reals[] = {{1.5, " 1.50000000000000E+0000"},  {51.4775, " 5.14775000000000E+0001"},
                           {-2, "-2.00000000000000E+0000"},   {0, " 0.00000000000000E+0000"},
                           {-0.0, " 0.00000000000000E+0000"}, {-0.0080269263095546, "-8.02692630955460E-0003"},
                           {1e300, " 1.00000000000000E+0300"}, {0.1 + 0.2, " 3.00000000000000E-0001"}};
    for (const TReal& c : reals)
        EXPECT_EQ(PlistReal(c.Value), c.Text) << c.Text;

    struct TText {
        std::string Windows1252;
        std::string Utf8;
    };
    const TText texts[] = {{"<a href='x'>\"&\"</a>", "&lt;a href=&apos;x&apos;&gt;&quot;&amp;&quot;&lt;/a&gt;"},
                           {std::string("\x00\x01\x08\x0B\x0C\x1F", 6) + "\t\r\n", "\t\r\n"},
                           {"\x80\x9F\xE9\xFF", "\xE2\x82\xAC\xC5\xB8\xC3\xA9\xC3\xBF"}};
    for (const TText& c : texts)
        EXPECT_EQ(PlistText(c.Windows1252), c.Utf8) << c.Utf8;

    // 57 bytes: one full line and its break; 58: a second line of one
    // group; across the 5,700-byte pieces the lines stay whole.
    auto base64 = [](std::size_t n) {
        const udb::TBytes b = Bytes(n, 9);
        return EncodeBase64(b);
    };
    const std::string b57 = base64(57), b58 = base64(58);
    EXPECT_EQ(b57.size(), 78u);
    EXPECT_EQ(b57.substr(76), "\r\n");
    EXPECT_EQ(b58.size(), 82u);
    EXPECT_EQ(b58.substr(76, 2), "\r\n");
    EXPECT_EQ(b58.substr(80), "==");
    EXPECT_EQ(base64(0), "");
    EXPECT_EQ(EncodeBase64(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
    const udb::TBytes big = Bytes(5700 * 2 + 58, 4);
    const std::string encoded = EncodeBase64(big);
    const QByteArray expected = QByteArray(reinterpret_cast<const char*>(big.data()), big.size()).toBase64();
    std::string joined;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < encoded.size();) {
        const std::size_t end = encoded.find("\r\n", at);
        const std::string line = encoded.substr(at, end == std::string::npos ? std::string::npos : end - at);
        EXPECT_TRUE(line.size() == 76 || end == std::string::npos) << "line " << lines;
        joined += line;
        ++lines;
        at = end == std::string::npos ? encoded.size() : end + 2;
    }
    EXPECT_EQ(joined, expected.toStdString());
    EXPECT_EQ(lines, (big.size() + 56) / 57);
}

TEST_F(PlistExportTest, AnEmptyLogHasEmptySectionsAndNoAirports) {
    const QString path = dir.filePath(QStringLiteral("empty.plist"));
    ASSERT_TRUE(Export(path, {}).Ok());
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("\t\t<key>flightCount</key>\r\n\t\t<integer>0</integer>\r\n"));
    EXPECT_FALSE(text.contains("<key>Airport</key>"));
    for (const char* section : {"Employment", "Reminder", "Flight", "Attachment", "SimulatorSession"})
        EXPECT_TRUE(text.contains(QByteArray("\t<key>") + section + "</key>\r\n\t<dict>\r\n\t</dict>\r\n")) << section;
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!DOCTYPE plist PUBLIC "
                                "\"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
                                "\r\n<plist version=\"1.0\">\r\n<dict>\r\n"));
    EXPECT_TRUE(text.endsWith("\t</dict>\r\n</dict>\r\n</plist>\r\n"));
    EXPECT_EQ(LoadWithPlistlib(path)[QStringLiteral("Flight")].toObject().size(), 0);
}

TEST_F(PlistExportTest, DatesKeepTheirFlightsAirportsAndAttachments) {
    FillLog();
    struct TCase {
        std::optional<double> From, To;
        std::vector<int> Flights; // indexes into flights
        QStringList Airports;     // keys of the airport entries
        int Attachments;
    };
    const TCase cases[] = {
        {Day(2005, 3, 2), Day(2005, 3, 2), {1}, {QStringLiteral("egll"), QStringLiteral("EDDF")}, 1},
        {std::nullopt, Day(2005, 3, 1), {0}, {QStringLiteral("EGLL"), QStringLiteral("LFPG")}, 1},
        {Day(2005, 3, 3), std::nullopt, {2}, {QStringLiteral("Nowhere")}, 0},
        {Day(2006, 1, 1), std::nullopt, {}, {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Flights.size());
        TPlistExportOptions options;
        options.FromDate = c.From;
        options.ToDate = c.To;
        const QString path = dir.filePath(QStringLiteral("range.plist"));
        const TExportResult result = Export(path, options);
        ASSERT_TRUE(result.Ok());
        EXPECT_EQ(result.Flights, static_cast<int>(c.Flights.size()));
        const QJsonObject d = LoadWithPlistlib(path);
        EXPECT_EQ(d[QStringLiteral("FileInfo")].toObject()[QStringLiteral("flightCount")].toInt(), result.Flights);
        QStringList ids;
        for (int i : c.Flights)
            ids << QString::number(flights[i]);
        EXPECT_EQ(d[QStringLiteral("Flight")].toObject().keys(), ids);
        QStringList keys;
        for (const QJsonValue& a : d[QStringLiteral("Airport")].toObject())
            keys << a.toObject()[QStringLiteral("key")].toString();
        keys.sort(Qt::CaseInsensitive);
        QStringList expected = c.Airports;
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(d.contains(QStringLiteral("Airport")), !c.Flights.empty());
        const QJsonObject attachments = d[QStringLiteral("Attachment")].toObject();
        EXPECT_EQ(attachments.size(), c.Attachments);
        for (const QJsonValue& a : attachments)
            EXPECT_EQ(QString::number(a.toObject()[QStringLiteral("relational_flight_ID")].toInt()), ids.value(0));
    }
}

TEST_F(PlistExportTest, AFailedOrCancelledExportLeavesNoFileAndTheTargetAsItWas) {
    FillLog();
    // Attachments large enough that the file grows past the limit below.
    for (int i = 0; i < 4; ++i)
        Add(dm.TableAttachments, {{"Flight_ID", flights[0]},
                                  {"Attachment_Filename", "big.bin"},
                                  {"Attachment", Bytes(100000, static_cast<std::uint8_t>(i))}});
    QDir folder(dir.filePath(QStringLiteral("out")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    const QString target = folder.filePath(QStringLiteral("companion.plist"));
    auto writeOld = [&] {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old export");
    };

    // The process may write no file past 64 KiB: a write fails partway
    // through the attachments, as on a full disk.
    auto diskFills = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 65536;
        setrlimit(RLIMIT_FSIZE, &limit);
        TExportResult r = Export(target, {});
        setrlimit(RLIMIT_FSIZE, &old);
        return r;
    };

    struct TCase {
        const char* Name;
        bool Existing;
        std::function<TExportResult()> Run;
        TExportResult::TStatus Status;
    };
    const TCase cases[] = {
        {"the disk fills midway", true, diskFills, TExportResult::TStatus::Failed},
        {"the disk fills midway, no file before", false, diskFills, TExportResult::TStatus::Failed},
        {"cancelled", true,
         [&] {
             RecordingPrompt cancel;
             cancel.CancelAfterPolls = 0;
             TPlistExportOptions options;
             options.Progress = &cancel;
             return Export(target, options);
         },
         TExportResult::TStatus::Cancelled},
        {"the log cannot be read", true,
         [&] {
             udb::TUdbDataBase other;
             return ExportToXMLFile(other, dm.Airports(), target, {});
         },
         TExportResult::TStatus::Failed},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(target);
        if (c.Existing)
            writeOld();
        const TExportResult result = c.Run();
        EXPECT_EQ(result.Status, c.Status);
        EXPECT_EQ(result.Status == TExportResult::TStatus::Failed, !result.Error.isEmpty())
            << result.Error.toStdString();
        EXPECT_FALSE(result.Error.contains(QStringLiteral("Unknown error"))) << result.Error.toStdString();
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System),
                  c.Existing ? QStringList{QStringLiteral("companion.plist")} : QStringList{});
        if (c.Existing) {
            EXPECT_EQ(ReadAll(target), QByteArray("old export"));
        }
    }

    // A folder that does not exist: nothing is written, the reason is told.
    const TExportResult missing = Export(dir.filePath(QStringLiteral("no/such/companion.plist")), {});
    EXPECT_EQ(missing.Status, TExportResult::TStatus::Failed);
    EXPECT_TRUE(missing.Error.contains(QStringLiteral("companion.plist"))) << missing.Error.toStdString();

    // Without the limit the same export succeeds.
    ASSERT_TRUE(Export(target, {}).Ok());
    EXPECT_GT(ReadAll(target).size(), 400000);
}

TEST(PlistExportChoice, TheSaveDialogsAnswerPicksTheCompanionExport) {
    const QString plist = QString::fromLatin1(kPlistDialogFilter);
    const QString excel = ExportDialogFileTypes().front().Filter;
    struct TCase {
        const char* Path;
        QString Filter;
        bool Plist;
    };
    const TCase cases[] = {{"/tmp/a.plist", excel, true},     {"/tmp/a.PLIST", plist, true},
                           {"/tmp/a", plist, true},            {"/tmp/a.backup", plist, true},
                           {"/tmp/a.xlsx", plist, false},      {"/tmp/a.csv", plist, false},
                           {"/tmp/a", excel, false}};
    for (const TCase& c : cases)
        EXPECT_EQ(IsPlistExportChoice(QString::fromLatin1(c.Path), c.Filter), c.Plist) << c.Path;
    EXPECT_EQ(plist, QStringLiteral("Skylore companion export format (*.plist)"));
    for (const TExportFileType& t : ExportDialogFileTypes())
        EXPECT_FALSE(t.Filter.contains(QStringLiteral("plist"))) << "the grid exports of other windows offer no plist";
}
