// The membership card of a plan in a group and the groups tree of the plans frame (see
// plan_group_card.h).
#include "tariffs/plan_group_card.h"
#include "tariffs/plan_group_card_p.h"

#include "tariffs/plan_group_stat.h"

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/change_info.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/data_frame.h"
#include "ui/data_module.h"
#include "ui/form_layout.h"
#include "ui/message_dialog.h"
#include "ui/nullable_date_edit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace PlanGroupCards;

// ---- TfrmTariffPlanInGroup ------------------------------------------------------------------

TfrmTariffPlanInGroup::TfrmTariffPlanInGroup(QWidget *AParent, const TPlanMembership &AMember)
    : QDialog(AParent), FMember(AMember)
{
    setObjectName(QStringLiteral("frmTariffPlanInGroup"));
    // OldBegin is the begin date the membership was last saved with; accept() sets it after a
    // successful write. An invalid value therefore marks a new membership, and it decides the
    // title, the plan list and whether the plan can be changed.
    const bool isNew = !FMember.OldBegin.isValid();
    setWindowTitle(QStringLiteral("Тарифный план в группе") + (isNew ? QStringLiteral(" (создать)")
                                                                      : QStringLiteral(" (редактировать)")));
    TbuDBConnection *db = CurrentDBConnection();
    TPlanGroupData group;
    TPlanGroupRoutines::Load(db, FMember.GroupId, group);
    // A subtable group counts as not switchable here even when Switchable() is true, so its plans
    // get no value range below.
    FSwitchable = group.Switchable() && !(group.IsSubtable);

    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout();
    v->addLayout(form);
    FPlan = new QComboBox(this);
    FPlan->setObjectName(QStringLiteral("cbTariffPlan"));
    FPlan->setMaxVisibleItems(20);
    for (const TIdName &p : TPlanGroupRoutines::CandidatePlans(db, FMember.GroupId))
        FPlan->addItem(p.Name, p.Id);
    // The plan of an existing membership may be missing from the candidates. It is added under its
    // stored name, otherwise findData would return -1 and the disabled box would stay empty, which
    // accept() refuses.
    if (!isNew && FPlan->findData(FMember.PlanId) < 0)
        FPlan->addItem(FMember.PlanName, FMember.PlanId);
    FPlan->setCurrentIndex(FPlan->findData(FMember.PlanId));
    FPlan->setEnabled(isNew);
    form->addRow(QStringLiteral("Тарифный план"), FPlan);
    // The text stays "(основная)" when the group's zone scheme id matches none of the listed
    // schemes.
    QString zone = QStringLiteral("(основная)");
    for (const TIdName &z : TPlanGroupRoutines::ZoneGroups(db))
        if (z.Id == group.ZoneGroupId)
            zone = z.Name;
    FZoneGroup = new QLabel(zone, this);
    FZoneGroup->setObjectName(QStringLiteral("lbZoneGroup"));
    QFont bold = FZoneGroup->font();
    bold.setBold(true);
    FZoneGroup->setFont(bold);
    form->addRow(QStringLiteral("Схема зон тарификации:"), FZoneGroup);
    // A membership without a begin date starts from the program's work date, which need not be the
    // computer's current date.
    FBegin = DateEdit(this, FMember.Begin.isValid() ? FMember.Begin : DateTimeToQDateTime(WorkDate()).date(), false);
    FBegin->setObjectName(QStringLiteral("edBegin"));
    form->addRow(QStringLiteral("Начало действия"), FBegin);
    FEnd = DateEdit(this, FMember.End, true);
    FEnd->setObjectName(QStringLiteral("edEnd"));
    form->addRow(QStringLiteral("Конец действия"), FEnd);

    // The range, its units and the priority share one panel, so a single setVisible call shows or
    // hides them together and accept() can ask the panel whether they apply.
    FRange = new QWidget(this);
    FRange->setObjectName(QStringLiteral("pnlRange"));
    auto *rv = new QVBoxLayout(FRange);
    rv->setContentsMargins(0, 6, 0, 0);
    auto *caption = new QLabel(QStringLiteral("Использовать тарифный план, если значение статистики по группе "
                                              "тарифных планов лежит в диапазоне: "),
                               FRange);
    caption->setWordWrap(true);
    rv->addWidget(caption);
    auto *rh = new QHBoxLayout();
    rv->addLayout(rh);
    FFrom = new QLineEdit(FMember.ValueFrom, FRange);
    FFrom->setObjectName(QStringLiteral("edStatFrom"));
    FTo = new QLineEdit(FMember.ValueTo, FRange);
    FTo->setObjectName(QStringLiteral("edStatTo"));
    // Both labels take the same unit, read once for the group, which is why UnitText() can answer
    // from the first label alone.
    const QString unit = TPlanGroupRoutines::StatUnit(db, FMember.GroupId);
    FUnit1 = new QLabel(unit, FRange);
    FUnit1->setObjectName(QStringLiteral("lbVal1"));
    FUnit2 = new QLabel(unit, FRange);
    FUnit2->setObjectName(QStringLiteral("lbVal2"));
    rh->addWidget(new QLabel(QStringLiteral("От"), FRange));
    rh->addWidget(FFrom);
    rh->addWidget(FUnit1);
    rh->addWidget(new QLabel(QStringLiteral("до"), FRange));
    rh->addWidget(FTo);
    rh->addWidget(FUnit2);
    auto *ph = new QHBoxLayout();
    rv->addLayout(ph);
    FPriority = new QLineEdit(FMember.Priority, FRange);
    FPriority->setObjectName(QStringLiteral("edOrder"));
    ph->addWidget(new QLabel(QStringLiteral("Приоритет:"), FRange));
    ph->addWidget(FPriority);
    ph->addStretch(1);
    v->addWidget(FRange);
    // Two conditions must hold: the group is switchable and not a subtable, and its plan type is
    // not "B". A switchable group of type "B" still gets no range.
    FRange->setVisible(FSwitchable && group.PlanType != QLatin1String("B"));

    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setWordWrap(true);
    FError->setStyleSheet(QStringLiteral("color: #b00020"));
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmTariffPlanInGroup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmTariffPlanInGroup::reject);
    v->addWidget(buttons);
    // The activated signal comes from a user's choice and not from setCurrentIndex. The selection
    // made above therefore leaves the dates of an edited membership alone, and SelectPlan() has to
    // call PlanChosen() itself.
    connect(FPlan, &QComboBox::activated, this, [this] { PlanChosen(); });
    setMinimumWidth(460);
    FPlan->setFocus();
}

