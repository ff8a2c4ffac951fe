// The zones manager's actions: zones added, deleted and copied, links made, re-dated, moved and
// removed, codes added, edited and deleted, and the calls that open the manager (see zpc_man.h).
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
#include "zones/zone_schemes_dlg.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man_shared.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/data_module.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <map>

using namespace zpc_detail;

void TfrmZPCMan::AddZone()
{
    // Parent id 0 stands for a root zone; AddChildZone passes the current row's id instead.
    NewZone(0);
}

void TfrmZPCMan::AddChildZone()
{
    // With no current zone there is no parent, so nothing opens; falling through to 0 here would
    // create a root zone instead.
    if (const qint64 parent = CurrentMasterId(); parent > 0)
        NewZone(parent);
}

// Both add actions end here. The card gets zone id 0 for a new zone, the chosen scheme and the
// parent, and saves on its own, so unlike the link actions this one does not go through Settle.
// Without a chosen scheme it returns silently.
void TfrmZPCMan::NewZone(qint64 AParentId)
{
    if (!cmbZoneGroup || cmbZoneGroup->currentIndex() < 0)
        return;
    // A new zone has no codes yet: its save marks nothing, the card commits it.
    TfrmZone card(DB(), 0, cmbZoneGroup->currentData().toLongLong(), AParentId, this);
    // The window's own hooks go on to the card, so whoever answers this window's dialogs and takes
    // its errors does so for the card's as well.
    card.Hands = TZoneCardHands{OnDialog, nullptr, OnError};
    if (!Exec(&card))
        return;
    // The reload has to come first: GoToId finds listed rows only, and the new zone is not in the
    // tree until then. The card is closed by now but still in scope, so its id and mark count can
    // be read.
    RefreshMaster();
    GoToId(card.Card().Id);
    Report(u"Зона добавлена"_qs, card.Marked());
}

QList<qint64> TfrmZPCMan::SelectedMasterIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvMaster->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    // With no row selected the current one stands in, so an action still works after mere keyboard
    // movement. An empty list therefore means there is neither a selection nor a current row, and
    // callers test for that.
    if (ids.isEmpty() && CurrentMasterId() > 0)
        ids << CurrentMasterId();
    return ids;
}

