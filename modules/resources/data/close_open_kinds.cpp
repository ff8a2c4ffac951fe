// The kinds of objects closed and opened together (see the header).
#include "resources/data/close_open_kinds.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/session.h"

#include <QStringList>

// Maps a kind to its database names and captions, and a container back to its kind. Both
// directions use the one table here: CloseOpenKindOf looks up the container name of a kind through
// CloseOpenKindInfo and compares the containers.
const TKindInfo &CloseOpenKindInfo(TCloseOpenKind K)
{
    static const TKindInfo none{"", "", "", "", "", "", "", ""};
    // The rows must follow the order of TCloseOpenKind without cokNone, as the kind is the index:
    // cokWires is 1 and takes row 0, cokClients is 5 and takes row 4.
    static const TKindInfo kinds[] = {
        {"client_wires1", "wires_open_close_tmp", "wire_id", "close_wires", "open_wires", "ресурсы",
         "Ошибка закрытия/открытия ресурсов", "Ресурсы"},
        {"services1", "services_open_close_tmp", "service_id", "close_services", "open_services", "услуги",
         "Ошибка закрытия/открытия услуг", "Услуги"},
        {"service_groups", "service_group_open_close_tmp", "service_group_id", "close_service_groups",
         "open_service_groups", "услуги или ресурсы", "Ошибка закрытия/открытия групп услуг", "Группы услуг"},
        {"client_contracts", "contract_open_close_tmp", "contract_id", "close_contracts", "open_contracts",
         "услуги или ресурсы", "Ошибка закрытия/открытия договоров", "Договоры"},
        {"clients", "clients_temp", "client_id", "close_clients", "open_clients", "",
         "Ошибка закрытия/открытия клиентов", "Клиенты"},
    };
    return K == cokNone ? none : kinds[int(K) - 1];
}

TCloseOpenKind CloseOpenKindOf(TbuDataContainer *Container)
{
    if (!Container || !CurrentDatabase())
        return cokNone;
    // The first match wins, so this order decides for a container compatible with several kinds.
    for (TCloseOpenKind k : {cokWires, cokServices, cokSrvGroups, cokContracts, cokClients}) {
        // Resources and services are tried under a second container name too; a name the database
        // doesn't find is skipped.
        QStringList names{QString::fromLatin1(CloseOpenKindInfo(k).Container)};
        if (k == cokWires)
            names << u"client_wires"_qs;
        if (k == cokServices)
            names << u"services"_qs;
        for (const QString &n : names)
            if (TbuDataContainer *dm = CurrentDatabase()->FindContainer(n))
                if (Container->RootContainer() == dm->RootContainer() || Container->IsCompatibleWith(dm, false))
                    return k;
    }
    return cokNone;
}
