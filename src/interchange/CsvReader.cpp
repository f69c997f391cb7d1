#include "CsvReader.h"

#include "Windows1252.h"

#include <QFile>
#include <QStringDecoder>

namespace skylore {

namespace {

enum class TUnitKind { Byte, Utf16LE, Utf16BE };

// The code units of the file after its byte-order mark: bytes for UTF-8 and
// Windows-1252 (the characters the reader acts on are ASCII, which UTF-8
// never uses inside a longer sequence), 16-bit units for UTF-16.
struct TUnits {
    const QByteArray& Raw;
    qsizetype Begin;
    TUnitKind Kind;

    qsizetype Width() const { return Kind == TUnitKind::Byte ? 1 : 2; }
    qsizetype Count() const { return (Raw.size() - Begin) / Width(); }
    char16_t At(qsizetype i) const {
        const qsizetype p = Begin + i * Width();
        const auto b0 = static_cast<unsigned char>(Raw[p]);
        switch (Kind) {
        case TUnitKind::Byte:
            return b0;
        case TUnitKind::Utf16LE:
            return static_cast<char16_t>(b0 | (static_cast<unsigned char>(Raw[p + 1]) << 8));
        case TUnitKind::Utf16BE:
            return static_cast<char16_t>((b0 << 8) | static_cast<unsigned char>(Raw[p + 1]));
        }
        return 0;
    }
    qsizetype Offset(qsizetype i) const { return Begin + i * Width(); }
};

bool IsValidUtf8(const QByteArray& bytes, bool& nonAscii) {
    nonAscii = false;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            nonAscii = true;
            break;
        }
    if (!nonAscii)
        return true;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// The state of the field splitting shared by the line and field readers.
struct TQuoteState {
    bool InQuotes = false;
    bool FieldStart = true;
};

} // namespace

int TCsvReader::LoadFile(const QString& path, TCsvEncoding encoding, TCsvDelimiterChoice delimiter) {
    Lines.clear();
    Raw.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray bytes;
    char block[kBlockSize];
    for (;;) {
        const qint64 n = file.read(block, kBlockSize);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        bytes.append(block, static_cast<qsizetype>(n));
    }
    if (file.error() != QFileDevice::NoError)
        return -1;
    LoadBytes(bytes, encoding, delimiter);
    return 0;
}

void TCsvReader::LoadBytes(const QByteArray& bytes, TCsvEncoding encoding, TCsvDelimiterChoice delimiter) {
    Lines.clear();
    Raw = bytes;
    ByteOrderMark.clear();
    TUnitKind kind = TUnitKind::Byte;
    bool utf8 = false;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        ByteOrderMark = bytes.left(3);
        utf8 = true;
    } else if (bytes.startsWith("\xFF\xFE")) {
        ByteOrderMark = bytes.left(2);
        kind = TUnitKind::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        ByteOrderMark = bytes.left(2);
        kind = TUnitKind::Utf16BE;
    } else if (encoding == TCsvEncoding::Utf8) {
        utf8 = true;
    } else if (encoding == TCsvEncoding::Auto) {
        bool nonAscii = false;
        utf8 = IsValidUtf8(bytes, nonAscii) && nonAscii;
    }
    EncodingName = kind == TUnitKind::Utf16LE   ? QStringLiteral("utf-16le")
                   : kind == TUnitKind::Utf16BE ? QStringLiteral("utf-16be")
                   : utf8                       ? QStringLiteral("utf-8")
                                                : QStringLiteral("windows-1252");
    const TUnits units{Raw, ByteOrderMark.size(), kind};
    auto decode = [&](qsizetype from, qsizetype to) -> QString {
        const QByteArray slice = Raw.mid(units.Offset(from), units.Offset(to) - units.Offset(from));
        QString text;
        switch (kind) {
        case TUnitKind::Byte:
            text = utf8 ? QString::fromUtf8(slice)
                        : DecodeWindows1252(std::string_view(slice.constData(), static_cast<size_t>(slice.size())));
            break;
        case TUnitKind::Utf16LE:
            text = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(slice);
            break;
        case TUnitKind::Utf16BE:
            text = QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(slice);
            break;
        }
        text.remove(QLatin1Char('\r'));
        return text;
    };

