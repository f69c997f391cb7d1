// The spreadsheet format of the export: an Excel workbook (.xlsx) written by
// libxlsxwriter into a temporary file beside the target, renamed over the
// target once the workbook is complete.
#include "ExportWriters.h"

#include "LocaleFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace skylore::exporting {

namespace {

// Excel's limits: rows of a sheet, characters of a cell, outline levels.
constexpr qint64 kMaxRows = LXW_ROW_MAX;
constexpr qsizetype kMaxCellText = 32767;
constexpr int kMaxOutlineLevel = 7;

// Before 1 March 1900 Excel's day numbers differ from ours by its
// 29 February 1900; such dates are written as text.
constexpr double kFirstExcelDate = 61;

// A date pattern of QDate ("dd.MM.yyyy") as an Excel number format
// ("dd\.mm\.yyyy"): d, M and y keep their meaning, any other character is
// a literal (escaped unless Excel shows it as it is anyway).
QByteArray ExcelDateFormat(const QString& qtPattern) {
    // Example: "dd.MM.yyyy" gives "dd\.mm\.yyyy". Inside a quoted run, even d, M and y are escaped
    // as literals, so 'day' gives "\d\a\y". An empty result falls back to "yyyy-mm-dd".
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < qtPattern.size(); ++i) {
        const QChar c = qtPattern[i];
        if (c == QLatin1Char('\'')) {
            // Two quotes outside a quoted run stand for one literal quote. Inside a run, each
            // quote only toggles the state, so a doubled quote there closes and reopens the run
            // and adds nothing.
            if (i + 1 < qtPattern.size() && qtPattern[i + 1] == QLatin1Char('\'') && !quoted) {
                out += QLatin1String("\\'");
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (!quoted && (c == QLatin1Char('d') || c == QLatin1Char('y')))
            out += c;
        else if (!quoted && c == QLatin1Char('M'))
            out += QLatin1Char('m');
        else if (c == QLatin1Char('-') || c == QLatin1Char(' ') || c == QLatin1Char(':'))
            out += c;
        else
            out += QLatin1Char('\\') + c;
    }
    return out.isEmpty() ? QByteArray("yyyy-mm-dd") : out.toUtf8();
}

// A cell's text with its line breaks as a spreadsheet keeps them (a line
// feed alone), within Excel's limit and not cutting a surrogate pair.
QByteArray CellUtf8(QString text) {
    // CRLF is replaced before lone CR, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
    if (text.contains(QLatin1Char('\r')))
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.size() <= kMaxCellText)
        return text.toUtf8();
    // Length is counted in UTF-16 units. When the 32767th unit is a high surrogate, only 32766 are
    // kept, so the pair is dropped whole instead of split.
    qsizetype n = kMaxCellText;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n).toUtf8();
}

