// The reads and writes of the resource card (see the header).
#include "resources/data/wire_card_routines.h"

#include "resources/data/wire_rows.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/data_container.h"
#include "ground/db_error.h"

#include <QRegularExpression>

#include <memory>

namespace {

// Holds the SQL behind the resource card: reads fill lists of choices or structures, and writes
// run through FDB inside the caller's transaction, which is neither committed nor fully rolled
// back here. Savepoints let the caller step back instead, and InsertWire counts on RowSavepoint
// having been called before it. An edit takes the data LoadWire gave, and UpdateWire writes only
// what differs from it, refusing when another session has changed the same columns. In between, a
// zero id, an empty text and an invalid date stand for a database null, and the small helpers
// below convert both ways.
const char kOpenSavepoint[] = "savepoint bvx_wire_card_open";
const char kOkSavepoint[] = "savepoint bvx_wire_card_ok";
const char kRollbackOk[] = "rollback to savepoint bvx_wire_card_ok";
const char kRollbackOpen[] = "rollback to savepoint bvx_wire_card_open";

// A null travels untyped: the statement gives it its type.
QVariant NullInt() { return QVariant(); }
// Ids are positive, so 0 or less means "not chosen" and is written as null. IdOf does the reverse
// when reading.
QVariant IntOrNull(qint64 V) { return V > 0 ? QVariant(V) : NullInt(); }
// Unlike the nulls of ids and texts, an absent date keeps its date-time type.
QVariant DateOrNull(const QDateTime &V) { return V.isValid() ? QVariant(V) : QVariant(QMetaType(QMetaType::QDateTime)); }
QVariant TextOrNull(const QString &V) { return V.isEmpty() ? QVariant() : QVariant(V); }

// The card's clash when the database refuses a name (bvx_check_wire_names).
constexpr int kNameInUseCode = 20330;

// The names as an array literal for "cast(:n as varchar[])": each element quoted, so that
// commas, quotes and braces in a name stay part of it.
QString TextArrayText(const QStringList &Names)
{
    // Two names, a,b and c"d, become {"a,b","c\"d"}: the comma inside the quotes does not split
    // the first one. An empty list gives {}, an empty array.
    QStringList parts;
    for (QString n : Names) {
        // Backslashes are doubled before the quotes are escaped. In the other order the backslash
        // put before a quote would itself be doubled, and the quote would end the element early.
        n.replace(u'\\', QStringLiteral("\\\\"));
        n.replace(u'"', QStringLiteral("\\\""));
        parts << u'"' + n + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

QDateTime DateTimeOf(TbuDBRecords *r, int i) { return r->IsNull(i) ? QDateTime() : r->GetAsVariant(i).toDateTime(); }
// A null id is read as 0, the value IntOrNull turns back into null on writing.
qint64 IdOf(TbuDBRecords *r, int i) { return r->IsNull(i) ? 0 : r->GetAsInteger(i); }

} // namespace

// These four calls need an open transaction. Rolling back to a savepoint keeps it, so the same one
// can be returned to again, but it discards savepoints set after it: going back to "open" also
// loses an "ok" set later.
void TWireCardRoutines::OpenSavepoint() { FDB->Execute(QString::fromLatin1(kOpenSavepoint), QVariantList{}, {}); }
void TWireCardRoutines::RollbackToOpen() { FDB->Execute(QString::fromLatin1(kRollbackOpen), QVariantList{}, {}); }
void TWireCardRoutines::OkSavepoint() { FDB->Execute(QString::fromLatin1(kOkSavepoint), QVariantList{}, {}); }
void TWireCardRoutines::RollbackToOk() { FDB->Execute(QString::fromLatin1(kRollbackOk), QVariantList{}, {}); }

// Returns the first column of the first row, trimmed. A missing row and a null both come back as
// an empty string, so callers can't tell them apart; those that convert to a number get 0 in
// either case.
QString TWireCardRoutines::Lookup(const QString &Sql, const QVariantList &Params) const
{
    std::unique_ptr<TbuDBRecords> r = FDB->Select(Sql, TbuDBQueryOptions(), Params);
    return r->Eof() || r->IsNull(0) ? QString() : r->GetAsString(0).trimmed();
}

// The query must select the key first and the caption second; they change places in the choice.
// The list keeps the order of the select.
QList<TWireChoice> TWireCardRoutines::Choices(const QString &Sql, const QVariantList &Params)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(Sql, TbuDBQueryOptions(), Params);
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsVariant(0)};
    return list;
}

