// Value-calculation methods in the database (see the header).
#include "packages/data/discount_method_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Turns a one-letter code into a bind value. A null QChar becomes SQL null rather than a string
// holding a zero character, so "no class" or "no type" reaches the database as a missing value.
QVariant Letter(QChar C)
{
    return C.isNull() ? QVariant() : QVariant(QString(C));
}

// Zero and negative ids both bind as null, so a record whose Id is still 0 goes to the save
// routines without an id.
QVariant Id(qint64 V)
{
    return V > 0 ? QVariant(V) : QVariant();
}

// Decimal text as the database reads it: no blanks, a point for the separator.
QVariant Dec(const QString &S)
{
    QString t = S.trimmed();
    // Blanks and no-break spaces inside the number are digit grouping and are dropped, and a comma
    // becomes the point: "1 234,50" is bound as "1234.50". The value stays text throughout, so no
    // digits are lost to a double. Text with nothing left binds as null, not as zero.
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x00A0));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// The reverse of Letter for columns read back: empty text, which Str also gives for a null column,
// becomes a null QChar. Only the first character of longer text is kept.
QChar LetterOf(const QString &S)
{
    return S.isEmpty() ? QChar() : S.at(0);
}

QString Str(const TbuDBRecords &R, int Col)
{
    return R.IsNull(Col) ? QString() : R.GetAsString(Col);
}

// Scope guard for one write. Unless Done() has completed, the destructor undoes the work, so an
// exception between the two leaves nothing half written. Declare it before any result set: locals
// are destroyed in reverse order, so the result goes before the rollback runs.
class TWork
{
public:
    explicit TWork(TbuDBConnection *DB) : FDB(DB)
    {
        // Decided once and kept, because the end must match the start: with a caller's transaction
        // open only a savepoint is set, and committing or rolling back the whole stays with the
        // caller.
        FNested = FDB->InTransaction() || FDB->InWriteTransaction();
        if (FNested)
            FDB->Execute(QStringLiteral("savepoint discount_method_work"), QVariantList{}, {});
        else
            FDB->StartTransaction();
    }
    ~TWork()
    {
        if (FDone)
            return;
        // The destructor may run while another exception is unwinding the stack, and one escaping
        // from here would then end the program.
        try {
            if (FNested)
                FDB->Execute(QStringLiteral("rollback to savepoint discount_method_work"), QVariantList{}, {});
            else
                FDB->Rollback();
        } catch (const std::exception &) {
            // The error that brought us here is the one to report.
        }
    }
    void Done()
    {
        if (FNested)
            FDB->Execute(QStringLiteral("release savepoint discount_method_work"), QVariantList{}, {});
        else
            FDB->Commit();
        // Set only after the commit or release went through. If that statement throws, the flag
        // stays false and the destructor still rolls back.
        FDone = true;
    }

private:
    TbuDBConnection *FDB;
    bool FNested = false, FDone = false;
};

} // namespace

