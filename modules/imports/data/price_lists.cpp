// Price lists and LCR tables (see the header).
#include "imports/data/price_lists.h"

#include "imports/data/import_db_p.h"

#include "base/db_records.h"
#include "base/phisical_fields.h"

#include <algorithm>

using namespace bvximp;

namespace {

QVariant DateOrNull(const QDate &ADate)
{
    return ADate.isValid() ? QVariant(ADate) : QVariant(QMetaType(QMetaType::QDate));
}

QDate Date(const QJsonValue &AValue)
{
    return QDate::fromString(AValue.toString().left(10), Qt::ISODate);
}

QDateTime Dt(const QJsonValue &AValue)
{
    return QDateTime::fromString(AValue.toString(), Qt::ISODate);
}

QString ParamsJson(const QList<TListParam> &AParams)
{
    QJsonArray a;
    for (const TListParam &p : AParams)
        a.append(QJsonObject{{QStringLiteral("param_code"), p.Code}, {QStringLiteral("param_value"), p.Value}});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QList<TListParam> ReadParams(TbuDBConnection *ADB, const QString &ASelect, qint64 AId)
{
    QList<TListParam> r;
    for (const QJsonValue &v : JsonRows(ADB, ASelect, {AId})) {
        const QJsonObject o = v.toObject();
        r.append({o.value(QStringLiteral("param_code")).toString(), o.value(QStringLiteral("param_value")).toString()});
    }
    return r;
}

QList<TNamedRef> Refs(TbuDBConnection *ADB, const QString &ASelect)
{
    QList<TNamedRef> r;
    for (const QJsonValue &v : JsonRows(ADB, ASelect, {})) {
        const QJsonObject o = v.toObject();
        r.append({Id(o.value(QStringLiteral("id"))), o.value(QStringLiteral("code")).toString(),
                  o.value(QStringLiteral("name")).toString(), Id(o.value(QStringLiteral("parent_id")))});
    }
    return r;
}

TPrice PriceOf(const TbuDBRecords &ARec, int AColumn)
{
    return ARec.GetAsCurrency(AColumn).Value;
}

} // namespace

QString FormatPrice(TPrice APrice)
{
    const bool neg = APrice < 0;
    const quint64 v = neg ? quint64(-APrice) : quint64(APrice);
    return (neg ? QStringLiteral("-") : QString()) + QString::number(v / 10000) + u'.'
           + QStringLiteral("%1").arg(v % 10000, 4, 10, QLatin1Char('0'));
}

QList<TListParam> DedupParams(QList<TListParam> AParams)
{
    std::sort(AParams.begin(), AParams.end(), [](const TListParam &A, const TListParam &B) {
        return A.Code != B.Code ? A.Code < B.Code : A.Value < B.Value;
    });
    AParams.erase(std::unique(AParams.begin(), AParams.end()), AParams.end());
    return AParams;
}

QStringList ParamValues(const QList<TListParam> &AParams, const QString &ACode)
{
    QStringList r;
    for (const TListParam &p : AParams)
        if (p.Code == ACode)
            r << p.Value;
    return r;
}

void ReplaceParams(QList<TListParam> &AParams, const QString &ACode, const QStringList &AValues)
{
    AParams.removeIf([&](const TListParam &P) { return P.Code == ACode; });
    for (const QString &v : AValues)
        if (!v.trimmed().isEmpty())
            AParams.append({ACode, v.trimmed()});
}

QString MaskToUser(const QString &AMask)
{
    // "%" and "_" are the wildcards; "\%" and "\_" the characters themselves.
    QString r;
    for (qsizetype i = 0; i < AMask.size(); ++i) {
        const QChar c = AMask.at(i);
        if (c == u'\\' && i + 1 < AMask.size()) {
            r += AMask.at(++i);
            continue;
        }
        r += c == u'%' ? QChar(u'*') : c == u'_' ? QChar(u'?') : c;
    }
    return r;
}

QString MaskFromUser(const QString &AText)
{
    // A typed "%" or "_" stays that character; "*" and "?" are the wildcards.
    QString r;
    for (const QChar c : AText.trimmed()) {
        if (c == u'%' || c == u'_' || c == u'\\')
            r += u'\\';
        r += c == u'*' ? QChar(u'%') : c == u'?' ? QChar(u'_') : c;
    }
    return r;
}

// ---- price lists ----

QList<TOPCPriceLists::TPriceList> TOPCPriceLists::Lists(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo,
                                                         bool AShowPrivate, qint64 AId)
{
    const QString sql = QStringLiteral(
        "select p.opc_price_list_id, p.price_list_dt, p.name, p.remark, p.currency, p.create_dt, p.process_dt, "
        "bvx_fmt.duration(p.process_time) process_time, p.is_private from opc_price_list p "
        "where (cast(:1 as bigint) is not null and p.opc_price_list_id = :1 or cast(:1 as bigint) is null "
        "and p.price_list_dt between coalesce(cast(:2 as date), date '1900-01-01') and coalesce(cast(:3 as date), date '3000-01-01') "
        "and (p.is_private = 0 or :4 = 1)) order by p.price_list_dt desc, p.opc_price_list_id desc");
    QList<TPriceList> r;
    for (const QJsonValue &v : JsonRows(ADB, sql, {IdOrNull(AId), DateOrNull(AFrom), DateOrNull(ATo), AShowPrivate ? 1 : 0})) {
        const QJsonObject o = v.toObject();
        TPriceList l;
        l.Id = Id(o.value(QStringLiteral("opc_price_list_id")));
        l.Dt = Date(o.value(QStringLiteral("price_list_dt")));
        l.Name = o.value(QStringLiteral("name")).toString();
        l.Remark = o.value(QStringLiteral("remark")).toString();
        l.Currency = o.value(QStringLiteral("currency")).toString();
        l.CreateDt = Dt(o.value(QStringLiteral("create_dt")));
        l.ProcessDt = Dt(o.value(QStringLiteral("process_dt")));
        l.ProcessTime = o.value(QStringLiteral("process_time")).toString();
        l.IsPrivate = o.value(QStringLiteral("is_private")).toInt() == 1;
        r.append(l);
    }
    return r;
}

QList<TListParam> TOPCPriceLists::Params(TbuDBConnection *ADB, qint64 AId)
{
    return ReadParams(ADB,
                      QStringLiteral("select param_code, param_value from opc_price_list_params where opc_price_list_id = :1 "
                                     "order by param_code, param_value"),
                      AId);
}

qint64 TOPCPriceLists::Save(TbuDBConnection *ADB, const TPriceList &AList, const QList<TListParam> &AParams)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_opc.save_price_list(:1, :2, :3, :4, :5, :6, cast(:7 as jsonb))"),
                           QVariantList{IdOrNull(AList.Id), DateOrNull(AList.Dt), OrNull(AList.Name), OrNull(AList.Remark),
                                        OrNull(AList.Currency), AList.IsPrivate ? 1 : 0, ParamsJson(DedupParams(AParams))})
            .toLongLong();
    });
}

