#include "JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace skylore::cli {

void JsonWriter::Key(std::string_view key) {
    out_ << (first_ ? "{" : ", ") << Quote(key) << ": ";
    first_ = false;
}

void JsonWriter::Number(std::string_view key, double value) {
    Key(key);
    if (!std::isfinite(value)) {
        out_ << "null";
        return;
    }
    // Twelve significant digits: exact for every value the calculator
    // rounds, without the last-bit noise of binary fractions (0.6, not
    // 0.6000000000000001).
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.12g", value);
    out_ << buf;
}

void JsonWriter::Integer(std::string_view key, long long value) {
    Key(key);
    out_ << value;
}

void JsonWriter::String(std::string_view key, std::string_view value) {
    Key(key);
    out_ << Quote(value);
}

void JsonWriter::Bool(std::string_view key, bool value) {
    Key(key);
    out_ << (value ? "true" : "false");
}

void JsonWriter::Null(std::string_view key) {
    Key(key);
    out_ << "null";
}

void JsonWriter::End() { out_ << (first_ ? "{}" : "}") << "\n"; }

std::string JsonWriter::Quote(std::string_view text) {
    std::string q = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': q += "\\\""; break;
        case '\\': q += "\\\\"; break;
        case '\n': q += "\\n"; break;
        case '\r': q += "\\r"; break;
        case '\t': q += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                q += buf;
            } else {
                q += ch;
            }
        }
    }
    return q + "\"";
}

} // namespace skylore::cli
