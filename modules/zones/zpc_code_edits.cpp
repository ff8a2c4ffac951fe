// The code selector's edits: the card of a code, deleting, copying and the duplicate checks, each
// settled with the re-billing start.
#include "zones/zpc_man.h"

#include "zones/zone_rebill.h"
#include "zones/data/zone_routines.h"
#include "zones/zone_cards.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

using namespace zpc_detail;

// Rewrites kDupRole on every row, and MarkedDuplicate reads it back from there. SearchCodes runs
// this once its new rows are in place, and so does each toggle of acCheckDuplicate. With the check
// off or the tree empty nothing is queried and each row gets false, so switching the check off
// also clears the earlier marks.
void TfrmCodeSelector::CheckDuplicates()
{
    QList<qint64> ids;
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        ids << (*it)->data(0, kIdRole).toLongLong();
    QList<qint64> dups;
    if (acCheckDuplicate->isChecked() && !ids.isEmpty()) {
        try {
            dups = TZoneRoutines::DuplicatedCodes(DB(), ids);
        } catch (const std::exception &e) {
            // After a failed query dups stays empty, so the loop below unmarks all rows instead of
            // keeping the verdicts of an earlier run.
            Failed(e);
        }
    }
    for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
        (*it)->setData(0, kDupRole, dups.contains((*it)->data(0, kIdRole).toLongLong()));
    tvCodes->viewport()->update();
}

// Declared ahead because RunCard stands before the definition. The default for AMessage can be
// given only once, so it lives here and not below; DelDups and CopyCodes rely on it.
static bool SettleCodes(TbuDBConnection *DB, QWidget *Owner, const std::function<bool(QDialog *)> &AExec,
                        const std::function<bool()> &Change, const QString &AMessage = QString());

// A non-zero ACodeId opens that code; 0 makes a new one, under AParentId or, when that is 0 too,
// as a root preset from ANewRoot. True comes back only when the card was accepted and the
// transaction was committed.
bool TfrmCodeSelector::RunCard(qint64 ACodeId, qint64 AParentId, bool AReadOnly, const TCodeCard &ANewRoot)
{
    TfrmPhoneCode card(DB(), ACodeId, AParentId, this, ANewRoot);
    // The card gets the same hooks that Exec, Confirm and Failed consult here, so a caller that
    // replaces the dialogs replaces them for both.
    card.Hands = TZoneCardHands{OnDialog, OnConfirm, OnError};
    if (AReadOnly) {
        card.setWindowTitle(card.windowTitle() + u" (просмотр)"_qs);
        // The inputs are disabled one by one and not the card as a whole, so the dialog itself
        // stays enabled and can be closed.
        for (QWidget *w : card.findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                || qobject_cast<QCheckBox *>(w) || w == card.lbChangeParent || w == card.lbRootParent)
                w->setEnabled(false);
        card.btnOk->setEnabled(false);
        card.btnOk->hide();
        // The view path ends before any transaction is opened, and its false tells the caller that
        // nothing was saved.
        Exec(&card);
        return false;
    }
    // The card's save and the re-billing start of what it marked make one commit.
    bool saved = false;
    try {
        // The card is executed inside the change, so what it writes can still be undone. Accepting
        // it sets saved to true; if the re-billing start is then cancelled, SettleCodes rolls back
        // and returns false, and saved has to be reset here.
        if (!SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] { return saved = Exec(&card); },
                         kDeleteCodesRebill))
            saved = false;
    } catch (const std::exception &e) {
        Failed(e);
        return false;
    }
    // Duplicates are looked at even when nothing was saved. If the card of code 5 is dismissed
    // after reporting 8 and 9, the tree is searched anew, 5 becomes current and the rows of 8 and
    // 9, where found, join the selection.
    const QList<qint64> dups = card.DupPhoneCodeIDs();
    if (saved || !dups.isEmpty()) {
        Search();
        const qint64 id = saved ? card.Card().Id : ACodeId;
        GoToCode(id);
        // The codes the saved one would duplicate are shown selected with it.
        for (QTreeWidgetItemIterator it(tvCodes); *it; ++it)
            if (dups.contains((*it)->data(0, kIdRole).toLongLong()))
                (*it)->setSelected(true);
    }
    return saved;
}

