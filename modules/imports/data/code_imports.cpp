// The destination-code and tariff file routines (see the header).
#include "imports/data/code_imports.h"

#include "imports/data/import_db_p.h"

using namespace bvximp;

// One query brings each template together with its field rows as a nested JSON array, so the loop
// below builds the whole list without a second trip to the database. Options stays raw text here;
// ReadByTemplate parses it when a file is read.
QList<TImportTemplate> ImportTemplates(TbuDBConnection *ADB, const QString &ATableName)
{
    QList<TImportTemplate> r;
    // The coalesce turns "no field rows" into an empty array, so a template saved without fields
    // still comes back, with an empty Fields list. Ordering by field_name after position keeps the
    // order stable when two rows share a position.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select t.import_template_id id, t.template_name n, t.options o, "
                       "(select coalesce(json_agg(json_build_object('f', f.field_name, 'ff', f.file_field, 'fmt', f.format, "
                       "'d', f.default_value, 'c', f.is_checked, 'p', f.start_pos, 'w', f.width) order by f.position, f.field_name), '[]') "
                       "from import_template_fields f where f.import_template_id = t.import_template_id) fields "
                       "from import_templates t where t.table_name = :1 order by t.template_name"),
        {ATableName});
    for (const QJsonValue &v : rows) {
        TImportTemplate t;
        t.Id = Id(v[u"id"]);
        t.Name = v[u"n"].toString();
        t.Options = v[u"o"].toString();
        for (const QJsonValue &f : v[u"fields"].toArray()) {
            // The braces fill the mapping by position, so their order must follow the struct's
            // member order. SaveTemplate leaves out a start position or width that is not above 0,
            // and the null that results reads back here as 0.
            TImportMapping m{f[u"f"].toString(), f[u"ff"].toString(), f[u"fmt"].toString(), f[u"d"].toString(),
                             f[u"c"].toInt() == 1, f[u"p"].toInt(), f[u"w"].toInt()};
            NormalizeImportMapping(m);
            t.Fields << m;
        }
        r << t;
    }
    return r;
}

TImportResult ReadByTemplate(const QByteArray &ABytes, const TImportTemplate &ATemplate,
                             const QList<TImportTargetField> &AFields, const QString &ALineNoField,
                             const TSqlValuesFn &ASqlValues)
{
    // The stored options text goes through two steps, first parsed into template options and then
    // turned into the reader's own options, because the bytes must be split into rows before the
    // template's field mappings can be applied.
    const TImportReadOptions options = ReadOptionsFromTemplate(ParseTemplateOptions(ATemplate.Options));
    return MapImportRows(ReadImportBytes(ABytes, options), ATemplate.Fields, AFields, ALineNoField, ASqlValues, {}, true);
}

QString TCodeImports::LinesTable(TCodeImportKind AKind)
{
    // Lines spells out the same two table names in its queries, so a renamed table has to be
    // changed in both places.
    return AKind == TCodeImportKind::Codes ? QStringLiteral("tariff_codes_file_lines") : QStringLiteral("tariffs_file_lines");
}

QList<TImportTargetField> TCodeImports::LineFields(TCodeImportKind AKind)
{
    // Derived from LineColumns, so the importable fields and the columns shown for them cannot
    // drift apart in name or order.
    return ColumnFields(LineColumns(AKind));
}

QList<TImportColumn> TCodeImports::LineColumns(TCodeImportKind AKind)
{
    using T = TImportFieldType;
    // Apart from date_on, which gets its own member, these names are also the keys Lines puts into
    // TLine::Values. A column added here needs adding to that select too, or its value will not
    // come back. The third argument is the text length, 0 for the date.
    if (AKind == TCodeImportKind::Codes)
        return {ImportColumn("date_on", T::Date, 0, "Дата начала", "действия новых кодов"),
                ImportColumn("country_code", T::String, 16, "Код страны", "если заполнен, не выделяем из перечисления кодов"),
                ImportColumn("par_phone_code_name", T::String, 4000, "Имя род. кода направления", "возможна иерархия имени (через \\)"),
                ImportColumn("par_phone_code", T::String, 4000, "Код род. направления", "возможна иерархия (через \\)"),
                ImportColumn("old_codes", T::String, 4000, "Перечень старых кодов"),
                ImportColumn("new_codes", T::String, 4000, "Перечень новых кодов"),
                ImportColumn("call_type", T::String, 16, "Тип направления"),
                ImportColumn("phone_code", T::String, 256, "Направление"),
                ImportColumn("zone", T::String, 256, "Зона", "зона агентского прейскуранта")};
    // The tariff is declared Decimal rather than a floating type, and Lines reads it back cast to
    // text, so its digits are not put through a double on the way to the screen.
    return {ImportColumn("date_on", T::Date, 0, "Дата начала", "действия условной стоимости"),
            ImportColumn("phone_code", T::String, 256, "Направление"),
            ImportColumn("par_phone_code", T::String, 4000, "Код род. направления", "возможна иерархия (через \\)"),
            ImportColumn("tariff", T::Decimal, 0, "Новый тариф ", "непосредственно значение условной стоимости"),
            ImportColumn("currency", T::String, 3, "Валюта"),
            ImportColumn("day_group_name", T::String, 32, "Группа дней"),
            ImportColumn("zone", T::String, 256, "Зона", "агентского прейскуранта"),
            ImportColumn("call_type", T::String, 16, "Тип направления"),
            ImportColumn("time_start", T::String, 4, "Время начала [hhmm]"),
            ImportColumn("time_end", T::String, 4, "Время конца [hhmm]")};
}

