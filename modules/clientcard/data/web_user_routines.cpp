// The database side of the web self-care logins (see the header).
#include "clientcard/data/web_user_routines.h"

#include "base/db_connection.h"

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
    return u"coalesce(w.client_id, w.contract_id, w.service_group_id, w.wire_id) is not null"_qs;
}

void TWebUserRoutines::ResetPasswords(TbuDBConnection *AConnection, TWWWResetKind AKind, qint64 AId,
                                      const QString &APassword)
{
    const char *where = AKind == wrkSrvGroupWires
                            ? "wire_id in (select wire_id from client_wires where service_group_id = :2)"
                        : AKind == wrkContract ? "contract_id = :2"
                                               : "service_group_id = :2";
    // The digest is computed in the same statement.
    AConnection->Execute(QStringLiteral("update www_users set password = brovix_md5(:1), plain_password = null "
                                        "where ")
                             + QString::fromLatin1(where),
                         QVariantList{APassword, AId}, {});
}
