// The one place that names the implementations of TbuDBConnection.

#include "base/db_connection.h"
#include "base/ora_connection.h"

std::unique_ptr<TbuDBConnection> CreateDBConnection(const QString &)
{
    return std::make_unique<TbvxOraConnection>();
}

std::unique_ptr<TbuDBConnection> OpenConnectionLike(const TbuDBConnection &Session)
{
    std::unique_ptr<TbuDBConnection> db = CreateDBConnection(Session.Mode());
    db->SetLoginPrompt(lmNone);
    db->SetParams(Session.Params());
    db->SetParamValue(QStringLiteral("retry_count"), QStringLiteral("1"));
    db->SetDatabase(Session.Database());
    db->SetUser(Session.User());
    db->SetPassword(Session.Password());
    db->Connect();
    if (!db->Connected())
        throw EDBError(QStringLiteral("Нет соединения с сервером"), TDBErrorKind::ConnectionLost, 0);
    // The same rights as the session: a login that lands on another user is not used.
    if (db->SessionUser().compare(Session.SessionUser(), Qt::CaseInsensitive) != 0) {
        db->Disconnect();
        throw EDBError(QStringLiteral("Соединение открыто не под пользователем сеанса"), TDBErrorKind::Client, 0);
    }
    return db;
}
