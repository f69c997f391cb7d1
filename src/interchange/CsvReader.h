// Reading a delimited text file (comma, semicolon or tab separated, fields
// optionally in double quotes) into a list of lines, and the fields of one
// line.
//
// The file's bytes are decoded first: a byte-order mark (UTF-8, UTF-16 LE
// or BE) chooses its encoding; otherwise the file is UTF-8 when it is valid
// UTF-8 holding a non-ASCII character, and Windows-1252 when not.
//
// Fields are quoted as RFC 4180 writes them: a double quote opens a quoted
// field only as the field's first character; inside, two double quotes are
// one literal quote and a lone one closes the field; a quote anywhere else is
// an ordinary character. Delimiters and line feeds inside a quoted field
// belong to it. Carriage returns are dropped everywhere.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace skylore {

enum class TCsvEncoding { Auto, Utf8, Windows1252 };
enum class TCsvDelimiterChoice { Auto, Comma, Semicolon, Tab };

// One line of the file: a record, which a quoted line feed makes span
// several physical lines.
struct TCsvLine {
    QString Text;            // without carriage returns and the final line feed
    int FileLine = 1;        // 1-based physical line of the file where it starts
    qsizetype RawBegin = 0;  // its bytes in the file, line end included
    qsizetype RawEnd = 0;
    bool Joined = false;     // a quoted line feed joined it across lines
    bool QuoteOpen = false;  // a quoted field was still open at the end of the file
};

class TCsvReader {
public:
    static constexpr qsizetype kBlockSize = 4096;

    // 0 when the file was read, -1 when it cannot be opened or read (Lines
    // is then empty). `encoding` and `delimiter` override the detection.
    int LoadFile(const QString& path, TCsvEncoding encoding = TCsvEncoding::Auto,
                 TCsvDelimiterChoice delimiter = TCsvDelimiterChoice::Auto);
    // The same for bytes already in memory.
    void LoadBytes(const QByteArray& bytes, TCsvEncoding encoding = TCsvEncoding::Auto,
                   TCsvDelimiterChoice delimiter = TCsvDelimiterChoice::Auto);

    // Tab when tabs outnumber both commas and semicolons, semicolon when
    // semicolons outnumber both others, comma otherwise (ties included).
    static QChar DetectDelimiter(const QString& firstBlock);

    // 0 for an empty line; otherwise the fields as SplitFields finds them.
    int FieldCount(const QString& line) const;
    // The field's text, quotes resolved; empty past the last field.
    QString GetField(const QString& line, int index) const;
    // Every field of the line at once.
    QStringList SplitFields(const QString& line) const;
    // A raw field without its enclosing quotes, doubled quotes made single.
    static QString StripQuotes(const QString& rawField);

    std::vector<TCsvLine> Lines;
    QChar Delimiter = QLatin1Char(',');
    // What was read: the whole file, the encoding found and the byte-order
    // mark's bytes (empty when none).
    QByteArray Raw;
    QString EncodingName; // "utf-8", "utf-16le", "utf-16be" or "windows-1252"
    QByteArray ByteOrderMark;

    // The bytes of a line as they stood in the file, line end included.
    QByteArray RawLine(std::size_t index) const;
};

} // namespace skylore
