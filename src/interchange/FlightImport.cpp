#include "FlightImport.h"

#include "AviationMath.h"
#include "DM.h"
#include "DaylightSettings.h"
#include "ImportConversions.h"
#include "Prompt.h"
#include "Settings.h"
#include "TimeCalc.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cmath>

namespace skylore {

namespace importmsg {
const char* const FileNotFound = "File not found: ";
const char* const ErrorOpeningFile = "Error opening the following file: ";
const char* const NoFlights = "The file holds no flights: it needs a header line and at least one line below it.";
const char* const SameFileQuestion =
    "Is this the same file you were importing earlier? If you answer yes, all your previous field assignments will "
    "be kept - if you answer no you will have to re-assign fields.";
const char* const NoDateColumn =
    "Skylore cannot import this file because no column has been assigned to the date field.";
const char* const NoDateFormat = "Skylore cannot import this file because you have not selected a date format.";
const char* const NoRegistrationColumn =
    "Skylore cannot import this file because no column has been assigned to the aircraft registration field.";
const char* const TakeOffsWithoutTimes =
    "You have chosen to let skylore calculate take-offs and landings, but you have not chosen to import block "
    "times. Please choose to import times on the \"Date and Time\" tab.";
const char* const TakeOffsWithoutColumns =
    "You have chosen to let skylore calculate take-offs and landings, but you have not assigned colunms to off- "
    "and on-blocks on the \"Date and Time\" tab.";
const char* const TypeDeclined =
    "Skylore can only import flights for which all related records in the relational database are present. The "
    "current flight cannot be imported because there is no record for the aircraft type for this flight in the "
    "aircraft types database.";
const char* const TypeMissing = "Aircraft type not present in database: ";
const char* const DepartureEmpty = "The column containing the departure airfield is empty.";
const char* const DestinationEmpty = "The column containing the destination airfield is empty.";
const char* const DepartureNoCoordinates =
    "The current flight departs from an airport for which there are no valid coordinates entered in the airport "
    "database. Please click Ok and supply the required information.";
const char* const DestinationNoCoordinates =
    "The current flight arrives at an airport for which there are no valid coordinates entered in the airport "
    "database. Please click Ok and supply the required information.";
const char* const AirportEditCancelled =
    "The current flight will be skipped because you have clicked cancel in the airport database window.";
const char* const DeparturePositionInvalid =
    "The position (latitude / longitude) for the departure airfield in the location database is invalid.";
const char* const DestinationPositionInvalid =
    "The position (latitude / longitude) for the destination airfield in the location database is invalid.";
const char* const DepartureDeclined =
    "Skylore can only import flights for which all related records in the relational database are present. The "
    "current flight cannot be imported because the airport database contains no record for the airport that this "
    "flight departed from.";
const char* const DestinationDeclined =
    "Skylore can only import flights for which all related records in the relational database are present. The "
    "current flight cannot be imported because the airport database contains no record for the airport that this "
    "flight arrived at.";
const char* const DepartureMissing = "The location database contains no record for the departure airport.";
const char* const DestinationMissing = "The location database contains no record for the destination airport.";
const char* const BadDate = "Cannot convert the date in the file to a valid date: ";
const char* const OutsideRange = "The date of the flight falls outside the bracket that you specified.";
const char* const NoDate = "There is no (valid) date specified for this flight.";
const char* const RegistrationMissing = "Aircraft registration not present in database: ";
const char* const CapacityMissing = "The HOC (Holders Operating Capacity) was not found in the database: ";
const char* const CannotStoreCharacters = "The flight log cannot store these characters: ";
const char* const UnmatchedQuote =
    "This line has an unmatched double quote, so it may hold more than one flight.";
const char* const EmptyListCannotBeSaved =
    "The list of skipped lines cannot be saved to a file because it does not contain any entries.";
const char* const ImportFailed = "The import failed, and the flight log is as it was before the import: %1";
const char* const ImportingFlights = "Importing flights";
} // namespace importmsg

QStringList TImportResult::SkippedLines() const {
    QStringList lines;
    for (const TSkippedLine& s : Skipped)
        lines.append(s.Text);
    return lines;
}

QStringList TImportResult::Problems() const {
    QStringList problems;
    for (const TSkippedLine& s : Skipped)
        problems.append(s.Problem);
    return problems;
}

// ---------------------------------------------------------------------------
// The file

TImportFile::TLoadResult TImportFile::Load(const QString& path, TCsvEncoding encoding,
                                           TCsvDelimiterChoice delimiter, const std::optional<QString>& headerAfter) {
    Path = path;
    Headers.clear();
    HeaderLine = 0;
    FirstDataLine = 1;
    if (Reader.LoadFile(path, encoding, delimiter) != 0)
        return TLoadResult::CannotOpen;
    const auto& lines = Reader.Lines;
    if (headerAfter) {
        const QString marker = headerAfter->trimmed();
        bool found = false;
        for (std::size_t i = 0; i < lines.size() && !found; ++i)
            if (Reader.GetField(lines[i].Text, 0).trimmed().compare(marker, Qt::CaseInsensitive) == 0) {
                HeaderLine = static_cast<int>(i) + 1;
                found = true;
            }
        if (!found)
            return TLoadResult::NoHeaderMarker;
    } else if (lines.size() >= 2 && Reader.FieldCount(lines[1].Text) > Reader.FieldCount(lines[0].Text)) {
        HeaderLine = 1;
    }
    FirstDataLine = HeaderLine + 1;
    if (static_cast<int>(lines.size()) <= HeaderLine)
        return TLoadResult::NoFlights;
    Headers = Reader.SplitFields(lines[static_cast<std::size_t>(HeaderLine)].Text);
    if (static_cast<int>(lines.size()) < 2 || static_cast<int>(lines.size()) <= FirstDataLine)
        return TLoadResult::NoFlights;
    return TLoadResult::Ok;
}

// ---------------------------------------------------------------------------
// Checks

std::vector<TImportCheck> ValidateAssignments(const TImportOptions& options) {
    std::vector<TImportCheck> checks;
    auto add = [&](MessageKind kind, const char* text) { checks.push_back({kind, QString::fromUtf8(text)}); };
    if (!options.Assigned(itDate))
        add(MessageKind::Warning, importmsg::NoDateColumn);
    if (options.DateFormat == TDateFormat::None)
        add(MessageKind::Warning, importmsg::NoDateFormat);
    if (!options.Assigned(itRegistration))
        add(MessageKind::Warning, importmsg::NoRegistrationColumn);
    if (checks.empty() && options.CalculateTakeOffsAndLandings) {
        if (options.TimeMode == TTimeMode::Durations)
            add(MessageKind::Error, importmsg::TakeOffsWithoutTimes);
        else if (!options.Assigned(itOffBlocks) || !options.Assigned(itOnBlocks))
            add(MessageKind::Error, importmsg::TakeOffsWithoutColumns);
    }
    return checks;
}

// ---------------------------------------------------------------------------
// The run

namespace {

QString Key(const QString& text) {
    return text.toCaseFolded();
}

std::string Bytes(const QString& text) {
    return EncodeWindows1252(text).value_or(std::string());
}

// Every character of the text that Windows-1252 cannot store, once each.
QString UnstorableCharacters(const QString& text) {
    QString bad;
    for (const char32_t u : text.toUcs4()) {
        const QString ch = QString::fromUcs4(&u, 1);
        if (!EncodeWindows1252(ch) && !bad.contains(ch))
            bad.append(ch);
    }
    return bad;
}

struct TAirportFound {
    bool Found = false;
    TAirport Airport;
};

class ELineSkipped {};

} // namespace

struct TFlightImport::TRun {
    TFlightImport& Owner;
    const TImportFile& File;
    const TImportOptions& Options;
    TImportResult Result;
    QStringList Fields;
    QHash<QString, std::int32_t> Types, Aircraft, Pilots, Categories, Hocs;
    QHash<QString, TAirportFound> Airports;

