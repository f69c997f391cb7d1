#include "SimSessionGrids.h"

#include "DM.h"
#include "MemTables.h"
#include "TimeHelpers.h"
#include "Windows1252.h"
#include "udbUdbTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace skylore {

namespace {

constexpr const char* kLayoutFormat = "skylore-session-grid-layout";

// A read-only cursor of its own on a table of the open log.
class TCursor {
public:
    TCursor(TDataModule1& dm, const char* tableName) {
        table_.SetDataBase(&dm.UdbDatabaseMain);
        table_.SetTableName(tableName);
        table_.SetReadOnly(true);
        table_.Open();
    }
    ~TCursor() {
        try {
            table_.Close();
        } catch (...) {
        }
    }
    udb::TUdbTable& Table() { return table_; }
    udb::TField& operator()(const char* name) { return table_.FieldByName(name); }

private:
    udb::TUdbTable table_;
};

QString Text(udb::TField& f) {
    return f.IsNull() ? QString() : DecodeWindows1252(f.AsString());
}

bool Flag(udb::TField& f) {
    return !f.IsNull() && f.AsBoolean();
}

double DateOf(udb::TField& f) {
    return f.IsNull() ? 0 : std::floor(f.AsDateTime());
}

std::optional<double> Optional(udb::TField& f) {
    if (f.IsNull())
        return std::nullopt;
    return f.AsDateTime();
}

std::int32_t Key(udb::TField& f) {
    return f.IsNull() ? 0 : f.AsInteger();
}

std::map<std::int32_t, QString> SessionTypes(TDataModule1& dm) {
    std::map<std::int32_t, QString> types;
    TCursor c(dm, "Sim_Session_Types");
    for (c.Table().First(); !c.Table().Eof(); c.Table().Next())
        types[c("ID").AsInteger()] = Text(c("Session_Type"));
    return types;
}

QString Named(const std::map<std::int32_t, QString>& names, std::int32_t id) {
    const auto it = names.find(id);
    return it == names.end() ? QString() : it->second;
}

QVariant TextCell(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant OptionalCell(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant DateCell(double date) {
    return date == 0 ? QVariant() : QVariant(date);
}

} // namespace

bool SessionListedBefore(double dateA, std::optional<double> startA, std::int32_t idA, double dateB,
                         std::optional<double> startB, std::int32_t idB) {
    // No date (0) comes before every date.
    const double keyA = dateA == 0 ? -std::numeric_limits<double>::infinity() : dateA;
    const double keyB = dateB == 0 ? -std::numeric_limits<double>::infinity() : dateB;
    if (keyA != keyB)
        return keyA < keyB;
    const double a = startA.value_or(-1.0), b = startB.value_or(-1.0);
    if (a != b)
        return a < b;
    return idA < idB;
}

std::vector<TTraineeSessionRow> ReadTraineeSessions(TDataModule1& dm) {
    std::vector<TTraineeSessionRow> rows;
    if (!dm.DatabaseOpen)
        return rows;
    const auto types = SessionTypes(dm);
    auto pilot = [&dm](std::int32_t id) { return PilotName(dm, id).value_or(QString()); };
    TCursor c(dm, "Sim_Sessions");
    for (c.Table().First(); !c.Table().Eof(); c.Table().Next()) {
        TTraineeSessionRow r;
        r.Id = c("Sim_Session_ID").AsInteger();
        r.Date = DateOf(c("Sim_Session_Date"));
        r.Start = Optional(c("Time_in"));
        r.Finish = Optional(c("Time_Out"));
        if (!c("Sim_Session_Duration").IsNull())
            r.Duration = c("Sim_Session_Duration").AsFloat();
        r.DurationHM = Optional(c("Sim_Session_Duration_HM"));
        r.Simulator = SimulatorCode(dm, Key(c("Sim_Session_Simulator_ID"))).value_or(QString());
        r.SessionType = Named(types, Key(c("Session_Type")));
        r.Expires = Flag(c("Sim_Session_Expires"));
        // A session that does not expire has no expiry date to show.
        r.ExpiryDate = r.Expires ? DateOf(c("Sim_Session_ExpiryDate")) : 0;
        r.Practice = Text(c("Sim_Session_Practice"));
        r.Remarks = Text(c("Sim_Session_Remarks"));
        r.P1 = pilot(Key(c("P1_ID")));
        r.P2 = pilot(Key(c("P2_ID")));
        r.Trainer = pilot(Key(c("TRAINER_ID")));
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end(), [](const TTraineeSessionRow& a, const TTraineeSessionRow& b) {
        return SessionListedBefore(a.Date, a.Start, a.Id, b.Date, b.Start, b.Id);
    });
    return rows;
}

std::vector<TTrainerSessionRow> ReadTrainerSessions(TDataModule1& dm) {
    std::vector<TTrainerSessionRow> rows;
    if (!dm.DatabaseOpen)
        return rows;
    const auto types = SessionTypes(dm);
    TCursor c(dm, "Sim_Sessions_Trainer");
    for (c.Table().First(); !c.Table().Eof(); c.Table().Next()) {
        TTrainerSessionRow r;
        r.Id = c("ID").AsInteger();
        r.Date = DateOf(c("Date"));
        r.Simulator = SimulatorCode(dm, Key(c("Simulator_ID"))).value_or(QString());
        r.Location = Text(c("Location"));
        auto seat = [&](const std::string& p, TTraineeOfSession& t) {
            t.Name = PilotName(dm, Key(c((p + "_ID").c_str()))).value_or(QString());
            t.SessionType = Named(types, Key(c((p + "_Session_Type").c_str())));
            t.LicenceSigned = Flag(c((p + "_Licence_Signed").c_str()));
            t.Pass = Flag(c((p + "_Pass").c_str()));
        };
        seat("P1", r.P1);
        seat("P2", r.P2);
        rows.push_back(std::move(r));
    }
    std::sort(rows.begin(), rows.end(), [](const TTrainerSessionRow& a, const TTrainerSessionRow& b) {
        return SessionListedBefore(a.Date, std::nullopt, a.Id, b.Date, std::nullopt, b.Id);
    });
    return rows;
}

// ---------------------------------------------------------------------------

const std::vector<QString>& TraineeGridBands() {
    static const std::vector<QString> bands = {QStringLiteral("Dates and Times"), QStringLiteral("Session"),
                                               QStringLiteral("Crew")};
    return bands;
}

const std::vector<TSessionColumn>& TraineeGridColumns() {
    using D = TCellDisplay;
    static const std::vector<TSessionColumn> columns = {
        {QStringLiteral("Date"), QStringLiteral("Date"), 0, D::Date},
        {QStringLiteral("Simulator"), QStringLiteral("Simulator"), 1, D::Plain},
        {QStringLiteral("Duration"), QStringLiteral("Duration"), 0, D::Plain},
        {QStringLiteral("DurationHM"), QStringLiteral("Duration"), 0, D::HoursMinutes},
        {QStringLiteral("ExpiryDate"), QStringLiteral("Expiry Date"), 0, D::Date},
        {QStringLiteral("Practice"), QStringLiteral("Practice"), 1, D::Plain},
        {QStringLiteral("Remarks"), QStringLiteral("Remarks"), 1, D::Plain},
        {QStringLiteral("SessionType"), QStringLiteral("Type of session"), 1, D::Plain},
        {QStringLiteral("Start"), QStringLiteral("Start"), 0, D::HoursMinutes, true},
        {QStringLiteral("Finish"), QStringLiteral("Finish"), 0, D::HoursMinutes, true},
        {QStringLiteral("P1"), QStringLiteral("P1"), 2, D::Plain},
        {QStringLiteral("P2"), QStringLiteral("P2"), 2, D::Plain},
        {QStringLiteral("Trainer"), QStringLiteral("TRI/TRE"), 2, D::Plain},
    };
    return columns;
}

const std::vector<QString>& TrainerGridBands() {
    static const std::vector<QString> bands = {QStringLiteral("General"), QStringLiteral("P1"),
                                               QStringLiteral("P2")};
    return bands;
}

const std::vector<TSessionColumn>& TrainerGridColumns() {
    using D = TCellDisplay;
    static const std::vector<TSessionColumn> columns = {
        {QStringLiteral("Date"), QStringLiteral("Date"), 0, D::Date},
        {QStringLiteral("Simulator"), QStringLiteral("Simulator"), 0, D::Plain},
        {QStringLiteral("Location"), QStringLiteral("Location"), 0, D::Plain},
        {QStringLiteral("P1Name"), QStringLiteral("Name"), 1, D::Plain},
        {QStringLiteral("P1SessionType"), QStringLiteral("Session Type"), 1, D::Plain},
        {QStringLiteral("P1LicenceSigned"), QStringLiteral("Licence signed"), 1, D::Check},
        {QStringLiteral("P1Pass"), QStringLiteral("Pass"), 1, D::Check},
        {QStringLiteral("P2Name"), QStringLiteral("Name"), 2, D::Plain},
        {QStringLiteral("P2SessionType"), QStringLiteral("Session Type"), 2, D::Plain},
        {QStringLiteral("P2LicenceSigned"), QStringLiteral("Licence signed"), 2, D::Check},
        {QStringLiteral("P2Pass"), QStringLiteral("Pass"), 2, D::Check},
    };
    return columns;
}

QVariant TraineeCell(const TTraineeSessionRow& r, int column) {
    switch (column) {
    case tcDate:
        return DateCell(r.Date);
    case tcSimulator:
        return TextCell(r.Simulator);
    case tcDuration:
        return r.Duration ? QVariant(*r.Duration) : QVariant();
    case tcDurationHM:
        return OptionalCell(r.DurationHM);
    case tcExpiryDate:
        return DateCell(r.ExpiryDate);
    case tcPractice:
        return TextCell(r.Practice);
    case tcRemarks:
        return TextCell(r.Remarks);
    case tcSessionType:
        return TextCell(r.SessionType);
    case tcStart:
        return OptionalCell(r.Start);
    case tcFinish:
        return OptionalCell(r.Finish);
    case tcP1:
        return TextCell(r.P1);
    case tcP2:
        return TextCell(r.P2);
    case tcTrainer:
        return TextCell(r.Trainer);
    default:
        return {};
    }
}

QVariant TrainerCell(const TTrainerSessionRow& r, int column) {
    switch (column) {
    case rcDate:
        return DateCell(r.Date);
    case rcSimulator:
        return TextCell(r.Simulator);
    case rcLocation:
        return TextCell(r.Location);
    case rcP1Name:
        return TextCell(r.P1.Name);
    case rcP1SessionType:
        return TextCell(r.P1.SessionType);
    case rcP1LicenceSigned:
        return r.P1.LicenceSigned;
    case rcP1Pass:
        return r.P1.Pass;
    case rcP2Name:
        return TextCell(r.P2.Name);
    case rcP2SessionType:
        return TextCell(r.P2.SessionType);
    case rcP2LicenceSigned:
        return r.P2.LicenceSigned;
    case rcP2Pass:
        return r.P2.Pass;
    default:
        return {};
    }
}

QString SessionCellText(const TSessionColumn& column, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.Display) {
    case TCellDisplay::Date:
        return DateText(value.toDouble());
    case TCellDisplay::HoursMinutes:
        return column.TimeOfDay ? TimeText(value.toDouble())
                                : QString::fromStdString(FormatHoursMinutes(value.toDouble()));
    case TCellDisplay::Check:
    case TCellDisplay::Attachment:
        return value.toBool() ? QStringLiteral("Yes") : QString();
    case TCellDisplay::Plain:
        break;
    }
    return CellText(-1, value);
}

// ---------------------------------------------------------------------------

QByteArray TSessionGridLayout::Serialize() const {
    QJsonArray columns;
    for (const auto& c : Columns)
        columns.append(QJsonObject{{QStringLiteral("name"), c.Name},
                                   {QStringLiteral("width"), c.Width},
                                   {QStringLiteral("visible"), c.Visible}});
    const QJsonObject root{{QStringLiteral("format"), QString::fromLatin1(kLayoutFormat)},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("columns"), columns}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<TSessionGridLayout>
TSessionGridLayout::Deserialize(const QByteArray& bytes, const std::vector<TSessionColumn>& columns) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String(kLayoutFormat) ||
        root.value(QStringLiteral("version")).toInt() != 1 ||
        !root.value(QStringLiteral("columns")).isArray())
        return std::nullopt;
    auto known = [&columns](const QString& name) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const TSessionColumn& c) { return c.Name == name; });
    };
    TSessionGridLayout layout;
    for (const QJsonValue& v : root.value(QStringLiteral("columns")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString name = o.value(QStringLiteral("name")).toString();
        const bool seen = std::any_of(layout.Columns.begin(), layout.Columns.end(),
                                      [&](const TSessionGridLayoutColumn& c) { return c.Name == name; });
        if (!known(name) || seen)
            continue;
        layout.Columns.push_back({name, std::clamp(o.value(QStringLiteral("width")).toInt(), 0, 2000),
                                  o.value(QStringLiteral("visible")).toBool(true)});
    }
    for (const TSessionColumn& c : columns)
        if (std::none_of(layout.Columns.begin(), layout.Columns.end(),
                         [&](const TSessionGridLayoutColumn& l) { return l.Name == c.Name; }))
            layout.Columns.push_back({c.Name, 0, true});
    return layout;
}

