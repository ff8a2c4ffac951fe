// The partner operators' files read from the database (see the header).
#include "docoutput/data/partner_export.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QSet>
#include <QVariant>

#include <memory>

namespace {

// Writes the ids as the text of a PostgreSQL array, which the queries cast with ::bigint[]: 5 and
// 7 give {5,7}, and an empty list gives {}, an array without elements from which unnest makes no
// rows. The text holds nothing but decimal numbers, braces and commas, so it needs no quoting.
QString Ids(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// A database null becomes an empty text, so in the rows built with this a null and an empty value
// look the same. A required column whose query yields null therefore arrives as an empty cell.
QString Str(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QString() : R.GetAsString(A); }

// The name is plain Latin text while the caption is Cyrillic, so the two are decoded differently;
// reading the caption as Latin-1 would garble it. A number column gets two decimals, any other
// column 0.
TPartnerColumn Col(const char *AName, const char *ACaption, bool ARequired, bool ANumber = false)
{
    return TPartnerColumn{QString::fromLatin1(AName), QString::fromUtf8(ACaption), ARequired, ANumber, ANumber ? 2 : 0};
}

// The documents as the files read them; ids are bound as :1.
const char *const Docs = "select b.* from (select distinct unnest(:1::bigint[]) bill_id) u join bills b on b.bill_id = u.bill_id";

// Dates as the partners read them: a day and its time.
const char *const DayFmt = "'DD.MM.YYYY HH24:MI'";

// The client's contract with the partner: its own parameter, else its number.
const char *const ClientContract =
    "coalesce((select p.value from contract_params p where p.contract_id = cc.contract_id"
    " and p.param_code = 'OPER_CONTRACT_NAME'), cc.ident)";

// The operator's own contract in force on the document's day: the partner's contract with us.
const char *const OperContract =
    "(select oc.ident from operators o join client_contracts oc on oc.client_id = o.client_id"
    " where o.oper_code = :2 and oc.begin_dt <= b.bill_date and (oc.end_dt is null or oc.end_dt >= b.bill_date)"
    " order by oc.begin_dt desc, oc.contract_id desc limit 1)";

// Builds one row per distinct contract of the chosen documents, however many documents share it.
// The selected values carry no field names the caller uses: they are matched to the columns of the
// CUS file by position, so a value added or moved here needs the same change in the column list.
// It binds :1 alone. The row number uses the same sort as the final order, so the numbers run 1,
// 2, 3 down the file.
QString ClientsQuery(TPartnerKind AKind)
{
    // TTK lists the contracts without a service group too.
    const QString common = QStringLiteral(
        " from (select distinct b.contract_id from (%1) b"
        " where %2 exists (select 1 from service_groups sg where sg.contract_id = b.contract_id)) d"
        " join client_contracts cc on cc.contract_id = d.contract_id"
        " join clients c on c.client_id = cc.client_id"
        " left join cities ci on ci.city_id = cc.city_id"
        " order by c.name, c.client_id, cc.contract_id")
                               .arg(QLatin1String(Docs), AKind == TPartnerKind::TTK ? QStringLiteral("true or") : QString());
    // The client's parameter comes before the client's own field, and a null in both gives an
    // empty text. coalesce passes over nulls only, so a parameter stored as an empty text is still
    // the one taken.
    const QString inn = QStringLiteral("trim(coalesce(get_client_param(c.client_id, 'C_INN', 0), c.inn, ''))");
    // There is no fallback field here: without the parameter the value is an empty text, which its
    // optional column allows.
    const QString kpp = QStringLiteral("trim(coalesce(get_client_param(c.client_id, 'C_KPP', 0), ''))");
    // A contract without an end gives an empty text instead of null. The same text serves the
    // three layouts below.
    const QString endDt = QStringLiteral("coalesce(to_char(cc.end_dt, %1), '')").arg(QLatin1String(DayFmt));
    if (AKind == TPartnerKind::Arctel)
        return QStringLiteral("select row_number() over (order by c.name, c.client_id, cc.contract_id)::text, %1,"
                              " c.name, coalesce(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), ''), %2, %3, '2', '2', '1', '643',"
                              " to_char(cc.begin_dt, %4), %5, '6', coalesce(get_global_param('arctel_okato_code'), ''), '0'")
                   .arg(QLatin1String(ClientContract), inn, kpp, QLatin1String(DayFmt), endDt)
               + common;
    // A contract date stored as a day gets the time of its start.
    const QString contractDate = QStringLiteral(
        "coalesce((select case when p.value ~ '^\\d{2}\\.\\d{2}\\.\\d{4}$' then p.value || ' 00:00' else p.value end"
        " from contract_params p where p.contract_id = cc.contract_id and p.param_code = 'OPER_CONTRACT_DATE'),"
        " to_char(cc.begin_dt, %1))").arg(QLatin1String(DayFmt));
    // Null, blank and '0' all give '2'; any other value gives '1'. nullif turns a blank parameter
    // into null first, so that coalesce can replace it with '0' before the comparison.
    const QString diplomat = QStringLiteral(
        "case when coalesce(nullif(trim(get_client_param(c.client_id, 'C_DIPLOMAT', 0)), ''), '0') <> '0' then '1' else '2' end");
    // TTK's row has 16 values: the constant '1' after the contract number fills the contract_type
    // column which OwnColumns inserts at index 2, and the last value is a constant '0' where the
    // general layout reads can_use_info. A client with physical = 0 is written as '2', any other
    // as '1'. Residence falls back from the parameter to the client's own field.
    if (AKind == TPartnerKind::TTK)
        return QStringLiteral("select row_number() over (order by c.name, c.client_id, cc.contract_id)::text, %1, '1',"
                              " c.name, coalesce(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), ''), %2, %3, %4,"
                              " case when c.physical = 0 then '2' else '1' end,"
                              " coalesce(nullif(trim(get_client_param(c.client_id, 'C_RESIDENT', 0)), ''), c.resident::text), '643',"
                              " %5, %6, coalesce(cc.contract_type_id::text, ''), coalesce(ci.okato_code, ''), '0'")
                   .arg(QLatin1String(ClientContract), inn, kpp, diplomat, contractDate, endDt)
               + common;
    // The layout of the remaining partners, with 15 values. Residence falls back to '1' here, not
    // to the client's field as for TTK. The contract date is tested for its shape only:
    // '05.03.2024' becomes '05.03.2024 00:00', while a text of another shape goes out as stored,
    // and without the parameter the contract's start is formatted.
    return QStringLiteral(
               "select row_number() over (order by c.name, c.client_id, cc.contract_id)::text, %1,"
               " c.name, coalesce(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), ''), %2, %3,"
               " case when coalesce(nullif(trim(get_client_param(c.client_id, 'C_DIPLOMAT', 0)), ''), '0') <> '0'"
               " then '1' else '2' end,"
               " case when c.physical = 0 then '2' else '1' end,"
               " coalesce(nullif(trim(get_client_param(c.client_id, 'C_RESIDENT', 0)), ''), '1'), '643',"
               " coalesce((select case when p.value ~ '^\\d{2}\\.\\d{2}\\.\\d{4}$' then p.value || ' 00:00' else p.value end"
               " from contract_params p where p.contract_id = cc.contract_id and p.param_code = 'OPER_CONTRACT_DATE'),"
               " to_char(cc.begin_dt, %4)), %5, coalesce(cc.contract_type_id::text, ''), coalesce(ci.okato_code, ''),"
               " c.can_use_info::text")
               .arg(QLatin1String(ClientContract), inn, kpp, QLatin1String(DayFmt), endDt)
           + common;
}

// The entries of the chosen documents whose total is not 0, with what their rows show.
QString EntriesCte(TPartnerKind AKind)
{
    // Arctel differs from the others in most of the values below, so its variants are chosen once
    // here and put into one common statement.
    const bool arc = AKind == TPartnerKind::Arctel;
    // The time is cut off before formatting, so the text always ends in 00:00: a document ending
    // on 31.03.2024 at 23:59 gives '31.03.2024 00:00'.
    const QString day = QStringLiteral("to_char(date_trunc('day', b.end_date), %1)").arg(QLatin1String(DayFmt));
    // Arctel's due date is the document's last day itself. For the others the payment plan's delay
    // is added: an end of 31.03.2024 and a delay of 10 give '10.04.2024 00:00', and without a plan
    // the delay counts as 0.
    const QString payDay = arc ? day
                               : QStringLiteral("to_char(date_trunc('day', b.end_date) + coalesce(pp.pay_delay, 0)"
                                                " * interval '1 day', %1)")
                                     .arg(QLatin1String(DayFmt));
    // The inner subquery refers to :2, the operator's code, so any statement built on this part
    // must be given both binds, the summaries included. Arctel falls back to a global parameter
    // when no contract is in force on the document's day; the others get an empty text.
    const QString oper = arc ? QStringLiteral("coalesce(%1, get_global_param('arctel_oper_contract'), '')")
                                   .arg(QLatin1String(OperContract))
                             : QStringLiteral("coalesce(%1, '')").arg(QLatin1String(OperContract));
    // Arctel writes one installation-wide code in each row, the others the code of the contract's
    // city. A contract without a city gives an empty text.
    const QString okato =
        arc ? QStringLiteral("coalesce(get_global_param('arctel_okato_code'), '')") : QStringLiteral("coalesce(ci.okato_code, '')");
    // The total is total_sum_c, or amount where that is null, and net is the total less the VAT:
    // 118 with a VAT of 18 gives 100. The condition on the total drops null totals as well as
    // zeros, since a comparison with null is not true. The left joins keep entries that have no
    // city, plan or entry type. All ten texts go into a single arg call, so a percent sign inside
    // an inserted text is not read as a placeholder.
    return QStringLiteral(
               "with e as (select %1 dog_oper, %2 dog_client, coalesce(b.bill_number, '') sf_number,"
               " %3 act_number, %4 bill_date, %5 bill_pay_date, %6 curr_code,"
               " %7 nds_code, coalesce(et.export_code, '') export_code, %8 okato_code, %9 nds_usage,"
               " coalesce(de.total_sum_c, de.amount) total, coalesce(de.total_sum_c, de.amount)"
               " - coalesce(de.nds_sum_c, de.nds_sum, 0) net, coalesce(de.value_sum, 0) / 60 minutes"
               " from (%10) b join doc_entries de on de.bill_id = b.bill_id"
               " join client_contracts cc on cc.contract_id = b.contract_id"
               " left join cities ci on ci.city_id = cc.city_id"
               " left join payment_plans pp on pp.payment_plan_id = b.payment_plan_id"
               " left join bill_entry_types et on et.bill_entry_type_id = de.entry_type_id"
               " where coalesce(de.total_sum_c, de.amount) <> 0)")
        .arg(oper, QLatin1String(ClientContract),
             arc ? QStringLiteral("''") : QStringLiteral("coalesce(b.bill_number, '')"), day, payDay,
             arc ? QStringLiteral("'0'") : QStringLiteral("case when b.currency in ('RUB', 'RUR') then '0' else '4' end"),
             arc ? QStringLiteral("'2'") : QStringLiteral("case when coalesce(de.nds_sum_c, de.nds_sum, 0) = 0 then '0' else '2' end"),
             okato, arc ? QStringLiteral("'1'") : QStringLiteral("b.nds_usage::text"), QLatin1String(Docs));
}

// The entries of Ekvant's and TTK's bills files, each with its own columns; grouped by their
// texts like the others.
QString OwnBillsQuery(TPartnerKind AKind)
{
    // The document's last day at 00:00, used as the bill date by both layouts below.
    const QString day = QStringLiteral("to_char(date_trunc('day', b.end_date), %1)").arg(QLatin1String(DayFmt));
    // The common tail of both statements: the amounts, the joins and the bracket that closes e.
    // The text put before it must therefore end with a comma, and the text after it starts the
    // outer select. The aliases b, de, cc, ci, pp and et that the leading part uses are defined
    // here.
    const QString base = QStringLiteral(
        " coalesce(de.total_sum_c, de.amount) total, coalesce(de.nds_sum_c, de.nds_sum, 0) nds,"
        " coalesce(de.value_sum, 0) / 60 minutes"
        " from (%1) b join doc_entries de on de.bill_id = b.bill_id"
        " join client_contracts cc on cc.contract_id = b.contract_id"
        " left join cities ci on ci.city_id = cc.city_id"
        " left join payment_plans pp on pp.payment_plan_id = b.payment_plan_id"
        " left join bill_entry_types et on et.bill_entry_type_id = de.entry_type_id"
        " where coalesce(de.total_sum_c, de.amount) <> 0)")
                             .arg(QLatin1String(Docs));
    if (AKind == TPartnerKind::Ekvant) {
        // The grouping list. Each plain column of the outer select has to be in it, or PostgreSQL
        // rejects the statement; the aggregates and the row number stay out.
        const QString texts = QStringLiteral("dog_oper, dog_client, sf_number, act_number, bill_date, bill_pay_date, paym_number,"
                                             " curr_code, nds_code, export_code, serv_date, okato_code");
        // Gives the 16 values of Ekvant's BIL columns in their order. The VAT code is '0' for a
        // client whose C_DIPLOMAT is '1', else '1' when the rate for the document's day and
        // currency is 0 or unknown, else '2'. A currency outside the list gives an empty code.
        // Amounts are rounded per entry and then added: two entries of 10.004 give 20.00, while
        // rounding their sum would give 20.01. Minutes are added first and rounded once.
        return QStringLiteral(
                   "with e as (select coalesce(%1, '') dog_oper, %2 dog_client, coalesce(b.bill_number, '') sf_number,"
                   " coalesce(b.bill_number, '') act_number, %3 bill_date,"
                   " to_char(date_trunc('day', b.end_date) + coalesce(pp.pay_delay, 0) * interval '1 day', 'DD.MM.YYYY')"
                   " bill_pay_date, coalesce(nullif(trim(b.paym_acc_doc_num), ''), '0') paym_number,"
                   " case when b.currency in ('RUB', 'RUR') then '0' when b.currency = 'USD' then '2'"
                   " when upper(b.currency) in ('EUR', 'EURO') then '3' when b.currency = 'UE' then '4'"
                   " when b.currency = 'EUE' then '5' else '' end curr_code,"
                   " case when trim(coalesce(get_client_param(cc.client_id, 'C_DIPLOMAT', 0), '')) = '1' then '0'"
                   " when coalesce(bvx_bill.get_nds(b.bill_date, b.currency), 0) = 0 then '1' else '2' end nds_code,"
                   " coalesce(et.export_code, '') export_code, to_char(date_trunc('day', b.end_date), 'DD.MM.YYYY') serv_date,"
                   " coalesce(ci.okato_code, '') okato_code,")
                   .arg(QLatin1String(OperContract), QLatin1String(ClientContract), day)
               + base
               + QStringLiteral(" select row_number() over (order by dog_client, sf_number, export_code, nds_code, bill_date,"
                                " dog_oper, act_number, bill_pay_date, paym_number, curr_code, serv_date, okato_code)::text,"
                                " dog_oper, dog_client, sf_number, act_number, bill_date, bill_pay_date, paym_number, curr_code,"
                                " nds_code, export_code, serv_date, round(sum(minutes), 2)::text, okato_code,"
                                " sum(round(total, 2))::text, sum(round(nds, 2))::text from e group by %1"
                                " order by dog_client, sf_number, export_code, nds_code, bill_date, dog_oper, act_number,"
                                " bill_pay_date, paym_number, curr_code, serv_date, okato_code")
                     .arg(texts);
    }
    // TTK: the act is the secondary act made from the document, else the document itself.
    const QString texts = QStringLiteral(
        "dog_oper, dog_client, sf_number, act_number, bill_date, bill_pay_date, curr_code, nds_code, export_code, okato_code");
    // Gives TTK's 17 values. If several acts refer to the document, the one with the lowest
    // bill_id supplies the number. The client's contract is written twice, as the contract and as
    // the user code, and the bill date also serves as the service date; '-' stands for the
    // subagent's contract. The price is the total less VAT, rounded per entry: 118.00 with 18.00
    // of VAT gives a price of 100.00 beside a total of 118.00.
    return QStringLiteral(
               "with e as (select coalesce(%1, '') dog_oper, %2 dog_client, coalesce(b.bill_number, '') sf_number,"
               " coalesce((select a.bill_number from bill_refs r join bills a on a.bill_id = r.bill_id"
               " join doc_types t on t.doc_type_id = a.doc_type_id and t.code = 'ACT'"
               " where r.ref_bill_id = b.bill_id order by a.bill_id limit 1), b.bill_number, '') act_number,"
               " %3 bill_date, to_char(date_trunc('day', b.end_date) + coalesce(pp.pay_delay, 0) * interval '1 day', %4)"
               " bill_pay_date, coalesce((select cu.num_code from currencies cu where cu.currency = b.currency), '') curr_code,"
               " case when coalesce(de.nds_sum_c, de.nds_sum, 0) = 0 then '0' else '18' end nds_code,"
               " coalesce(et.export_code, '') export_code, coalesce(ci.okato_code, '') okato_code,")
               .arg(QLatin1String(OperContract), QLatin1String(ClientContract), day, QLatin1String(DayFmt))
           + base
           + QStringLiteral(" select row_number() over (order by dog_client, sf_number, export_code, nds_code, bill_date,"
                            " dog_oper, act_number, bill_pay_date, curr_code, okato_code)::text,"
                            " dog_oper, '-', dog_client, sf_number, act_number, bill_date, bill_pay_date, dog_client, curr_code,"
                            " nds_code, export_code, bill_date, sum(round(total - nds, 2))::text, round(sum(minutes), 2)::text,"
                            " okato_code, sum(round(total, 2))::text from e group by %1"
                            " order by dog_client, sf_number, export_code, nds_code, bill_date, dog_oper, act_number,"
                            " bill_pay_date, curr_code, okato_code")
                 .arg(texts);
}

// Chooses between the partner's own layout, the two summaries and the common layout. Each of these
// statements contains the operator's contract subquery and so needs :1 and :2 bound.
QString BillsQuery(TPartnerKind AKind, const QString &ASummary)
{
    // The own layouts apply to the full file only; with a summary asked for, these two partners go
    // on to the common entries below.
    if (ASummary.isEmpty() && (AKind == TPartnerKind::Ekvant || AKind == TPartnerKind::TTK))
        return OwnBillsQuery(AKind);
    const QString cte = EntriesCte(AKind);
    // An aggregate without grouping returns one row even when e is empty, and coalesce then turns
    // its null sums into 0. The empty texts keep the two sums at the positions they have in the
    // common layout, the twelfth and thirteenth values.
    if (ASummary == QLatin1String("summary"))
        return cte + QStringLiteral(" select '1', '', '', '', '', '', '', '', '', '', '',"
                                    " coalesce(sum(round(total, 2)), 0)::text, coalesce(round(sum(minutes), 2), 0)::text,"
                                    " '', '' from e");
    // One row per pair of export code and VAT flag, with these two and the sums at the places they
    // have in the common layout. Without entries there are no rows, unlike the plain summary. Any
    // other value of ASummary falls through to the detailed rows.
    if (ASummary == QLatin1String("summary_by_export_code"))
        return cte + QStringLiteral(" select row_number() over (order by export_code, nds_usage)::text, '', '', '', '', '',"
                                    " '', '', '', export_code, '', sum(round(total, 2))::text, round(sum(minutes), 2)::text,"
                                    " '', nds_usage from e group by export_code, nds_usage order by export_code, nds_usage");
    // One row per group of equal texts; Sovintel's price is without VAT, Arctel's with it.
    const QString sum = AKind == TPartnerKind::Arctel ? QStringLiteral("total") : QStringLiteral("net");
    // Entries that agree in all the grouped texts merge into one row: two entries of one document
    // with the same codes and sums of 100.00 and 50.00 give one row of 150.00. The bill date is
    // written a second time as the service date. The sort covers each grouped text, so the order
    // and the row numbers come out the same on every run over the same data.
    return cte + QStringLiteral(
                     " select row_number() over (order by dog_client, sf_number, export_code, nds_code, bill_date,"
                     " dog_oper, act_number, bill_pay_date, curr_code, okato_code, nds_usage)::text,"
                     " dog_oper, dog_client, sf_number, act_number, bill_date, bill_pay_date, curr_code, nds_code,"
                     " export_code, bill_date, sum(round(%1, 2))::text, round(sum(minutes), 2)::text, okato_code, nds_usage"
                     " from e group by dog_oper, dog_client, sf_number, act_number, bill_date, bill_pay_date, curr_code,"
                     " nds_code, export_code, okato_code, nds_usage"
                     " order by dog_client, sf_number, export_code, nds_code, bill_date, dog_oper, act_number,"
                     " bill_pay_date, curr_code, okato_code, nds_usage")
                     .arg(sum);
}

// Builds the ANI file and Bylain's OAN. k holds the contracts of the chosen documents and g their
// service groups; the numbers are then read from the groups' wires of types H and P. The contract
// shown is that of the service group itself, which for a group found through a billed service may
// differ from the one in k. Only Bylain's statement uses :2.
QString NumbersQuery(TPartnerKind AKind)
{
    // The telephone numbers of the groups of the contracts of documents with a total above 0;
    // Sovintel adds the groups of services billed to such a contract.
    const QString contracts =
        QStringLiteral("select distinct b.contract_id from (%1) b where exists (select 1 from doc_entries de"
                       " where de.bill_id = b.bill_id and coalesce(de.total_sum_c, de.amount) <> 0)")
            .arg(QLatin1String(Docs));
    // These two partners want the area code in a column of its own; for the others it is joined to
    // the number.
    const bool arcRows = AKind == TPartnerKind::Arctel || AKind == TPartnerKind::TTK;
    // union drops duplicates, so a group reached both through its contract and through its
    // services is listed once and its numbers are not repeated.
    const QString groups =
        arcRows
            ? QStringLiteral("select sg.service_group_id from service_groups sg where sg.contract_id in (select contract_id from k)")
            : QStringLiteral("select sg.service_group_id from service_groups sg where sg.contract_id in (select contract_id from k)"
                             " union select s.service_group_id from services s where s.aux_contract_id in (select contract_id from k)");
    // Skips the first character of the local prefix: a prefix of '8495' gives '495'.
    const QString prefix = QStringLiteral("substr(bvx_params.get_local_prefix(), 2)");
    // For Arctel and TTK this text is two select values, the code and the number, which is why
    // their rows are one value longer. For the others a number of up to 7 characters gets the code
    // in front: with '495', '1234567' becomes '4951234567', while a longer number is taken to have
    // its code already and stays as it is.
    const QString name = arcRows
                             ? QStringLiteral("%1, w.name").arg(prefix)
                             : QStringLiteral("case when length(w.name) <= 7 then %1 || w.name else w.name end").arg(prefix);
    // Seven values in the order of TTK's ANI columns, with '-' for the subagent's contract. A
    // number without an end date gives an empty text in the last one.
    if (AKind == TPartnerKind::TTK)
        return QStringLiteral("with k as (%1), g as (%2)"
                              " select row_number() over (order by cc.ident, w.name, w.wire_id)::text, %3, '-', %4,"
                              " to_char(w.begin_dt, %5), coalesce(to_char(w.end_dt, %5), '')"
                              " from g join service_groups sg on sg.service_group_id = g.service_group_id"
                              " join client_contracts cc on cc.contract_id = sg.contract_id"
                              " join client_wires w on w.service_group_id = sg.service_group_id and w.wire_type in ('H', 'P')"
                              " order by cc.ident, w.name, w.wire_id")
            .arg(contracts, groups, QLatin1String(ClientContract), name, QLatin1String(DayFmt));
    if (AKind == TPartnerKind::Bylain) {
        // What the partner is to do with each number: connect it, or disconnect one whose end has
        // passed; the date is that of the number's last change of state, else its start.
        const QString operToday = QStringLiteral(
            "(select oc.ident from operators o join client_contracts oc on oc.client_id = o.client_id"
            " where o.oper_code = :2 and oc.begin_dt <= localtimestamp and (oc.end_dt is null or oc.end_dt >= localtimestamp)"
            " order by oc.begin_dt desc, oc.contract_id desc limit 1)");
        // The contract is looked up for the present moment, not for a document's day, because
        // these rows belong to numbers and have no document to take a day from. An end date still
        // in the future gives '1', like no end date at all; one already reached gives '2'.
        return QStringLiteral("with k as (%1), g as (%2)"
                              " select row_number() over (order by cc.ident, w.name, w.wire_id)::text, coalesce(%3, ''), %4,"
                              " to_char(coalesce((select max(l.change_dt) from wire_state_log l where l.wire_id = w.wire_id),"
                              " w.begin_dt), %5),"
                              " case when w.end_dt is not null and w.end_dt <= localtimestamp then '2' else '1' end"
                              " from g join service_groups sg on sg.service_group_id = g.service_group_id"
                              " join client_contracts cc on cc.contract_id = sg.contract_id"
                              " join client_wires w on w.service_group_id = sg.service_group_id and w.wire_type in ('H', 'P')"
                              " order by cc.ident, w.name, w.wire_id")
            .arg(contracts, groups, operToday, name, QLatin1String(DayFmt));
    }
    // Sovintel's rows have 5 values and Arctel's 6, as the name text brings the area code along
    // for Arctel. Both dates are formatted by the same placeholder %5, which arg fills in each
    // place it occurs.
    return QStringLiteral("with k as (%1), g as (%2)"
                          " select row_number() over (order by cc.ident, w.name, w.wire_id)::text, %3, %4,"
                          " to_char(w.begin_dt, %5), coalesce(to_char(w.end_dt, %5), '')"
                          " from g join service_groups sg on sg.service_group_id = g.service_group_id"
                          " join client_contracts cc on cc.contract_id = sg.contract_id"
                          " join client_wires w on w.service_group_id = sg.service_group_id and w.wire_type in ('H', 'P')"
                          " order by cc.ident, w.name, w.wire_id")
        .arg(contracts, groups, QLatin1String(ClientContract), name, QLatin1String(DayFmt));
}

} // namespace

// The switch names each kind and has no default, so a compiler that checks enums can point out a
// kind added later. Sovintel leaves the switch and takes the final return, which also gives the
// function a value on every path.
QString PartnerDefaultCode(TPartnerKind AKind)
{
    switch (AKind) {
    case TPartnerKind::Arctel: return QStringLiteral("ARCTEL");
    case TPartnerKind::Ekvant: return QStringLiteral("EKVANT");
    case TPartnerKind::TTK: return QStringLiteral("TTK");
    case TPartnerKind::Bylain: return QStringLiteral("BYLAIN");
    case TPartnerKind::Komstar: return QStringLiteral("KOMSTAR");
    case TPartnerKind::Sovintel: break;
    }
    return QStringLiteral("SOVINTEL");
}

// The order here is the order in which LoadPartnerFiles returns the files. Bylain gets its list of
// actions on numbers, OAN, where the others get ANI. Komstar has kinds of its own, VOL, DET and
// SAL, which LoadKomstarFiles goes through instead.
QStringList PartnerFileKinds(TPartnerKind AKind)
{
    switch (AKind) {
    case TPartnerKind::Ekvant: return {QStringLiteral("CUS"), QStringLiteral("BIL")};
    case TPartnerKind::Bylain: return {QStringLiteral("CUS"), QStringLiteral("BIL"), QStringLiteral("OAN")};
    default: return {QStringLiteral("CUS"), QStringLiteral("BIL"), QStringLiteral("ANI")};
    }
}

// The day comes from the database session and not from this computer's clock. A null result gives
// an invalid QDate.
QDate PartnerWorkDate(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select bvx_session.work_date()"), QVariantList{}).toDate();
}

// An unknown code is not an error here: the result comes back with Found false and Code filled, so
// that a caller can still name the operator. Nulls in the other fields are read as empty texts and
// 0.
TPartnerOperator LoadPartnerOperator(TbuDBConnection *ADB, const QString &AOperCode)
{
    TPartnerOperator o;
    o.Code = AOperCode;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select name, coalesce(bill_prefix, ''), coalesce(oper_format, ''), coalesce(export_doc_type_id, 0)"
                       " from operators where oper_code = :1"),
        TbuDBQueryOptions(), QVariantList{AOperCode});
    if (r->Eof())
        return o;
    o.Found = true;
    o.Name = Str(*r, 0);
    o.BillPrefix = Str(*r, 1);
    o.Format = Str(*r, 2);
    // 0 means that no type is set; PartnerExportDocTypeId relies on this when it tests for a value
    // above 0.
    o.ExportDocTypeId = r->GetAsInteger(3);
    return o;
}