void TOPCPriceLists::Build(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_opc.process_price_list(:1)"), QVariantList{AId}, {}); });
}

void TOPCPriceLists::Delete(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_opc.delete_price_list(:1)"), QVariantList{AId}, {}); });
}

// ---- LCR tables ----

QString ChildRuleText(TLCRChildRule ARule)
{
    switch (ARule) {
    case TLCRChildRule::crNewChoices:
        return QStringLiteral("N");
    case TLCRChildRule::crCheckPrices:
        return QStringLiteral("P");
    case TLCRChildRule::crNone:
        break;
    }
    return {};
}

TLCRChildRule ChildRuleOf(const QString &AText)
{
    if (AText == u"N")
        return TLCRChildRule::crNewChoices;
    if (AText == u"P")
        return TLCRChildRule::crCheckPrices;
    return TLCRChildRule::crNone;
}

QList<TLCRTables::TTable> TLCRTables::Tables(TbuDBConnection *ADB, const QDate &AFrom, const QDate &ATo, bool AShowPrivate,
                                             qint64 AId)
{
    const QString sql = QStringLiteral(
        "select t.lcr_table_id, t.parent_lcr_table_id, t.child_rule, t.lcr_table_dt, t.name, t.remark, t.currency, "
        "t.oper_code, o.name oper_name, t.opc_price_list_id, t.choice_cnt, t.create_dt, t.process_dt, "
        "bvx_fmt.duration(t.process_time) process_time, t.is_private from lcr_tables t "
        "left join operators o on o.oper_code = t.oper_code "
        "where (cast(:1 as bigint) is not null and t.lcr_table_id = :1 or cast(:1 as bigint) is null "
        "and t.lcr_table_dt between coalesce(cast(:2 as date), date '1900-01-01') and coalesce(cast(:3 as date), date '3000-01-01') "
        "and (t.is_private = 0 or :4 = 1)) order by t.lcr_table_dt desc, t.lcr_table_id");
    QList<TTable> r;
    for (const QJsonValue &v : JsonRows(ADB, sql, {IdOrNull(AId), DateOrNull(AFrom), DateOrNull(ATo), AShowPrivate ? 1 : 0})) {
        const QJsonObject o = v.toObject();
        TTable t;
        t.Id = Id(o.value(QStringLiteral("lcr_table_id")));
        t.ParentId = Id(o.value(QStringLiteral("parent_lcr_table_id")));
        t.ChildRule = ChildRuleOf(o.value(QStringLiteral("child_rule")).toString());
        t.Dt = Date(o.value(QStringLiteral("lcr_table_dt")));
        t.Name = o.value(QStringLiteral("name")).toString();
        t.Remark = o.value(QStringLiteral("remark")).toString();
        t.Currency = o.value(QStringLiteral("currency")).toString();
        t.OperCode = o.value(QStringLiteral("oper_code")).toString();
        t.OperName = o.value(QStringLiteral("oper_name")).toString();
        t.PriceListId = Id(o.value(QStringLiteral("opc_price_list_id")));
        t.ChoiceCnt = o.value(QStringLiteral("choice_cnt")).toInt();
        t.CreateDt = Dt(o.value(QStringLiteral("create_dt")));
        t.ProcessDt = Dt(o.value(QStringLiteral("process_dt")));
        t.ProcessTime = o.value(QStringLiteral("process_time")).toString();
        t.IsPrivate = o.value(QStringLiteral("is_private")).toInt() == 1;
        r.append(t);
    }
    return r;
}

