// The engine's error type and its table of error codes and texts.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace udb {

// Error codes of the engine's own numbering, named after their texts.
namespace ec {
constexpr int CannotOpenFile = 8449;
constexpr int SystemFileIO = 8450;
constexpr int DataCorruption = 8451;
constexpr int NotInitialized = 8576;
constexpr int InvalidOperation = 8577;
constexpr int ObjectInUse = 8578;
constexpr int ObjectNotFound = 8579;
constexpr int ObjectExists = 8580;
constexpr int InternalError = 8581;
constexpr int DatabaseNotCreated = 8582;
constexpr int RecordDeletedKeyModified = 8708;
constexpr int RecordNotFound = 8710;
constexpr int CorruptHeader = 8961;
constexpr int DiskReadFailure = 9217;
constexpr int FileCopyFailed = 9344;
constexpr int TooManyClients = 9486;
constexpr int FieldCountInvalid = 9492;
constexpr int FileSizeLimit = 9600;
constexpr int TableLimit = 9601;
constexpr int KeySizeTooLarge = 9602;
constexpr int TooManyIndexes = 9604;
constexpr int NameOutOfRange = 9605;
constexpr int FieldLengthInvalid = 9606;
constexpr int SqlError = 9645;
constexpr int SingleRowMultipleRows = 9650;
constexpr int SubqueryMultipleColumns = 9656;
constexpr int KeyViolation = 9729;
constexpr int FileNotFound = 9988;
constexpr int InvalidModifyRequest = 9996;
constexpr int IndexDoesNotExist = 9997;
constexpr int InvalidFieldType = 10000;
constexpr int InvalidPasswordUser = 10015;
constexpr int BookmarkMismatch = 10021;
constexpr int NoSuchTable = 10024;
constexpr int InvalidBlobLength = 10029;
constexpr int TableIsOpen = 10031;
constexpr int BadUserOrPassword = 10036;
constexpr int InvalidFieldName = 10038;
constexpr int InvalidTableName = 10039;
constexpr int NameReserved = 10041;
constexpr int InvalidFilter = 10051;
constexpr int InvalidTableDelete = 10053;
constexpr int InvalidTime = 10058;
constexpr int InvalidDate = 10059;
constexpr int InvalidProcedureName = 10065;
constexpr int NoEngineConnection = 10112;
constexpr int DatabaseNotConnected = 10113;
constexpr int NoSuchField = 10116;
constexpr int FieldCannotBeIndexed = 10117;
constexpr int InvalidDatabaseName = 10118;
constexpr int DatabaseConnected = 10120;
constexpr int ExclusiveRequired = 10121;
constexpr int TransactionIsActive = 10122;
constexpr int InvalidGeneratorName = 10125;
constexpr int NoPriorLock = 10248;
constexpr int LockTimeout = 10249;
constexpr int TransactionAlreadyActive = 10256;
constexpr int NoActiveTransaction = 10257;
constexpr int NoPrivilege = 10624;
constexpr int FieldNotBlob = 10753;
constexpr int OperationNotApplicable = 10756;
constexpr int WrongTableType = 10766;
constexpr int InMemoryDatabase = 10880;
constexpr int NoSuchFileOrDirectory = 11010;
constexpr int FileAlreadyExists = 11043;
constexpr int HigherLevelRequired = 12041;
constexpr int TableAlreadyExists = 13060;
constexpr int UpdateAborted = 13062;
constexpr int Unknown = 65535;
} // namespace ec

// The text of an error code; "Error code unknown" for a code the table lacks.
std::string_view ErrorText(int code);

// Whether the table holds a row for the code.
bool ErrorTableHasCode(int code);

// The user-facing message of an engine error.
std::string FormatErrorMessage(int code, std::string_view customMessage);

// Every failure of the engine: a code, the name of the object that raised it,
// the operation (the logger context) and an optional custom message.
class EUdbDatabaseError : public std::runtime_error {
public:
    EUdbDatabaseError(int code, std::string caller, std::string context, std::string customMessage);

    int ErrorCode() const noexcept { return FErrorCode; }
    const std::string& Caller() const noexcept { return FCaller; }
    const std::string& Context() const noexcept { return FContext; }
    const std::string& CustomMessage() const noexcept { return FCustomMessage; }

private:
    int FErrorCode;
    std::string FCaller;
    std::string FContext;
    std::string FCustomMessage;
};

// Writes the exception line to the engine log under the context name, then
// throws. Every engine error is raised through here.
[[noreturn]] void RaiseUdbError(int code, std::string_view caller, std::string_view context,
                                std::string_view customMessage = {});

// Damage found in data read from disk: 8451 "Data structure corruption",
// always raised here. It records where it was found: the operation (the
// error's context and the log line) and, when known, the file address (a
// log line of its own, so that the message stays the engine's text). Repair,
// backup and the program's "this log is damaged" question rely on 8451
// meaning exactly that; internal errors (8581) are kept for faults of the
// program itself.
constexpr uint64_t kNoAddress = ~0ull;
[[noreturn]] void RaiseDataCorruption(std::string_view caller, std::string_view context,
                                      std::string_view message, uint64_t address = kNoAddress);

// Whether an error met while opening or reading a file says that the file
// itself is damaged (and a repair may help), rather than locked, missing,
// protected by another password or refused for another reason: data
// structure corruption (but not a wrong master key), a corrupt header, a read
// past the end of a file cut short, or a table the page map does not know.
bool IndicatesDamagedFile(const EUdbDatabaseError& error);
// The same for any exception (only engine errors can say so).
bool IndicatesDamagedFile(const std::exception& error);
// Whether an error says that the password given does not open the file
// (its digest differs from the security header's).
bool IndicatesWrongPassword(const EUdbDatabaseError& error);

} // namespace udb