QString ErrorText(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

class TXlsxWriter : public TWriter {
public:
    // The sheet name takes the title's first 31 characters, and the outline depth is capped at 7.
    TXlsxWriter(const QString& path, int groupDepth, qint64 lineCount, const TExportNames& names)
        : path_(path), sheetName_(names.Title.left(31).toUtf8()), depth_(std::min(groupDepth, kMaxOutlineLevel)),
          lines_(lineCount) {}

    // Unless Finish succeeded, destruction frees the workbook and removes the temporary file, so
    // an abandoned export leaves nothing behind.
    ~TXlsxWriter() override { Discard(); }

    bool Open(QString& error) override {
        // This check runs before any file is created, so a grid that is too long fails without
        // touching the folder.
        if (lines_ > kMaxRows) {
            error = QStringLiteral("The grid has %1 lines, more than the %2 rows a spreadsheet can hold. "
                                   "Export to text or CSV instead, or filter the flights first.")
                        .arg(lines_)
                        .arg(kMaxRows);
            return false;
        }
        const QFileInfo target(path_);
        // The temporary file sits in the target's own folder, so the final rename stays within one
        // file system. For example, "log.xlsx" gets a name like ".log.xlsx.XXXXXX" with random
        // letters.
        temp_.setFileTemplate(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                              QStringLiteral(".XXXXXX"));
        if (!temp_.open()) {
            error = CannotWrite(path_, temp_.errorString());
            return false;
        }
        // The file is closed so that the C library can create its own file under the name.
        // QTemporaryFile still owns the file and removes it while autoRemove is set.
        temp_.close();
        tempName_ = QFile::encodeName(temp_.fileName());

        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        // In constant-memory mode the library takes rows only in increasing order. row_ only ever
        // grows, which keeps that order.
        workbook_ = workbook_new_opt(tempName_.constData(), &options);
        if (workbook_)
            sheet_ = workbook_add_worksheet(workbook_, sheetName_.constData());
        if (!workbook_ || !sheet_) {
            error = CannotWrite(path_, QStringLiteral("the spreadsheet cannot be started"));
            return false;
        }
        // Formats are created once and owned by the workbook. Cells share them by pointer.
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        date_ = workbook_add_format(workbook_);
        format_set_num_format(date_, ExcelDateFormat(CurrentLocaleFormat().ShortDateFormat).constData());
        timeOfDay_ = workbook_add_format(workbook_);
        format_set_num_format(timeOfDay_, "hh:mm");
        duration_ = workbook_add_format(workbook_);
        // The [h] format lets hours run past 24, so 25 hours 10 minutes shows as 25:10 and not
        // 1:10.
        format_set_num_format(duration_, "[h]:mm");
        // Outline buttons on the group lines above their flights.
        worksheet_outline_settings(sheet_, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
        return true;
    }

    // Row 0 holds the bold captions and stays frozen while scrolling. Data starts at row 1.
    void Header(const std::vector<TColumn>& columns) override {
        columns_ = columns;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const lxw_col_t col = static_cast<lxw_col_t>(i);
            worksheet_set_column(sheet_, col, col, Width(columns[i]), nullptr);
            Check(worksheet_write_string(sheet_, 0, col, CellUtf8(columns[i].Caption).constData(), bold_));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 1;
    }

    // The group's text goes in the first column, and its row is outlined at the group's level,
    // capped at 7.
    void GroupStart(const TGroupStart& g) override {
        SetLevel(std::min(g.Level, kMaxOutlineLevel));
        Check(worksheet_write_string(sheet_, row_, 0, CellUtf8(g.Text).constData(), bold_));
        ++row_;
    }

    void Row(const std::vector<QVariant>& values) override {
        // Every flight sits at the deepest outline level, so it folds under its innermost group.
        SetLevel(depth_);
        for (std::size_t i = 0; i < values.size(); ++i)
            WriteCell(static_cast<lxw_col_t>(i), columns_[i], values[i]);
        ++row_;
    }

    // The first recorded library error aborts the export before closing. workbook_close writes the
    // file and frees the workbook, so workbook_ is cleared whatever it returns.
    bool Finish(QString& error) override {
        if (error_ != LXW_NO_ERROR) {
            error = CannotWrite(path_, ErrorText(error_));
            Discard();
            return false;
        }
        const lxw_error closed = workbook_close(workbook_);
        workbook_ = nullptr;
        if (closed != LXW_NO_ERROR) {
            error = CannotWrite(path_, ErrorText(closed));
            Discard();
            return false;
        }
        // The permissions a new file gets, or those of the file replaced.
        const QFileInfo target(path_);
        // This gives read and write to the owner and read to everyone else, unless an existing
        // target's permissions are copied instead.
        temp_.setPermissions(target.exists() ? QFile::permissions(path_)
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                   QFile::ReadOther);
        std::error_code ec;
        // The rename replaces an existing target in one step, so the old file remains until the
        // new workbook is whole.
        std::filesystem::rename(std::filesystem::path(tempName_.toStdString()),
                                std::filesystem::path(QFile::encodeName(path_).toStdString()), ec);
        if (ec) {
            error = CannotWrite(path_, QString::fromLocal8Bit(ec.message()));
            Discard();
            return false;
        }
        // Clearing autoRemove stops Discard and QTemporaryFile from deleting the renamed file.
        temp_.setAutoRemove(false); // it is the target now
        return true;
    }

    // Frees an unfinished workbook without writing it. An empty tempName_ means Open never made a
    // file, so there is nothing to remove.
    void Discard() override {
        if (workbook_) {
            lxw_workbook_free(workbook_);
            workbook_ = nullptr;
        }
        if (!tempName_.isEmpty() && temp_.autoRemove())
            temp_.remove();
    }

private:
    static double Width(const TColumn& c) {
        if (c.Display == TCellDisplay::Date)
            return 11;
        if (c.Id == colRemarks)
            return 40;
        // A column is the caption's length plus 2, kept within 7 to 30. "Route" gives 7, and a
        // caption of 40 characters gives 30.
        return std::max(7.0, std::min(30.0, c.Caption.size() + 2.0));
    }

    void SetLevel(int level) {
        // Rows at level 0 keep their default options.
        if (level <= 0)
            return;
        lxw_row_col_options options = {};
        options.level = static_cast<uint8_t>(level);
        // This must run for row_ before that row's cells are written, because rows are streamed in
        // order.
        Check(worksheet_set_row_opt(sheet_, row_, LXW_DEF_ROW_HEIGHT, nullptr, &options));
    }

    void WriteCell(lxw_col_t col, const TColumn& c, const QVariant& value) {
        // An empty value leaves the cell blank.
        if (!value.isValid() || value.isNull())
            return;
        switch (c.Display) {
        case TCellDisplay::Date: {
            // Flooring drops the time of day. Days before 61 go out as the grid's text instead of
            // a number.
            const double day = std::floor(value.toDouble());
            if (day < kFirstExcelDate)
                Check(worksheet_write_string(sheet_, row_, col, ColumnText(c, value).toUtf8().constData(),
                                             nullptr));
            else
                Check(worksheet_write_number(sheet_, row_, col, day, date_));
            return;
        }
        case TCellDisplay::HoursMinutes: {
            const double v = value.toDouble();
            if (c.TimeOfDay || c.Id == colOffBlocks || c.Id == colOnBlocks) {
                // The clock time of day, cut to whole minutes as the grid shows it.
                const double minutes = std::floor((v - std::floor(v)) * 1440.0 + 1e-7);
                Check(worksheet_write_number(sheet_, row_, col, std::fmod(minutes, 1440.0) / 1440.0,
                                             timeOfDay_));
            } else {
                // Whole minutes, rounded as the grid rounds them, so that
                // the spreadsheet's sums agree with the grid's.
                const double days = std::trunc(v);
                // trunc keeps the whole days, and the remainder is rounded to the minute. For
                // example, 1.0104 days gives 14.976 minutes, rounded to 15, written as 1 +
                // 15/1440.
                const double minutes = std::nearbyint((v - days) * 1440.0);
                Check(worksheet_write_number(sheet_, row_, col, days + minutes / 1440.0, duration_));
            }
            return;
        }
        case TCellDisplay::Check:
        case TCellDisplay::Attachment:
            // Checks and attachments are written as TRUE or FALSE cells.
            Check(worksheet_write_boolean(sheet_, row_, col, value.toBool() ? 1 : 0, nullptr));
            return;
        case TCellDisplay::Plain:
            break;
        }
        switch (value.typeId()) {
        case QMetaType::QString:
            Check(worksheet_write_string(sheet_, row_, col, CellUtf8(value.toString()).constData(), nullptr));
            return;
        case QMetaType::Bool:
            Check(worksheet_write_boolean(sheet_, row_, col, value.toBool() ? 1 : 0, nullptr));
            return;
        default:
            Check(worksheet_write_number(sheet_, row_, col, value.toDouble(), nullptr));
        }
    }

    void Check(lxw_error e) {
        // Only the first error is kept. Writing goes on, and Finish reports that first error.
        if (e != LXW_NO_ERROR && error_ == LXW_NO_ERROR)
            error_ = e;
    }

    QString path_;
    QByteArray sheetName_;
    int depth_;
    qint64 lines_;
    QTemporaryFile temp_;
    QByteArray tempName_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* bold_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* timeOfDay_ = nullptr;
    lxw_format* duration_ = nullptr;
    std::vector<TColumn> columns_;
    lxw_row_t row_ = 0;
    lxw_error error_ = LXW_NO_ERROR;
};

} // namespace

std::unique_ptr<TWriter> MakeXlsxWriter(const QString& path, int groupDepth, qint64 lineCount,
                                        const TExportNames& names) {
    return std::make_unique<TXlsxWriter>(path, groupDepth, lineCount, names);
}

} // namespace skylore::exporting
