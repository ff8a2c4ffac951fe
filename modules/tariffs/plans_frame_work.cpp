// The work of the tariff plans frame on plans and groups: new, edit, copy, cost change, export and
// delete (see tariff_tables_frames.h).
#include "tariffs/tariff_tables_frames.h"
#include "tariffs/tariff_frames_p.h"
#include "tariffs/plan_card.h"
#include "tariffs/export_tt.h"
#include "tariffs/plan_dialogs.h"
#include "tariffs/tariff_calc_window.h"
#include "tariffs/plan_links.h"
#include "tariffs/plan_group_card.h"
#include "tariffs/data/plan_link_routines.h"
#include "tariffs/data/plan_group_routines.h"
#include "tariffs/data/tariff_plan_ops.h"
#include "parameters/change_info.h"
#include <cmath>
#include "zones/zpc_man.h"

#include "base/global_config.h"
#include "tariffs/data/plan_routines.h"

#include "session/permissions.h"
#include "session/features.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/class_registry.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QToolButton>
#include <QStyle>
#include <QSplitter>
#include <QKeyEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <algorithm>
#include <exception>

using namespace TariffFrames;

// Deletes the selected plans with their sub-plans, one after another, asking again where a plan
// has children or linked services. The tree is rebuilt once at the end, also after a stop or an
// error.
void TframeTariffPlans::DeletePlans()
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> ids = SelectedPlanIds();
    if (!db || ids.isEmpty())
        return;
    // Question, when set, answers in place of the message box, so the same flow runs without a
    // window. Its result is compared with the QMessageBox button values.
    const auto Ask = [this](const QString &Text) {
        return Question ? Question(Text)
                        : QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    };
    // The set of plans still to be dealt with. Each deletion takes its whole subtree out, so a
    // sub-plan selected together with its parent is passed over when its turn comes.
    QHash<qint64, TTariffPlanItem> byId;
    for (const TTariffPlanItem &p : FPlans)
        byId.insert(p.Id, p);
    const QString ask = ids.size() == 1
                            ? QStringLiteral("Удалить тарифный план \"%1\"?").arg(byId.value(ids.first()).Name)
                            : QStringLiteral("Удалить выбранные тарифные планы (выбрано%1)?").arg(ids.size());
    if (Ask(ask) != QMessageBox::Yes)
        return;
    // The focus afterwards: the nearest plan that stays.
    qint64 nearest = 0;
    {
        QList<qint64> order;
        for (QTreeWidgetItemIterator it(FTree); *it; ++it)
            if (const qint64 id = (*it)->data(0, kIdRole).toLongLong(); id > 0)
                order << id;
        const int at = order.indexOf(CurrentPlanId());
        // Searches outwards from the focus, the lower neighbour before the upper one. With rows
        // 10, 20, 30, 40, focus on 20 and 20 and 30 selected, distance 1 finds 30, which is going,
        // then 10, which is taken. This runs before the deletion because Rebuild replaces the
        // rows.
        for (int d = 1; at >= 0 && d < order.size() && nearest == 0; ++d)
            for (int i : {at + d, at - d})
                if (i >= 0 && i < order.size() && !ids.contains(order[i]) && nearest == 0)
                    nearest = order[i];
    }
    int deleted = 0, kept = 0;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (qint64 id : ids) {
        if (!byId.contains(id))
            continue; // went with its parent
        const TTariffPlanItem plan = byId.value(id);
        // Looks in FPlans and not in the tree, so children hidden by a filter also lead to the
        // question.
        const bool children = std::any_of(FPlans.cbegin(), FPlans.cend(), [id](const TTariffPlanItem &P) { return P.ParentId == id; });
        if (children) {
            // The wait cursor is lifted for each question and set again right after it, before the
            // answer is judged. Each way out of the loop then leaves one override, matched by the
            // single restore after it.
            QApplication::restoreOverrideCursor();
            const int answer = Ask(QStringLiteral("Данный тарифный план \"%1\" имеет дочерние. Они будут удалены вместе с "
                                                       "родительским.\nПродолжить удаление?")
                                            .arg(plan.Name));
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Any answer but Yes ends the whole run, whereas refusing a plan with linked services
            // below just keeps that plan and goes on to the next.
            if (answer != QMessageBox::Yes)
                break;
        }
        try {
            // A failed look-up stops the action: nothing is deleted unseen.
            const QList<TLinkedService> linked =
                TPlanLinkRoutines::LinkedServices(db, QStringLiteral("TARIFF_PLANS"), 0, id, true);
            if (!linked.isEmpty()) {
                QApplication::restoreOverrideCursor();
                const bool ok = ConfirmPlanDelete(this, QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?"),
                                                  linked);
                QApplication::setOverrideCursor(Qt::WaitCursor);
                if (!ok) {
                    ++kept;
                    continue;
                }
            }
            // The subtree is read before the deletion, while its rows can still be found.
            const QList<qint64> gone = TPlanLinkRoutines::PlanSubtree(db, id);
            TPlanLinkRoutines::DeleteTariffPlan(db, id, !linked.isEmpty());
            for (qint64 g : gone)
                byId.remove(g);
            // Counts selected plans and not rows removed: a parent that takes three sub-plans with
            // it adds 1.
            ++deleted;
        } catch (const std::exception &e) {
            error = ErrorText(e);
            break;
        }
    }
    QApplication::restoreOverrideCursor();
    // The order matters: Rebuild and FocusPlan put the remark of the focused plan into the label,
    // so the message has to be reported after them.
    Rebuild();
    if (nearest > 0)
        FocusPlan(nearest);
    Report(!error.isEmpty() ? error
           : kept > 0       ? QStringLiteral("Удалено тарифных планов: %1, оставлено: %2").arg(deleted).arg(kept)
                            : QStringLiteral("Удалено тарифных планов: %1").arg(deleted));
}