qint64 TCodeImports::Options(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select bvx_imp.options()"), QVariantList{}).toLongLong();
}

void TCodeImports::SetOptions(TbuDBConnection *ADB, qint64 AOptions)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_imp.set_options(:1)"), QVariantList{AOptions}, TbuDBQueryOptions()); });
}

qint64 TCodeImports::OptionsFromBoxes(qint64 AStored, const QList<bool> &AChecked, const QList<bool> &AEnabled)
{
    // Starts from zero and takes each of the 14 bits from its box or from the stored flags. With
    // AStored 5 (bits 0 and 2), boxes {false, true, false} and enabled {true, true, false}, bit 0
    // goes off, bit 1 goes on and bit 2 is kept, giving 2 + 4 = 6.
    qint64 r = 0;
    for (int bit = 0; bit < OptionCount; ++bit) {
        // Lists shorter than OptionCount are allowed: a missing enabled entry counts as enabled
        // and a missing checked entry as unchecked, so a box left out of both lists clears its
        // bit.
        const bool enabled = AEnabled.value(bit, true);
        const bool on = enabled ? AChecked.value(bit, false) : ((AStored >> bit) & 1) == 1;
        if (on)
            r |= qint64(1) << bit;
    }
    return r;
}

TCodeImports::TImportOutcome TCodeImports::ImportFile(TbuDBConnection *ADB, TCodeImportKind AKind, const QString &AName,
                                                      const QDateTime &AFileAge, qint64 AZoneGroupId,
                                                      const QString &AZoneGroup, qint64 ATariffPlanId,
                                                      const QString &ATariffPlan, const QList<QVariantMap> &ALines)
{
    return Unit(ADB, [&] {
        const QJsonArray rows = JsonRows(
            ADB,
            QStringLiteral("select file_id, replaced, stale from bvx_imp.import_file(:1, :2, :3, :4, :5, :6, :7, cast(:8 as jsonb))"),
            {qint64(AKind), OrNull(AName),
             AFileAge.isValid() ? QVariant(AFileAge) : QVariant(QMetaType(QMetaType::QDateTime)), IdOrNull(AZoneGroupId),
             OrNull(AZoneGroup), IdOrNull(ATariffPlanId), OrNull(ATariffPlan), LinesJson(ALines)});
        TImportOutcome r;
        // The routine answers with a single row that holds the file's id and both flags, so just
        // the first is read.
        const QJsonValue v = rows.at(0);
        r.FileId = Id(v[u"file_id"]);
        r.Replaced = v[u"replaced"].toBool();
        r.Stale = v[u"stale"].toBool();
        // This is the number of records handed over, not a count reported by the database.
        r.Count = int(ALines.size());
        return r;
    });
}

void TCodeImports::Process(TbuDBConnection *ADB, qint64 AFileId, const QList<qint64> &ACodeLineIds,
                           const QList<qint64> &ATariffLineIds)
{
    // One test covers both lists, because the routine receives either two arrays or two nulls.
    // With code lines {5, 7} and no tariff lines, the second list is still sent as an array
    // without ids, which keeps "none of these chosen" apart from "no choice made".
    const bool listed = !ACodeLineIds.isEmpty() || !ATariffLineIds.isEmpty();
    // A null with a string type, since the statement casts the parameter from text to bigint[].
    const QVariant none{QMetaType(QMetaType::QString)};
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_imp.imp_tariffs_f(:1, cast(:2 as bigint[]), cast(:3 as bigint[]))"),
                     QVariantList{IdOrNull(AFileId), listed ? QVariant(IdArray(ACodeLineIds)) : none,
                                  listed ? QVariant(IdArray(ATariffLineIds)) : none},
                     TbuDBQueryOptions());
    });
}

