#include "Windows1252.h"

#include "TextCodec.h"

namespace skylore {

QString DecodeWindows1252(std::string_view bytes) {
    const std::u16string text = Windows1252ToUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> EncodeWindows1252(const QString& text) {
    return Utf16ToWindows1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
}

} // namespace skylore
