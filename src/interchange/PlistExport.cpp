#include "PlistExport.h"

#include "AirportLookup.h"
#include "ExportWriters.h"
#include "LogSchema.h"
#include "Prompt.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbCollation.h"
#include "udbDatabase.h"
#include "udbUdbTable.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace skylore {

namespace {

// ---------------------------------------------------------------------------
// Values

// Milliseconds of a date-time value, rounded as the clock reads them.
std::int64_t Milliseconds(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 1e8)
        return 0;
    return std::llround(value * 86400000.0);
}

// What each Windows-1252 byte becomes in a string element: its UTF-8 form,
// escaped, or nothing for a control character XML 1.0 does not allow.
const std::array<std::string, 256>& TextTable() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::string& s = t[static_cast<std::size_t>(b)];
            if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
                continue;
            switch (b) {
            case '<':
                s = "&lt;";
                break;
            case '>':
                s = "&gt;";
                break;
            case '&':
                s = "&amp;";
                break;
            case '\'':
                s = "&apos;";
                break;
            case '"':
                s = "&quot;";
                break;
            default:
                s = DecodeWindows1252(std::string_view(&byte, 1)).toUtf8().toStdString();
            }
        }
        return t;
    }();
    return table;
}

bool PlainAscii(unsigned char c) {
    return c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '\'' && c != '"';
}

void AppendText(std::string& out, std::string_view windows1252) {
    const auto& table = TextTable();
    for (const char ch : windows1252) {
        const auto c = static_cast<unsigned char>(ch);
        if (PlainAscii(c))
            out.push_back(ch);
        else
            out += table[c];
    }
}

// Unicode text (captions, the airport file's names) escaped alike.
void AppendText(std::string& out, const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            continue;
        if (c < 0x80) {
            const auto b = static_cast<unsigned char>(c);
            if (PlainAscii(b))
                out.push_back(static_cast<char>(b));
            else
                out += TextTable()[b];
        } else {
            out += QString::fromUcs4(&c, 1).toUtf8().toStdString();
        }
    }
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kBase64LineBytes = 57;
constexpr std::size_t kBlobPiece = 5700; // a multiple of 57: lines do not depend on it

// Appends the base64 of `bytes`, a line end after every 57 of them.
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t lineStart = i;
        const std::size_t lineEnd = std::min(bytes.size(), i + kBase64LineBytes);
        for (; i + 3 <= lineEnd; i += 3) {
            const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
            out.push_back(kBase64Alphabet[(v >> 18) & 63]);
            out.push_back(kBase64Alphabet[(v >> 12) & 63]);
            out.push_back(kBase64Alphabet[(v >> 6) & 63]);
            out.push_back(kBase64Alphabet[v & 63]);
        }
        if (i < lineEnd) { // one or two bytes left: only at the very end
            const std::uint32_t v =
                (std::uint32_t{bytes[i]} << 16) | (i + 1 < lineEnd ? std::uint32_t{bytes[i + 1]} << 8 : 0);
            out.push_back(kBase64Alphabet[(v >> 18) & 63]);
            out.push_back(kBase64Alphabet[(v >> 12) & 63]);
            out.push_back(i + 1 < lineEnd ? kBase64Alphabet[(v >> 6) & 63] : '=');
            out.push_back('=');
            i = lineEnd;
        }
        if (lineEnd - lineStart == kBase64LineBytes)
            out += "\r\n";
    }
}

// ---------------------------------------------------------------------------
// Writing

class TWriteFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCancelled {};

// The element forms over the temporary file, through a buffer of about
// 64 KiB; a write that fails ends the export (TWriteFailed).
class TPlistOut {
public:
    explicit TPlistOut(QSaveFile& file) : file_(file) { buf_.reserve(kChunk + 16384); }

