/*
 * Reads single values, dates and row checks from the database and turns id lists into SQL
 * conditions. The short overloads fetch the connection through SessionDBConnection and pass it to
 * the longer ones, and the value readers share SelectFirst, so a missing row is told apart from a
 * null value in one place. IDListCondition, FillParamsTmp and ParamsTmpContainer form a chain for
 * long lists: the condition text refers to rows that the filling has just put into params_tmp.
 * InOwnUnitOfWork stands apart and ties a piece of work to a savepoint or a transaction.
 */
#include "session/session_db_helpers.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "session/session.h"

#include <QSet>
#include <atomic>
#include <QStringList>

namespace {

const QString kParamsTmp = QStringLiteral("params_tmp");

// The first row of the query or the expression, or null when none came.
std::unique_ptr<TbuDBRecords> SelectFirst(TbuDBConnection &Connection, const QString &Text, bool IsExpression,
                                          QChar Alias)
{
    // The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside Text is not
    // taken for a placeholder. With Text "1 + 2" and Alias 'i' the query is "SELECT 1 + 2 i FROM
    // dual".
    const QString query =
        IsExpression ? QStringLiteral("SELECT %1 %2 FROM dual").arg(Text, QString(Alias)) : Text;
    auto rows = Connection.Select(query, TbuDBQueryOptions(), QVariantList());
    // Null means that no row came. A row whose first column is null still returns the row set, and
    // the readers map that null themselves.
    if (rows->Eof())
        return nullptr;
    return rows;
}

// The code as an SQL literal; a quote is doubled so that no code can change the statement.
QString CodeLiteral(QChar Code)
{
    // The letter A gives 'A', and a single quote gives '''', which SQL reads back as one quote.
    return QLatin1Char('\'') + (Code == QLatin1Char('\'') ? QStringLiteral("''") : QString(Code)) +
           QLatin1Char('\'');
}

} // namespace

TbuDBConnection &SessionDBConnection()
{
    TBrovixConnection *session = CurrentConnection();
    // Both tests come before the dereference: callers get a reference and have no null to check,
    // so a missing session or connection has to end here with an exception.
    if (!session || !session->DB())
        throw EbvxException(QStringLiteral("No database connection of the session"));
    return *session->DB();
}

TDateTime GetServerDate() { return GetServerDate(SessionDBConnection()); }

// An empty answer raises instead of giving a zero date, so callers can use the result without a
// test.
TDateTime GetServerDate(TbuDBConnection &Connection)
{
    auto rows = Connection.Select(QStringLiteral("SELECT sysdate FROM dual"), TbuDBQueryOptions(), QVariantList());
    if (rows->Eof())
        throw Exception(QStringLiteral("Сервер не может вернуть системную дату"));
    return rows->GetAsDateTime(0);
}

bool RowExists(const QString &Query) { return RowExists(SessionDBConnection(), Query); }

bool RowExists(TbuDBConnection &Connection, const QString &Query)
{
    // The temporary row set lives until the end of this statement, long enough for Eof() to be
    // read. At the end straight after the select means no row.
    return !Connection.Select(Query, TbuDBQueryOptions(), QVariantList())->Eof();
}

// Table "t" with Condition "id = 5" gives "select 1 from t where id = 5 limit 1". An empty
// Condition would leave a "where" with nothing behind it.
bool RecordExists(const QString &Table, const QString &Condition)
{
    // Our server has no rownum; "limit 1" asks for the first row alone.
    return RowExists(QStringLiteral("select 1 from ") + Table + QStringLiteral(" where ") + Condition +
                     QStringLiteral(" limit 1"));
}

bool SelectInt64(TbuDBConnection &Connection, const QString &Text, qint64 &Value, bool IsExpression)
{
    auto row = SelectFirst(Connection, Text, IsExpression, QLatin1Char('i'));
    if (!row)
        return false;
    // Null is tested before the value is read and becomes 0 with a true result, so a caller that
    // must tell null from 0 has to do so in its query.
    Value = row->IsNull(0) ? 0 : row->GetAsInteger(0);
    return true;
}

bool SelectInt64(const QString &Text, qint64 &Value, bool IsExpression)
{
    return SelectInt64(SessionDBConnection(), Text, Value, IsExpression);
}

// Reads through the 64-bit version into a local, which leaves Value alone when no row comes. The
// number is then narrowed, so the query must yield one within the range of qint32.
bool SelectInteger(TbuDBConnection &Connection, const QString &Text, qint32 &Value, bool IsExpression)
{
    qint64 v = 0;
    if (!SelectInt64(Connection, Text, v, IsExpression))
        return false;
    Value = static_cast<qint32>(v);
    return true;
}