// Gives nullopt when the resource no longer exists. The client is reached through the group and
// its contract by left joins, so a resource in no group still loads, with ServiceGroupId and
// ClientId at 0.
std::optional<TClientWireData> TWireCardRoutines::LoadWire(qint64 WireId)
{
    // The fields below are read by position. A new column belongs at the end of the select list,
    // or all the indexes after it have to move.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select cw.wire_id, cw.service_group_id, cc.client_id, cw.source_id, cw.wire_subtype_id,"
                       " cw.acl_template_id, cw.prev_wire_id, cw.account_id, cw.wire_operator_id, cw.manager_id,"
                       " cw.gen_log_id, cw.name, cw.wire_type, cw.state_id, cw.remark, cw.wire_qty, cw.begin_dt,"
                       " cw.end_dt, cw.hidden_until, cw.no_ext, cw.is_transit, cw.is_beautiful, cw.company_id,"
                       " cw.company_info_id"
                       " from client_wires cw left join service_groups sg on sg.service_group_id = cw.service_group_id"
                       " left join client_contracts cc on cc.contract_id = sg.contract_id"
                       " where cw.wire_id = :1"),
        TbuDBQueryOptions(), QVariantList{WireId});
    if (r->Eof())
        return std::nullopt;
    TClientWireData d;
    d.WireId = r->GetAsInteger(0);
    d.ServiceGroupId = IdOf(r.get(), 1);
    d.ClientId = IdOf(r.get(), 2);
    d.SourceId = IdOf(r.get(), 3);
    d.WireSubTypeId = IdOf(r.get(), 4);
    d.AclTemplateId = IdOf(r.get(), 5);
    d.PrevWireId = IdOf(r.get(), 6);
    d.AccountId = IdOf(r.get(), 7);
    d.WireOperatorId = IdOf(r.get(), 8);
    d.ManagerId = IdOf(r.get(), 9);
    d.GenLogId = IdOf(r.get(), 10);
    d.Name = r->GetAsString(11);
    // Type and state are trimmed so that padding does not get into comparisons with other codes.
    // The name and the remark keep their text as it is.
    d.WireType = r->GetAsString(12).trimmed();
    d.StateId = r->GetAsString(13).trimmed();
    d.Remark = r->GetAsString(14);
    // The quantity stays text, so that an unset one (empty) differs from a stored zero.
    d.WireQty = r->IsNull(15) ? QString() : r->GetAsString(15);
    d.BeginDt = DateTimeOf(r.get(), 16);
    d.EndDt = DateTimeOf(r.get(), 17);
    d.HiddenUntil = DateTimeOf(r.get(), 18);
    d.NoExt = r->GetAsInteger(19) != 0;
    d.IsTransit = r->GetAsInteger(20) != 0;
    d.IsBeautiful = r->GetAsInteger(21) != 0;
    d.CompanyId = IdOf(r.get(), 22);
    d.CompanyInfoId = IdOf(r.get(), 23);
    return d;
}

// Finds the client and the service class of a group. Reading with value() tolerates a list that is
// too short: the missing parts become 0 and an empty string.
QPair<qint64, QString> TWireCardRoutines::ServiceGroupClient(qint64 ServiceGroupId)
{
    const QVariantList g = FDB->Select(QStringLiteral("select cc.client_id, sg.service_class from service_groups sg"
                                                      " join client_contracts cc on cc.contract_id = sg.contract_id"
                                                      " where sg.service_group_id = :1"),
                                       QVariantList{ServiceGroupId})
                               .toList();
    return {g.value(0).toLongLong(), g.value(1).toString().trimmed()};
}

QString TWireCardRoutines::ServiceGroupClass(qint64 ServiceGroupId)
{
    return Lookup(QStringLiteral("select service_class from service_groups where service_group_id = :1"),
                  {ServiceGroupId});
}

