// Importing flights from a delimited text file written by another log: the
// file with its header line, the checks before a run, the run itself (type,
// airport and flight steps for every line, in one transaction), and the
// skipped lines with the reason for each.
#pragma once

#include "CsvReader.h"
#include "ImportOptions.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace skylore {

class Prompt;
class TDataModule1;
class TTimeCalc;
struct TSettings;
enum class MessageKind;

namespace importmsg {
extern const char* const FileNotFound;
extern const char* const ErrorOpeningFile;
extern const char* const NoFlights;
extern const char* const SameFileQuestion;
extern const char* const NoDateColumn;
extern const char* const NoDateFormat;
extern const char* const NoRegistrationColumn;
extern const char* const TakeOffsWithoutTimes;
extern const char* const TakeOffsWithoutColumns;
extern const char* const TypeDeclined;
extern const char* const TypeMissing;
extern const char* const DepartureEmpty;
extern const char* const DestinationEmpty;
extern const char* const DepartureNoCoordinates;
extern const char* const DestinationNoCoordinates;
extern const char* const AirportEditCancelled;
extern const char* const DeparturePositionInvalid;
extern const char* const DestinationPositionInvalid;
extern const char* const DepartureDeclined;
extern const char* const DestinationDeclined;
extern const char* const DepartureMissing;
extern const char* const DestinationMissing;
extern const char* const BadDate;
extern const char* const OutsideRange;
extern const char* const NoDate;
extern const char* const RegistrationMissing;
extern const char* const CapacityMissing;
extern const char* const CannotStoreCharacters;
extern const char* const UnmatchedQuote;
extern const char* const EmptyListCannotBeSaved;
extern const char* const ImportFailed;
extern const char* const ImportingFlights;
} // namespace importmsg

// The editors the import opens for records it cannot make alone. The
// program opens the real dialogs; tests and skylore-cli answer them.
class TImportEditors {
public:
    virtual ~TImportEditors() = default;
    // Appends an aircraft type whose Aircraft_ICAO_Type is `icaoType` and
    // opens the aircraft-types editor on it: the stored type's key on OK,
    // nothing when the user cancelled (the appended type is not stored).
    virtual std::optional<std::int32_t> AddAircraftType(const QString& icaoType) = 0;
    // Appends an airport whose IATA (3 characters), ICAO (4) or NAME (any
    // other length) is `text` and opens the airport editor on it: true when
    // it was stored with OK.
    virtual bool AddAirport(const QString& text) = 0;
    // Opens the airport editor on the airport the lookup of `text` found
    // (it has no valid position): true when left with OK.
    virtual bool EditAirport(const QString& text) = 0;
};

// Every editor answered Cancel (skylore-cli).
class TCancellingImportEditors : public TImportEditors {
public:
    std::optional<std::int32_t> AddAircraftType(const QString&) override { return std::nullopt; }
    bool AddAirport(const QString&) override { return false; }
    bool EditAirport(const QString&) override { return false; }
};

// The file to import with its header line.
struct TImportFile {
    QString Path;
    TCsvReader Reader;
    int HeaderLine = 0;    // index into Reader.Lines
    int FirstDataLine = 1; // index of the first flight line
    QStringList Headers;   // the header line's fields

    enum class TLoadResult { Ok, CannotOpen, NoFlights, NoHeaderMarker };
    // Reads the file and finds its header: with `headerAfter`, the line
    // after the first line whose first field equals it (trimmed, any letter
    // case); otherwise line 0, or line 1 when line 1 has more fields than
    // line 0 (a title line above the header).
    TLoadResult Load(const QString& path, TCsvEncoding encoding = TCsvEncoding::Auto,
                     TCsvDelimiterChoice delimiter = TCsvDelimiterChoice::Auto,
                     const std::optional<QString>& headerAfter = std::nullopt);
    int LineCount() const { return static_cast<int>(Reader.Lines.size()); }
};

struct TSkippedLine {
    int LineIndex = 0; // into the file's lines
    int FileLine = 0;  // 1-based line of the file where it starts
    QString Text;      // the line as read
    QString Problem;
};

struct TImportResult {
    int Imported = 0;
    std::vector<TSkippedLine> Skipped;
    bool Cancelled = false;
    bool Failed = false; // nothing of the run was kept
    QString Error;

    QStringList SkippedLines() const;
    QStringList Problems() const;
};

// The checks before a run, in their order, each with the kind of box it is
// shown in. The run may start only when the list is empty.
struct TImportCheck {
    MessageKind Kind;
    QString Text;
};
std::vector<TImportCheck> ValidateAssignments(const TImportOptions& options);

class TFlightImport {
public:
    TFlightImport(TDataModule1& dm, TTimeCalc& calc, const TSettings& settings, Prompt& prompt,
                  TImportEditors& editors);

    // Imports every line from the file's first data line in one
    // transaction. Progress and cancel go through the prompt: a cancel keeps
    // the lines imported so far; a failure undoes the whole run (flights and
    // reference records alike) and is reported through the prompt. The
    // options must have passed ValidateAssignments.
    TImportResult Run(const TImportFile& file, const TImportOptions& options);

private:
    struct TRun;
    TDataModule1& dm_;
    TTimeCalc& calc_;
    const TSettings& settings_;
    Prompt& prompt_;
    TImportEditors& editors_;
};

// Writes the header line the import used and then the skipped lines, as
// they stood in the file (same bytes, byte-order mark first when the file
// had one). False, with `error`, when the file cannot be written.
bool SaveSkippedLines(const TImportFile& file, const TImportResult& result, const QString& path,
                      QString* error = nullptr);

} // namespace skylore