// A new root code takes what the choices name: the call type the caller allows alone, else the
// one call type checked, else the current code's; the class set or first checked; the one zone
// scheme checked.
TCodeCard TfrmCodeSelector::NewRootPreset() const
{
    TCodeCard c;
    if (FCallTypeIds.size() == 1) {
        c.CallType = FCallTypeIds.first();
    } else if (const QList<QListWidgetItem *> types = btnCallTypes->isHidden() ? QList<QListWidgetItem *>() : Chosen(lstCallTypes);
               types.size() == 1) {
        c.CallType = types.first()->data(kValueRole).toString();
    } else if (const qint64 id = CurrentCodeId()) {
        // The call type is only a preset: if the current code cannot be loaded, the field keeps
        // its default and the card still opens.
        try {
            c.CallType = TZoneCards::LoadCode(DB(), id).CallType;
        } catch (const std::exception &) {
        }
    }
    c.ServiceClass = FServiceClass;
    if (c.ServiceClass.isEmpty())
        if (const QList<QListWidgetItem *> classes = Chosen(lstServiceClasses); !classes.isEmpty())
            c.ServiceClass = classes.first()->data(kValueRole).toString();
    // A hidden button means its list is not the user's choice, so it is ignored here as it is in
    // FilterSearch. Two checked schemes give no preset, and neither does a row whose value is not
    // positive.
    if (const QList<QListWidgetItem *> schemes =
            FUseZoneGroups && !btnZoneGroups->isHidden() ? Chosen(lstZoneGroups) : QList<QListWidgetItem *>();
        schemes.size() == 1)
        if (const qint64 id = schemes.first()->data(kValueRole).toLongLong(); id > 0)
            c.SchemeId = id;
    return c;
}

void TfrmCodeSelector::NewRootCode()
{
    RunCard(0, 0, false, NewRootPreset());
}

// CurrentCodeId gives 0 unless exactly one row is selected, so this method, EditCode and ViewCode
// do nothing for an empty or a multiple selection.
void TfrmCodeSelector::NewSubCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(0, id, false);
}

void TfrmCodeSelector::EditCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(id, 0, false);
}

void TfrmCodeSelector::ViewCode()
{
    if (const qint64 id = CurrentCodeId())
        RunCard(id, 0, true);
}

// Runs a change of codes and the re-billing start in one transaction: committed unless the start
// is cancelled or fails; a failure of the change rolls it back and goes on.
static bool SettleCodes(TbuDBConnection *DB, QWidget *Owner, const std::function<bool(QDialog *)> &AExec,
                        const std::function<bool()> &Change, const QString &AMessage)
{
    // Change has to write through this same connection, otherwise its writes fall outside the
    // transaction and a cancelled start would not undo them.
    DB->StartTransaction();
    try {
        // False from Change is an ordinary refusal, such as a dismissed card or a declined
        // question: the re-billing start is not offered and no error is shown.
        if (!Change()) {
            DB->Rollback();
            return false;
        }
        const TRebillResult r = StartZoneRebill(DB, Owner, TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, true, QDate(),
                                                AMessage, AExec);
        // Only these two results undo the change. Any other one commits, so a result added to
        // TRebillResult later would commit too unless it is listed here.
        if (r == TRebillResult::Cancel || r == TRebillResult::Error) {
            DB->Rollback();
            return false;
        }
        DB->Commit();
        return true;
    } catch (...) {
        // Covers an exception from the change, the start or the commit. It is passed on after the
        // rollback, so the caller shows its error with the transaction already closed.
        DB->Rollback();
        throw;
    }
}