// The aggregate yields one row whatever is stored. Without a parent it is null, which Lookup makes
// empty and toLongLong makes 0; with several parents the highest id is taken.
qint64 TWireCardRoutines::ParentOf(qint64 WireId)
{
    return Lookup(QStringLiteral("select max(par_wire_id) from client_wires_deps where wire_id = :1"), {WireId})
        .toLongLong();
}

QString TWireCardRoutines::WireName(qint64 WireId)
{
    return Lookup(QStringLiteral("select name from client_wires where wire_id = :1"), {WireId});
}

QPair<QString, QString> TWireCardRoutines::ServiceClassInfo(const QString &ServiceClass)
{
    // Because of max() an unknown class still gives a row, of nulls, and both strings come back
    // empty.
    const QVariantList c = FDB->Select(QStringLiteral("select max(name), max(wire_types) from service_classes"
                                                      " where service_class = :1"),
                                       QVariantList{ServiceClass})
                               .toList();
    return {c.value(0).toString(), c.value(1).toString()};
}

QString TWireCardRoutines::FreeWireRemark(qint64 WireId)
{
    return Lookup(QStringLiteral("select max(value) from client_wire_params where wire_id = :1 and param_code = :2"),
                  {WireId, QStringLiteral("FREE_WIRE_REMARK")});
}

// Two kinds of absence are kept apart: nullopt means there is no such log row, while a null column
// in an existing row leaves its field as constructed.
std::optional<TWireGenExpiry> TWireCardRoutines::GenExpiry(qint64 GenLogId)
{
    std::unique_ptr<TbuDBRecords> r =
        FDB->Select(QStringLiteral("select expired_period, expired_qty from wire_gen_log where gen_id = :1"),
                    TbuDBQueryOptions(), QVariantList{GenLogId});
    if (r->Eof())
        return std::nullopt;
    TWireGenExpiry e;
    if (!r->IsNull(0))
        e.Period = r->GetAsString(0);
    if (!r->IsNull(1))
        e.Qty = r->GetAsString(1);
    return e;
}

bool TWireCardRoutines::TableExists(const QString &Name)
{
    // to_regclass answers null for an unknown name instead of raising an error, so the question
    // does not abort the transaction. An unqualified name is looked up along the search path.
    return !Lookup(QStringLiteral("select to_regclass(:1)::text"), {Name}).isEmpty();
}

qint64 TWireCardRoutines::OwnCompanyInfo()
{
    // Yields 0 both when the current user has no row in personal and when that row names no
    // company info.
    return FDB->Select(QStringLiteral("select coalesce(max(company_info_id), 0) from personal"
                                      " where personal_id = bvx_current_personal_id()"),
                       QVariantList{})
        .toLongLong();
}

QList<TWireChoice> TWireCardRoutines::Operators()
{
    return Choices(QStringLiteral("select wire_operator_id, name from wire_operators order by name"));
}

QList<TWireChoice> TWireCardRoutines::Managers()
{
    // Without coalesce a missing first name would make the whole concatenation null. Trim then
    // removes the space left after the last name, and "order by 2" sorts by the composed text.
    return Choices(QStringLiteral("select personal_id, trim(last_name || ' ' || coalesce(first_name, '')) from personal"
                                  " order by 2"));
}

QList<TWireChoice> TWireCardRoutines::Currencies()
{
    return Choices(QStringLiteral("select currency, name from currencies order by currency"));
}

QList<TWireChoice> TWireCardRoutines::Companies()
{
    return Choices(QStringLiteral("select company_id, name from companies order by name"));
}

// A CompanyId of 0 switches the filter off and lists the infos of all companies. The one bound
// value serves both places of :1.
QList<TWireChoice> TWireCardRoutines::CompanyInfos(qint64 CompanyId)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select company_info_id, code from company_info where :1 = 0 or company_id = :1 order by code"),
        TbuDBQueryOptions(), QVariantList{CompanyId});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