// The operator's own setting comes first. Without it Sovintel and Bylain fall back to the same
// global parameter, and the other kinds have no fallback and throw. Either a type id is returned
// or EbvxException is thrown, so the caller has no special "not set" value to check.
qint64 PartnerExportDocTypeId(TbuDBConnection *ADB, TPartnerKind AKind, const TPartnerOperator &AOper)
{
    if (AOper.ExportDocTypeId > 0)
        return AOper.ExportDocTypeId;
    const QString noType = QStringLiteral("Не задан в параметрах оператора %1 тип документов для экспорта").arg(AOper.Code);
    if (AKind == TPartnerKind::Bylain) {
        // Bylain takes the installation's type of the Sovintel documents.
        const QVariant v = ADB->Select(QStringLiteral("select get_global_param('SOVIN_DOC_TYPE_ID')"), QVariantList{});
        bool ok = false;
        // A null leaves ok false, so a missing parameter, a text that is not a number and a value
        // of 0 or less end in the same message, which names the operator's setting.
        const qint64 id = v.isNull() ? 0 : v.toString().trimmed().toLongLong(&ok);
        if (!ok || id <= 0)
            throw EbvxException(noType);
        return id;
    }
    // From here on only Sovintel is left, whose messages tell a parameter that is not set from one
    // that is set to something other than a number.
    if (AKind != TPartnerKind::Sovintel)
        throw EbvxException(noType);
    const QVariant v = ADB->Select(QStringLiteral("select get_global_param('SOVIN_DOC_TYPE_ID')"), QVariantList{});
    if (v.isNull() || v.toString().trimmed().isEmpty())
        throw EbvxException(QStringLiteral(
            "Тип документов для экспорта в Совинтел не задан ни в глобальных параметрах, ни в параметрах оператора"));
    bool ok = false;
    // The whole trimmed text must be a number: ' 12 ' gives 12, while '12a' leaves ok false and
    // leads to the second message.
    const qint64 id = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw EbvxException(QStringLiteral("Тип документов для экспорта в Совинтел в глобальных параметрах задан неверно"));
    return id;
}

