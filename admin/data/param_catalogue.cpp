/*
 * Reads and writes custom parameter categories, parameter types and the filters on them, and
 * checks default values and name searches without the database. Each read turns a query's rows
 * into plain structs by column position, so a select list and the fields filled from it must
 * change together. A write checks its input first where it has checks, then runs inside
 * InOneTransaction, so refused input never opens a transaction. Id 0 or an empty old code selects
 * an insert, anything else an update. Nothing is cached: a caller sees its own write by reading
 * again.
 */
#include "param_catalogue.h"

#include "one_transaction.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/decimal_text.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace {

QVariant TextOrNull(const QString &AText) { return AText.trimmed().isEmpty() ? QVariant() : QVariant(AText.trimmed()); }
// Zero stands for no id in the structs, null in the tables; Categories turns the null back into
// zero.
QVariant IdOrNull(qint64 AId) { return AId == 0 ? QVariant() : QVariant(AId); }
qint64 Flag(bool AValue) { return AValue ? 1 : 0; }

// The calendar is checked along with the shape: 29.02.2024 passes, 30.02.2024 does not.
bool IsDate(const QString &AText) { return QDate::fromString(AText, QStringLiteral("dd.MM.yyyy")).isValid(); }

// A write that a unique index refuses is told as the dialog's own message.
template <class F>
void Unique(const QString &AMessage, F &&AWork)
{
    // Both uses sit inside InOneTransaction, so the exception that replaces the database's still
    // passes through the rollback there. Every unique violation in AWork gets the same message, so
    // AWork should hold only statements that the message fits.
    try {
        AWork();
    } catch (const EDBError &e) {
        if (e.IsUniqueViolation())
            throw EbvxException(AMessage);
        // Other database errors go on unchanged, with their own type and text.
        throw;
    }
}

} // namespace

TParamType NewParamType(qint64 ACategoryId)
{
    // The remaining fields keep the initialisers of TParamType: value type C, all flags false, no
    // position.
    TParamType t;
    t.CategoryId = ACategoryId;
    return t;
}

QList<QPair<QString, QString>> ParamValueTypes()
{
    // These codes are the ones kept in parameter_types.value_type. ParamDefaultError and SaveType
    // compare some of the letters directly, so a code changed here must be changed there too.
    return {{u"C"_qs, u"Текст"_qs},       {u"D"_qs, u"Дата"_qs},         {u"T"_qs, u"Время"_qs},
            {u"P"_qs, u"Период"_qs},      {u"I"_qs, u"Целое число"_qs},  {u"F"_qs, u"Вещественное"_qs},
            {u"A"_qs, u"Адрес"_qs},       {u"$"_qs, u"Деньги"_qs},       {u"B"_qs, u"Логический"_qs},
            {u"*"_qs, u"Пароль"_qs},      {u"U"_qs, u"Список"_qs},       {u"L"_qs, u"Справочник"_qs},
            {u"H"_qs, u"URL ссылка"_qs},  {u"#"_qs, u"ИНН"_qs},          {u"M"_qs, u"Мемо-текст"_qs},
            {u"E"_qs, u"E-Mail"_qs}};
}

QString ParamValueTypeName(const QString &ACode)
{
    // The comparison is exact and minds case: "D" finds its name, "d" falls through to the text
    // for an unknown type.
    for (const auto &[code, name] : ParamValueTypes())
        if (code == ACode)
            return name;
    return QStringLiteral("( неизв. тип )");
}