// An empty ServiceClass means any class. With HideInactive set, inactive sources drop out except
// KeepSourceId: if source 5 is inactive and is passed there, it stays in the list as long as its
// class fits. The class condition applies to the kept source too.
QList<TWireChoice> TWireCardRoutines::Sources(const QString &ServiceClass, bool HideInactive, qint64 KeepSourceId)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select source_id, name from sources s"
                       " where (coalesce(:1, '') = '' or s.service_class = :1)"
                       " and (:2 = 0 or s.is_active = 1 or s.source_id = :3)"
                       " order by s.name"),
        TbuDBQueryOptions(), QVariantList{ServiceClass, HideInactive ? 1 : 0, KeepSourceId});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

// Collects the type letters allowed by the service class and by the protocol, and the protocol
// itself. The left joins keep the source when it lacks either, and that part is then empty; an
// unknown source gives three empty strings.
TWireSourceTypes TWireCardRoutines::SourceTypes(const QVariant &SourceId)
{
    const QVariantList v =
        FDB->Select(QStringLiteral("select max(c.wire_types), max(p.wire_types), max(s.protocol) from sources s"
                                   " left join service_classes c on c.service_class = s.service_class"
                                   " left join protocols p on p.protocol = s.protocol where s.source_id = :1"),
                    QVariantList{SourceId})
            .toList();
    return {v.value(0).toString(), v.value(1).toString(), v.value(2).toString().trimmed()};
}

QList<TWireTypeChoice> TWireCardRoutines::WireTypes()
{
    QList<TWireTypeChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select wire_type, name, can_no_source from wire_types order by name"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        list << TWireTypeChoice{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsInteger(2) != 0};
    return list;
}

// An unknown type or a null flag gives 0, as the empty text does not convert to a number.
int TWireCardRoutines::CanGenPincode(const QString &WireType)
{
    return Lookup(QStringLiteral("select can_gen_pincode from wire_types where wire_type = :1"), {WireType}).toInt();
}

// A state with null wire_types suits every type. Otherwise the type is searched for inside the
// text: "P" is found in "TP" but not in "TI". InitialOnly narrows the list to the states marked
// is_init.
QList<TWireChoice> TWireCardRoutines::States(bool InitialOnly, const QString &WireType)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select state_id, name from wire_type_states"
                       " where (:1 = 0 or is_init = 1) and (wire_types is null or strpos(wire_types, :2) > 0)"
                       " order by name"),
        TbuDBQueryOptions(), QVariantList{InitialOnly ? 1 : 0, WireType});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsString(0).trimmed()};
    return list;
}

bool TWireCardRoutines::StateIsActive(const QVariant &StateId)
{
    // Only an explicit 0 makes a state inactive. An unknown state or a null flag gives an empty
    // string and so counts as active, the opposite of UsesAclTemplates, where only an explicit 1
    // counts.
    return Lookup(QStringLiteral("select is_enable from wire_type_states where state_id = :1"), {StateId}) != u"0"_qs;
}

// Subtypes without a type of their own are offered along with those of the given type.
QList<TWireChoice> TWireCardRoutines::SubTypes(const QString &WireType)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select wire_subtype_id, name from wire_subtypes where wire_type is null or wire_type = :1"
                       " order by name"),
        TbuDBQueryOptions(), QVariantList{WireType});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

bool TWireCardRoutines::UsesAclTemplates(const QString &WireType)
{
    return Lookup(QStringLiteral("select can_use_acl_template from wire_types where wire_type = :1"), {WireType})
           == u"1"_qs;
}

QList<TWireChoice> TWireCardRoutines::AclTemplates(qint64 SourceId)
{
    QList<TWireChoice> list;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select acl_template_id, name from acl_templates where source_id = :1 order by name"),
        TbuDBQueryOptions(), QVariantList{SourceId});
    for (; !r->Eof(); r->Next())
        list << TWireChoice{r->GetAsString(1), r->GetAsInteger(0)};
    return list;
}