// Keeps the caller's order: with ordinality numbers the ids as they were given, and the result is
// sorted by that number. An id without a document is left out by the join, so the result can be
// shorter than AIds. An id given twice comes back twice, whereas the file queries take distinct
// ids.
QList<TPartnerDocument> LoadPartnerDocuments(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    QList<TPartnerDocument> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select b.bill_id, b.doc_type_id, b.begin_date, coalesce(b.oper_code, '')"
                       " from unnest(:1::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id"
                       " order by u.n"),
        TbuDBQueryOptions(), QVariantList{Ids(AIds)});
    // The begin date is read through a date and time value and cut to its day, since the stored
    // value may carry a time.
    for (; !r->Eof(); r->Next())
        out << TPartnerDocument{r->GetAsInteger(0), r->GetAsInteger(1), r->GetAsVariant(2).toDateTime().date(), Str(*r, 3)};
    return out;
}

// Any kind other than CUS and BIL, thus ANI and Bylain's OAN, is a file of telephone numbers.
// ASummary matters to BIL alone.
QString PartnerFileQuery(TPartnerKind AKind, const QString &AFileKind, const QString &ASummary)
{
    if (AFileKind == QLatin1String("CUS"))
        return ClientsQuery(AKind);
    if (AFileKind == QLatin1String("BIL"))
        return BillsQuery(AKind, ASummary);
    return NumbersQuery(AKind);
}

