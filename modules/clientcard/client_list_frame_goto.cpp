// The client list's operations for the main window, its extended search by dates and its go-to by an
// object's code (see client_list_frame.h).
#include "clientcard/client_list_frame.h"

#include "clientcard/client_info_frame.h"
#include "clientcard/data/client_list_routines.h"
#include "clientcard/ext_search_dialog.h"
#include "clientcard/data/goto_object.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/features.h"
#include "session/permissions.h"
#include "base/db_metainfo.h"
#include "ui/class_registry.h"
#include "ui/colors.h"
#include "ui/image_list.h"
#include "ui/data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// ---- operations of the main window ----

void TframeClientList::SetSearchFlags(const QString &Flags)
{
    QStringList codes;
    // Codes are separated by commas, and blanks around or between them are dropped: "C, ,S" yields
    // "C" and "S".
    for (const QString &t : Flags.split(u','))
        if (!t.trimmed().isEmpty())
            codes << t.trimmed();
    // A list without a single code leaves the ticked kinds as they are, because this return stands
    // before the unticking.
    if (codes.isEmpty())
        return;
    for (TbvxAction *a : FKindActions)
        a->setChecked(false);
    // A code that SearchKindByObjCode does not know is passed over. A list of unknown codes
    // therefore ends with no kind ticked.
    for (const QString &c : codes) {
        TbvxSearchFlags kind;
        if (SearchKindByObjCode(c, kind))
            KindAction(kind)->setChecked(true);
    }
}

void TframeClientList::SetGotoObjFlag(const QString &Obj)
{
    // Adds one kind to those already ticked, where SetSearchFlags replaces the whole choice. An
    // unknown code changes nothing.
    TbvxSearchFlags kind;
    if (SearchKindByObjCode(Obj, kind))
        KindAction(kind)->setChecked(true);
}

void TframeClientList::SetSearchStr(const QString &Text)
{
    edSearch->setEditText(Text);
    acDoSearch->Execute();
}

// Looks the client up in the loaded rows, reads it from the database when it is missing there or
// when Force asks for it, and rebuilds the tree around the found row. A client that is still
// missing after the read raises an exception, before the tree or the callbacks are touched.
void TframeClientList::GoToClient(qint64 ClientID, bool Force)
{
    TbuRecord found = nullptr;
    // The client's own row (tbl "C") is preferred. Failing that, any row carrying the client's id
    // will do, so a client known here through its objects alone is found as well.
    const auto locate = [&] {
        const QVariantList key{QVariant(QStringLiteral("C")), QVariant::fromValue<qlonglong>(ClientID)};
        return FtbSearch->Locate(QStringLiteral("tbl;client_id"), TbuValues(key.data(), size_t(key.size())), found)
               || FtbSearch->Locate(FflClientID, QVariant::fromValue<qlonglong>(ClientID), found);
    };
    // With Force the condition is settled before locate runs, so found is still nil here and the
    // row is read even when it is already loaded.
    if (Force || !locate()) {
        std::unique_ptr<TbuDBRecords> rows = TClientListRoutines::ClientRow(ClientID);
        FtbSearch->SQLFillContainer(rows.get(), sqoAppend | sqoCheckPrimary);
        rows.reset();
        // This second lookup is needed in both cases: after a failed first one, and with Force,
        // where it is the first to fill found for RebuildTree.
        if (!locate())
            throw EbvxException(QStringLiteral("Клиент с кодом %1 не найден в БД!").arg(ClientID));
    }
    if (Force) {
        if (OnClickOrDblClickRecord)
            OnClickOrDblClickRecord(nullptr, false);
        if (OnClickOrDblClick)
            OnClickOrDblClick(0, false);
    }
    // The target of a go-to is shown whatever the client filters say.
    FLocateClientID = ClientID;
    RebuildTree(found, !Force);
    // Zero ends the exemption from the client filters, so it covers this one rebuild and not the
    // next search.
    FLocateClientID = 0;
    if (Force) {
        FClientID = -1;
        FlushChange();
    }
}

QString TframeClientList::ClientName()
{
    // The focused node may be an object, so the climb to its client node comes first. With nothing
    // focused, nil passes through both calls and the name is empty.
    PVirtualNode node = FprSearch->ClientNodeOf(vstSearch->FocusedNode());
    TbuRecord r = FprSearch->NodeRecord(node);
    return r ? ClientDisplay(r) : QString();
}

// The names are read from the database on first need and then kept in the row's wire_name field,
// so asking again for the same row costs no query.
QString TframeClientList::WireName()
{
    PVirtualNode node = FprSearch->ClientNodeOf(vstSearch->FocusedNode());
    TbuRecord r = FprSearch->NodeRecord(node);
    if (!r)
        return QString();
    TbuField *wireName = FtbSearch->FieldByName(u"wire_name");
    if (wireName->AsString(r).isEmpty()) {
        const QVariant v = TClientListRoutines::WireNames(FflClientID->AsInt64(r));
        const QString s = v.isNull() ? QString() : v.toString();
        // A dash marks a client without wires. An empty text would look like "not read yet" and
        // repeat the query on each call: the first call stores "-", the second finds the field
        // filled and returns it at once.
        wireName->SetAsString(r, s.isEmpty() ? QStringLiteral("-") : s);
    }
    return wireName->AsString(r);
}