// Removes what is focused on the groups tab: a membership if the row carries a plan, otherwise the
// group itself. Removing a membership goes through a different routine from the one DeletePlans
// uses for plans.
void TframeTariffPlans::DeleteInGroups()
{
    TbuDBConnection *db = CurrentDBConnection();
    QTreeWidgetItem *item = FGroups->Tree()->currentItem();
    if (!db || !item)
        return;
    // The groups frame keeps the group in its first role and, on a membership, the plan in the next.
    const qint64 group = item->data(0, Qt::UserRole + 1).toLongLong();
    const qint64 plan = item->data(0, Qt::UserRole + 2).toLongLong();
    if (group <= 0)
        return;
    const auto Ask = [this](const QString &Text) {
        return Question ? Question(Text)
                        : QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    };
    // The name is taken now, for the question, while the row exists.
    const QString name = item->text(0);
    if (Ask(plan > 0 ? QStringLiteral("Удалить тарифный план из группы '%1' ?").arg(name)
                     : QStringLiteral("Удалить группу тарифных планов '%1' ?").arg(name))
        != QMessageBox::Yes)
        return;
    try {
        // A failed look-up stops the action: nothing is deleted unseen.
        const QList<TLinkedService> linked =
            TPlanLinkRoutines::LinkedServices(db, QStringLiteral("TARIFF_PLANS"), group, plan, false);
        if (!linked.isEmpty()
            && !ConfirmPlanDelete(this,
                                  plan > 0 ? QStringLiteral("Этот тарифный план связан с услугами. Продолжить удаление?")
                                           : QStringLiteral("Эта группа тарифных планов связана с услугами. Продолжить удаление?"),
                                  linked))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Restores the cursor however the block is left. After an exception that happens before
        // the handler runs, so the error is reported with the normal cursor.
        struct TCursor
        {
            ~TCursor() { QApplication::restoreOverrideCursor(); }
        } cursor;
        if (plan > 0)
            TPlanLinkRoutines::DeleteTariffPlanMembership(db, group, plan, !linked.isEmpty());
        else
            TPlanLinkRoutines::DeleteTariffPlanGroup(db, group, !linked.isEmpty());
    } catch (const std::exception &e) {
        Report(ErrorText(e));
        // The groups are read again after a failure too, so the tree shows what the database
        // holds.
        FGroups->Rebuild();
        return;
    }
    FGroups->Rebuild();
    // After removing a membership its group is still there and gets the focus; a deleted group has
    // no row to return to.
    if (plan > 0)
        FGroups->FocusGroup(group);
    Report(plan > 0 ? QStringLiteral("Тарифный план удалён из группы") : QStringLiteral("Группа тарифных планов удалена"));
}