namespace {

// Arctel's clients columns, which Ekvant and TTK take over.
QList<TPartnerColumn> ArctelClientColumns(const char *AContractField)
{
    // Fifteen columns in the order of the values from ClientsQuery; just the field name of the
    // contract number differs between the partners. OwnColumns changes this list by index, so a
    // column put in or taken out here shifts the positions it uses.
    return {Col("rownum", "Порядковый номер", true), Col(AContractField, "Номер договора", true),
            Col("name", "Название абонента", true), Col("legal_addr", "Юридический адрес абонента", true),
            Col("inn", "ИНН абонента", false), Col("kpp", "КПП абонента", false), Col("diplomat", "Дипломат", true),
            Col("physical", "Юридический статус", true), Col("resident", "Резидент", true),
            Col("okcm_code", "Национальная принадлежность", true), Col("begin_dt", "Дата заключения договора", false),
            Col("end_dt", "Дата расторжения договора", false), Col("contract_type_id", "Тип договора", true),
            Col("okato_code", "Место заключения договора", true),
            Col("can_use_info", "Факт согласия абонента на использование сведений", true)};
}

// An unknown file kind gives an empty list. The columns are paired with the query's values by
// position, so their order here must follow ClientsQuery, OwnBillsQuery and NumbersQuery.
QList<TPartnerColumn> OwnColumns(TPartnerKind AKind, const QString &AFileKind)
{
    QList<TPartnerColumn> c;
    if (AKind == TPartnerKind::Ekvant) {
        if (AFileKind == QLatin1String("CUS")) {
            c = ArctelClientColumns("dog_ekv_client");
            // Index 12, counted from rownum as 0, is contract_type_id. It is hidden and not
            // removed because the query still returns 15 values per row, and without the column
            // the two after it would be paired with the wrong values.
            c[12].Hidden = true; // checked, not written: the file has 14 columns
        } else if (AFileKind == QLatin1String("BIL")) {
            c << Col("rownum", "Порядковый номер", true) << Col("dog_ekv_oper", "Номер договора Эквант с оператором", true)
              << Col("dog_ekv_client", "Номер договора Эквант с клиентом", true) << Col("sf_number", "Номер счета фактуры", false)
              << Col("act_number", "Номер акта", false) << Col("bill_date", "Дата счета", true)
              << Col("bill_pay_date", "Срок оплаты", true) << Col("paym_number", "Номер платежного поручения", false)
              << Col("curr_code", "Код валюты", true) << Col("nds_code", "Код НДС", true)
              << Col("export_code", "Код услуги", true) << Col("serv_date", "Дата услуги", true)
              << Col("min_count", "К-во минут", true, true) << Col("okato_code", "Место оказания услуги", true)
              << Col("summ", "Сумма с ндс", true, true) << Col("nds_summ", "Сумма ндс", true, true);
        }
        return c;
    }
    // TTK.
    if (AFileKind == QLatin1String("CUS")) {
        c = ArctelClientColumns("dog_ttk_client");
        // Goes in right after the contract number, where TTK's clients query writes its constant
        // '1'; the later columns move up by one, to 16 in all.
        c.insert(2, Col("contract_type", "Тип договора", true));
    } else if (AFileKind == QLatin1String("BIL")) {
        // user_code gets the client's contract number a second time and serv_date repeats the bill
        // date, as the query selects them. summ is the amount without VAT and total_summ the one
        // with it.
        c << Col("rownum", "Порядковый номер", true) << Col("dog_ttk_oper", "Номер договора ТрансТелеКом с оператором", true)
          << Col("dog_ttk_subagent", "Номер договора ТрансТелеКом с субагентом", false)
          << Col("dog_ttk_client", "Номер договора ТрансТелеКом с клиентом", true)
          << Col("sf_number", "Номер счета фактуры", false) << Col("act_number", "Номер акта", false)
          << Col("bill_date", "Дата счета", true) << Col("bill_pay_date", "Срок оплаты", true)
          << Col("user_code", "Код Пользователя (№ договора) ", true) << Col("curr_code", "Код валюты", true)
          << Col("nds_code", "Код НДС", true) << Col("export_code", "Код услуги", true)
          << Col("serv_date", "Дата услуги", true) << Col("summ", "Цена", true, true)
          << Col("min_count", "К-во минут", true, true) << Col("okato_code", "Место оказания услуги", true)
          << Col("total_summ", "Сумма с ндс", true, true);
    } else if (AFileKind == QLatin1String("ANI")) {
        c << Col("rownum", "Порядковый номер", true) << Col("dog_ttk_client", "Номер договора ТрансТелеКом с клиентом", true)
          << Col("dog_ttk_subagent", "Номер договора ТрансТелеКом с субагентом", false) << Col("abc_code", "ABC код", true)
          << Col("name", "АОН", true) << Col("begin_dt", "Дата подключения номера", true)
          << Col("end_dt", "Дата отключения номера", false);
    }
    return c;
}

} // namespace

