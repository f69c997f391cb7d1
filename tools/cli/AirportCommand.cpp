#include "CliArgs.h"
#include "LogCommands.h"

#include "DM.h"
#include "DataProvider.h"
#include "LogSchema.h"
#include "MemTables.h"
#include "RecordingPrompt.h"
#include "Settings.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <stdexcept>

namespace skylore::cli {

namespace {

// The airport file of the configured database folder (the default folder
// while no preferences are stored).
QString ConfiguredLocationsFile() {
    TSettings settings = DefaultSettings();
    const SettingsStore store;
    if (store.HasGroup(kSettingsGroup))
        LoadSettings(settings, store);
    return QDir(settings.DatabaseDirectoryExpanded).filePath(QString::fromLatin1(schema::kLocationsFileName));
}

std::string Degrees(const std::optional<double>& radians) {
    if (!radians)
        return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", *radians * 180.0 / std::numbers::pi);
    return text;
}

} // namespace

int RunAirport(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"locations"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: an IATA code, an ICAO code or the beginning of a name");
    const QString text = QString::fromUtf8(parsed.Positional().front()).trimmed();
    const auto given = parsed.Get("locations");
    const QString file = given ? QFile::decodeName(given->c_str()) : ConfiguredLocationsFile();
    if (!QFileInfo(file).isFile())
        throw std::runtime_error(QString::fromUtf8(dmmsg::NoLocationsFile).arg(file).toStdString());

    TMemTables mem;
    TFlightsDataSource source(mem);
    RecordingPrompt prompt;
    TDataModule1 dm(mem, source, prompt);
    if (!dm.OpenLocationsFile(file))
        throw std::runtime_error(prompt.Messages.empty() ? "the airport file cannot be opened"
                                                         : prompt.Messages.front().Text.toStdString());
    if (!dm.LocateAirport(text))
        throw std::runtime_error("no airport found for \"" + parsed.Positional().front() + "\"");
    const TAirport a = dm.Airports().CurrentAirport();
    out << "ICAO: " << a.ICAO.toStdString() << "\n";
    out << "IATA: " << a.IATA.toStdString() << "\n";
    out << "name: " << a.NAME.toStdString() << "\n";
    out << "country: " << a.CTRY.toStdString() << "\n";
    out << "latitude: " << Degrees(a.WGS_DLAT) << "\n";
    out << "longitude: " << Degrees(a.WGS_DLON) << "\n";
    return 0;
}

} // namespace skylore::cli
