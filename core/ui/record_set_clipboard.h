#pragma once
// Copying a row, a column or the whole list of a record set to the clipboard as tab-separated
// text that pastes cleanly into a spreadsheet.

#include "containers/container_types.h"

#include <QFlags>
#include <QList>
#include <QString>

enum TRecordSetClipboardOption {
    rcoFieldNames = 1, // header row of field captions
    rcoRowNum = 2,     // leading column of row numbers
    rcoNoQuotes = 4,   // text cells without quotes
};
Q_DECLARE_FLAGS(TRecordSetClipboardOptions, TRecordSetClipboardOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TRecordSetClipboardOptions)

class TRecordSetToClipboard
{
public:
    // The record set is not owned.
    explicit TRecordSetToClipboard(TbuRecordSet *ARecordSet) : FRecordSet(ARecordSet) {}

    bool CopyFieldNames() const { return FCopyFieldNames; }
    void SetCopyFieldNames(bool V) { FCopyFieldNames = V; }
    bool CopyRowNum() const { return FCopyRowNum; }
    void SetCopyRowNum(bool V) { FCopyRowNum = V; }
    bool NoQuotes() const { return FNoQuotes; }
    void SetNoQuotes(bool V) { FNoQuotes = V; }
    void SetOptions(TRecordSetClipboardOptions AOptions);

    // Nothing happens when the record or the field is null.
    void CopyCell(TbuRecord ARecord, TbuField *AField);
    void CopyRecord(TbuRecord ARecord);
    void CopyColumn(TbuField *AField);
    void CopyAll();
    void CopyValues(const QList<TbuRecord> &ARecords, const QList<TbuField *> &AFields);

    // The text CopyValues puts on the clipboard.
    QString ValuesText(const QList<TbuRecord> &ARecords, const QList<TbuField *> &AFields) const;
    // The record set's fields in list order, without those that are not visible.
    QList<TbuField *> VisibleFields() const;

private:
    QString CellText(TbuRecord ARecord, TbuField *AField) const;
    QList<TbuRecord> AllRecords() const;

    TbuRecordSet *FRecordSet;
    bool FCopyFieldNames = false;
    bool FCopyRowNum = false;
    bool FNoQuotes = false;
};

// One-call forms of the grid tools' copy actions; nothing happens when the record set is null.
void CopyRecordToClipboard(TbuRecordSet *ARecordSet, TbuRecord ARecord, TRecordSetClipboardOptions AOptions);
void CopyColumnToClipboard(TbuRecordSet *ARecordSet, TbuField *AField, TRecordSetClipboardOptions AOptions);
void CopyAllToClipboard(TbuRecordSet *ARecordSet, TRecordSetClipboardOptions AOptions);