bool TframeClientList::GetClientList(QList<qint64> *ClientIDList)
{
    if (!ClientIDList)
        return false;
    // Whatever the caller's list held is dropped. It then receives one id for each row of the
    // client set, in the order of that set.
    ClientIDList->clear();
    for (TbuRecord r : FrsClients)
        ClientIDList->append(FflClientID->AsInt64(r));
    return false;
}

void TframeClientList::RefreshList()
{
    // The chosen group is remembered by id before the refill, because its position in the combo
    // may differ afterwards.
    const qint64 group = ComboId(cbGroups);
    FillCombo(cbGroups, QStringLiteral(" ( Все группы )"), TClientListRoutines::fkGroups);
    const int at = cbGroups->findData(QVariant::fromValue<qlonglong>(group));
    // findData gives -1 when the group no longer exists, and the choice then falls back to the
    // first entry, "all groups".
    cbGroups->setCurrentIndex(at < 0 ? 0 : at);
    if (DataLoaded())
        RunSearch(NotClearOptions());
}

void TframeClientList::Clear()
{
    // The nodes hold bare pointers to rows, so the tree is emptied first, then the record sets,
    // and the table that owns the rows last.
    FprSearch->Clear();
    FrsClients.clear();
    FrsOther.clear();
    if (FtbSearch)
        FtbSearch->Clear();
    if (OnAfterSearch)
        OnAfterSearch();
}

void TframeClientList::OnEditClientOuter(QObject *)
{
    // No climb to the client node is needed: the client id is read from the focused row itself, be
    // it a client or an object.
    TbuRecord r = FprSearch->NodeRecord(vstSearch->FocusedNode());
    if (!r)
        return;
    TbuDataContainer *clients = DM->Database()->FindContainer(QStringLiteral("clients"));
    TbuRecord found = nullptr;
    if (clients)
        clients->SQLFindRecord(QVariant::fromValue<qlonglong>(FflClientID->AsInt64(r)), found, true);
}

// ---- the extended search by dates ----

void TframeClientList::ExtSearch()
{
    TfrmExtSearch dlg(this);
    if (dlg.ShowModal() != mrOk)
        return;
    RunExtSearch(dlg);
}

void TframeClientList::RunExtSearch(const TfrmExtSearch &Dlg)
{
    // Filled by ExtSearchQuery and then handed on by address, so it has to live until
    // LoadSearchResult returns.
    TbuBindVariables binds;
    const QString query = ExtSearchQuery(Dlg.ByContracts(), Dlg.ByServices(), Dlg.ByWires(), Dlg.ResourceCloseAction(),
                                         Dlg.DateFr(), Dlg.DateTo(), MakeEnvironment().ViewPinCodes, &binds,
                                         ExtSearchRowLimit);
    // An empty query leaves the previous result on the screen.
    if (query.isEmpty())
        return;
    LoadSearchResult(QString(), query, {}, &binds);
    UpdateNeedHighLight();
    // A result exactly as long as the limit cannot be told from a cut one, hence >=: with a limit
    // of 500, 500 rows bring the message and 499 do not. A limit of 0 never brings it.
    if (ExtSearchRowLimit > 0 && FtbSearch->Records()->Count() >= ExtSearchRowLimit)
        MsgInfo(this, QStringLiteral("Показаны первые %1 найденных объектов: уточните период поиска.").arg(ExtSearchRowLimit));
    if (OnAfterSearch)
        OnAfterSearch();
}

// ---- the go-to by object code ----

void TframeClientList::GoToObj(const TGoToRec &gotorec)
{
    TGoToObjRec rec;
    if (DecodeGoToRec(gotorec, rec))
        LocateGoToObj(rec, false);
}