namespace {

// Every column shown, band by band, in their order within the band.
TSessionGridLayout ByBand(const std::vector<TSessionColumn>& columns, std::size_t bands) {
    TSessionGridLayout layout;
    for (std::size_t band = 0; band < bands; ++band)
        for (const TSessionColumn& c : columns)
            if (static_cast<std::size_t>(c.Band) == band)
                layout.Columns.push_back({c.Name, 0, true});
    return layout;
}

} // namespace

TSessionGridLayout TraineeFactoryLayout(bool decimalHours) {
    TSessionGridLayout layout = ByBand(TraineeGridColumns(), TraineeGridBands().size());
    ApplyTraineeTimeDisplay(layout, decimalHours);
    return layout;
}

TSessionGridLayout TrainerFactoryLayout() {
    return ByBand(TrainerGridColumns(), TrainerGridBands().size());
}

void ApplyTraineeTimeDisplay(TSessionGridLayout& layout, bool decimalHours) {
    const QString& decimal = TraineeGridColumns()[tcDuration].Name;
    // (the columns are found by name: a stored layout has its own order)
    const QString& clock = TraineeGridColumns()[tcDurationHM].Name;
    for (auto& c : layout.Columns) {
        if (c.Name == decimal)
            c.Visible = decimalHours;
        else if (c.Name == clock)
            c.Visible = !decimalHours;
    }
}

