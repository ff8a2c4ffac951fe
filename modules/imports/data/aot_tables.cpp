// The AOT routines (see the header).
#include "imports/data/aot_tables.h"

#include "imports/data/import_db_p.h"

#include "ground/exceptions.h"

using namespace bvximp;

namespace {

// Reads and changes AOT tables and imported AOT files over a connection given by the caller. Lists
// come from selects run through JsonRows, whose JSON objects are copied field by field into
// structs; saving, importing, processing and deleting are left to database routines called inside
// Unit. Line lists travel to the database as one JSON argument, not row by row. An invalid date is
// sent as a typed null, which the list queries replace with a far bound, so a missing date leaves
// that side of the period open.
QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate));
}

// Keeps the first character of the text. A null, missing or non-string value becomes a space, so
// callers always have a character to compare.
QChar State(const QJsonValue &AValue)
{
    const QString s = AValue.toString();
    return s.isEmpty() ? QChar(u' ') : s.at(0);
}

// Returns an empty string for a missing key, a null and also a JSON number, because toString does
// not convert numbers. That is why the selects cast numeric columns to text; without the cast a
// tariff would be read as empty.
QString Text(const QJsonObject &AObject, const char *AName)
{
    return AObject.value(QLatin1String(AName)).toString();
}

} // namespace

// A non-null id selects that one table and the dates are ignored. Otherwise both ends of the
// period count: with ATo 31 March, a table dated 31 March is listed. Newest tables come first, and
// the id settles equal dates.
QList<TAOTTables::TTable> TAOTTables::Tables(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AId)
{
    // The inner join supplies the code's name and also leaves out a table whose code has no row in
    // aot_codes.
    const QString sql = QStringLiteral(
        "select t.aot_table_id, t.aot_table_dt, t.aot_code, c.name aot_code_name, t.name, t.remark, t.currency, "
        "t.lcr_table_id, t.create_dt, t.process_dt, bvx_fmt.duration(t.process_time) process_time "
        "from aot_tables t join aot_codes c on c.aot_code = t.aot_code "
        "where (cast(:1 as bigint) is not null and t.aot_table_id = :1 or cast(:1 as bigint) is null "
        "and t.aot_table_dt between coalesce(cast(:2 as date), date '1900-01-01') and coalesce(cast(:3 as date), date '3000-01-01')) "
        "order by t.aot_table_dt desc, t.aot_table_id desc");
    QList<TTable> r;
    for (const QJsonValue &v : JsonRows(ADB, sql, {IdOrNull(AId), DateOrNull(AFrom), DateOrNull(ATo)})) {
        const QJsonObject o = v.toObject();
        TTable t;
        t.Id = Id(o.value(QStringLiteral("aot_table_id")));
        // Only the first ten characters are parsed, so "2024-03-05T00:00:00" and "2024-03-05" give
        // the same date.
        t.Dt = QDate::fromString(Text(o, "aot_table_dt").left(10), Qt::ISODate);
        t.Code = Text(o, "aot_code");
        t.CodeName = Text(o, "aot_code_name");
        t.Name = Text(o, "name");
        t.Remark = Text(o, "remark");
        t.Currency = Text(o, "currency");
        t.LcrTableId = Id(o.value(QStringLiteral("lcr_table_id")));
        t.CreateDt = QDateTime::fromString(Text(o, "create_dt"), Qt::ISODate);
        // A null process_dt arrives as empty text and gives an invalid QDateTime; check isValid
        // before using it.
        t.ProcessDt = QDateTime::fromString(Text(o, "process_dt"), Qt::ISODate);
        t.ProcessTime = Text(o, "process_time");
        r.append(t);
    }
    return r;
}

// With AResults false, only lines whose is_added_when_processed is 0 are returned; with true the
// flag is not tested and all lines of the table come. An id of zero or less gives an empty list
// without a query.
QList<TAOTTables::TLine> TAOTTables::Lines(TbuDBConnection *ADB, qint64 AId, bool AResults)
{
    QList<TLine> r;
    if (AId <= 0)
        return r;
    // The amounts are cast to text and stay text in TLine, so their decimal digits are not rounded
    // through a double.
    const QString sql = QStringLiteral(
        "select full_phone_code, tariff::text tariff, duration::text duration, is_added_when_processed, oper1, "
        "rate1::text rate1, oper2, rate2::text rate2, min_income::text min_income, max_income::text max_income, "
        "economy::text economy from aot_table_results where aot_table_id = :1 and (:2 = 1 or is_added_when_processed = 0) "
        "order by full_phone_code");
    for (const QJsonValue &v : JsonRows(ADB, sql, {AId, AResults ? 1 : 0})) {
        const QJsonObject o = v.toObject();
        TLine l;
        l.Code = Text(o, "full_phone_code");
        l.Tariff = Text(o, "tariff");
        l.Duration = Text(o, "duration");
        l.IsAdded = o.value(QStringLiteral("is_added_when_processed")).toInt() == 1;
        l.Oper1 = Text(o, "oper1");
        l.Rate1 = Text(o, "rate1");
        l.Oper2 = Text(o, "oper2");
        l.Rate2 = Text(o, "rate2");
        l.MinIncome = Text(o, "min_income");
        l.MaxIncome = Text(o, "max_income");
        l.Economy = Text(o, "economy");
        r.append(l);
    }
    return r;
}

