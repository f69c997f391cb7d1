// Errors of the dataset framework: EDatabaseError for refused operations and
// EAbort, the silent exception that ends an operation without a message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace udb {

// The framework's messages. "%s" is replaced by FormatMessage.
namespace dbmsg {
inline constexpr const char* NotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* DataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* DataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* DataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* DataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* FieldNotFound = "Field '%s' not found";
inline constexpr const char* FieldRequired = "Field '%s' must have a value";
inline constexpr const char* FieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* FieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* FieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* FieldTypeNotSupported = "Field '%s' is of an unsupported type";
inline constexpr const char* FieldDataLength = "Field data length is out of range";
inline constexpr const char* FieldRange =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* InvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* InvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* InvalidBoolean = "'%s' is not a valid boolean value";
inline constexpr const char* InvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* InvalidText = "Text is not valid Unicode";
inline constexpr const char* DuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* IndexNotFound = "Index '%s' not found";
inline constexpr const char* DuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* NotSupported = "Operation not supported";
inline constexpr const char* OperationAborted = "Operation aborted";
} // namespace dbmsg

// Replaces each "%s" of the pattern, left to right, by the next argument.
std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args);

// A dataset operation the framework refuses; the message is shown as it is.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

// Cancels the operation in progress; user interfaces show nothing for it.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error(dbmsg::OperationAborted) {}
};

[[noreturn]] void DatabaseError(std::string_view message);
[[noreturn]] void DatabaseErrorFmt(std::string_view pattern, std::initializer_list<std::string_view> args);

// Throws EAbort.
[[noreturn]] void Abort();

} // namespace udb