// The left joins keep methods that have no service class or value type; their names come back
// empty. The short name falls back to the full one.
QList<TDiscMethod> TDiscountMethodRoutines::Methods(TbuDBConnection *DB)
{
    QList<TDiscMethod> out;
    auto r = DB->Select(QStringLiteral("select m.discount_method_id, m.name, m.discount_type, m.ufunc_name, m.service_class, "
                                       "m.value_type, c.name, v.name, coalesce(v.short_name, v.name) "
                                       "from discount_methods m "
                                       "left join service_classes c on c.service_class = m.service_class "
                                       "left join value_types v on v.value_type = m.value_type "
                                       "order by m.name, m.discount_method_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDiscMethod m;
        m.Id = r->GetAsInteger(0);
        m.Name = r->GetAsString(1);
        m.Type = LetterOf(Str(*r, 2));
        m.UFuncName = Str(*r, 3);
        m.ServiceClass = LetterOf(Str(*r, 4));
        m.ValueType = LetterOf(Str(*r, 5));
        m.ServiceClassName = Str(*r, 6);
        m.ValueTypeName = Str(*r, 7);
        m.ValueTypeShortName = Str(*r, 8);
        out << m;
    }
    return out;
}

// Loads the details of all methods in one list, grouped by method and ordered by priority within
// it, so a caller picks out its own by MethodId. The bounds and BValue are cast to text to keep
// their exact decimals.
QList<TDiscDetail> TDiscountMethodRoutines::Details(TbuDBConnection *DB)
{
    QList<TDiscDetail> out;
    auto r = DB->Select(QStringLiteral("select d.discount_detail_id, d.discount_method_id, d.discount_func, f.name, f.remark, "
                                       "d.value_from::text, d.value_to::text, d.b_value::text, d.priority, d.expression, "
                                       "coalesce(d.is_vf_neq, '0'), coalesce(d.is_vt_neq, '0') "
                                       "from discount_details d left join discount_funcs f on f.discount_func = d.discount_func "
                                       "order by d.discount_method_id, d.priority, d.discount_detail_id"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TDiscDetail d;
        d.Id = r->GetAsInteger(0);
        d.MethodId = r->GetAsInteger(1);
        d.Func = LetterOf(Str(*r, 2));
        d.FuncName = Str(*r, 3);
        d.FuncRemark = Str(*r, 4);
        d.From = Str(*r, 5);
        d.To = Str(*r, 6);
        d.BValue = Str(*r, 7);
        d.Priority = r->IsNull(8) ? 0 : r->GetAsInteger(8);
        d.Expression = Str(*r, 9);
        d.FromExclusive = Str(*r, 10) == QStringLiteral("1");
        d.ToExclusive = Str(*r, 11) == QStringLiteral("1");
        out << d;
    }
    return out;
}

// A null remark makes the whole bracketed part null, and coalesce then drops it: "A" with remark
// "B" shows as "A [B]", without a remark as "A".
QList<TDiscChoice> TDiscountMethodRoutines::Funcs(TbuDBConnection *DB)
{
    QList<TDiscChoice> out;
    auto r = DB->Select(QStringLiteral("select discount_func, name || coalesce(' [' || remark || ']', '') from discount_funcs "
                                       "order by name"),
                        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// The exists test lists a class once even if several usage rows match. Only the argument is
// upper-cased, so Table may come in any case but matches names stored in capitals.
QList<TDiscChoice> TDiscountMethodRoutines::ServiceClassesUsing(TbuDBConnection *DB, const QString &Table)
{
    QList<TDiscChoice> out;
    auto r = DB->Select(QStringLiteral("select c.service_class, c.name from service_classes c "
                                       "where exists (select 1 from service_classes_usage u "
                                       "where u.service_class = c.service_class and u.table_name = upper(:1)) "
                                       "order by c.name, c.service_class"),
                        TbuDBQueryOptions(), QVariantList{Table});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// Each row is name, code, short name, with the code second. A null class lifts the filter;
// otherwise types of no class are listed too. The casts give the parameter a type even when it is
// null.
QList<QStringList> TDiscountMethodRoutines::ValueTypes(TbuDBConnection *DB, QChar ServiceClass)
{
    QList<QStringList> out;
    auto r = DB->Select(QStringLiteral("select name, value_type, coalesce(short_name, name) from value_types "
                                       "where :1::varchar is null or service_class is null or service_class = :1::varchar "
                                       "order by name"),
                        TbuDBQueryOptions(), QVariantList{Letter(ServiceClass)});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

// UFuncName and the joined display names are not passed on, so changes to them in M are not stored
// by this call. Returns the id the routine reports, or 0 if it gives no row.
qint64 TDiscountMethodRoutines::SaveMethod(TbuDBConnection *DB, const TDiscMethod &M)
{
    TWork work(DB);
    auto r = DB->Select(QStringLiteral("select bvx_tariff.save_method(:1, :2, :3, :4, :5)"), TbuDBQueryOptions(),
                        QVariantList{Id(M.Id), M.Name, Letter(M.Type), Letter(M.ServiceClass), Letter(M.ValueType)});
    const qint64 id = r->Eof() ? 0 : r->GetAsInteger(0);
    // Lets go of the result before the commit or savepoint release runs on the same connection.
    r.reset();
    work.Done();
    return id;
}

// The parameter hides the helper function Id here, so the number is bound as it is, and 0 is not
// turned into null.
void TDiscountMethodRoutines::DeleteMethod(TbuDBConnection *DB, qint64 Id)
{
    TWork work(DB);
    DB->Execute(QStringLiteral("call bvx_tariff.delete_method(:1)"), QVariantList{Id}, TbuDBQueryOptions());
    work.Done();
}

// MethodId is bound as given, unlike the detail's own id, so the method must already have been
// saved. A blank expression is stored as null, but any other is sent untrimmed. The exclusive
// flags travel as 1 or 0.
qint64 TDiscountMethodRoutines::SaveDetail(TbuDBConnection *DB, const TDiscDetail &D)
{
    TWork work(DB);
    auto r = DB->Select(QStringLiteral("select bvx_tariff.save_method_detail(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10)"),
                        TbuDBQueryOptions(),
                        QVariantList{Id(D.Id), D.MethodId, Letter(D.Func), Dec(D.From), Dec(D.To), Dec(D.BValue),
                                     D.Priority, D.Expression.trimmed().isEmpty() ? QVariant() : QVariant(D.Expression),
                                     qint64(D.FromExclusive ? 1 : 0), qint64(D.ToExclusive ? 1 : 0)});
    const qint64 id = r->Eof() ? 0 : r->GetAsInteger(0);
    r.reset();
    work.Done();
    return id;
}

// Returns the routine's text, with null read as empty. A blank expression gives an empty result
// without a query. The numeric cast types the parameter when BValue is empty and bound as null.
QString TDiscountMethodRoutines::CheckFormula(TbuDBConnection *DB, qint64 MethodId, const QString &Expression,
                                              const QString &BValue)
{
    if (Expression.trimmed().isEmpty())
        return QString();
    auto r = DB->Select(QStringLiteral("select bvx_tariff.check_formula(:1, :2, :3::numeric)"), TbuDBQueryOptions(),
                        QVariantList{Id(MethodId), Expression, Dec(BValue)});
    return r->Eof() ? QString() : Str(*r, 0);
}

// Type is passed separately from the id, so a type chosen but not yet saved can be checked against
// the stored method. A method without an id gives an empty result at once.
QString TDiscountMethodRoutines::CheckMethod(TbuDBConnection *DB, qint64 MethodId, QChar Type)
{
    if (MethodId <= 0)
        return QString();
    auto r = DB->Select(QStringLiteral("select bvx_tariff.check_method(:1, :2)"), TbuDBQueryOptions(),
                        QVariantList{MethodId, Letter(Type)});
    return r->Eof() ? QString() : Str(*r, 0);
}

void TDiscountMethodRoutines::DeleteDetail(TbuDBConnection *DB, qint64 Id)
{
    TWork work(DB);
    DB->Execute(QStringLiteral("call bvx_tariff.delete_method_detail(:1)"), QVariantList{Id}, TbuDBQueryOptions());
    work.Done();
}
