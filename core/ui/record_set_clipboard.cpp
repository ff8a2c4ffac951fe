/*
 * Turns records and fields of a record set into tab-separated text and puts it on the clipboard.
 * The copy methods differ only in the two lists they hand to CopyValues, which lets ValuesText
 * build the text from CellText. The free functions at the end wrap one such copy in a temporary
 * object, setting the options before copying.
 */
#include "ui/record_set_clipboard.h"

#include "base/text_buffer.h"
#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"

#include <QClipboard>
#include <QGuiApplication>

#include <exception>

void TRecordSetToClipboard::SetOptions(TRecordSetClipboardOptions AOptions)
{
    // Sets all three switches: an option missing from the set turns its switch off, even if it was
    // on before.
    FCopyFieldNames = AOptions.testFlag(rcoFieldNames);
    FCopyRowNum = AOptions.testFlag(rcoRowNum);
    FNoQuotes = AOptions.testFlag(rcoNoQuotes);
}

QList<TbuField *> TRecordSetToClipboard::VisibleFields() const
{
    QList<TbuField *> out;
    for (TbuField *f : *FRecordSet->Fields())
        if (!f->HasOption(ffuNotVisible))
            out.append(f);
    return out;
}

QList<TbuRecord> TRecordSetToClipboard::AllRecords() const
{
    QList<TbuRecord> out;
    out.reserve(FRecordSet->Count());
    for (TbuRecord r : *FRecordSet)
        out.append(r);
    return out;
}

void TRecordSetToClipboard::CopyCell(TbuRecord ARecord, TbuField *AField)
{
    if (ARecord && AField)
        CopyValues({ARecord}, {AField});
}

void TRecordSetToClipboard::CopyRecord(TbuRecord ARecord)
{
    if (ARecord)
        CopyValues({ARecord}, VisibleFields());
}

void TRecordSetToClipboard::CopyColumn(TbuField *AField)
{
    if (AField)
        CopyValues(AllRecords(), {AField});
}

void TRecordSetToClipboard::CopyAll()
{
    CopyValues(AllRecords(), VisibleFields());
}

QString TRecordSetToClipboard::CellText(TbuRecord ARecord, TbuField *AField) const
{
    try {
        QString s = AField->AsString(ARecord);
        // Only the two string types are stripped and quoted; numbers, dates and the rest go out as
        // AsString gives them.
        if (AField->DataType() != ftuString && AField->DataType() != ftuWideString)
            return s;
        // A multi-line value stays in one cell.
        s.remove(QLatin1Char('\t'));
        // A CR LF pair ends up as one blank: LF is dropped here and CR is replaced next.
        s.remove(QLatin1Char('\n'));
        s.replace(QLatin1Char('\r'), QLatin1Char(' '));
        if (FNoQuotes)
            return s;
        // Inner quotes are doubled before the outer pair is added, so a "b" becomes "a ""b""".
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    } catch (const std::exception &) {
        // A field that throws costs only its own cell; the copy goes on with the next one.
        return QStringLiteral("#ERR");
    }
}

QString TRecordSetToClipboard::ValuesText(const QList<TbuRecord> &ARecords, const QList<TbuField *> &AFields) const
{
    TWideStrBuffer buf;
    if (FCopyFieldNames) {
        if (FCopyRowNum)
            buf.AddChar(QLatin1Char('#'));
        for (qsizetype i = 0; i < AFields.size(); ++i) {
            // With row numbers on, the first caption needs a tab too, as the # column stands
            // before it. The data rows below follow the same rule, which keeps the columns
            // aligned.
            if (i > 0 || FCopyRowNum)
                buf.AddChar(QLatin1Char('\t'));
            buf.Add(AFields[i]->Caption());
        }
    }
    for (qsizetype r = 0; r < ARecords.size(); ++r) {
        // Breaks go in front of lines, so the text does not end with one.
        if (r > 0 || FCopyFieldNames)
            buf.AddLineBreak();
        // The number is the position in the copied list, from 1, so a single copied record is
        // numbered 1.
        if (FCopyRowNum)
            buf.Add(QString::number(r + 1));
        for (qsizetype i = 0; i < AFields.size(); ++i) {
            if (i > 0 || FCopyRowNum)
                buf.AddChar(QLatin1Char('\t'));
            buf.Add(CellText(ARecords[r], AFields[i]));
        }
    }
    return buf.Text();
}

void TRecordSetToClipboard::CopyValues(const QList<TbuRecord> &ARecords, const QList<TbuField *> &AFields)
{
    TWaitCursorGuard wait;
    const QString text = ValuesText(ARecords, AFields);
    QGuiApplication::clipboard()->setText(text);
}

void CopyRecordToClipboard(TbuRecordSet *ARecordSet, TbuRecord ARecord, TRecordSetClipboardOptions AOptions)
{
    if (!ARecordSet)
        return;
    TRecordSetToClipboard c(ARecordSet);
    c.SetOptions(AOptions);
    c.CopyRecord(ARecord);
}

void CopyColumnToClipboard(TbuRecordSet *ARecordSet, TbuField *AField, TRecordSetClipboardOptions AOptions)
{
    if (!ARecordSet)
        return;
    TRecordSetToClipboard c(ARecordSet);
    c.SetOptions(AOptions);
    c.CopyColumn(AField);
}

void CopyAllToClipboard(TbuRecordSet *ARecordSet, TRecordSetClipboardOptions AOptions)
{
    if (!ARecordSet)
        return;
    TRecordSetToClipboard c(ARecordSet);
    c.SetOptions(AOptions);
    c.CopyAll();
}
