#pragma once
// Lists of container records and lists of their key values, each way.

#include "base/str_tokens.h"
#include "containers/container_types.h"

#include <QList>
#include <QString>

// List gets the records of the set, in its order.
void RecordSetToList(TbuRecordSet *RecordSet, QList<TbuRecord> &List);
// List gets the value of the named field of the set's container for each record of the set.
void RecordSetToList(TbuRecordSet *RecordSet, TIntList &List, const QString &FieldName);
// Keys gets the 64-bit value of Field for each record, in order.
void RecordsToPKArray(const QList<TbuRecord> &Records, TbuField *Field, TPKIntArray &Keys);
// Values gets the value of the named field of Container for each record.
void RecordsToFieldValues(const QList<TbuRecord> &Records, TIntList &Values, TbuDataContainer *Container,
                          const QString &FieldName);
// Records gets, for each value in order, the record of Container whose key field(s) hold it;
// values without a record are skipped.
void FieldValuesToRecords(const TIntList &Values, QList<TbuRecord> &Records, TbuDataContainer *Container,
                          const QString &FieldNames);