    TDataModule1& Dm() { return Owner.dm_; }

    QString Field(int column) const {
        return column >= 0 && column < Fields.size() ? Fields[column] : QString();
    }
    QString Field(TImportTarget target) const { return Field(Options.Columns[target]); }
    bool Assigned(TImportTarget target) const { return Options.Assigned(target); }

    // A lookup text: trimmed and cut to the size of the field it names.
    static QString LookupText(const QString& text, const udb::TField& field) {
        QString t = text.trimmed();
        if (field.Size() > 0 && t.size() > field.Size())
            t = t.left(field.Size()).trimmed();
        return t;
    }

    void Warn(const char* text) { Owner.prompt_.ShowMessage(MessageKind::Warning, QString::fromUtf8(text)); }
    [[noreturn]] void Skip(const QString& problem) {
        CurrentProblem = problem;
        throw ELineSkipped();
    }
    QString CurrentProblem;

    void LoadKeys(udb::TUdbTable& table, const char* textField, const char* keyField,
                  QHash<QString, std::int32_t>& into) {
        table.CheckBrowseMode();
        udb::TField& text = table.FieldByName(textField);
        udb::TField& key = table.FieldByName(keyField);
        for (table.First(); !table.Eof(); table.Next()) {
            if (text.IsNull())
                continue;
            const QString k = Key(DecodeWindows1252(text.AsString()).trimmed());
            if (!into.contains(k))
                into.insert(k, key.AsInteger());
        }
    }

