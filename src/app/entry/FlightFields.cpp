#include "FlightFields.h"

#include "FlightEntryMessages.h"
#include "Windows1252.h"
#include "DbDataSet.h"
#include "DbField.h"

#include <cmath>

namespace skylore {

const char* const kTimeFieldColumns[kTimeFieldCount] = {"Duration", "DuringDay", "DuringNight", "INS",
                                                        "User1",    "User2",     "User3",       "User4"};
const char* const kTimeFieldHMColumns[kTimeFieldCount] = {"DurationHM", "DuringDayHM", "DuringNightHM",
                                                          "INSHM",      "User1HM",     "User2HM",
                                                          "User3HM",    "User4HM"};

namespace {

const char* const kUserBool[] = {"User1Bool", "User2Bool", "User3Bool", "User4Bool"};
const char* const kUserInt[] = {"User1Int", "User2Int", "User3Int", "User4Int"};
const char* const kUserDouble[] = {"User1Double", "User2Double", "User3Double", "User4Double"};

QString Text(const udb::TField& field) {
    return field.IsNull() ? QString() : DecodeWindows1252(field.AsString());
}

// Writes a text as the log stores it; empty text is null.
void WriteText(udb::TField& field, const QString& text, const char* what) {
    if (text.isEmpty()) {
        field.Clear();
        return;
    }
    const auto bytes = EncodeWindows1252(text);
    if (!bytes)
        throw EFlightEntryError(QString::fromUtf8(entrymsg::NoWindows1252Form).arg(QString::fromUtf8(what), text));
    if (field.Size() > 0 && bytes->size() > static_cast<std::size_t>(field.Size()))
        throw EFlightEntryError(
            QString::fromUtf8(entrymsg::TextTooLong).arg(QString::fromUtf8(what), text).arg(field.Size()));
    field.SetAsString(*bytes);
}

} // namespace

void TFlightFields::LoadFromRecord(const udb::TDataSet& t) {
    auto integer = [&](const char* name) { return t.FieldByName(name).AsInteger(); };
    auto number = [&](const char* name) { return t.FieldByName(name).AsFloat(); };
    auto dateTime = [&](const char* name) { return t.FieldByName(name).AsDateTime(); };
    const udb::TField& key = t.FieldByName("Flight_ID");
    FlightID = key.IsNull() ? 0 : key.AsInteger();
    AircraftID = integer("Aircraft_ID");
    Aircraft = nullptr;
    HocID = integer("HOC_ID");
    CategoryID = integer("Flight_Category_ID");
    Departure = Text(t.FieldByName("Departure")).trimmed();
    Destination = Text(t.FieldByName("Destination")).trimmed();
    DepartureIATA = Text(t.FieldByName("Departure_IATA"));
    DestinationIATA = Text(t.FieldByName("Destination_IATA"));
    Date = std::floor(dateTime("Date_Of_Flight"));
    OffBlocks = dateTime("Off_Blocks");
    OnBlocks = dateTime("On_Blocks");
    P1ID = integer("P1_ID");
    P2ID = integer("P2_ID");
    DepartureEnd = {};
    DestinationEnd = {};
    Distance = integer("GC_Dist_NM");
    Remarks = Text(t.FieldByName("Remarks"));
    for (int i = 0; i < kTimeFieldCount; ++i)
        Times[i] = {number(kTimeFieldColumns[i]), dateTime(kTimeFieldHMColumns[i])};
    for (int i = 0; i < 4; ++i) {
        UserBool[i] = t.FieldByName(kUserBool[i]).AsBoolean();
        UserInt[i] = integer(kUserInt[i]);
        UserDouble[i] = number(kUserDouble[i]);
    }
    DayTakeOffs = integer("DayTakeOffs");
    NightTakeOffs = integer("NightTakeOffs");
    DayLandings = integer("DayLandings");
    NightLandings = integer("NightLandings");
    App1Type = integer("App1_Type_ID");
    App2Type = integer("App2_Type_ID");
    App1Count = integer("App1_Count");
    App2Count = integer("App2_Count");
    TakeOffByDay = LandingByDay = false;
    AutoLand = t.FieldByName("AutoLand").AsBoolean();
}

void TFlightFields::WriteToRecord(udb::TDataSet& t) const {
    auto setInteger = [&](const char* name, std::int32_t v) { t.FieldByName(name).SetAsInteger(v); };
    auto setNumber = [&](const char* name, double v) { t.FieldByName(name).SetAsFloat(v); };
    auto setDateTime = [&](const char* name, double v) { t.FieldByName(name).SetAsDateTime(v); };
    setInteger("Aircraft_ID", AircraftID);
    setInteger("HOC_ID", HocID);
    setInteger("P1_ID", P1ID);
    setInteger("P2_ID", P2ID);
    setInteger("Flight_Category_ID", CategoryID);
    setDateTime("Date_Of_Flight", Date);
    setDateTime("Off_Blocks", OffBlocks);
    setDateTime("On_Blocks", OnBlocks);
    WriteText(t.FieldByName("Departure"), Departure, "departure");
    WriteText(t.FieldByName("Destination"), Destination, "destination");
    WriteText(t.FieldByName("Departure_IATA"), DepartureIATA, "departure IATA code");
    WriteText(t.FieldByName("Destination_IATA"), DestinationIATA, "destination IATA code");
    for (int i = 0; i < kTimeFieldCount; ++i) {
        setNumber(kTimeFieldColumns[i], Times[i].Decimal);
        setDateTime(kTimeFieldHMColumns[i], Times[i].HM);
    }
    WriteText(t.FieldByName("Remarks"), Remarks, "remarks");
    setInteger("App1_Count", App1Count);
    setInteger("App2_Count", App2Count);
    setInteger("DayTakeOffs", DayTakeOffs);
    setInteger("DayLandings", DayLandings);
    setInteger("NightTakeOffs", NightTakeOffs);
    setInteger("NightLandings", NightLandings);
    setInteger("GC_Dist_NM", Distance);
    t.FieldByName("AutoLand").SetAsBoolean(AutoLand);
    for (int i = 0; i < 4; ++i) {
        t.FieldByName(kUserBool[i]).SetAsBoolean(UserBool[i]);
        setNumber(kUserDouble[i], UserDouble[i]);
        setInteger(kUserInt[i], UserInt[i]);
    }
    setInteger("App1_Type_ID", App1Type);
    setInteger("App2_Type_ID", App2Type);
}

} // namespace skylore