// Works in two passes at most. The first walks the tree that is already there; if that fails, a
// database search adds rows and the method calls itself with SecondPass set, which ends the
// recursion. Rec is changed on the way: its filters flag is set and gtfReselect is removed.
bool TframeClientList::LocateGoToObj(TGoToObjRec &Rec, bool SecondPass)
{
    TWaitCursorGuard busy;
    if (!Rec.flags.testFlag(gtfReselect)) {
        const QString pattern = GoToLocalPattern(Rec.Id, Rec.flags.testFlag(gtfStrict));
        const QChar code = SearchKindInfo(Rec.Obj).RowCode;
        // Any Spec other than an id or a code is matched against the name.
        TbuField *key = Rec.Spec == oisId ? FflId : Rec.Spec == oisCode ? FtbSearch->FieldByName(u"code") : FflName;
        PVirtualNode found = nullptr;
        vstSearch->BeginUpdate();
        // The walk stops at the first match in tree order, so of several objects that fit, the
        // topmost wins.
        for (PVirtualNode n = vstSearch->GetFirst(); n && !found; n = vstSearch->GetNext(n)) {
            TbuRecord r = FprSearch->NodeRecord(n);
            if (!r)
                continue;
            if (Rec.Obj == sfClient) {
                // A client node may show another row of its client: its client row is the key.
                if (!FprSearch->IsClientNode(n))
                    continue;
                const QVariantList k{QVariant(QStringLiteral("C")), QVariant::fromValue<qlonglong>(FflClientID->AsInt64(r))};
                // Locate puts the client row into r, and the key below is then read from it. A
                // node whose client has no such row is skipped.
                if (!FtbSearch->Locate(QStringLiteral("tbl;client_id"), TbuValues(k.data(), size_t(k.size())), r))
                    continue;
            } else if (FprSearch->IsClientNode(n) || FflType->AsChar(r) != code)
                continue;
            // An empty Id takes the first node of the wanted kind.
            if (Rec.Id.isEmpty() || GoToLocalMatch(pattern, key->AsString(r)))
                found = n;
        }
        vstSearch->EndUpdate();
        if (found) {
            vstSearch->ClearSelection();
            vstSearch->SetFocusedNode(found);
            vstSearch->SetSelected(found, true);
            vstSearch->ScrollIntoView(found, true);
            if (Rec.flags.testFlag(gtfDblClick))
                TreeDblClick();
            else
                FlushChange();
            return true;
        }
    }
    if (SecondPass)
        return false;
    Rec.clearFilters = true;
    RunGoToSearch(Rec, TSQLQueryOptions(sqoAppend | sqoCheckPrimary));
    // Left set, this flag would make the second pass skip the tree walk and report failure even
    // though the rows have just been loaded.
    Rec.flags &= ~TbvxGoToFlags(gtfReselect);
    return LocateGoToObj(Rec, true);
}

void TframeClientList::RunGoToSearch(const TGoToObjRec &Rec, TSQLQueryOptions FillOptions)
{
    if (!DataLoaded())
        return;
    const QString id = Rec.Id.trimmed();
    if (Rec.Obj == sfClient && Rec.Spec == oisId) {
        // The target passes the client filter of the result.
        bool ok = false;
        // Text that is not a whole number sets 0, meaning no exempted client: "42" gives 42, "4a"
        // gives 0.
        const qint64 v = id.toLongLong(&ok);
        FLocateClientID = ok ? v : 0;
    }
    FInSearch = true;
    const int offset = vstSearch->OffsetY();
    // Declared ahead of the returns below, so the scroll offset and both fields are put back on
    // each of them, and on an exception too.
    auto restore = qScopeGuard([this, offset] {
        vstSearch->SetOffsetY(offset);
        FInSearch = false;
        FLocateClientID = 0;
    });
    if (id.isEmpty())
        return;
    if (Rec.clearFilters) {
        // cbKnownBuilding is not in this list, so its choice still goes into the query.
        for (QComboBox *c : {cbGroups, cbCompany, cbClientState, cbClientType})
            if (c->count() > 0)
                c->setCurrentIndex(0);
        FClientGroupID = 0;
    }
    // The search line shows the text of a go-to by name. For a go-to by id or code it is emptied,
    // so no old text stays beside the new result.
    edSearch->setEditText(Rec.Spec == oisName || Rec.Spec == oisNone ? id : QString());
    TGoToFilters f;
    f.ClientGroupId = ComboId(cbGroups);
    // isHidden tells whether the combo itself was hidden, while isVisible would also be false as
    // long as the frame is not on screen.
    f.GroupFilterItem = !cbGroupFilter->isHidden() ? cbGroupFilter->currentIndex() : -1;
    f.CompanyInfoId = ComboId(cbCompany);
    f.CompanyVisible = !cbCompany->isHidden();
    f.ClientStateId = ComboId(cbClientState);
    f.ClientStateVisible = !cbClientState->isHidden();
    f.ClientTypeId = ComboId(cbClientType);
    f.ClientTypeVisible = !cbClientType->isHidden();
    f.KnownBuildingId = ComboId(cbKnownBuilding);
    f.KnownBuildingVisible = !cbKnownBuilding->isHidden();
    TGoToQuery q;
    if (!BuildGoToQuery(Rec, MakeEnvironment(), f, q))
        return;
    // The bind variables belong to q, which therefore has to outlive this call.
    LoadSearchResult(q.TempQuery, q.Query, FillOptions, q.Binds.BindVariables());
    if (PVirtualNode sel = vstSearch->GetFirstSelected())
        vstSearch->ScrollIntoView(sel, false);
    UpdateNeedHighLight();
    if (OnAfterSearch)
        OnAfterSearch();
}

void RegisterClientSearchClasses()
{
    TbvxClassRegistry::Register<TframeClientList>(QStringLiteral("TframeClientList"));
    TbvxClassRegistry::Register<TframeClientInfo>(QStringLiteral("TframeClientInfo"));
}