    void Line(int level, std::string_view text) {
        Indent(level);
        buf_ += text;
        End();
    }
    void Key(int level, std::string_view name) {
        Indent(level);
        buf_ += "<key>";
        buf_ += name;
        buf_ += "</key>";
        End();
    }
    void NumberKey(int level, std::int64_t n) {
        Indent(level);
        buf_ += "<key>";
        Number(n);
        buf_ += "</key>";
        End();
    }
    void String(int level, std::string_view key, std::string_view windows1252) {
        Key(level, key);
        Indent(level);
        buf_ += "<string>";
        AppendText(buf_, windows1252);
        buf_ += "</string>";
        End();
    }
    void String(int level, std::string_view key, const QString& text) {
        Key(level, key);
        Indent(level);
        buf_ += "<string>";
        AppendText(buf_, text);
        buf_ += "</string>";
        End();
    }
    void Date(int level, std::string_view key, double value) {
        Key(level, key);
        Indent(level);
        buf_ += "<string>";
        buf_ += PlistDateString(value);
        buf_ += "</string>";
        End();
    }
    void Integer(int level, std::string_view key, std::int64_t value) {
        Key(level, key);
        Indent(level);
        buf_ += "<integer>";
        Number(value);
        buf_ += "</integer>";
        End();
    }
    void Boolean(int level, std::string_view key, bool value) {
        Key(level, key);
        Indent(level);
        buf_ += value ? "<true/>" : "<false/>";
        End();
    }
    void Real(int level, std::string_view key, double value) {
        Key(level, key);
        Indent(level);
        buf_ += "<real>";
        buf_ += PlistReal(value);
        buf_ += "</real>";
        End();
    }
    void Data(int level, std::string_view key, std::span<const std::uint8_t> blob) {
        Key(level, key);
        Indent(level);
        buf_ += "<data>";
        for (std::size_t at = 0; at < blob.size(); at += kBlobPiece) {
            AppendBase64(buf_, blob.subspan(at, std::min(kBlobPiece, blob.size() - at)));
            if (buf_.size() >= kChunk)
                Flush();
        }
        buf_ += "\r\n</data>";
        End();
    }

    void Flush() {
        if (buf_.empty())
            return;
        const qint64 written = file_.write(buf_.data(), static_cast<qint64>(buf_.size()));
        if (written < 0)
            throw TWriteFailed(file_.errorString().toStdString());
        // A short write sets no error of its own: the disk took no more.
        if (written != static_cast<qint64>(buf_.size()))
            throw TWriteFailed("the disk took only part of it (is it full?)");
        buf_.clear();
    }

private:
    static constexpr std::size_t kChunk = 65536;

    void Indent(int level) { buf_.append(static_cast<std::size_t>(level + 1), '\t'); }
    void End() {
        buf_ += "\r\n";
        if (buf_.size() >= kChunk)
            Flush();
    }
    void Number(std::int64_t n) {
        char text[24];
        const auto r = std::to_chars(std::begin(text), std::end(text), n);
        buf_.append(text, r.ptr);
    }

    QSaveFile& file_;
    std::string buf_;
};

// ---------------------------------------------------------------------------
// Reading

// One table of the log read from first to last record in the order the
// program reads it, through a cursor of its own: the data module's tables
// (and whatever window stands on them) keep their places.
class TSource {
public:
    TSource(udb::TUdbDataBase& log, const char* name) {
        table_.SetDataBase(&log);
        table_.SetTableName(name);
        if (const schema::TTableSpec* spec = schema::FindFlightLogTable(name); spec && spec->ReadIndex[0] != '\0')
            table_.SetIndexName(spec->ReadIndex);
        table_.SetReadOnly(true);
        table_.Open();
    }

    udb::TUdbTable& Table() { return table_; }
    udb::TField& F(const char* name) { return table_.FieldByName(name); }
    void First() { table_.First(); }
    bool Eof() const { return table_.Eof(); }
    void Next() { table_.Next(); }

private:
    udb::TUdbTable table_;
};

std::string Str(udb::TField& f) {
    return f.AsString();
}

// A record section: the key, then one dictionary per record under its number
// key (a record whose key was written already is left out: keys are unique
// within a dictionary), closed at `closing`; the section's own end at that
// level, or at level 0 when it holds nothing.
template <class KeyOf, class Entries>
void RecordSection(TPlistOut& out, std::string_view key, TSource& source, int closing, KeyOf keyOf,
                   Entries entries) {
    out.Key(0, key);
    out.Line(0, "<dict>");
    bool any = false;
    std::unordered_set<std::int64_t> written;
    for (source.First(); !source.Eof(); source.Next()) {
        const std::optional<std::int64_t> number = keyOf();
        if (!number || !written.insert(*number).second)
            continue;
        out.NumberKey(1, *number);
        out.Line(1, "<dict>");
        entries();
        out.Line(closing, "</dict>");
        any = true;
    }
    out.Line(any ? closing : 0, "</dict>");
}