// ---------------------------------------------------------------------------

TIdNames PilotListItems(TDataModule1& dm, bool includeHidden, TPilotRoles roles) {
    TIdNames items;
    const auto& pilots = dm.MemTables().MTPilots;
    if (!pilots.IsOpen())
        return items;
    for (const auto& record : pilots.Records()) {
        const auto& p = static_cast<const TPilot&>(*record);
        if (!includeHidden && !p.Visible)
            continue;
        if ((roles.P1 && p.P1) || (roles.P2 && p.P2) || (roles.TriTre && p.TRITRE))
            items.emplace_back(p.ID, p.Name);
    }
    return items;
}

TIdNames SimulatorListItems(TDataModule1& dm, bool includeHidden) {
    TIdNames items;
    const auto& simulators = dm.MemTables().MTSimulators;
    if (!simulators.IsOpen())
        return items;
    for (const auto& record : simulators.Records()) {
        const auto& s = static_cast<const TSimulator&>(*record);
        if (includeHidden || s.Simulator_Visible)
            items.emplace_back(s.ID, s.Simulator_Code);
    }
    return items;
}

std::optional<QString> PilotName(TDataModule1& dm, std::int32_t id) {
    auto& pilots = dm.MemTables().MTPilots;
    if (id <= 0 || !pilots.IsOpen())
        return std::nullopt;
    if (const TPilot* p = pilots.Find(id))
        return p->Name;
    return std::nullopt;
}

std::optional<QString> SimulatorCode(TDataModule1& dm, std::int32_t id) {
    auto& simulators = dm.MemTables().MTSimulators;
    if (id <= 0 || !simulators.IsOpen())
        return std::nullopt;
    if (const TSimulator* s = simulators.Find(id))
        return s->Simulator_Code;
    return std::nullopt;
}

} // namespace skylore
