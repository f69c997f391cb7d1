// Import setups: reading and saving them, the built-in presets, column
// references by position and by header text, and the refused setups.
#include "ImportSetup.h"
#include "TimeHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace skylore;

namespace {

std::optional<TImportOptions> Resolve(const QByteArray& json, const QStringList& headers, QStringList& problems,
                                      QStringList& notes) {
    const auto setup = ParseImportSetup(json, QStringLiteral("setup.json"), problems);
    if (!setup)
        return std::nullopt;
    return ResolveImportSetup(*setup, headers, QStringLiteral("setup.json"), problems, notes);
}

TEST(ImportSetup, ReferencesByPositionAndHeaderText) {
    QStringList problems, notes;
    const auto o = Resolve(R"({"skyloreImportSetup": 1, "DATEFORMAT": "dd-mm-yyyy", "timeMode": "Combined",
        "skipBefore": "2015-01-01", "skipAfter": null, "capacityFrom": "durations",
        "columns": {"date of flight": 0, "Aircraft Registration": " registration ", "Remarks": "Notes",
                    "IFR": -1, "Duration": null},
        "capacityColumns": {"Dual": ["Dual", 2]},
        "ownFields": {"User1Bool": 3}})",
                           {QStringLiteral("Date"), QStringLiteral("Registration"), QStringLiteral(" DUAL "),
                            QStringLiteral("X")},
                           problems, notes);
    ASSERT_TRUE(o) << problems.join(u'\n').toStdString();
    EXPECT_EQ(o->Columns[itDate], 0);
    EXPECT_EQ(o->Columns[itRegistration], 1);
    EXPECT_EQ(o->Columns[itRemarks], -1);
    EXPECT_EQ(o->Columns[itIFR], -1);
    EXPECT_EQ(o->DateFormat, TDateFormat::DdMmYyyy);
    EXPECT_EQ(o->TimeMode, TTimeMode::Combined);
    EXPECT_EQ(o->SkipBefore, EncodeDate(2015, 1, 1));
    EXPECT_FALSE(o->SkipAfter);
    EXPECT_FALSE(o->CapacityFromColumn);
    EXPECT_EQ(o->CapacityColumns[clDual][0], 2);
    EXPECT_EQ(o->CapacityColumns[clDual][1], 2);
    EXPECT_EQ(o->CapacityColumns[clDual][2], -1);
    EXPECT_EQ(o->OwnFields[4], 3);
    EXPECT_EQ(notes, QStringList{QStringLiteral(
                         "setup.json: columns.Remarks: no column is headed \"Notes\"; left unassigned")});
}

TEST(ImportSetup, RefusedSetupsNameTheKey) {
    const struct {
        const char* Json;
        const char* Problem;
    } cases[] = {
        {R"({"dateFormat": "dd-mm-yy"})", "setup.json: skyloreImportSetup: missing"},
        {R"({"skyloreImportSetup": 2})", "setup.json: skyloreImportSetup: this program reads setups of version 1"},
        {R"({"skyloreImportSetup": 1, "colour": "red"})", "setup.json: colour: unknown key"},
        {R"({"skyloreImportSetup": 1, "timeMode": "fast"})", "setup.json: timeMode: must be one of"},
        {R"({"skyloreImportSetup": 1, "encoding": 1})", "setup.json: encoding: must be one of"},
        {R"({"skyloreImportSetup": 1, "calculateTakeOffsAndLandings": "yes"})",
         "setup.json: calculateTakeOffsAndLandings: must be true or false"},
        {R"({"skyloreImportSetup": 1, "skipBefore": "01.01.2015"})", "setup.json: skipBefore: must be a date"},
        {R"({"skyloreImportSetup": 1, "columns": {"Aircraft": 1}})", "setup.json: columns.Aircraft: no such"},
        {R"({"skyloreImportSetup": 1, "columns": {"Remarks": 1.5}})", "setup.json: columns.Remarks: must be a column"},
        {R"({"skyloreImportSetup": 1, "columns": {"Remarks": true}})", "setup.json: columns.Remarks: must be a column"},
        {R"({"skyloreImportSetup": 1, "ownFields": {"User5": 1}})", "setup.json: ownFields.User5: no such own field"},
        {R"({"skyloreImportSetup": 1, "capacityColumns": {"Dual": [0, 1, 2, 3, 4, 5, 6]}})",
         "setup.json: capacityColumns.Dual: holds 7 references; a sub-tab has six lists"},
        {R"({"skyloreImportSetup": 1, "preset": "paperlog"})", "setup.json: preset: no such preset"},
        {R"({"skyloreImportSetup": 1, "columns": {"Remarks": 4}})",
         "setup.json: columns.Remarks: column 4 does not exist (the header line has 4 columns)"},
        {"[1]", "setup.json: must be one JSON object"},
        {"{", "setup.json: not JSON"},
    };
    for (const auto& c : cases) {
        QStringList problems, notes;
        EXPECT_FALSE(Resolve(c.Json, {"a", "b", "c", "d"}, problems, notes)) << c.Json;
        ASSERT_EQ(problems.size(), 1) << c.Json << " " << problems.join(u'\n').toStdString();
        EXPECT_TRUE(problems[0].startsWith(QString::fromUtf8(c.Problem))) << problems[0].toStdString();
    }
}