// The group and plan whose services the view lists: a plan (any group), a group (all its plans) or
// a plan in its group; false for any other node.
bool TframeTariffPlans::LinkedTarget(qint64 &AGroup, qint64 &APlan) const
{
    // Gives 0 and 12 for plan 12 on the plans tab, 7 and 0 for the row of group 7, and 7 and 12
    // for plan 12 inside group 7. Both outputs are set in any case, to 0 and 0 when the result is
    // false.
    AGroup = FTabs->currentIndex() == 1 ? FGroups->CurrentGroupId() : 0;
    APlan = FTabs->currentIndex() == 1 ? FGroups->CurrentPlanId() : CurrentPlanId();
    return AGroup > 0 || APlan > 0;
}

// Keeps one window of linked services per frame. A second call brings the open one to the front,
// and with no plan or group in focus nothing opens and the result is null.
QDialog *TframeTariffPlans::ShowLinkedServicesInfo()
{
    if (FLinkedWindow) {
        FLinkedWindow->raise();
        FLinkedWindow->activateWindow();
        return FLinkedWindow;
    }
    qint64 group = 0, plan = 0;
    if (!LinkedTarget(group, plan))
        return nullptr;
    // The view asks for the focused node at each reload, so it follows the focus.
    auto *window = new TfrmLinkedServices(
        this, QStringLiteral("Услуги, привязанные к плану"), [this](const QDate &From, const QDate &To, bool Active) {
            // Runs at each reload, so the ids are taken from the focus of that moment and not from
            // the time of opening. A node without a target gives an empty list.
            qint64 g = 0, p = 0;
            if (!LinkedTarget(g, p))
                return QList<TLinkedService>();
            return TPlanLinkRoutines::LinkedServices(CurrentDBConnection(), QStringLiteral("TARIFF_PLANS"), g, p,
                                                     false, From, To, Active);
        });
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the user can move through the trees while the window follows.
    window->setModal(false);
    window->show();
    FLinkedWindow = window;
    return window;
}

// Shows a result in the remark line. FLastMessage keeps the text after a focus change has put a
// plan's remark in the label.
void TframeTariffPlans::Report(const QString &AText)
{
    FLastMessage = AText;
    FRemark->setText(AText);
}

// Opens the card for a new plan, filled from the chosen class and the focused node. With ASub the
// focused plan becomes the parent and must exist. AOnCard gets the card before it opens, so a
// caller can work on it ahead of the modal loop.
void TframeTariffPlans::NewPlan(bool ASub, const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 parent = CurrentPlanId();
    if (!db || FClass->currentIndex() < 0 || (ASub && parent <= 0))
        return;
    TTariffPlanData plan;
    plan.ServiceClass = FClass->currentData().toString();
    plan.ServiceClassName = FClass->currentText();
    plan.Begin = DateTimeToQDateTime(WorkDate()).date();
    plan.CategoryId = FocusedCategoryId();
    if (ASub) {
        // The parent is loaded from the database, as FPlans holds list rows and not the full plan
        // data. Its class, currency, discount method, scheme and category replace the values set
        // above.
        const TTariffPlanData p = TTariffPlanOps::LoadPlan(db, parent);
        plan.ParentId = p.Id;
        plan.ParentName = p.Name;
        plan.ServiceClass = p.ServiceClass;
        plan.Currency = p.Currency;
        plan.DiscountMethodId = p.DiscountMethodId;
        plan.ZoneGroupId = p.ZoneGroupId;
        plan.CategoryId = p.CategoryId;
    }
    TfrmTariffPlan card(this, tpomDefault, plan);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        // A group made by the card with the plan shows on the groups tab too.
        Rebuild();
        // If the filters hide the new plan, nothing is found here and the focus chosen by Rebuild
        // stays.
        FocusPlan(card.SavedPlanId());
    }
}

