// The template's command and its single-pass query: statements of an approved template in a
// transaction of their own, and a cursor read once, front to back (see report_components.h).
#include "reports/data/report_components.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "session/session.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Any other text, such as "yes" or "True " with a blank, counts as false.
bool BoolText(const QString &V) { return V.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || V == QLatin1String("1"); }

} // namespace

// ---- the command ----

TbvxCommand::~TbvxCommand()
{
    // An exception that left a destructor would end the program.
    try {
        Finalize();
    } catch (const std::exception &) {
        // The run's own error is the one to report.
    }
}

// Property names match in any letter case; an unknown one goes to the base class, whose answer is
// returned.
bool TbvxCommand::SetProperty(const QString &Name, const QString &Value)
{
    const QString n = Name.toLower();
    if (n == QLatin1String("name"))
        SetComponentName(Value);
    else if (n == QLatin1String("username"))
        SetUserName(Value);
    else if (n == QLatin1String("query"))
        Query = Value;
    else
        return SetBaseProperty(Name, Value);
    return true;
}

TbuDBConnection *TbvxCommand::Db() const
{
    TbuDBConnection *db = Connection ? Connection() : CurrentDBConnection();
    if (!db)
        throw EbvxException(QStringLiteral("Нет соединения с базой данных"));
    return db;
}

// Gives the connection with a transaction open on it. The checks come first, so a refused command
// has sent nothing to the server.
TbuDBConnection *TbvxCommand::Begin(bool AutoCommit)
{
    if (!Allowed)
        throw EbvxException(QStringLiteral("%1: команды выполняются только в утверждённых шаблонах").arg(ComponentName()));
    if (Query.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("%1: текст команды пуст").arg(ComponentName()));
    TbuDBConnection *db = Db();
    // With m_own set, the pending transaction is the command's own and later calls join it.
    // Without m_own it is the user's: the command may work inside it, but Commit and Rollback will
    // refuse to end it.
    const bool pending = db->InTransaction() || db->InWriteTransaction();
    // Committing would end the user's pending work too: refused before anything runs.
    if (AutoCommit && pending && !m_own)
        throw EbvxException(QStringLiteral("%1: команда не завершает транзакцию, которую не начинала").arg(ComponentName()));
    if (!m_own && !pending) {
        db->StartTransaction();
        m_own = true;
    }
    return db;
}

namespace {

// The ":name" binds of a statement, in order of first appearance; quoted texts, "::" casts and
// comments are skipped.
QStringList BindNames(const QString &Sql)
{
    QStringList names;
    const qsizetype n = Sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = Sql.indexOf(c, i + 1);
            // Jumps to the closing quote. A doubled quote, as in 'it''s', reads as two texts side
            // by side, with the same result; an unclosed one takes the rest of the statement.
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('-') && i + 1 < n && Sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = Sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && Sql.at(i + 1) == QLatin1Char(':')) {
                // Steps over the second colon, so "int" in "x::int" is not taken for a bind.
                ++i;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && (Sql.at(j).isLetterOrNumber() || Sql.at(j) == QLatin1Char('_')))
                ++j;
            // A name cannot begin with a digit, so the colon in an unquoted 10:30 gives no bind.
            if (j > i + 1 && !Sql.at(i + 1).isDigit()) {
                const QString name = Sql.mid(i + 1, j - i - 1);
                // ":Id" and a later ":id" are one bind, listed as "Id".
                if (!names.contains(name, Qt::CaseInsensitive))
                    names << name;
            }
            // The loop's own increment then lands on the first character after the name.
            i = j - 1;
        }
    }
    return names;
}

QVariant BindValue(QVariant V)
{
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        V = V.value<TrDecimal>().ToString(); // exact text; the server reads it as a number
    return V;
}

} // namespace