// Sends the header and all lines in a single call and returns the routine's result as a number; a
// null result becomes 0. An empty ALines is sent as an empty JSON array, not as null.
qint64 TAOTTables::Save(TbuDBConnection *ADB, const TTable &ATable, const QList<TLine> &ALines)
{
    QJsonArray lines;
    for (const TLine &l : ALines) {
        QJsonObject o{{QStringLiteral("full_phone_code"), l.Code.trimmed()}};
        // Blank amounts leave their key out instead of sending an empty string. A line with code
        // "7495", tariff " 0.5 " and no duration becomes
        // {"full_phone_code":"7495","tariff":"0.5"}; the amounts stay strings.
        if (!l.Tariff.trimmed().isEmpty())
            o.insert(QStringLiteral("tariff"), l.Tariff.trimmed());
        if (!l.Duration.trimmed().isEmpty())
            o.insert(QStringLiteral("duration"), l.Duration.trimmed());
        lines.append(o);
    }
    return Unit(ADB, [&] {
        // The values are bound by position, so their order must match :1 to :8. The JSON goes as
        // text and becomes jsonb in the cast.
        return ADB->Select(QStringLiteral("select bvx_lcr.save_aot_table(:1, :2, :3, :4, :5, :6, :7, cast(:8 as jsonb))"),
                           QVariantList{IdOrNull(ATable.Id), DateOrNull(ATable.Dt), OrNull(ATable.Code), OrNull(ATable.Name),
                                        OrNull(ATable.Remark), OrNull(ATable.Currency), IdOrNull(ATable.LcrTableId),
                                        QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))})
            .toLongLong();
    });
}

// Nothing is returned; the outcome has to be read again with Tables and Lines.
void TAOTTables::Process(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_lcr.process_aot(:1)"), QVariantList{AId}, {}); });
}

void TAOTTables::Delete(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_lcr.delete_aot(:1)"), QVariantList{AId}, {}); });
}

// The line is addressed by its table and phone code, not by a line id. The amounts are cast to
// numeric in the database, so they need a decimal point: "0,5" makes the call fail.
void TAOTTables::UpdateLine(TbuDBConnection *ADB, qint64 AId, const QString &ACode, const QString &ATariff,
                            const QString &ADuration)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_lcr.update_aot_line(:1, :2, cast(:3 as numeric), cast(:4 as numeric))"),
                     QVariantList{AId, ACode, OrNull(ATariff), OrNull(ADuration)}, {});
    });
}

QList<TAOTTables::TCode> TAOTTables::Codes(TbuDBConnection *ADB)
{
    QList<TCode> r;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select aot_code, name from aot_codes order by name"), {}))
        r.append({Text(v.toObject(), "aot_code"), Text(v.toObject(), "name")});
    return r;
}

// ---- files ----

QList<TImportTargetField> TAOTFiles::LineFields()
{
    // Derived from LineColumns, so the target fields and the columns shown for them cannot drift
    // apart; a new field is added there.
    return ColumnFields(LineColumns());
}

// The field names equal the column names of aot_file_lines that Lines reads back, so a renamed
// field has to be changed in both places and in the database.
QList<TImportColumn> TAOTFiles::LineColumns()
{
    using T = TImportFieldType;
    return {ImportColumn("area_name", T::String, 256, "Название"),
            ImportColumn("codes", T::String, 0, "Основной код направления"),
            ImportColumn("child_codes", T::String, 0, "Дочерние коды направлений"),
            ImportColumn("price", T::Decimal, 0, "Стоимость"),
            ImportColumn("duration", T::Decimal, 0, "Объём, мин.", "Предполагаемый объём, минут в сутки"),
            ImportColumn("cli", T::String, 64, "АОН"),
            ImportColumn("flags", T::String, 256, "другие флаги"),
            ImportColumn("remark", T::String, 1000, "Комментарий")};
}

// The lines go over together with the file's header in one select, and its result is returned as a
// number, 0 when null.
qint64 TAOTFiles::ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &ACurrency, const QString &AAOTCode,
                             const QList<QVariantMap> &ALines)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_import_aot.import_file(:1, :2, :3, cast(:4 as jsonb))"),
                           QVariantList{OrNull(AFileName), OrNull(ACurrency), OrNull(AAOTCode), LinesJson(ALines)})
            .toLongLong();
    });
}

