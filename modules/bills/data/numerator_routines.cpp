/*
 * Loads and stores numerators, the records that say how document or contract numbers are made, and
 * reads the reference lists used to fill them in. Rows come through one shared column list that
 * Read decodes by position, so List and Load return the same shape. Writes go through the
 * connection's own transaction: Copy leaves it open, and a later Save or Cancel on the same
 * connection ends it. Database errors in Save, Copy and Remove roll that transaction back and are
 * thrown on to the caller. Source and SetSource translate between one choice of number source and
 * the four fields that hold it.
 */
#include "bills/data/numerator_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

// Derives the source from several stored fields, so the order of the tests decides when more than
// one is filled. With BaseNumeratorId 5 and BaseDocTypeId -1 the result is BaseNumerator, but with
// BaseDocTypeId -2 it is ParentNumber, because that test stands earlier.
TNumberSource TNumerator::Source() const
{
    if (UseChildNumber)
        return TNumberSource::ChildNumber;
    if (HasBaseDocType && BaseDocTypeId == -2)
        return TNumberSource::ParentNumber;
    if (BaseNumeratorId > 0)
        return TNumberSource::BaseNumerator;
    // Zero with HasBaseDocType set matches neither test here and falls through to the plain
    // counter.
    if (HasBaseDocType && (BaseDocTypeId > 0 || BaseDocTypeId == -1))
        return TNumberSource::ParentCounter;
    return TNumberSource::Counter;
}

// Writes the fields so that Source() reads the same choice back. Kind must be set beforehand,
// since the parent counter check depends on it.
void TNumerator::SetSource(TNumberSource ASource, qint64 ABaseNumeratorId, qint64 AParentDocTypeId)
{
    UseChildNumber = ASource == TNumberSource::ChildNumber;
    // The fields of the previous choice are cleared first; a leftover BaseNumeratorId, for
    // instance, would win over a newly chosen parent counter in Source(). When a check below
    // throws, the object has already lost its former source and reads as Counter.
    BaseNumeratorId = 0;
    HasBaseDocType = false;
    BaseDocTypeId = 0;
    switch (ASource) {
    case TNumberSource::BaseNumerator:
        if (ABaseNumeratorId <= 0)
            throw EbvxException(QStringLiteral("Укажите \"Базовый нумератор\""));
        BaseNumeratorId = ABaseNumeratorId;
        break;
    case TNumberSource::ParentNumber:
        HasBaseDocType = true;
        BaseDocTypeId = -2;
        break;
    case TNumberSource::ParentCounter:
        // A bill has to name its parent type or pass -1 for any type; 0 means nothing was chosen.
        // A contract may pass 0, which is stored as -1 below.
        if (Kind == TNumObjectType::numBill && AParentDocTypeId == 0)
            throw EbvxException(QStringLiteral("Укажите \"Тип род. документа\""));
        HasBaseDocType = true;
        // Type 12 is stored as 12, while -1, or 0 for a contract, becomes -1. The value -2 cannot
        // get in this way, so a parent counter is not mistaken for the parent's number.
        BaseDocTypeId = AParentDocTypeId > 0 ? AParentDocTypeId : -1;
        break;
    default:
        break;
    }
}