    const qsizetype count = units.Count();
    switch (delimiter) {
    case TCsvDelimiterChoice::Comma:
        Delimiter = QLatin1Char(',');
        break;
    case TCsvDelimiterChoice::Semicolon:
        Delimiter = QLatin1Char(';');
        break;
    case TCsvDelimiterChoice::Tab:
        Delimiter = QLatin1Char('\t');
        break;
    case TCsvDelimiterChoice::Auto:
        Delimiter = DetectDelimiter(decode(0, std::min(count, kBlockSize / units.Width())));
        break;
    }
    const char16_t delim = Delimiter.unicode();

    TQuoteState s;
    qsizetype start = 0;
    int physicalLine = 1, startLine = 1;
    bool joined = false, content = false;
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = units.At(i);
        if (c == u'\r')
            continue;
        if (s.InQuotes) {
            if (c == u'"') {
                if (i + 1 < count && units.At(i + 1) == u'"')
                    ++i;
                else
                    s.InQuotes = false;
            } else if (c == u'\n') {
                ++physicalLine;
                joined = true;
            }
            content = true;
            continue;
        }
        if (c == u'\n') {
            Lines.push_back({decode(start, i), startLine, units.Offset(start), units.Offset(i + 1), joined, false});
            ++physicalLine;
            start = i + 1;
            startLine = physicalLine;
            joined = content = false;
            s = {};
            continue;
        }
        content = true;
        if (c == u'"' && s.FieldStart)
            s.InQuotes = true;
        s.FieldStart = c == delim;
    }
    if (content)
        Lines.push_back({decode(start, count), startLine, units.Offset(start), Raw.size(), joined, s.InQuotes});
}

QChar TCsvReader::DetectDelimiter(const QString& firstBlock) {
    qsizetype tabs = 0, semicolons = 0, commas = 0;
    for (const QChar c : firstBlock) {
        if (c == QLatin1Char('\t'))
            ++tabs;
        else if (c == QLatin1Char(';'))
            ++semicolons;
        else if (c == QLatin1Char(','))
            ++commas;
    }
    if (tabs > commas && tabs > semicolons)
        return QLatin1Char('\t');
    if (semicolons > commas && semicolons > tabs)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

QStringList TCsvReader::SplitFields(const QString& line) const {
    QStringList fields;
    if (line.isEmpty())
        return fields;
    QString field;
    TQuoteState s;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (s.InQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    s.InQuotes = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == Delimiter) {
            fields.append(field);
            field.clear();
            s.FieldStart = true;
            continue;
        }
        if (c == QLatin1Char('"') && s.FieldStart)
            s.InQuotes = true;
        else
            field.append(c);
        s.FieldStart = false;
    }
    fields.append(field);
    return fields;
}

int TCsvReader::FieldCount(const QString& line) const {
    return static_cast<int>(SplitFields(line).size());
}

QString TCsvReader::GetField(const QString& line, int index) const {
    const QStringList fields = SplitFields(line);
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

QString TCsvReader::StripQuotes(const QString& rawField) {
    if (!rawField.startsWith(QLatin1Char('"')))
        return rawField;
    QString result;
    const qsizetype n = rawField.size();
    for (qsizetype i = 1; i < n; ++i) {
        const QChar c = rawField[i];
        if (c == QLatin1Char('"')) {
            if (i + 1 < n && rawField[i + 1] == QLatin1Char('"')) {
                result.append(c);
                ++i;
                continue;
            }
            // The closing quote; what follows it is kept as it stands.
            result.append(rawField.mid(i + 1));
            break;
        }
        result.append(c);
    }
    return result;
}

QByteArray TCsvReader::RawLine(std::size_t index) const {
    const TCsvLine& l = Lines.at(index);
    return Raw.mid(l.RawBegin, l.RawEnd - l.RawBegin);
}

} // namespace skylore