// The record key of a table keyed by its own identifier.
auto Id(TSource& t, const char* field) {
    udb::TField* f = &t.F(field);
    return [f] { return std::optional<std::int64_t>(f->AsInteger()); };
}

// What the first pass over the flights learns.
struct TFlightsSurvey {
    std::int64_t Count = 0;
    std::vector<std::int32_t> Ids; // sorted
    // The airport texts, each once without regard to case, in order.
    struct TAnsiLess {
        bool operator()(const std::string& a, const std::string& b) const {
            return udb::CompareAnsi(a, b, true, false) < 0;
        }
    };
    std::set<std::string, TAnsiLess> Airports;
    // Used user fields: HM, Int, Bool, Double, four each.
    std::array<bool, 16> Used{};
};

struct TFlightFields {
    explicit TFlightFields(TSource& s)
        : Id(s.F("Flight_ID")), Date(s.F("Date_Of_Flight")), Departure(s.F("Departure")),
          Destination(s.F("Destination")) {
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i + 1);
            User[static_cast<std::size_t>(i)] = &s.F(("User" + n + "HM").c_str());
            User[static_cast<std::size_t>(4 + i)] = &s.F(("User" + n + "Int").c_str());
            User[static_cast<std::size_t>(8 + i)] = &s.F(("User" + n + "Bool").c_str());
            User[static_cast<std::size_t>(12 + i)] = &s.F(("User" + n + "Double").c_str());
        }
    }
    udb::TField& Id;
    udb::TField& Date;
    udb::TField& Departure;
    udb::TField& Destination;
    std::array<udb::TField*, 16> User{};
};

const char* const kUserFieldKeys[16] = {"user1HM",   "user2HM",   "user3HM",   "user4HM",
                                        "user1Int",  "user2Int",  "user3Int",  "user4Int",
                                        "user1Bool", "user2Bool", "user3Bool", "user4Bool",
                                        "user1Double", "user2Double", "user3Double", "user4Double"};

const char* const kUserFieldTitleKeys[16] = {"User1",      "User2",      "User3",      "User4",
                                             "User1Bool",  "User2Bool",  "User3Bool",  "User4Bool",
                                             "User1Int",   "User2Int",   "User3Int",   "User4Int",
                                             "User1Float", "User2Float", "User3Float", "User4Float"};

class TExport {
public:
    TExport(udb::TUdbDataBase& log, TAirportLookup& airports, const TPlistExportOptions& options, TPlistOut& out)
        : log_(log), airports_(airports), options_(options), out_(out) {}