TEST(ImportSetup, SavedSetupReadsBackToTheSameChoices) {
    TImportOptions o;
    o.Columns[itDate] = 2;
    o.Columns[itCapacity] = 0;
    o.OwnFields[15] = 1;
    o.CapacityColumns[clP1UnderSupervision] = {0, -1, 2, -1, -1, 1};
    o.DateFormat = TDateFormat::YyMmDd;
    o.TimeMode = TTimeMode::Durations;
    o.CalculateTakeOffsAndLandings = true;
    o.SkipAfter = EncodeDate(2024, 2, 29);
    o.CapacityFromColumn = false;
    const QStringList headers{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QByteArray json = SaveImportSetup(o, headers, TCsvEncoding::Utf8, TCsvDelimiterChoice::Semicolon,
                                            QStringLiteral("Flights"));
    QStringList problems, notes;
    const auto setup = ParseImportSetup(json, QStringLiteral("saved.json"), problems);
    ASSERT_TRUE(setup) << problems.join(u'\n').toStdString();
    EXPECT_EQ(setup->Headers, headers);
    EXPECT_EQ(setup->Encoding, TCsvEncoding::Utf8);
    EXPECT_EQ(setup->Delimiter, TCsvDelimiterChoice::Semicolon);
    EXPECT_EQ(setup->HeaderAfter, QStringLiteral("Flights"));
    const auto back = ResolveImportSetup(*setup, headers, QStringLiteral("saved.json"), problems, notes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Columns, o.Columns);
    EXPECT_EQ(back->OwnFields, o.OwnFields);
    EXPECT_EQ(back->CapacityColumns, o.CapacityColumns);
    EXPECT_EQ(back->DateFormat, o.DateFormat);
    EXPECT_EQ(back->TimeMode, o.TimeMode);
    EXPECT_EQ(back->CalculateTakeOffsAndLandings, o.CalculateTakeOffsAndLandings);
    EXPECT_EQ(back->SkipBefore, o.SkipBefore);
    EXPECT_EQ(back->SkipAfter, o.SkipAfter);
    EXPECT_EQ(back->CapacityFromColumn, o.CapacityFromColumn);
    EXPECT_TRUE(notes.isEmpty());
}

TEST(ImportSetup, EveryPresetReadsAndNamesItsColumnsByHeaderText) {
    const QStringList names = ImportPresetNames();
    EXPECT_EQ(names, (QStringList{"foreflight", "logtenpro", "mccpilotlog", "myflightbook", "weblogbook"}));
    for (const QString& name : names) {
        QStringList problems, notes;
        const auto setup = ParseImportSetup(ImportPresetJson(name), name, problems);
        ASSERT_TRUE(setup) << name.toStdString() << ": " << problems.join(u'\n').toStdString();
        // A file whose header holds every text the preset names.
        QStringList headers;
        auto collect = [&](const TColumnRef& r) {
            if (const QString* t = std::get_if<QString>(&r.Ref))
                headers.append(*t);
            else
                EXPECT_TRUE(std::holds_alternative<std::monostate>(r.Ref)) << name.toStdString();
        };
        for (const TColumnRef& r : setup->Columns)
            collect(r);
        for (const auto& list : setup->CapacityColumns)
            for (const TColumnRef& r : list)
                collect(r);
        const auto o = ResolveImportSetup(*setup, headers, name, problems, notes);
        ASSERT_TRUE(o) << name.toStdString();
        EXPECT_TRUE(notes.isEmpty()) << notes.join(u'\n').toStdString();
        EXPECT_GE(o->Columns[itDate], 0) << name.toStdString();
        EXPECT_GE(o->Columns[itRegistration], 0) << name.toStdString();
        EXPECT_NE(o->DateFormat, TDateFormat::None) << name.toStdString();
        EXPECT_FALSE(o->CapacityFromColumn) << name.toStdString();
        EXPECT_GE(o->CapacityColumns[clPilotInCommand][0], 0) << name.toStdString();
    }
    // mccPILOTLOG logs minutes: its durations are never read as hours.
    QStringList problems;
    const auto mcc = ParseImportSetup(ImportPresetJson(QStringLiteral("mccpilotlog")), "mcc", problems);
    ASSERT_TRUE(mcc);
    EXPECT_EQ(mcc->TimeMode, TTimeMode::Calculate);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mcc->Columns[itDuration].Ref));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(mcc->Columns[itIFR].Ref));
}

TEST(ImportSetup, ASetupNamingAPresetReplacesSomeOfItsValues) {
    QStringList problems;
    const auto s = ParseImportSetup(R"({"skyloreImportSetup": 1, "Preset": "LogTenPro", "dateFormat": "dd-mm-yyyy",
        "columns": {"remarks": null, "Pilot in command": 3}})",
                                    QStringLiteral("mine.json"), problems);
    ASSERT_TRUE(s) << problems.join(u'\n').toStdString();
    EXPECT_EQ(s->DateFormat, TDateFormat::DdMmYyyy);
    EXPECT_EQ(s->Delimiter, TCsvDelimiterChoice::Tab);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s->Columns[itRemarks].Ref));
    EXPECT_EQ(std::get<int>(s->Columns[itPilotInCommand].Ref), 3);
    EXPECT_EQ(std::get<QString>(s->Columns[itDate].Ref), QStringLiteral("flight_flightDate"));
}

} // namespace
