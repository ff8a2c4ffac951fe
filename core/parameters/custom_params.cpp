/*
 * Turns the value-type letters of custom parameters into numbers, checks value texts against them,
 * walks the definitions from entity kind down to parameter type, and builds the list of parameters
 * offered as extra grid columns. Definitions come from containers found through ParamsDatabase.
 * The walk hands rows to a callback, parent before child, and PrepareChoices relies on that order
 * to join a parameter with the entity and category seen just before it. ValidateChoices decides
 * when the list is rebuilt. The SQL stored in it comes from ValueExpression, which ValuesJoin also
 * uses for the codes its joined table cannot answer.
 */
#include "parameters/custom_params.h"

#include <QRegularExpression>

#include "base/db_metainfo.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_module.h"
#include "ui/input_checks.h"

#include <QDate>
#include <QSet>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTime>

#include <algorithm>

namespace {
// Overrides the data module's database while it is set. The pointer is borrowed: nothing here
// deletes it, so the caller keeps the database alive as long as it is registered.
TbuDatabase *GParamsDatabase = nullptr;
}

void SetParamsDatabase(TbuDatabase *ADatabase) { GParamsDatabase = ADatabase; }

TbuDatabase *ParamsDatabase()
{
    // The registered database wins even when a data module exists; with neither, the result is
    // null and ParamsContainer turns that into an exception.
    if (GParamsDatabase)
        return GParamsDatabase;
    return DM ? DM->Database() : nullptr;
}

TbuDataContainer *ParamsContainer(const QString &AName)
{
    TbuDatabase *db = ParamsDatabase();
    if (!db)
        throw Exception(QStringLiteral("Нет базы контейнеров для \"%1\"").arg(AName));
    return db->GetContainer(AName);
}

void EnsureLoaded(TbuDataContainer *AContainer)
{
    // A null container or one that is not filled by SQL is left alone. Otherwise a load runs when
    // none has happened yet or when a refresh is pending, so repeated calls on a loaded container
    // cost two flag tests.
    if (!AContainer || !AContainer->IsSQLContainer())
        return;
    const TbuContainerStates s = AContainer->State();
    if (!s.testFlag(csuExternalLoaded) || s.testFlag(csuNeedRefresh))
        AContainer->SQLCheckUp(true, true);
}

// ---------------------------------------------------------------- value types