QString TfrmTariffPlanInGroup::UnitText() const
{
    return FUnit1->text();
}

// Does in code what a user does by picking a plan, dates included. An id that is not in the list
// clears the selection, and PlanChosen() then returns without touching the dates.
void TfrmTariffPlanInGroup::SelectPlan(qint64 APlanId)
{
    FPlan->setCurrentIndex(FPlan->findData(APlanId));
    PlanChosen();
}

// A chosen plan offers its own period.
void TfrmTariffPlanInGroup::PlanChosen()
{
    QDate begin, end;
    // The index is tested first because an empty selection has no plan id to look up. When no
    // period can be read, the dates already entered stay.
    if (FPlan->currentIndex() < 0
        || !TPlanGroupRoutines::PlanPeriod(CurrentDBConnection(), FPlan->currentData().toLongLong(), begin, end))
        return;
    if (begin.isValid())
        FBegin->setDate(begin);
    // The two ends are treated differently: a plan without a begin keeps the date in the field,
    // while a plan without an end empties the end field by passing 0. A plan that starts on
    // 01.01.2024 and has no end gives that begin and a blank end, even if an end was typed before.
    SetDateEditValue(FEnd, end.isValid() ? QDateTimeToDateTime(end.startOfDay()) : 0);
}

// Collects the fields into a copy of the membership, writes it and closes the dialog only on
// success. A missing plan or a failed write shows its message in the dialog and leaves FMember as
// it was, so the user can correct the input and press OK again.
void TfrmTariffPlanInGroup::accept()
{
    FError->clear();
    TPlanMembership m = FMember;
    m.PlanId = FPlan->currentIndex() < 0 ? 0 : FPlan->currentData().toLongLong();
    if (m.PlanId <= 0) {
        FError->setText(QStringLiteral("Укажите \"Тарифный план\""));
        adjustSize();
        return;
    }
    m.Begin = FBegin->date();
    m.End = DateOf(FEnd);
    // isVisible() is true only while the dialog itself is on screen, so this has to run before the
    // dialog closes. With the panel hidden the limits are cleared, so a group without a range does
    // not keep limits from earlier.
    if (FRange->isVisible()) {
        m.ValueFrom = FFrom->text().trimmed();
        m.ValueTo = FTo->text().trimmed();
        m.Priority = FPriority->text().trimmed();
    } else {
        m.ValueFrom.clear();
        m.ValueTo.clear();
    }
    QString error;
    // The save runs inside WriteWithRebill as a callback, on the connection handed to it. m still
    // carries the previous OldBegin at this point, so SaveMembership receives both the old and the
    // new begin date.
    if (!WriteWithRebill(this, m.GroupId, m.Begin,
                         QStringLiteral("Изменён тарифный план \"%1\" в группе").arg(FPlan->currentText()),
                         [&m](TbuDBConnection *Db) { TPlanGroupRoutines::SaveMembership(Db, m, true); }, error)) {
        FError->setText(error);
        adjustSize();
        return;
    }
    // Done after the write, not before: a failed attempt must leave the old begin date in place
    // for the next one. From here on the saved begin is the stored one, and Member() gives the
    // caller the final values.
    m.OldBegin = m.Begin;
    m.PlanName = FPlan->currentText();
    FMember = m;
    QDialog::accept();
}

