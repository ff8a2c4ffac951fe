// The operators' price file routines (see the header).
#include "imports/data/price_imports.h"

#include "imports/data/import_db_p.h"

#include "ground/exceptions.h"

using namespace bvximp;

namespace {

// The preset flags' codes, in the order of TQuickOption::Flags.
const char *const kPresetCodes[8] = {"PCG", "PC", "ZG", "Z", "ZPC", "TPG", "TT", "TP"};

QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}

QChar State(const QJsonValue &AValue)
{
    const QString s = AValue.toString();
    return s.isEmpty() ? QChar(u' ') : s.at(0);
}

} // namespace

QList<TImportTargetField> TPriceImports::LineFields()
{
    return ColumnFields(LineColumns());
}

QList<TImportColumn> TPriceImports::LineColumns()
{
    using T = TImportFieldType;
    return {ImportColumn("zone_name", T::String, 256, "Зона", "Название тарифной зоны"),
            ImportColumn("par_zone_name", T::String, 256, "Родительская зона", "Название родительской тарифной зоны"),
            ImportColumn("par_area_name", T::String, 256, "Название родительского кода"),
            ImportColumn("area_name", T::String, 256, "Название"),
            ImportColumn("codes", T::String, 0, "Коды направлений"),
            ImportColumn("child_codes", T::String, 0, "Дочерние коды"),
            ImportColumn("price", T::Decimal, 0, "Стоимость"),
            ImportColumn("begin_dt", T::Date, 0, "Дата"),
            ImportColumn("cli", T::String, 64, "АОН"),
            ImportColumn("flags", T::String, 256, "Другие флаги"),
            ImportColumn("changes", T::String, 256, "Изменения"),
            ImportColumn("remark", T::String, 1000, "Комментарий")};
}

qint64 TPriceImports::ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QString &AOperCode,
                                 const QString &ACallType, const QString &ACurrency, const QList<QVariantMap> &ALines)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_import_opc.import_file(:1, :2, :3, :4, cast(:5 as jsonb))"),
                           QVariantList{OrNull(AFileName), OrNull(AOperCode), OrNull(ACallType), OrNull(ACurrency),
                                        LinesJson(ALines)})
            .toLongLong();
    });
}

const QStringList &TPriceImports::OptionOrder()
{
    static const QStringList order{QStringLiteral("PCRM"), QStringLiteral("PCG"), QStringLiteral("PCN"), QStringLiteral("PC"),
                                   QStringLiteral("ZG"),   QStringLiteral("Z"),   QStringLiteral("ZPC"), QStringLiteral("ZFP"),
                                   QStringLiteral("TPG"),  QStringLiteral("TP"),  QStringLiteral("TT"),  QStringLiteral("NOTTPC")};
    return order;
}

QStringList TPriceImports::KnownOptions(TbuDBConnection *ADB)
{
    const QString known = ADB->Select(QStringLiteral("select case when to_regprocedure('bvx_import_opc.known_file_process_options()') "
                                                     "is null then null else bvx_import_opc.known_file_process_options() end"),
                                      QVariantList{})
                              .toString();
    const QString list = known.isEmpty() ? QStringLiteral("PCRM,PCG,PC,ZG,Z,ZPC,TPG,TP,TT") : known;
    QStringList r;
    for (const QString &c : list.split(u',', Qt::SkipEmptyParts))
        r << c.trimmed().toUpper();
    return r;
}

QSet<QString> TPriceImports::ParseOptions(const QString &AText)
{
    QSet<QString> r;
    for (const QString &part : AText.split(u',', Qt::SkipEmptyParts)) {
        const QString c = part.trimmed();
        // Only "z" has a lower-case form of its own; other codes are taken as written.
        const QString code = c == u"z" ? QStringLiteral("Z") : c;
        if (OptionOrder().contains(code))
            r.insert(code);
    }
    return r;
}

QString TPriceImports::FormatOptions(const QSet<QString> &AOn, bool ATariffs)
{
    QStringList r;
    for (const QString &c : OptionOrder()) {
        if (!AOn.contains(c))
            continue;
        if (!ATariffs && (c == u"TPG" || c == u"TP" || c == u"TT"))
            continue;
        r << c;
    }
    return r.join(u',');
}