void TCodeImports::DeleteFile(TbuDBConnection *ADB, qint64 AFileId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_imp.delete_file(:1)"), QVariantList{AFileId}, TbuDBQueryOptions()); });
}

void TCodeImports::DeleteLines(TbuDBConnection *ADB, TCodeImportKind AKind, const QList<qint64> &ALineIds)
{
    Unit(ADB, [&] {
        // Line ids are looked up within one kind, so AKind must belong to the same list the ids
        // were taken from: codes and tariffs keep their lines in separate tables.
        ADB->Execute(QStringLiteral("call bvx_imp.delete_lines(:1, cast(:2 as bigint[]))"),
                     QVariantList{qint64(AKind), IdArray(ALineIds)}, TbuDBQueryOptions());
    });
}

int TCodeImports::ChangeLines(TbuDBConnection *ADB, TCodeImportKind AKind, const QList<qint64> &ALineIds,
                              const QVariantMap &AValues)
{
    // Nulls stay in the object: a field given empty is cleared, one not given is kept.
    QJsonObject o;
    for (auto it = AValues.cbegin(); it != AValues.cend(); ++it) {
        const QVariant &v = it.value();
        // A string of blanks counts as empty and clears the field just as a null variant does.
        // Other text is trimmed first, so " USD " is stored as "USD", and a date is written in ISO
        // form, such as 2024-03-05.
        if (!v.isValid() || v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            o.insert(it.key(), QJsonValue::Null);
        else if (v.metaType().id() == QMetaType::QDate)
            o.insert(it.key(), v.toDate().toString(Qt::ISODate));
        else
            o.insert(it.key(), v.toString().trimmed());
    }
    return Unit(ADB, [&] {
        // The change is made by a function that returns a number, so it runs through Select, yet
        // it still writes and therefore has to stay inside Unit.
        return int(ADB->Select(QStringLiteral("select bvx_imp.change_lines(:1, cast(:2 as bigint[]), cast(:3 as jsonb))"),
                               QVariantList{qint64(AKind), IdArray(ALineIds),
                                            QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))})
                       .toLongLong());
    });
}

QList<TCodeImports::TFile> TCodeImports::Files(TbuDBConnection *ADB, bool AAll, const QDate &AFrom, const QDate &ATo)
{
    // An open bound is bound as a null with the date type, which the query tests with "is null" to
    // drop that side of the range.
    const QVariant noDate{QMetaType(QMetaType::QDate)};
    // With AAll false the dates are ignored and just the actual files are listed. The upper bound
    // is the day after ATo, exclusive, so 2024-03-31 still takes in a file created that evening.
    // The left joins keep files without a linked scheme, plan or user, and the coalesce then shows
    // the name given at import.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select f.tariff_codes_file_id id, f.name, coalesce(zg.name, f.zone_group) zg, "
                       "coalesce(tp.name, f.tariff_plan) tp, trim(p.last_name || ' ' || coalesce(p.first_name, '')) pu, f.process_type pt, f.process_dt, f.file_age, "
                       "f.create_dt, f.rec_count, f.processed_count, f.ok_count, f.actual, f.zone_group_id, f.tariff_plan_id, "
                       "f.zone_group given_zg, f.tariff_plan given_tp "
                       "from tariff_codes_files f "
                       "left join zone_groups zg on zg.zone_group_id = f.zone_group_id "
                       "left join tariff_plans tp on tp.tariff_plan_id = f.tariff_plan_id "
                       "left join personal p on p.personal_id = f.process_user "
                       "where case when :1 = 1 then (cast(:2 as date) is null or f.create_dt >= cast(:2 as date)) "
                       "and (cast(:3 as date) is null or f.create_dt < cast(:3 as date) + 1) else f.actual = 1 end "
                       "order by f.create_dt, f.tariff_codes_file_id"),
        {AAll ? 1 : 0, AFrom.isValid() ? QVariant(AFrom) : noDate, ATo.isValid() ? QVariant(ATo) : noDate});
    QList<TFile> r;
    for (const QJsonValue &v : rows) {
        TFile f;
        f.Id = Id(v[u"id"]);
        f.Name = v[u"name"].toString();
        f.ZoneGroup = v[u"zg"].toString();
        f.TariffPlan = v[u"tp"].toString();
        f.GivenZoneGroup = v[u"given_zg"].toString();
        f.GivenTariffPlan = v[u"given_tp"].toString();
        f.ProcessUser = v[u"pu"].toString();
        // Null has to be tested before toInt, which would turn it into 0 and show an unprocessed
        // file as one processed with errors. The two counts below follow the same rule.
        f.ProcessType = v[u"pt"].isNull() ? -1 : v[u"pt"].toInt();
        // A null date reads as an empty string, which parses to an invalid QDateTime; callers can
        // test isValid to see whether the file has been processed.
        f.ProcessDt = QDateTime::fromString(v[u"process_dt"].toString(), Qt::ISODate);
        f.FileAge = QDateTime::fromString(v[u"file_age"].toString(), Qt::ISODate);
        f.CreateDt = QDateTime::fromString(v[u"create_dt"].toString(), Qt::ISODate);
        f.RecCount = v[u"rec_count"].toInt();
        f.ProcessedCount = v[u"processed_count"].isNull() ? -1 : v[u"processed_count"].toInt();
        f.OkCount = v[u"ok_count"].isNull() ? -1 : v[u"ok_count"].toInt();
        f.Actual = v[u"actual"].toInt() == 1;
        f.ZoneGroupId = Id(v[u"zone_group_id"]);
        f.TariffPlanId = Id(v[u"tariff_plan_id"]);
        r << f;
    }
    return r;
}

