/*
 * Turns record sets and record lists into plain lists of records or 64-bit field values, and looks
 * records up again from such values. Each function empties its output list first, then fills it in
 * the order of its input.
 */
#include "containers/record_utils.h"

#include "containers/data_container.h"

// Ids are 64-bit: values travel whole, never cut to 32 bits.

void RecordSetToList(TbuRecordSet *RecordSet, QList<TbuRecord> &List)
{
    List.clear();
    List.reserve(RecordSet->Count());
    for (TbuRecord r : *RecordSet)
        List.append(r);
}

void RecordSetToList(TbuRecordSet *RecordSet, TIntList &List, const QString &FieldName)
{
    List.clear();
    TbuField *f = RecordSet->Container()->FieldByName(FieldName);
    List.reserve(RecordSet->Count());
    for (TbuRecord r : *RecordSet)
        List.append(f->GetAsInt64(r));
}

void RecordsToPKArray(const QList<TbuRecord> &Records, TbuField *Field, TPKIntArray &Keys)
{
    Keys.clear();
    Keys.reserve(Records.size());
    for (TbuRecord r : Records)
        Keys.append(Field->GetAsInt64(r));
}

void RecordsToFieldValues(const QList<TbuRecord> &Records, TIntList &Values, TbuDataContainer *Container,
                          const QString &FieldName)
{
    Values.clear();
    TbuField *f = Container->FieldByName(FieldName);
    Values.reserve(Records.size());
    for (TbuRecord r : Records)
        Values.append(f->GetAsInt64(r));
}

void FieldValuesToRecords(const TIntList &Values, QList<TbuRecord> &Records, TbuDataContainer *Container,
                          const QString &FieldNames)
{
    Records.clear();
    // Each value is looked up as a key of one value. A value that finds nothing adds no entry, so
    // Records can be shorter than Values and positions need not match; a repeated value is looked
    // up again.
    for (int64_t v : Values) {
        const QVariant key = QVariant::fromValue(qint64(v));
        TbuRecord found = nullptr;
        if (Container->Locate(FieldNames, TbuValues(&key, 1), found) && found)
            Records.append(found);
    }
}
