// The comparison with the CommuniGate Pro server (see the header).
#include "voip/data/cgp_compare.h"

namespace {

// Tokens after the first follow Sep; the first becomes the message.
void Add(QString &Msg, const char *Sep, const QString &Token)
{
    if (!Msg.isEmpty())
        Msg += QLatin1String(Sep);
    Msg += Token;
}

// Ties one bit of an error code to the column names it paints red.
struct TRed
{
    int Bit;
    QStringList Fields;
};

} // namespace

namespace cgp {

// Fills SipFlag, ErrCode and ErrMsg from the fields already read, so the row must be complete
// first. SipFlag is written only for a free or rejected row and otherwise keeps its null default.
void Compute(TCgpAccountRow &Row)
{
    // Free wins the flag when both are set, though the two checks at the end still report each
    // state.
    if (Row.IsFree)
        Row.SipFlag = u'F';
    else if (Row.IsRejected)
        Row.SipFlag = u'R';
    int code = 0;
    QString msg;
    if (!Row.CgpSipIdNull && !Row.SipIdNull && Row.CgpSipId != Row.SipId) {
        // Two different accounts: comparing their fields says nothing.
        code = kDiffSipIds;
        msg = QStringLiteral("Login and Alias on Diff SIP IDs");
    } else {
        // Keeps bit and message in step. If login and email differ, the code is 0x0002 | 0x0008 =
        // 0x000A and the message becomes "Incorrect: login/alias, email".
        auto diff = [&](bool Differs, int Bit, const char *Token) {
            if (!Differs)
                return;
            code |= Bit;
            Add(msg, ", ", QLatin1String(Token));
        };
        // Null reads as empty; the test applies only when one side has no SIP ID.
        diff((Row.CgpSipIdNull || Row.SipIdNull) && Row.CgpSipId != Row.SipId && !Row.IsFree && !Row.IsRejected, kSipId, "SIP ID");
        // Comparisons here are exact and case-sensitive; a null and an empty QString count as
        // equal, so a missing value matches a blank one.
        diff(Row.UserLogin != Row.CgpAlias, kLogin, "login/alias");
        // The verdict comes ready from the database, as there is no password in the row to
        // compare.
        diff(Row.PasswordDiffers, kPassword, "password");
        diff(Row.UserMail != Row.CgpMail, kMail, "email");
        diff(Row.PhoneName != Row.CgpPhone, kPhone, "phone number");
        diff(Row.CgpVoicemailCmd != Row.SipVoicemailCmd, kVoicemail, "voicemail");
        diff(Row.CgpPreferedAni != Row.SipPreferedAni, kAni, "ANI");
        // The server's name must equal both of the system's values, so a mismatch with either one
        // sets the bit.
        diff(Row.CgpRsip != Row.Rsip || Row.CgpRsip != Row.RsipName, kRsipName, "rsip name");
        // Here two server names are held against the one system login.
        diff(Row.CgpRsipAuthName != Row.RsipLogin || Row.CgpRsipFromName != Row.RsipLogin, kRsipLogin, "rsip login");
        diff(Row.CgpRsipDomain != Row.RsipDomain, kRsipDomain, "rsip domain");
        diff(Row.RsipPasswordDiffers, kRsipPassword, "rsip password");
        diff(Row.CgpRsipPeriod != Row.RsipPeriod, kRsipPeriod, "rsip period");
        // The prefix goes on before the registration messages are added, so it covers only the
        // list of differing fields.
        if (!msg.isEmpty())
            msg.prepend(QStringLiteral("Incorrect: "));
    }
    // Stands outside the branches above, so it can join the different-accounts case: the code is
    // then 0x1000 | 0x2000 = 0x3000 and the two messages are parted by "; ".
    if (!Row.CgpSipIdNull && Row.IsFree) {
        code |= kRegisteredFree;
        Add(msg, "; ", QStringLiteral("CGP: registered, Brovix: is free"));
    }
    if (!Row.CgpSipIdNull && Row.IsRejected) {
        code |= kRegisteredRejected;
        Add(msg, "; ", QStringLiteral("CGP: registered, Brovix: is rejected"));
    }
    Row.ErrCode = code;
    Row.ErrMsg = msg;
}

// A trunk missing on either side sets the same bit, and only the message tells which side; the
// fields are not compared then.
void Compute(TCgpTrunkRow &Row)
{
    int code = 0;
    QString msg;
    if (Row.IsBrovixTrunk && Row.TrunkWireId == 0) {
        code = kTrMissing;
        msg = QStringLiteral("Trunk is Missing on the Brovix Side");
    } else if (Row.TrunkWireId != 0 && Row.CgpTrunkNull) {
        code = kTrMissing;
        msg = QStringLiteral("Trunk is Missing on the CGP Side");
    } else {
        // Example: host and password differ, so the code is 0x08 | 0x20 = 0x28 and the message
        // "Incorrect: Host, Password".
        auto diff = [&](bool Differs, int Bit, const char *Token) {
            if (!Differs)
                return;
            code |= Bit;
            Add(msg, ", ", QLatin1String(Token));
        };
        diff(Row.TrRegEver != Row.CgpPeriod, kTrPeriod, "Period");
        diff(Row.TrAccount != Row.CgpFromName, kTrAccount, "Account");
        diff(Row.TrHost != Row.CgpDomain, kTrHost, "Host");
        diff(Row.TrAuthName != Row.CgpAuthName, kTrAuthName, "Auth Name");
        diff(Row.PasswordDiffers, kTrPassword, "Password");
        if (!msg.isEmpty())
            msg.prepend(QStringLiteral("Incorrect: "));
    }
    Row.ErrCode = code;
    Row.ErrMsg = msg;
}

// Decodes the code bit by bit; the names come in table order, and code 0 gives an empty list.
QStringList AccountRedFields(int ErrCode)
{
    static const QList<TRed> reds = {
        {kDiffSipIds, {QStringLiteral("sip_id"), QStringLiteral("cgp_sip_id")}},
        {kSipId, {QStringLiteral("sip_id"), QStringLiteral("cgp_sip_id")}},
        {kLogin, {QStringLiteral("user_login"), QStringLiteral("cgp_alias")}},
        {kPassword, {QStringLiteral("user_pass"), QStringLiteral("cgp_password")}},
        {kMail, {QStringLiteral("user_mail"), QStringLiteral("cgp_mail")}},
        {kPhone, {QStringLiteral("phone_name"), QStringLiteral("cgp_phone")}},
        {kVoicemail, {QStringLiteral("cgp_voicemail_cmd"), QStringLiteral("sip_voicemail_cmd")}},
        {kAni, {QStringLiteral("cgp_prefered_ani"), QStringLiteral("sip_prefered_ani")}},
        {kRsipName, {QStringLiteral("cgp_rsip"), QStringLiteral("rsip"), QStringLiteral("rsip_name")}},
        {kRsipLogin, {QStringLiteral("cgp_rsip_auth_name"), QStringLiteral("cgp_rsip_from_name"), QStringLiteral("rsip_login")}},
        {kRsipDomain, {QStringLiteral("cgp_rsip_domain"), QStringLiteral("rsip_domain")}},
        {kRsipPassword, {QStringLiteral("cgp_rsip_password"), QStringLiteral("rsip_password")}},
        {kRsipPeriod, {QStringLiteral("cgp_rsip_period"), QStringLiteral("rsip_period")}},
        {kRegisteredFree, {QStringLiteral("sip_flag")}},
        {kRegisteredRejected, {QStringLiteral("sip_flag")}},
    };
    QStringList fields;
    // Some names stand under two bits, so repeats are skipped: 0x6000 gives "sip_flag" once.
    for (const TRed &r : reds)
        if (ErrCode & r.Bit)
            for (const QString &f : r.Fields)
                if (!fields.contains(f))
                    fields << f;
    return fields;
}

// The names must match the Field values in TCgpRoutines::TrunkColumns.
QStringList TrunkRedFields(int ErrCode)
{
    static const QList<TRed> reds = {
        {kTrMissing, {QStringLiteral("wire_name"), QStringLiteral("cgp_trunk")}},
        {kTrPeriod, {QStringLiteral("tr_reg_ever"), QStringLiteral("cgp_period")}},
        {kTrAccount, {QStringLiteral("tr_account"), QStringLiteral("cgp_fromname")}},
        {kTrHost, {QStringLiteral("tr_host"), QStringLiteral("cgp_domain")}},
        {kTrAuthName, {QStringLiteral("tr_auth_name"), QStringLiteral("cgp_authname")}},
        {kTrPassword, {QStringLiteral("tr_password"), QStringLiteral("cgp_password")}},
    };
    QStringList fields;
    // No name occurs twice in this table, so the lists are joined without a check for repeats.
    for (const TRed &r : reds)
        if (ErrCode & r.Bit)
            fields << r.Fields;
    return fields;
}

} // namespace cgp
