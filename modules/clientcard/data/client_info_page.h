#pragma once
// The lower blocks of the HTML client card, without a window: requisites, contacts and
// addresses, and the contracts with their service groups, services and resources, written as
// HTML from what TClientInfoRoutines reads. The card's frame owns one, sets its options and
// asks it for the blocks in the order of the page.
#include "base/html_utils.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

enum TItemType { itNotes, itRequisites, itLinkedClients, itContacts, itContracts, itSrvGroups, itServices, itWires, itClientGroups };
using TItemTypes = quint16;
inline constexpr TItemTypes ItemBit(TItemType T) { return TItemTypes(1u << T); }

class TClientInfoPage
{
public:
    void WriteRequisites(THTMLWriter &W);
    void WriteContacts(THTMLWriter &W);
    void WriteContracts(THTMLWriter &W);

    // The page's colour of a key (the frame's settings).
    std::function<QString(const QString &Key)> Color;

    // The state the frame shares: the client, which blocks are read and shown, and the options.
    qint64 FClientID = 0;
    TItemTypes FLoaded = 0;
    TItemTypes FExpanded = ItemBit(itNotes) | ItemBit(itContacts);
    bool FPrintVersion = false;
    bool FByContracts = true;
    bool FActiveOnly = true;
    bool FHideEmptySW = true;
    bool FShowEmptyClientParams = false;
    bool FShowPeriod = true;
    bool FShowHeaders = false;
    bool FShowTotals = false;

private:
    void WriteAddresses(THTMLWriter &W, bool Physical);
    void LoadServiceData();
    void WriteServiceGroups(THTMLWriter &W, qint64 ContractID);
    void WriteServices(THTMLWriter &W, qint64 GroupID);
    void WriteWires(THTMLWriter &W, qint64 GroupID);

    // Rows read for the client, kept while FLoaded says so: one field-to-text map per row.
    using TCardRow = QHash<QString, QVariant>;
    QList<TCardRow> FContracts, FSrvGroups, FServices, FWires;
};
