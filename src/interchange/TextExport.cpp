// The text formats of the export: tab-separated text, CSV, HTML and XML,
// each written through QSaveFile (a temporary file renamed over the target
// on commit).
#include "ExportWriters.h"

#include <QSaveFile>

namespace skylore::exporting {

namespace {

// Characters XML 1.0 cannot carry (controls other than tab, line feed and
// carriage return, lone surrogates, U+FFFE and U+FFFF) become U+FFFD, so that
// the file stays well-formed whatever a remark holds.
template <class Append> void ForEachXmlChar(const QString& text, Append append) {
    // Works on UTF-16 code units, so a character outside the Basic Multilingual Plane arrives as
    // two units; append receives both halves of such a pair in order.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // Only a high surrogate followed by a low one passes as a pair, and the index then skips
        // the low half. A lone half of either kind falls to the test below and becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            append(c);
            append(text[++i]);
            continue;
        }
        // For example, U+0007 becomes U+FFFD, while U+0009 is kept for the caller to escape or
        // pass on.
        const bool bad = (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || c.isSurrogate() ||
                         u == 0xFFFE || u == 0xFFFF;
        append(bad ? QChar(0xFFFD) : c);
    }
}

// Text for an XML element or attribute (both quotes escaped).
QString XmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    // Escaping runs after the filter, so a replaced character arrives as U+FFFD and goes out
    // through the default branch unchanged.
    ForEachXmlChar(text, [&out](QChar c) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        // Carriage return, line feed and tab are written as character references because this text
        // also fills attribute values. An XML reader turns literal white space there into blanks,
        // and the references keep the line breaks of a caption or value.
        case '\r':
            out += QLatin1String("&#13;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\t':
            out += QLatin1String("&#9;");
            break;
        default:
            out += c;
        }
    });
    return out;
}

// Text for an HTML cell: escaped, line breaks as <br/>.
QString HtmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    // Carried across the lambda's calls so that a CRLF pair gives one break. For example, "a\r\nb"
    // gives "a<br/>b", "a\n\nb" gives two breaks, and a lone "\r" gives one.
    bool afterCr = false;
    ForEachXmlChar(text, [&](QChar c) {
        // This is computed before afterCr is overwritten for the current character. Swapping the
        // two lines would test the character against itself.
        const bool lineFeedAfterCr = afterCr && c == QLatin1Char('\n');
        afterCr = c == QLatin1Char('\r');
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        case '\r':
            out += QLatin1String("<br/>");
            break;
        case '\n':
            if (!lineFeedAfterCr)
                out += QLatin1String("<br/>");
            break;
        default:
            out += c;
        }
    });
    return out;
}