    std::int64_t Run() {
        TSource flights(log_, "Flights");
        TFlightFields f(flights);
        const TFlightsSurvey survey = Survey(flights, f);

        out_.Line(-1, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        out_.Line(-1, "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
        out_.Line(-1, "<plist version=\"1.0\">");
        out_.Line(-1, "<dict>");

        out_.Key(0, "FileInfo");
        out_.Line(0, "<dict>");
        out_.Integer(1, "version", 1);
        out_.Integer(1, "flightCount", survey.Count);
        out_.Line(1, "</dict>");

        OwnerData();
        UserFieldTitles();
        TimeFieldHandling();
        Employment();
        Reminders();
        OperatingCapacities();
        CrewMembers();
        AircraftCategories();
        AircraftTypes();
        Aircraft();
        Airports(survey);
        Approaches();
        Tags();
        Flights(flights, f, survey);
        Attachments(survey);
        Simulators();
        SimulatorSessionTypes();
        SimulatorSessions();
        TrainerSimulatorSessions();

        out_.Line(-1, "</dict>");
        out_.Line(-1, "</plist>");
        out_.Flush();
        return survey.Count;
    }

private:
    bool InRange(double date) const {
        return (!options_.FromDate || date >= *options_.FromDate) && (!options_.ToDate || date < *options_.ToDate + 1);
    }

    TFlightsSurvey Survey(TSource& flights, TFlightFields& f) {
        TFlightsSurvey s;
        for (flights.First(); !flights.Eof(); flights.Next()) {
            if (!InRange(f.Date.AsDateTime()))
                continue;
            ++s.Count;
            s.Ids.push_back(f.Id.AsInteger());
            s.Airports.insert(Str(f.Departure));
            s.Airports.insert(Str(f.Destination));
            for (std::size_t i = 0; i < 16; ++i) {
                if (s.Used[i])
                    continue;
                udb::TField& u = *f.User[i];
                if (i < 4)
                    s.Used[i] = u.AsDateTime() != 0;
                else if (i < 8)
                    s.Used[i] = u.AsInteger() != 0;
                else if (i < 12)
                    s.Used[i] = u.AsBoolean();
                else
                    s.Used[i] = u.AsFloat() != 0;
            }
        }
        std::sort(s.Ids.begin(), s.Ids.end());
        return s;
    }

    void OwnerData() {
        TSource t(log_, "PersonalDetails");
        t.First();
        const bool has = !t.Eof();
        out_.Key(0, "system_ownerData");
        out_.Line(1, "<dict>");
        out_.String(1, "name", has ? Str(t.F("Name")) : std::string());
        out_.Date(1, "dateOfBirth", has ? t.F("DateOfBirth").AsDateTime() : 0.0);
        out_.String(1, "licenceNumber", has ? Str(t.F("LicenceNumber")) : std::string());
        out_.Line(1, "</dict>");
    }

    void UserFieldTitles() {
        out_.Key(0, "system_UserFieldTitles");
        out_.Line(1, "<dict>");
        for (int i = 0; i < 16; ++i)
            out_.String(1, kUserFieldTitleKeys[i],
                        i < options_.UserFieldTitles.size() ? options_.UserFieldTitles[i] : QString());
        out_.Line(1, "</dict>");
    }

    void TimeFieldHandling() {
        TSource t(log_, "timeFieldHandling");
        std::int64_t n = 0;
        RecordSection(out_, "system_timeFieldHandling", t, 2, [&] { return std::optional(++n); }, [&] {
            out_.String(2, "fieldName", Str(t.F("associatedField")));
            out_.Integer(2, "copyTimeFrom", t.F("copyTimeFrom").AsInteger());
            out_.Boolean(2, "applyHOCCorrection", t.F("applyHocCorrection").AsBoolean());
        });
    }

    void Employment() {
        TSource t(log_, "Employment_History");
        RecordSection(out_, "Employment", t, 2, Id(t, "Employment_ID"), [&] {
            out_.String(2, "name", Str(t.F("Employer_Name")));
            out_.String(2, "employerAddress1", Str(t.F("Employer_Address_1")));
            out_.String(2, "employerAddress2", Str(t.F("Employer_Address_2")));
            out_.String(2, "employerAddress3", Str(t.F("Employer_Address_3")));
            out_.String(2, "postCode", Str(t.F("Employer_PostCode")));
            out_.String(2, "telephone", Str(t.F("Employer_Telephone")));
            out_.String(2, "fax", Str(t.F("Employer_Fax")));
            out_.String(2, "staffNumber", Str(t.F("Employer_Staffnumber")));
            if (const double start = t.F("Employer_StartDate").AsDateTime(); start > 0)
                out_.Date(2, "startDate", start);
            if (const double end = t.F("Employer_EndDate").AsDateTime(); end > 0)
                out_.Date(2, "endDate", end);
            out_.String(2, "notes", Str(t.F("Employer_Notes")));
        });
    }

    void Reminders() {
        TSource t(log_, "Reminders");
        RecordSection(out_, "Reminder", t, 2, Id(t, "Reminder_ID"), [&] {
            out_.String(2, "name", Str(t.F("Description")));
            out_.String(2, "notes", Str(t.F("Notes")));
            out_.Date(2, "reminderDate", t.F("ReminderDate").AsDateTime());
            out_.Date(2, "expiryDate", t.F("ExpiryDate").AsDateTime());
        });
    }

    void OperatingCapacities() {
        TSource t(log_, "HOC");
        RecordSection(out_, "OperatingCapacity", t, 1, Id(t, "HOC_ID"), [&] {
            const bool dual = t.F("LOGASDUAL").AsBoolean(), pic = t.F("LOGASPIC").AsBoolean(),
                       copilot = t.F("LOGASCOPILOT").AsBoolean(), instructor = t.F("LOGASINSTRUCTOR").AsBoolean();
            out_.String(2, "name", Str(t.F("HOC")));
            out_.Boolean(2, "logAsDual", dual);
            out_.Boolean(2, "logAsP1", pic);
            out_.Boolean(2, "logAsP2", copilot);
            out_.Boolean(2, "logAsInstructor", instructor);
            out_.Boolean(2, "logAsFlightCrew", dual || pic || copilot || instructor);
            out_.Integer(2, "minutesToSubtract", t.F("minutesToSubtract").AsInteger());
            out_.Real(2, "timeFactor", t.F("timeFactor").AsFloat());
        });
    }

    void CrewMembers() {
        TSource t(log_, "Pilots");
        RecordSection(out_, "CrewMember", t, 1, Id(t, "PilotID"), [&] {
            out_.String(2, "name", Str(t.F("Name")));
            out_.String(2, "licenceNumber", Str(t.F("licenceNumber")));
            out_.Boolean(2, "isTrainer", t.F("TRITRE").AsBoolean());
            out_.Boolean(2, "disused", !t.F("Visible").AsBoolean());
            out_.String(2, "notes", Str(t.F("Notes")));
        });
    }

    void AircraftCategories() {
        TSource t(log_, "Aircraft_Categories");
        RecordSection(out_, "AircraftCategory", t, 1, Id(t, "Aircraft_Category_ID"),
                      [&] { out_.String(2, "name", Str(t.F("Aircraft_Category_Name"))); });
    }

    void AircraftTypes() {
        TSource t(log_, "Aircraft_Types");
        RecordSection(out_, "AircraftType", t, 2, Id(t, "Aircraft_Type_ID"), [&] {
            out_.Integer(2, "relational_category_id", t.F("Aircraft_Category_ID").AsInteger());
            out_.Integer(2, "relational_defaultOperatingCapacity_id", t.F("DefaultHOC").AsInteger());
            out_.String(2, "designator", Str(t.F("Aircraft_ICAO_Type")));
            out_.Integer(2, "mtom", t.F("MTOW").AsInteger());
            out_.String(2, "EngineType.name", Str(t.F("EngineType")));
            out_.Boolean(2, "complex", t.F("Complex").AsBoolean());
            out_.String(2, "model", Str(t.F("Aircraft_Type_Description")));
            out_.Boolean(2, "multiEngine", t.F("MultiEngine").AsBoolean());
            out_.Boolean(2, "multiCrew", t.F("Multicrew").AsBoolean());
            out_.Boolean(2, "retractable", t.F("Retractable").AsBoolean());
            out_.Boolean(2, "tailDragger", t.F("Taildragger").AsBoolean());
            out_.Boolean(2, "logTimeOnTypeAsInstrument", t.F("LogAsInstrumentTime").AsBoolean());
        });
    }

    void Aircraft() {
        TSource t(log_, "Aircraft");
        RecordSection(out_, "Aircraft", t, 2, Id(t, "Aircraft_ID"), [&] {
            out_.Integer(2, "relational_aircraftType_id", t.F("Aircraft_Type_ID").AsInteger());
            out_.String(2, "registration", Str(t.F("Aircraft_Registration")));
            out_.Boolean(2, "disused", !t.F("Visible").AsBoolean());
        });
    }

    void Airports(const TFlightsSurvey& survey) {
        if (survey.Airports.empty())
            return;
        out_.Key(0, "Airport");
        out_.Line(0, "<dict>");
        bool any = false;
        std::int64_t position = 0;
        for (const std::string& text : survey.Airports) {
            const std::int64_t p = position++;
            if (text.empty() || !airports_.LocateAirport(DecodeWindows1252(text)))
                continue;
            const TAirport a = airports_.CurrentAirport();
            out_.NumberKey(1, p);
            out_.Line(1, "<dict>");
            out_.String(2, "key", text);
            out_.String(2, "name", a.NAME);
            out_.String(2, "ICAO", a.ICAO);
            out_.String(2, "IATA", a.IATA);
            out_.Real(2, "latitude", a.WGS_DLAT.value_or(0.0));
            out_.Real(2, "longitude", a.WGS_DLON.value_or(0.0));
            out_.Line(1, "</dict>");
            any = true;
        }
        out_.Line(any ? 1 : 0, "</dict>");
    }

    void Approaches() {
        TSource t(log_, "Approach_Types");
        RecordSection(out_, "Approach", t, 1, Id(t, "Approach_Type_ID"),
                      [&] { out_.String(2, "name", Str(t.F("Approach_Type_Name"))); });
    }

    void Tags() {
        TSource t(log_, "FlightCategories");
        RecordSection(out_, "Tag", t, 1, Id(t, "FLIGHT_CATEGORY_ID"),
                      [&] { out_.String(2, "name", Str(t.F("FLIGHT_CATEGORY_DESCRIPTION"))); });
    }

    void Flights(TSource& t, TFlightFields& f, const TFlightsSurvey& survey) {
        udb::TField &aircraft = t.F("Aircraft_ID"), &hoc = t.F("HOC_ID"), &category = t.F("Flight_Category_ID"),
                    &p1 = t.F("P1_ID"), &p2 = t.F("P2_ID"), &app1 = t.F("App1_Count"), &app2 = t.F("App2_Count"),
                    &app1Type = t.F("App1_Type_ID"), &app2Type = t.F("App2_Type_ID"), &off = t.F("Off_Blocks"),
                    &on = t.F("On_Blocks"), &duration = t.F("DurationHM"), &day = t.F("DuringDayHM"),
                    &night = t.F("DuringNightHM"), &instrument = t.F("INSHM"), &dayTakeOffs = t.F("DayTakeOffs"),
                    &nightTakeOffs = t.F("NightTakeOffs"), &dayLandings = t.F("DayLandings"),
                    &nightLandings = t.F("NightLandings"), &autoLand = t.F("AutoLand"), &distance = t.F("GC_Dist_NM"),
                    &remarks = t.F("Remarks");
        const QString caption = QString::fromLatin1(kExportProgressCaption);
        std::int64_t done = 0;
        RecordSection(
            out_, "Flight", t, 2,
            [&]() -> std::optional<std::int64_t> {
                if (!InRange(f.Date.AsDateTime()))
                    return std::nullopt;
                if (options_.Progress && done % 500 == 0) {
                    options_.Progress->ReportProgress(done, survey.Count, caption);
                    if (options_.Progress->CancelRequested())
                        throw TCancelled();
                }
                ++done;
                return f.Id.AsInteger();
            },
            [&] {
                out_.Integer(2, "relational_aircraft_id", aircraft.AsInteger());
                out_.Integer(2, "relational_operatingCapacity_id", hoc.AsInteger());
                out_.Integer(2, "relational_category_id", category.AsInteger());
                out_.Key(2, "CrewForFlight");
                out_.Line(2, "<dict>");
                out_.Integer(3, "relational_CrewMember_p1_id", p1.AsInteger());
                out_.Integer(3, "relational_CrewMember_p2_id", p2.AsInteger());
                out_.Line(2, "</dict>");
                const std::int32_t count1 = app1.AsInteger(), count2 = app2.AsInteger();
                if (count1 > 0 || count2 > 0) {
                    out_.Key(2, "ApproachForSector");
                    out_.Line(2, "<dict>");
                    if (count1 > 0) {
                        out_.Integer(3, "relational_approach1_Type_id", app1Type.AsInteger());
                        out_.Integer(3, "approach1_count", count1);
                    }
                    if (count2 > 0) {
                        out_.Integer(3, "relational_approach2_Type_id", app2Type.AsInteger());
                        out_.Integer(3, "approach2_count", count2);
                    }
                    out_.Line(2, "</dict>");
                }
                const double date = f.Date.AsDateTime();
                out_.Date(2, "offBlocks", date + off.AsDateTime());
                out_.Date(2, "onBlocks", date + on.AsDateTime());
                out_.Integer(2, "duration", ClockSeconds(duration.AsDateTime()));
                out_.Integer(2, "day", ClockSeconds(day.AsDateTime()));
                out_.Integer(2, "night", ClockSeconds(night.AsDateTime()));
                out_.Integer(2, "instrument", ClockSeconds(instrument.AsDateTime()));
                out_.Integer(2, "dayTakeOffs", dayTakeOffs.AsInteger());
                out_.Integer(2, "nightTakeOffs", nightTakeOffs.AsInteger());
                out_.Integer(2, "dayLandings", dayLandings.AsInteger());
                out_.Integer(2, "nightLandings", nightLandings.AsInteger());
                out_.String(2, "from", Str(f.Departure));
                out_.String(2, "to", Str(f.Destination));
                out_.Boolean(2, "autoLand", autoLand.AsBoolean());
                out_.Integer(2, "distanceM", std::int64_t{distance.AsInteger()} * 1852);
                if (const std::string r = Str(remarks); !r.empty())
                    out_.String(2, "remarks", r);
                for (std::size_t i = 0; i < 16; ++i) {
                    if (!survey.Used[i])
                        continue;
                    udb::TField& u = *f.User[i];
                    if (i < 4)
                        out_.Integer(2, kUserFieldKeys[i], ClockSeconds(u.AsDateTime()));
                    else if (i < 8)
                        out_.Integer(2, kUserFieldKeys[i], u.AsInteger());
                    else if (i < 12)
                        out_.Boolean(2, kUserFieldKeys[i], u.AsBoolean());
                    else
                        out_.Real(2, kUserFieldKeys[i], u.AsFloat());
                }
            });
        if (options_.Progress)
            options_.Progress->ReportProgress(survey.Count, survey.Count, caption);
    }

    void Attachments(const TFlightsSurvey& survey) {
        TSource t(log_, "Attachments");
        udb::TField &id = t.F("Attachment_ID"), &flight = t.F("Flight_ID"), &name = t.F("Attachment_Filename"),
                    &blob = t.F("Attachment");
        RecordSection(
            out_, "Attachment", t, 2,
            [&]() -> std::optional<std::int64_t> {
                // Only the attachments of the flights written.
                if (!std::binary_search(survey.Ids.begin(), survey.Ids.end(), flight.AsInteger()))
                    return std::nullopt;
                return id.AsInteger();
            },
            [&] {
                out_.Integer(2, "relational_flight_ID", flight.AsInteger());
                out_.String(2, "fileName", Str(name));
                const udb::TBytes bytes = blob.AsBytes();
                out_.Data(2, "attachment", bytes);
            });
    }

    void Simulators() {
        TSource t(log_, "Simulators");
        RecordSection(out_, "Simulator", t, 2, Id(t, "Simulator_ID"), [&] {
            out_.Integer(2, "relational_aircraftType_id", t.F("Simulator_Aircraft_Type_ID").AsInteger());
            out_.String(2, "code", Str(t.F("Simulator_Code")));
            out_.String(2, "location", Str(t.F("Location")));
            out_.Boolean(2, "disused", !t.F("Simulator_Visible").AsBoolean());
        });
    }

    void SimulatorSessionTypes() {
        TSource t(log_, "Sim_Session_Types");
        RecordSection(out_, "SimulatorSessionType", t, 2, Id(t, "ID"),
                      [&] { out_.String(2, "name", Str(t.F("Session_Type"))); });
    }

    // Sessions are keyed by their own identifier (two sessions in one
    // simulator would share the simulator's), the simulator named first.
    void SimulatorSessions() {
        TSource t(log_, "Sim_Sessions");
        RecordSection(out_, "SimulatorSession", t, 2, Id(t, "Sim_Session_ID"), [&] {
            out_.Integer(2, "relational_simulator_id", t.F("Sim_Session_Simulator_ID").AsInteger());
            out_.Key(2, "CrewForSimSession");
            out_.Line(2, "<dict>");
            out_.Integer(3, "relational_CrewMember_trainer_id", t.F("TRAINER_ID").AsInteger());
            out_.Integer(3, "relational_CrewMember_p1_id", t.F("P1_ID").AsInteger());
            out_.Integer(3, "relational_CrewMember_p2_id", t.F("P2_ID").AsInteger());
            out_.Line(2, "</dict>");
            out_.Integer(2, "relational_SimSessionType_id", t.F("Session_Type").AsInteger());
            out_.Date(2, "date", t.F("Sim_Session_Date").AsDateTime());
            if (const double expires = t.F("Sim_Session_ExpiryDate").AsDateTime(); expires > 0)
                out_.Date(2, "expires", expires);
            out_.Integer(2, "duration", ClockSeconds(t.F("Sim_Session_Duration_HM").AsDateTime()));
            out_.String(2, "practice", Str(t.F("Sim_Session_Practice")));
            out_.String(2, "remarks", Str(t.F("Sim_Session_Remarks")));
        });
    }

    void TrainerSimulatorSessions() {
        TSource t(log_, "Sim_Sessions_Trainer");
        RecordSection(out_, "TrainerSimulatorSession", t, 2, Id(t, "ID"), [&] {
            out_.Integer(2, "relational_simulator_id", t.F("Simulator_ID").AsInteger());
            out_.Key(2, "CrewForSimSession");
            out_.Line(2, "<dict>");
            out_.Integer(3, "relational_CrewMember_p1_id", t.F("P1_ID").AsInteger());
            out_.Integer(3, "relational_CrewMember_p2_id", t.F("P2_ID").AsInteger());
            out_.Line(2, "</dict>");
            out_.Integer(2, "relational_SimSessionType_p1_id", t.F("P1_Session_Type").AsInteger());
            out_.Integer(2, "relational_SimSessionType_p2_id", t.F("P2_Session_Type").AsInteger());
            out_.Date(2, "date", t.F("Date").AsDateTime());
            out_.String(2, "location", Str(t.F("Location")));
            out_.Boolean(2, "p1Passed", t.F("P1_Pass").AsBoolean());
            out_.Boolean(2, "p1LicenceSigned", t.F("P1_Licence_Signed").AsBoolean());
            out_.String(2, "p1Notes", Str(t.F("P1_Notes")));
            out_.Boolean(2, "p2Passed", t.F("P2_Pass").AsBoolean());
            out_.Boolean(2, "p2LicenceSigned", t.F("P2_Licence_Signed").AsBoolean());
            out_.String(2, "p2Notes", Str(t.F("P2_Notes")));
        });
    }

    udb::TUdbDataBase& log_;
    TAirportLookup& airports_;
    const TPlistExportOptions& options_;
    TPlistOut& out_;
};

} // namespace

const char* const kPlistDialogFilter = "Skylore companion export format (*.plist)";

bool IsPlistExportChoice(const QString& path, const QString& selectedFilter) {
    if (path.endsWith(QLatin1String(".plist"), Qt::CaseInsensitive))
        return true;
    return !ExportFormatOfFile(path) && selectedFilter == QLatin1String(kPlistDialogFilter);
}

std::string PlistDateString(double dateTime) {
    const std::int64_t ms = Milliseconds(dateTime);
    std::int64_t days = ms / 86400000;
    std::int64_t rest = ms % 86400000;
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const CalendarDate d = DecodeDate(static_cast<double>(days));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00Z", d.year, d.month, d.day,
                  static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60));
    return text;
}