QList<TListParam> TLCRTables::Params(TbuDBConnection *ADB, qint64 AId)
{
    return ReadParams(ADB,
                      QStringLiteral("select param_code, param_value from lcr_table_params where lcr_table_id = :1 "
                                     "order by param_code, param_value"),
                      AId);
}

qint64 TLCRTables::Save(TbuDBConnection *ADB, const TTable &ATable, const QList<TListParam> &AParams)
{
    return Unit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_lcr.save_lcr_table(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, "
                                          "cast(:12 as jsonb))"),
                           QVariantList{IdOrNull(ATable.Id), IdOrNull(ATable.ParentId), OrNull(ChildRuleText(ATable.ChildRule)),
                                        DateOrNull(ATable.Dt), OrNull(ATable.Name), OrNull(ATable.Remark),
                                        OrNull(ATable.Currency), OrNull(ATable.OperCode), IdOrNull(ATable.PriceListId),
                                        ATable.ChoiceCnt, ATable.IsPrivate ? 1 : 0, ParamsJson(AParams)})
            .toLongLong();
    });
}

void TLCRTables::Build(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_lcr.process_lcr(:1)"), QVariantList{AId}, {}); });
}

void TLCRTables::Delete(TbuDBConnection *ADB, qint64 AId)
{
    Unit(ADB, [&] { ADB->Execute(QStringLiteral("call bvx_lcr.delete_lcr(:1)"), QVariantList{AId}, {}); });
}

QString TLCRTables::ChildName(TLCRChildRule ARule, const QString &AParentName)
{
    return (ARule == TLCRChildRule::crCheckPrices ? QStringLiteral("Проверка стоимости для ")
                                                  : QStringLiteral("Новые выборы для "))
           + AParentName;
}

// ---- references ----

QList<TNamedRef> PhoneCodeGroupRefs(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select phone_code_group_id id, name from phone_code_groups order by name, phone_code_group_id"));
}

QList<TNamedRef> ZoneGroupRefs(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select zone_group_id id, name, phone_code_group_id parent_id from zone_groups "
                                    "order by name, zone_group_id"));
}

QList<TNamedRef> OperatorRefs(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select oper_code code, name from operators order by oper_code"));
}

QList<TNamedRef> CurrencyRefs(TbuDBConnection *ADB)
{
    return Refs(ADB, QStringLiteral("select currency code, currency name from currencies order by currency"));
}