    std::int32_t PostNew(udb::TUdbTable& table, const char* keyField, const std::function<void()>& set) {
        table.CheckBrowseMode();
        table.Append();
        try {
            set();
            table.Post();
        } catch (...) {
            if (table.State() != udb::dsBrowse)
                table.Cancel();
            throw;
        }
        return table.FieldByName(keyField).AsInteger();
    }

    // ---- type step ----
    void TypeStep() {
        udb::TUdbTable& types = Dm().TableAircraftTypes;
        const QString typeText = LookupText(Field(itAircraftType), types.FieldByName("Aircraft_ICAO_Type"));
        if (typeText.isEmpty())
            return;
        auto found = Types.constFind(Key(typeText));
        std::int32_t typeId = 0;
        if (found != Types.constEnd()) {
            typeId = *found;
        } else {
            const auto added = Owner.editors_.AddAircraftType(typeText);
            if (!added) {
                Warn(importmsg::TypeDeclined);
                Skip(QString::fromUtf8(importmsg::TypeMissing) + typeText);
            }
            typeId = *added;
            Types.insert(Key(typeText), typeId);
        }
        udb::TUdbTable& aircraft = Dm().TableAircraft;
        const QString registration =
            LookupText(Field(itRegistration), aircraft.FieldByName("Aircraft_Registration"));
        if (registration.isEmpty() || Aircraft.contains(Key(registration)))
            return;
        const std::int32_t id = PostNew(aircraft, "Aircraft_ID", [&] {
            aircraft.FieldByName("Aircraft_Registration").SetAsString(Bytes(registration));
            aircraft.FieldByName("Aircraft_Type_ID").SetAsInteger(typeId);
            aircraft.FieldByName("Visible").SetAsBoolean(true);
        });
        Aircraft.insert(Key(registration), id);
    }

    // ---- airport step ----
    const TAirportFound& LookUpAirport(const QString& text) {
        auto it = Airports.find(text);
        if (it == Airports.end()) {
            TAirportFound found;
            found.Found = Dm().LocateAirport(text);
            if (found.Found)
                found.Airport = Dm().Airports().CurrentAirport();
            it = Airports.insert(text, found);
        }
        return *it;
    }

    void AirportStep(bool departure) {
        const QString text = Field(departure ? itDeparture : itDestination).trimmed();
        if (text.isEmpty())
            Skip(QString::fromUtf8(departure ? importmsg::DepartureEmpty : importmsg::DestinationEmpty));
        const TAirportFound& found = LookUpAirport(text);
        if (found.Found) {
            const TAirport& a = found.Airport;
            const bool valid = a.WGS_DLAT && a.WGS_DLON && !(*a.WGS_DLAT == 0.0 && *a.WGS_DLON == 0.0);
            if (valid)
                return;
            Warn(departure ? importmsg::DepartureNoCoordinates : importmsg::DestinationNoCoordinates);
            const bool ok = Owner.editors_.EditAirport(text);
            Airports.remove(text);
            if (!ok) {
                Warn(importmsg::AirportEditCancelled);
                Skip(QString::fromUtf8(departure ? importmsg::DeparturePositionInvalid
                                                 : importmsg::DestinationPositionInvalid));
            }
            return;
        }
        const bool ok = Owner.editors_.AddAirport(text);
        Airports.remove(text);
        if (!ok) {
            Warn(departure ? importmsg::DepartureDeclined : importmsg::DestinationDeclined);
            Skip(QString::fromUtf8(departure ? importmsg::DepartureMissing : importmsg::DestinationMissing));
        }
    }

