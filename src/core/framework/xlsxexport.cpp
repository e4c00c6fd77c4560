/*
 * Exports a grid of values to an .xlsx worksheet through libxlsxwriter, writing into the temporary
 * file that WriteFileReplacing supplies. cellText turns dates, timestamps and other values into
 * cell text, isNumber picks the types that become numeric cells, and writeError turns a library
 * error code into a File error. WriteXlsxWorkbook opens the workbook in constant-memory mode and
 * writes the bold header row. It then asks table.row for each record and writes each value by its
 * type, keeping the first real failure. The workbook is closed even after a failure, and its close
 * error counts only when nothing failed before.
 */
#include "core/framework/xlsxexport.h"

#include "core/shell/filewrite.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace {

// Excel's limit for the text of one cell.
constexpr int kMaxCellText = 32767;

// Byte arrays give empty text, which the caller writes as no cell at all; any text is cut to
// kMaxCellText characters.
QString cellText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString(); // pictures and other blobs have no cell form
    default:
        break;
    }
    QString text = value.toString();
    // Stored memo texts keep CR LF; a cell wants plain line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.size() > kMaxCellText)
        text.truncate(kMaxCellText);
    return text;
}

// Only these integer and floating types become numeric cells; strings holding digits stay text,
// and Bool is handled by the caller before this is asked.
bool isNumber(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

Error writeError(lxw_error e) { return Error(Error::Code::File, QString::fromUtf8(lxw_strerror(e))); }

} // namespace

Status WriteXlsxWorkbook(const QString &fileName, const XlsxTable &table, const QString &sheetName)
{
    // Everything is written to tempName; an error returned from this lambda leaves the target file
    // as it was.
    return WriteFileReplacing(fileName, [&](const QString &tempName) -> Status {
        const QByteArray tempPath = QFile::encodeName(tempName);
        const QByteArray tmpDir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options {};
        // Row by row with inline strings: memory stays flat however long the grid.
        options.constant_memory = LXW_TRUE;
        // tmpDir and tempPath must outlive the workbook: both live until the lambda returns, after
        // workbook_close.
        options.tmpdir = const_cast<char *>(tmpDir.constData());
        lxw_workbook *book = workbook_new_opt(tempPath.constData(), &options);
        if (!book)
            return Error(Error::Code::File, QStringLiteral("Cannot create the workbook %1").arg(fileName));

        QString name = sheetName;
        // A name the library rejects is dropped, so the sheet gets the library's default name
        // rather than failing the export.
        if (!name.isEmpty() && workbook_validate_sheet_name(book, name.toUtf8().constData()) != LXW_NO_ERROR)
            name.clear();
        const QByteArray nameUtf8 = name.toUtf8();
        lxw_worksheet *sheet = workbook_add_worksheet(book, name.isEmpty() ? nullptr : nameUtf8.constData());
        lxw_format *bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format *wrap = workbook_add_format(book);
        format_set_text_wrap(wrap);

        lxw_error failure = LXW_NO_ERROR;
        // Only the first failure is kept, so the message names the earliest cause.
        auto check = [&failure](lxw_error e) {
            // Cells beyond the sheet's limits are dropped; anything else stops the export.
            if (e != LXW_NO_ERROR && e != LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE && failure == LXW_NO_ERROR)
                failure = e;
        };
        for (int c = 0; c < table.headers.size(); ++c)
            check(worksheet_write_string(
                sheet, 0, static_cast<lxw_col_t>(c), cellText(table.headers[c]).toUtf8().constData(), bold));
        // Row writing stops after a failure, but the header loop above does not check it.
        for (int r = 0; r < table.rowCount && failure == LXW_NO_ERROR; ++r) {
            const QVariantList values = table.row ? table.row(r) : QVariantList();
            // Row 0 holds the headers, so record r goes to sheet row r + 1.
            const auto row = static_cast<lxw_row_t>(r + 1);
            // Values beyond the last header are ignored; a short row leaves its last cells blank.
            for (int c = 0; c < values.size() && c < table.headers.size(); ++c) {
                const QVariant &v = values[c];
                const auto col = static_cast<lxw_col_t>(c);
                if (v.isNull() || !v.isValid())
                    continue;
                if (v.metaType().id() == QMetaType::Bool) {
                    check(worksheet_write_boolean(sheet, row, col, v.toBool() ? 1 : 0, nullptr));
                } else if (isNumber(v)) {
                    check(worksheet_write_number(sheet, row, col, v.toDouble(), nullptr));
                } else {
                    const QString text = cellText(v);
                    // Empty text writes no cell, and text with a line feed gets the wrap format so
                    // its lines show.
                    if (!text.isEmpty())
                        check(worksheet_write_string(sheet, row, col, text.toUtf8().constData(),
                            text.contains(QLatin1Char('\n')) ? wrap : nullptr));
                }
            }
        }
        // Closing writes out the file, so it must run even after a write failure.
        const lxw_error closed = workbook_close(book);
        if (failure == LXW_NO_ERROR)
            failure = closed;
        if (failure != LXW_NO_ERROR)
            return writeError(failure);
        return Status();
    });
}