QString ParamDefaultError(const QString &AValueType, const QString &AText)
{
    const QString text = AText.trimmed();
    // Leaving here on an empty type also keeps at(0) below within the string.
    if (text.isEmpty() || AValueType.isEmpty())
        return QString();
    const QChar t = AValueType.at(0);
    if (t == u'B')
        return text == u"0" || text == u"1" ? QString() : QStringLiteral("Указывается или 0 или 1");
    if (t == u'D')
        return IsDate(text) ? QString() : QStringLiteral("Дата указывается в формате DD.MM.YYYY");
    if (t == u'$')
        // Money as the exact decimal it is stored as, never through a binary float.
        return ExactDecimalText(text) ? QString() : QStringLiteral("Введено некорректное вещественное число");
    if (t == u'F') {
        bool ok = false;
        // Either decimal sign is accepted: "1,5" is read as "1.5". A comma used for grouping
        // fails, since "1,234.5" becomes "1.234.5". The C locale keeps the result independent of
        // the user's settings.
        QString c = text;
        c.replace(u',', u'.');
        QLocale::c().toDouble(c, &ok);
        return ok ? QString() : QStringLiteral("Введено некорректное вещественное число");
    }
    if (t == u'I') {
        // The whole text must be a number that fits 64 bits: 9223372036854775807 passes, one more
        // is refused, and so is "1.5".
        bool ok = false;
        text.toLongLong(&ok);
        return ok ? QString() : QStringLiteral("Введено некорректное целое число");
    }
    if (t == u'P') {
        // A single date counts as a period too. Dates are written with dots, so the first dash is
        // the separator: in "01.01.2024 - 31.01.2024" it is at index 11, and trimming removes the
        // spaces around it. A leading dash gives index 0 and is refused, as is a period without
        // its second date.
        const qsizetype dash = text.indexOf(u'-');
        const bool ok = IsDate(text) || (dash > 0 && IsDate(text.left(dash).trimmed()) && IsDate(text.mid(dash + 1).trimmed()));
        return ok ? QString() : QStringLiteral("Период указывается в формате DD.MM.YYYY-DD.MM.YYYY");
    }
    // Seconds are part of the format and the hour ends at 23, so "23:59:59" passes while
    // "24:00:00" and "12:30" do not.
    if (t == u'T')
        return QTime::fromString(text, QStringLiteral("HH:mm:ss")).isValid() ? QString()
                                                                             : QStringLiteral("Время указывается в формате HH:MI:SS");
    // Value types with no branch above, such as text, password or e-mail, accept any default.
    return QString();
}

bool ParamNameMatches(const QString &AName, const QString &APattern)
{
    if (APattern.isEmpty())
        return true;
    // Both sides are upper-cased once, which makes the substring test and the expression below
    // ignore case.
    const QString name = AName.toUpper(), pattern = APattern.toUpper();
    // The substring test comes before the wildcards, so a name that really contains "*" or "?" can
    // be found by typing it. It also settles patterns without wildcards, which need not cover the
    // whole name.
    if (name.contains(pattern))
        return true;
    // '*' any run, '?' any one character; every other character stands for itself
    QString re;
    // Escaping one character at a time keeps the rest of the pattern literal: "A.B*" becomes
    // "A\.B.*", which matches "A.B1" but not "AXB1".
    for (const QChar ch : pattern)
        re += ch == u'*' ? QStringLiteral(".*") : ch == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(ch));
    // Anchoring makes the wildcards cover the whole name: "a*c" matches "ABC" but not "XABC",
    // which needs "*a*c". The option lets a wildcard match a line break as well.
    return QRegularExpression(QRegularExpression::anchoredPattern(re), QRegularExpression::DotMatchesEverythingOption)
        .match(name)
        .hasMatch();
}

QList<TCategoryType> TParamCatalogue::CategoryTypes(TbuDBConnection *ADB)
{
    QList<TCategoryType> out;
    for (auto r = ADB->Select(QStringLiteral("select category_type, name, remark from category_types order by name, category_type"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2)});
    return out;
}

QList<TParamCategory> TParamCatalogue::Categories(TbuDBConnection *ADB)
{
    QList<TParamCategory> out;
    // The result is a flat list sorted by name, not a tree: a child may come before its parent, so
    // code that builds the tree must not expect the parent to have been seen already.
    for (auto r = ADB->Select(QStringLiteral("select param_category_id, coalesce(par_category_id, 0), category_type, name, code "
                                             "from parameter_categories order by name, param_category_id"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4)});
    return out;
}