// Deletion passes up to three gates before anything is written: the general confirmation, a second
// question when unselected sub-zones would go too, and the refusal when tariff plans use a zone of
// the set. The subtree list computed once here serves the plan check and the delete alike, so both
// see the same zones.
void TfrmZPCMan::DeleteZone()
{
    const QList<qint64> selected = SelectedMasterIds();
    if (FMode != mmZones || selected.isEmpty())
        return;
    if (!ConfirmDeleteName(this, u"выделенные тарифные зоны"_qs))
        return;
    try {
        // The sub-zones go with their parents, shown or not.
        const QList<qint64> ids = TZoneRoutines::ZoneSubtree(DB(), selected);
        // The subtree includes the selected zones themselves, so a larger count means some
        // descendants were not selected. Selecting 2 zones whose subtrees hold 5 asks the
        // question; selecting all 5 does not. The set keeps a repeated id from inflating the
        // selected count.
        if (ids.size() > QSet<qint64>(selected.begin(), selected.end()).size()
            && MsgConfirm(this, u"Не все дочерние зоны выделены, но они тоже будут удалены.\r\nПродолжить?"_qs, MB_OKCANCEL)
                   != IDOK)
            return;
        // Zones that tariff tables use are not deleted: their rows would go or keep a dead zone,
        // and the calls rated by them would change. The plans are named (ten at most).
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QList<TZoneRoutines::TPlanUse> plans;
        try {
            // Eleven are asked for although ten are named: the eleventh tells that there are more.
            // With 10 plans the list has ten lines; with 11 the loop's index 10 adds the "..."
            // line instead of a name.
            plans = TZoneRoutines::PlansUsingZones(DB(), ids, 11);
        } catch (...) {
            // Override cursors stack in Qt, so the one set above must be taken off on this path
            // too, or the wait cursor would stay. The rethrow leaves the reporting to the outer
            // handler.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        // Any use at all blocks the whole deletion, including the zones of the selection that no
        // plan uses.
        if (!plans.isEmpty()) {
            QString list;
            for (int i = 0; i < plans.size(); ++i)
                list += i < 10 ? QStringLiteral("\r\n  %1 (%2)").arg(plans[i].Name).arg(plans[i].Rows) : u"\r\n  ..."_qs;
            MsgError(this, u"Удаляемые тарифные зоны указана в таблицах тарификации следующих тарифных планов:"_qs + list
                               + u"\r\n\r\nУдаление таблиц тарификации может привести к неверному расчёту стоимости: "
                                 "зоны не удалены. Закройте их датой окончания действия или уберите из таблиц тарификации."_qs);
            lblStatus->setText(u"Зоны не удалены."_qs);
            return;
        }
        // Rows are taken out of the tree one by one instead of reloading it, and only when Settle
        // kept the change; after a rollback the tree still matches the database.
        if (Settle([&] { return TZoneRoutines::DeleteZones(DB(), ids); }, u"Зоны удалены"_qs))
            for (qint64 id : ids)
                for (QTreeWidgetItemIterator it(tvMaster); *it; ++it)
                    if ((*it)->data(0, kIdRole).toLongLong() == id) {
                        // Deleting an item deletes its children as well. If ids hold 7 and its
                        // sub-zone 8, removing 7 takes 8 along, and the later pass for 8 simply
                        // finds nothing. The loop breaks at once and each id starts a new
                        // iterator, so none is used past a deleted item.
                        delete *it;
                        break;
                    }
        RefreshDetail();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::CopyZonesFrom()
{
    // A missing combo box or an empty choice both give 0, which the next check refuses with a
    // beep.
    const qint64 scheme = cmbZoneGroup ? cmbZoneGroup->currentData().toLongLong() : 0;
    if (FMode != mmZones || scheme <= 0) {
        QApplication::beep();
        return;
    }
    TfrmCopyZonesFrom d(DB(), this);
    d.OnError = OnError;
    d.Preload(scheme, ServiceClassChosen());
    // The copy and the re-billing start of what its links marked make one commit.
    d.Settle = [this](const std::function<qint64()> &Run) { return Settle(Run, u"Зоны скопированы"_qs); };
    if (Exec(&d))
        RefreshMaster();
}

// An id of 0 or less matches any row, so a caller names just the side it knows: GoToLinkOf(0, 15)
// takes the first row whose code is 15. When several rows match, the topmost wins.
bool TfrmZPCMan::GoToLinkOf(qint64 AZoneId, qint64 ACodeId)
{
    for (int i = 0; i < tvDetail->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tvDetail->topLevelItem(i);
        if ((AZoneId <= 0 || item->data(0, kZoneRole).toLongLong() == AZoneId)
            && (ACodeId <= 0 || item->data(0, kCodeRole).toLongLong() == ACodeId)) {
            tvDetail->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

bool TfrmZPCMan::GoToZone(qint64 AZoneId)
{
    if (FMode != mmZones)
        return false;
    // The rows already listed are tried first, so the user's search text and filters are given up
    // only when they hide the zone.
    if (GoToId(AZoneId))
        return true;
    // Another scheme, or a search that hides it: its own scheme, the whole tree.
    try {
        const qint64 scheme = TZoneRoutines::SchemeOfZone(DB(), AZoneId);
        edZoneSearch->clear();
        int at = cmbZoneGroup->findData(scheme);
        if (at < 0) {
            // A filter hides the scheme: the scheme's own class, all grids and operators.
            for (const TZoneScheme &z : FSchemes)
                if (z.Id == scheme && !z.ServiceClass.isEmpty() && cmbServiceClass->findData(z.ServiceClass) >= 0)
                    cmbServiceClass->setCurrentIndex(cmbServiceClass->findData(z.ServiceClass));
            // Item 0 is "all". Signals are left on here, unlike in ApplySearchParams, because the
            // scheme list has to be refilled for the wider filters before it is searched a second
            // time.
            for (QComboBox *c : {cmbPhoneCodeGroup, cmbOperator})
                if (c->count() > 0)
                    c->setCurrentIndex(0);
            at = cmbZoneGroup->findData(scheme);
        }
        // Setting a combo box to the index it already has emits no change signal. When the zone's
        // scheme was already chosen and only the search text hid the zone, the explicit reload in
        // the other branch is what brings it back.
        if (at >= 0 && at != cmbZoneGroup->currentIndex())
            cmbZoneGroup->setCurrentIndex(at);
        else
            RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
    // This second try decides the result, also after a reported failure: true only if the zone is
    // now listed.
    return GoToId(AZoneId);
}

// Both ids are needed: the linked row becomes the master row of the other window, and this
// window's master row becomes the link to find there. From zone 4 with code 15 current, the codes
// manager opens on 15 with its link to 4 selected.
void TfrmZPCMan::GoToLinked()
{
    const qint64 zone = CurrentLinkZone(), code = CurrentLinkCode();
    if (zone <= 0 || code <= 0)
        return;
    if (FMode == mmPhoneCodes)
        ShowZPCMan(parentWidget(), mmZones, zone, code);
    else
        ShowZPCMan(parentWidget(), mmPhoneCodes, code, zone);
}

void TfrmZPCMan::LinkCodes()
{
    const qint64 zone = CurrentMasterId();
    if (zone <= 0)
        return;
    TfrmCodeSelector selector(DB(), this);
    // Must be set before the dialog runs, since it limits which codes the selector finds and lets
    // be marked.
    selector.SetLinkZoneId(zone);
    if (!Exec(&selector) || selector.SelectedIds().isEmpty())
        return;
    TfrmLinkPeriod period(this);
    // The proposal starts today and has no end; a null date is an open end.
    period.SetPeriod(QDate::currentDate(), QDate());
    if (!Exec(&period))
        return;
    try {
        // All the codes or none: one transaction for the lot.
        Settle(
            [&] {
                // The lambda returns the sum of the marks of all the links, which Settle needs for
                // the re-billing start. It reads the closed dialogs by reference, which works
                // because they live until this method returns.
                qint64 marked = 0;
                for (qint64 code : selector.SelectedIds())
                    marked += TZoneRoutines::LinkCode(DB(), code, zone, period.Begin(), period.End());
                return marked;
            },
            u"Коды связаны с зоной"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

// The mirror of LinkCodes: one code and many zones, all with the same period and in one
// transaction. The master row stays the same code, so reloading the detail is enough.
void TfrmZPCMan::LinkZones()
{
    const qint64 code = CurrentMasterId();
    if (FMode != mmPhoneCodes || code <= 0)
        return;
    TfrmZonePicker picker(DB(), code, this);
    if (!Exec(&picker) || picker.SelectedIds().isEmpty())
        return;
    TfrmLinkPeriod period(this);
    period.SetPeriod(QDate::currentDate(), QDate());
    if (!Exec(&period))
        return;
    try {
        Settle(
            [&] {
                qint64 marked = 0;
                for (qint64 zone : picker.SelectedIds())
                    marked += TZoneRoutines::LinkCode(DB(), code, zone, period.Begin(), period.End());
                return marked;
            },
            u"Код связан с зонами"_qs);
        RefreshDetail();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

void TfrmZPCMan::EditLinkPeriod()
{
    QList<TZoneLink> links;
    // Rows without a link id are not links and are passed over, so a mixed selection still works.
    for (QTreeWidgetItem *i : tvDetail->selectedItems())
        if (i->data(0, kIdRole).toLongLong() > 0) {
            TZoneLink l;
            l.Id = i->data(0, kIdRole).toLongLong();
            l.ZoneId = i->data(0, kZoneRole).toLongLong();
            l.CodeId = i->data(0, kCodeRole).toLongLong();
            // A row without a date gives a null QDate, which keeps that end of the period open.
            l.Begin = i->data(0, kBeginRole).toDate();
            l.End = i->data(0, kEndRole).toDate();
            links << l;
        }
    if (links.isEmpty())
        return;
    TfrmZPC period(links, this);
    if (!Exec(&period))
        return;
    // Only links whose dates differ come back, so pressing OK without an edit starts no
    // transaction and no re-billing.
    const QList<TZoneLink> changed = period.ChangedLinks();
    if (changed.isEmpty())
        return;
    try {
        // All the links or none.
        Settle(
            [&] {
                qint64 marked = 0;
                for (const TZoneLink &l : changed)
                    marked += TZoneRoutines::SetLinkPeriod(DB(), l.Id, l.Begin, l.End);
                return marked;
            },
            u"Период связи изменён"_qs);
        RefreshDetail();
    } catch (const std::exception &e) {
        RefreshDetail();
        Failed(e);
    }
}

void TfrmZPCMan::MoveCode()
{
    // The move takes the current row, not the selection, so one code is moved at a time.
    const qint64 code = CurrentLinkCode(), zone = CurrentLinkZone();
    if (CurrentLinkId() <= 0 || code <= 0)
        return;
    TfrmMoveCode move(DB(), TZoneRoutines::SchemeOfZone(DB(), zone), zone, this);
    if (!Exec(&move))
        return;
    try {
        Settle(
            [&] {
                // The date is the code's first day in the new zone, and the check box decides
                // whether the tariff rows narrowed to the code follow it. The returned mark count
                // goes on to Settle.
                return TZoneRoutines::MoveCode(DB(), code, zone, move.SelectedZoneId(), move.edDate->date(),
                                               move.chkProcessTPs->isChecked());
            },
            u"Код перенесён"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::Unlink()
{
    QList<qint64> ids;
    // Counts the selected links tied to a service group. With 5 links of which 2 are tied, the
    // first question names 5 and the second 2; with none tied the second is not asked.
    int bound = 0;
    for (QTreeWidgetItem *i : tvDetail->selectedItems())
        if (i->data(0, kIdRole).toLongLong() > 0) {
            ids << i->data(0, kIdRole).toLongLong();
            if (i->data(0, kServiceGroupRole).toLongLong() != 0)
                ++bound;
        }
    if (ids.isEmpty() || MsgConfirm(this, QStringLiteral("Удалить выделенные связи (%1 шт.)?").arg(ids.size()), MB_OKCANCEL) != IDOK)
        return;
    // A link of one service group rates that client's calls: asked once more.
    if (bound > 0
        && MsgConfirm(this,
                      QStringLiteral("Некоторые связи (%1 шт.) привязаны к определённой группе услуг. Продолжить?").arg(bound),
                      MB_OKCANCEL)
               != IDOK)
        return;
    try {
        Settle([&] { return TZoneRoutines::Unlink(DB(), ids); }, u"Связи удалены"_qs);
        RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::DeleteCode()
{
    const QList<qint64> ids = SelectedMasterIds();
    if (FMode != mmPhoneCodes || ids.isEmpty())
        return;
    try {
        // The questions are worded in the shared routine and asked through this callback, which
        // keeps the message box on this window. A false answer ends the action before any change.
        if (!AskDeleteCodes(DB(), ids, [this](const QString &Q) { return MsgConfirm(this, Q, MB_OKCANCEL) == IDOK; }))
            return;
        if (Settle([&] { return TZoneRoutines::DeleteCodes(DB(), ids); }, u"Коды удалены"_qs, kDeleteCodesRebill))
            RefreshMaster();
    } catch (const std::exception &e) {
        Failed(e);
    }
}

// The card runs inside Settle's change function, so its save, the marks and the re-billing start
// stand or fall together. Two flags tell the outcomes apart: saved says whether the user accepted
// the card, kept whether the transaction was committed. The list is reloaded only when both hold.
void TfrmZPCMan::EditCurrent()
{
    const qint64 id = CurrentMasterId();
    if (id <= 0)
        return;
    TZoneCardHands hands{OnDialog, nullptr, OnError};
    // The card's save and the re-billing start of what it marked make one commit.
    bool saved = false;
    try {
        if (FMode == mmZones) {
            TfrmZone card(DB(), id, 0, 0, this);
            card.Hands = hands;
            const bool kept = Settle(
                [&] {
                    saved = Exec(&card);
                    return saved ? card.Marked() : 0;
                },
                u"Зона сохранена"_qs);
            // A cancelled card returns 0 marks, just like a save that marks nothing, so Settle
            // cannot tell the two apart. The status is cleared here so that no "saved" message
            // stands after a cancel.
            if (!saved)
                lblStatus->setText(QString());
            if (!saved || !kept)
                return;
            RefreshMaster();
            GoToId(id);
            return;
        }
        TfrmPhoneCode card(DB(), id, 0, this);
        card.Hands = hands;
        const bool kept = Settle(
            [&] {
                saved = Exec(&card);
                return saved ? card.Marked() : 0;
            },
            u"Код направления сохранён"_qs, kDeleteCodesRebill);
        if (!saved) {
            lblStatus->setText(QString());
            // The card was left in favour of the duplicates it found. The edited code goes first
            // in the list: for code 12 with duplicates 30 and 31 the list shows 12, 30, 31.
            if (!card.DupPhoneCodeIDs().isEmpty())
                ShowCodes(QList<qint64>{id} + card.DupPhoneCodeIDs());
            return;
        }
        if (!kept)
            return;
        RefreshMaster();
        GoToId(id);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmZPCMan::EditSchemes()
{
    if (!cmbZoneGroup)
        return;
    TfrmZoneSchemes d(DB(), this);
    if (cmbZoneGroup)
        d.GoToId(cmbZoneGroup->currentData().toLongLong());
    // The answer is not looked at: schemes may have been changed in the dialog however it was
    // closed, so they are reloaded in any case.
    if (OnDialog)
        OnDialog(&d);
    else
        d.exec();
    try {
        // If the read throws, the assignment never happens and FSchemes keeps its former content,
        // from which the combo box is then refilled.
        FSchemes = TZoneRoutines::Schemes(DB());
    } catch (const std::exception &e) {
        Failed(e);
    }
    FillSchemes();
}

void TfrmZPCMan::AddCode()
{
    NewCode(0);
}

void TfrmZPCMan::AddChildCode()
{
    if (const qint64 parent = CurrentMasterId(); parent > 0)
        NewCode(parent);
    else
        QApplication::beep();
}

void TfrmZPCMan::NewCode(qint64 AParentId)
{
    const qint64 parent = AParentId;
    QString code, name;
    // The parent's text comes from the current row, so a nonzero AParentId must be the id of that
    // row, as AddChildCode ensures. The row is not touched for a root code, when there may be
    // none.
    const QString under = parent > 0 ? u" (добавляется к коду "_qs + tvMaster->currentItem()->text(0) + u")"_qs : QString();
    // Cancel and a blank text end the action alike, without a message.
    if (!AskText(u"Код направления"_qs + under + u":"_qs, code) || code.trimmed().isEmpty())
        return;
    if (!AskText(u"Направление:"_qs, name) || name.trimmed().isEmpty())
        return;
    try {
        qint64 id = 0;
        const bool kept = Settle(
            [&] {
                qint64 marked = 0;
                // Two results are needed from one call: the new id goes out through the captured
                // variable, as Settle hands back just a bool, and the mark count comes through the
                // pointer.
                id = TZoneRoutines::AddCode(DB(), parent, code.trimmed(), name.trimmed(), QString(), QString(), &marked);
                return marked;
            },
            u"Код добавлен"_qs, kDeleteCodesRebill);
        if (!kept)
            return;
        // The new code shows in the list by its own full code.
        edSearch->setText(TZoneRoutines::FullCode(DB(), id) + u"\\"_qs);
        // The search text set just above has to be in place before this reload, or the former
        // search could leave the new code out of the list and GoToId would not find it.
        RefreshMaster();
        GoToId(id);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

TfrmZPCMan *ShowZPCMan(QWidget *AOwner, TZPCManMode AMode, qint64 AId, qint64 AChildId)
{
    // One slot per mode, indexed by the enum's values 0 and 1. The windows delete themselves on
    // close, and QPointer then turns null, so the next call builds a new window instead of using a
    // dead one.
    static QPointer<TfrmZPCMan> open[2];
    if (!open[AMode]) {
        // The null connection makes the window ask for the session's one at each use. AOwner
        // matters only here; a window already open keeps the parent it was created with.
        auto *w = new TfrmZPCMan(AMode, nullptr, AOwner);
        w->setAttribute(Qt::WA_DeleteOnClose);
        open[AMode] = w;
    }
    TfrmZPCMan *w = open[AMode];
    if (AId > 0) {
        // A zone is found in its scheme, a code not listed is shown alone.
        const bool found = AMode == mmZones ? w->GoToZone(AId) : w->GoToId(AId);
        // GoToId fails for a code outside the current search. The list is then replaced by that
        // single code, after which it can be made current.
        if (!found && AMode == mmPhoneCodes) {
            w->ShowCodes({AId});
            w->GoToId(AId);
        }
        if (AChildId > 0)
            AMode == mmZones ? w->GoToLinkOf(0, AChildId) : w->GoToLinkOf(AChildId, 0);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

TfrmZPCMan *ShowZPCManSearch(QWidget *AOwner, const TZPCSearchParams &AParams)
{
    // No id is passed here: the row to go to must wait until the filters are applied and the list
    // is reloaded, which ApplySearchParams does last.
    TfrmZPCMan *w = ShowZPCMan(AOwner, AParams.Mode);
    w->ApplySearchParams(AParams);
    return w;
}

// The order matters: the service class decides what the other lists offer, the grid decides the
// operators, and both narrow the schemes. Each list is therefore refilled before a value is chosen
// in it, and the one reload comes after all of them.
void TfrmZPCMan::ApplySearchParams(const TZPCSearchParams &AParams)
{
    // Choosing a value stays silent, so no handler reacts to a half-applied set of filters. A
    // value that was not given, or is not in the list, falls back to item 0: findData returns -1
    // and the maximum with 0 makes it 0. Controls missing in a mode are skipped.
    const auto select = [](QComboBox *C, const QVariant &AValue, bool AGiven) {
        if (!C)
            return;
        const QSignalBlocker block(C);
        C->setCurrentIndex(AGiven ? std::max(C->findData(AValue), 0) : 0);
    };
    if (acAutoRefresh)
        acAutoRefresh->setChecked(false);
    if (cmbServiceClass && !AParams.ServiceClass.isNull() && AParams.ServiceClass.unicode() != 0) {
        const int at = cmbServiceClass->findData(QString(AParams.ServiceClass));
        if (at >= 0 && at != cmbServiceClass->currentIndex()) {
            // The blocked signal would have refilled the dependent lists, so FillClassChoices is
            // called by hand right after.
            const QSignalBlocker block(cmbServiceClass);
            cmbServiceClass->setCurrentIndex(at);
            FillClassChoices();
        }
    }
    select(cmbPhoneCodeGroup, AParams.PhoneCodeGroupID, AParams.PhoneCodeGroupID > 0);
    if (cmbOperator)
        FillSchemeOperators();
    select(cmbOperator, AParams.OperCode, !AParams.OperCode.isEmpty());
    if (FMode == mmZones) {
        // The schemes of the given grid and operator; the refresh below shows the one chosen.
        FLoadingState = true;
        FillSchemes();
        FLoadingState = false;
    }
    select(cmbSource, AParams.SourceId, AParams.SourceId > 0);
    if (cmbZoneGroup && AParams.ZoneGroupId > 0) {
        const QSignalBlocker block(cmbZoneGroup);
        const int at = cmbZoneGroup->findData(AParams.ZoneGroupId);
        // A scheme that is not offered leaves the present choice alone, unlike the filters set
        // through select, which fall back to their first item.
        if (at >= 0)
            cmbZoneGroup->setCurrentIndex(at);
    }
    SetCallTypes(AParams.CallTypes);
    if (edSearch)
        edSearch->setText(AParams.PhoneCodeLike);
    if (smiPCby) {
        const QSignalBlocker block(smiPCby);
        smiPCby->setCurrentIndex(smiPCby->findData(3));
    }
    if (acPCatMax)
        acPCatMax->setChecked(true);
    // GoToId looks through the listed rows, so both ways of going to a row come after this reload.
    RefreshMaster();
    if (AParams.GoToId > 0)
        GoToId(AParams.GoToId);
    if (!AParams.GoToIds.isEmpty()) {
        QList<qint64> ids;
        // Blank parts, non-numbers and ids below 1 are dropped, as toLongLong gives 0 for text it
        // cannot read: "12, x, 0,15" yields 12 and 15.
        for (const QString &part : AParams.GoToIds.split(u',', Qt::SkipEmptyParts))
            if (const qint64 id = part.trimmed().toLongLong(); id > 0)
                ids << id;
        // Codes mode replaces the search result with exactly these rows; zones mode keeps its tree
        // and can only make one row current, the first of the list.
        if (FMode == mmPhoneCodes)
            ShowCodes(ids);
        else if (!ids.isEmpty())
            GoToId(ids.first());
    }
}