bool SelectInteger(const QString &Text, qint32 &Value, bool IsExpression)
{
    return SelectInteger(SessionDBConnection(), Text, Value, IsExpression);
}

bool SelectFloat(const QString &Text, double &Value, bool IsExpression)
{
    auto row = SelectFirst(SessionDBConnection(), Text, IsExpression, QLatin1Char('f'));
    if (!row)
        return false;
    Value = row->IsNull(0) ? 0.0 : row->GetAsFloat(0);
    return true;
}

bool SelectDateTime(const QString &Text, TDateTime &Value, bool IsExpression)
{
    auto row = SelectFirst(SessionDBConnection(), Text, IsExpression, QLatin1Char('f'));
    if (!row)
        return false;
    Value = row->IsNull(0) ? 0.0 : row->GetAsDateTime(0);
    return true;
}

bool SelectString(TbuDBConnection &Connection, const QString &Text, QString &Value, bool IsExpression)
{
    auto row = SelectFirst(Connection, Text, IsExpression, QLatin1Char('s'));
    if (!row)
        return false;
    Value = row->IsNull(0) ? QString() : row->GetAsString(0);
    return true;
}

bool SelectString(const QString &Text, QString &Value, bool IsExpression)
{
    return SelectString(SessionDBConnection(), Text, Value, IsExpression);
}

bool SelectWideString(TbuDBConnection &Connection, const QString &Text, QString &Value, bool IsExpression)
{
    auto row = SelectFirst(Connection, Text, IsExpression, QLatin1Char('w'));
    if (!row)
        return false;
    Value = row->IsNull(0) ? QString() : row->GetAsWString(0);
    return true;
}

bool SelectWideString(const QString &Text, QString &Value, bool IsExpression)
{
    return SelectWideString(SessionDBConnection(), Text, Value, IsExpression);
}

// Climbs from StartId to its parent and on until it meets AncestorId. With the links 7 to 5 and 5
// to 2, the call (7, 5) reads the parent of 7, finds 5 and returns true. Equal ids return true
// without a look-up, and an id without a record ends the climb with false.
bool IsDescendantOf(TbuRecordSet *Records, TbuField *IdField, TbuField *ParentField, qint64 StartId,
                    qint64 AncestorId)
{
    QSet<qint64> visited;
    qint64 id = StartId;
    while (id != AncestorId) {
        if (visited.contains(id))
            return false; // a cycle in the parent links
        // Each id enters the set once, so the climb ends even when the links form a ring that
        // AncestorId is not part of.
        visited.insert(id);
        TbuRecord rec = nullptr;
        if (!Records->Locate(IdField, QVariant(qlonglong(id)), rec) || !rec)
            return false;
        id = ParentField->AsInt64(rec);
    }
    return true;
}

bool IsValidParentID(TbuRecordSet *Records, TbuField *IdField, TbuField *ParentField, qint64 RecordId,
                     qint64 NewParentId)
{
    if (RecordId == NewParentId)
        return false;
    // Only outside a user edit does the unchanged parent count as invalid. A record that Locate
    // does not find passes this test and goes on to the check for descendants.
    if (Records->Container()->UserEditMode() == uemNone) {
        TbuRecord rec = nullptr;
        if (Records->Locate(IdField, QVariant(qlonglong(RecordId)), rec) && rec && ParentField->AsInt64(rec) == NewParentId)
            return false;
    }
    // The climb starts at the new parent and looks for the record. If 4 is a child of 3, moving 3
    // below 4 climbs from 4 to 3, so the move is refused; it would close a ring.
    return !IsDescendantOf(Records, IdField, ParentField, NewParentId, RecordId);
}

// The ids {7} give " = 7" and {7, 9} give " in (7, 9)". Eleven ids under the code A give " in
// (select id from params_tmp where code = 'A')".
QString IDListCondition(const QList<qint64> &Ids, QChar Code)
{
    QString text;
    if (Ids.size() <= 10) {
        QStringList parts;
        for (qint64 id : Ids)
            parts.append(QString::number(id));
        text = parts.join(QStringLiteral(", "));
    } else {
        // The condition holds no ids itself in this case, so the rows must stay until the query
        // has run. A second long list under the same Code replaces them; two long lists in one
        // query need different codes, neither of them null.
        FillParamsTmp(Ids, Code);
        text = QStringLiteral("select id from params_tmp");
        if (!Code.isNull())
            text += QStringLiteral(" where code = ") + CodeLiteral(Code);
    }
    return Ids.size() == 1 ? QStringLiteral(" = ") + text : QStringLiteral(" in (") + text + QLatin1Char(')');
}

