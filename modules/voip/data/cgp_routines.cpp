// The CommuniGate Pro comparison in the database (see the header).
#include "voip/data/cgp_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

// Has the database fetch the CommuniGate Pro accounts and trunks, and reads back rows that pair
// them with the system's own. FetchAccounts and FetchTrunks only call procedures and return no
// rows; Accounts and Trunks select the rows, fill a compare row by column position, pass it to
// cgp::Compute and then build the display cells. The cells follow the order of AccountColumns and
// TrunkColumns, and position alone ties them together. Selects roll back a transaction begun on
// their behalf, procedure calls commit, and one already open stays with the caller.
template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    // Remembers whether the caller already had a transaction, which must then survive this read.
    const bool own = !DB->InTransaction();
    try {
        auto r = Select();
        // Nothing was written, so a rollback is enough to end the read's transaction.
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Commits only when no transaction was open on entry; a failing commit also lands in the catch,
// which rolls back what is still open.
void Run(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params)
{
    const bool own = !DB->InTransaction();
    try {
        DB->Execute(Sql, Params, {});
        if (own)
            DB->Commit();
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// An invalid date becomes a null variant of string type, standing for an open bound of the period.
// A valid one is sent as text in whole seconds, without a time zone.
QVariant DtOrNull(const QDateTime &D)
{
    return D.isValid() ? QVariant(D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(QMetaType(QMetaType::QString));
}

// Has a fixed length, so it says nothing about the password behind it.
const QString kMask = QStringLiteral("******");

// Captions are read as UTF-8 because some are Cyrillic, while field names are plain Latin. A
// subject gives a hint such as "Brovix: Login"; without one the hint is not set, and nullptr has
// to be passed to reach Secret.
TCgpColumn Col(const char *Field, const char *Caption, const char *Subject = nullptr, bool Secret = false)
{
    TCgpColumn c;
    c.Field = QString::fromLatin1(Field);
    c.Caption = QString::fromUtf8(Caption);
    if (Subject)
        c.Hint = QStringLiteral("Brovix: ") + QString::fromUtf8(Subject);
    c.Secret = Secret;
    return c;
}

} // namespace

// The order is a contract with v.Cells in Accounts: 36 columns here, 36 cells there. Adding,
// moving or removing a column means the same change in both places, or values appear under the
// wrong captions. The list is built once, on the first call, and the reference stays valid
// afterwards.
const QList<TCgpColumn> &TCgpRoutines::AccountColumns()
{
    static const QList<TCgpColumn> cols = {
        Col("err_msg", "Ошибка"),
        Col("cgp_sip_id", "CGP: SIP ID"),
        Col("cgp_password", "CGP: Password", nullptr, true),
        Col("cgp_create_dt", "CGP: Create Date"),
        Col("cgp_status", "CGP: Status"),
        Col("cgp_mail", "CGP: E-mail"),
        Col("cgp_voicemail_cmd", "CGP: VM Rules"),
        Col("cgp_voicemail_mode", "CGP: VM Mode"),
        Col("cgp_voicemail_timeout", "CGP: VM Timeout"),
        Col("cgp_voicemail_dest", "CGP: VM Phone"),
        Col("cgp_prefered_ani", "CGP: ANI"),
        Col("cgp_alias", "CGP: Alias"),
        Col("cgp_phone", "CGP: Phone Number"),
        Col("cgp_rsip", "CGP: RSIP"),
        Col("cgp_rsip_auth_name", "CGP: RSIP Auth Name"),
        Col("cgp_rsip_domain", "CGP: RSIP Domain"),
        Col("cgp_rsip_from_name", "CGP: RSIP FromName"),
        Col("cgp_rsip_password", "CGP: RSIP Password", nullptr, true),
        Col("cgp_rsip_period", "CGP: RSIP Period"),
        Col("user_login", "Login", "Login"),
        Col("user_pass", "Password", "Password", true),
        Col("sip_id", "SIP ID", "SIP ID"),
        Col("sip_voicemail_cmd", "VM Rules", "VM Rules"),
        Col("sip_voicemail_mode", "VM Mode", "VM Mode"),
        Col("sip_voicemail_timeout", "VM Timeout", "VM Timeout"),
        Col("sip_voicemail_dest", "VM Phone", "VM Phone"),
        Col("sip_prefered_ani", "ANI", "ANI"),
        Col("sip_flag", "Flag", "SIP ID Flag (F = Free, R = Rejected)"),
        Col("phone_name", "Phone Number", "Phone Number"),
        Col("client_name", "Client", "Client"),
        Col("rsip", "RSIP", "RSIP"),
        Col("rsip_name", "RSIP Name", "RSIP Name"),
        Col("rsip_login", "RSIP Login", "RSIP Login"),
        Col("rsip_domain", "RSIP Domain", "RSIP Domain"),
        Col("rsip_password", "RSIP Password", "RSIP Password", true),
        Col("rsip_period", "RSIP Period", "RSIP Period"),
    };
    return cols;
}

// The same contract with v.Cells in Trunks, with 15 entries on each side.
const QList<TCgpColumn> &TCgpRoutines::TrunkColumns()
{
    static const QList<TCgpColumn> cols = {
        Col("err_msg", "Ошибка"),
        Col("wire_name", "Brovix: Trunk"),
        Col("tr_display_name", "Brovix: Display Name"),
        Col("tr_reg_ever", "Brovix: Register Every"),
        Col("tr_account", "Brovix: Account"),
        Col("tr_host", "Brovix: Host"),
        Col("tr_auth_name", "Brovix: Auth Name"),
        Col("tr_password", "Brovix: Password", nullptr, true),
        Col("is_brovix_trunk", "CGP: Is Brovix Trunk"),
        Col("cgp_trunk", "CGP: Trunk"),
        Col("cgp_authname", "CGP: Auth Name"),
        Col("cgp_domain", "CGP: Host"),
        Col("cgp_fromname", "CGP: Account"),
        Col("cgp_password", "CGP: Password", nullptr, true),
        Col("cgp_period", "CGP: Register Every"),
    };
    return cols;
}

// Brings no rows back; call Accounts afterwards to read the comparison.
void TCgpRoutines::FetchAccounts(TbuDBConnection *DB, const QDateTime &From, const QDateTime &To)
{
    Run(DB, QStringLiteral("call zntrs_cgp_listaccounts(cast(:1 as timestamp), cast(:2 as timestamp))"),
        QVariantList{DtOrNull(From), DtOrNull(To)});
}

void TCgpRoutines::FetchTrunks(TbuDBConnection *DB)
{
    Run(DB, QStringLiteral("call zntrs_cgp_trunks()"), QVariantList{});
}

QList<TCgpAccountView> TCgpRoutines::Accounts(TbuDBConnection *DB, const TCgpAccountsFilter &Filter)
{
    return Read(DB, [&] {
        QList<TCgpAccountView> list;
        // The two show flags are sent inverted: ShowFree on gives 0 for :3 and off gives 1, and
        // ShowRejected does the same for :4. The fields below are taken by position, so a column
        // put into the middle of this select shifts every index after it.
        auto r = DB->Select(
            QStringLiteral(
                "select cgp_sip_id, to_char(cgp_create_dt, 'DD.MM.YYYY HH24:MI:SS'), cgp_status, cgp_mail, cgp_voicemail_cmd, "
                "cgp_voicemail_mode, cgp_voicemail_timeout, cgp_voicemail_dest, cgp_prefered_ani, cgp_alias, cgp_phone, "
                "cgp_rsip, cgp_rsip_auth_name, cgp_rsip_domain, cgp_rsip_from_name, cgp_rsip_period, "
                "client_id, contract_id, service_group_id, client_name, user_login, user_mail, sip_wire_id, sip_id, "
                "sip_voicemail_cmd, sip_voicemail_mode, sip_voicemail_timeout, sip_voicemail_dest, sip_prefered_ani, "
                "is_free, is_rejected, phone_wire_id, phone_name, rsip, rsip_name, rsip_login, rsip_domain, rsip_period, "
                "pass_differs, rsip_pass_differs "
                "from zntrs_cmpr_wide_rows(cast(:1 as timestamp), cast(:2 as timestamp), cast(:3 as bigint), "
                "cast(:4 as bigint)) order by rnk"),
            {},
            QVariantList{DtOrNull(Filter.From), DtOrNull(Filter.To), Filter.ShowFree ? 0 : 1, Filter.ShowRejected ? 0 : 1});
        for (; !r->Eof(); r->Next()) {
            // Null text becomes an empty string, which is why the nulls that matter are kept apart
            // in flags of their own.
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            auto id = [&](int C) { return r->IsNull(C) ? qint64(0) : r->GetAsInteger(C); };
            TCgpAccountView v;
            // A reference, so what Compute writes lands in the row that v carries out.
            TCgpAccountRow &c = v.Cmp;
            c.CgpSipId = s(0);
            // Compute treats an absent account differently from a differing one, and the empty
            // text alone would not show it.
            c.CgpSipIdNull = r->IsNull(0);
            c.CgpMail = s(3);
            c.CgpVoicemailCmd = s(4);
            c.CgpPreferedAni = s(8);
            c.CgpAlias = s(9);
            c.CgpPhone = s(10);
            c.CgpRsip = s(11);
            c.CgpRsipAuthName = s(12);
            c.CgpRsipDomain = s(13);
            c.CgpRsipFromName = s(14);
            c.CgpRsipPeriod = s(15);
            v.ClientId = id(16);
            v.ContractId = id(17);
            v.ServiceGroupId = id(18);
            c.UserLogin = s(20);
            c.UserMail = s(21);
            v.SipWireId = id(22);
            c.SipId = s(23);
            c.SipIdNull = r->IsNull(23);
            c.SipVoicemailCmd = s(24);
            c.SipPreferedAni = s(28);
            // A null flag comes through id as 0 and so reads as false.
            c.IsFree = id(29) != 0;
            c.IsRejected = id(30) != 0;
            v.PhoneWireId = id(31);
            c.PhoneName = s(32);
            c.Rsip = s(33);
            c.RsipName = s(34);
            c.RsipLogin = s(35);
            c.RsipDomain = s(36);
            c.RsipPeriod = s(37);
            c.PasswordDiffers = id(38) != 0;
            c.RsipPasswordDiffers = id(39) != 0;
            // Must come after all fields and null flags are set and before the cells, which take
            // ErrMsg and SipFlag from its result.
            cgp::Compute(c);
            // The mask marks that the account exists on the server's side, not that it has a
            // password; the server's RSIP password cell uses it too.
            const QString mask = !c.CgpSipIdNull ? kMask : QString();
            // The same mark for the system's side, shown when the row has a SIP ID there.
            const QString sysMask = !c.SipIdNull ? kMask : QString();
            // In the order of AccountColumns. The unset flag is turned into an empty cell, since a
            // null QChar would otherwise make a string of one null character. The system's RSIP
            // password is masked only where an RSIP value exists.
            v.Cells = {c.ErrMsg, s(0), mask, s(1), s(2), s(3), s(4), s(5), s(6), s(7), s(8), s(9), s(10), s(11), s(12),
                       s(13), s(14), mask, s(15), s(20), sysMask, s(23), s(24), s(25), s(26), s(27), s(28),
                       c.SipFlag.isNull() ? QString() : QString(c.SipFlag), s(32), s(19), s(33), s(34), s(35), s(36),
                       !c.Rsip.isEmpty() ? kMask : QString(), s(37)};
            // The row is moved out, so neither v nor its reference c may be used after this.
            list.append(std::move(v));
        }
        return list;
    });
}

QList<TCgpTrunkView> TCgpRoutines::Trunks(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TCgpTrunkView> list;
        for (auto r = DB->Select(QStringLiteral("select trunk_wire_id, wire_name, tr_display_name, tr_reg_ever, tr_account, "
                                                "tr_host, tr_auth_name, is_brovix_trunk, cgp_trunk, cgp_authname, cgp_domain, "
                                                "cgp_fromname, cgp_period, pass_differs from zntrs_cmpr_trunks_rows() "
                                                "order by wire_name"),
                                 {}, QVariantList{});
             !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            TCgpTrunkView v;
            TCgpTrunkRow &c = v.Cmp;
            // A null id becomes 0, which Compute takes as no trunk in the system.
            c.TrunkWireId = r->IsNull(0) ? 0 : r->GetAsInteger(0);
            c.TrRegEver = s(3);
            c.TrAccount = s(4);
            c.TrHost = s(5);
            c.TrAuthName = s(6);
            c.IsBrovixTrunk = !r->IsNull(7) && r->GetAsInteger(7) != 0;
            // Kept as its own flag, because the text of a null trunk name is just empty.
            c.CgpTrunkNull = r->IsNull(8);
            c.CgpAuthName = s(9);
            c.CgpDomain = s(10);
            c.CgpFromName = s(11);
            c.CgpPeriod = s(12);
            c.PasswordDiffers = !r->IsNull(13) && r->GetAsInteger(13) != 0;
            // Runs before the cells are built, as the first of them shows its message.
            cgp::Compute(c);
            // In the order of TrunkColumns. For example, wire 7 with a null cgp_trunk gets "Trunk
            // is Missing on the CGP Side" in the first cell, the mask in the system's password
            // cell and nothing in the server's.
            v.Cells = {c.ErrMsg, s(1), s(2), s(3), s(4), s(5), s(6), c.TrunkWireId ? kMask : QString(),
                       c.IsBrovixTrunk ? QStringLiteral("Yes") : QStringLiteral("No"), s(8), s(9), s(10), s(11),
                       !c.CgpTrunkNull ? kMask : QString(), s(12)};
            list.append(std::move(v));
        }
        return list;
    });
}