// A non-null AFileId overrides the period here too, but files are listed oldest first, unlike
// Tables.
QList<TAOTFiles::TFile> TAOTFiles::Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, qint64 AFileId)
{
    // Since create_dt carries a time, the upper bound is "before the day after ATo": for 31 March,
    // a file created that day at 18:20 is below 1 April 00:00 and is included. Comparing with ATo
    // itself would lose that day's files.
    const QString sql = QStringLiteral(
        "select f.aot_file_id, f.process_state, f.create_dt, f.process_dt, f.file_name, f.oper_name, f.currency, f.aot_code, "
        "c.name aot_code_name, f.aot_table_id, f.cnt, f.skp_cnt, f.err_cnt, f.process_msg from aot_files f "
        "join aot_codes c on c.aot_code = f.aot_code "
        "where (cast(:1 as bigint) is not null and f.aot_file_id = :1 or cast(:1 as bigint) is null "
        "and f.create_dt >= coalesce(cast(:2 as date), date '1900-01-01') "
        "and f.create_dt < coalesce(cast(:3 as date), date '3000-01-01') + 1) order by f.create_dt, f.aot_file_id");
    QList<TFile> r;
    for (const QJsonValue &v : JsonRows(ADB, sql, {IdOrNull(AFileId), DateOrNull(AFrom), DateOrNull(ATo)})) {
        const QJsonObject o = v.toObject();
        TFile f;
        f.Id = Id(o.value(QStringLiteral("aot_file_id")));
        f.State = State(o.value(QStringLiteral("process_state")));
        f.CreateDt = QDateTime::fromString(Text(o, "create_dt"), Qt::ISODate);
        f.ProcessDt = QDateTime::fromString(Text(o, "process_dt"), Qt::ISODate);
        f.FileName = Text(o, "file_name");
        f.OperName = Text(o, "oper_name");
        f.Currency = Text(o, "currency");
        f.AOTCode = Text(o, "aot_code");
        f.AOTCodeName = Text(o, "aot_code_name");
        f.AOTTableId = Id(o.value(QStringLiteral("aot_table_id")));
        // toInt gives 0 for a null counter, so a count not filled in looks the same as a real
        // zero.
        f.Cnt = o.value(QStringLiteral("cnt")).toInt();
        f.SkpCnt = o.value(QStringLiteral("skp_cnt")).toInt();
        f.ErrCnt = o.value(QStringLiteral("err_cnt")).toInt();
        f.ProcessMsg = Text(o, "process_msg");
        r.append(f);
    }
    return r;
}

// Lines come in the order of their number in the file, with the id settling equal numbers. A file
// id of zero or less returns an empty list and runs no query.
QList<TAOTFiles::TLine> TAOTFiles::Lines(TbuDBConnection *ADB, qint64 AFileId)
{
    QList<TLine> r;
    if (AFileId <= 0)
        return r;
    // One select: the code lists come whole whatever their length.
    const QString sql = QStringLiteral("select aot_file_line_id, process_state, area_name, codes, child_codes, price::text price, "
                                       "duration::text duration, cli, flags, remark, process_msg from aot_file_lines where aot_file_id = :1 "
                                       "order by file_line_no, aot_file_line_id");
    for (const QJsonValue &v : JsonRows(ADB, sql, {AFileId})) {
        const QJsonObject o = v.toObject();
        TLine l;
        l.Id = Id(o.value(QStringLiteral("aot_file_line_id")));
        l.State = State(o.value(QStringLiteral("process_state")));
        l.AreaName = Text(o, "area_name");
        l.Codes = Text(o, "codes");
        l.ChildCodes = Text(o, "child_codes");
        l.Price = Text(o, "price");
        l.Duration = Text(o, "duration");
        l.Cli = Text(o, "cli");
        l.Flags = Text(o, "flags");
        l.Remark = Text(o, "remark");
        l.ProcessMsg = Text(o, "process_msg");
        r.append(l);
    }
    return r;
}

void TAOTFiles::Process(TbuDBConnection *ADB, qint64 AFileId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_import_aot.process_file(:1)"), QVariantList{AFileId}, {}); });
}

// Runs one named routine for each file in turn, all within one Unit. An empty list calls no
// routine.
void TAOTFiles::FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds)
{
    // A routine name cannot be a bound parameter and is pasted into the SQL text, so only these
    // exact names are let through. A new operation must be added here as well as in the database.
    static const QStringList known{QStringLiteral("cancel_process_file"), QStringLiteral("cancel_process_and_delete_file"),
                                   QStringLiteral("clear_file_links"), QStringLiteral("clear_links_and_delete_file")};
    // Checked before Unit starts, so an unknown name throws with no file touched.
    if (!known.contains(AOperation))
        throw EbvxException(QStringLiteral("Неизвестная операция над файлом: %1").arg(AOperation));
    Unit(ADB, [&] {
        // An exception from one call ends the loop, and the ids after it are not processed. Only
        // %1 is filled in by arg; the id stays a bound value.
        for (const qint64 id : AFileIds)
            ADB->Execute(QStringLiteral("call bvx_import_aot.%1(:1)").arg(AOperation), QVariantList{id}, {});
    });
}
