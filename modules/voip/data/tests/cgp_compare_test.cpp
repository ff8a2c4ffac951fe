// The account and trunk comparison with the CommuniGate Pro server as a pure function: the bit
// set, the message with its separators, and the red columns, over a table of rows.
#include "voip/data/cgp_compare.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// An account alike on both sides, changed by each case.
TCgpAccountRow Alike()
{
    TCgpAccountRow r;
    r.CgpSipId = r.SipId = QStringLiteral("74950001122");
    r.CgpSipIdNull = r.SipIdNull = false;
    r.CgpAlias = r.UserLogin = QStringLiteral("ivanov");
    r.CgpMail = r.UserMail = QStringLiteral("ivanov@example.com");
    r.CgpRsip = r.Rsip = r.RsipName = QStringLiteral("rsip1");
    r.CgpRsipAuthName = r.CgpRsipFromName = r.RsipLogin = QStringLiteral("ivanov-r");
    return r;
}

struct AccountCase
{
    const char *Name;
    std::function<void(TCgpAccountRow &)> Change;
    int Code;
    const char *Msg;
};

TEST(CgpCompare, AccountCodesAndMessages)
{
    const AccountCase cases[] = {
        {"alike", [](TCgpAccountRow &) {}, 0, ""},
        // Two different accounts: that alone, whatever else differs.
        {"different SIP IDs",
         [](TCgpAccountRow &r) {
             r.CgpSipId = QStringLiteral("74950009999");
             r.UserMail = QStringLiteral("other@example.com");
         },
         0x1000, "Login and Alias on Diff SIP IDs"},
        {"different SIP IDs of a free account",
         [](TCgpAccountRow &r) {
             r.CgpSipId = QStringLiteral("74950009999");
             r.IsFree = true;
         },
         0x1000 | 0x2000, "Login and Alias on Diff SIP IDs; CGP: registered, Brovix: is free"},
        {"only the server has it",
         [](TCgpAccountRow &r) {
             r.SipId.clear();
             r.SipIdNull = true;
             r.PhoneName = QStringLiteral("74951234567");
         },
         0x0001 | 0x0010, "Incorrect: SIP ID, phone number"},
        {"only the server has it, the account is free",
         [](TCgpAccountRow &r) {
             r.SipId.clear();
             r.SipIdNull = true;
             r.IsFree = true;
         },
         0x2000, "CGP: registered, Brovix: is free"},
        {"rejected, registered",
         [](TCgpAccountRow &r) { r.IsRejected = true; },
         0x4000, "CGP: registered, Brovix: is rejected"},
        {"rsip equal to rsip but not to its name",
         [](TCgpAccountRow &r) { r.RsipName = QStringLiteral("other"); },
         0x0080, "Incorrect: rsip name"},
        {"rsip login against the from-name",
         [](TCgpAccountRow &r) { r.CgpRsipFromName = QStringLiteral("x"); },
         0x0100, "Incorrect: rsip login"},
        {"case counts",
         [](TCgpAccountRow &r) { r.CgpAlias = QStringLiteral("IVANOV"); },
         0x0002, "Incorrect: login/alias"},
        {"null and empty are equal",
         [](TCgpAccountRow &r) {
             r.CgpPhone.clear();
             r.PhoneName = QString(QLatin1String(""));
         },
         0, ""},
        {"the secrets by the views' verdicts, in table order",
         [](TCgpAccountRow &r) {
             r.RsipPasswordDiffers = true;
             r.PasswordDiffers = true;
             r.CgpRsipPeriod = QStringLiteral("600");
         },
         0x0004 | 0x0400 | 0x0800, "Incorrect: password, rsip password, rsip period"},
    };
    for (const AccountCase &c : cases) {
        TCgpAccountRow r = Alike();
        c.Change(r);
        cgp::Compute(r);
        EXPECT_EQ(r.ErrCode, c.Code) << c.Name;
        EXPECT_EQ(r.ErrMsg, QString::fromUtf8(c.Msg)) << c.Name;
    }
}

TEST(CgpCompare, FlagsAndRedColumns)
{
    TCgpAccountRow r = Alike();
    r.IsFree = r.IsRejected = true;
    cgp::Compute(r);
    EXPECT_EQ(r.SipFlag, QChar(u'F'));
    EXPECT_EQ(cgp::AccountRedFields(r.ErrCode), QStringList{QStringLiteral("sip_flag")});
    EXPECT_EQ(cgp::AccountRedFields(0x0080 | 0x0004),
              (QStringList{QStringLiteral("user_pass"), QStringLiteral("cgp_password"), QStringLiteral("cgp_rsip"),
                           QStringLiteral("rsip"), QStringLiteral("rsip_name")}));
    EXPECT_TRUE(cgp::AccountRedFields(0).isEmpty());
    EXPECT_EQ(cgp::TrunkRedFields(0x01), (QStringList{QStringLiteral("wire_name"), QStringLiteral("cgp_trunk")}));
}

TEST(CgpCompare, TrunkCodesAndMessages)
{
    struct Case
    {
        const char *Name;
        std::function<void(TCgpTrunkRow &)> Change;
        int Code;
        const char *Msg;
    };
    const Case cases[] = {
        {"alike", [](TCgpTrunkRow &) {}, 0, ""},
        {"missing in the system, nothing else compared",
         [](TCgpTrunkRow &r) {
             r.TrunkWireId = 0;
             r.IsBrovixTrunk = true;
             r.CgpDomain = QStringLiteral("other");
         },
         0x01, "Trunk is Missing on the Brovix Side"},
        {"missing on the server",
         [](TCgpTrunkRow &r) {
             r.CgpTrunkNull = true;
             r.CgpPeriod.clear();
         },
         0x01, "Trunk is Missing on the CGP Side"},
        {"fields in order",
         [](TCgpTrunkRow &r) {
             r.PasswordDiffers = true;
             r.TrHost = QStringLiteral("sip.example");
             r.TrRegEver = QStringLiteral("300");
         },
         0x02 | 0x08 | 0x20, "Incorrect: Period, Host, Password"},
    };
    for (const Case &c : cases) {
        TCgpTrunkRow r;
        r.TrunkWireId = 97201;
        r.IsBrovixTrunk = true;
        r.CgpTrunkNull = false;
        r.TrRegEver = r.CgpPeriod = QStringLiteral("600");
        r.TrHost = r.CgpDomain = QStringLiteral("sip.sipnet.example");
        c.Change(r);
        cgp::Compute(r);
        EXPECT_EQ(r.ErrCode, c.Code) << c.Name;
        EXPECT_EQ(r.ErrMsg, QString::fromUtf8(c.Msg)) << c.Name;
    }
}

} // namespace
