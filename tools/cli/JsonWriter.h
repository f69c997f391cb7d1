// A minimal writer of one flat JSON object, keys in the order written.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace skylore::cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    void Number(std::string_view key, double value);
    void Integer(std::string_view key, long long value);
    void String(std::string_view key, std::string_view value);
    void Bool(std::string_view key, bool value);
    void Null(std::string_view key);
    // Closes the object and ends the line.
    void End();

    static std::string Quote(std::string_view text);

private:
    void Key(std::string_view key);

    std::ostream& out_;
    bool first_ = true;
};

} // namespace skylore::cli