// Gives nullopt when the view has no row for the account. The amounts are handed over as text,
// without passing through a floating-point number.
std::optional<TWireAccountInfo> TWireCardRoutines::AccountInfo(qint64 AccountId)
{
    // The balance follows the operation journal in the database.
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select code, name, qty_units, currency, wires_qty from account_info_for_wire"
                       " where account_id = :1"),
        TbuDBQueryOptions(), QVariantList{AccountId});
    if (r->Eof())
        return std::nullopt;
    return TWireAccountInfo{r->GetAsString(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3),
                            r->GetAsString(4)};
}

QString TWireCardRoutines::SubTypeNameMask(qint64 WireSubTypeId)
{
    return Lookup(QStringLiteral("select wire_name_mask from wire_subtypes where wire_subtype_id = :1"),
                  {WireSubTypeId});
}

QString TWireCardRoutines::TypeNameMask(const QString &WireType)
{
    return Lookup(QStringLiteral("select wire_name_mask from wire_types where wire_type = :1"), {WireType});
}

QString TWireCardRoutines::SearchType(const QString &WireType)
{
    return Lookup(QStringLiteral("select search_type from wire_types where wire_type = :1"), {WireType});
}

// Gives the text to put before a resource name: for a route "77" and a delimiter "-" it is "77-".
// Without a group, without the database function or with an empty route the result is empty, with
// no lone delimiter.
QString TWireCardRoutines::RouteNamePrefix(qint64 ServiceGroupId)
{
    // The function may be absent from the database, so pg_proc is asked first: calling a missing
    // function would raise an error and abort the transaction. With no group the query is not even
    // sent.
    if (ServiceGroupId <= 0
        || Lookup(QStringLiteral("select count(*) from pg_proc where proname = lower(:1)"), {u"get_wire_route_name"_qs})
               == u"0"_qs)
        return QString();
    const QString route = Lookup(QStringLiteral("select get_wire_route_name(:1) from dual"), {ServiceGroupId});
    return route.isEmpty() ? QString() : route + WireGlobalParam(FDB, QStringLiteral("ext_delimiter"));
}

QStringList TWireCardRoutines::WiresInUse(const QStringList &Names, bool Active, const TClientWireData &R)
{
    // The names travel as one array literal and are cast in the statement. An unset source or date
    // goes as null.
    const QString found =
        FDB->Select(QStringLiteral("select get_wires_inuse(cast(:1 as varchar[]), :2, :3, :4, :5, :6, :7) from dual"),
                    QVariantList{TextArrayText(Names), qint64(Active ? 1 : 0), qint64(R.NoExt ? 1 : 0),
                                 IntOrNull(R.SourceId), R.WireType, DateOrNull(R.BeginDt), DateOrNull(R.EndDt)})
            .toString()
            .trimmed();
    // Skipping empty parts matters when nothing is taken: splitting an empty answer would
    // otherwise give a list with one empty name, which reads as a clash.
    return found.split(u',', Qt::SkipEmptyParts);
}

// Turns the database's refusal of a name into EWireNameInUse, so that the caller can tell it from
// other failures. After either exception the transaction is aborted, and the caller has to roll
// back, at least to a savepoint, before its next statement.
void TWireCardRoutines::CheckNames()
{
    try {
        FDB->Execute(QStringLiteral("call bvx_check_wire_names()"), QVariantList{}, {});
    } catch (const EDBError &e) {
        if (e.OraCode() == kNameInUseCode)
            throw EWireNameInUse(e.Message());
        // A bare throw passes on the original exception with its own type and data.
        throw;
    }
}

// The id is taken from the sequence before the insert and returned, so that the resources created
// next can refer to this log row through gen_log_id.
qint64 TWireCardRoutines::InsertGenLog(const TWireGenLog &Log)
{
    const qint64 genId = FDB->GetNextSequence(QStringLiteral("wire_gen_log_seq"));
    // Currency and units are written only when an account mode is set; without one they go as null
    // even if the structure still holds values.
    FDB->Execute(QStringLiteral("insert into wire_gen_log (gen_dt, wire_type, state_id, start_wire_name, wire_qty,"
                                " mode_account, currency, qty_units, max_sessions, note, service_group_id, gen_id)"
                                " values (localtimestamp(0), :1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11)"),
                 QVariantList{Log.WireType, Log.StateId, Log.StartName, Log.WireQty, TextOrNull(Log.AccountMode),
                              TextOrNull(Log.AccountMode.isEmpty() ? QString() : Log.Currency),
                              TextOrNull(Log.AccountMode.isEmpty() ? QString() : Log.QtyUnits), Log.MaxSessions,
                              TextOrNull(Log.Remark), IntOrNull(Log.ServiceGroupId), genId},
                 {});
    return genId;
}

