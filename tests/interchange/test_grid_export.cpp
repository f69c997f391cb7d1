// The export of the flights grid: every format read back and compared with
// the grid's cells, the workbook's typed cells and number formats, group
// lines, and that a failed or cancelled export leaves the target as it was.
#include "DataModuleFixture.h"
#include "FlightsGridColumns.h"
#include "FlightsView.h"
#include "GridExport.h"
#include "GridLayout.h"
#include "LocaleFormat.h"

#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <unzip.h>

#include <map>

using namespace skylore;
using namespace skylore::test;

namespace {

using TTable = std::vector<std::vector<QString>>;

QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One member of a zip archive (the workbook), empty when it is missing.
QByteArray ZipMember(const QString& path, const char* member) {
    QByteArray out;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return out;
    if (unzLocateFile(zip, member, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            out.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return out;
}

// Tab-separated text: lines and cells.
TTable ReadTabs(const QByteArray& bytes) {
    TTable t;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        t.push_back([&] {
            const QStringList cells = line.split(QLatin1Char('\t'));
            return std::vector<QString>(cells.begin(), cells.end());
        }());
    return t;
}

// RFC 4180: records end in CRLF, a quoted field may hold anything with its
// quotes doubled. Fails the test on anything else.
TTable ReadCsv(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    TTable t;
    std::vector<QString> record;
    QString field;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == QLatin1Char('"')) {
            for (++i;; ++i) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "unterminated quoted field";
                    return t;
                }
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
        }
        for (; i < text.size() && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r'); ++i) {
            EXPECT_NE(text[i], QLatin1Char('"')) << "a quote in an unquoted field";
            EXPECT_NE(text[i], QLatin1Char('\n')) << "a bare line feed";
            field += text[i];
        }
        if (i >= text.size()) {
            ADD_FAILURE() << "the last record does not end in CRLF";
            return t;
        }
        record.push_back(field);
        field.clear();
        if (text[i] == QLatin1Char(',')) {
            ++i;
            continue;
        }
        EXPECT_EQ(text.mid(i, 2), QStringLiteral("\r\n"));
        i += 2;
        t.push_back(record);
        record.clear();
    }
    return t;
}

// The HTML table: the header cells, then one line per <tr> of the body; a
// <br/> reads as a line feed. The file must be well-formed XML.
TTable ReadHtml(const QByteArray& bytes) {
    TTable t;
    QXmlStreamReader xml(bytes);
    QString cell;
    bool inCell = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement() && name == QLatin1String("tr"))
            t.emplace_back();
        else if (xml.isStartElement() && (name == QLatin1String("td") || name == QLatin1String("th")))
            inCell = true, cell.clear();
        else if (xml.isStartElement() && name == QLatin1String("br"))
            cell += QLatin1Char('\n');
        else if (xml.isCharacters() && inCell)
            cell += xml.text();
        else if (xml.isEndElement() && (name == QLatin1String("td") || name == QLatin1String("th")))
            t.back().push_back(cell), inCell = false;
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return t;
}

// The XML file: the captions of <Columns>, then per <Flight> its children's
// texts; each child's name must be the grid name of its column.
TTable ReadXml(const QByteArray& bytes, const std::vector<QString>& names) {
    TTable t(1);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("Column")) {
            t[0].push_back(xml.attributes().value(QLatin1String("caption")).toString());
        } else if (xml.name() == QLatin1String("Flight")) {
            std::vector<QString> row;
            while (xml.readNextStartElement()) {
                EXPECT_EQ(xml.name().toString(), names.at(row.size()));
                row.push_back(xml.readElementText());
            }
            t.push_back(row);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return t;
}

// The cells of the workbook's sheet by reference ("B2"), and the number
// format of each cell's style.
struct TSheet {
    struct TCell {
        QString Type; // "", "b" or "inlineStr"
        QString Value;
        QString Format;
    };
    std::map<QString, TCell> Cells;
    std::map<int, int> OutlineLevels; // by row number, rows with a level only

