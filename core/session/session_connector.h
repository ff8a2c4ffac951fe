#pragma once
// The session's connection: which connection string a connect starts from and where a good one
// is saved, the connect with its retries and its check, the reconnect, the throw-away test
// connection and the keep-alive idle procedure.

#include "session/session.h"

class TSessionConnector
{
public:
    explicit TSessionConnector(TBrovixConnectionPrivate &D) : d(D) {}

    QString ParamValue(const QString &Name) const;
    void SetParamValue(const QString &Name, const QString &Value);
    void SetKeepConnection(quint32 Seconds);

    QString ChooseConnectionString();
    void SaveConnectionString(const QString &ConnStr);
    QStringList ChildConnectionArguments() const;
    void PasswordChanged(const QString &Password, TbuDBConnection *ADB);
    void ResetRules();
    void SetConnection(std::unique_ptr<TbuDBConnection> ADB, const QString &AConnStr, TConnectResult AResult);

    void Connect();
    TConnectResult ConnectWithString(const QString &ConnStr);
    void Disconnect();
    bool Connected() const;
    bool CheckConnected();
    void RefreshUserInfo();
    TConnectResult DoConnect(const QString &ConnStr, bool CheckConnect);
    bool TestConnection(const QString &Mode, const QString &Database, const QString &User, const QString &Password);
    TConnectResult CustomConnect(const QString &Mode, const QString &Database, const QString &User,
                                 const QString &Password, bool CheckConnect);
    bool IsSuperUser() const;
    void Reconnect();
    void DoKeepAlive(TbuDBConnection *Sender);

private:
    TBrovixConnectionPrivate &d;
};