const QList<TPriceImports::TQuickOption> &TPriceImports::QuickOptions()
{
    static const QList<TQuickOption> presets{
        {QStringLiteral("Oper: Первая загрузка тарифов"), {false, true, true, true, true, true, false, true}},
        {QStringLiteral("Oper: Частичное обновление тарифов"), {false, true, false, true, true, false, false, true}},
        {QStringLiteral("Oper: Полное обновление тарифов"), {false, true, false, true, true, false, true, false}},
        {QStringLiteral("Clients: Первая загрузка тарифов"), {false, false, false, false, false, true, false, true}},
        {QStringLiteral("Clients: Частичное обновление тарифов"), {false, false, false, false, false, false, false, true}},
        {QStringLiteral("Clients: Полное обновление тарифов"), {false, false, false, false, false, false, true, false}}};
    return presets;
}

int TPriceImports::MatchQuickOption(const QSet<QString> &AOn, bool ATariffs)
{
    bool flags[8];
    for (int i = 0; i < 8; ++i) {
        const QString code = QString::fromLatin1(kPresetCodes[i]);
        const bool tariffFlag = i >= 5;
        flags[i] = AOn.contains(code) && (!tariffFlag || ATariffs);
    }
    const auto &presets = QuickOptions();
    for (int p = 0; p < presets.size(); ++p) {
        bool same = true;
        for (int i = 0; i < 8 && same; ++i)
            same = presets[p].Flags[i] == flags[i];
        if (same)
            return p + 1;
    }
    return 0;
}

QSet<QString> TPriceImports::ApplyQuickOption(const QSet<QString> &AOn, int APreset, bool &ATariffs)
{
    if (APreset < 1 || APreset > QuickOptions().size())
        return AOn;
    const TQuickOption &q = QuickOptions()[APreset - 1];
    QSet<QString> r = AOn;
    for (int i = 0; i < 8; ++i) {
        const QString code = QString::fromLatin1(kPresetCodes[i]);
        if (q.Flags[i])
            r.insert(code);
        else
            r.remove(code);
    }
    ATariffs = q.Flags[5] || q.Flags[6] || q.Flags[7];
    return r;
}

QList<TPriceImports::TFile> TPriceImports::Files(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                                 const QString &AOperCode, qint64 APhoneCodeGroupId, qint64 AZoneGroupId,
                                                 qint64 AFileId)
{
    const QVariant noDate{QMetaType(QMetaType::QDate)};
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral(
            "select f.opc_file_id id, f.process_state st, f.create_dt, f.process_dt, f.file_name, f.oper_code, o.name oper_name, "
            "f.call_type, ct.name call_type_name, f.currency, f.phone_code_group_id, f.zone_group_id, f.tariff_plan_group_id, "
            "f.tariff_plan_id, coalesce(pcg.name, f.phone_code_group_name) pcg_name, coalesce(zg.name, f.zone_group_name) zg_name, "
            "coalesce(tpg.name, f.tariff_plan_group_name) tpg_name, coalesce(tp.name, f.tariff_plan_name) tp_name, "
            "f.pc_prefix, f.pc_del_prefix, f.process_options, coalesce(f.process_msg, ' ') process_msg, f.process_flags, "
            "f.cnt, f.err_cnt, f.skp_cnt, f.del_pc_cnt "
            "from opc_files f "
            "left join operators o on o.oper_code = f.oper_code "
            "left join call_types ct on ct.service_class = 'T' and ct.call_type = f.call_type "
            "left join phone_code_groups pcg on pcg.phone_code_group_id = f.phone_code_group_id "
            "left join zone_groups zg on zg.zone_group_id = f.zone_group_id "
            "left join tariff_plan_groups tpg on tpg.tariff_plan_group_id = f.tariff_plan_group_id "
            "left join tariff_plans tp on tp.tariff_plan_id = f.tariff_plan_id "
            "where (cast(:1 as bigint) is null or f.opc_file_id = :1) "
            "and (cast(:2 as date) is null or f.create_dt >= cast(:2 as date)) "
            "and (cast(:3 as date) is null or f.create_dt < cast(:3 as date) + 1) "
            "and (cast(:4 as varchar) is null or f.oper_code = :4) "
            "and (cast(:5 as bigint) is null or f.phone_code_group_id is null or f.phone_code_group_id = :5) "
            "and (cast(:6 as bigint) is null or f.zone_group_id is null or f.zone_group_id = :6) "
            "order by f.create_dt, f.opc_file_id"),
        {IdOrNull(AFileId), AFrom.isValid() ? QVariant(AFrom) : noDate, ATo.isValid() ? QVariant(ATo) : noDate, OrNull(AOperCode),
         IdOrNull(APhoneCodeGroupId), IdOrNull(AZoneGroupId)});
    QList<TFile> r;
    for (const QJsonValue &v : rows) {
        TFile f;
        f.Id = Id(v[u"id"]);
        f.State = State(v[u"st"]);
        f.CreateDt = Dt(v[u"create_dt"]);
        f.ProcessDt = Dt(v[u"process_dt"]);
        f.FileName = v[u"file_name"].toString();
        f.OperCode = v[u"oper_code"].toString();
        f.OperName = v[u"oper_name"].toString();
        f.CallType = v[u"call_type"].toString();
        f.CallTypeName = v[u"call_type_name"].toString();
        f.Currency = v[u"currency"].toString();
        f.PhoneCodeGroupId = Id(v[u"phone_code_group_id"]);
        f.ZoneGroupId = Id(v[u"zone_group_id"]);
        f.TariffPlanGroupId = Id(v[u"tariff_plan_group_id"]);
        f.TariffPlanId = Id(v[u"tariff_plan_id"]);
        f.PhoneCodeGroupName = v[u"pcg_name"].toString();
        f.ZoneGroupName = v[u"zg_name"].toString();
        f.TariffPlanGroupName = v[u"tpg_name"].toString();
        f.TariffPlanName = v[u"tp_name"].toString();
        f.PcPrefix = v[u"pc_prefix"].toString();
        f.PcDelPrefix = v[u"pc_del_prefix"].toString();
        f.ProcessOptions = v[u"process_options"].toString();
        f.ProcessMsg = v[u"process_msg"].toString();
        f.ProcessFlags = v[u"process_flags"].toString();
        f.Cnt = v[u"cnt"].toInt();
        f.ErrCnt = v[u"err_cnt"].toInt();
        f.SkpCnt = v[u"skp_cnt"].toInt();
        f.DelPcCnt = v[u"del_pc_cnt"].toInt();
        r << f;
    }
    return r;
}