// Declared ahead because PartnerColumns calls it, while its definition stands further down with
// the rest of Komstar's code.
QList<TPartnerColumn> KomstarColumns(const QString &AFileKind);

// Gives the columns for the values that the query of the same kind and file returns, in the same
// order. Bylain has a list of its own only for OAN; its CUS and BIL use Sovintel's columns. A file
// kind that the partner does not have gives an empty list.
QList<TPartnerColumn> PartnerColumns(TPartnerKind AKind, const QString &AFileKind)
{
    if (AKind == TPartnerKind::Komstar)
        return KomstarColumns(AFileKind);
    if (AKind == TPartnerKind::Ekvant || AKind == TPartnerKind::TTK)
        return OwnColumns(AKind, AFileKind);
    QList<TPartnerColumn> c;
    if (AKind == TPartnerKind::Bylain && AFileKind == QLatin1String("OAN"))
        return {Col("rownum", "Порядковый номер", true), Col("dog_sov_oper", "Номер договора Совинтел с оператором", true),
                Col("name", "АОН", true), Col("action_dt", "Дата совершения действия", true),
                Col("action_code", "Код действия", false)};
    const bool arc = AKind == TPartnerKind::Arctel;
    if (AFileKind == QLatin1String("CUS")) {
        if (arc)
            c << Col("rownum", "Порядковый номер", true) << Col("dog_arc_client", "Номер договора", true)
              << Col("name", "Название абонента", true) << Col("legal_addr", "Юридический адрес абонента", true)
              << Col("inn", "ИНН абонента", false) << Col("kpp", "КПП абонента", false)
              << Col("diplomat", "Дипломат", true) << Col("physical", "Юридический статус", true)
              << Col("resident", "Резидент", true) << Col("okcm_code", "Национальная принадлежность", true)
              << Col("begin_dt", "Дата заключения договора", false) << Col("end_dt", "Дата расторжения договора", false)
              << Col("contract_type_id", "Тип договора", true) << Col("okato_code", "Место заключения договора", true)
              << Col("can_use_info", "Факт согласия абонента на использование сведений", true);
        else
            c << Col("rownum", "Порядковый номер", true) << Col("dog_sov_client", "Номер договора Совинтел с клиентом", true)
              << Col("name", "Наименование", true) << Col("legal_addr", "Юр.адрес", true) << Col("inn", "ИНН", false)
              << Col("kpp", "КПП", false) << Col("diplomat", "Дипломат", true) << Col("physical", "Юр.статус", true)
              << Col("resident", "Резидент", true) << Col("okcm_code", "Нац.принадлежность", true)
              << Col("begin_dt", "Дата заключения договора", false) << Col("end_dt", "Дата прекращения договора", false)
              << Col("contract_type_id", "Тип договора", true) << Col("okato_code", "Место заключения договора", true)
              << Col("can_use_info", "Факт согласия абонента", true);
    } else if (AFileKind == QLatin1String("BIL")) {
        // The two contract columns differ in field name and caption between the partners but hold
        // the same positions, so the columns after them are shared, just as both partners share
        // one statement in BillsQuery.
        c << Col("rownum", "Порядковый номер", true);
        if (arc)
            c << Col("dog_arc_oper", "Номер договора Арктел с оператором", true)
              << Col("dog_arc_client", "Номер договора Арктел с клиентом", true);
        else
            c << Col("dog_sov_oper", "Номер договора Совинтел с оператором", true)
              << Col("dog_sov_client", "Номер договора Совинтел с клиентом", true);
        c << Col("sf_number", "Номер счета фактуры", false) << Col("act_number", "Номер акта", false)
          << Col("bill_date", "Дата счета", true) << Col("bill_pay_date", "Срок оплаты", true)
          << Col("curr_code", "Код валюты", true) << Col("nds_code", "Код НДС", true)
          << Col("export_code", "Код услуги", true) << Col("serv_date", "Дата услуги", true)
          << Col("summ", "Цена", true, true) << Col("min_count", "К-во минут", true, true)
          << Col("okato_code", "Место оказания услуги", true) << Col("nds_usage", "Вкл. НДС", true);
        if (!arc)
            c << Col("additional", "Дополнительно", false);
    } else if (AFileKind == QLatin1String("ANI")) {
        // Arctel has abc_code before the number, which matches the two values that the name text
        // in NumbersQuery yields for it. For Sovintel the code is already part of the number.
        c << Col("rownum", "Порядковый номер", true);
        if (arc)
            c << Col("dog_arc_client", "Номер договора Арктел с клиентом", true) << Col("abc_code", "ABC код", true);
        else
            c << Col("dog_sov_client", "Номер договора Совинтел с клиентом", true);
        c << Col("name", "АОН", true) << Col("begin_dt", "Дата подключения номера", true)
          << Col("end_dt", "Дата отключения номера", false);
    }
    return c;
}