namespace {

const QStringList &EmailParamCodes()
{
    // Sorted once, compared exactly.
    static const QStringList codes = [] {
        // The literal is not in QString order, which compares character codes: WWW_EMAIL comes
        // before admin_email there. The sort below must use the same order as the binary search in
        // IsEmailParamCode, so a new code may be put anywhere in this list.
        QStringList l = QStringLiteral("ACTIVITY_EMAIL,admin_email,bill_send_mail_copy,client_email_calls_rep,"
                                       "contract_email_calls_rep,EMAIL,email_calls_rep,feedback_email,fs_alarm_email,"
                                       "imp_pay_email_j_process,NOTIFICATION_EMAIL,NOTIFICATION_LOG_MAIL,"
                                       "NOTIFICATION_REPLY_MAIL,reply_to_email,reply_to_email_notify_debts,"
                                       "reply_to_email_psw,snmp_admin_email,WWW_EMAIL")
                            .split(u',');
        std::sort(l.begin(), l.end());
        return l;
    }();
    return codes;
}

// The program's fixed format settings: "dd.MM.yyyy" and "hh:mm:ss".
bool ParseDate(const QString &S, QDate &D)
{
    // Single letters in the format take one or two digits, so 4.5.2024 and 04.05.2024 both give
    // the same day. PeriodPartValid adds the stricter demand for padded text.
    D = QDate::fromString(S.trimmed(), QStringLiteral("d.M.yyyy"));
    return D.isValid();
}

// Tries the form with seconds first, then the one without: 9:05 fails the first format and comes
// out of the second as 09:05:00.
bool ParseTime(const QString &S, QTime &T)
{
    const QString t = S.trimmed();
    for (const char *fmt : {"h:m:s", "h:m"}) {
        T = QTime::fromString(t, QString::fromLatin1(fmt));
        if (T.isValid())
            return true;
    }
    return false;
}

// Splits at the first blank after trimming. A text with no blank is a date at midnight; with one,
// both halves must parse. DT is written on success alone, so a caller's value survives a failed
// parse.
bool ParseDateTime(const QString &S, QDateTime &DT)
{
    const QString t = S.trimmed();
    const int blank = t.indexOf(u' ');
    QDate d;
    if (blank < 0) {
        if (!ParseDate(t, d))
            return false;
        DT = QDateTime(d, QTime(0, 0));
        return true;
    }
    QTime tm;
    if (!ParseDate(t.left(blank), d) || !ParseTime(t.mid(blank + 1), tm))
        return false;
    DT = QDateTime(d, tm);
    return true;
}

// A date-time written as the program writes it: the date, and the time unless it is midnight.
QString DateTimeText(const QDateTime &DT)
{
    QString s = DT.date().toString(QStringLiteral("dd.MM.yyyy"));
    // PeriodPartValid compares against this exact text, so leaving out midnight here also decides
    // which period texts are accepted.
    if (DT.time() != QTime(0, 0))
        s += u' ' + DT.time().toString(QStringLiteral("hh:mm:ss"));
    return s;
}

// A period bound must be spelled just as DateTimeText would write it. 1.2.2024 parses but is
// written back as 01.02.2024, so it is refused, and so is 01.02.2024 00:00:00, because midnight is
// not written out.
bool PeriodPartValid(const QString &Part)
{
    if (Part.isEmpty())
        return false;
    QDateTime dt;
    if (!ParseDateTime(Part, dt))
        return false;
    return DateTimeText(dt) == Part;
}

bool ParseFloat(const QString &S, double &V)
{
    bool ok = false;
    // The C locale fixes the point as decimal separator, so 1.5 reads the same under any system
    // language.
    V = QLocale::c().toDouble(S.trimmed(), &ok);
    return ok;
}

} // namespace

int ParamValueTypeOf(QChar ALetter)
{
    // The position of a letter is its type number: C is 0, D 1, T 2, P 3, I 4, F 5, $ 7, B 8, #
    // 13, E 15. The switch in IsValidParamValue uses these positions, so inserting or moving a
    // letter shifts the rules of those behind it.
    static const QString letters = QStringLiteral("CDTPIFA$B*ULH#ME");
    const int i = letters.indexOf(ALetter);
    return i < 0 ? 0 : i;
}

bool IsEmailParamCode(const QString &AParamCode)
{
    const QStringList &codes = EmailParamCodes();
    // The match is exact and case-sensitive: EMAIL is found, Email is not.
    return std::binary_search(codes.begin(), codes.end(), AParamCode);
}

int ParamValueType(QChar ALetter, const QString &AParamCode)
{
    const int t = ParamValueTypeOf(ALetter);
    return t == 0 && IsEmailParamCode(AParamCode) ? 15 : t;
}

int ParamValueType(TbuRecord ARow)
{
    // A missing row or a row without an owning record set counts as type 0, for which any text is
    // valid.
    if (!ARow)
        return 0;
    TbuRecordSet *owner = RecordOwner(ARow);
    if (!owner)
        return 0;
    // The fields are looked up in the container that owns the row, so any container with
    // value_type and param_code columns will do.
    TbuDataContainer *c = owner->Container();
    const QString letter = c->FieldByName(u"value_type")->AsString(ARow);
    return ParamValueType(letter.isEmpty() ? QChar() : letter.at(0), c->FieldByName(u"param_code")->AsString(ARow));
}