QList<TParamType> TParamCatalogue::Types(TbuDBConnection *ADB, qint64 ACategoryId)
{
    QList<TParamType> out;
    // One bind serves both uses of :1, so 0 switches the category condition off and returns the
    // types of all categories, grouped by category. Types without a position come after the
    // numbered ones of their category and are sorted by name. The sixth column is the default
    // formatted by the server for display; SaveType does not write it back.
    for (auto r = ADB->Select(QStringLiteral("select param_code, param_category_id, name, value_type, def_value, "
                                             "bvx_fmt.param(param_code, def_value), value_type_code, service_class, remark, mask, "
                                             "required, is_not_unique, is_hidden, is_unique, no_trim, is_readonly, position "
                                             "from parameter_types where (:1 = 0 or param_category_id = :1) "
                                             "order by param_category_id, position nulls last, name, param_code"),
                              TbuDBQueryOptions(), QVariantList{ACategoryId});
         !r->Eof(); r->Next()) {
        TParamType t;
        t.Code = r->GetAsString(0);
        t.CategoryId = r->GetAsInteger(1);
        t.Name = r->GetAsString(2);
        t.ValueType = r->GetAsString(3);
        t.DefValue = r->GetAsString(4);
        t.DisplayDefValue = r->GetAsString(5);
        t.ListName = r->GetAsString(6);
        // Trimmed here and in ServiceClasses alike, so that the code of a parameter type equals
        // the code in that list when the two are compared.
        t.ServiceClass = r->GetAsString(7).trimmed();
        t.Remark = r->GetAsString(8);
        t.Mask = r->GetAsString(9);
        t.Required = r->GetAsInteger(10) == 1;
        t.NotUnique = r->GetAsInteger(11) == 1;
        t.Hidden = r->GetAsInteger(12) == 1;
        t.Unique = r->GetAsInteger(13) == 1;
        t.NoTrim = r->GetAsInteger(14) == 1;
        t.ReadOnly = r->GetAsInteger(15) == 1;
        // Text keeps a missing position apart from position zero: null gives an empty string, 0
        // gives "0". SaveType makes the reverse conversion.
        t.Position = r->IsNull(16) ? QString() : QString::number(r->GetAsInteger(16));
        out.append(t);
    }
    return out;
}

QList<QPair<QString, QString>> TParamCatalogue::ListTypes(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    // The code goes into TParamType::ListName; the name is for showing.
    for (auto r = ADB->Select(QStringLiteral("select value_type_code, name from list_type_codes order by name, value_type_code"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsString(1)});
    return out;
}

QList<QPair<QString, QString>> TParamCatalogue::ServiceClasses(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    for (auto r = ADB->Select(QStringLiteral("select service_class, name from service_classes order by name, service_class"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0).trimmed(), r->GetAsString(1)});
    return out;
}

qint64 TParamCatalogue::SaveCategory(TbuDBConnection *ADB, const TParamCategory &ACategory)
{
    if (ACategory.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Поле \"Наименование\" должно быть заполнено"));
    // A local copy that the work changes through its capture, so a new category's id can be
    // returned once the commit has succeeded.
    qint64 id = ACategory.Id;
    InOneTransaction(ADB, [&] {
        Unique(QStringLiteral("Категория с таким названием уже существует"), [&] {
            if (id == 0) {
                // The id is drawn before the insert because the row and the caller both need it. A
                // sequence does not roll back, so a refused insert leaves a gap in the numbers.
                id = ADB->Select(QStringLiteral("select nextval('parameter_categories_seq')"), QVariantList{}).toLongLong();
                ADB->Execute(QStringLiteral("insert into parameter_categories (param_category_id, par_category_id, category_type, name, code) "
                                            "values (:1, :2, :3, :4, :5)"),
                             QVariantList{id, IdOrNull(ACategory.ParentId), ACategory.CategoryType, ACategory.Name.trimmed(),
                                          TextOrNull(ACategory.Code)},
                             TbuDBQueryOptions());
            } else
                ADB->Execute(QStringLiteral("update parameter_categories set name = :2, code = :3 where param_category_id = :1"),
                             QVariantList{id, ACategory.Name.trimmed(), TextOrNull(ACategory.Code)}, TbuDBQueryOptions());
        });
    });
    return id;
}

