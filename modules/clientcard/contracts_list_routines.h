#pragma once
// The actions on a client's objects that the contracts list, the panes under it and the entity
// search call: one class of class functions per kind of object (contracts, service groups,
// services, resources, clients). Each action is a pair: an Allow test that enables it and the
// action, which returns whether the caller must refresh (or the new record).
//
// Every action that writes ends with its own commit or rollback, and a container shows only
// what the database holds afterwards. An action whose dialog is built elsewhere is offered only
// once that dialog's class is registered by name (ui/class_registry.h).

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "ui/common_types.h"

#include "clientcard/data/client_objects.h"
#include "clientcard/data/contract_data.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;

// Whether a dialog or card of another part of the program is there to be shown.
bool IsClassAvailable(const char *ClassName);

// Whether the data module uses the payment scheme.
bool ClientObjectsUsingPaymentScheme();

class TContractRoutines
{
public:
    TContractRoutines() = delete;

    static bool AllowNew(qint64 ClientId);
    // The card's record reselected from the database, or nil on Cancel.
    static TbuRecord New(qint64 ClientId, TbuDataContainer *Container, QWidget *Owner = nullptr);
    static bool AllowNewSubContr(TbuDataContainer *Container, TbuRecord Current);
    static TbuRecord NewSubContr(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static bool AllowEdit(TbuRecord Current);
    static bool Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static bool AllowDelete(const TRecordList &List);
    // Deletes the listed contracts with what they own in one transaction; the container loses
    // them only after the commit.
    static bool Delete(TbuDataContainer *Container, const TRecordList &List, TbuDataContainer *ServiceGroups,
                       QWidget *Owner = nullptr);
    // The payment plans and document entries of a level (client group, client, contract,
    // service group; 0 for none): windows of the documents module, which plugs them in.
    using TLevelWindowHook = std::function<void(QWidget *Owner, qint64 ClientGroupId, qint64 ClientId, qint64 ContractId,
                                                qint64 ServiceGroupId)>;
    static TLevelWindowHook ShowPayPlansHook, ShowEntryGroupsHook;
    static bool AllowPayPlans(TbuRecord Current);
    static bool AllowEntryGroups(TbuRecord Current);
    static void PayPlans(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static void EntryGroups(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static bool AllowCloseOpen(const TRecordList &List);
    static bool CloseOpen(TbuDataContainer *Container, const TRecordList &List, TDateTime Date, TDateTime ByDate,
                          bool CanChangeRecordList, TCloseResAction Action, QWidget *Owner = nullptr);
    static bool AllowWWWResetPassword(TbuRecord Current);
    static void WWWResetPassword(TbuDataContainer *Container, TbuRecord Current);
    // The renewal belongs to an installation: offered only where the procedure
    // "ix31_renew_contracts" exists.
    static bool RenewVisible();
    static bool AllowRenew(TbuDataContainer *Container, const TRecordList &List);
    // Asks the renewal parameters of the one listed contract, writes them to the session's
    // i031_renew_cntr_params and runs the renewal procedure, committing once; NewContractId is
    // the contract the procedure made. False on Cancel; a failure rolls everything back and
    // raises, as does a procedure that made no contract.
    static bool Renew(TbuDataContainer *Container, const TRecordList &List, qint64 &NewContractId,
                      QWidget *Owner = nullptr);
    // The editor of the renewal parameters (the record editor unless replaced by tests): the
    // container is in user insert; true when the record was posted.
    static inline std::function<bool(QWidget *Owner, TbuDataContainer *Params)> RenewParamsEditor;
    static bool AllowArch() { return false; }
    static bool AllowRestore() { return false; }
    static bool AllowMove() { return false; }
    static bool AllowCopy() { return false; }
};

// The copy dialog ("TfrmCopySrvGroup", a TBaseForm found by class name). Until it has an interface
// of its own it is set up and read through Qt properties: in "Mode" ("smClient" or "smContract")
// and "SelectedID"; out, after OK, "SelectedID", "CloseServices", "MoveResources", "CloseDate"
// (QDate, invalid for none), "MoveCDRS", "OnlyActiveSrv", "CheckExists", "SrvGroupSuffix",
// "Options", "LoginSuffix" and "LoginSuffixW". False unless OK.
bool AskCopyOptions(QWidget *Owner, bool ClientMode, qint64 Preselected, TData &Data);

class TServiceGroupRoutines
{
public:
    TServiceGroupRoutines() = delete;

    static bool AllowNew(TbuDataContainer *Container, qint64 ContractId);
    static bool AllowEdit(TbuDataContainer *Container, TbuRecord Current);
    // The card of the current record, edited: true when the user saved it. The card is another
    // module's, plugged in by it (CardEditor); without one nothing is edited.
    static bool Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static inline std::function<bool(QWidget *Owner, TbuDataContainer *Container, TbuRecord Current)> CardEditor;
    static bool AllowDelete(TbuDataContainer *Container, const TRecordList &List);
    // Deletes the groups the rights and the user let go, in one transaction; the container
    // loses them after the commit.
    static bool Delete(TbuDataContainer *Container, const TRecordList &List, TbuDataContainer *Services,
                       TbuDataContainer *Wires, QWidget *Owner = nullptr);
    static bool AllowCopy(TbuDataContainer *Container, TbuRecord Current, TbuDataContainer *Services);
    // Copies the current group to the contract chosen in the copy dialog (preset: its own).
    static bool Copy(TbuDataContainer *Container, TbuRecord Current, qint64 CurrentContractId,
                     QWidget *Owner = nullptr);
    // A subscription is offered where the database has its procedure ("apply_abon_pkg").
    static bool ApplyAbonementVisible();
    static bool ApplyAbonementEnabled(TbuDataContainer *Container, TbuRecord Current);
    // The subscription dialog of the current group (another module's, plugged in as
    // AbonementDialog): true when it applied one.
    static bool ApplyAbonement(QWidget *Owner, TbuDataContainer *Container, TbuRecord Current);
    static inline std::function<bool(QWidget *Owner, qint64 ServiceGroupId)> AbonementDialog;
    // The resets of the web logins of the current group, and of those of its resources.
    static bool AllowWWWResetPassword(TbuRecord Current);
    static void WWWResetPassword(TbuDataContainer *Container, TbuRecord Current);
    static bool AllowWWWResetWiresPassword(TbuRecord Current);
    static void WWWResetWiresPassword(TbuDataContainer *Container, TbuRecord Current);
    static bool AllowArch() { return false; }
    static bool AllowRestore() { return false; }
};

class TServiceRoutines
{
public:
    TServiceRoutines() = delete;

    static bool AllowEdit(TbuDataContainer *Container, TbuRecord Current);
    // The card of the current record, edited: true when the user saved it. The card is another
    // module's, plugged in by it (CardEditor); without one nothing is edited.
    static bool Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static inline std::function<bool(QWidget *Owner, TbuDataContainer *Container, TbuRecord Current)> CardEditor;
    static bool AllowDelete(TbuDataContainer *Container, const TRecordList &List);
    // The deletion waits uncommitted for the re-billing check: confirmed it commits and the
    // container loses the rows; cancelled it rolls back and the rows stay.
    static bool Delete(TbuDataContainer *Container, const TRecordList &List, QWidget *Owner = nullptr);
    // The re-billing check of the deleted services, set by the program; true: commit. Without
    // it a deletion is rolled back.
    static inline std::function<bool(QWidget *Owner)> CheckClosedServices;
    // The distinct service classes of the selected services charged by traffic, in order.
    static QString CallsClasses(TbuDataContainer *Container, const TRecordList &List);
    static bool AllowCalls(TbuDataContainer *Container, const TRecordList &List);
};

class TClientWireRoutines
{
public:
    TClientWireRoutines() = delete;

    static bool AllowEdit(TbuDataContainer *Container, TbuRecord Current);
    // The card of the current record, edited: true when the user saved it. The card is another
    // module's, plugged in by it (CardEditor); without one nothing is edited.
    static bool Edit(TbuDataContainer *Container, TbuRecord Current, QWidget *Owner = nullptr);
    static inline std::function<bool(QWidget *Owner, TbuDataContainer *Container, TbuRecord Current)> CardEditor;
    static bool AllowFree(TbuDataContainer *Container, const TRecordList &List);
    // Returns the resources to the free list after the questions on usage records and
    // dependents; any Cancel frees nothing.
    static bool Free(TbuDataContainer *Container, const TRecordList &List, QWidget *Owner = nullptr);
    static bool AllowDelete(TbuDataContainer *Container, const TRecordList &List);
    static bool Delete(TbuDataContainer *, const TRecordList &) { return false; }
    static bool AllowMove(TbuDataContainer *, const TRecordList &) { return false; }
    static bool UseTime();
    // The begin and end fields of the resource containers become date-time fields when resource
    // periods carry a time of day (UseTime), date fields otherwise; a missing container or field
    // is skipped. Run after every connect.
    static void CheckUseTime();
};

// The cascade archive of rows with everything that depends on them and the restore of the
// archive operations of a kind, for the lists of a client's objects; the group operations
// module plugs them in (without it the lists offer neither). Table is the table the rows go
// from; its name in upper case is the kind of the operation ("CLIENT_CONTRACTS").
class TArchiveRoutines
{
public:
    TArchiveRoutines() = delete;

    // True when the archive ran (the caller refreshes).
    static inline std::function<bool(QWidget *Owner, const QString &Table, const QString &KeyField,
                                     const QList<qint64> &Ids, const QString &Caption, const QString &Remark)>
        ArchiveHook;
    // True when an operation was restored.
    static inline std::function<bool(QWidget *Owner, const QString &OperationType)> RestoreHook;

    // Plugged in: the actions are shown.
    static bool ArchiveOffered() { return bool(ArchiveHook); }
    static bool RestoreOffered() { return bool(RestoreHook); }
    // Rows chosen, the right to archive ("archive", delete) and to delete the table's rows.
    static bool AllowArchive(const QString &Table, const QList<qint64> &Ids);
    // The right to restore ("archive", create).
    static bool AllowRestore();
    static bool Archive(QWidget *Owner, const QString &Table, const QString &KeyField, const QList<qint64> &Ids,
                        const QString &Caption, const QString &Remark);
    static bool Restore(QWidget *Owner, const QString &Table);
    // The non-null values of an id field of the listed records, in list order.
    static QList<qint64> Ids(TbuDataContainer *Container, const TRecordList &List, const QString &Field);
    // The texts of a field of the listed records, ", " between: the remark proposed.
    static QString Names(TbuDataContainer *Container, const TRecordList &List, const QString &Field);
};

class TClientRoutines
{
public:
    TClientRoutines() = delete;

    // Whether archive actions exist for clients; read once per connection object.
    static bool AllowArch();
    static bool AllowEdit(TbuRecord Current);
    static bool Edit(TbuDataContainer *Clients, TbuRecord Current, QWidget *Owner = nullptr);
    static bool AllowCloseOpen(const TRecordList &List);
    // After an edit: offers to close (or reopen) all the client owns when the edit closed (or
    // reopened) the client. True when a close and open dialog was confirmed.
    static bool CheckClose(TbuDataContainer *Clients, TbuRecord Record, TDateTime OldEndDt, qint64 OldStateId,
                           QWidget *Owner = nullptr);
};
