#pragma once
// What TBrovix3Connection adds to the connect: the server's connection check at login and every
// hour, the login check of the user, the application and the database, and the marking of the
// containers whose objects the schema lacks.

#include "session/session.h"

class TSessionServerCheck
{
public:
    TSessionServerCheck(TBrovix3Connection &Q, TBrovixConnectionPrivate &D) : q(Q), d(D) {}

    void Connect();
    void Disconnect();
    void CheckConnect(TbuDBConnection *ADB, TConnectResult &AConnResult);
    void RegisterPeriodicCheck();
    void UnregisterPeriodicCheck();
    void CheckObjectsExists();
    void DoCheckConnectionPeriodic(TbuDBConnection *Sender);
    void ServerCheck(TbuDBConnection *ADB, int &Code, QString &Msg);
    void EndProgram();

    quint32 FChkCnnctLastTick = 0;
    QString FChkCnnctLastMsg;

private:
    TBrovix3Connection &q;
    TBrovixConnectionPrivate &d;
};