void TParamCatalogue::DeleteCategory(TbuDBConnection *ADB, qint64 AId)
{
    // A category that still has subcategories or parameter types matches no row: it stays, and the
    // call returns without an exception.
    InOneTransaction(ADB, [&] {
        // The tree offers no delete for a category with children; the statement keeps to it too.
        ADB->Execute(QStringLiteral("delete from parameter_categories c where c.param_category_id = :1 "
                                    "and not exists (select 1 from parameter_categories s where s.par_category_id = c.param_category_id) "
                                    "and not exists (select 1 from parameter_types t where t.param_category_id = c.param_category_id)"),
                     QVariantList{AId}, TbuDBQueryOptions());
    });
}

void TParamCatalogue::SaveType(TbuDBConnection *ADB, const QString &AOldCode, const TParamType &AType)
{
    // The checks run in this order and stop at the first failure, so the user sees one message at
    // a time.
    if (AType.Name.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Поле \"Наименование\" должно быть заполнено"));
    if (AType.Code.trimmed().isEmpty())
        throw EbvxException(QStringLiteral("Поле \"Код\" должно быть заполнено"));
    // Only these two value types name a list. For the others a ListName left over from an earlier
    // choice is stored as null, not refused.
    const bool list = AType.ValueType == u"L" || AType.ValueType == u"U";
    if (list && AType.ListName.isEmpty())
        throw EbvxException(QStringLiteral("Поле \"Имя списка\" должно быть заполнено"));
    // An address has no default; any other default must be one its type accepts.
    const QString def = AType.ValueType == u"A" ? QString() : AType.DefValue.trimmed();
    // The check gets the same trimmed text that is stored below, so what was approved is what the
    // row holds.
    if (const QString error = ParamDefaultError(AType.ValueType, def); !error.isEmpty())
        throw EbvxException(error);
    // Starts true because a blank position skips toInt and leaves the flag untouched; blank is
    // valid and stored as null. Text such as "1a", or a number beyond the range of int, sets it to
    // false.
    bool positionOk = true;
    const QVariant position = AType.Position.trimmed().isEmpty() ? QVariant() : QVariant(AType.Position.trimmed().toInt(&positionOk));
    if (!positionOk)
        throw EbvxException(QStringLiteral("Поле \"Порядок\": введено некорректное целое число"));
    // The order is that of the placeholders in both statements below: items 1 to 16 are the
    // columns, item 17 is the old code for the update's where clause. A new column has to go in
    // before the old code, with the numbers in both statements and the count in mid() moved along.
    // A mask is kept for value type C only.
    const QVariantList values{AType.Code.trimmed(),
                              AType.CategoryId,
                              AType.Name.trimmed(),
                              AType.ValueType,
                              TextOrNull(def),
                              list ? TextOrNull(AType.ListName) : QVariant(),
                              TextOrNull(AType.ServiceClass),
                              TextOrNull(AType.Remark),
                              AType.ValueType == u"C" ? TextOrNull(AType.Mask) : QVariant(),
                              Flag(AType.Required),
                              Flag(AType.NotUnique),
                              Flag(AType.Hidden),
                              Flag(AType.Unique),
                              Flag(AType.NoTrim),
                              Flag(AType.ReadOnly),
                              position,
                              TextOrNull(AOldCode)};
    InOneTransaction(ADB, [&] {
        Unique(QStringLiteral("Параметр с таким кодом уже существует"), [&] {
            // An update finds its row by the old code and writes the new one, which is how a
            // parameter is renamed: old "AGE" with Code "AGE2" changes that row's key. The insert
            // has no where clause, so mid(0, 16) leaves the old code out.
            if (AOldCode.isEmpty())
                ADB->Execute(QStringLiteral("insert into parameter_types (param_code, param_category_id, name, value_type, def_value, "
                                            "value_type_code, service_class, remark, mask, required, is_not_unique, is_hidden, "
                                            "is_unique, no_trim, is_readonly, position) values (:1, :2, :3, :4, :5, :6, :7, "
                                            ":8, :9, :10, :11, :12, :13, :14, :15, :16)"),
                             values.mid(0, 16), TbuDBQueryOptions());
            else
                ADB->Execute(QStringLiteral("update parameter_types set param_code = :1, param_category_id = :2, name = :3, "
                                            "value_type = :4, def_value = :5, value_type_code = :6, service_class = :7, remark = :8, "
                                            "mask = :9, required = :10, is_not_unique = :11, is_hidden = :12, is_unique = :13, "
                                            "no_trim = :14, is_readonly = :15, position = :16 where param_code = :17"),
                             values, TbuDBQueryOptions());
        });
    });
}