QList<TNamedRef> SchemesOfGrid(const QList<TNamedRef> &AZoneGroups, qint64 APhoneCodeGroupId)
{
    QList<TNamedRef> r;
    for (const TNamedRef &z : AZoneGroups)
        if (z.ParentId == (APhoneCodeGroupId > 0 ? APhoneCodeGroupId : 0))
            r.append(z);
    return r;
}

QString HomeCurrency(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(get_global_param('home_currency'), '')"), QVariantList{}).toString();
}

// ---- the price-list matrix ----

void TPriceListMatrix::Clear()
{
    FListId = 0;
    FOpers.clear();
    FRows.clear();
    FCells.clear();
}

void TPriceListMatrix::Load(TbuDBConnection *ADB, qint64 AListId, qint64 APhoneCodeGroupId, qint64 AZoneGroupId,
                            const QDate &AOnDate)
{
    Clear();
    if (AListId <= 0)
        return;
    const QVariantList counts = ADB->Select(QStringLiteral("select count(l.opc_price_list_id), count(distinct l.full_phone_code), "
                                                           "count(distinct l.oper_code) from opc_price_list_lines l "
                                                           "where l.opc_price_list_id = :1"),
                                            QVariantList{AListId})
                                    .toList();
    if (counts.value(0).toLongLong() == 0)
        return;
    FListId = AListId;
    FOnDate = AOnDate;
    QHash<QString, int> operIndex;
    {
        auto r = ADB->Select(QStringLiteral("select x.oper_code, coalesce(o.name, x.oper_code) from "
                                            "(select distinct oper_code from opc_price_list_lines where opc_price_list_id = :1) x "
                                            "left join operators o on o.oper_code = x.oper_code order by o.name, x.oper_code"),
                             {}, QVariantList{AListId});
        for (; !r->Eof(); r->Next()) {
            operIndex.insert(r->GetAsString(0), int(FOpers.size()));
            FOpers.append({r->GetAsString(0), r->GetAsString(1)});
        }
    }
    FRows.reserve(size_t(counts.value(1).toLongLong()));
    {
        auto r = ADB->Select(QStringLiteral("select c.full_phone_code, bvx_opc.find_phone_code_name(c.full_phone_code, :2, :4), "
                                            "bvx_opc.find_zone_name(c.full_phone_code, :3, :4) from "
                                            "(select distinct full_phone_code from opc_price_list_lines where opc_price_list_id = :1) c "
                                            "order by c.full_phone_code"),
                             {}, QVariantList{AListId, APhoneCodeGroupId, AZoneGroupId, QDateTime(AOnDate, QTime())});
        for (; !r->Eof(); r->Next())
            FRows.push_back({r->GetAsString(0), r->GetAsString(1), r->GetAsString(2)});
    }
    QHash<QString, int> rowIndex;
    rowIndex.reserve(int(FRows.size()));
    for (int i = 0; i < int(FRows.size()); ++i)
        rowIndex.insert(FRows[size_t(i)].Code, i);
    FCells.assign(FRows.size() * size_t(FOpers.size()), TCell{});
    auto r = ADB->Select(QStringLiteral("select full_phone_code, oper_code, round(price, 4), flag from opc_price_list_lines "
                                        "where opc_price_list_id = :1"),
                         {}, QVariantList{AListId});
    for (; !r->Eof(); r->Next()) {
        const int row = rowIndex.value(r->GetAsString(0), -1);
        const int oper = operIndex.value(r->GetAsString(1), -1);
        if (row < 0 || oper < 0)
            continue;
        TCell &c = FCells[size_t(row) * size_t(FOpers.size()) + size_t(oper)];
        c.Price = PriceOf(*r, 2);
        c.Flag = char(r->GetAsChar(3).toLatin1());
    }
}

void TPriceListMatrix::ReloadNames(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId)
{
    if (FListId <= 0 || FRows.empty())
        return;
    QHash<QString, int> rowIndex;
    for (int i = 0; i < int(FRows.size()); ++i)
        rowIndex.insert(FRows[size_t(i)].Code, i);
    auto r = ADB->Select(QStringLiteral("select c.full_phone_code, bvx_opc.find_phone_code_name(c.full_phone_code, :2, :4), "
                                        "bvx_opc.find_zone_name(c.full_phone_code, :3, :4) from "
                                        "(select distinct full_phone_code from opc_price_list_lines where opc_price_list_id = :1) c"),
                         {}, QVariantList{FListId, APhoneCodeGroupId, AZoneGroupId, QDateTime(FOnDate, QTime())});
    for (; !r->Eof(); r->Next()) {
        const int row = rowIndex.value(r->GetAsString(0), -1);
        if (row < 0)
            continue;
        FRows[size_t(row)].Name = r->GetAsString(1);
        FRows[size_t(row)].Zone = r->GetAsString(2);
    }
}