// Runs one query per file kind and copies its rows as texts, with the columns from PartnerColumns
// beside them. No required column is checked here; empty cells are passed on as they are. A
// database error leaves the function as an exception and no partial list is returned.
QList<TPartnerFile> LoadPartnerFiles(TbuDBConnection *ADB, TPartnerKind AKind, const QList<qint64> &AIds,
                                     const QString &AOperCode, const QString &ASummary)
{
    auto load = [&](const QString &AFileKind, const QString &ALabel, const QString &ASql, const QVariantList &ABinds) {
        TPartnerFile f;
        f.Kind = AFileKind;
        f.Label = ALabel;
        f.Columns = PartnerColumns(AKind, AFileKind);
        // No statement means a file left without data: it gets one row without cells, not an empty
        // list of rows. This happens to the clients file of a summary.
        if (ASql.isEmpty()) {
            f.Rows << QStringList();
            return f;
        }
        std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), ABinds);
        for (; !r->Eof(); r->Next()) {
            QStringList row;
            // The number of cells follows the query and not the column list, so the two agree only
            // as long as both are changed together.
            for (int i = 0; i < r->FieldCount(); ++i)
                row << Str(*r, i);
            f.Rows << row;
        }
        return f;
    };
    const bool summary = !ASummary.isEmpty();
    // The number of binds must fit the placeholders of the statement. The clients and ANI queries
    // know :1 alone, while BillsQuery and the OAN query also use :2 for the operator's contract.
    const QVariantList ids{Ids(AIds)};
    const QVariantList idsAndOper{Ids(AIds), AOperCode};
    // Sovintel and Arctel call the second file "Счета", the others "Договоры".
    const bool own = AKind != TPartnerKind::Sovintel && AKind != TPartnerKind::Arctel;
    QList<TPartnerFile> out;
    // In a summary the clients query is not run and BIL holds the summed rows, while the file of
    // numbers is loaded in full as usual.
    for (const QString &kind : PartnerFileKinds(AKind)) {
        if (kind == QLatin1String("CUS"))
            out << load(kind, QStringLiteral("Клиенты"), summary ? QString() : ClientsQuery(AKind), ids);
        else if (kind == QLatin1String("BIL"))
            out << load(kind, own ? QStringLiteral("Договоры") : QStringLiteral("Счета"), BillsQuery(AKind, ASummary), idsAndOper);
        else
            out << load(kind, QStringLiteral("АОНы"), NumbersQuery(AKind), kind == QLatin1String("OAN") ? idsAndOper : ids);
    }
    return out;
}

// Komstar.