    // ---- flight step ----
    struct TDuration {
        bool Set = false;
        double Hours = 0.0, Clock = 0.0;
    };
    TDuration ReadDuration(TImportTarget target) {
        TDuration d;
        if (!Assigned(target))
            return d;
        const QString text = Field(target).trimmed();
        if (text.isEmpty())
            return d;
        d.Set = true;
        d.Hours = ParseDurationHours(text, Owner.settings_.StoreDecimalDigits);
        d.Clock = ParseDurationClock(text);
        return d;
    }

    std::int32_t CrewMember(const QString& fieldText, bool p1) {
        udb::TUdbTable& pilots = Dm().TablePilots;
        const QString name = LookupText(fieldText, pilots.FieldByName("Name"));
        if (name.isEmpty())
            return 0;
        const auto found = Pilots.constFind(Key(name));
        if (found != Pilots.constEnd())
            return *found;
        const std::int32_t id = PostNew(pilots, "PilotID", [&] {
            pilots.FieldByName("Name").SetAsString(Bytes(name));
            pilots.FieldByName("Visible").SetAsBoolean(true);
            pilots.FieldByName("P1").SetAsBoolean(p1);
            pilots.FieldByName("P2").SetAsBoolean(!p1);
        });
        Pilots.insert(Key(name), id);
        return id;
    }

    std::int32_t Capacity(const QString& name, bool create) {
        udb::TUdbTable& hoc = Dm().TableHOC;
        const QString text = LookupText(name, hoc.FieldByName("HOC"));
        if (text.isEmpty())
            return 0;
        const auto found = Hocs.constFind(Key(text));
        if (found != Hocs.constEnd())
            return *found;
        if (!create)
            Skip(QString::fromUtf8(importmsg::CapacityMissing) + text);
        const std::int32_t id = PostNew(hoc, "HOC_ID", [&] {
            hoc.FieldByName("HOC").SetAsString(Bytes(text));
            hoc.FieldByName("LOGASPIC").SetAsBoolean(false);
            hoc.FieldByName("LOGASDUAL").SetAsBoolean(false);
            hoc.FieldByName("LOGASCOPILOT").SetAsBoolean(false);
            hoc.FieldByName("LOGASINSTRUCTOR").SetAsBoolean(false);
            hoc.FieldByName("minutesToSubtract").SetAsInteger(0);
            hoc.FieldByName("timeFactor").SetAsFloat(1.0);
        });
        Hocs.insert(Key(text), id);
        return id;
    }

    std::int32_t Category(const QString& fieldText) {
        udb::TUdbTable& categories = Dm().TableFlightCategories;
        const QString text = LookupText(fieldText, categories.FieldByName("FLIGHT_CATEGORY_DESCRIPTION"));
        if (text.isEmpty())
            return 0;
        const auto found = Categories.constFind(Key(text));
        if (found != Categories.constEnd())
            return *found;
        const std::int32_t id = PostNew(categories, "FLIGHT_CATEGORY_ID", [&] {
            categories.FieldByName("FLIGHT_CATEGORY_DESCRIPTION").SetAsString(Bytes(text));
        });
        Categories.insert(Key(text), id);
        return id;
    }