// Runs the statement once for each row, with its binds filled from the fields of the same name,
// and returns the sum of the row counts. Either all rows take effect or none.
int TbvxCommand::BatchExec(const TrDataSet &Rows, bool AutoCommit)
{
    const QStringList names = BindNames(Query);
    if (names.isEmpty())
        throw EbvxException(QStringLiteral("Can't execute statement: bind params not specified"));
    // An empty set returns before Begin: no transaction is started and, even with AutoCommit, none
    // is committed.
    if (Rows.RowCount() == 0)
        return 0;
    const QStringList fields = Rows.Fields();
    // Checked before Begin, so a missing field is reported without opening a transaction.
    for (const QString &name : names)
        if (!fields.contains(name, Qt::CaseInsensitive))
            throw EbvxException(QStringLiteral("%1: в наборе данных %2 нет поля %3").arg(ComponentName(), Rows.Name(), name));
    TbuDBConnection *db = Begin(AutoCommit);
    auto run = [db](const QString &Sql) { db->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr)); };
    // A failure then undoes just this batch and keeps what the transaction held before it.
    run(QStringLiteral("savepoint bvx_report_command"));
    int rows = 0;
    try {
        for (int r = 0; r < Rows.RowCount(); ++r) {
            TbuBindVariables b;
            for (const QString &name : names) {
                // The bind keeps the statement's spelling, while the value is asked for under the
                // data set's own.
                QString field = name;
                for (const QString &f : fields)
                    if (f.compare(name, Qt::CaseInsensitive) == 0)
                        field = f;
                b.Add(name, BindValue(Rows.Value(r, field)));
            }
            rows += db->Execute(Query, {}, &b);
        }
    } catch (...) {
        try {
            // Rolling back to a savepoint leaves the savepoint in place, hence the release after
            // it. The transaction itself stays open, until Rollback or Finalize if it is the
            // command's own.
            run(QStringLiteral("rollback to savepoint bvx_report_command"));
            run(QStringLiteral("release savepoint bvx_report_command"));
        } catch (const std::exception &) {
            // The statement's error is the one to report.
        }
        throw;
    }
    run(QStringLiteral("release savepoint bvx_report_command"));
    if (AutoCommit)
        Commit();
    return rows;
}

// Runs the statement once with BindVariables, under the same savepoint scheme as BatchExec.
// Without AutoCommit the work stays open for a later Commit.
int TbvxCommand::Execute(bool AutoCommit)
{
    TbuDBConnection *db = Begin(AutoCommit);
    TbuBindVariables b;
    for (auto it = BindVariables.begin(); it != BindVariables.end(); ++it) {
        QVariant v = it.value();
        if (v.metaType() == QMetaType::fromType<TrDecimal>())
            v = v.value<TrDecimal>().ToString();
        b.Add(it.key(), v);
    }
    auto run = [db](const QString &Sql) { db->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr)); };
    run(QStringLiteral("savepoint bvx_report_command"));
    int rows = 0;
    try {
        // With no variables a null pointer is passed in place of an empty set.
        rows = db->Execute(Query, {}, BindVariables.isEmpty() ? nullptr : &b);
    } catch (...) {
        try {
            run(QStringLiteral("rollback to savepoint bvx_report_command"));
            run(QStringLiteral("release savepoint bvx_report_command"));
        } catch (const std::exception &) {
            // The statement's error is the one to report.
        }
        throw;
    }
    run(QStringLiteral("release savepoint bvx_report_command"));
    if (AutoCommit)
        Commit();
    return rows;
}

void TbvxCommand::Commit()
{
    if (!m_own)
        throw EbvxException(QStringLiteral("%1: команда не завершает транзакцию, которую не начинала").arg(ComponentName()));
    m_own = false;
    Db()->Commit();
}

// Undoes everything since Begin started the transaction, including earlier commands that succeeded
// without AutoCommit.
void TbvxCommand::Rollback()
{
    if (!m_own)
        throw EbvxException(QStringLiteral("%1: команда не завершает транзакцию, которую не начинала").arg(ComponentName()));
    m_own = false;
    Db()->Rollback();
}

void TbvxCommand::Finalize()
{
    // Work of the command's own that the script left open goes with the run.
    if (!m_own)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit one, does
    // nothing.
    m_own = false;
    // Db() is not used here because it throws when there is no connection, and then there is
    // nothing to roll back.
    TbuDBConnection *db = Connection ? Connection() : CurrentDBConnection();
    if (db && (db->InTransaction() || db->InWriteTransaction()))
        db->Rollback();
}

// ---- the single-pass query ----

QString ApplyWhereMacros(const QString &Sql, const QString &Where)
{
    // Puts the condition where the markers stand: "a = 1" turns "where b = 2%and-where%" into
    // "where b = 2 and (a = 1)". The brackets keep an "or" inside the condition from mixing with
    // the rest. An empty condition removes the markers.
    QString s = Sql;
    const QString c = Where.trimmed();
    const QList<std::pair<QString, QString>> macros{
        {QStringLiteral("%where-where%"), QStringLiteral("where ") + c}, {QStringLiteral("%where-or%"), QStringLiteral("(") + c + QStringLiteral(") or ")},
        {QStringLiteral("%or-where%"), QStringLiteral(" or (") + c + QStringLiteral(")")}, {QStringLiteral("%where-and%"), QStringLiteral(" (") + c + QStringLiteral(") and ")},
        {QStringLiteral("%and-where%"), QStringLiteral(" and (") + c + QStringLiteral(")")}, {QStringLiteral("%where%"), c}};
    bool any = false;
    for (const auto &[m, with] : macros)
        if (s.contains(m)) {
            any = true;
            s.replace(m, c.isEmpty() ? QString() : with);
        }
    // Without a marker the clause goes at the very end, so a query that has its own "where" or an
    // "order by" needs a marker.
    if (!any && !c.isEmpty())
        s += QStringLiteral(" where ") + c;
    return s;
}