// ---- the LCR matrix ----

void TLCRMatrix::Clear()
{
    FTableId = 0;
    FRows.clear();
    FLines.clear();
    FOpers.clear();
}

void TLCRMatrix::AddRowsFrom(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId, bool AMerge)
{
    // The names of the rows, found by their key.
    QHash<QString, int> rowIndex;
    if (AMerge)
        for (int i = 0; i < int(FRows.size()); ++i)
            rowIndex.insert(FRows[size_t(i)].Owner + QChar(0x1f) + FRows[size_t(i)].Code, i);
    auto r = ADB->Select(QStringLiteral("select c.owner_oper_code, c.full_phone_code, "
                                        "bvx_opc.find_phone_code_name(c.full_phone_code, :2, :4), "
                                        "bvx_opc.find_zone_name(c.full_phone_code, :3, :4) from "
                                        "(select distinct owner_oper_code, full_phone_code from lcr_table_lines "
                                        "where lcr_table_id = :1) c"),
                         {}, QVariantList{FTableId, APhoneCodeGroupId, AZoneGroupId, QDateTime(FOnDate, QTime())});
    for (; !r->Eof(); r->Next()) {
        if (AMerge) {
            const int row = rowIndex.value(r->GetAsString(0) + QChar(0x1f) + r->GetAsString(1), -1);
            if (row >= 0) {
                FRows[size_t(row)].Name = r->GetAsString(2);
                FRows[size_t(row)].Zone = r->GetAsString(3);
            }
            continue;
        }
        TRow row;
        row.Owner = r->GetAsString(0);
        row.Code = r->GetAsString(1);
        row.Name = r->GetAsString(2);
        row.Zone = r->GetAsString(3);
        FRows.push_back(std::move(row));
    }
}

void TLCRMatrix::Load(TbuDBConnection *ADB, qint64 ATableId, qint64 AParentId, TLCRChildRule ARule, const QDate &AOnDate,
                      qint64 APhoneCodeGroupId, qint64 AZoneGroupId)
{
    // The choice columns of the table shown before stay until one with lines comes.
    FTableId = 0;
    FRows.clear();
    FLines.clear();
    FOpers.clear();
    FParentChoiceCnt = 0;
    if (ATableId <= 0)
        return;
    FParentId = AParentId;
    FRule = ARule;
    if (NewChoicesChild())
        FParentChoiceCnt = ADB->Select(QStringLiteral("select coalesce((select t.choice_cnt from lcr_tables t "
                                                      "where t.lcr_table_id = :1), 0)"),
                                       QVariantList{AParentId})
                               .toInt();
    FOnDate = AOnDate;
    QHash<QString, int> operIndex;
    // The lines in the order of the table's key, each row's together by choice; the rows are
    // made from them, and the names come after only when a grid or scheme is chosen.
    auto r = ADB->Select(QStringLiteral("select owner_oper_code, full_phone_code, choice, oper_code, round(price, 4), "
                                        "round(parent_price, 4) from lcr_table_lines where lcr_table_id = :1 "
                                        "order by owner_oper_code, full_phone_code, choice"),
                         {}, QVariantList{ATableId});
    // Counted while read: a separate count would scan the lines once more. Choices run 1..n in
    // a line, so the highest is their number.
    int owners = 0, choices = 0;
    for (; !r->Eof(); r->Next()) {
        const QString o = r->GetAsString(0), c = r->GetAsString(1);
        if (!o.isNull())
            ++owners;
        if (FRows.empty() || FRows.back().Owner != o || FRows.back().Code != c) {
            TRow row;
            row.Owner = o;
            row.Code = c;
            row.First = int(FLines.size());
            FRows.push_back(std::move(row));
        }
        TLine l;
        l.Choice = int(r->GetAsInteger(2));
        choices = std::max(choices, l.Choice);
        if (!r->IsNull(3)) {
            const QString oper = r->GetAsString(3);
            auto it = operIndex.constFind(oper);
            if (it == operIndex.cend()) {
                it = operIndex.insert(oper, int(FOpers.size()));
                FOpers << oper;
            }
            l.Oper = it.value();
        }
        l.HasPrice = !r->IsNull(4);
        if (l.HasPrice)
            l.Price = PriceOf(*r, 4);
        l.HasParentPrice = !r->IsNull(5);
        if (l.HasParentPrice)
            l.ParentPrice = PriceOf(*r, 5);
        FLines.push_back(l);
        ++FRows.back().Count;
    }
    if (FLines.empty())
        return;
    // Grown while read: back to the size of what was read.
    FLines.shrink_to_fit();
    FRows.shrink_to_fit();
    FTableId = ATableId;
    FOwnerCount = owners;
    FChoiceCount = choices;
    if (APhoneCodeGroupId > 0 || AZoneGroupId > 0)
        AddRowsFrom(ADB, APhoneCodeGroupId, AZoneGroupId, true);
}