    void ImportLine() {
        TTimeCalc& calc = Owner.calc_;
        const int digits = Owner.settings_.StoreDecimalDigits;
        // Date and range.
        const QString dateText = Field(itDate);
        const auto date = ParseImportDate(dateText, Options.DateFormat);
        if (!date)
            Skip(QString::fromUtf8(importmsg::BadDate) + dateText);
        calc.SetDate(*date);
        if ((Options.SkipAfter && *date > *Options.SkipAfter) || (Options.SkipBefore && *date < *Options.SkipBefore))
            Skip(QString::fromUtf8(importmsg::OutsideRange));
        if (*date == 0.0)
            Skip(QString::fromUtf8(importmsg::NoDate));
        // Aircraft.
        const QString registration =
            LookupText(Field(itRegistration), Dm().TableAircraft.FieldByName("Aircraft_Registration"));
        const auto aircraft = Aircraft.constFind(Key(registration));
        if (registration.isEmpty() || aircraft == Aircraft.constEnd())
            Skip(QString::fromUtf8(importmsg::RegistrationMissing) + registration);
        // Airports.
        const TAirportFound fromCopy =
            Assigned(itDeparture) ? LookUpAirport(Field(itDeparture).trimmed()) : TAirportFound{};
        const TAirportFound toCopy =
            Assigned(itDestination) ? LookUpAirport(Field(itDestination).trimmed()) : TAirportFound{};
        // Capacity.
        std::int32_t hocId = 0;
        if (Options.CapacityFromColumn) {
            if (Assigned(itCapacity))
                hocId = Capacity(Field(itCapacity), true);
        } else {
            const QString name = DeduceCapacity(Options, Fields, digits);
            hocId = Capacity(name, false);
            if (hocId == 0)
                Skip(QString::fromUtf8(importmsg::CapacityMissing) + name);
        }
        // Times and positions.
        std::optional<double> off, on;
        if (Assigned(itOffBlocks))
            off = ParseBlockTime(Field(itOffBlocks));
        if (Assigned(itOnBlocks))
            on = ParseBlockTime(Field(itOnBlocks));
        if (off)
            calc.SetTime1(*off);
        if (on)
            calc.SetTime2(*on);
        auto hasPosition = [](const TAirportFound& a) {
            return a.Found && a.Airport.WGS_DLAT && a.Airport.WGS_DLON;
        };
        const bool fromKnown = hasPosition(fromCopy), toKnown = hasPosition(toCopy);
        if (fromKnown) {
            calc.SetLat1(*fromCopy.Airport.WGS_DLAT);
            calc.SetLon1(*fromCopy.Airport.WGS_DLON);
        }
        if (toKnown) {
            calc.SetLat2(*toCopy.Airport.WGS_DLAT);
            calc.SetLon2(*toCopy.Airport.WGS_DLON);
        }
        std::optional<std::int32_t> distance;
        if (fromKnown && toKnown)
            distance = KmToNauticalMiles(GreatCircleKm(*fromCopy.Airport.WGS_DLAT, *fromCopy.Airport.WGS_DLON,
                                                       *toCopy.Airport.WGS_DLAT, *toCopy.Airport.WGS_DLON));
        TDuration duration, day, night;
        bool storeBlocks = false;
        if (Options.TimeMode == TTimeMode::Calculate) {
            storeBlocks = true;
            if (off && on) {
                duration = {true, calc.Duration(), calc.DurationHM()};
                if (fromKnown && toKnown) {
                    day = {true, calc.Day(), calc.DayHM()};
                    night = {true, calc.Night(), calc.NightHM()};
                }
            }
        } else {
            storeBlocks = Options.TimeMode == TTimeMode::Combined;
            duration = ReadDuration(itDuration);
            day = ReadDuration(itDay);
            night = ReadDuration(itNight);
        }
        const TDuration ifr = ReadDuration(itIFR);
        std::optional<std::array<int, 4>> counts; // day T/O, night T/O, day ldg, night ldg
        if (!Options.CalculateTakeOffsAndLandings) {
            auto count = [&](TImportTarget t) { return Assigned(t) ? ParseWholeNumber(Field(t)).value_or(0) : 0; };
            counts = std::array<int, 4>{count(itDayTakeOffs), count(itNightTakeOffs), count(itDayLandings),
                                        count(itNightLandings)};
        } else if (off && on && fromKnown && toKnown) {
            const bool dayTakeOff = calc.DayPos1Time1(), dayLanding = calc.DayPos2Time2();
            counts = std::array<int, 4>{dayTakeOff ? 1 : 0, dayTakeOff ? 0 : 1, dayLanding ? 1 : 0,
                                        dayLanding ? 0 : 1};
        }
        // Crew and category (created only for lines that get this far).
        const std::int32_t p1 = Assigned(itPilotInCommand) ? CrewMember(Field(itPilotInCommand), true) : 0;
        const std::int32_t p2 = Assigned(itCoPilot) ? CrewMember(Field(itCoPilot), false) : 0;
        const std::int32_t category = Assigned(itFlightCategory) ? Category(Field(itFlightCategory)) : 0;

        // The record.
        udb::TUdbTable& t = Dm().TableFlights;
        t.Append();
        try {
            auto setInt = [&](const char* name, std::int32_t v) { t.FieldByName(name).SetAsInteger(v); };
            auto setText = [&](const char* name, const QString& text) {
                udb::TField& f = t.FieldByName(name);
                QString v = text;
                if (f.Size() > 0 && v.size() > f.Size())
                    v = v.left(f.Size());
                if (v.isEmpty())
                    f.Clear();
                else
                    f.SetAsString(Bytes(v));
            };
            auto setDuration = [&](const char* name, const char* hmName, const TDuration& d) {
                if (!d.Set)
                    return;
                t.FieldByName(name).SetAsFloat(d.Hours);
                t.FieldByName(hmName).SetAsDateTime(d.Clock);
            };
            setInt("Aircraft_ID", *aircraft);
            if (hocId)
                setInt("HOC_ID", hocId);
            if (p1)
                setInt("P1_ID", p1);
            if (p2)
                setInt("P2_ID", p2);
            if (category)
                setInt("Flight_Category_ID", category);
            t.FieldByName("Date_Of_Flight").SetAsDateTime(*date);
            if (storeBlocks && off)
                t.FieldByName("Off_Blocks").SetAsDateTime(*off);
            if (storeBlocks && on)
                t.FieldByName("On_Blocks").SetAsDateTime(*on);
            auto setAirport = [&](const TAirportFound* a, TImportTarget target, const char* code, const char* iata) {
                if (!a || !a->Found)
                    return;
                setText(code, a->Airport.ICAO.trimmed().isEmpty() ? Field(target).trimmed() : a->Airport.ICAO);
                setText(iata, a->Airport.IATA.trimmed().isEmpty() ? QStringLiteral("---") : a->Airport.IATA);
            };
            setAirport(&fromCopy, itDeparture, "Departure", "Departure_IATA");
            setAirport(&toCopy, itDestination, "Destination", "Destination_IATA");
            setDuration("Duration", "DurationHM", duration);
            setDuration("DuringDay", "DuringDayHM", day);
            setDuration("DuringNight", "DuringNightHM", night);
            setDuration("INS", "INSHM", ifr);
            if (distance)
                setInt("GC_Dist_NM", *distance);
            if (counts) {
                setInt("DayTakeOffs", (*counts)[0]);
                setInt("NightTakeOffs", (*counts)[1]);
                setInt("DayLandings", (*counts)[2]);
                setInt("NightLandings", (*counts)[3]);
            }
            if (Assigned(itRemarks)) {
                const QString remarks = Field(itRemarks);
                if (remarks.isEmpty())
                    t.FieldByName("Remarks").Clear();
                else
                    t.FieldByName("Remarks").SetAsString(Bytes(remarks));
            }
            auto approach = [&](TImportTarget target, const char* count, const char* type, int typeId) {
                if (!Assigned(target))
                    return;
                const auto n = ParseWholeNumber(Field(target));
                setInt(count, n.value_or(0));
                if (n)
                    setInt(type, typeId);
            };
            approach(itPrecisionApproaches, "App1_Count", "App1_Type_ID", 1);
            approach(itNonPrecisionApproaches, "App2_Count", "App2_Type_ID", 2);
            if (Assigned(itAutoLand))
                t.FieldByName("AutoLand").SetAsBoolean(ParseYesNo(Field(itAutoLand)));
            for (int i = 0; i < 4; ++i) {
                const char* name = kOwnFieldNames[i];
                if (const int c = Options.OwnFields[i]; c >= 0) {
                    const QString text = Field(c);
                    t.FieldByName(name).SetAsFloat(ParseDurationHours(text, digits));
                    t.FieldByName(QByteArray(name).append("HM").constData())
                        .SetAsDateTime(ParseDurationClock(text));
                }
                if (const int c = Options.OwnFields[4 + i]; c >= 0)
                    t.FieldByName(kOwnFieldNames[4 + i]).SetAsBoolean(ParseYesNo(Field(c)));
                if (const int c = Options.OwnFields[8 + i]; c >= 0)
                    if (const auto n = ParseWholeNumber(Field(c)))
                        setInt(kOwnFieldNames[8 + i], *n);
                if (const int c = Options.OwnFields[12 + i]; c >= 0)
                    if (const auto v = ParseDecimalNumber(Field(c)))
                        t.FieldByName(kOwnFieldNames[12 + i]).SetAsFloat(*v);
            }
            t.Post();
        } catch (...) {
            if (t.State() != udb::dsBrowse)
                t.Cancel();
            throw;
        }
    }