// ---- TframeTariffPlanGroups -----------------------------------------------------------------

namespace {
// These roles sit in column 0 beside kIdRole and must stay different from it. Group rows carry
// only kIdRole, plan rows add the plan and its begin date, and category rows carry only their
// category. A role that was not set reads as 0, and the methods below tell the kinds of row apart
// by that.
constexpr int kPlanRole = Qt::UserRole + 2;
constexpr int kBeginRole = Qt::UserRole + 3;
// A category row keeps its category (0: "(Без категории)").
constexpr int kCategoryRole = Qt::UserRole + 4;

// Without an end the text is "с 01.03.2024"; with one it is "01.03.2024 - 31.03.2024". A missing
// begin leaves its place empty.
QString PeriodText(const QDate &B, const QDate &E)
{
    const QString b = B.isValid() ? B.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    return E.isValid() ? b + QStringLiteral(" - ") + E.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("с ") + b;
}
} // namespace

TframeTariffPlanGroups::TframeTariffPlanGroups(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameTariffPlanGroups"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstGroups"));
    FTree->setHeaderLabels({QStringLiteral("Название"), QStringLiteral("Валюта"), QStringLiteral("Период действия"),
                            QStringLiteral("Значение с"), QStringLiteral("Значение по"), QStringLiteral("Порядок"),
                            QStringLiteral("Схема зон"), QStringLiteral("Филиал/реквизиты")});
    FTree->setColumnWidth(0, 260);
    FTree->setColumnWidth(2, 160);
    v->addWidget(FTree, 1);
}

// Only stores the restriction; the tree changes at the next Rebuild(). A zone scheme id of 0 means
// no restriction by scheme, and the service group counts only when AForChoice is set.
void TframeTariffPlanGroups::SetFilter(qint64 AZoneGroupId, bool AForChoice, qint64 AServiceGroupId)
{
    FZoneGroupId = AZoneGroupId;
    FForChoice = AForChoice;
    FServiceGroupId = AServiceGroupId;
}

void TframeTariffPlanGroups::SetView(bool AOnlyCommon, bool AByCategories)
{
    FOnlyCommon = AOnlyCommon;
    FByCategories = AByCategories;
}

// Answers from the groups that passed the filters in the last Rebuild(), so a group can exist in
// the database and still give false.
bool TframeTariffPlanGroups::Shown(qint64 AGroupId) const
{
    for (const TPlanGroupRow &g : FGroups)
        if (g.Id == AGroupId)
            return true;
    return false;
}

