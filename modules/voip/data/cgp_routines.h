#pragma once
// The CommuniGate Pro comparison in the database: fetching the server's accounts of a period and
// its trunks into the compared snapshot, and reading the comparison rows, each computed at once.

#include "voip/data/cgp_compare.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

class TbuDBConnection;

// One column of a comparison grid: the view's field, its caption and hint; Secret columns show
// only a mask.
struct TCgpColumn
{
    QString Field, Caption, Hint;
    bool Secret = false;
};

struct TCgpAccountView
{
    TCgpAccountRow Cmp;
    QStringList Cells; // by CgpAccountColumns()
    qint64 ClientId = 0, ContractId = 0, ServiceGroupId = 0, SipWireId = 0, PhoneWireId = 0;
};

struct TCgpTrunkView
{
    TCgpTrunkRow Cmp;
    QStringList Cells; // by CgpTrunkColumns()
};

struct TCgpAccountsFilter
{
    QDateTime From, To; // invalid: open
    bool ShowFree = false, ShowRejected = false;
};

class TCgpRoutines
{
public:
    static const QList<TCgpColumn> &AccountColumns();
    static const QList<TCgpColumn> &TrunkColumns();
    // Copies what the server holds for the period (trunks: in full) into the snapshot; commits.
    static void FetchAccounts(TbuDBConnection *DB, const QDateTime &From, const QDateTime &To);
    static void FetchTrunks(TbuDBConnection *DB);
    static QList<TCgpAccountView> Accounts(TbuDBConnection *DB, const TCgpAccountsFilter &Filter);
    static QList<TCgpTrunkView> Trunks(TbuDBConnection *DB);
};