std::int64_t ClockSeconds(double clockValue) {
    return Milliseconds(clockValue) / 1000;
}

std::string PlistReal(double value) {
    if (!std::isfinite(value) || value == 0)
        value = 0; // also -0
    char text[40];
    std::snprintf(text, sizeof text, "%.14E", std::fabs(value));
    // "d.ddddddddddddddE+xx" (two or three exponent digits): four digits.
    const std::string s(text);
    const std::size_t e = s.find('E');
    const int exponent = std::atoi(s.c_str() + e + 1);
    char out[40];
    std::snprintf(out, sizeof out, "%c%sE%c%04d", value < 0 ? '-' : ' ', s.substr(0, e).c_str(),
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    return out;
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += kBlobPiece)
        AppendBase64(out, bytes.subspan(at, std::min(kBlobPiece, bytes.size() - at)));
    return out;
}

std::string PlistText(std::string_view windows1252) {
    std::string out;
    AppendText(out, windows1252);
    return out;
}

TExportResult ExportToXMLFile(udb::TUdbDataBase& log, TAirportLookup& airports, const QString& fileName,
                              const TPlistExportOptions& options) {
    TExportResult result;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = exporting::CannotWrite(fileName, file.errorString());
        return result;
    }
    try {
        TPlistOut out(file);
        result.Flights = static_cast<int>(TExport(log, airports, options, out).Run());
    } catch (const TCancelled&) {
        file.cancelWriting();
        result.Status = TExportResult::TStatus::Cancelled;
        return result;
    } catch (const TWriteFailed& e) {
        file.cancelWriting();
        result.Error = exporting::CannotWrite(fileName, QString::fromLocal8Bit(e.what()));
        return result;
    } catch (const std::exception& e) {
        file.cancelWriting();
        result.Error = QStringLiteral("The flight log cannot be read (%1), so nothing was exported.")
                           .arg(QString::fromLocal8Bit(e.what()));
        return result;
    }
    if (!file.commit()) {
        result.Error = exporting::CannotWrite(fileName, file.errorString());
        return result;
    }
    result.Status = TExportResult::TStatus::Written;
    return result;
}

} // namespace skylore
