#include "AirportFile.h"
#include "CliArgs.h"
#include "LogCommands.h"
#include "LogSession.h"

#include "AviationMath.h"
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

std::string Degrees(const std::optional<double>& radians) {
    if (!radians)
        return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", *radians * 180.0 / std::numbers::pi);
    return text;
}

// What names an airport in a message: its name, else its code.
std::string Label(const TAirport& a) {
    const QString& label = !a.NAME.isEmpty() ? a.NAME : (!a.ICAO.isEmpty() ? a.ICAO : a.IATA);
    return label.toStdString();
}

} // namespace

int RunAirport(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"locations"});
    if (parsed.Positional().size() != 1)
        throw UsageError("expected one argument: an IATA code, an ICAO code or the beginning of a name");
    TAirportFile airports(parsed.Get("locations"));
    const TAirport a = airports.Find(parsed.Positional().front());
    out << "ICAO: " << a.ICAO.toStdString() << "\n";
    out << "IATA: " << a.IATA.toStdString() << "\n";
    out << "name: " << a.NAME.toStdString() << "\n";
    out << "country: " << a.CTRY.toStdString() << "\n";
    out << "latitude: " << Degrees(a.WGS_DLAT) << "\n";
    out << "longitude: " << Degrees(a.WGS_DLON) << "\n";
    return 0;
}

int RunDistance(const std::vector<std::string>& args, std::ostream& out) {
    const CliArgs parsed(args, {"locations"});
    if (parsed.Positional().size() != 2)
        throw UsageError("expected two arguments: the airports FROM and TO");
    TAirportFile airports(parsed.Get("locations"));
    TAirport ends[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& typed = parsed.Positional()[static_cast<size_t>(i)];
        ends[i] = airports.Find(typed);
        if (!ends[i].WGS_DLAT || !ends[i].WGS_DLON)
            throw std::runtime_error("the airport found for \"" + typed + "\" (" + Label(ends[i]) +
                                     ") has no position");
    }
    const double km =
        GreatCircleKm(*ends[0].WGS_DLAT, *ends[0].WGS_DLON, *ends[1].WGS_DLAT, *ends[1].WGS_DLON);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", km);
    out << "km: " << text << "\n";
    out << "nm: " << KmToNauticalMiles(km) << "\n";
    return 0;
}

} // namespace skylore::cli