// Edits the focused plan in its card, with the data loaded fresh and not taken from the list.
void TframeTariffPlans::EditPlan(const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 id = CurrentPlanId();
    if (!db || id <= 0)
        return;
    TfrmTariffPlan card(this, tpomDefault, TTariffPlanOps::LoadPlan(db, id));
    if (AOnCard)
        AOnCard(&card);
    card.exec();
    // The tree follows the database whatever the card ended with.
    Rebuild();
    FocusPlan(id);
}

// Copies the selected plans in one of two ways. A single plan can pass through the full card,
// where its properties are changed before the rows are copied; otherwise each plan is copied
// directly with the options chosen once for them all.
void TframeTariffPlans::CopyPlans(const TDialogHook &AOnOptions, const TDialogHook &AOnCard)
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> sources = SelectedPlanIds();
    if (!db || sources.isEmpty())
        return;
    const TTariffPlanData first = TTariffPlanOps::LoadPlan(db, sources.first());
    const bool multi = sources.size() > 1;
    // The first plan supplies the suggested currency and parent. A free name is proposed for a
    // single plan; several plans cannot share one, so the name is left empty.
    TfrmCopyTariffPlanOptions options(this, multi, first.Currency,
                                      multi ? QString() : TTariffPlanOps::FreeCopyName(db, first.Name), first.ParentId);
    if (AOnOptions)
        AOnOptions(&options);
    if (options.exec() != QDialog::Accepted)
        return;
    const TCopyPlanOptions base = options.Options();
    // Asks about sub-plans only when the plan has some. Yes copies them, No copies the plan alone,
    // Cancel sets Stop. Stop is not written when nothing is asked, so callers start it at false.
    auto children = [&](const TTariffPlanData &P, bool &Stop) {
        if (!TTariffPlanOps::HasChildren(db, P.Id))
            return false;
        const QString q = QStringLiteral("Копировать дочерние планы для плана %1?").arg(P.Name);
        const int a = Question ? Question(q)
                               : QMessageBox::question(this, QStringLiteral("Вопрос"), q,
                                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        Stop = a == QMessageBox::Cancel;
        return a == QMessageBox::Yes;
    };
    QStringList errors;
    // The target parent gets the focus unless a single copy succeeds, in which case the copy does.
    qint64 focus = base.ParentId;
    if (!multi && options.EditAllProperties()) {
        TTariffPlanData plan = first;
        // The card starts from the source's values but without its id, so it does not stand for
        // the source plan.
        plan.Id = 0;
        plan.Name = base.Name;
        plan.Currency = base.Currency;
        plan.ParentId = base.ParentId;
        plan.ParentName = base.ParentId > 0 ? TTariffPlanOps::LoadPlan(db, base.ParentId).Name : QString();
        // The card writes the plan without committing; the rows follow in the same unit.
        TfrmTariffPlan card(this, tpomCopy, plan, true);
        card.NoCurrencyCheckBox()->setChecked(base.NoCurrencyCheck);
        if (AOnCard)
            AOnCard(&card);
        if (card.exec() != QDialog::Accepted) {
            card.close();
            // The card can be cancelled before it has written anything, so there may be no open
            // transaction to roll back.
            if (db->InTransaction() || db->InWriteTransaction())
                db->Rollback();
            return;
        }
        bool stop = false;
        TCopyPlanOptions o = base;
        o.WithChildren = children(first, stop);
        if (stop) {
            // The plan from the card is already written but not committed; cancelling the question
            // about sub-plans has to take it back as well.
            db->Rollback();
            return;
        }
        const TTariffPlanData saved = card.Plan();
        // The rows go into the plan the card has just written. What was entered in the card
        // replaces the first options, since the user may have changed it there.
        o.TargetId = saved.Id;
        o.Currency = saved.Currency;
        o.Name = saved.Name;
        o.ParentId = saved.ParentId;
        o.ZoneGroupId = saved.ZoneGroupId;
        o.Multiplier = card.MultiplierEdit()->text();
        o.Add = card.AddEdit()->text();
        o.Precision = card.PrecisionEdit()->value();
        o.NoCurrencyCheck = card.NoCurrencyCheckBox()->isChecked();
        try {
            TTariffPlanOps::CopyPlan(db, first.Id, o, false);
            focus = saved.Id;
        } catch (const std::exception &e) {
            errors << first.Name + QStringLiteral(": ") + ErrorText(e);
        }
    } else {
        for (qint64 id : sources) {
            const TTariffPlanData src = TTariffPlanOps::LoadPlan(db, id);
            bool stop = false;
            // Each plan starts from the common options again, so the answer about sub-plans for
            // one does not carry over to the next.
            TCopyPlanOptions o = base;
            o.WithChildren = children(src, stop);
            if (stop)
                break;
            try {
                const qint64 made = TTariffPlanOps::CopyPlan(db, id, o, false);
                if (!multi)
                    focus = made;
            } catch (const std::exception &e) {
                // A failed plan is noted and the loop goes on, so one error does not keep the
                // remaining plans from being copied. The collected errors are reported together,
                // separated by semicolons.
                errors << src.Name + QStringLiteral(": ") + ErrorText(e);
            }
        }
    }
    Rebuild();
    if (focus > 0)
        FocusPlan(focus);
    Report(errors.isEmpty() ? QString() : QStringLiteral("Не скопированы: ") + errors.join(QStringLiteral("; ")));
}

