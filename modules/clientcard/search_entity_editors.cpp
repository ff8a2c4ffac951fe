#include "clientcard/search_entity_editors.h"

#include "clientcard/contracts_list_routines.h"

#include "parameters/entity_search_frame.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"

#include <memory>

namespace {

// The entity fetched from the database into an edit copy of the program's container, so the card
// works on what the database holds, not on the search's row.
struct TEditCopy
{
    std::unique_ptr<TbuDataContainer> Container;
    TbuRecord Record = nullptr;
};

TEditCopy Fetch(const char *Name, qint64 Id)
{
    TEditCopy out;
    TbuDatabase *db = CurrentDatabase();
    TbuDataContainer *src = db ? db->FindContainer(QString::fromLatin1(Name)) : nullptr;
    if (!src)
        throw EbvxException(QStringLiteral("Нет описания данных %1").arg(QString::fromLatin1(Name)));
    out.Container = src->CreateClone(QString(), QStringLiteral("_search_edit"), {}, QString());
    if (!out.Container->SQLFindRecord(QVariant(Id), out.Record, true))
        out.Record = nullptr;
    return out;
}

template <class R>
void Register(TSelectClientEntity Kind, const char *Name)
{
    TframeSearchClientEntity::TEntityEditor &ed = TframeSearchClientEntity::EntityEditor(Kind);
    const QString object = QString::fromLatin1(Name);
    ed.AllowEdit = [object](qint64) {
        return R::CardEditor && TbvxPermissions::Allow(object, avEdit, QString(), true);
    };
    ed.Edit = [Name](QWidget *Owner, qint64 Id) {
        TEditCopy c = Fetch(Name, Id);
        return c.Record && R::AllowEdit(c.Container.get(), c.Record) && R::Edit(c.Container.get(), c.Record, Owner);
    };
}

} // namespace

void RegisterSearchEntityEditors()
{
    using E = TSelectClientEntity;
    TframeSearchClientEntity::TEntityEditor &clients = TframeSearchClientEntity::EntityEditor(E::sceClients);
    // The right alone enables the action (tested on every idle pass); the card checks the fetched row.
    clients.AllowEdit = [](qint64) { return TbvxPermissions::Allow(QStringLiteral("clients"), avEdit, QString(), true); };
    clients.Edit = [](QWidget *Owner, qint64 Id) {
        TEditCopy c = Fetch("clients", Id);
        return c.Record && TClientRoutines::AllowEdit(c.Record) && TClientRoutines::Edit(c.Container.get(), c.Record, Owner);
    };
    TframeSearchClientEntity::TEntityEditor &contracts = TframeSearchClientEntity::EntityEditor(E::sceClientContracts);
    contracts.AllowEdit = [](qint64) {
        return TbvxPermissions::Allow(QStringLiteral("client_contracts"), avEdit, QString(), true);
    };
    contracts.Edit = [](QWidget *Owner, qint64 Id) {
        TEditCopy c = Fetch("client_contracts", Id);
        return c.Record && TContractRoutines::AllowEdit(c.Record)
               && TContractRoutines::Edit(c.Container.get(), c.Record, Owner);
    };
    // The cards of groups, services and resources live in other modules: offered once plugged in.
    Register<TServiceGroupRoutines>(E::sceServiceGroups, "service_groups");
    Register<TServiceRoutines>(E::sceServices, "services");
    Register<TClientWireRoutines>(E::sceClientWires, "client_wires");
}
