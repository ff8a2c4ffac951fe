#pragma once
// The global parameters the VoIP screens read.

#include <QtGlobal>

class TbuDBConnection;

class TVoipParams
{
public:
    // "31.SERVICE_NAMES": the contract whose web logins are the operator's service names; 0 when
    // empty or 0. A value that is no number throws with the message for the user.
    static qint64 ServiceNamesContract(TbuDBConnection *DB);
};