// Opens the export for the selected plans as a window of its own. It has no parent, so it does not
// close with this frame, and WA_DeleteOnClose frees it when it is closed.
QWidget *TframeTariffPlans::ShowExport()
{
    const QList<qint64> plans = SelectedPlanIds();
    if (plans.isEmpty())
        return nullptr;
    auto *w = new TframeExportTT(nullptr, plans);
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    w->show();
    return w;
}

bool TframeTariffPlans::CanChangeCost() const
{
    // The zones to choose from are those of the scheme the frame shows: with " ( все )" the
    // plans may be of several schemes.
    return FTabs->currentIndex() == 0 && CurrentPlanId() > 0 && ZoneGroupID > 0
        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("CHANGE_COST_TP"))
        // The server checks the rights again when the change runs.
        && TbvxPermissions::Allow(QStringLiteral("tariff_plans"), avEdit, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("tariff_tables"), avNew, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("tariff_tables"), avEdit, QString(), true)
        && TbvxPermissions::Allow(QStringLiteral("change_cost_tp"), avNew, QString(), true);
}

// Changes the costs of the selected plans in the zones picked in the dialog. CanChangeCost is
// tested again here because the method can be called without going through the action.
void TframeTariffPlans::ChangeCost(const TDialogHook &AOnOptions)
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<qint64> plans = SelectedPlanIds();
    if (!db || plans.isEmpty() || !CanChangeCost())
        return;
    TfrmChangeTariffPlansCostOptions options(this, ZoneGroupID);
    if (AOnOptions)
        AOnOptions(&options);
    if (options.exec() != QDialog::Accepted)
        return;
    try {
        // The tree has no cost column, so it needs no rebuild, and the number of changed rows
        // stays visible in the remark line.
        const qint64 n = TTariffPlanOps::ChangeCost(db, plans, options.SelectedZones(), options.Options(), false);
        Report(QStringLiteral("Изменено строк тарифа: %1").arg(n));
    } catch (const std::exception &e) {
        Report(ErrorText(e));
    }
}