namespace {

// Read takes these columns by index, so a column added or moved here must be matched there. The
// subqueries refer to the alias n, which the query using this list has to give to numerators.
// Nulls become 0 or an empty string, except in base_doc_type_id, where a null has a meaning of its
// own.
const QString Columns = QStringLiteral(
    "numerator_id, object_type, name, coalesce(doc_type_id, 0), prefix, mask, last_value, "
    "to_char(updated, 'YYYY-MM-DD\"T\"HH24:MI:SS'), is_default, is_even, coalesce(reset_value, 0), "
    "coalesce(reset_period, ''), use_escape_char, coalesce(base_numerator_id, 0), base_doc_type_id, "
    "use_child_number, coalesce(check_unique, ''), coalesce(oper_code, ''), coalesce(bill_group_id, 0), use_default_company, coalesce(client_group_id, 0), "
    "coalesce(client_id, 0), coalesce((select c.code from clients c where c.client_id = n.client_id), ''), "
    "coalesce(contract_id, 0), coalesce((select cc.ident from client_contracts cc where cc.contract_id = n.contract_id), ''), "
    "coalesce(company_id, 0), coalesce(company_info_id, 0), object_subtype, coalesce(contract_activity_type_id, 0), "
    "coalesce(contract_type_id, 0), is_child, base_doc_sort_type");

// Decodes the current row without moving the cursor; the caller checks Eof first.
TNumerator Read(TbuDBRecords &r)
{
    TNumerator n;
    n.Id = r.GetAsInteger(0);
    n.Kind = r.GetAsInteger(1) == 1 ? TNumObjectType::numContract : TNumObjectType::numBill;
    n.Name = r.GetAsString(2);
    n.DocTypeId = r.GetAsInteger(3);
    n.Prefix = r.GetAsString(4);
    n.Mask = r.GetAsString(5);
    n.LastValue = r.GetAsInteger(6);
    // The query formats the time with a literal T, which is the form Qt::ISODate parses. Fractions
    // of a second are dropped on the way.
    n.Updated = QDateTime::fromString(r.GetAsString(7), Qt::ISODate);
    n.IsDefault = r.GetAsInteger(8) != 0;
    n.IsEven = r.GetAsInteger(9) != 0;
    n.ResetValue = r.GetAsInteger(10);
    n.ResetPeriod = r.GetAsString(11);
    n.UseEscapeChar = r.GetAsInteger(12) != 0;
    n.BaseNumeratorId = r.GetAsInteger(13);
    // An empty text marks a null, which keeps "no parent type" apart from a stored number. Reading
    // the column just as an integer would lose that difference.
    n.HasBaseDocType = !r.GetAsString(14).isEmpty();
    n.BaseDocTypeId = n.HasBaseDocType ? r.GetAsInteger(14) : 0;
    n.UseChildNumber = r.GetAsInteger(15) != 0;
    n.CheckUnique = r.GetAsString(16);
    n.OperCode = r.GetAsString(17);
    n.BillGroupId = r.GetAsInteger(18);
    n.UseDefaultCompany = r.GetAsInteger(19) != 0;
    n.ClientGroupId = r.GetAsInteger(20);
    n.ClientId = r.GetAsInteger(21);
    n.ClientName = r.GetAsString(22);
    n.ContractId = r.GetAsInteger(23);
    n.ContractName = r.GetAsString(24);
    n.CompanyId = r.GetAsInteger(25);
    n.CompanyInfoId = r.GetAsInteger(26);
    n.ObjectSubtype = int(r.GetAsInteger(27));
    n.ContractActivityTypeId = r.GetAsInteger(28);
    n.ContractTypeId = r.GetAsInteger(29);
    n.IsChild = r.GetAsInteger(30) != 0;
    n.BaseDocSortType = int(r.GetAsInteger(31));
    return n;
}

// Turns the 0 that stands for "not set" in TNumerator back into a database null, the reverse of
// the coalesce calls in Columns. Negative values pass through unchanged.
QVariant OrNull(qint64 V)
{
    return V ? QVariant(V) : QVariant();
}

QVariant OrNull(const QString &V)
{
    return V.isEmpty() ? QVariant() : QVariant(V);
}

// Does nothing without an open transaction, so it can be called from a catch block even when the
// failure came before one was started.
void RollbackOnError(TbuDBConnection *ADB)
{
    if (ADB->InTransaction())
        ADB->Rollback();
}

} // namespace

QList<TNumerator> TNumeratorRoutines::List(TbuDBConnection *ADB, TNumObjectType AKind)
{
    QList<TNumerator> out;
    auto r = ADB->Select(QStringLiteral("select ") + Columns +
                             QStringLiteral(" from numerators n where object_type = :1 order by name, numerator_id"),
                         TbuDBQueryOptions(), QVariantList{qint64(AKind)});
    for (; !r->Eof(); r->Next())
        out.append(Read(*r));
    return out;
}

// Throws when the id has no row, so a caller never receives a default-filled numerator in place of
// a missing one. Copy relies on this as its check.
TNumerator TNumeratorRoutines::Load(TbuDBConnection *ADB, qint64 AId)
{
    auto r = ADB->Select(QStringLiteral("select ") + Columns + QStringLiteral(" from numerators n where numerator_id = :1"),
                         TbuDBQueryOptions(), QVariantList{AId});
    if (r->Eof())
        throw EbvxException(QStringLiteral("Ошибка копирования нумератора: нумератор не скопирован"));
    return Read(*r);
}