void TfrmCodeSelector::DeleteCodes()
{
    // The ids are copied out first, because the later Search rebuilds the tree and its items do
    // not outlive that.
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvCodes->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    if (ids.isEmpty())
        return;
    try {
        if (!AskDeleteCodes(DB(), ids, [this](const QString &Q) { return Confirm(Q); }))
            return;
        // Search refills the tree, which would lose the place, so the scroll position is taken
        // before and put back after.
        const int scroll = tvCodes->verticalScrollBar() ? tvCodes->verticalScrollBar()->value() : 0;
        if (SettleCodes(
                DB(), this, [this](QDialog *D) { return Exec(D); },
                [&] {
                    TZoneRoutines::DeleteCodes(DB(), ids);
                    return true;
                },
                kDeleteCodesRebill))
            Search();
        if (tvCodes->verticalScrollBar())
            tvCodes->verticalScrollBar()->setValue(scroll);
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmCodeSelector::DelDups()
{
    const qint64 id = CurrentCodeId();
    if (id <= 0
        || !Confirm(u"Будут удалены все вхождения данного кода направления во всех дочерних. \nПродолжить?"_qs))
        return;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bool changed = false;
        try {
            // The change returns false when no child was altered, which ends in a rollback without
            // a re-billing start and leaves the tree as it is.
            changed = SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] {
                const QList<qint64> ids = TZoneRoutines::DelParentCodeFromChildren(DB(), id);
                if (ids.isEmpty())
                    return false;
                // The shorter codes may now equal others: said before anything is kept.
                const QList<qint64> dups = TZoneRoutines::DuplicatedCodes(DB(), ids);
                // Override cursors form a stack. The wait cursor is taken off while the question
                // is open and put back afterwards, so that the restore after SettleCodes finds the
                // one it expects.
                QApplication::restoreOverrideCursor();
                const bool keep = dups.isEmpty()
                                  || Confirm(QStringLiteral("Изменённые коды направлений дублируют другие коды (%1). "
                                                            "Сохранить изменения?")
                                                 .arg(dups.size()));
                QApplication::setOverrideCursor(Qt::WaitCursor);
                return keep;
            });
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
        if (changed) {
            Search();
            GoToCode(id);
        }
    } catch (const std::exception &e) {
        Failed(e);
    }
}

void TfrmCodeSelector::CopyCodes()
{
    QList<qint64> ids;
    for (QTreeWidgetItem *i : tvCodes->selectedItems())
        ids << i->data(0, kIdRole).toLongLong();
    if (ids.isEmpty())
        return;
    QDialog pick(this);
    pick.setObjectName(u"dlgCopyCodes"_qs);
    pick.setWindowTitle(u"Копировать в другую схему зон"_qs);
    auto *form = new QFormLayout(&pick);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto *schemes = new QComboBox(&pick);
    schemes->setObjectName(u"cmbZoneGroup"_qs);
    try {
        // Codes of one scheme are copied into another one: the common codes ("( основная )")
        // first, the codes' own scheme left out.
        const QList<qint64> from = TZoneRoutines::SchemesOfCodes(DB(), ids);
        // Exactly one source scheme is required, since one target is chosen for all the codes.
        // Scheme 0 stands for the common codes: from scheme 3 the list offers 0 and the others,
        // from 0 it offers only the real schemes.
        if (from.size() != 1) {
            if (OnError)
                OnError(u"Выделены коды разных схем зон"_qs);
            else
                QApplication::beep();
            return;
        }
        if (from.first() != 0)
            schemes->addItem(u"( основная )"_qs, qint64(0));
        for (const TZoneChoice &c : TZoneCards::AllSchemes(DB()))
            if (c.Value.toLongLong() != from.first())
                schemes->addItem(c.Name, c.Value.toLongLong());
    } catch (const std::exception &e) {
        Failed(e);
        return;
    }
    form->addRow(u"Выберите схему, в которую копировать коды направлений:"_qs, schemes);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &pick);
    connect(box, &QDialogButtonBox::accepted, &pick, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &pick, &QDialog::reject);
    form->addRow(box);
    // The index is -1 when there was no other scheme to offer; accepting the empty list then
    // copies nothing.
    if (!Exec(&pick) || schemes->currentIndex() < 0)
        return;
    const qint64 scheme = schemes->currentData().toLongLong();
    try {
        // The copies may serve calls another code served: offered for re-billing before the commit.
        if (SettleCodes(DB(), this, [this](QDialog *D) { return Exec(D); }, [&] {
                // All copies share one transaction: if the third of five throws, the first two are
                // rolled back with it.
                for (qint64 id : ids)
                    TZoneRoutines::CopyCodeToScheme(DB(), id, scheme);
                return true;
            }))
            Search();
    } catch (const std::exception &e) {
        Failed(e);
    }
}
