#include "udbExprErrors.h"

namespace udb {

std::string FormatExprPosition(int line, int character, const std::string& token, TPositionStyle style) {
    std::string text;
    if (style == TPositionStyle::psStatement)
        text = " Line " + std::to_string(line) + ", Character " + std::to_string(character);
    else
        text = " Character " + std::to_string(character);
    return text + ". Token '" + token + "'";
}

EUdbExprError::EUdbExprError(std::string message, int line, int character, std::string token,
                             TPositionStyle style)
    : std::runtime_error(message + FormatExprPosition(line, character, token, style)),
      FMessage(std::move(message)), FLine(line), FCharacter(character), FToken(std::move(token)) {}

} // namespace udb