// Rebuilds the tree from the database: filters the groups, puts them under category rows if asked,
// and adds the memberships of each shown group. FGroups is filled in step with the tree, because
// Shown() and IsSubtable() read it instead of the items.
void TframeTariffPlanGroups::Rebuild(const QString &AServiceClass)
{
    FServiceClass = AServiceClass;
    // Clearing deletes the items, so a QTreeWidgetItem pointer taken earlier is dead after this.
    // Callers copy the ids they need first and find the row again with FocusGroup(). It also comes
    // before the early return, so without a connection or a class the tree is empty and not stale.
    FTree->clear();
    FGroups.clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || FServiceClass.isEmpty())
        return;
    const QDate today = QDate::currentDate();
    const auto bold = [](QTreeWidgetItem *I) {
        QFont f = I->font(0);
        f.setBold(true);
        I->setFont(0, f);
    };
    QHash<qint64, QTreeWidgetItem *> categories;
    const bool bandwidth = TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"));
    for (const TPlanGroupRow &g : TPlanGroupRoutines::GroupRows(db, FServiceClass)) {
        if (FZoneGroupId > 0 && g.ZoneGroupId != FZoneGroupId)
            continue;
        if (g.PlanType == QLatin1String("B") && !bandwidth)
            continue;
        // A chooser offers the common groups and those of its own service group, whatever
        // "Общие планы" says; elsewhere that switch hides the individual groups.
        if (FForChoice ? g.PrivateSgId != 0 && g.PrivateSgId != FServiceGroupId : FOnlyCommon && g.PrivateSgId != 0)
            continue;
        FGroups.append(g);
        QTreeWidgetItem *parent = nullptr;
        if (FByCategories) {
            // value() gives a null pointer for a category not met yet, so its row is made at its
            // first group that passes the filters. A category whose groups are all filtered out
            // gets no row.
            parent = categories.value(g.CategoryId);
            if (!parent) {
                parent = new QTreeWidgetItem(FTree, {g.Category});
                parent->setData(0, kCategoryRole, g.CategoryId);
                // Spanning takes effect only for an item that is already in a tree, which is why
                // the row is created with FTree as its parent.
                parent->setFirstColumnSpanned(true);
                for (int c = 0; c < FTree->columnCount(); ++c)
                    parent->setBackground(c, QColor(239, 255, 239));
                categories.insert(g.CategoryId, parent);
            }
        }
        // The order must match the header labels. The four empty texts are the period, the two
        // limits and the order, which belong to a plan's membership and not to the group.
        const QStringList texts{g.Name, g.Currency, QString(), QString(), QString(), QString(), g.ZoneGroup, g.CompanyInfo};
        auto *gi = parent ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(FTree, texts);
        gi->setData(0, kIdRole, g.Id);
        // Bold is what a chooser takes: the group, or the plans of a group whose services choose one.
        if (!g.IsSubtable)
            bold(gi);
        for (const TPlanMembership &m : TPlanGroupRoutines::Memberships(db, g.Id)) {
            auto *mi = new QTreeWidgetItem(gi, {m.PlanName, m.Currency, PeriodText(m.Begin, m.End), m.ValueFrom,
                                                m.ValueTo, m.Priority, m.PlanZoneGroup});
            // A plan row carries its group's id as well, so CurrentGroupId() works on both kinds
            // of row. The begin date is kept because one plan can be in a group for several
            // periods, and EditCurrent() needs it to find the right one.
            mi->setData(0, kIdRole, g.Id);
            mi->setData(0, kPlanRole, m.PlanId);
            mi->setData(0, kBeginRole, m.Begin);
            if (g.IsSubtable)
                bold(mi);
            // What is not in force now is grey.
            if (m.Begin > today || (m.End.isValid() && m.End < today))
                for (int c = 0; c < FTree->columnCount(); ++c)
                    mi->setForeground(c, palette().color(QPalette::Disabled, QPalette::Text));
        }
    }
    FTree->expandAll();
}

// Gives 0 when nothing is focused and also on a category row, which has no group id.
qint64 TframeTariffPlanGroups::CurrentGroupId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

// Gives 0 on a group or category row, so a positive result means that a plan row is focused.
qint64 TframeTariffPlanGroups::CurrentPlanId() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i ? i->data(0, kPlanRole).toLongLong() : 0;
}

QString TframeTariffPlanGroups::CurrentPlanName() const
{
    QTreeWidgetItem *i = FTree->currentItem();
    return i && CurrentPlanId() > 0 ? i->text(0) : QString();
}