// Types without a case of their own, such as 0 for plain text or 11 for a list, accept any text.
// The empty text is let through before the switch, so the cases need not handle it.
bool IsValidParamValue(const QString &AValue, int AType)
{
    if (AValue.isEmpty())
        return true;
    switch (AType) {
    case 1: {
        QDate d;
        return ParseDate(AValue, d);
    }
    case 2: {
        QTime t;
        return ParseTime(AValue, t);
    }
    case 3: {
        // The first dash separates the bounds; dates are written with points and cannot contain
        // one. 01.02.2024-05.02.2024 passes, while 01.02.2024- fails on its empty second half, and
        // blanks around the dash fail the exact spelling test.
        const int dash = AValue.indexOf(u'-');
        if (dash < 0)
            return false;
        return PeriodPartValid(AValue.left(dash)) && PeriodPartValid(AValue.mid(dash + 1));
    }
    case 4: {
        // Integer parameters hold ids too: 64-bit.
        bool ok = false;
        // The number itself is dropped; the conversion is run for its flag, which is also false
        // when the digits exceed 64 bits.
        AValue.trimmed().toLongLong(&ok);
        return ok;
    }
    case 5: {
        double v;
        return ParseFloat(AValue, v);
    }
    case 7: {
        // Money is read as written, never through a double: digits, at most two after the point.
        static const QRegularExpression Money(QStringLiteral("^[+-]?(\\d+(\\.\\d{0,2})?|\\.\\d{1,2})$"));
        // 12, 12., 12.5 and .50 match after trimming; 12.345 and a lone point do not.
        return Money.match(AValue.trimmed()).hasMatch();
    }
    case 8:
        // Compared untrimmed, so a blank beside the digit makes the value invalid.
        return AValue == QLatin1String("0") || AValue == QLatin1String("1");
    case 13:
        return CheckINN(AValue);
    case 15:
        return CheckEmailList(AValue);
    default:
        return true;
    }
}

bool IsValidParamValue(const QString &AValue, TbuRecord ARow)
{
    return IsValidParamValue(AValue, ParamValueType(ARow));
}

// ---------------------------------------------------------------- the walk over the definitions

namespace {

TbuField *F(TbuDataContainer *C, const char *Name)
{
    return C->FieldByName(QString::fromLatin1(Name));
}

} // namespace

// A null EntityName selects all rows, otherwise the name is compared without regard to case. The
// public overloads differ just in which of the two they pass.
void TCustomParamsIterator::VisitEntityRows(const QString *EntityName, const TCallBack &CallBack, bool IterateChilds)
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("_custom_params_entities"));
    TbuField *entity = F(c, "entity_table_name");
    TbuField *table = F(c, "params_table_name");
    // One flag serves all rows of this level. The callback gets it by reference, and a value it
    // sets stays in force for the following rows until the callback changes it again.
    bool descend = IterateChilds;
    // The matching rows are collected before the first callback, so no iteration over the
    // container's records is open while foreign code runs. The records themselves must stay alive
    // until the loop ends.
    const QList<TbuRecord> rows = [&] {
        QList<TbuRecord> l;
        for (TbuRecord r : *c->Records())
            if (!EntityName || entity->AsString(r).compare(*EntityName, Qt::CaseInsensitive) == 0)
                l << r;
        return l;
    }();
    for (TbuRecord r : rows) {
        // The parent is reported before its children, and the callback can stop the descent by
        // clearing the flag. PrepareChoices depends on this order.
        CallBack(0, r, descend);
        if (descend)
            ItarateCatagoryTypeTables(table->AsString(r), CallBack, descend);
    }
}

void TCustomParamsIterator::IterateCustomParamsEntities(const TCallBack &CallBack, bool IterateChilds)
{
    VisitEntityRows(nullptr, CallBack, IterateChilds);
}

void TCustomParamsIterator::IterateCustomParamsEntities(const QString &EntityName, const TCallBack &CallBack,
                                                        bool IterateChilds)
{
    VisitEntityRows(&EntityName, CallBack, IterateChilds);
}