qint64 TNumeratorRoutines::Save(TbuDBConnection *ADB, const TNumerator &ANumerator)
{
    // These checks stand before the try block, so a refused name or mask leaves the open
    // transaction alone. A pending copy survives and can be saved again once the field is filled.
    if (ANumerator.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите наименование нумератора"));
    if (ANumerator.Mask.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Укажите формат нумератора"));
    try {
        qint64 id = ANumerator.Id;
        // One list serves both statements, so its order must follow the columns of each. The
        // insert puts two values in front, making the name :3 and the last value :29; the update
        // starts with the name at :1 and adds the id as :28. ClientName, ContractName and Updated
        // are not written.
        const QVariantList values{ANumerator.Name.trimmed(), OrNull(ANumerator.DocTypeId), ANumerator.Prefix, ANumerator.Mask.trimmed(), ANumerator.LastValue,
                                  ANumerator.IsDefault ? 1 : 0, ANumerator.IsEven ? 1 : 0, OrNull(ANumerator.ResetValue), OrNull(ANumerator.ResetPeriod),
                                  ANumerator.UseEscapeChar ? 1 : 0, OrNull(ANumerator.BaseNumeratorId),
                                  ANumerator.HasBaseDocType ? QVariant(ANumerator.BaseDocTypeId) : QVariant(), ANumerator.UseChildNumber ? 1 : 0,
                                  OrNull(ANumerator.CheckUnique), OrNull(ANumerator.OperCode), OrNull(ANumerator.BillGroupId),
                                  ANumerator.UseDefaultCompany ? 1 : 0, OrNull(ANumerator.ClientGroupId), OrNull(ANumerator.ClientId),
                                  OrNull(ANumerator.ContractId), OrNull(ANumerator.CompanyId), OrNull(ANumerator.CompanyInfoId),
                                  qint64(ANumerator.ObjectSubtype), OrNull(ANumerator.ContractActivityTypeId), OrNull(ANumerator.ContractTypeId),
                                  ANumerator.IsChild ? 1 : 0, qint64(ANumerator.BaseDocSortType)};
        if (id == 0) {
            // The id is drawn before the insert so that it can be returned without reading the row
            // back. Sequence values are not given back on rollback, so gaps in the ids are normal.
            id = ADB->Select(QStringLiteral("select nextval('numerators_seq')"), QVariantList{}).toLongLong();
            QVariantList p{id, ANumerator.Kind == TNumObjectType::numContract ? 1 : 2};
            p += values;
            ADB->Execute(QStringLiteral("insert into numerators (numerator_id, obj_type, name, doc_type_id, prefix, mask, "
                                        "last_value, is_default, is_even, reset_value, reset_period, use_escape_char, "
                                        "base_numerator_id, base_doc_type_id, use_child_number, check_unique, oper_code, "
                                        "bill_group_id, use_default_company, client_group_id, client_id, contract_id, company_id, "
                                        "company_info_id, object_subtype, contract_activity_type_id, contract_type_id, is_child, "
                                        "base_doc_sort_type) values (:1, :2, :3, :4, coalesce(:5, ''), :6, :7, :8, :9, :10, :11, :12, :13, "
                                        ":14, :15, :16, :17, :18, :19, :20, :21, :22, :23, :24, :25, :26, :27, :28, :29)"),
                         p, TbuDBQueryOptions());
        } else {
            // Kind is not among the updated columns, so an existing numerator keeps the kind it
            // was created with.
            QVariantList p = values;
            p << id;
            ADB->Execute(QStringLiteral("update numerators set name = :1, doc_type_id = :2, prefix = coalesce(:3, ''), mask = :4, "
                                        "last_value = :5, is_default = :6, is_even = :7, reset_value = :8, "
                                        "reset_period = :9, use_escape_char = :10, base_numerator_id = :11, "
                                        "base_doc_type_id = :12, use_child_number = :13, check_unique = :14, "
                                        "oper_code = :15, bill_group_id = :16, use_default_company = :17, client_group_id = :18, "
                                        "client_id = :19, contract_id = :20, company_id = :21, company_info_id = :22, "
                                        "object_subtype = :23, contract_activity_type_id = :24, contract_type_id = :25, "
                                        "is_child = :26, base_doc_sort_type = :27 where numerator_id = :28"),
                         p, TbuDBQueryOptions());
        }
        // Ends the connection's whole transaction, including a copy that Copy left pending. On
        // failure the rollback below takes that copy back too, and its id then no longer exists.
        ADB->Commit();
        return id;
    } catch (...) {
        RollbackOnError(ADB);
        throw;
    }
}

qint64 TNumeratorRoutines::Copy(TbuDBConnection *ADB, qint64 AId)
{
    // The copy waits in a transaction of its own until the editor saves or cancels it.
    try {
        // A statement that opens the transaction, so that the routine's insert does not commit alone.
        ADB->Execute(QStringLiteral("lock table numerators in row exclusive mode"), QVariantList{}, TbuDBQueryOptions());
        const qint64 id = ADB->Select(QStringLiteral("select l_cpy_numerator(:1)"), QVariantList{AId}).toLongLong();
        // The result is dropped on purpose: the call is there to throw if the routine returned an
        // id without a row. Being inside the try block, that failure also rolls back.
        Load(ADB, id);
        return id;
    } catch (...) {
        RollbackOnError(ADB);
        throw;
    }
}

// Takes back everything pending on the connection, not just the copied row, so other work should
// not share the transaction while a copy is being edited.
void TNumeratorRoutines::Cancel(TbuDBConnection *ADB)
{
    RollbackOnError(ADB);
}

// An id without a row deletes nothing and still commits without an error. The commit covers
// whatever else is pending on this connection.
void TNumeratorRoutines::Remove(TbuDBConnection *ADB, qint64 AId)
{
    try {
        ADB->Execute(QStringLiteral("delete from numerators where numerator_id = :1"), QVariantList{AId},
                     TbuDBQueryOptions());
        ADB->Commit();
    } catch (...) {
        RollbackOnError(ADB);
        throw;
    }
}

// Periods come oldest first. A date that arrives as empty text becomes an invalid QDateTime, so
// check isValid() before using a bound.
QList<TNumeratorLastValue> TNumeratorRoutines::LastValues(TbuDBConnection *ADB, qint64 AId)
{
    QList<TNumeratorLastValue> out;
    auto r = ADB->Select(QStringLiteral("select to_char(begin_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
                                        "to_char(end_dt, 'YYYY-MM-DD\"T\"HH24:MI:SS'), last_value "
                                        "from numerator_last_values where numerator_id = :1 order by begin_dt"),
                         TbuDBQueryOptions(), QVariantList{AId});
    for (; !r->Eof(); r->Next())
        out.append({QDateTime::fromString(r->GetAsString(0), Qt::ISODate),
                    QDateTime::fromString(r->GetAsString(1), Qt::ISODate), r->GetAsInteger(2)});
    return out;
}

// Fills two of the three fields; OwnerId keeps its default of 0.
QList<TChoice> TNumeratorRoutines::DocTypes(TbuDBConnection *ADB)
{
    QList<TChoice> out;
    auto r = ADB->Select(QStringLiteral("select doc_type_id, name from doc_types order by name"), TbuDBQueryOptions(),
                         QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

namespace {

// Expects a query with exactly this column order: integer id, name, owner id. Lists without an
// owner select a constant 0 as the third column.
QList<TChoice> Choices(TbuDBConnection *ADB, const QString &ASql)
{
    QList<TChoice> out;
    auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsInteger(2)});
    return out;
}

} // namespace

QList<TChoice> TNumeratorRoutines::Companies(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select company_id, name, 0 from companies order by name, company_id"));
}

QList<TChoice> TNumeratorRoutines::CompanyInfos(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select company_info_id, code, coalesce(company_id, 0) from company_info "
                                       "order by code, company_info_id"));
}

