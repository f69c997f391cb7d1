/*
 * Parses the airport list CSV into rows ready for the airport file. ReadAirportCsv checks the
 * header and splits each further line with SplitCsvLine. It converts the four text fields from
 * UTF-8 to Windows-1252 bytes with Cp1252 and the two positions from degrees to radians with
 * Degrees. Any bad line throws EAirportCsvError through Fail, with the line number in the message.
 * Reading therefore stops at the first problem and returns no partial list.
 */
#include "AirportCsv.h"

#include "Windows1252.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <numbers>

namespace skylore::locations {

namespace {

// Width of the name column in bytes. Names are cut after encoding, so each Windows-1252 byte
// counts as one character.
constexpr int kNameLength = 38;
const char* const kHeader = "ICAO,IATA,NAME,CTRY,LAT_DEG,LON_DEG";

[[noreturn]] void Fail(int lineNo, const std::string& what) {
    throw EAirportCsvError("airports.csv line " + std::to_string(lineNo) + ": " + what);
}

// Empty text means no position and gives nullopt. Otherwise the whole field must parse as a finite
// number within plus or minus limit, so a latitude of 91 or the text 12abc fails. A value of 90
// degrees becomes pi/2, about 1.5708 radians.
std::optional<double> Degrees(const std::string& text, double limit, int lineNo, const char* what) {
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > limit)
        Fail(lineNo, std::string("bad ") + what + " \"" + text + "\"");
    return value * std::numbers::pi / 180.0;
}

// A character with no byte in Windows-1252 aborts the whole read instead of being replaced.
std::string Cp1252(const std::string& utf8, int lineNo) {
    auto bytes = EncodeWindows1252(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (!bytes)
        Fail(lineNo, "text without a Windows-1252 form: " + utf8);
    return *bytes;
}

} // namespace

// Always returns at least one field, so an empty line gives one empty field. A quote anywhere
// outside quotes starts quoting, and a doubled quote inside quotes gives one quote. Carriage
// returns are dropped only outside quotes. For example, a,"b,""c""" gives a and b,"c".
std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<TAirportRow> ReadAirportCsv(std::istream& in) {
    std::string line;
    int lineNo = 1;
    if (!std::getline(in, line))
        Fail(lineNo, "the file is empty");
    // The header is compared after removing a trailing CR and a leading UTF-8 byte order mark, so
    // a header saved with CRLF endings or a BOM still matches.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.rfind("\xEF\xBB\xBF", 0) == 0)
        line.erase(0, 3);
    if (line != kHeader)
        Fail(lineNo, std::string("expected the header ") + kHeader);
    std::vector<TAirportRow> rows;
    while (std::getline(in, line)) {
        ++lineNo;
        // Blank lines are skipped but still counted, so the line numbers in error messages match
        // the file.
        if (line.empty() || line == "\r")
            continue;
        const auto f = SplitCsvLine(line);
        if (f.size() != 6)
            Fail(lineNo, "expected 6 fields, found " + std::to_string(f.size()));
        TAirportRow row;
        row.Icao = Cp1252(f[0], lineNo);
        row.Iata = Cp1252(f[1], lineNo);
        row.Name = Cp1252(f[2], lineNo);
        row.Country = Cp1252(f[3], lineNo);
        // Lengths are checked on the encoded bytes: at most 4 for ICAO, 3 for IATA and 2 for the
        // country. A name that is too long is cut rather than refused.
        if (row.Icao.size() > 4 || row.Iata.size() > 3 || row.Country.size() > 2)
            Fail(lineNo, "a code is longer than its column");
        if (row.Name.size() > kNameLength)
            row.Name.resize(kNameLength);
        row.LatitudeRad = Degrees(f[4], 90, lineNo, "latitude");
        row.LongitudeRad = Degrees(f[5], 180, lineNo, "longitude");
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace skylore::locations
