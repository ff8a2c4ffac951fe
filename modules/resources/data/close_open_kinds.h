#pragma once
// The kinds of objects that are closed, opened or activated together (resources, services,
// service groups, contracts, clients), with what the database calls each of them.

class TbuDataContainer;

enum TCloseOpenKind { cokNone, cokWires, cokServices, cokSrvGroups, cokContracts, cokClients };

struct TKindInfo
{
    const char *Container;  // the session database's container of the kind
    const char *Table;      // per-session table
    const char *Key;        // key field
    const char *Close, *Open;
    const char *Noun;       // in the already-closed warning
    const char *Title;      // of the result window
    const char *TabCaption;
};

const TKindInfo &CloseOpenKindInfo(TCloseOpenKind K);

// The kind of a container by its compatibility with the session database's containers.
TCloseOpenKind CloseOpenKindOf(TbuDataContainer *Container);