void TParamCatalogue::DeleteType(TbuDBConnection *ADB, const QString &ACode)
{
    InOneTransaction(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from parameter_types where param_code = :1"), QVariantList{ACode}, TbuDBQueryOptions());
    });
}

QList<TCustomParamTable> TCustomParamFilters::Tables(TbuDBConnection *ADB)
{
    QList<TCustomParamTable> out;
    for (auto r = ADB->Select(QStringLiteral("select custom_param_table_id, data_table, data_table_name, dt_keyfieldname, param_table, "
                                             "filtering_table, ft_keyfieldname, ft_datafieldname from custom_param_tables "
                                             "order by data_table, param_table, custom_param_table_id"),
                              TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1), r->GetAsString(2), r->GetAsString(3), r->GetAsString(4),
                    r->GetAsString(5), r->GetAsString(6), r->GetAsString(7)});
    return out;
}

qint64 TCustomParamFilters::SaveTable(TbuDBConnection *ADB, const TCustomParamTable &ATable)
{
    qint64 id = ATable.Id;
    // The seven columns in placeholder order; the id is appended as :8 for both statements, as a
    // column value in the insert and as the key in the update. Only DataTableName may be stored as
    // null; the other names are passed as trimmed text even when empty.
    const QVariantList values{ATable.DataTable.trimmed(),
                              TextOrNull(ATable.DataTableName),
                              ATable.DtKeyField.trimmed(),
                              ATable.ParamTable.trimmed(),
                              ATable.FilteringTable.trimmed(),
                              ATable.FtKeyField.trimmed(),
                              ATable.FtDataField.trimmed()};
    InOneTransaction(ADB, [&] {
        if (id == 0) {
            // Taken from the sequence first, so that the same id goes into the row and back to the
            // caller.
            id = ADB->Select(QStringLiteral("select nextval('custom_param_tables_seq')"), QVariantList{}).toLongLong();
            ADB->Execute(QStringLiteral("insert into custom_param_tables (data_table, data_table_name, dt_keyfieldname, param_table, "
                                        "filtering_table, ft_keyfieldname, ft_datafieldname, custom_param_table_id) "
                                        "values (:1, :2, :3, :4, :5, :6, :7, :8)"),
                         values + QVariantList{id}, TbuDBQueryOptions());
        } else
            ADB->Execute(QStringLiteral("update custom_param_tables set data_table = :1, data_table_name = :2, dt_keyfieldname = :3, "
                                        "param_table = :4, filtering_table = :5, ft_keyfieldname = :6, ft_datafieldname = :7 "
                                        "where custom_param_table_id = :8"),
                         values + QVariantList{id}, TbuDBQueryOptions());
    });
    return id;
}