// Second level: links a parameters table to category types. It follows the same pattern as
// VisitEntityRows, with a null TableName meaning all links, and loads its container first.
void TCustomParamsIterator::VisitTypeTables(const QString *TableName, const TCallBack &CallBack, bool IterateChilds)
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("category_type_tables"));
    EnsureLoaded(c);
    TbuField *table = F(c, "table_name");
    TbuField *type = F(c, "category_type");
    bool descend = IterateChilds;
    QList<TbuRecord> rows;
    for (TbuRecord r : *c->Records())
        if (!TableName || table->AsString(r).compare(*TableName, Qt::CaseInsensitive) == 0)
            rows << r;
    for (TbuRecord r : rows) {
        CallBack(1, r, descend);
        if (descend) {
            // An empty type is passed on as a null character. The level below matches
            // one-character types alone, so such a link leads to no rows instead of to all of
            // them.
            const QString t = type->AsString(r);
            ItarateCategoryTypes(t.isEmpty() ? QChar() : t.at(0), CallBack, descend);
        }
    }
}

void TCustomParamsIterator::ItarateCatagoryTypeTables(const TCallBack &CallBack, bool IterateChilds)
{
    VisitTypeTables(nullptr, CallBack, IterateChilds);
}

void TCustomParamsIterator::ItarateCatagoryTypeTables(const QString &TableName, const TCallBack &CallBack,
                                                      bool IterateChilds)
{
    VisitTypeTables(&TableName, CallBack, IterateChilds);
}

void TCustomParamsIterator::VisitCategoryTypes(const QChar *CategoryType, const TCallBack &CallBack, bool IterateChilds)
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("category_types"));
    EnsureLoaded(c);
    TbuField *type = F(c, "category_type");
    bool descend = IterateChilds;
    QList<TbuRecord> rows;
    for (TbuRecord r : *c->Records()) {
        const QString t = type->AsString(r);
        // Unlike the table names above, the type letter is compared with case, and a stored type
        // longer than one character matches no letter.
        if (!CategoryType || (t.size() == 1 && t.at(0) == *CategoryType))
            rows << r;
    }
    for (TbuRecord r : rows) {
        CallBack(2, r, descend);
        if (descend) {
            const QString t = type->AsString(r);
            ItarateParameterCategories(t.isEmpty() ? QChar() : t.at(0), CallBack, descend);
        }
    }
}

void TCustomParamsIterator::ItarateCategoryTypes(const TCallBack &CallBack, bool IterateChilds)
{
    VisitCategoryTypes(nullptr, CallBack, IterateChilds);
}

void TCustomParamsIterator::ItarateCategoryTypes(QChar CategoryType, const TCallBack &CallBack, bool IterateChilds)
{
    VisitCategoryTypes(&CategoryType, CallBack, IterateChilds);
}

// Fourth level: the categories of one type letter. There is no variant for all categories; a null
// letter finds none.
void TCustomParamsIterator::ItarateParameterCategories(QChar CategoryType, const TCallBack &CallBack,
                                                       bool IterateChilds)
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("parameter_categories"));
    EnsureLoaded(c);
    TbuField *type = F(c, "category_type");
    TbuField *id = F(c, "param_category_id");
    bool descend = IterateChilds;
    QList<TbuRecord> rows;
    for (TbuRecord r : *c->Records()) {
        const QString t = type->AsString(r);
        if (t.size() == 1 && t.at(0) == CategoryType)
            rows << r;
    }
    for (TbuRecord r : rows) {
        CallBack(3, r, descend);
        // The link down to the parameter types is the numeric category id, no longer the type
        // letter.
        if (descend)
            ItarateParameterTypes(id->AsInt64(r), CallBack);
    }
}

