// The reports over all clients (see the header).
#include "payments/data/pos_reports.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include <atomic>

namespace {

struct TKindInfo
{
    const char16_t *Caption;
    const char *Container;
};

const TKindInfo Kinds[PosReportCount] = {
    {u": Все звонки", "client_billing_calls"},
    {u": Звонки по зонам", "client_calls_by_zones"},
    {u": Интернет по зонам", "client_inet_by_zones"},
    {u"Платежи всех клиентов", "all_payment_docs"},
    {u"Сводная информация по платежам всех клиентов", "all_payment_docs_sums"},
    {u"Сводная информация по платежным документам всех клиентов", "all_bills_sums"},
    {u"Баланс всех клиентов", "all_client_balance"},
    {u"Балансовые счета всех клиентов", "all_account_balance"},
    {u"Предоплаты всех клиентов", "all_client_prepayments"},
    {u"Распределение платежей по счетам", "all_payments_by_bills"},
    {u"Распределение платежей по периодам", "all_payments_by_periods"},
    {u"Распределение задолженностей по периодам (за последние 3 месяца)", "all_debts_by_periods"},
    {u"Обращения всех клиентов", "all_claims"},
    {u"Сводная информация по начислениям всем клиентам", "all_charges"},
    {u"Платежные документы всех клиентов", "all_bills"},
    {u"Уведомления о задолженности клиентов", "all_client_debts_notifications"},
};

QVariant Moment(const QDate &ADay)
{
    return ADay.isValid() ? QVariant(QDateTime(ADay, QTime(0, 0))) : QVariant(QMetaType(QMetaType::QDateTime));
}

// The start of the day after the last day: the end of a half-open period.
QVariant After(const QDate &ALastDay)
{
    return Moment(ALastDay.isValid() ? ALastDay.addDays(1) : QDate());
}

QVariant IdOrNull(qint64 AId)
{
    return AId > 0 ? QVariant(AId) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant Flag(bool AValue)
{
    return QVariant(qint64(AValue ? 1 : 0));
}

QVariant IdArray(const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// An array literal of codes: each element quoted, its quotes and backslashes escaped.
QVariant CodeArray(const QStringList &ACodes)
{
    if (ACodes.isEmpty())
        return QVariant(QMetaType(QMetaType::QString));
    QStringList parts;
    for (QString code : ACodes)
        parts << u'"' + code.replace(u'\\', u"\\\\"_qs).replace(u'"', u"\\\""_qs) + u'"';
    return u'{' + parts.join(u',') + u'}';
}

} // namespace

bool TPosReports::IsSupported(TPosReport AKind)
{
    switch (AKind) {
    case prCalls:
    case prZonedCalls:
    case prZonedInet:
    case prAllPayments:
    case prAllPaySums:
    case prAllBillSums:
    case prAllBalance:
    case prAllAccountBalance:
    case prAllPrepayments:
    case prAllPaymentsByBills:
    case prAllPaymentsByPeriods:
    case prAllDebtsByPeriods:
    case prAllClaims:
    case prAllCharges:
    case prAllBills:
    case prAllClientDebtsNotifications:
        return true;
    default:
        return false;
    }
}

QString TPosReports::Caption(TPosReport AKind)
{
    return AKind < PosReportCount ? QString::fromUtf16(Kinds[AKind].Caption) : QString();
}

QString TPosReports::ContainerName(TPosReport AKind)
{
    return AKind < PosReportCount ? QString::fromLatin1(Kinds[AKind].Container) : QString();
}

QString TPosReports::MissingDates(TPosReport AKind, const TPosReportParams &AParams)
{
    switch (AKind) {
    case prAllBalance:
        if (!AParams.From.isValid() || !AParams.To.isValid())
            return u"Укажите начало и конец периода"_qs;
        break;
    case prAllAccountBalance:
        if ((!AParams.From.isValid() || !AParams.To.isValid()) && !AParams.ShowAccountsWithNullBalances)
            return u"Укажите начало и конец периода"_qs;
        break;
    case prAllPrepayments:
        if (AParams.PrepaymentHistory && !AParams.To.isValid())
            return u"Укажите конец периода"_qs;
        break;
    case prAllPaymentsByPeriods:
    case prAllDebtsByPeriods:
        if (!AParams.To.isValid())
            return u"Укажите конец периода"_qs;
        break;
    default:
        break;
    }
    return {};
}

QString TPosReports::SelectId(TPosReport AKind, const TPosReportParams &AParams)
{
    return AKind == prAllPrepayments && AParams.PrepaymentHistory ? u"by_history1"_qs : u"report"_qs;
}

void TPosReports::Bind(TPosReport AKind, const TPosReportParams &AParams, TbuBindVariables *ABinds)
{
    if (IsClientReport(AKind)) {
        ABinds->Add(u"client_id"_qs, QVariant(AParams.ClientId));
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, After(AParams.To));
        return;
    }
    ABinds->Add(u"client_group_id"_qs, IdOrNull(AParams.ClientGroupId));
    ABinds->Add(u"physical"_qs, AParams.Physical == 0 || AParams.Physical == 1 ? QVariant(qint64(AParams.Physical))
                                                             : QVariant(QMetaType(QMetaType::LongLong)));
    switch (AKind) {
    case prAllPayments:
    case prAllPaySums:
    case prAllPaymentsByBills:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, After(AParams.To));
        ABinds->Add(u"date_kind"_qs, QVariant(qint64(qBound(0, AParams.DateKind, AKind == prAllPaymentsByBills ? 1 : 2))));
        if (AKind == prAllPayments) {
            ABinds->Add(u"company_infos"_qs, IdArray(AParams.CompanyInfos));
            // The service types of the whole period, or of its last day only.
            ABinds->Add(u"srv_from"_qs, Moment(AParams.AcTypeOnPeriod ? AParams.From : QDate()));
            ABinds->Add(u"be_payed_only"_qs, Flag(AParams.AcTypeBePayed));
        }
        break;
    case prAllClaims:
        // Both days included: the function reads dates.
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, Moment(AParams.To));
        ABinds->Add(u"by_create"_qs, Flag(AParams.DateKind == 1));
        break;
    case prAllCharges:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, Moment(AParams.To));
        ABinds->Add(u"pay_from"_qs, Moment(AParams.PayFrom));
        ABinds->Add(u"pay_to"_qs, Moment(AParams.PayTo));
        ABinds->Add(u"bill_from"_qs, Moment(AParams.BillFrom));
        ABinds->Add(u"bill_to"_qs, Moment(AParams.BillTo));
        ABinds->Add(u"changer"_qs, IdOrNull(AParams.ChangerId));
        ABinds->Add(u"prepayment"_qs, Flag(AParams.Prepayment));
        break;
    case prAllBillSums:
    case prAllBills:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, After(AParams.To));
        if (AKind == prAllBillSums)
            ABinds->Add(u"managers"_qs, IdArray(AParams.Managers));
        break;
    case prAllBalance:
        ABinds->Add(u"date_beg"_qs, Moment(AParams.From));
        ABinds->Add(u"date_end"_qs, After(AParams.To));
        ABinds->Add(u"by_contracts"_qs, Flag(AParams.ByContracts));
        ABinds->Add(u"show_null"_qs, Flag(AParams.ShowNullBalances));
        ABinds->Add(u"account_types"_qs, CodeArray(AParams.AccountTypes));
        ABinds->Add(u"company_infos"_qs, IdArray(AParams.CompanyInfos));
        break;
    case prAllAccountBalance:
        ABinds->Add(u"date_beg"_qs, Moment(AParams.From));
        ABinds->Add(u"date_end"_qs, After(AParams.To));
        ABinds->Add(u"show_null"_qs, Flag(AParams.ShowAccountsWithNullBalances));
        ABinds->Add(u"company_infos"_qs, IdArray(AParams.CompanyInfos));
        break;
    case prAllPrepayments:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, After(AParams.To));
        ABinds->Add(u"on_period"_qs, Flag(AParams.OnPeriod));
        ABinds->Add(u"no_offsets"_qs, Flag(AParams.NoOffsets));
        ABinds->Add(u"company_infos"_qs, IdArray(AParams.CompanyInfos));
        if (AParams.PrepaymentHistory) {
            ABinds->Add(u"only_paid"_qs, Flag(AParams.OnlyPaid));
            ABinds->Add(u"have_paid"_qs, Flag(AParams.HavePaid));
        }
        break;
    case prAllPaymentsByPeriods:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"last_day"_qs, Moment(AParams.To));
        break;
    case prAllClientDebtsNotifications:
        ABinds->Add(u"date_from"_qs, Moment(AParams.From));
        ABinds->Add(u"date_to"_qs, After(AParams.To));
        ABinds->Add(u"notification_type"_qs, AParams.NotificationType == 0 || AParams.NotificationType == 1
                                            ? QVariant(qint64(AParams.NotificationType))
                                            : QVariant(QMetaType(QMetaType::LongLong)));
        break;
    case prAllDebtsByPeriods:
        ABinds->Add(u"last_day"_qs, Moment(AParams.To));
        ABinds->Add(u"by_accounts"_qs, Flag(AParams.DebtsMode == 1));
        // Another stored mode (the second balance mode of the notifications) reads the journal.
        ABinds->Add(u"calc_mode"_qs, Flag(AParams.CalcDebtMode != 0));
        break;
    default:
        break;
    }
}