bool TbvxSinglePassQuery::SetProperty(const QString &Name, const QString &Value)
{
    const QString n = Name.toLower();
    if (n == QLatin1String("name"))
        SetComponentName(Value);
    else if (n == QLatin1String("username"))
        SetUserName(Value);
    else if (n == QLatin1String("sqlselect"))
        SQLSelect = Value;
    else if (n == QLatin1String("wherecondition"))
        WhereCondition = Value;
    else if (n == QLatin1String("opendatasource"))
        OpenDataSource = BoolText(Value);
    else
        return SetBaseProperty(Name, Value);
    return true;
}

void TbvxSinglePassQuery::Open()
{
    // A second pass would have to read the rows again, and they are read once.
    if (DoublePass)
        throw EbvxException(QStringLiteral("%1: опция Report.EngineOptions.DoublePass не поддерживается НД").arg(ComponentName()));
    // Also puts m_srcRow back to 0, from which ReadRow below starts.
    Close();
    try {
        if (!Runner)
            throw EbvxException(QStringLiteral("запросы здесь не выполняются"));
        TrDataSetDef def;
        def.Name = ComponentName();
        def.Sql = ApplyWhereMacros(SQLSelect, WhereCondition);
        // A value set in BindVariables wins; other parameters are asked from Variable, or are null
        // when there is no such function.
        QVariantMap binds = BindVariables;
        for (const QString &p : Params)
            if (!binds.contains(p))
                binds.insert(p, Variable ? Variable(p) : QVariant());
        m_src = Runner(def, binds);
        m_fields = m_src->Fields();
        // Marks the first column of each name: {id, name, ID} gives {true, true, false}. Column
        // relies on it.
        m_firstOfName.assign(size_t(m_fields.size()), true);
        for (int i = 0; i < m_fields.size(); ++i)
            for (int j = 0; j < i && m_firstOfName[size_t(i)]; ++j)
                if (m_fields[j].compare(m_fields[i], Qt::CaseInsensitive) == 0)
                    m_firstOfName[size_t(i)] = false;
        m_nextColumn = 0;
        // The first row is read at once, so Eof and Value answer correctly before any Next.
        ReadRow();
    } catch (const Exception &e) {
        // With no result held, Eof answers true and Value throws until the next successful Open.
        m_src.reset();
        throw EbvxException(QStringLiteral("%1: ошибка выполнения запроса:\r\n%2").arg(ComponentName(), e.Message()));
    }
    m_pos = 0;
    m_prior = false;
    // No row has been left behind yet, so Prior throws until the first Next.
    m_hasPrev = false;
    m_eofCalls = 0;
}

void TbvxSinglePassQuery::ReadRow()
{
    // A forward-only source knows itself whether it stands on a row, and m_srcRow stays 0 for it.
    // For other sources m_srcRow is the row's index.
    m_hasCur = m_src->ForwardOnly() ? m_src->HasRow() : m_srcRow < m_src->RowCount();
    // Next has moved the old row out of m_cur; clearing gives the list a defined state again.
    m_cur.clear();
    if (!m_hasCur)
        return;
    m_cur.reserve(m_fields.size());
    // By column: a name that repeats answers its first column, the rest keep their place.
    for (int i = 0; i < m_fields.size(); ++i)
        m_cur.append(m_src->Value(m_srcRow, m_fields.at(i)));
}

// The condition replaces WhereCondition and stays there for later calls of Open.
void TbvxSinglePassQuery::OpenEx(const QString &Where, bool GoToFirst)
{
    WhereCondition = Where;
    Open();
    if (GoToFirst)
        First();
}

// May be called with nothing open, as Open does. The field names are kept until the next Open.
void TbvxSinglePassQuery::Close()
{
    // The cursor goes with its result: what the select did is undone there.
    m_src.reset();
    m_cur.clear();
    m_prev.clear();
    m_hasCur = m_hasPrev = false;
    m_srcRow = 0;
    m_pos = 0;
    m_prior = false;
}