void TCustomParamFilters::DeleteTable(TbuDBConnection *ADB, qint64 AId)
{
    InOneTransaction(ADB, [&] {
        ADB->Execute(QStringLiteral("delete from custom_param_tables where custom_param_table_id = :1"), QVariantList{AId},
                     TbuDBQueryOptions());
    });
}

QList<TFilterValue> TCustomParamFilters::Values(TbuDBConnection *ADB, qint64 AId)
{
    QList<TFilterValue> out;
    // The server function supplies the rows and their order. A row flagged undefined gets the
    // fixed caption in place of its own, but keeps its key, which is what Ticked and Save take as
    // AValue.
    for (auto r = ADB->Select(QStringLiteral("select ft_value, caption, undefined from bvx_params.filter_values(:1)"),
                              TbuDBQueryOptions(), QVariantList{AId});
         !r->Eof(); r->Next())
        out.append({r->GetAsString(0), r->GetAsInteger(2) == 1 ? NoFilterValueCaption() : r->GetAsString(1)});
    return out;
}

QStringList TCustomParamFilters::CategoryTypesOf(TbuDBConnection *ADB, const QString &AParamTable)
{
    QStringList out;
    for (auto r = ADB->Select(QStringLiteral("select category_type from category_type_tables where table_name = :1 order by category_type"),
                              TbuDBQueryOptions(), QVariantList{AParamTable});
         !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

QSet<QString> TCustomParamFilters::Ticked(TbuDBConnection *ADB, qint64 AId, const QString &AValue)
{
    QSet<QString> out;
    // coalesce turns a null bind into empty text; without it the comparison would yield null and
    // match no row. Save uses the same expression, so both address the same rows.
    for (auto r = ADB->Select(QStringLiteral("select param_code from custom_param_filters where custom_param_table_id = :1 "
                                             "and ft_value = coalesce(:2, '')"),
                              TbuDBQueryOptions(), QVariantList{AId, AValue});
         !r->Eof(); r->Next())
        out.insert(r->GetAsString(0));
    return out;
}

int TCustomParamFilters::Save(TbuDBConnection *ADB, qint64 AId, const QString &AValue, const QSet<QString> &ATicked,
                              const QSet<QString> &AUnticked)
{
    int written = 0;
    InOneTransaction(ADB, [&] {
        // What is stored is read again inside the transaction, not taken from an earlier Ticked
        // call, so the changes are worked out against the current rows. The lock keeps other
        // sessions from changing or deleting those rows until the commit.
        QSet<QString> stored;
        for (auto r = ADB->Select(QStringLiteral("select param_code from custom_param_filters where custom_param_table_id = :1 "
                                                 "and ft_value = coalesce(:2, '') for update"),
                                  TbuDBQueryOptions(), QVariantList{AId, AValue});
             !r->Eof(); r->Next())
            stored.insert(r->GetAsString(0));
        // With A and B stored, B and C ticked, A and D unticked, this loop deletes A and passes
        // over D, which has no row; the next one inserts C and leaves B alone. The result is 2.
        for (const QString &code : stored)
            if (AUnticked.contains(code)) {
                ADB->Execute(QStringLiteral("delete from custom_param_filters where custom_param_table_id = :1 and param_code = :2 "
                                            "and ft_value = coalesce(:3, '')"),
                             QVariantList{AId, code, AValue}, TbuDBQueryOptions());
                ++written;
            }
        // The stored set is not updated after the deletes, so a code present in both sets loses
        // its row and is not inserted again. Callers should keep the two sets disjoint.
        for (const QString &code : ATicked)
            if (!stored.contains(code)) {
                ADB->Execute(QStringLiteral("insert into custom_param_filters (custom_param_table_id, param_code, ft_value) "
                                            "values (:1, :2, coalesce(:3, ''))"),
                             QVariantList{AId, code, AValue}, TbuDBQueryOptions());
                ++written;
            }
    });
    // Reached only after the commit; on an error the exception leaves instead and no count is
    // returned.
    return written;
}