QList<TPriceImports::TLine> TPriceImports::Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed)
{
    QList<TLine> r;
    if (AFileId <= 0)
        return r;
    // One select whatever the length of the code lists.
    const QJsonArray rows = JsonRows(
        ADB,
        QStringLiteral("select fl.opc_file_line_id id, fl.process_state st, fl.par_zone_name, fl.zone_name, fl.par_area_name, "
                       "fl.area_name, fl.codes, fl.child_codes, fl.price::text price, fl.begin_dt, fl.cli, fl.flags, fl.changes, "
                       "fl.remark, fl.del_pc_cnt, fl.process_msg, fl.process_flags from opc_file_lines fl where fl.opc_file_id = :1 "
                       "and (:2 = 0 or bvx_import_opc.line_needs_process(fl.process_state)) "
                       "order by fl.file_line_no, fl.opc_file_line_id"),
        {AFileId, AHideProcessed ? 1 : 0});
    for (const QJsonValue &v : rows) {
        TLine l;
        l.Id = Id(v[u"id"]);
        l.State = State(v[u"st"]);
        l.ParZoneName = v[u"par_zone_name"].toString();
        l.ZoneName = v[u"zone_name"].toString();
        l.ParAreaName = v[u"par_area_name"].toString();
        l.AreaName = v[u"area_name"].toString();
        l.Codes = v[u"codes"].toString();
        l.ChildCodes = v[u"child_codes"].toString();
        l.Price = v[u"price"].toString();
        l.BeginDt = QDate::fromString(v[u"begin_dt"].toString(), Qt::ISODate);
        l.Cli = v[u"cli"].toString();
        l.Flags = v[u"flags"].toString();
        l.Changes = v[u"changes"].toString();
        l.Remark = v[u"remark"].toString();
        l.DelPcCnt = v[u"del_pc_cnt"].toInt();
        l.ProcessFlags = v[u"process_flags"].toString();
        l.ProcessMsg = v[u"process_msg"].toString();
        r << l;
    }
    return r;
}

QString TPriceImports::LineStateText(QChar AState)
{
    if (AState == u' ')
        return QStringLiteral(" ");
    if (AState == u'-')
        return QStringLiteral("Пропущены при обработке");
    if (AState == u'.')
        return QStringLiteral("Помечены как неотносящиеся к обработке");
    if (AState == u'E')
        return QStringLiteral("Ошибка");
    return QStringLiteral("Обработаны");
}

bool TPriceImports::MayMark(QChar AState)
{
    return AState == u' ' || AState == u'-' || AState == u'E';
}

bool TPriceImports::MayUnmark(QChar AState)
{
    return AState == u'.';
}