qint64 TWireCardRoutines::InsertAccount(qint64 ClientId, const QString &Currency, const QString &QtyUnits,
                                        const QString &Remark, const QString &JouRemark)
{
    // The initial credit is booked in the journal by the routine, never written as a balance.
    std::unique_ptr<TbuDBRecords> r =
        FDB->Select(QStringLiteral("select bvx_acc.create_wire_account(:1, :2, :3::numeric, :4, :5)"),
                    TbuDBQueryOptions(), QVariantList{ClientId, Currency, QtyUnits, TextOrNull(Remark), TextOrNull(JouRemark)});
    return r->GetAsInteger(0);
}

// Call this before each InsertWire, which releases the savepoint once the row is in. If the insert
// fails, RollbackRow undoes that row alone and makes the transaction usable again, with the
// earlier rows kept.
void TWireCardRoutines::RowSavepoint()
{
    FDB->Execute(QStringLiteral("savepoint bvx_wire_card_row"), QVariantList{}, {});
}

void TWireCardRoutines::RollbackRow()
{
    FDB->Execute(QStringLiteral("rollback to savepoint bvx_wire_card_row"), QVariantList{}, {});
}

// Name, account and log row come from the arguments; the fields of the same meaning in R are not
// read. One R can thus serve a whole series of resources that differ in name and account.
qint64 TWireCardRoutines::InsertWire(const TClientWireData &R, const QString &Name, qint64 AccountId, qint64 GenLogId)
{
    const qint64 id = FDB->GetNextSequence(QStringLiteral("client_wires_seq"));
    FDB->Execute(
        QStringLiteral("insert into client_wires (service_group_id, account_id, name, source_id, wire_type,"
                       " wire_subtype_id, begin_dt, end_dt, no_ext, remark, prev_wire_id, wire_qty, state_id,"
                       " gen_log_id, wire_operator_id, is_transit, manager_id, is_beautiful, acl_template_id,"
                       " hidden_until, company_id, company_info_id, wire_id)"
                       " values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, :13, :14, :15, :16, :17,"
                       " :18, :19, :20, :21, :22, :23)"),
        QVariantList{IntOrNull(R.ServiceGroupId), IntOrNull(AccountId), Name, R.SourceId, R.WireType,
                     IntOrNull(R.WireSubTypeId), R.BeginDt, DateOrNull(R.EndDt), qint64(R.NoExt), TextOrNull(R.Remark),
                     IntOrNull(R.PrevWireId), TextOrNull(R.WireQty), R.StateId, GenLogId, IntOrNull(R.WireOperatorId),
                     qint64(R.IsTransit), IntOrNull(R.ManagerId), qint64(R.IsBeautiful), IntOrNull(R.AclTemplateId),
                     DateOrNull(R.HiddenUntil), IntOrNull(R.CompanyId), IntOrNull(R.CompanyInfoId), id},
        {});
    // Reached only after a successful insert. PostgreSQL raises an error when no such savepoint
    // exists, which is why RowSavepoint must come first.
    FDB->Execute(QStringLiteral("release savepoint bvx_wire_card_row"), QVariantList{}, {});
    return id;
}