TbuDataContainer *ParamsTmpContainer()
{
    TBrovixConnection *session = CurrentConnection();
    if (!session || !session->Database())
        throw EbvxException(QStringLiteral("No container database of the session"));
    TbuDatabase *db = session->Database();
    if (TbuDataContainer *found = db->FindContainer(kParamsTmp))
        return found;
    TbuDataContainer *cont = db->CreateContainer(kParamsTmp, kParamsTmp);
    cont->CreateField(QStringLiteral("id"), fkData, ftuInteger, {}, QStringLiteral("id"));
    cont->CreateField(QStringLiteral("code"), fkData, ftuChar, {}, QStringLiteral("code"));
    return cont;
}

// Deletes first and inserts afterwards. An empty list therefore only clears the rows, and repeated
// ids are inserted as often as they occur.
void FillParamsTmp(const QList<qint64> &Ids, QChar Code)
{
    // Called for its effect: the container exists before the statements run, or an exception stops
    // the filling before the delete.
    ParamsTmpContainer();
    TbuDBConnection &db = SessionDBConnection();
    // The code goes as a bind value, never into the statement text.
    if (Code.isNull())
        db.Execute(QStringLiteral("delete from params_tmp"), QVariantList(), TbuDBQueryOptions());
    else
        db.Execute(QStringLiteral("delete from params_tmp where code = :1"), QVariantList{QString(Code)},
                   TbuDBQueryOptions());
    // Rows go in chunks of one statement each, so that a long list costs few round trips.
    constexpr int kChunk = 250;
    // Without a code the column gets a null value, bound like any other, so the statement has the
    // same form in both cases.
    const QVariant code = Code.isNull() ? QVariant() : QVariant(QString(Code));
    for (int from = 0; from < Ids.size(); from += kChunk) {
        // 600 ids go in three statements of 250, 250 and 100 rows; the last one takes what is
        // left.
        const int count = qMin(kChunk, int(Ids.size()) - from);
        QString sql = QStringLiteral("insert into params_tmp (id, code) values ");
        QVariantList values;
        values.reserve(count * 2);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                sql += QStringLiteral(", ");
            // Placeholders start again at :1 in each statement: row 0 gets (:1, :2) and row 1 gets
            // (:3, :4). The values are appended in the same order, id before code.
            sql += QStringLiteral("(:%1, :%2)").arg(2 * i + 1).arg(2 * i + 2);
            values << qlonglong(Ids.at(from + i)) << code;
        }
        db.Execute(sql, values, TbuDBQueryOptions());
    }
}

// When the caller already has a transaction, success only releases the savepoint, and the caller's
// own commit or rollback still decides about the work.
void InOwnUnitOfWork(TbuDBConnection *AConnection, const std::function<void()> &Work)
{
    static std::atomic<int> counter{0};
    // Settled before Work runs, because Work may change the transaction state and the end must
    // match the beginning.
    const bool nested = AConnection->InTransaction() || AConnection->InWriteTransaction();
    // The counter gives each call a name of its own, so a unit of work inside another goes back to
    // its own savepoint and not to the outer one.
    const QString sp = QStringLiteral("bvx_srv_groups_%1").arg(++counter);
    if (nested)
        AConnection->Execute(u"savepoint "_qs + sp, {}, static_cast<TbuBindVariables *>(nullptr));
    try {
        Work();
        // Release and commit stand inside the try block, so their failure takes the same way back
        // as a failure of Work.
        if (nested)
            AConnection->Execute(u"release savepoint "_qs + sp, {}, static_cast<TbuBindVariables *>(nullptr));
        else
            AConnection->Commit();
    } catch (...) {
        try {
            if (nested)
                AConnection->Execute(u"rollback to savepoint "_qs + sp, {}, static_cast<TbuBindVariables *>(nullptr));
            else if (AConnection->InTransaction() || AConnection->InWriteTransaction())
                AConnection->Rollback();
        } catch (const std::exception &) {
            // The first error is the one the user must see.
        }
        // Rethrows the exception of the outer handler; one caught during the rollback has already
        // been dropped.
        throw;
    }
}