namespace {

// A Komstar amount: exact, with two decimals written with the recipient's separator.
TPartnerColumn Money(const char *AName, const char *ACaption, bool ARequired)
{
    return TPartnerColumn{QString::fromLatin1(AName), QString::fromUtf8(ACaption), ARequired, true, 2};
}

// The chosen documents, with the split those of one pass only (:2).
QString KomstarDocs(bool ASplit)
{
    // Docs ends in its join condition, so a where clause can be added straight to it. A document
    // without doc_no belongs to pass 0. Without the split :2 does not occur, and LoadKomstarFiles
    // then binds the ids alone.
    return ASplit ? QLatin1String(Docs) + QStringLiteral(" where coalesce(b.doc_no, 0) = :2") : QString::fromLatin1(Docs);
}

// The calls are summed per day, kind, direction and currency first, and converted at the rate of
// their day (date_trunc: "date" may be the Oracle kind with its time). Every amount converted needs its rate: a row with a rate or VAT unknown gets no value, so the
// checks report it instead of a sum that silently leaves calls out.
QString VolumesQuery(bool ASplit)
{
    // A document that refers to another takes the services of that one, but keeps its own period.
    // union keeps a service found by both ways once per period, so its calls are not counted
    // twice. The last day counts in full: an end of 31.03 takes calls before 01.04 00:00. A null
    // currency is held as '' so that the join to the rates can match it. A cost of 100 at a rate
    // of 90 gives 9000.00, and with a VAT of 20 percent 1800.00.
    return QStringLiteral(
               "with d as (%1),"
               " p as (select d.bill_id, d.begin_date, d.end_date, coalesce((select r.ref_bill_id from bill_refs r"
               " where r.bill_id = d.bill_id order by r.ref_bill_id limit 1), d.bill_id) parent_id from d),"
               " s as (select so.service_id, p.begin_date, p.end_date from p"
               " join doc_entries de on de.bill_id = p.parent_id join soper so on so.bill_entry_id = de.doc_entry_id"
               " where so.oper_dt >= p.begin_date and so.oper_dt < date_trunc('day', p.end_date) + interval '1 day'"
               " union select de.service_id, p.begin_date, p.end_date from p join doc_entries de on de.bill_id = p.parent_id"
               " where de.service_id is not null),"
               " g as (select date_trunc('day', bc.call_dt) d, bc.call_type, bc.phone_code_id, coalesce(bc.currency, '') currency,"
               " sum(coalesce(bc.rated_value, bc.value)) secs, sum(coalesce(bc.cost, 0)) cost"
               " from s join billing_calls bc on bc.service_id = s.service_id"
               " and bc.call_dt >= s.begin_date and bc.call_dt < date_trunc('day', s.end_date) + interval '1 day'"
               " group by 1, 2, 3, 4),"
               " k as materialized (select r.currency, r.d, bvx_export_rates.curr_rate(nullif(r.currency, ''), r.d) rate,"
               " bvx_export_rates.home_nds(r.d) nds from (select distinct currency, d from g) r)"
               " select to_char(g.d, 'YYYY'), to_char(g.d, 'MM'),"
               " case g.call_type when 'W' then 'МН' when 'S' then 'МГ' when 'M' then 'МГ' when 'z' then 'ВЗ' else '' end,"
               " coalesce(pc.phone_code_name, ''), coalesce(pc.full_phone_code, ''), round(sum(g.secs) / 60)::text,"
               " case when bool_and(k.rate is not null) then round(abs(sum(g.cost * k.rate)), 2)::text end,"
               " case when bool_and(k.rate is not null and k.nds is not null)"
               " then round(abs(sum(g.cost * k.rate * k.nds / 100)), 2)::text end"
               " from g join k on k.currency = g.currency and k.d = g.d"
               " left join phone_codes pc on pc.phone_code_id = g.phone_code_id"
               " group by 1, 2, g.call_type, pc.phone_code_id, pc.phone_code_name, pc.full_phone_code"
               " order by 1, 2, g.call_type, pc.full_phone_code, pc.phone_code_id")
        .arg(KomstarDocs(ASplit));
}

// One row per month, client and contract of the legal entities, then one of all private persons.
QString AssignmentsQuery(bool ASplit)
{
    // The parameter goes out as it is stored, and the fallback is the contract's start as a day
    // without a time, unlike the partner files above, which add 00:00.
    const QString contractDate = QStringLiteral(
        "coalesce((select p.value from contract_params p where p.contract_id = cc.contract_id"
        " and p.param_code = 'OPER_CONTRACT_DATE'), to_char(cc.begin_dt, 'DD.MM.YYYY'))");
    // The month is that of the document's begin date. A document without entries counts with a
    // total of 0. Two documents of one contract in March with 100.50 and 200.00 give one row of
    // 300.50. The private persons' row has '---' and '01.01.1900' in the contract columns because
    // those are required. k sorts that row after the legal entities of its month.
    return QStringLiteral(
               "with b as (%1),"
               " t as (select b.bill_id, to_char(b.begin_date, 'YYYY') y, to_char(b.begin_date, 'MM') m, b.contract_id,"
               " coalesce((select sum(coalesce(de.total_sum_c, de.amount)) from doc_entries de where de.bill_id = b.bill_id), 0)"
               " total from b)"
               " select y, m, abonent, contract_name, contract_date, sum::text from ("
               " select t.y, t.m, 0 k, c.name abonent, %2 contract_name, %3 contract_date, round(sum(t.total), 2) sum"
               " from t join client_contracts cc on cc.contract_id = t.contract_id join clients c on c.client_id = cc.client_id"
               " where c.physical = 0 group by t.y, t.m, c.client_id, c.name, cc.contract_id, cc.ident, cc.begin_dt"
               " union all"
               " select t.y, t.m, 1, 'Физические лица', '---', '01.01.1900', round(sum(t.total), 2)"
               " from t join client_contracts cc on cc.contract_id = t.contract_id join clients c on c.client_id = cc.client_id"
               " where c.physical <> 0 group by t.y, t.m) r"
               " order by y, m, k, abonent, contract_name")
        .arg(KomstarDocs(ASplit), QLatin1String(ClientContract), contractDate);
}

// One row per document of a legal entity, then one of all private persons per month.
QString SaleBookQuery(bool ASplit)
{
    // The clients' parameters once per client, the VAT rate once per day and currency.
    return QStringLiteral(
               "with b as materialized (%1),"
               " cl as materialized (select c.client_id, c.physical, c.name,"
               " coalesce(nullif(trim(get_client_param(c.client_id, 'C_INN', 0)), ''), '000000000000') inn,"
               " coalesce(nullif(trim(get_client_param(c.client_id, 'C_KPP', 0)), ''), '000000000') kpp,"
               " trim(coalesce(get_client_param(c.client_id, 'C_DIPLOMAT', 0), '')) = '1' diplomat"
               " from clients c where c.client_id in (select cc.client_id from b join client_contracts cc on cc.contract_id = b.contract_id)),"
               " vr as materialized (select r.bill_date, r.currency, coalesce(bvx_bill.get_nds(r.bill_date, r.currency), 0) rate"
               " from (select distinct bill_date, currency from b) r),"
               " e as (select de.bill_id, sum(coalesce(de.total_sum_c, de.amount)) total, sum(coalesce(de.nds_sum_c, de.nds_sum, 0)) nds"
               " from doc_entries de where de.bill_id in (select bill_id from b) group by de.bill_id),"
               " x as (select b.bill_id, b.bill_number, b.bill_date, to_char(b.begin_date, 'YYYY') y,"
               " to_char(b.begin_date, 'MM') m, cl.physical, cl.name, cl.inn, cl.kpp,"
               " date_trunc('day', b.end_date) + coalesce(pp.pay_delay, 0) * interval '1 day' pay_date, cl.diplomat, vr.rate,"
               " coalesce(e.total, 0) total, coalesce(e.nds, 0) nds"
               " from b join client_contracts cc on cc.contract_id = b.contract_id join cl on cl.client_id = cc.client_id"
               " join vr on vr.bill_date = b.bill_date and vr.currency is not distinct from b.currency"
               " left join payment_plans pp on pp.payment_plan_id = b.payment_plan_id"
               " left join e on e.bill_id = b.bill_id),"
               " v as (select x.*, case when rate = 10 then round(total / 1.1, 2) else 0 end no_nds10,"
               " case when rate = 10 then round(total / 11, 2) else 0 end nds10,"
               " case when diplomat then total else 0 end nds0, case when diplomat then 1 else 0 end free from x)"
               " select y, m, to_char(bill_date, 'DD.MM.YYYY'), bill_number, abonent, inn, kpp, to_char(pay_date, 'DD.MM.YYYY'),"
               " total::text, no_nds::text, nds::text, no_nds10::text, nds10::text, nds0::text, free::text from ("
               " select y, m, 0 k, bill_date, coalesce(bill_number, '') bill_number, name abonent, inn, kpp, pay_date,"
               " round(total, 2) total, round(total - nds, 2) no_nds, round(nds, 2) nds, no_nds10, nds10, round(nds0, 2) nds0, free"
               " from v where physical = 0"
               " union all"
               " select y, m, 1, min(bill_date), '', 'Физические лица', '000000000000', '000000000', max(pay_date),"
               " round(sum(total), 2), round(sum(total - nds), 2), round(sum(nds), 2), sum(no_nds10), sum(nds10),"
               " round(sum(nds0), 2), max(free) from v where physical <> 0 group by y, m) r"
               " order by y, m, k, bill_date, bill_number")
        .arg(KomstarDocs(ASplit));
}

// Both arrays are read with the same index in LoadKomstarFiles, which counts to 3: an entry added
// to one needs its partner in the other and a new count there. VOL must stay first, since index 0
// is the one that may be read from a view.
const char *const KomstarKinds[] = {"VOL", "DET", "SAL"};
// The titles serve as labels and also as the beginning of the file names, so a change here renames
// the files.
const char *const KomstarTitles[] = {"Объем оказанных услуг по направлениям", "Детализация уступки требований", "Книга продаж"};

// The volumes from the installation's view: its columns by the file's field names (a field the
// view lacks stays empty), the documents and the pass in the session's work tables, which the
// savepoint takes back.
QList<QStringList> VolumesFromView(TbuDBConnection *ADB, const QString &AViewName, const QList<qint64> &AIds, int APass)
{
    // The name is looked up in the catalogue in lower case, among the views and materialized views
    // of the schema brovix. An identifier can't be bound as a parameter, so the statements below
    // use the name the catalogue returned and not the text of the setting.
    const QString view =
        ADB->Select(QStringLiteral("select c.relname::text from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                                   " where n.nspname = 'brovix' and c.relkind in ('v', 'm') and c.relname = lower(:1)"),
                    QVariantList{AViewName.trimmed()})
            .toString();
    // No match leaves the name empty. The exception is thrown before the savepoint is set, so
    // there is nothing to take back yet.
    if (view.isEmpty())
        throw EbvxException(QStringLiteral("Представление \"%1\" для экспорта не найдено").arg(AViewName));
    QList<QStringList> rows;
    // A transaction begun for the work rows alone is ended with them.
    const bool own = !ADB->InTransaction();
    // Undoes the work rows after success and failure alike. It must run exactly once on either
    // path, because the savepoint is gone afterwards.
    const auto takeBack = [&] {
        if (own) {
            ADB->Rollback();
            return;
        }
        // The caller's transaction goes on, and rows it had in the work tables before the call are
        // restored. After a failed statement PostgreSQL refuses ordinary commands until such a
        // rollback. Rolling back to a savepoint leaves the savepoint itself in place, hence the
        // release after it.
        ADB->Execute(QStringLiteral("rollback to savepoint komstar_view_export"), QVariantList{}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("release savepoint komstar_view_export"), QVariantList{}, TbuDBQueryOptions());
    };
    // Has to stand before the first delete, or that delete could not be taken back.
    ADB->Execute(QStringLiteral("savepoint komstar_view_export"), QVariantList{}, TbuDBQueryOptions());
    try {
        // Rows left in the table by earlier work of the session would otherwise be seen by the
        // view as chosen documents.
        ADB->Execute(QStringLiteral("delete from bills_tmp"), QVariantList{}, TbuDBQueryOptions());
        // All the chosen documents go in, in each pass. Unlike KomstarDocs nothing is filtered by
        // doc_no here; the view has the pass number from params_tmp to go by.
        ADB->Execute(QStringLiteral("insert into bills_tmp (bill_id) select distinct unnest(:1::bigint[])"),
                     QVariantList{Ids(AIds)}, TbuDBQueryOptions());
        ADB->Execute(QStringLiteral("delete from params_tmp"), QVariantList{}, TbuDBQueryOptions());
        // Leaves exactly one row: the pass as id, 0 or 1 with the split and 0 without it, under
        // the code 'd'.
        ADB->Execute(QStringLiteral("insert into params_tmp (id, code) values (:1, 'd')"), QVariantList{qint64(APass)},
                     TbuDBQueryOptions());
        // The names of the view's live columns; attnum above 0 leaves out PostgreSQL's system
        // columns. They are compared exactly, so a view column written in another case than the
        // file's field counts as lacking.
        QSet<QString> have;
        std::unique_ptr<TbuDBRecords> cols = ADB->Select(
            QStringLiteral("select a.attname::text from pg_attribute a where a.attrelid = ('brovix.' || quote_ident(:1))::regclass"
                           " and a.attnum > 0 and not a.attisdropped"),
            TbuDBQueryOptions(), QVariantList{view});
        for (; !cols->Eof(); cols->Next())
            have.insert(cols->GetAsString(0));
        QStringList select;
        // The select list always has as many values as there are VOL columns, in their order, with
        // null::text for a lacking field. The rows can thus be paired with the columns by
        // position, whatever the order of the columns in the view.
        for (const TPartnerColumn &c : KomstarColumns(QStringLiteral("VOL")))
            select << (have.contains(c.Name) ? QStringLiteral("v.\"%1\"::text").arg(c.Name) : QStringLiteral("null::text"));
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select %1 from brovix.\"%2\" v").arg(select.join(QLatin1String(", ")), view), TbuDBQueryOptions(),
            QVariantList{});
        // The rows are copied in full before the work tables are taken back, because the view
        // depends on what those tables hold.
        for (; !r->Eof(); r->Next()) {
            QStringList row;
            for (int i = 0; i < r->FieldCount(); ++i)
                row << Str(*r, i);
            rows << row;
        }
    } catch (...) {
        // Both record sets are local to the try block and already destroyed at this point, so no
        // open result stands in the way of the rollback. The original error is then passed on.
        takeBack();
        throw;
    }
    takeBack();
    return rows;
}

} // namespace