void TCustomParamsIterator::ItarateParameterTypes(qint64 CategoryId, const TCallBack &CallBack)
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("parameter_types"));
    EnsureLoaded(c);
    TbuField *cat = F(c, "param_category_id");
    QList<TbuRecord> rows;
    for (TbuRecord r : *c->Records())
        if (cat->AsInt64(r) == CategoryId)
            rows << r;
    // Parameter types have no children, so whatever the callback writes to this flag is ignored;
    // it is there to satisfy the callback's signature and is reset for each row.
    bool dummy = false;
    for (TbuRecord r : rows) {
        dummy = false;
        CallBack(4, r, dummy);
    }
}

// ---------------------------------------------------------------- choices of extra columns

void TCustomParamsHelper::PrepareChoices(TbuDataContainer *EntityContainer, TbuDataContainer *ChoicesContainer)
{
    // The list is rebuilt from nothing in two passes: the walk below adds a row per parameter that
    // is not hidden, then a loop over those rows gives them a column name and the SQL that reads
    // the value.
    ChoicesContainer->Clear();
    TbuDataContainer *entities = ParamsContainer(QStringLiteral("_custom_params_entities"));
    // Not null at this point, because ParamsContainer on the line before throws when there is no
    // database.
    TbuDatabase *db = ParamsDatabase();
    TbuRecord entityRow = nullptr;
    int entityPos = 0;
    TbuRecord categoryRow = nullptr;
    TbuDataContainer *cats = ParamsContainer(QStringLiteral("parameter_categories"));
    TbuUpdateGuard guard(ChoicesContainer);
    TCustomParamsIterator::IterateCustomParamsEntities(
        EntityContainer->RefName(),
        [&](int AKind, TbuRecord R, bool &) {
            // Entity and category rows are remembered here and used when their parameter types
            // arrive further down the walk. The position of the entity row in its container
            // becomes sort_order, so the first entity's parameters get 0, the second's 1.
            if (AKind == 0) {
                entityRow = R;
                entityPos = 0;
                for (TbuRecord e : *entities->Records()) {
                    if (e == R)
                        break;
                    ++entityPos;
                }
            } else if (AKind == 3) {
                categoryRow = R;
            } else if (AKind == 4) {
                TbuDataContainer *types = ParamsContainer(QStringLiteral("parameter_types"));
                // Returning from the callback skips just this parameter; the walk goes on with the
                // next one.
                if (F(types, "is_hidden")->AsBool(R))
                    return;
                // Until AddRecord has taken the row, it belongs to this block. If a field or a
                // container lookup throws in between, the row is destroyed and the error passed
                // on.
                TbuRecord row = ChoicesContainer->CreateRecord();
                try {
                    auto set = [&](const char *N, const QVariant &V) { F(ChoicesContainer, N)->SetAsVariant(row, V); };
                    set("sort_order", entityPos);
                    for (const char *n : {"entity_table_name", "entity_key_name", "params_table_name", "sql_func"})
                        set(n, F(entities, n)->AsString(entityRow));
                    set("entity_table_caption",
                        db->GetContainer(F(entities, "entity_table_name")->AsString(entityRow))->Caption());
                    set("params_table_caption",
                        db->GetContainer(F(entities, "params_table_name")->AsString(entityRow))->Caption());
                    if (categoryRow) {
                        set("category_name", F(cats, "name")->AsString(categoryRow));
                        set("category_code", F(cats, "code")->AsString(categoryRow));
                    }
                    set("position", F(types, "position")->AsVariant(R));
                    set("param_code", F(types, "param_code")->AsString(R));
                    set("name", F(types, "name")->AsString(R));
                    ChoicesContainer->AddRecord(row);
                } catch (...) {
                    ChoicesContainer->DestroyRecord(row);
                    throw;
                }
            }
        },
        true);

    TbuField *fname = F(ChoicesContainer, "child_field_name");
    TbuField *fref = F(ChoicesContainer, "child_field_ref_name");
    TbuDBMetainfo *meta = DM ? DM->DBMetainfo() : nullptr;
    QSet<QString> used;
    for (TbuRecord r : *ChoicesContainer->Records()) {
        const QString text = QStringLiteral("%1:%2").arg(F(ChoicesContainer, "params_table_name")->AsString(r),
                                                         F(ChoicesContainer, "param_code")->AsString(r));
        // The name is built from a hash of table and code, for example client_params:EMAIL, and
        // not from the row's position, so reordering the parameters leaves it unchanged. The hash
        // is padded to eight hex digits: 1a2b gives __cp00001A2B, followed by a two-digit counter.
        const QString base = QStringLiteral("__cp%1").arg(HashFieldName(text), 8, 16, QLatin1Char('0')).toUpper();
        QString name;
        for (int i = 0;; ++i) {
            name = base + QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
            if (!used.contains(name))
                break;
        }
        // "__CP" upper-cased by the hex formatting: keep the prefix as written.
        name.replace(0, 4, QStringLiteral("__cp"));
        used.insert(name);
        fname->SetAsString(r, name);
        const QString func = F(ChoicesContainer, "sql_func")->AsString(r);
        QString ref;
        // An expression is stored just when the entity names a function and the metainfo confirms
        // that the database has it. Without a data module there is no metainfo, and the reference
        // stays empty.
        if (!func.isEmpty() && meta && meta->IsFunctionExists(func)) {
            TbuField *key = EntityContainer->FieldByName(F(ChoicesContainer, "entity_key_name")->AsString(r));
            QString code = F(ChoicesContainer, "param_code")->AsString(r);
            // The code goes into an SQL string literal, so a quote is doubled: a'b becomes 'a''b'.
            code.replace(QLatin1String("'"), QLatin1String("''"));
            ref = ValueExpression(func, key->SQLName(), QStringLiteral("'%1'").arg(code));
        } else {
            EntityContainer->FieldByName(F(ChoicesContainer, "entity_key_name")->AsString(r));
        }
        fref->SetAsString(r, ref);
        ChoicesContainer->UpdateRecord(r);
    }
}