bool TframeTariffPlanGroups::IsSubtable(qint64 AGroupId) const
{
    for (const TPlanGroupRow &g : FGroups)
        if (g.Id == AGroupId)
            return g.IsSubtable;
    return false;
}

// Goes through the tree from the top and takes the first match. A plan id of 0 finds the group's
// own row; if a plan has several periods in the group, its uppermost row is focused. False means
// that no such row is in the tree, for example because a filter hides the group.
bool TframeTariffPlanGroups::FocusGroup(qint64 AGroupId, qint64 APlanId)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kIdRole).toLongLong() == AGroupId && (*it)->data(0, kPlanRole).toLongLong() == APlanId) {
            FTree->setCurrentItem(*it);
            return true;
        }
    return false;
}

void TframeTariffPlanGroups::NewGroup(const std::function<void(TfrmTariffPlanGroup *)> &AOnCard)
{
    TPlanGroupData g;
    g.ServiceClass = FServiceClass;
    // The new group takes the class and category of the focused group (of a plan's group too)
    // or the category of the focused category row.
    if (QTreeWidgetItem *i = FTree->currentItem()) {
        // A category row has no group id and goes to the else branch. If the focused group cannot
        // be loaded, the new one keeps the class of the tree and its default category.
        if (const qint64 id = CurrentGroupId(); id > 0) {
            TPlanGroupData focused;
            if (TPlanGroupRoutines::Load(CurrentDBConnection(), id, focused)) {
                g.ServiceClass = focused.ServiceClass;
                g.CategoryId = focused.CategoryId;
            }
        } else {
            g.CategoryId = i->data(0, kCategoryRole).toLongLong();
        }
    }
    TfrmTariffPlanGroup card(this, g);
    // The callback gets the card before exec() blocks, which is the moment to prepare it or
    // connect to it.
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return;
    Rebuild();
    // The new group may fall outside the current filter; then nothing is found and the focus is
    // not moved.
    FocusGroup(card.Group().Id);
}

// Works from a group row or from a plan row, in which case the new plan joins the same group.
// OldBegin is left unset, so the card opens in its creating mode.
void TframeTariffPlanGroups::AddPlanToGroup(const std::function<void(TfrmTariffPlanInGroup *)> &AOnCard)
{
    const qint64 group = CurrentGroupId();
    if (group <= 0)
        return;
    TPlanMembership m;
    m.GroupId = group;
    m.Begin = DateTimeToQDateTime(WorkDate()).date();
    TfrmTariffPlanInGroup card(this, m);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() != QDialog::Accepted)
        return;
    Rebuild();
    FocusGroup(group, card.Member().PlanId);
}

// Opens the card that fits the focused row: the membership card for a plan, the group card for a
// group. A category row or no focus does nothing.
void TframeTariffPlanGroups::EditCurrent(const std::function<void(QDialog *)> &AOnCard)
{
    QTreeWidgetItem *i = FTree->currentItem();
    const qint64 group = CurrentGroupId();
    if (!i || group <= 0)
        return;
    const qint64 plan = i->data(0, kPlanRole).toLongLong();
    TbuDBConnection *db = CurrentDBConnection();
    if (plan > 0) {
        const QDate begin = i->data(0, kBeginRole).toDate();
        // The membership is read again so that the card starts from the stored values and not from
        // the texts of the tree. Plan and begin date together pick the row; if it has since been
        // removed or moved to another date, no card opens.
        for (const TPlanMembership &m : TPlanGroupRoutines::Memberships(db, group))
            if (m.PlanId == plan && m.Begin == begin) {
                TfrmTariffPlanInGroup card(this, m);
                if (AOnCard)
                    AOnCard(&card);
                if (card.exec() == QDialog::Accepted) {
                    Rebuild();
                    // Focus goes by group and plan, not by the date, since the begin date may just
                    // have been changed in the card.
                    FocusGroup(group, plan);
                }
                return;
            }
        return;
    }
    TPlanGroupData g;
    if (!TPlanGroupRoutines::Load(db, group, g))
        return;
    TfrmTariffPlanGroup card(this, g);
    if (AOnCard)
        AOnCard(&card);
    if (card.exec() == QDialog::Accepted) {
        Rebuild();
        FocusGroup(group);
    }
}