QString TPosReports::ViewParam(TPosReport AKind)
{
    switch (AKind) {
    case prAllPayments:
        return u"all_client_payments_view"_qs;
    case prAllBillSums:
        return u"all_bill_sums_view"_qs;
    case prAllBalance:
        return u"all_client_balances_view"_qs;
    default:
        return {};
    }
}

QString TPosReports::PrepareView(TbuDBConnection *ADB, TPosReport AKind, const TPosReportParams &AParams,
                                 const QString &AView)
{
    const QString relation = ADB->Select(u"select bvx_pos_reports.view_relation(:1)"_qs, QVariantList{AView}).toString();
    const QVariant physical = AParams.Physical == 0 || AParams.Physical == 1 ? QVariant(qint64(AParams.Physical))
                                                                 : QVariant(QMetaType(QMetaType::LongLong));
    // The balances' view gets the day after the last one and its flags: 2 by contracts, 1 null balances.
    const bool balances = AKind == prAllBalance;
    const QVariant to = balances ? After(AParams.To) : Moment(AParams.To);
    const qint64 flags = balances ? 2 * qint64(AParams.ByContracts) + qint64(AParams.ShowNullBalances) : 0;
    ADB->Execute(u"call bvx_pos_reports.fill_view_params(:1, cast(:2 as timestamp), cast(:3 as timestamp), :4, :5, "
                 u":6, :7, :8, :9, cast(:10 as varchar[]), cast(:11 as bigint[]))"_qs,
                 QVariantList{qint64(AKind), Moment(AParams.From), to, IdOrNull(AParams.ClientGroupId), physical,
                              qint64(qBound(0, AParams.DateKind, 2)), Flag(AParams.AcTypeOnPeriod), Flag(AParams.AcTypeBePayed), flags,
                              balances ? CodeArray(AParams.AccountTypes) : CodeArray({}), IdArray(AParams.CompanyInfos)},
                 TbuDBQueryOptions());
    QString select = u"select * from "_qs + relation;
    if (balances)
        select += AParams.ByContracts ? u"\n order by client_name, contract_name, contract_beg_dt"_qs : u"\n order by client_name"_qs;
    return select;
}

