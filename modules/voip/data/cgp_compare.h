#pragma once
// The comparison of the system's SIP accounts and trunks with those the CommuniGate Pro server
// holds, row by row in memory: a bit set of what differs, the message built from its tokens,
// and the fields to paint red. Passwords never reach the program: the views answer only
// whether the two sides' passwords differ.

#include <QString>
#include <QStringList>

struct TCgpAccountRow
{
    // The server's side.
    QString CgpSipId, CgpMail, CgpVoicemailCmd, CgpPreferedAni, CgpAlias, CgpPhone, CgpRsip, CgpRsipAuthName,
        CgpRsipDomain, CgpRsipFromName, CgpRsipPeriod;
    bool CgpSipIdNull = true;
    // The system's side.
    QString SipId, UserLogin, UserMail, PhoneName, SipVoicemailCmd, SipPreferedAni, Rsip, RsipName, RsipLogin, RsipDomain,
        RsipPeriod;
    bool SipIdNull = true;
    bool IsFree = false, IsRejected = false;
    // The views' verdicts on the secrets.
    bool PasswordDiffers = false, RsipPasswordDiffers = false;
    // Computed.
    int ErrCode = 0;
    QString ErrMsg;
    QChar SipFlag;
};

struct TCgpTrunkRow
{
    qint64 TrunkWireId = 0; // 0: no trunk in the system
    bool IsBrovixTrunk = false;
    bool CgpTrunkNull = true;
    QString TrRegEver, TrAccount, TrHost, TrAuthName;
    QString CgpPeriod, CgpFromName, CgpDomain, CgpAuthName;
    bool PasswordDiffers = false;
    int ErrCode = 0;
    QString ErrMsg;
};

namespace cgp {

enum : int {
    kSipId = 0x0001, kLogin = 0x0002, kPassword = 0x0004, kMail = 0x0008, kPhone = 0x0010, kVoicemail = 0x0020,
    kAni = 0x0040, kRsipName = 0x0080, kRsipLogin = 0x0100, kRsipDomain = 0x0200, kRsipPassword = 0x0400,
    kRsipPeriod = 0x0800, kDiffSipIds = 0x1000, kRegisteredFree = 0x2000, kRegisteredRejected = 0x4000
};
enum : int { kTrMissing = 0x01, kTrPeriod = 0x02, kTrAccount = 0x04, kTrHost = 0x08, kTrAuthName = 0x10, kTrPassword = 0x20 };

void Compute(TCgpAccountRow &Row);
void Compute(TCgpTrunkRow &Row);
// The columns painted red for a code (the views' column names).
QStringList AccountRedFields(int ErrCode);
QStringList TrunkRedFields(int ErrCode);

} // namespace cgp