namespace {

// The kinds' functions of db/305 and the tables they read.
struct TValueTable
{
    // Func is the name searched for, Table the values table behind it, and KeyColumn the column of
    // that table that holds the entity's id.
    const char *Func, *Table, *KeyColumn;
};

const TValueTable *ValueTable(const QString &AFunc)
{
    // The array is static, so the pointer returned from it stays valid after the call. A function
    // that is not listed gives null, and the callers treat its kind as having no readable table.
    static const TValueTable kTables[] = {
        {"bvx_fmt.client_param", "client_params", "client_id"},
        {"bvx_fmt.service_group_param", "service_group_params", "service_group_id"},
        {"bvx_fmt.service_param", "service_params", "service_id"},
        {"bvx_fmt.wire_param", "client_wire_params", "wire_id"},
        {"bvx_fmt.client_group_param", "client_group_params", "client_group_id"},
    };
    for (const auto &T : kTables)
        if (AFunc.compare(QLatin1String(T.Func), Qt::CaseInsensitive) == 0)
            return &T;
    return nullptr;
}

// The shown value of a value row bvx_pv: yes/no and passwords through bvx_fmt.param; the type
// list is an uncorrelated subquery, read once per statement.
const QLatin1String kShownValue("case when bvx_pv.param_code in (select bvx_pt.param_code from parameter_types bvx_pt"
                                " where bvx_pt.value_type in ('B', '*')) then bvx_fmt.param(bvx_pv.param_code, bvx_pv.value)"
                                " else bvx_pv.value end");
// The values in force on the work date (read once per statement too).
const QLatin1String kInForce(" and (bvx_pv.begin_date is null or bvx_pv.begin_date <= (select bvx_session.work_date()))"
                             " and (bvx_pv.end_date is null or bvx_pv.end_date >= (select bvx_session.work_date()))");

} // namespace

