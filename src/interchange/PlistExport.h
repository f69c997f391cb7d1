// The companion export: the whole flight log (flights, reference lists,
// personal records, simulator sessions and attachments) as one XML property
// list, the file the companion application reads.
//
// The document is written as it is read, table by table, through a small
// buffer: it is never held in memory whole, and an attachment is encoded
// 5,700 bytes at a time. Its bytes are fixed: UTF-8, CRLF line ends, L + 1
// tabs before an element at level L, dates as "YYYY-MM-DDTHH:MM:SSZ"
// strings, reals in a 23-character scientific form, base64 in lines of 76
// characters. Text of the log (Windows-1252) becomes UTF-8 with the five XML
// escapes; control characters XML 1.0 does not allow are left out.
//
// The file is written under a temporary name in the target's folder and put
// in the target's place only when complete: a failed or cancelled export
// leaves no file behind and an existing target as it was.
#pragma once

#include "GridExport.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace udb {
class TUdbDataBase;
}

namespace skylore {

class Prompt;
class TAirportLookup;

struct TPlistExportOptions {
    // The captions of the user fields in the order of UserFieldCaptions;
    // missing ones are written empty.
    QStringList UserFieldTitles;
    // The flights dated from and to these days (both included) are written,
    // with their airports and attachments; none: every flight.
    std::optional<double> FromDate, ToDate;
    // Told the progress over the flights and asked whether to stop; may be
    // null.
    Prompt* Progress = nullptr;
};

// Writes the open flight log `log` to `fileName`, looking the flights'
// airports up in `airports`. Nothing in the log changes. Shows no message:
// a failure's text is in the result, for the caller to show.
TExportResult ExportToXMLFile(udb::TUdbDataBase& log, TAirportLookup& airports, const QString& fileName,
                              const TPlistExportOptions& options = {});

// The companion export's entry in the main window's save dialog.
extern const char* const kPlistDialogFilter;
// Whether the save dialog's answer asks for the companion export: a name
// ending in ".plist" (any case), or that entry chosen for a name that no
// other export type claims by its suffix.
bool IsPlistExportChoice(const QString& path, const QString& selectedFilter);

// The pieces of the format, for whoever needs one value written alike.
//
// A date-time value as "YYYY-MM-DDTHH:MM:00Z": the value as stored (no zone
// conversion), seconds always 00; 0 gives 1899-12-30T00:00:00Z.
std::string PlistDateString(double dateTime);
// A clock-form duration in whole seconds, whole days included (25:10 is
// 90600).
std::int64_t ClockSeconds(double clockValue);
// The 23-character real: a blank or "-", the mantissa rounded to 15
// significant digits as d.dddddddddddddd, "E", the exponent's sign and four
// digits (1.5 gives " 1.50000000000000E+0000").
std::string PlistReal(double value);
// Standard base64 with CRLF after every 57 bytes of input; a blob whose
// length is a multiple of 57 ends with that line break.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
// Windows-1252 text as escaped UTF-8 for a string element.
std::string PlistText(std::string_view windows1252);

} // namespace skylore