    void Line(std::size_t index) {
        const TCsvLine& line = File.Reader.Lines[index];
        Fields = File.Reader.SplitFields(line.Text);
        if (line.QuoteOpen || (line.Joined && Fields.size() > File.Headers.size()))
            Skip(QString::fromUtf8(importmsg::UnmatchedQuote));
        if (File.Reader.EncodingName != QLatin1String("windows-1252")) {
            const QString bad = UnstorableCharacters(line.Text);
            if (!bad.isEmpty())
                Skip(QString::fromUtf8(importmsg::CannotStoreCharacters) + bad);
        }
        if (Assigned(itAircraftType))
            TypeStep();
        if (Assigned(itDeparture))
            AirportStep(true);
        if (Assigned(itDestination))
            AirportStep(false);
        ImportLine();
    }
};

TFlightImport::TFlightImport(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt,
                             TImportEditors& editors)
    : dm_(dm), calc_(calc), settings_(settings), prompt_(prompt), editors_(editors) {}

TImportResult TFlightImport::Run(const TImportFile& file, const TImportOptions& options) {
    TRun run{*this, file, options, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    ApplyDaylightSettings(calc_, settings_);
    calc_.SetDecimalDigits(settings_.StoreDecimalDigits);
    calc_.SetTimeCorrectionMinutesToSubtract(0);
    calc_.SetTimeCorrectionFactor(1.0);

    udb::TUdbDataBase& db = dm_.UdbDatabaseMain;
    udb::TUdbTable& flights = dm_.TableFlights;
    const bool suppressed = dm_.SuppressGridRefresh;
    dm_.SuppressGridRefresh = true;
    flights.DisableControls();
    const QString caption = QString::fromUtf8(importmsg::ImportingFlights);
    const qint64 maximum = file.LineCount() - 1;
    try {
        flights.CheckBrowseMode();
        db.StartTransaction();
        run.LoadKeys(dm_.TableAircraftTypes, "Aircraft_ICAO_Type", "Aircraft_Type_ID", run.Types);
        run.LoadKeys(dm_.TableAircraft, "Aircraft_Registration", "Aircraft_ID", run.Aircraft);
        run.LoadKeys(dm_.TablePilots, "Name", "PilotID", run.Pilots);
        run.LoadKeys(dm_.TableFlightCategories, "FLIGHT_CATEGORY_DESCRIPTION", "FLIGHT_CATEGORY_ID", run.Categories);
        run.LoadKeys(dm_.TableHOC, "HOC", "HOC_ID", run.Hocs);
        prompt_.ReportProgress(file.FirstDataLine, maximum, caption);
        for (int i = file.FirstDataLine; i < file.LineCount(); ++i) {
            try {
                run.Line(static_cast<std::size_t>(i));
                ++run.Result.Imported;
            } catch (const ELineSkipped&) {
                const TCsvLine& line = file.Reader.Lines[static_cast<std::size_t>(i)];
                run.Result.Skipped.push_back({i, line.FileLine, line.Text, run.CurrentProblem});
            }
            if ((i + 1) % 64 == 0 || i + 1 == file.LineCount())
                prompt_.ReportProgress(i + 1, maximum, caption);
            if (i + 1 < file.LineCount() && prompt_.CancelRequested()) {
                run.Result.Cancelled = true;
                break;
            }
        }
        db.Commit();
    } catch (const std::exception& e) {
        try {
            if (flights.State() != udb::dsBrowse)
                flights.Cancel();
            if (db.InTransaction())
                db.Rollback();
        } catch (...) {
        }
        run.Result.Failed = true;
        run.Result.Error = QString::fromUtf8(e.what());
        run.Result.Imported = 0;
        // The memory tables mirrored rows the rollback took back.
        try {
            dm_.ReloadMemoryTables();
        } catch (...) {
        }
        prompt_.ShowMessage(MessageKind::Error, QString::fromUtf8(importmsg::ImportFailed).arg(run.Result.Error));
    }
    flights.EnableControls();
    dm_.SuppressGridRefresh = suppressed;
    dm_.RefreshFlightsGrid();
    return run.Result;
}

bool SaveSkippedLines(const TImportFile& file, const TImportResult& result, const QString& path, QString* error) {
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QByteArray bytes = file.Reader.ByteOrderMark;
    bytes.append(file.Reader.RawLine(static_cast<std::size_t>(file.HeaderLine)));
    for (const TSkippedLine& s : result.Skipped)
        bytes.append(file.Reader.RawLine(static_cast<std::size_t>(s.LineIndex)));
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace skylore