    static TSheet Read(const QString& path) {
        TSheet sheet;
        std::map<int, QString> formats = {{0, QStringLiteral("General")}};
        std::vector<int> xfs;
        QXmlStreamReader styles(ZipMember(path, "xl/styles.xml"));
        bool inCellXfs = false;
        while (!styles.atEnd()) {
            styles.readNext();
            if (styles.isStartElement() && styles.name() == QLatin1String("numFmt"))
                formats[styles.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    styles.attributes().value(QLatin1String("formatCode")).toString();
            if (styles.name() == QLatin1String("cellXfs"))
                inCellXfs = styles.isStartElement();
            if (inCellXfs && styles.isStartElement() && styles.name() == QLatin1String("xf"))
                xfs.push_back(styles.attributes().value(QLatin1String("numFmtId")).toInt());
        }
        EXPECT_FALSE(styles.hasError()) << styles.errorString().toStdString();

        QXmlStreamReader xml(ZipMember(path, "xl/worksheets/sheet1.xml"));
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("row") && a.hasAttribute(QLatin1String("outlineLevel")))
                sheet.OutlineLevels[a.value(QLatin1String("r")).toInt()] =
                    a.value(QLatin1String("outlineLevel")).toInt();
            if (xml.name() == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                const int s = a.value(QLatin1String("s")).toInt();
                sheet.Cells[ref] = {
                    a.value(QLatin1String("t")).toString(), QString(),
                    formats[s < static_cast<int>(xfs.size()) ? xfs[static_cast<std::size_t>(s)] : 0]};
            } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) {
                sheet.Cells[ref].Value = Unescaped(xml.readElementText());
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        return sheet;
    }

    // A spreadsheet's text with its "_x000D_" escapes of control characters
    // decoded, as a spreadsheet reads it.
    static QString Unescaped(QString text) {
        static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
        QRegularExpressionMatch m;
        qsizetype from = 0;
        while ((m = escape.match(text, from)).hasMatch()) {
            const QChar c(static_cast<char16_t>(m.captured(1).toUShort(nullptr, 16)));
            text.replace(m.capturedStart(), m.capturedLength(), c);
            from = m.capturedStart() + 1;
        }
        return text;
    }

    const TCell& At(const char* ref) const {
        static const TCell none;
        const auto it = Cells.find(QString::fromLatin1(ref));
        return it == Cells.end() ? none : it->second;
    }
};

class GridExportTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        SetLocaleFormat(LocaleFormat{});
        OpenAll();
        const std::int32_t aircraft = AddAircraft("G-ABCD");
        const std::int32_t pilot = AddPilot("M\xFC"
                                            "ller, Zo\xEB");
        Flight(aircraft, EncodeDate(2024, 3, 1), 8 * 60 + 5, 1.5, pilot, true,
               "Line <check> & \"ok\", 'fine'");
        Flight(aircraft, EncodeDate(2024, 3, 1), 14 * 60, 0.75, 0, false, "two\r\nlines, \"quoted\"\tend");
        Flight(aircraft, EncodeDate(2024, 2, 10), 22 * 60 + 30, 25.25, 0, false, nullptr, 0);

        // Off before Date, and two captions of the user's own.
        for (TGridLayoutColumn& c : layout.Columns)
            c.Visible = false;
        for (int id : {colDate, colOffBlocks, colAircraftReg, colP1, colDurationTotal, colDurationTotalHM,
                       colDayLandings, colAutoland, colRemarks})
            layout.Column(id)->Visible = true;
        ASSERT_TRUE(layout.MoveColumn(colOffBlocks, colDate));
        layout.Column(colDurationTotalHM)->Caption = QStringLiteral("Block");
        layout.Column(colRemarks)->Caption = QStringLiteral("Notes, \"<&>\"");
        view.SetSort(layout.Sort);
        view.Rebuild();
    }

    void Flight(std::int32_t aircraft, double date, int offMinutes, double hours, std::int32_t p1,
                bool autoland, const char* remarks, int landings = 1) {
        dm.TableFlights.Append();
        dm.TableFlights.FieldByName("Aircraft_ID").SetAsInteger(aircraft);
        dm.TableFlights.FieldByName("P1_ID").SetAsInteger(p1);
        dm.TableFlights.FieldByName("Date_Of_Flight").SetAsDateTime(date);
        dm.TableFlights.FieldByName("Off_Blocks").SetAsDateTime(offMinutes / 1440.0);
        dm.TableFlights.FieldByName("Duration").SetAsFloat(hours);
        dm.TableFlights.FieldByName("DurationHM").SetAsDateTime(hours / 24.0);
        dm.TableFlights.FieldByName("DayLandings").SetAsInteger(landings);
        dm.TableFlights.FieldByName("AutoLand").SetAsBoolean(autoland);
        if (remarks)
            dm.TableFlights.FieldByName("Remarks").SetAsString(remarks);
        dm.TableFlights.Post();
    }

    // The grid's header and cells as they show, each cell passed through
    // what a format does with tabs and line breaks.
    TTable Expected(QString (*adapt)(QString)) const {
        TTable t(1);
        for (int id : layout.ShownColumns())
            t[0].push_back(adapt(layout.Column(id)->Caption));
        for (int row = 0; row < view.RowCount(); ++row) {
            t.emplace_back();
            for (int id : layout.ShownColumns())
                t.back().push_back(adapt(CellText(id, view.Value(row, id))));
        }
        return t;
    }

    std::vector<QString> GridNames() const {
        std::vector<QString> names;
        for (int id : layout.ShownColumns())
            names.push_back(FindGridColumn(id)->Name);
        return names;
    }

    TExportResult Export(TExportFormat format, const QString& path) {
        return ExportGrid(view, layout, format, path, prompt);
    }

    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TGridLayout layout = TGridLayout::Factory();
    TFlightsView view{source};
};