QList<TCodeImports::TLine> TCodeImports::Lines(TbuDBConnection *ADB, TCodeImportKind AKind, qint64 AFileId)
{
    // Who processed a line and when, beside what the file gave.
    const QString processed =
        QStringLiteral("to_char(l.process_dt, 'DD.MM.YYYY HH24:MI:SS') process_dt, "
                       "trim(p.last_name || ' ' || coalesce(p.first_name, '')) process_user_name from %1 l "
                       "left join personal p on p.personal_id = l.process_user "
                       "where l.tariff_codes_file_id = :1 order by l.file_line_no, l.line_id");
    // Each head ends with a comma and is completed by the shared tail, which adds the processing
    // columns, the table and the order. The tail's %1 is filled by arg, while :1 stays in place as
    // the bind for the file id.
    const QString select =
        AKind == TCodeImportKind::Codes
            ? QStringLiteral("select l.line_id id, l.process_type pt, l.error, l.date_on, l.country_code, l.par_phone_code_name, "
                             "l.par_phone_code, l.old_codes, l.new_codes, l.call_type, l.phone_code, l.zone, ")
                  + processed.arg(QStringLiteral("tariff_codes_file_lines"))
            : QStringLiteral("select l.line_id id, l.process_type pt, l.error, l.date_on, l.phone_code, l.par_phone_code, "
                             "l.tariff::text tariff, l.currency, l.day_group_name, l.zone, l.call_type, l.time_start, l.time_end, ")
                  + processed.arg(QStringLiteral("tariffs_file_lines"));
    QList<TLine> r;
    for (const QJsonValue &v : JsonRows(ADB, select, {AFileId})) {
        TLine l;
        // The whole row is taken first and the four columns with their own members are removed
        // below, so a column added to the select reaches Values without further code.
        QVariantMap values = v.toObject().toVariantMap();
        l.Id = Id(v[u"id"]);
        l.ProcessType = v[u"pt"].isNull() ? -1 : v[u"pt"].toInt();
        l.Error = v[u"error"].toString();
        l.DateOn = QDate::fromString(v[u"date_on"].toString(), Qt::ISODate);
        for (const char *k : {"id", "pt", "error", "date_on"})
            values.remove(QString::fromLatin1(k));
        // Nulls become empty strings, so a reader of Values gets text for a missing value and need
        // not tell a null variant apart.
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it->isNull())
                *it = QString();
        l.Values = values;
        r << l;
    }
    return r;
}

QList<TCodeImports::TRef> TCodeImports::ZoneGroups(TbuDBConnection *ADB)
{
    QList<TRef> r;
    // The id breaks ties between groups of the same name, so the list keeps one order from call to
    // call.
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select zone_group_id id, name from zone_groups order by name, zone_group_id"), {}))
        r << TRef{Id(v[u"id"]), v[u"name"].toString()};
    return r;
}

QList<TCodeImports::TRef> TCodeImports::TariffPlans(TbuDBConnection *ADB)
{
    QList<TRef> r;
    // Sorted the same way as the zone groups, by name and then by id.
    for (const QJsonValue &v :
         JsonRows(ADB, QStringLiteral("select tariff_plan_id id, name from tariff_plans order by name, tariff_plan_id"), {}))
        r << TRef{Id(v[u"id"]), v[u"name"].toString()};
    return r;
}