// An empty remark removes the parameter row instead of storing an empty value, so FreeWireRemark
// finds nothing afterwards.
void TWireCardRoutines::SaveFreeWireRemark(qint64 WireId, const QString &Remark)
{
    const QVariantList key{WireId, QStringLiteral("FREE_WIRE_REMARK")};
    if (Remark.isEmpty()) {
        FDB->Execute(QStringLiteral("delete from client_wire_params where wire_id = :1 and param_code = :2"), key, {});
        return;
    }
    const qint64 n = FDB->Select(QStringLiteral("select count(*) from client_wire_params where wire_id = :1"
                                                " and param_code = :2"),
                                 key)
                         .toLongLong();
    // The key pair sits on different sides of the remark: the update takes the new value as :1 and
    // the key as :2 and :3, the insert takes the key first and the value last.
    if (n > 0)
        FDB->Execute(QStringLiteral("update client_wire_params set value = :1 where wire_id = :2"
                                    " and param_code = :3"),
                     QVariantList{Remark} + key, {});
    else
        FDB->Execute(QStringLiteral("insert into client_wire_params (wire_id, param_code, value)"
                                    " values (:1, :2, :3)"),
                     key + QVariantList{Remark}, {});
}

// Writes only the columns that differ between R and Loaded, and only while the database still
// holds the loaded values in them. Two users who change different columns of one resource
// therefore both succeed; if they change the same column, the second one gets ERecordChanged.
void TWireCardRoutines::UpdateWire(const TClientWireData &R, const TClientWireData &Loaded)
{
    struct TColumn
    {
        const char *Name;
        bool Changed;
        QVariant Value, Old;
    };
    // Whether a column changed is decided on the plain fields, while Value and Old hold what is
    // bound, with nulls in place of zero ids and empty texts. Both must go through the same
    // conversion, or the guard would compare the row with a value in another form.
    const TColumn columns[] = {
        {"name", R.Name != Loaded.Name, R.Name, Loaded.Name},
        {"source_id", R.SourceId != Loaded.SourceId, R.SourceId, Loaded.SourceId},
        {"wire_type", R.WireType != Loaded.WireType, R.WireType, Loaded.WireType},
        {"wire_subtype_id", R.WireSubTypeId != Loaded.WireSubTypeId, IntOrNull(R.WireSubTypeId),
         IntOrNull(Loaded.WireSubTypeId)},
        {"begin_dt", R.BeginDt != Loaded.BeginDt, DateOrNull(R.BeginDt), DateOrNull(Loaded.BeginDt)},
        {"end_dt", R.EndDt != Loaded.EndDt, DateOrNull(R.EndDt), DateOrNull(Loaded.EndDt)},
        {"no_ext", R.NoExt != Loaded.NoExt, qint64(R.NoExt), qint64(Loaded.NoExt)},
        {"remark", R.Remark != Loaded.Remark, TextOrNull(R.Remark), TextOrNull(Loaded.Remark)},
        {"prev_wire_id", R.PrevWireId != Loaded.PrevWireId, IntOrNull(R.PrevWireId), IntOrNull(Loaded.PrevWireId)},
        {"wire_qty", R.WireQty != Loaded.WireQty, TextOrNull(R.WireQty), TextOrNull(Loaded.WireQty)},
        {"state_id", R.StateId != Loaded.StateId, R.StateId, Loaded.StateId},
        {"wire_operator_id", R.WireOperatorId != Loaded.WireOperatorId, IntOrNull(R.WireOperatorId),
         IntOrNull(Loaded.WireOperatorId)},
        {"is_transit", R.IsTransit != Loaded.IsTransit, qint64(R.IsTransit), qint64(Loaded.IsTransit)},
        {"manager_id", R.ManagerId != Loaded.ManagerId, IntOrNull(R.ManagerId), IntOrNull(Loaded.ManagerId)},
        {"is_beautiful", R.IsBeautiful != Loaded.IsBeautiful, qint64(R.IsBeautiful), qint64(Loaded.IsBeautiful)},
        {"acl_template_id", R.AclTemplateId != Loaded.AclTemplateId, IntOrNull(R.AclTemplateId),
         IntOrNull(Loaded.AclTemplateId)},
        {"hidden_until", R.HiddenUntil != Loaded.HiddenUntil, DateOrNull(R.HiddenUntil), DateOrNull(Loaded.HiddenUntil)},
        {"account_id", R.AccountId != Loaded.AccountId, IntOrNull(R.AccountId), IntOrNull(Loaded.AccountId)},
        {"company_id", R.CompanyId != Loaded.CompanyId, IntOrNull(R.CompanyId), IntOrNull(Loaded.CompanyId)},
        {"company_info_id", R.CompanyInfoId != Loaded.CompanyInfoId, IntOrNull(R.CompanyInfoId),
         IntOrNull(Loaded.CompanyInfoId)},
    };
    // Placeholders are numbered by the size of params right after each append. If name and remark
    // changed, the new values are :1 and :2, the resource id is :3, and the old values are :4 and
    // :5.
    QStringList sets, guards;
    QVariantList params;
    for (const TColumn &c : columns) {
        if (!c.Changed)
            continue;
        params << c.Value;
        sets << QStringLiteral("%1 = :%2").arg(QLatin1String(c.Name)).arg(params.size());
    }
    // With nothing changed no statement runs, so the time in "changed" stays as it was and no
    // clash with another user is looked for.
    if (sets.isEmpty())
        return;
    params << R.WireId;
    // The position of the id is kept now, because the old values appended below make the list
    // longer.
    const int key = int(params.size());
    // The columns written must still hold what the card loaded.
    for (const TColumn &c : columns) {
        if (!c.Changed)
            continue;
        params << c.Old;
        // "is not distinct from" treats two nulls as equal. With a plain "=" a column loaded as
        // null would never match, and filling in an empty field would always look like a clash.
        guards << QStringLiteral("%1 is not distinct from :%2").arg(QLatin1String(c.Name)).arg(params.size());
    }
    const QString sql = QStringLiteral("update client_wires set %1, changed = localtimestamp(0)"
                                       " where wire_id = :%2 and %3")
                            .arg(sets.join(QStringLiteral(", ")))
                            .arg(key)
                            .arg(guards.join(QStringLiteral(" and ")));
    TbuBindVariables binds(sql, params);
    const int rows = FDB->Execute(sql, {}, &binds);
    // No row matched: either the resource was deleted or one of the guarded columns no longer
    // holds its loaded value. The statement can't tell which, so the message names both.
    if (rows == 0)
        throw ERecordChanged(QStringLiteral("Запись изменена или удалена другим пользователем"));
}

