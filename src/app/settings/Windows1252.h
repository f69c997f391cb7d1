// Conversion between the Windows-1252 bytes of files written by the Windows
// program (such as LOG.INI) and Qt's Unicode text: the codec of TextCodec.h
// for QString.
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace skylore {

// Every byte has a character; the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
QString DecodeWindows1252(std::string_view bytes);

// Nothing when the text holds a character Windows-1252 cannot store.
std::optional<std::string> EncodeWindows1252(const QString& text);

} // namespace skylore
