#pragma once
// Small answers from the database in one call: the server's date, whether a row exists, one
// value of a query or an expression. They work on the current session's connection unless a
// connection is given. Also: moves in hierarchical record sets, and id lists as the right-hand
// side of a condition, long lists going through the table params_tmp.

#include "base/phisical_fields.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TbuDBConnection;
class TbuDataContainer;
class TbuField;
class TbuRecordSet;

// The current session's connection; raises when there is no session or no connection.
TbuDBConnection &SessionDBConnection();

TDateTime GetServerDate();
TDateTime GetServerDate(TbuDBConnection &Connection);

// True when the query returns at least one row; only the first row is looked at.
bool RowExists(const QString &Query);
bool RowExists(TbuDBConnection &Connection, const QString &Query);
// Condition must be a complete predicate; only the first row is asked for.
bool RecordExists(const QString &Table, const QString &Condition);

// With IsExpression, Text is an SQL expression selected from dual; else the whole query. On a row
// Value is set from its first column (null gives 0 or empty) and the result is true; without a
// row Value is left as it was and the result is false.
bool SelectInt64(TbuDBConnection &Connection, const QString &Text, qint64 &Value, bool IsExpression = false);
bool SelectInt64(const QString &Text, qint64 &Value, bool IsExpression = false);
bool SelectInteger(TbuDBConnection &Connection, const QString &Text, qint32 &Value, bool IsExpression = false);
bool SelectInteger(const QString &Text, qint32 &Value, bool IsExpression = false);
bool SelectFloat(const QString &Text, double &Value, bool IsExpression = false);
bool SelectDateTime(const QString &Text, TDateTime &Value, bool IsExpression = false);
bool SelectString(TbuDBConnection &Connection, const QString &Text, QString &Value, bool IsExpression = false);
bool SelectString(const QString &Text, QString &Value, bool IsExpression = false);
bool SelectWideString(TbuDBConnection &Connection, const QString &Text, QString &Value, bool IsExpression = false);
bool SelectWideString(const QString &Text, QString &Value, bool IsExpression = false);

// Whether StartId is AncestorId or lies below it along the parent links of Records. A cycle in
// the links ends the walk.
bool IsDescendantOf(TbuRecordSet *Records, TbuField *IdField, TbuField *ParentField, qint64 StartId,
                    qint64 AncestorId);
// Whether the record RecordId may be given the parent NewParentId: not itself, not one of its
// descendants, and, outside a user edit, not the parent it already has.
bool IsValidParentID(TbuRecordSet *Records, TbuField *IdField, TbuField *ParentField, qint64 RecordId,
                     qint64 NewParentId);

// " = id" for one id, " in (...)" otherwise; more than 10 ids go through params_tmp under Code
// (QChar(0) for no code). Callers pass a non-empty list.
QString IDListCondition(const QList<qint64> &Ids, QChar Code);
// The container "params_tmp" of the session's container database, made when it has none.
TbuDataContainer *ParamsTmpContainer();
// Replaces the rows of Code (all rows for QChar(0)) in params_tmp by Ids, in the caller's
// transaction (no commit).
void FillParamsTmp(const QList<qint64> &Ids, QChar Code);

// Runs Work in a savepoint of the caller's transaction, or in a transaction of its own that it
// commits; a failure goes back to where it began and raises.
void InOwnUnitOfWork(TbuDBConnection *AConnection, const std::function<void()> &Work);