void TPriceImports::SetFileOptions(TbuDBConnection *ADB, qint64 AFileId, const TFileOptions &AOptions)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_import_opc.set_file_options(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, "
                                    ":13, :14, :15)"),
                     QVariantList{AFileId, OrNull(AOptions.OperCode), OrNull(AOptions.CallType), OrNull(AOptions.Currency), OrNull(AOptions.PcPrefix),
                                  OrNull(AOptions.PcDelPrefix), IdOrNull(AOptions.PhoneCodeGroupId), OrNull(AOptions.PhoneCodeGroupName),
                                  IdOrNull(AOptions.ZoneGroupId), OrNull(AOptions.ZoneGroupName), IdOrNull(AOptions.TariffPlanGroupId),
                                  OrNull(AOptions.TariffPlanGroupName), IdOrNull(AOptions.TariffPlanId), OrNull(AOptions.TariffPlanName),
                                  OrNull(AOptions.ProcessOptions)},
                     TbuDBQueryOptions());
    });
}

void TPriceImports::Process(TbuDBConnection *ADB, qint64 AFileId)
{
    Unit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_import_opc.process_file(:1)"), QVariantList{AFileId}, TbuDBQueryOptions());
    });
}

void TPriceImports::FileOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &AFileIds)
{
    static const QStringList known{QStringLiteral("cancel_process_file"), QStringLiteral("cancel_process_and_delete_file"),
                                   QStringLiteral("clear_file_links"), QStringLiteral("clear_links_and_delete_file")};
    if (!known.contains(AOperation))
        throw EbvxException(QStringLiteral("Неизвестная операция над файлом: %1").arg(AOperation));
    Unit(ADB, [&] {
        for (const qint64 id : AFileIds)
            ADB->Execute(QStringLiteral("call bvx_import_opc.%1(:1)").arg(AOperation), QVariantList{id}, TbuDBQueryOptions());
    });
}

void TPriceImports::LineOperation(TbuDBConnection *ADB, const QString &AOperation, const QList<qint64> &ALineIds)
{
    if (AOperation != u"line_mark_to_skip" && AOperation != u"line_unmark_to_skip")
        throw EbvxException(QStringLiteral("Неизвестная операция над строкой: %1").arg(AOperation));
    Unit(ADB, [&] {
        for (const qint64 id : ALineIds)
            ADB->Execute(QStringLiteral("call bvx_import_opc.%1(:1)").arg(AOperation), QVariantList{id}, TbuDBQueryOptions());
    });
}

QList<TPriceImports::TRef> TPriceImports::Operators(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select oper_code c, name n from operators order by name"), {}))
        r << TRef{v[u"c"].toString(), v[u"n"].toString(), 0, 0, QString()};
    return r;
}

QList<TPriceImports::TRef> TPriceImports::CallTypes(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v :
         JsonRows(ADB, QStringLiteral("select call_type c, name n from call_types where service_class = 'T' order by name"), {}))
        r << TRef{v[u"c"].toString(), v[u"n"].toString(), 0, 0, QString()};
    return r;
}

QList<TPriceImports::TRef> TPriceImports::Currencies(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v : JsonRows(ADB, QStringLiteral("select currency c from currencies order by currency"), {}))
        r << TRef{v[u"c"].toString(), v[u"c"].toString(), 0, 0, QString()};
    return r;
}

QList<TPriceImports::TRef> TPriceImports::PhoneCodeGroups(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v :
         JsonRows(ADB, QStringLiteral("select phone_code_group_id id, name n from phone_code_groups order by name"), {}))
        r << TRef{QString(), v[u"n"].toString(), Id(v[u"id"]), 0, QString()};
    return r;
}

QList<TPriceImports::TRef> TPriceImports::ZoneGroups(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v : JsonRows(
             ADB, QStringLiteral("select zone_group_id id, name n, phone_code_group_id p, oper_code o from zone_groups order by name"), {}))
        r << TRef{QString(), v[u"n"].toString(), Id(v[u"id"]), Id(v[u"p"]), v[u"o"].toString()};
    return r;
}

QList<TPriceImports::TRef> TPriceImports::TariffPlanGroups(TbuDBConnection *ADB)
{
    QList<TRef> r;
    for (const QJsonValue &v : JsonRows(
             ADB, QStringLiteral("select tariff_plan_group_id id, name n, zone_group_id p from tariff_plan_groups order by name"), {}))
        r << TRef{QString(), v[u"n"].toString(), Id(v[u"id"]), Id(v[u"p"]), QString()};
    return r;
}
