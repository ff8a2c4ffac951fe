// The database side of the web self-care logins (see the header).
#include "clientcard/data/web_user_routines.h"

#include "base/db_connection.h"

// Passes each operation on web logins to a routine of the database and returns its answer. Values
// travel as binds, never inside the SQL text. Nothing here commits, so the caller decides when a
// change becomes final. Both resets turn the kind into a number through ResetKindCode and differ
// only in the password they send.
QString TWebUserRoutines::Md5(TbuDBConnection *AConnection, const QString &APassword)
{
    TbuBindVariables b;
    b.Add(ftuWideString, u"val"_qs, btIn)->SetAsVariant(APassword);
    return AConnection->Select(u"select brovix_md5(:val) from dual"_qs, &b).toString();
}

void TWebUserRoutines::RemindPassword(TbuDBConnection *AConnection, const QString &ALogin, const QVariant &AEMail,
                                      const QVariant &APhone)
{
    AConnection->Execute(u"call www_remind_password(:1, :2, :3)"_qs, QVariantList{ALogin, AEMail, APhone}, {});
}

QString TWebUserRoutines::OwnedCondition()
{
    // True when at least one of the four owner columns is filled. The query that takes this text
    // must name the logins table w.
    return u"coalesce(w.client_id, w.contract_id, w.service_group_id, w.wire_id) is not null"_qs;
}

namespace {
// The kind as the reset routine numbers it.
int ResetKindCode(TWWWResetKind AKind)
{
    // Written out rather than cast, so reordering the enum does not change the numbers sent.
    // Whatever is neither wires nor contract goes as 2.
    return AKind == wrkSrvGroupWires ? 0 : AKind == wrkContract ? 1 : 2;
}
} // namespace

void TWebUserRoutines::ResetPasswords(TbuDBConnection *AConnection, TWWWResetKind AKind, qint64 AId,
                                      const QString &APassword)
{
    // The digest is made on the server; no staff role writes the digest column itself.
    AConnection->Select(u"select bvx_www_user_reset_passwords(:1, :2, :3) from dual"_qs,
                        QVariantList{ResetKindCode(AKind), AId, APassword});
}

void TWebUserRoutines::SetPassword(TbuDBConnection *AConnection, qint64 AWwwUserId, const QString &ADigest)
{
    AConnection->Execute(u"call bvx_www_user_set_password(:1, :2)"_qs, QVariantList{AWwwUserId, ADigest}, {});
}

bool TWebUserRoutines::HasPassword(TbuDBConnection *AConnection, qint64 AWwwUserId)
{
    return AConnection->Select(u"select bvx_www_user_has_password(:1) from dual"_qs, QVariantList{AWwwUserId}).toBool();
}

QString TWebUserRoutines::ResetPasswordDigest(TbuDBConnection *AConnection)
{
    return AConnection->Select(u"select www_reset_password_digest() from dual"_qs, QVariantList{}).toString();
}

void TWebUserRoutines::ResetPasswordsToResetValue(TbuDBConnection *AConnection, TWWWResetKind AKind, qint64 AId)
{
    // The null in place of the password selects the reset value kept in the database.
    AConnection->Select(u"select bvx_www_user_reset_passwords(:1, :2, null) from dual"_qs,
                        QVariantList{ResetKindCode(AKind), AId});
}