bool TPosReports::SpansMonths(const QDate &AFrom, const QDate &ATo)
{
    return AFrom.isValid() && ATo.isValid() && (AFrom.year() != ATo.year() || AFrom.month() != ATo.month());
}

void TPosReports::ReadInSavepoint(TbuDBConnection *ADB, const std::function<void()> &ARead)
{
    static std::atomic<int> counter{0};
    const bool nested = ADB->InTransaction() || ADB->InWriteTransaction();
    const QString sp = QStringLiteral("bvx_pos_report_%1").arg(++counter);
    const auto exec = [ADB](const QString &ASql) { ADB->Execute(ASql, {}, static_cast<TbuBindVariables *>(nullptr)); };
    if (nested)
        exec(u"savepoint "_qs + sp);
    try {
        ARead();
    } catch (...) {
        try {
            if (nested)
                exec(u"rollback to savepoint "_qs + sp);
            else if (ADB->InTransaction())
                ADB->Rollback();
        } catch (const std::exception &) {
            // The report's error is the one the user must see.
        }
        throw;
    }
    if (nested) {
        exec(u"rollback to savepoint "_qs + sp);
        exec(u"release savepoint "_qs + sp);
    } else if (ADB->InTransaction()) {
        ADB->Rollback();
    }
}

namespace {

// Ids and names of a table, by name.
QList<QPair<qint64, QString>> Named(TbuDBConnection *ADB, const QString &AId, const QString &ATable)
{
    QList<QPair<qint64, QString>> r;
    const QString all =
        ADB->Select(QStringLiteral("select coalesce(string_agg(%1 || chr(9) || translate(name, chr(9) || chr(10) || chr(13), '   '), "
                                   "chr(10) order by name, %1), '') from %2")
                        .arg(AId, ATable),
                    QVariantList{})
            .toString();
    for (const QString &line : all.split(u'\n', Qt::SkipEmptyParts)) {
        const int tab = line.indexOf(u'\t');
        if (tab > 0)
            r << qMakePair(line.left(tab).toLongLong(), line.mid(tab + 1));
    }
    return r;
}

} // namespace