// Moves nothing: after two calls of Next the third row stays current. Only the Eof count starts
// again.
void TbvxSinglePassQuery::First()
{
    if (!m_src)
        throw EbvxException(QStringLiteral("%1: ошибка вызова метода %2, необходимо открыть набор данных").arg(ComponentName(), QStringLiteral("First")));
    // Forward only: the rows are never read again.
    m_eofCalls = 0;
}

void TbvxSinglePassQuery::Next()
{
    if (!m_src)
        throw EbvxException(QStringLiteral("%1: ошибка вызова метода %2, необходимо открыть набор данных").arg(ComponentName(), QStringLiteral("Next")));
    m_eofCalls = 0;
    // After Prior the current row is still held in m_cur, so going forward just drops the flag and
    // fetches nothing.
    if (m_prior) {
        m_prior = false;
        return;
    }
    // Past the end nothing changes, and m_prev keeps the last row.
    if (!m_hasCur)
        return;
    // The row being left is the one Prior can return to. After the last row m_cur is empty and
    // m_prev holds that last row.
    m_prev = std::move(m_cur);
    m_hasPrev = true;
    if (m_src->ForwardOnly())
        m_src->FetchNext();
    else
        ++m_srcRow;
    ++m_pos;
    ReadRow();
}

bool TbvxSinglePassQuery::FetchNext()
{
    Next();
    return HasRow();
}

// Goes back one row at most: from row 3 it gives row 2, and a second call throws. The source does
// not move; just the flag selects m_prev.
void TbvxSinglePassQuery::Prior()
{
    if (m_prior || !m_hasPrev)
        throw EbvxException(QStringLiteral("%1: метод %2 не поддерживается").arg(ComponentName(), QStringLiteral("Prior")));
    m_prior = true;
}

bool TbvxSinglePassQuery::Eof()
{
    // Next, First and Open reset the count, so a loop that tests Eof without moving on stops with
    // an error at its 1001st call.
    if (++m_eofCalls > 1000)
        throw EbvxException(QStringLiteral("Выявлено зацикливание при навигации по НД \"%1\"").arg(ComponentName()));
    // After a Prior a row is current even when the source has reached its end.
    return !m_src || (!m_prior && !m_hasCur);
}

int TbvxSinglePassQuery::Column(const QString &Field) const
{
    // A row is read field after field: the column after the one asked last is tried first, and
    // answers when no column before it has the name.
    const int hint = m_nextColumn < m_fields.size() ? m_nextColumn : 0;
    // With {id, name, ID}, the column tried after "name" is 2, yet "id" must answer 0.
    // m_firstOfName[2] is false, so the search from the start decides.
    if (hint < m_fields.size() && hint < int(m_firstOfName.size()) && m_firstOfName[size_t(hint)]
        && m_fields[hint].compare(Field, Qt::CaseInsensitive) == 0) {
        // After the last column this equals the field count, and the next call starts at column 0
        // again, as for a new row.
        m_nextColumn = hint + 1;
        return hint;
    }
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(Field, Qt::CaseInsensitive) == 0) {
            m_nextColumn = i + 1;
            return i;
        }
    throw EbvxException(QStringLiteral("%1: поле \"%2\" не найдено").arg(ComponentName(), Field));
}

QVariant TbvxSinglePassQuery::Value(const QString &Field) const
{
    if (!m_src)
        throw EbvxException(QStringLiteral("%1: текущая запись не определена (набор данных пуст, либо не открыт)").arg(ComponentName()));
    // Looked up before the row is tested, so an unknown field is reported as such even past the
    // end.
    const int col = Column(Field);
    const bool has = m_prior ? m_hasPrev : m_hasCur;
    if (!has)
        throw EbvxException(QStringLiteral("%1: текущая запись не определена (достигнут конец набора данных)").arg(ComponentName()));
    return (m_prior ? m_prev : m_cur).value(col);
}

// A repeated name is listed once, in its first spelling: {id, name, ID} gives id and name.
QStringList TbvxSinglePassQuery::Fields() const
{
    QStringList out;
    for (const QString &f : m_fields)
        if (!out.contains(f, Qt::CaseInsensitive))
            out.append(f);
    return out;
}

// The row number is ignored and the current row answers. Without a row the result is a null value,
// where the other Value throws; an unknown field still throws in Column.
QVariant TbvxSinglePassQuery::Value(int, const QString &Field) const
{
    if (!m_src || !(m_prior ? m_hasPrev : m_hasCur))
        return QVariant();
    return (m_prior ? m_prev : m_cur).value(Column(Field));
}