void TLCRMatrix::ReloadNames(TbuDBConnection *ADB, qint64 APhoneCodeGroupId, qint64 AZoneGroupId)
{
    if (FTableId <= 0 || FRows.empty())
        return;
    if (APhoneCodeGroupId > 0 || AZoneGroupId > 0) {
        AddRowsFrom(ADB, APhoneCodeGroupId, AZoneGroupId, true);
        return;
    }
    // No grid nor scheme: no names.
    for (TRow &row : FRows) {
        row.Name.clear();
        row.Zone.clear();
    }
}

const TLCRMatrix::TLine *TLCRMatrix::Line(int ARow, int AChoice) const
{
    if (ARow < 0 || ARow >= int(FRows.size()))
        return nullptr;
    const TRow &r = FRows[size_t(ARow)];
    for (int i = r.First; i < r.First + r.Count; ++i)
        if (FLines[size_t(i)].Choice == AChoice)
            return &FLines[size_t(i)];
    return nullptr;
}

TLCRMatrix::TStyle TLCRMatrix::Style(int ARow, TColumn AColumn, int AChoice) const
{
    TStyle s;
    if (ARow < 0 || ARow >= int(FRows.size()))
        return s;
    const int choice = AColumn == TColumn::Price || AColumn == TColumn::Oper ? AChoice : 0;
    // An owner's price without a first choice: the row's columns up to the parent's choices.
    if (choice <= FParentChoiceCnt && Line(ARow, 0) && !Line(ARow, 1))
        s.Back = TColor::Red;
    if (choice > 0) {
        if (NewChoicesChild()) {
            if (choice > FParentChoiceCnt)
                s.Font = TColor::Blue;
        } else if (CheckPricesChild() && AColumn == TColumn::Price) {
            const TLine *l = Line(ARow, choice);
            if (l && l->HasPrice && l->HasParentPrice && l->Price != l->ParentPrice) {
                s.Back = l->Price < l->ParentPrice ? TColor::Green : TColor::Red;
                s.Font = TColor::White;
            }
        }
    }
    if (AColumn == TColumn::OwnerPrice) {
        const TLine *own = Line(ARow, 0);
        if (own && own->HasPrice) {
            // The dearest of the choices 1, 2, ... up to the first missing one.
            TPrice m = 0;
            for (int c = 1;; ++c) {
                const TLine *l = Line(ARow, c);
                if (!l)
                    break;
                if (l->HasPrice)
                    m = std::max(m, l->Price);
            }
            if (m > own->Price) {
                s.Back = TColor::Red;
                s.Font = TColor::White;
            } else if (m == own->Price) {
                s.Back = TColor::Blue;
                s.Font = TColor::White;
            }
        }
    }
    return s;
}

QString TLCRMatrix::Hint(int ARow, TColumn AColumn, int AChoice) const
{
    if (AColumn != TColumn::Price || AChoice <= 0)
        return {};
    const TLine *l = Line(ARow, AChoice);
    if (!l || !l->HasParentPrice || !l->HasPrice || l->Price == l->ParentPrice)
        return {};
    return QStringLiteral("Старая цена: ") + FormatPrice(l->ParentPrice) + QStringLiteral("\n Новая цена: ")
           + FormatPrice(l->Price);
}
