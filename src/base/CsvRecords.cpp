#include "CsvRecords.h"

#include <stdexcept>

namespace skylore {

void WriteCsvRecord(std::ostream& out, const std::vector<std::optional<std::string>>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out << ',';
        if (!fields[i])
            continue;
        const std::string& text = *fields[i];
        if (text.empty() || text.find_first_of(",\"\r\n") != std::string::npos) {
            out << '"';
            for (char c : text) {
                if (c == '"')
                    out << '"';
                out << c;
            }
            out << '"';
        } else {
            out << text;
        }
    }
    out << "\r\n";
}

bool TCsvRecordReader::Next(std::vector<std::optional<std::string>>& fields) {
    fields.clear();
    int c = FIn.get();
    if (c == EOF)
        return false;
    FRecordLine = FLine;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (;;) {
        if (c == EOF || c == '\n' || (c == '\r' && FIn.peek() == '\n')) {
            if (c == '\r')
                FIn.get();
            if (c != EOF)
                ++FLine;
            if (quoted || any || !fields.empty())
                fields.emplace_back(quoted || !field.empty() ? std::optional<std::string>(field)
                                                             : std::nullopt);
            else
                fields.emplace_back(std::nullopt);
            return true;
        }
        if (c == ',') {
            fields.emplace_back(quoted || !field.empty() ? std::optional<std::string>(field) : std::nullopt);
            field.clear();
            quoted = false;
            any = true;
            c = FIn.get();
            continue;
        }
        if (c == '"' && field.empty() && !quoted) {
            quoted = true;
            for (;;) {
                c = FIn.get();
                if (c == EOF)
                    throw std::runtime_error("line " + std::to_string(FRecordLine) +
                                             ": unterminated quoted field");
                if (c == '\n')
                    ++FLine;
                if (c == '"') {
                    if (FIn.peek() == '"') {
                        FIn.get();
                        field += '"';
                        continue;
                    }
                    break;
                }
                field += static_cast<char>(c);
            }
            c = FIn.get();
            if (c != ',' && c != '\n' && c != '\r' && c != EOF)
                throw std::runtime_error("line " + std::to_string(FLine) + ": text after a closing quote");
            continue;
        }
        if (quoted)
            throw std::runtime_error("line " + std::to_string(FLine) + ": text after a closing quote");
        field += static_cast<char>(c);
        any = true;
        c = FIn.get();
    }
}

} // namespace skylore
