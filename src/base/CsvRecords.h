// CSV as RFC 4180 writes it: fields separated by commas, records by CRLF, a
// field quoted when it holds a comma, quote, CR or LF (quotes doubled). A
// quoted empty field is an empty text; an unquoted empty field is null.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace skylore {

// A field to write: nullopt writes nothing (null), an empty text writes "".
void WriteCsvRecord(std::ostream& out, const std::vector<std::optional<std::string>>& fields);

class TCsvRecordReader {
public:
    explicit TCsvRecordReader(std::istream& in) : FIn(in) {}
    // The next record; false at the end of the input. Throws
    // std::runtime_error naming the line for malformed quoting.
    bool Next(std::vector<std::optional<std::string>>& fields);
    // The line on which the last record read starts (1-based).
    int RecordLine() const { return FRecordLine; }

private:
    std::istream& FIn;
    int FLine = 1;
    int FRecordLine = 0;
};

} // namespace skylore
