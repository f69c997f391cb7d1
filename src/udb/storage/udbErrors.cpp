#include "udbErrors.h"

#include "udbLogger.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace udb {

namespace {

struct TErrorRow {
    int Code;
    std::string_view Text;
};

// The error table, sorted by code. Only the rows whose texts are known are
// held; any other code answers "Error code unknown".
constexpr TErrorRow kErrorTable[] = {
    {8449, "Cannot open the requested file"},
    {8450, "I/O error on a system file"},
    {8451, "Data structure corruption"},
    {8576, "System object is not initialized"},
    {8577, "Operation is not valid on this object"},
    {8578, "The requested object is in use"},
    {8579, "The requested object could not be found"},
    {8580, "The requested object already exists"},
    {8581, "There was an unexpected internal error in the database engine"},
    {8582, "The database file could not be created"},
    {8708, "Record Deleted/Key Modified"},
    {8710, "Record was not found"},
    {8961, "Corrupt Header"},
    {9217, "Disk read failure"},
    {9344, "File copy failed"},
    {9486, "Too many clients"},
    {9492, "None or too many Fields in Table Create"},
    {9600, "The database file size limit has been reached"},
    {9601, "The database table limit has been reached"},
    {9602, "Key size too large"},
    {9604, "Too many indexes"},
    {9605, "The object name is out of range"},
    {9606, "The field length is invalid"},
    {9645, "SQL Error"},
    {9650, "Single row result set returned multiple rows"},
    {9656, "Subquery result set returned multiple columns"},
    {9729, "Key violation"},
    {9988, "File not found"},
    {9996, "Invalid modify request"},
    {9997, "Index does not exist"},
    {10000, "Invalid field type"},
    {10015, "Invalid password/username given"},
    {10021, "Bookmark does not match table or the bookmarked record cannot be found"},
    {10024, "No such table"},
    {10029, "Invalid Blob Length"},
    {10031, "Table is open"},
    {10036, "Bad user name or password"},
    {10038, "Invalid field name"},
    {10039, "Invalid table name"},
    {10041, "Name is reserved"},
    {10051, "Invalid filter/filter expression"},
    {10053, "Invalid table delete request"},
    {10058, "Invalid time value"},
    {10059, "Invalid date value"},
    {10065, "Invalid procedure name"},
    {10112, "There is no connection to a database engine"},
    {10113, "Cannot perform this operation on an unconnected database"},
    {10116, "No such field"},
    {10117, "Field type cannot be indexed"},
    {10118, "Database name is invalid"},
    {10120, "Cannot perform this operation on a connected database"},
    {10121, "Cannot perform this operation without exclusive database access"},
    {10122, "Cannot perform this operation while a transaction is active"},
    {10125, "The generator name is invalid"},
    {10248, "This operation cannot be performed without a prior lock"},
    {10249, "The requested lock could not be obtained. The request timed out"},
    {10256, "Transaction already active"},
    {10257, "There are no active transactions"},
    {10624, "You do not have the privilege/s required to perform this function"},
    {10753, "Field is not a blob"},
    {10756, "Operation not applicable"},
    {10766, "The requested operation cannot be performed on this table type"},
    {10880, "The requested operation cannot be performed on an in-memory database"},
    {11010, "No such file or directory"},
    {11043, "The file already exists"},
    {12041, "Higher database level required"},
    {13060, "Table already exists"},
    {13062, "Update operation aborted"},
    {65535, "Error code unknown"},
};

constexpr bool IsSorted() {
    for (size_t i = 1; i < std::size(kErrorTable); ++i)
        if (kErrorTable[i - 1].Code >= kErrorTable[i].Code)
            return false;
    return true;
}
static_assert(IsSorted(), "the error table must be sorted by code");

const TErrorRow* FindRow(int code) {
    const auto* end = std::end(kErrorTable);
    const auto* it = std::lower_bound(std::begin(kErrorTable), end, code,
                                      [](const TErrorRow& r, int c) { return r.Code < c; });
    return (it != end && it->Code == code) ? it : nullptr;
}

std::string Sprintf(const char* format, auto... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

} // namespace

std::string_view ErrorText(int code) {
    const TErrorRow* row = FindRow(code);
    return row ? row->Text : FindRow(ec::Unknown)->Text;
}

bool ErrorTableHasCode(int code) {
    return FindRow(code) != nullptr;
}

std::string FormatErrorMessage(int code, std::string_view customMessage) {
    std::string text(ErrorText(code));
    std::string custom(customMessage);
    if (!custom.empty())
        return Sprintf("The Quillon database engine raised an error\r\n %s (error code #%d) - %s",
                       text.c_str(), code, custom.c_str());
    return Sprintf("The Quillon database engine raised an error\r\n (error code #%d). %s", code,
                   text.c_str());
}

EUdbDatabaseError::EUdbDatabaseError(int code, std::string caller, std::string context,
                                     std::string customMessage)
    : std::runtime_error(FormatErrorMessage(code, customMessage)), FErrorCode(code),
      FCaller(std::move(caller)), FContext(std::move(context)), FCustomMessage(std::move(customMessage)) {}

void RaiseUdbError(int code, std::string_view caller, std::string_view context,
                   std::string_view customMessage) {
    std::string callerText(caller);
    std::string text(ErrorText(code));
    std::string custom(customMessage);
    TDBLogger::Instance().AddLine(context,
                                  Sprintf("Exception:  Caller %20s ErrCode %5d [ErrContext %s]. CustomMsg %s",
                                          callerText.c_str(), code, text.c_str(), custom.c_str()));
    throw EUdbDatabaseError(code, std::move(callerText), std::string(context), std::move(custom));
}

void RaiseDataCorruption(std::string_view caller, std::string_view context, std::string_view message,
                         uint64_t address) {
    // The message stays the engine's own text; where the damage lies goes
    // into the log beside it (and the error carries the operation).
    if (address != kNoAddress)
        TDBLogger::Instance().AddLine(context, "Damage found at file address " + std::to_string(address));
    RaiseUdbError(ec::DataCorruption, caller, context, message);
}

bool IndicatesWrongPassword(const EUdbDatabaseError& error) {
    return error.ErrorCode() == ec::DataCorruption && error.CustomMessage().find("MasterKey") != std::string::npos;
}

bool IndicatesDamagedFile(const EUdbDatabaseError& error) {
    switch (error.ErrorCode()) {
    case ec::DataCorruption:
        return error.CustomMessage().find("MasterKey") == std::string::npos;
    case ec::CorruptHeader:
        return true;
    case ec::DiskReadFailure:
        return error.CustomMessage().find("read operation") != std::string::npos;
    case ec::InternalError:
        return error.Context() == "TTableHeaderMgr.OpenTable";
    default:
        return false;
    }
}

bool IndicatesDamagedFile(const std::exception& error) {
    const auto* engine = dynamic_cast<const EUdbDatabaseError*>(&error);
    return engine && IndicatesDamagedFile(*engine);
}

} // namespace udb