// These names do double duty for VOL: they are the file's fields and also the column names that
// VolumesFromView looks for in the installation's view. Renaming one here leaves its cells empty
// for a view that still has the old name.
QList<TPartnerColumn> KomstarColumns(const QString &AFileKind)
{
    // cost and nds come back null from VolumesQuery when a needed rate is unknown and then appear
    // as empty cells; being required columns, they show up as missing.
    if (AFileKind == QLatin1String("VOL"))
        return {Col("service_year", "Год услуги", true), Col("service_month", "Месяц услуги", true),
                Col("service_type", "Вид услуги", true), Col("phone_code_name", "Направление", true),
                Col("phone_code", "Код направления", true), Col("minutes", "Минуты", true),
                Money("cost", "Стоимость без НДС", true), Money("nds", "НДС", true)};
    if (AFileKind == QLatin1String("DET"))
        return {Col("service_year", "Год услуги", true), Col("service_month", "Месяц услуги", true),
                Col("abonent", "Абонент", true), Col("contract_name", "Номер договора", true),
                Col("contract_date", "Дата договора", true), Money("sum", "Сумма", true)};
    // The pair for 10 percent is filled only if the document's rate is 10: a total of 110.00 gives
    // 100.00 and 10.00, at any other rate both are 0. total_sum_nds0 holds the whole total for a
    // client marked as a diplomat, else 0, and total_sum_free is then 1, else 0. The private
    // persons' row of a month adds the amounts up, with the earliest bill date, the latest payment
    // date and no bill number.
    if (AFileKind == QLatin1String("SAL"))
        return {Col("service_year", "Год услуги", true), Col("service_month", "Месяц услуги", true),
                Col("bill_date", "Дата счета", true), Col("bill_number", "Номер счета", true),
                Col("abonent", "Абонент", true), Col("inn", "ИНН", true), Col("kpp", "КПП", true),
                Col("pay_date", "Дата оплаты", false), Money("total_sum", "Всего", true),
                Money("total_sum_no_nds", "Стоимость без НДС18", false), Money("nds", "НДС18", false),
                Money("total_sum_no_nds10", "Стоимость без НДС10", false), Money("nds10", "НДС10", false),
                Money("total_sum_nds0", "Стоимость с НДС0", false), Col("total_sum_free", "Освобожденные", false)};
    // An unknown kind has no columns, although KomstarFileQuery would still return the sales book
    // for it.
    return {};
}

// ASplit must be the same value that decided the binds: with it the statement has :2, without it
// only :1.
QString KomstarFileQuery(const QString &AFileKind, bool ASplit)
{
    if (AFileKind == QLatin1String("VOL"))
        return VolumesQuery(ASplit);
    if (AFileKind == QLatin1String("DET"))
        return AssignmentsQuery(ASplit);
    return SaleBookQuery(ASplit);
}

TKomstarSettings LoadKomstarSettings(TbuDBConnection *ADB)
{
    // A select without a from clause always returns one row, so the fields are read without a test
    // for the end. Parameters that are not set come as empty texts.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(trim(get_global_param('komstar_div_by_call_type')), ''),"
                       " coalesce(trim(get_global_param('komstar_volumes_by_call_types_view')), '')"),
        TbuDBQueryOptions(), QVariantList{});
    TKomstarSettings s;
    bool ok = false;
    // Only a text that reads as the number 1 turns the split on; an empty text, '0', '2' or a word
    // leave it off.
    s.Split = r->GetAsString(0).toInt(&ok) == 1 && ok;
    // An empty name means that the volumes are calculated by VolumesQuery.
    s.VolumesView = r->GetAsString(1);
    return s;
}

// Returns three files, or six with the split: the three of pass 0 and then the three of pass 1.
// Each file is read completely before the next one starts, and an error in any of them ends the
// whole export with an exception.
QList<TPartnerFile> LoadKomstarFiles(TbuDBConnection *ADB, const QList<qint64> &AIds, const TKomstarSettings &ASettings,
                                     const QString &APeriod)
{
    QList<TPartnerFile> out;
    // The position in this list is the pass number that :2 compares with doc_no, so the order must
    // not change: 0, which includes documents without doc_no, gives the files marked ВЗ, and 1
    // those marked МГМН. Without the split a single empty suffix makes the loop run once.
    const QStringList suffixes = ASettings.Split ? QStringList{QStringLiteral("ВЗ"), QStringLiteral("МГМН")} : QStringList{QString()};
    for (int pass = 0; pass < suffixes.size(); ++pass) {
        const QString &suffix = suffixes[pass];
        QVariantList binds{Ids(AIds)};
        // Added only when the statements contain :2, in step with KomstarDocs.
        if (ASettings.Split)
            binds << qint64(pass);
        for (int i = 0; i < 3; ++i) {
            TPartnerFile f;
            f.Kind = QString::fromLatin1(KomstarKinds[i]);
            const QString title = QString::fromUtf8(KomstarTitles[i]);
            f.Label = suffix.isEmpty() ? title : title + u' ' + suffix;
            // The suffix keeps the names of the two passes apart: 'Книга продаж_<period>_ВЗ.csv'
            // and 'Книга продаж_<period>_МГМН.csv'. Without the split the name is just the title
            // and the period.
            f.FileName = suffix.isEmpty() ? QStringLiteral("%1_%2.csv").arg(title, APeriod)
                                          : QStringLiteral("%1_%2_%3.csv").arg(title, APeriod, suffix);
            f.Columns = KomstarColumns(f.Kind);
            // The view replaces the query for the volumes alone; the other two files always come
            // from the built-in statements. It is read anew in each pass, since its work rows
            // carry the pass number.
            if (i == 0 && !ASettings.VolumesView.isEmpty()) {
                f.Rows = VolumesFromView(ADB, ASettings.VolumesView, AIds, pass);
            } else {
                std::unique_ptr<TbuDBRecords> r = ADB->Select(KomstarFileQuery(f.Kind, ASettings.Split), TbuDBQueryOptions(), binds);
                for (; !r->Eof(); r->Next()) {
                    QStringList row;
                    // As in the partner files, the cells follow the order of the select list,
                    // which must agree with KomstarColumns; a null becomes an empty cell.
                    for (int c = 0; c < r->FieldCount(); ++c)
                        row << Str(*r, c);
                    f.Rows << row;
                }
            }
            out << f;
        }
    }
    return out;
}