// Removes the links in which the resource is the dependent. Links of its own dependents to it
// remain.
void TWireCardRoutines::UnlinkFromParent(qint64 WireId)
{
    FDB->Execute(QStringLiteral("delete from client_wires_deps where wire_id = :1"), QVariantList{WireId}, {});
}

QSet<qint64> TWireCardRoutines::DependentsOf(qint64 ParentId)
{
    QSet<qint64> ids;
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select wire_id from client_wires_deps where par_wire_id = :1"), TbuDBQueryOptions(),
        QVariantList{ParentId});
    for (; !r->Eof(); r->Next())
        ids.insert(r->GetAsInteger(0));
    return ids;
}

// Returns pairs of dependent and parent in which either end is in the list. A link with both ends
// in it matches both conditions but is still one row, so it comes once.
QList<QPair<qint64, qint64>> TWireCardRoutines::LinksOf(const QList<qint64> &WireIds)
{
    QList<QPair<qint64, qint64>> links;
    // The ids are put into the statement as text, and the single arg() call fills both places of
    // %1.
    const QString list = WireIdListText(WireIds);
    std::unique_ptr<TbuDBRecords> r = FDB->Select(
        QStringLiteral("select wire_id, par_wire_id from client_wires_deps where wire_id in (%1) or par_wire_id in (%1)")
            .arg(list),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        links << qMakePair(r->GetAsInteger(0), r->GetAsInteger(1));
    return links;
}

void TWireCardRoutines::LinkDependent(qint64 WireId, qint64 ParentId)
{
    FDB->Execute(QStringLiteral("insert into client_wires_deps (wire_id, par_wire_id) values (:1, :2)"),
                 QVariantList{WireId, ParentId}, {});
}

// Drops this one link only; other parents of the resource and other dependents of the parent keep
// theirs. When the link is not there, the delete matches nothing and raises no error.
void TWireCardRoutines::UnlinkDependent(qint64 WireId, qint64 ParentId)
{
    FDB->Execute(QStringLiteral("delete from client_wires_deps where wire_id = :1 and par_wire_id = :2"),
                 QVariantList{WireId, ParentId}, {});
}