QString TCustomParamsHelper::ValueExpression(const QString &AFunc, const QString &AKey, const QString &ACode)
{
    const TValueTable *T = ValueTable(AFunc);
    // For an unlisted function the result is a plain call, such as f(key, code).
    if (!T)
        return QStringLiteral("%1(%2, %3)").arg(AFunc, AKey, ACode);
    // The same values as the function: those in force on the work date, in value order. The key
    // and code stand in a subquery of their own: an unqualified key ("wire_id") names the list's
    // column there, never the value table's.
    return QStringLiteral("(select string_agg(%5, ', ' order by bvx_pv.value)"
                          " from (select %3 as bvx_key, %4 as bvx_code) bvx_k, %1 bvx_pv"
                          " where bvx_pv.%2 = bvx_k.bvx_key and bvx_pv.param_code = bvx_k.bvx_code%6)::varchar")
        .arg(QLatin1String(T->Table), QLatin1String(T->KeyColumn), AKey, ACode, kShownValue, kInForce);
}

QString TCustomParamsHelper::ValuesJoin(const QString &AFunc, const QString &AKey, const QStringList &ACodes,
                                        const QString &AAlias)
{
    const TValueTable *T = ValueTable(AFunc);
    // An empty text lets the caller append the result to its select unconditionally.
    if (!T || ACodes.isEmpty())
        return QString();
    // One row per entity of the kind's shown values (db/prepaid/0210_prepaid_param_shown_values.sql), joined by the key: the planner
    // hashes or merges it for a long list and probes its key for a short one. A code it leaves
    // to the values table (a value with a period, a password: a null there) and yes/no codes,
    // shown in words, read the values table as ValueExpression does; the type test is read once
    // per statement, and a shown value found costs one lookup.
    const QString map = AAlias + QLatin1String("_m");
    QStringList columns;
    for (int i = 0; i < ACodes.size(); ++i) {
        const QString words = QStringLiteral("exists (select 1 from parameter_types bvx_pt where bvx_pt.param_code = %1"
                                             " and bvx_pt.value_type in ('B', '*'))")
                                  .arg(ACodes[i]);
        // The first branch takes the stored text, the second reads the values table. A JSON null
        // under the code triggers that second read. A code absent from the map, or an entity
        // without a row, gives an SQL null instead, so the column stays null without the extra
        // lookup.
        columns << QStringLiteral("coalesce(case when not %1 then (%2.pv_values ->> %3)::varchar end,"
                                  " case when %1 or %2.pv_values -> %3 = 'null'::jsonb then %4 end) v%5")
                       .arg(words, map, ACodes[i], ValueExpression(AFunc, AKey, ACodes[i]), QString::number(i));
    }
    // The left join keeps entities that have no shown values. The lateral select yields one row
    // for each of them, so the number of rows in the list does not change.
    return QStringLiteral("\n  left join %1_shown %2 on %2.pv_key = %3\n  cross join lateral (select %4) %5")
        .arg(QLatin1String(T->Table), map, AKey, columns.join(QLatin1String(", ")), AAlias);
}

void TCustomParamsHelper::ValidateChoices(TbuDataContainer *EntityContainer,
                                          std::unique_ptr<TbuDataContainer> &ChoicesContainer)
{
    if (!ChoicesContainer) {
        ChoicesContainer = ParamsContainer(QStringLiteral("_custom_params_expanded"))
                               ->CreateClone(QString(), QStringLiteral("_choices"), ccoIndexes, QString());
        // A new clone is marked for refresh, so the first call runs through the same rebuild as a
        // later one.
        ChoicesContainer->SetState(ChoicesContainer->State() | csuNeedRefresh);
    }
    if (ChoicesContainer->State().testFlag(csuNeedRefresh)) {
        PrepareChoices(EntityContainer, ChoicesContainer.get());
        // The mark is cleared after the rebuild has finished. If PrepareChoices throws, it remains
        // and the next call tries again.
        ChoicesContainer->SetState(ChoicesContainer->State() & ~TbuContainerStates(csuNeedRefresh));
    }
}