// A field of a CSV record: quoted when it holds a comma, a quote or a line
// break, with its quotes doubled.
QString CsvField(const QString& text) {
    // The text comes back unchanged unless it holds one of these four characters. For example, say
    // "hi" becomes "say ""hi""" wrapped in quotes, and a, b becomes "a, b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// A cell of a tab-separated line: tabs and line breaks become blanks.
QString TabField(const QString& text) {
    // Each tab, CR or LF becomes one blank, so a CRLF becomes two blanks. This keeps a row on one
    // line with its column count intact.
    QString out = text;
    for (QChar& c : out)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return out;
}

// Calls come in this order: Open, then Header (which stores the columns that Row and GroupStart
// read), then any mix of GroupStart, GroupEnd and Row, then Finish or Discard. Text is collected
// as UTF-8 and written to the QSaveFile in blocks.
class TTextFileWriter : public TWriter {
public:
    TTextFileWriter(TExportFormat format, const QString& path, const TExportNames& names)
        : format_(format), path_(path), names_(names), file_(path) {}

    bool Open(QString& error) override {
        if (!file_.open(QIODevice::WriteOnly)) {
            error = CannotWrite(path_, file_.errorString());
            return false;
        }
        // The buffer is flushed once it reaches kFlushAt, so it can run past that by one piece.
        // The extra 4096 bytes cover a typical piece without reallocating.
        buffer_.reserve(kFlushAt + 4096);
        return true;
    }

    // For Xlsx the line stays empty and nothing is written, because that format has its own
    // writer.
    void Header(const std::vector<TColumn>& columns) override {
        columns_ = columns;
        QString line;
        switch (format_) {
        case TExportFormat::Text:
        case TExportFormat::Csv: {
            // CSV uses commas and CRLF record ends, while plain text uses tabs and LF.
            const bool csv = format_ == TExportFormat::Csv;
            for (std::size_t i = 0; i < columns.size(); ++i) {
                if (i)
                    line += csv ? QLatin1Char(',') : QLatin1Char('\t');
                line += csv ? CsvField(columns[i].Caption) : TabField(columns[i].Caption);
            }
            line += csv ? QLatin1String("\r\n") : QLatin1String("\n");
            break;
        }
        case TExportFormat::Html:
            // The table and its tbody are left open for the rows. Finish closes them.
            line = QStringLiteral(
                "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\"/>\n"
                "<title>%1</title>\n<style>\n"
                "table { border-collapse: collapse; font-family: sans-serif; font-size: 10pt; }\n"
                "th, td { border: 1px solid #b0b0b0; padding: 2px 4px; vertical-align: top; }\n"
                "th { background: #e8e8e8; }\n"
                "tr.group td { background: #f2f2f2; font-weight: bold; }\n"
                "</style>\n</head>\n<body>\n<table>\n<thead>\n<tr>")
                       .arg(HtmlEscaped(names_.Title));
            for (const TColumn& c : columns)
                line += QLatin1String("<th>") + HtmlEscaped(c.Caption) + QLatin1String("</th>");
            line += QLatin1String("</tr>\n</thead>\n<tbody>\n");
            break;
        case TExportFormat::Xml:
            // The Columns list comes before any row, so a reader can map each row's child elements
            // to their captions.
            line = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%1>\n<Columns>\n").arg(names_.Root);
            for (const TColumn& c : columns)
                line += QLatin1String("<Column name=\"") + c.Name + QLatin1String("\" caption=\"") +
                        XmlEscaped(c.Caption) + QLatin1String("\"/>\n");
            line += QLatin1String("</Columns>\n");
            break;
        case TExportFormat::Xlsx:
            break;
        }
        Put(line);
    }

    void GroupStart(const TGroupStart& g) override {
        switch (format_) {
        case TExportFormat::Text:
            Put(TabField(g.Text) + QLatin1Char('\n'));
            break;
        case TExportFormat::Html:
            // The cell spans every column of the Header, so Header must come first. The indent
            // grows with the level: level 0 gives 0.3em and level 2 gives 3.3em.
            Put(QStringLiteral("<tr class=\"group\"><td colspan=\"%1\" style=\"padding-left: %2em\">")
                    .arg(columns_.size())
                    .arg(0.3 + 1.5 * g.Level) +
                HtmlEscaped(g.Text) + QLatin1String("</td></tr>\n"));
            break;
        case TExportFormat::Xml:
            // This opens a Group element that only GroupEnd closes, so GroupStart and GroupEnd
            // calls must nest and pair up.
            Put(QLatin1String("<Group column=\"") + g.ColumnName + QLatin1String("\" caption=\"") +
                XmlEscaped(g.Caption) + QLatin1String("\" value=\"") + XmlEscaped(g.ValueText) +
                QLatin1String("\" flights=\"") + QString::number(g.Flights) + QLatin1String("\">\n"));
            break;
        // CSV gets no group lines, so every record keeps the header's field count.
        case TExportFormat::Csv:
        case TExportFormat::Xlsx:
            break;
        }
    }

    // Only XML has an element to close. The other formats mark a group with its single start line.
    void GroupEnd() override {
        if (format_ == TExportFormat::Xml)
            Put(QStringLiteral("</Group>\n"));
    }

    // Each value is read alongside the column of the same index in columns_. A row with more
    // values than the Header had columns would read past its end.
    void Row(const std::vector<QVariant>& values) override {
        QString line;
        switch (format_) {
        case TExportFormat::Text:
        case TExportFormat::Csv: {
            const bool csv = format_ == TExportFormat::Csv;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (i)
                    line += csv ? QLatin1Char(',') : QLatin1Char('\t');
                const QString text = ColumnText(columns_[i], values[i]);
                line += csv ? CsvField(text) : TabField(text);
            }
            line += csv ? QLatin1String("\r\n") : QLatin1String("\n");
            break;
        }
        case TExportFormat::Html:
            line = QStringLiteral("<tr>");
            for (std::size_t i = 0; i < values.size(); ++i)
                line += QLatin1String("<td>") + HtmlEscaped(ColumnText(columns_[i], values[i])) +
                        QLatin1String("</td>");
            line += QLatin1String("</tr>\n");
            break;
        case TExportFormat::Xml:
            line = QLatin1Char('<') + names_.Row + QLatin1String(">\n");
            for (std::size_t i = 0; i < values.size(); ++i) {
                const QString text = ColumnText(columns_[i], values[i]);
                const QString& name = columns_[i].Name;
                // Empty text is written as a self-closing element, for example <Remarks/>.
                if (text.isEmpty())
                    line += QLatin1Char('<') + name + QLatin1String("/>\n");
                else
                    line += QLatin1Char('<') + name + QLatin1Char('>') + XmlEscaped(text) +
                            QLatin1String("</") + name + QLatin1String(">\n");
            }
            line += QLatin1String("</") + names_.Row + QLatin1String(">\n");
            break;
        case TExportFormat::Xlsx:
            break;
        }
        Put(line);
    }

    // Closes what Header opened, flushes, then commits. When a write has already failed, commit is
    // skipped and the target stays as it was.
    bool Finish(QString& error) override {
        if (format_ == TExportFormat::Html)
            Put(QStringLiteral("</tbody>\n</table>\n</body>\n</html>\n"));
        else if (format_ == TExportFormat::Xml)
            Put(QLatin1String("</") + names_.Root + QLatin1String(">\n"));
        Flush();
        if (failed_ || !file_.commit()) {
            error = CannotWrite(path_, file_.errorString());
            file_.cancelWriting();
            return false;
        }
        return true;
    }

    void Discard() override { file_.cancelWriting(); }

private:
    // 1 << 20 is 1,048,576 bytes.
    static constexpr qsizetype kFlushAt = 1 << 20;

    void Put(const QString& text) {
        buffer_ += text.toUtf8();
        if (buffer_.size() >= kFlushAt)
            Flush();
    }

    // After the first short write, failed_ stays set and later data is dropped. The buffer is
    // still cleared so memory does not grow, and Finish reports the failure.
    void Flush() {
        if (!failed_ && !buffer_.isEmpty() && file_.write(buffer_) != buffer_.size())
            failed_ = true;
        buffer_.clear();
    }

    TExportFormat format_;
    QString path_;
    TExportNames names_;
    QSaveFile file_;
    QByteArray buffer_;
    bool failed_ = false;
    std::vector<TColumn> columns_;
};

} // namespace

// Returns a writer that does nothing until Open succeeds.
std::unique_ptr<TWriter> MakeTextWriter(TExportFormat format, const QString& path, const TExportNames& names) {
    return std::make_unique<TTextFileWriter>(format, path, names);
}

} // namespace skylore::exporting