QString AsIs(QString s) {
    return s;
}
QString TabsAndBreaksAsBlanks(QString s) {
    for (QChar& c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}
QString OneLineFeedPerBreak(QString s) {
    return s.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

} // namespace

TEST_F(GridExportTest, TextFormatsHoldTheShownColumnsAndCellsAsTheGridShowsThem) {
    // The grid itself: sorted by date and time, cells in their shown form.
    const TTable grid = Expected(AsIs);
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid[0], (std::vector<QString>{"Off", "Date", "Reg", "P1", "Total", "Block", "Day", "Autoland",
                                             "Notes, \"<&>\""}));
    EXPECT_EQ(grid[1],
              (std::vector<QString>{"22:30", "2024-02-10", "G-ABCD", "", "25.25", "25:15", "", "", ""}));
    EXPECT_EQ(grid[2][3], QString::fromUtf8("Müller, Zoë"));
    EXPECT_EQ(grid[2][7], QStringLiteral("Yes"));

    struct Case {
        TExportFormat format;
        const char* file;
        QString (*adapt)(QString);
    };
    const Case cases[] = {
        {TExportFormat::Text, "grid.txt", TabsAndBreaksAsBlanks},
        {TExportFormat::Csv, "grid.csv", AsIs},
        {TExportFormat::Html, "grid.html", OneLineFeedPerBreak},
        {TExportFormat::Xml, "grid.xml", AsIs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        const TExportResult r = Export(c.format, path);
        ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
        EXPECT_EQ(r.Flights, 3);
        const QByteArray bytes = ReadFile(path);
        TTable back;
        switch (c.format) {
        case TExportFormat::Text:
            back = ReadTabs(bytes);
            break;
        case TExportFormat::Csv:
            back = ReadCsv(bytes);
            break;
        case TExportFormat::Html:
            back = ReadHtml(bytes);
            break;
        default:
            back = ReadXml(bytes, GridNames());
            break;
        }
        EXPECT_EQ(back, Expected(c.adapt));
    }

    // The bytes where quoting and escaping are easy to get wrong.
    const QByteArray csv = ReadFile(dir.filePath(QStringLiteral("grid.csv")));
    EXPECT_TRUE(csv.startsWith("Off,Date,Reg,P1,Total,Block,Day,Autoland,\"Notes, \"\"<&>\"\"\"\r\n"));
    EXPECT_TRUE(csv.contains(",\"two\r\nlines, \"\"quoted\"\"\tend\"\r\n"));
    EXPECT_TRUE(csv.contains(",\"M\xC3\xBCller, Zo\xC3\xAB\","));
    const QByteArray html = ReadFile(dir.filePath(QStringLiteral("grid.html")));
    EXPECT_TRUE(html.contains("<th>Notes, &quot;&lt;&amp;&gt;&quot;</th>"));
    EXPECT_TRUE(html.contains("<td>two<br/>lines, &quot;quoted&quot;\tend</td>"));
    const QByteArray xml = ReadFile(dir.filePath(QStringLiteral("grid.xml")));
    EXPECT_TRUE(
        xml.contains("<GridLogbookFlightsRemarks>Line &lt;check&gt; &amp; &quot;ok&quot;, &#39;fine&#39;"
                     "</GridLogbookFlightsRemarks>"));
    EXPECT_TRUE(xml.contains("<GridLogbookFlightsDayLandings/>")) << "an empty cell is an empty element";
    EXPECT_EQ(prompt.ProgressReports.back().Position, 3);
    EXPECT_EQ(prompt.ProgressReports.back().Maximum, 3);
}

TEST_F(GridExportTest, WorkbookHasTypedCellsWithNumberFormats) {
    const QString path = dir.filePath(QStringLiteral("grid.xlsx"));
    const TExportResult r = Export(TExportFormat::Xlsx, path);
    ASSERT_TRUE(r.Ok()) << r.Error.toStdString();
    const TSheet sheet = TSheet::Read(path);

    // Header: the layout's captions as text.
    EXPECT_EQ(sheet.At("A1").Value, QStringLiteral("Off"));
    EXPECT_EQ(sheet.At("I1").Value, QStringLiteral("Notes, \"<&>\""));
    EXPECT_EQ(sheet.At("I1").Type, QStringLiteral("inlineStr"));

    struct Case {
        const char* ref;
        const char* type;
        double number; // for numbers and booleans
        const char* format;
    };
    const Case cases[] = {
        {"A2", "", 22.5 / 24, "hh:mm"},                    // time of day
        {"B2", "", EncodeDate(2024, 2, 10), "yyyy-mm-dd"}, // 45332
        {"E2", "", 25.25, "General"},                      // decimal hours as a number
        {"F2", "", 25.25 / 24, "[h]:mm"},                  // a duration past a day
        {"H2", "b", 0, "General"},                         // autoland false
        {"A3", "", (8 * 60 + 5) / 1440.0, "hh:mm"},
        {"F3", "", 1.5 / 24, "[h]:mm"},
        {"G3", "", 1, "General"},
        {"H3", "b", 1, "General"},
        {"F4", "", 0.75 / 24, "[h]:mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const TSheet::TCell& cell = sheet.At(c.ref);
        EXPECT_EQ(cell.Type, QString::fromLatin1(c.type));
        EXPECT_NEAR(cell.Value.toDouble(), c.number, 1e-9) << cell.Value.toStdString();
        EXPECT_EQ(cell.Format, QString::fromLatin1(c.format));
    }
    EXPECT_EQ(EncodeDate(2024, 2, 10), 45332.0) << "the day numbers of Excel since March 1900";
    EXPECT_EQ(sheet.Cells.count(QStringLiteral("G2")), 0u) << "an empty cell is not written";
    EXPECT_EQ(sheet.At("D3").Value, QString::fromUtf8("Müller, Zoë"));
    EXPECT_EQ(sheet.At("I3").Value, QStringLiteral("Line <check> & \"ok\", 'fine'"));
    EXPECT_EQ(sheet.At("I4").Value, QStringLiteral("two\nlines, \"quoted\"\tend"))
        << "a line break as a line feed";
    EXPECT_TRUE(sheet.OutlineLevels.empty());

    // The date format follows the regional short date.
    LocaleFormat dotted;
    dotted.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    SetLocaleFormat(dotted);
    ASSERT_TRUE(Export(TExportFormat::Xlsx, path).Ok());
    EXPECT_EQ(TSheet::Read(path).At("B2").Format, QStringLiteral("dd\\.mm\\.yyyy"));
}

TEST_F(GridExportTest, GroupsAreExpandedWithALineOfTheirOwn) {
    layout.Groups = {colYear, colMonth};
    view.SetGroups(layout.Groups);
    view.Rebuild();
    const QString base = dir.filePath(QStringLiteral("groups."));

    ASSERT_TRUE(Export(TExportFormat::Text, base + "txt").Ok());
    const TTable text = ReadTabs(ReadFile(base + "txt"));
    ASSERT_EQ(text.size(), 7u);
    EXPECT_EQ(text[1], std::vector<QString>{QStringLiteral("Year: 2024 (3 Flights)")});
    EXPECT_EQ(text[2], std::vector<QString>{QStringLiteral("Month: 2 (1 Flights)")});
    EXPECT_EQ(text[3][1], QStringLiteral("2024-02-10"));
    EXPECT_EQ(text[4], std::vector<QString>{QStringLiteral("Month: 3 (2 Flights)")});

    ASSERT_TRUE(Export(TExportFormat::Csv, base + "csv").Ok());
    EXPECT_EQ(ReadCsv(ReadFile(base + "csv")), Expected(AsIs)) << "CSV holds the flights only";

    ASSERT_TRUE(Export(TExportFormat::Html, base + "html").Ok());
    const TTable html = ReadHtml(ReadFile(base + "html"));
    ASSERT_EQ(html.size(), 7u);
    EXPECT_EQ(html[4], std::vector<QString>{QStringLiteral("Month: 3 (2 Flights)")});

    // XML: each flight inside the groups it belongs to.
    ASSERT_TRUE(Export(TExportFormat::Xml, base + "xml").Ok());
    QXmlStreamReader xml(ReadFile(base + "xml"));
    QStringList path, flights;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Group"))
            path << xml.attributes().value(QLatin1String("caption")).toString() + "=" +
                        xml.attributes().value(QLatin1String("value")).toString() + "/" +
                        xml.attributes().value(QLatin1String("flights")).toString();
        else if (xml.isEndElement() && xml.name() == QLatin1String("Group"))
            path.removeLast();
        else if (xml.isStartElement() && xml.name() == QLatin1String("Flight"))
            flights << path.join(QLatin1Char(' '));
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(flights,
              (QStringList{"Year=2024/3 Month=2/1", "Year=2024/3 Month=3/2", "Year=2024/3 Month=3/2"}));

    // The workbook: group lines in bold text, rows on outline levels.
    ASSERT_TRUE(Export(TExportFormat::Xlsx, base + "xlsx").Ok());
    const TSheet sheet = TSheet::Read(base + "xlsx");
    EXPECT_EQ(sheet.At("A2").Value, QStringLiteral("Year: 2024 (3 Flights)"));
    EXPECT_EQ(sheet.At("A5").Value, QStringLiteral("Month: 3 (2 Flights)"));
    EXPECT_NEAR(sheet.At("B6").Value.toDouble(), EncodeDate(2024, 3, 1), 1e-9);
    EXPECT_EQ(sheet.OutlineLevels, (std::map<int, int>{{3, 1}, {4, 2}, {5, 1}, {6, 2}, {7, 2}}));
}

TEST_F(GridExportTest, FailureOrCancelLeavesTheTargetAsItWas) {
    const TExportFormat formats[] = {TExportFormat::Xlsx, TExportFormat::Text, TExportFormat::Csv,
                                     TExportFormat::Html, TExportFormat::Xml};
    for (const TExportFormat format : formats) {
        SCOPED_TRACE(static_cast<int>(format));
        QTemporaryDir folder;
        // A folder that does not exist (root may write anywhere else).
        const QString missing = folder.filePath(QStringLiteral("gone/flights.out"));
        TExportResult r = Export(format, missing);
        EXPECT_EQ(r.Status, TExportResult::TStatus::Failed);
        EXPECT_TRUE(r.Error.contains(QDir::toNativeSeparators(missing))) << r.Error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("gone"))));

        // Cancelled at the first poll, and after the last row.
        const QString target = folder.filePath(QStringLiteral("flights.out"));
        for (int polls : {0, 1}) {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            old.close();
            prompt.CancelPolls = 0;
            prompt.CancelAfterPolls = polls;
            r = Export(format, target);
            EXPECT_EQ(r.Status, TExportResult::TStatus::Cancelled);
            EXPECT_EQ(ReadFile(target), QByteArray("old"));
            EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("flights.out")})
                << "no temporary file left";
        }
        prompt.CancelAfterPolls = -1;
        ASSERT_TRUE(Export(format, target).Ok());
        EXPECT_NE(ReadFile(target), QByteArray("old"));
        EXPECT_EQ(FilesIn(folder.path()), QStringList{QStringLiteral("flights.out")});
    }

    // Nothing to export without a shown column.
    for (TGridLayoutColumn& c : layout.Columns)
        c.Visible = false;
    const TExportResult none = Export(TExportFormat::Csv, dir.filePath(QStringLiteral("none.csv")));
    EXPECT_EQ(none.Status, TExportResult::TStatus::Failed);
    EXPECT_TRUE(none.Error.contains(QStringLiteral("no column")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.csv"))));
}

TEST(GridExportFileTypes, DialogFiltersAndSuffixesChooseTheFormat) {
    EXPECT_EQ(ExportDialogFilter(),
              QStringLiteral("Microsoft Excel (*.xlsx);;Text (*.txt);;HTML (*.html *.htm);;XML (*.xml)"));
    struct Case {
        const char* path;
        const char* filter;
        TExportFormat format;
    };
    const Case cases[] = {
        {"a.xlsx", "Text (*.txt)", TExportFormat::Xlsx},
        {"a.CSV", "Microsoft Excel (*.xlsx)", TExportFormat::Csv},
        {"a.Htm", "XML (*.xml)", TExportFormat::Html},
        {"a.txt", "HTML (*.html *.htm)", TExportFormat::Text},
        {"a", "XML (*.xml)", TExportFormat::Xml},
        {"a.2024", "HTML (*.html *.htm)", TExportFormat::Html},
        {"a", "something else", TExportFormat::Text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFormatFor(QString::fromLatin1(c.path), QString::fromLatin1(c.filter)), c.format)
            << c.path;
    for (const TExportFileType& t : ExportDialogFileTypes())
        EXPECT_EQ(ExportDefaultSuffix(t.Format), t.Suffixes.front());
}