QList<TChoice> TNumeratorRoutines::ClientGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select client_group_id, name, 0 from client_groups order by name, client_group_id"));
}

QList<TChoice> TNumeratorRoutines::BillGroups(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select bill_group_id, name, 0 from bill_groups order by name, bill_group_id"));
}

QList<TChoice> TNumeratorRoutines::ContractActivityTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select contract_activity_type_id, name, 0 from contract_activity_types "
                                       "order by name, contract_activity_type_id"));
}

QList<TChoice> TNumeratorRoutines::ContractTypes(TbuDBConnection *ADB)
{
    return Choices(ADB, QStringLiteral("select contract_type_id, name, 0 from contract_types order by name, contract_type_id"));
}

// Operators are keyed by a text code, so they cannot go through Choices, which reads an integer
// key.
QList<TCodeChoice> TNumeratorRoutines::Operators(TbuDBConnection *ADB)
{
    QList<TCodeChoice> out;
    auto r = ADB->Select(QStringLiteral("select oper_code, name from operators order by name, oper_code"), TbuDBQueryOptions(),
                         QVariantList{});
    for (; !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

// A null value falls through to the type's default and then to '0', but an empty string is not
// null and stops the coalesce there. With several parameter rows the lowest global_param_id
// decides.
bool TNumeratorRoutines::ParentCounterAllowed(TbuDBConnection *ADB)
{
    // The value row, else the type's default; anything but the integer 1 reads as 0.
    const QString v = ADB->Select(QStringLiteral("select coalesce((select g.value from global_params g where g.param_code = "
                                                 "'new_num_bill' order by g.global_param_id limit 1), "
                                                 "(select t.def_value from parameter_types t where t.param_code = "
                                                 "'new_num_bill'), '0')"),
                                  QVariantList{})
                          .toString()
                          .trimmed();
    bool ok = false;
    // toInt gives 0 for text it cannot parse, so "1" and " 1 " allow the parent counter, while
    // "1.0", "yes" and an empty value do not.
    return v.toInt(&ok) == 1 && ok;
}
