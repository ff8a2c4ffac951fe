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

struct TRed
{
    int Bit;
    QStringList Fields;
};

} // namespace

namespace cgp {

void Compute(TCgpAccountRow &R)
{
    if (R.IsFree)
        R.SipFlag = u'F';
    else if (R.IsRejected)
        R.SipFlag = u'R';
    int code = 0;
    QString msg;
    if (!R.CgpSipIdNull && !R.SipIdNull && R.CgpSipId != R.SipId) {
        // Two different accounts: comparing their fields says nothing.
        code = kDiffSipIds;
        msg = QStringLiteral("Login and Alias on Diff SIP IDs");
    } else {
        auto diff = [&](bool Differs, int Bit, const char *Token) {
            if (!Differs)
                return;
            code |= Bit;
            Add(msg, ", ", QLatin1String(Token));
        };
        // Null reads as empty; the test applies only when one side has no SIP ID.
        diff((R.CgpSipIdNull || R.SipIdNull) && R.CgpSipId != R.SipId && !R.IsFree && !R.IsRejected, kSipId, "SIP ID");
        diff(R.UserLogin != R.CgpAlias, kLogin, "login/alias");
        diff(R.PasswordDiffers, kPassword, "password");
        diff(R.UserMail != R.CgpMail, kMail, "email");
        diff(R.PhoneName != R.CgpPhone, kPhone, "phone number");
        diff(R.CgpVoicemailCmd != R.SipVoicemailCmd, kVoicemail, "voicemail");
        diff(R.CgpPreferedAni != R.SipPreferedAni, kAni, "ANI");
        diff(R.CgpRsip != R.Rsip || R.CgpRsip != R.RsipName, kRsipName, "rsip name");
        diff(R.CgpRsipAuthName != R.RsipLogin || R.CgpRsipFromName != R.RsipLogin, kRsipLogin, "rsip login");
        diff(R.CgpRsipDomain != R.RsipDomain, kRsipDomain, "rsip domain");
        diff(R.RsipPasswordDiffers, kRsipPassword, "rsip password");
        diff(R.CgpRsipPeriod != R.RsipPeriod, kRsipPeriod, "rsip period");
        if (!msg.isEmpty())
            msg.prepend(QStringLiteral("Incorrect: "));
    }
    if (!R.CgpSipIdNull && R.IsFree) {
        code |= kRegisteredFree;
        Add(msg, "; ", QStringLiteral("CGP: registered, Brovix: is free"));
    }
    if (!R.CgpSipIdNull && R.IsRejected) {
        code |= kRegisteredRejected;
        Add(msg, "; ", QStringLiteral("CGP: registered, Brovix: is rejected"));
    }
    R.ErrCode = code;
    R.ErrMsg = msg;
}

void Compute(TCgpTrunkRow &R)
{
    int code = 0;
    QString msg;
    if (R.IsBrovixTrunk && R.TrunkWireId == 0) {
        code = kTrMissing;
        msg = QStringLiteral("Trunk is Missing on the Brovix Side");
    } else if (R.TrunkWireId != 0 && R.CgpTrunkNull) {
        code = kTrMissing;
        msg = QStringLiteral("Trunk is Missing on the CGP Side");
    } else {
        auto diff = [&](bool Differs, int Bit, const char *Token) {
            if (!Differs)
                return;
            code |= Bit;
            Add(msg, ", ", QLatin1String(Token));
        };
        diff(R.TrRegEver != R.CgpPeriod, kTrPeriod, "Period");
        diff(R.TrAccount != R.CgpFromName, kTrAccount, "Account");
        diff(R.TrHost != R.CgpDomain, kTrHost, "Host");
        diff(R.TrAuthName != R.CgpAuthName, kTrAuthName, "Auth Name");
        diff(R.PasswordDiffers, kTrPassword, "Password");
        if (!msg.isEmpty())
            msg.prepend(QStringLiteral("Incorrect: "));
    }
    R.ErrCode = code;
    R.ErrMsg = msg;
}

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
    for (const TRed &r : reds)
        if (ErrCode & r.Bit)
            for (const QString &f : r.Fields)
                if (!fields.contains(f))
                    fields << f;
    return fields;
}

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
    for (const TRed &r : reds)
        if (ErrCode & r.Bit)
            fields << r.Fields;
    return fields;
}

} // namespace cgp