QList<QPair<qint64, QString>> TPosReports::ClientGroups(TbuDBConnection *ADB)
{
    return Named(ADB, u"client_group_id"_qs, u"client_groups"_qs);
}

QList<QPair<qint64, QString>> TPosReports::ClientStates(TbuDBConnection *ADB)
{
    return Named(ADB, u"client_state_id"_qs, u"client_state_types"_qs);
}

QHash<qint64, qint32> TPosReports::ClientStateColors(TbuDBConnection *ADB)
{
    QHash<qint64, qint32> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select client_state_id, color from client_state_types where color is not null"_qs, TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0), qint32(r->GetAsInteger(1)));
    return out;
}

int TPosReports::CalcDebtMode(TbuDBConnection *ADB)
{
    return ADB->Select(u"select coalesce(max(calc_debt_mode), 0) from jt_client_debts_options"_qs, QVariantList{}).toInt();
}

void TPosReports::SetCalcDebtMode(TbuDBConnection *ADB, int AMode)
{
    static std::atomic<int> counter{0};
    const bool nested = ADB->InTransaction() || ADB->InWriteTransaction();
    const QString sp = QStringLiteral("bvx_calc_debt_mode_%1").arg(++counter);
    const auto exec = [ADB](const QString &ASql) { ADB->Execute(ASql, {}, static_cast<TbuBindVariables *>(nullptr)); };
    if (nested)
        exec(u"savepoint "_qs + sp);
    try {
        ADB->Execute(u"call bvx_pos_reports.set_calc_debt_mode(:1)"_qs, QVariantList{qint64(AMode)}, TbuDBQueryOptions());
        if (nested)
            exec(u"release savepoint "_qs + sp);
        else
            ADB->Commit();
    } catch (...) {
        try {
            if (nested)
                exec(u"rollback to savepoint "_qs + sp);
            else if (ADB->InTransaction())
                ADB->Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void TCurrencyTotals::Add(const QString &ACurrency, qint64 ASum, qint64 ANds)
{
    auto &s = FSums[ACurrency];
    s.first += ASum;
    s.second += ANds;
}

QString TCurrencyTotals::Format2(qint64 ARaw)
{
    const bool negative = ARaw < 0;
    const qint64 a = negative ? -ARaw : ARaw;
    const qint64 cents = (a + 50) / 100;
    return (negative && cents != 0 ? u"-"_qs : QString()) + QString::number(cents / 100) + u'.'
           + QString::number(cents % 100).rightJustified(2, u'0');
}

QString TCurrencyTotals::Text() const
{
    QStringList parts;
    for (auto it = FSums.cbegin(); it != FSums.cend(); ++it) {
        const qint64 sum = it->first, nds = it->second;
        if (nds != 0)
            parts << QStringLiteral("%1: %2 + %3 (НДС) = %4").arg(it.key(), Format2(sum), Format2(nds), Format2(sum + nds));
        else
            parts << QStringLiteral("%1: %2").arg(it.key(), Format2(sum));
    }
    return parts.join(u"  "_qs);
}
