// The members and options pages of the package manager (see tar_pack_contents.h).
#include "packages/tar_pack_contents.h"
#include "packages/tar_pack_contents_p.h"

#include "packages/data/srv_group_package_routines.h"
#include "packages/tar_pack_chooser.h"

#include "base/phisical_fields.h"
#include "session/work_date.h"

#include <QAction>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace TarPackUi;

// ---------------------------------------------------------------- members and options

TframeTarPackLinks::TframeTarPackLinks(QWidget *Parent, TKind AKind, TTarPackContentHooks *AHooks)
    : QWidget(Parent), FKind(AKind), FHooks(AHooks)
{
    // The kind is fixed here for the page's life; it picks the object name, the captions, the
    // selection mode and, later, which routines load and write the rows.
    setObjectName(AKind == lkContents ? QStringLiteral("frameTarPackConts") : QStringLiteral("frameTarPackOpts"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QToolBar *tb = MakeToolbar(this);
    // The five headers match the order in which Reload fills the cells: two columns for the
    // TarPackId side, two for the OtherId side, then the period. Reload hides one pair, so a
    // changed order here must be changed there too. Only the members page asks for multiple
    // selection, which SelectIds and the deletion of several rows rely on.
    FGrid = MakeGrid(this,
                     AKind == lkContents
                         ? QStringList{QStringLiteral("Группа комбо-пакета"), QStringLiteral("Комбо-пакет"),
                                       QStringLiteral("Группа пакета"), QStringLiteral("Пакет"),
                                       QStringLiteral("Период действия связи")}
                         : QStringList{QStringLiteral("Группа пакетов"), QStringLiteral("Пакет"),
                                       QStringLiteral("Группа опций"), QStringLiteral("Опция"),
                                       QStringLiteral("Период действия опции в пакете")},
                     AKind == lkContents);
    acNew = AddAction(this, tb, FGrid, QStringLiteral("Добавить"), "acNew", [this] { NewLink(); });
    acNew->setToolTip(AKind == lkContents ? QStringLiteral("Добавить тарификационный пакет") : QStringLiteral("Добавить опцию"));
    acEdit = AddAction(this, tb, FGrid, QStringLiteral("Изменить"), "acEdit", [this] { EditLink(); });
    acDelete = AddAction(this, tb, FGrid, QStringLiteral("Удалить"), "acDelete", [this] { DeleteLink(); });
    tb->addSeparator();
    acGoTo = AddAction(this, tb, FGrid,
                       AKind == lkContents ? QStringLiteral("Перейти к пакету") : QStringLiteral("Перейти к пакету/опции"),
                       "acGoToTarPack", [this] { GoToOther(); });
    v->addWidget(tb);
    v->addWidget(FGrid, 1);
    connect(FGrid, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // A double click bypasses the action, so its enabled state is checked by hand.
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditLink();
    });
    // FPack is still empty (Id 0), so this disables all four actions until Refresh brings a
    // package. It has to come after the actions are created, since UpdateActions uses them without
    // a null check.
    UpdateActions();
}

bool TframeTarPackLinks::OtherSide() const
{
    // True when the current package is the OtherId of its rows. On the members page that is an
    // ordinary package, whose rows list the combined packages holding it; on the options page it
    // is an option, whose rows list the packages allowing it.
    return FKind == lkContents ? !FPack.IsUnion : FPack.IsOption;
}

// Keeps its own copy of the current package, which all later actions of the page work from until
// the next call. No row is focused.
void TframeTarPackLinks::Refresh(const TTarPackCurrent &APack)
{
    FPack = APack;
    Reload(0);
}

// Rebuilds the rows and the grid from the database and focuses the row with AFocusId if it is
// among them; callers pass 0 when there is nothing to focus. FRows is replaced, so a pointer
// obtained from Current() must not be used after this call.
void TframeTarPackLinks::Reload(qint64 AFocusId)
{
    FGrid->clear();
    FRows.clear();
    // Without a package or a connection the grid holds just the hint row and FRows stays empty.
    // OnReloaded still runs, so its listener learns that the rows are gone.
    if (FPack.Id <= 0 || !DB()) {
        ShowHint(FGrid);
        UpdateActions();
        if (OnReloaded)
            OnReloaded();
        return;
    }
    // FRows is filled before the items are made because focusing an item can fire the selection
    // signal, and UpdateActions then looks the row up in FRows.
    FRows = FKind == lkContents ? TTarPackContentRoutines::Contents(DB(), FPack.Id, FPack.IsUnion)
                                : TTarPackContentRoutines::AllowedOptions(DB(), FPack.Id, FPack.IsOption);
    for (const TTarPackLink &l : FRows) {
        auto *item = new QTreeWidgetItem(FGrid, {l.TpGroupName, l.TpName, l.OtherGroupName, l.OtherName, l.Period});
        item->setData(0, kIdRole, l.Id);
        if (l.Id == AFocusId)
            FGrid->setCurrentItem(item);
    }
    // The fixed side is the current package: its columns are left out.
    const bool other = OtherSide();
    // For a combined package on the members page OtherSide() is false: columns 0 and 1, which
    // would repeat that package, are hidden, and 2 and 3 show its members. For an ordinary package
    // it is the reverse.
    FGrid->setColumnHidden(0, !other);
    FGrid->setColumnHidden(1, !other);
    FGrid->setColumnHidden(2, other);
    FGrid->setColumnHidden(3, other);
    Fit(FGrid);
    UpdateActions();
    if (OnReloaded)
        OnReloaded();
}

// Gives the row to act on, or null unless exactly one row is selected. The hint row also gives
// null, as FRows is empty then. The pointer leads into FRows and lives until the next Reload.
const TTarPackLink *TframeTarPackLinks::Current() const
{
    QTreeWidgetItem *i = FGrid->currentItem();
    if (!i || FGrid->selectedItems().size() != 1)
        return nullptr;
    for (const TTarPackLink &l : FRows)
        if (l.Id == i->data(0, kIdRole).toLongLong())
            return &l;
    return nullptr;
}

void TframeTarPackLinks::UpdateActions()
{
    const bool pack = FPack.Id > 0;
    // Members are added to a combined package only; options to a package, or packages to an option.
    acNew->setEnabled(pack && (FKind == lkOptions || FPack.IsUnion));
    acEdit->setEnabled(pack && Current());
    // Deleting takes several rows, so it doesn't ask for Current(). The FRows test keeps it
    // disabled when the selected item is only the hint.
    acDelete->setEnabled(pack && !FGrid->selectedItems().isEmpty() && !FRows.isEmpty());
    acGoTo->setEnabled(pack && Current());
}

// Replaces the selection with the given rows. Call it after Reload, which throws the old items
// away together with their selection.
void TframeTarPackLinks::SelectIds(const QList<qint64> &AIds)
{
    FGrid->clearSelection();
    for (int i = 0; i < FGrid->topLevelItemCount(); ++i)
        if (AIds.contains(FGrid->topLevelItem(i)->data(0, kIdRole).toLongLong()))
            FGrid->topLevelItem(i)->setSelected(true);
}

void TframeTarPackLinks::NewLink()
{
    // The method is public and can be called without the action, so the rule set in UpdateActions
    // is applied again here.
    if (!acNew->isEnabled())
        return;
    qint64 chosen = 0;
    // The chooser's modes: packages for a combined one, options for a package, packages for an option.
    const int mode = FKind == lkContents ? stpmTarPackForUnion : FPack.IsOption ? stpmTarPackForOpt : stpmTarOptForPack;
    const bool picked = FHooks && FHooks->PickPackage
                            ? FHooks->PickPackage(this, chosen, mode, FPack.Id)
                            : ChooseTarPackByMode(this, chosen, mode, FPack.Id, QVariant(), QVariant());
    if (!picked || chosen <= 0)
        return;
    // Catches what PackageKind and SaveAllowedOption throw. If saving an option throws, Reload is
    // skipped and the grid stays as it was.
    try {
        bool isOption = false, isUnion = false, obsolete = false;
        if (!TTarPackContentRoutines::PackageKind(DB(), chosen, isOption, isUnion, obsolete))
            return;
        if (FKind == lkContents) {
            if (isOption) {
                Tell(FHooks, this, QStringLiteral("Нельзя выбрать опцию"), 2);
                return;
            }
            // This question comes before the one about copying, so an obsolete combined package is
            // confirmed twice.
            if (obsolete && !Ask(FHooks, this, QStringLiteral("Выбран устаревший пакет, продолжить?")))
                return;
            // A combined package is not added as a member itself; its members are copied into the
            // current one.
            if (isUnion) {
                if (!Ask(FHooks, this,
                         QStringLiteral("Выбран комбинированный пакет. Вместо добавления пакета будет выполнено "
                                        "копирование. Продолжить?")))
                    return;
                QList<qint64> ids;
                QString error;
                if (!ChangeInUnit(this, {FPack.Id}, [&] {
                        ids = TTarPackContentRoutines::CopyMembers(DB(), chosen, FPack.Id);
                        // False when nothing was copied, which tells ChangeInUnit that there was
                        // no write.
                        return !ids.isEmpty();
                    }, error))
                    Tell(FHooks, this, error, 2);
                // The page reloads even after a failure, so it shows what is really stored; the
                // copied rows are selected only once they are in the grid.
                Reload(0);
                SelectIds(ids);
                return;
            }
            qint64 id = 0;
            QString error;
            // The member starts at the work date and no period card is shown; the period can be
            // changed later through EditLink.
            if (!ChangeInUnit(this, {FPack.Id}, [&] {
                    id = TTarPackContentRoutines::AddMember(DB(), FPack.Id, chosen, DateTimeToQDateTime(WorkDate()).date());
                    return true;
                }, error))
                Tell(FHooks, this, error, 2);
            Reload(id);
            return;
        }
        TTarPackLink l;
        // The option is always OtherId and the package TarPackId, whichever side is current. With
        // option 7 current and package 3 chosen, or package 3 current and option 7 chosen, the
        // link is 3 and 7 both times.
        l.TarPackId = FPack.IsOption ? chosen : FPack.Id;
        l.OtherId = FPack.IsOption ? FPack.Id : chosen;
        l.BeginDt = DateTimeToQDateTime(WorkDate()).date();
        TfrmTarPackLinkPeriod card(this, QStringLiteral("Опция в пакете"), l);
        if (Show(FHooks, &card) != QDialog::Accepted)
            return;
        // An option is saved directly, without ChangeInUnit and its re-billing check. The returned
        // id focuses the saved row.
        Reload(TTarPackContentRoutines::SaveAllowedOption(DB(), card.Values()));
    } catch (const std::exception &e) {
        Tell(FHooks, this, ErrorText(e), 2);
    }
}

void TframeTarPackLinks::EditLink()
{
    // The card copies the row, and cur is not used once the card is shown, so a reload while it is
    // open does no harm.
    const TTarPackLink *cur = Current();
    if (!cur)
        return;
    TfrmTarPackLinkPeriod card(this, FKind == lkContents ? QStringLiteral("Состав комбинированного пакета")
                                                         : QStringLiteral("Опция в пакете"),
                               *cur);
    if (Show(FHooks, &card) != QDialog::Accepted)
        return;
    const TTarPackLink l = card.Values();
    QString error;
    // A member's period changes what its combined package charges: re-billed with it.
    if (!ChangeInUnit(this, FKind == lkContents ? QList<qint64>{l.TarPackId} : QList<qint64>{}, [&] {
            // Members and options have separate writers: a member takes only its id and new dates,
            // an option link is saved whole.
            if (FKind == lkContents)
                TTarPackContentRoutines::SetMemberPeriod(DB(), l.Id, l.BeginDt, l.EndDt);
            else
                TTarPackContentRoutines::SaveAllowedOption(DB(), l);
            return true;
        }, error))
        Tell(FHooks, this, error, 2);
    Reload(l.Id);
}

// Deletes all selected rows after one question, in one unit.
void TframeTarPackLinks::DeleteLink()
{
    QList<qint64> ids, unions;
    for (QTreeWidgetItem *i : FGrid->selectedItems()) {
        const qint64 id = i->data(0, kIdRole).toLongLong();
        ids << id;
        // Gathers each combined package once for re-billing. On an ordinary package's page, rows
        // of packages 10, 10 and 12 give the list 10, 12; on a combined package's own page there
        // is only that package.
        for (const TTarPackLink &l : FRows)
            if (l.Id == id && !unions.contains(l.TarPackId))
                unions << l.TarPackId;
    }
    if (ids.isEmpty() || !Ask(FHooks, this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("выбранные записи"))))
        return;
    // The rows go together or not at all; members with the re-billing of their combined packages.
    QString error;
    if (!ChangeInUnit(this, FKind == lkContents ? unions : QList<qint64>{}, [&] {
            for (qint64 id : ids) {
                if (FKind == lkContents)
                    TTarPackContentRoutines::DeleteMember(DB(), id);
                else
                    TTarPackContentRoutines::DeleteAllowedOption(DB(), id);
            }
            return true;
        }, error))
        Tell(FHooks, this, error, 2);
    Reload(0);
}

void TframeTarPackLinks::GoToOther()
{
    const TTarPackLink *cur = Current();
    if (!cur || !GoToPackage)
        return;
    // From the fixed side to the other one; there, the row of the package we came from.
    const qint64 from = FPack.Id;
    // With option 7 current and a row of package 3, this calls GoToPackage(3, 7): package 3 opens
    // and option 7 is the row to find there. From package 3 the same row gives GoToPackage(7, 3).
    if (OtherSide())
        GoToPackage(cur->TarPackId, from);
    else
        GoToPackage(cur->OtherId, from);
}

TfrmTarPackLinkPeriod::TfrmTarPackLinkPeriod(QWidget *Parent, const QString &ACaption, const TTarPackLink &ALink)
    : QDialog(Parent), FLink(ALink)
{
    setObjectName(QStringLiteral("frmTarPackLinkPeriod"));
    setWindowTitle(ACaption);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *names = new QLabel(this);
    // A link not saved yet may carry no names, as when NewLink builds one from ids, so "#" and the
    // id stand in. Both texts go into a single arg call, so a "%2" inside a package name is not
    // taken for a placeholder.
    names->setText(QStringLiteral("%1 — %2").arg(ALink.TpName.isEmpty() ? QStringLiteral("#%1").arg(ALink.TarPackId) : ALink.TpName,
                                                  ALink.OtherName.isEmpty() ? QStringLiteral("#%1").arg(ALink.OtherId) : ALink.OtherName));
    form->addRow(QString(), names);
    FBegin = NullableDate(this, "deBeginDt");
    FEnd = NullableDate(this, "deEndDt");
    SetDate(FBegin, ALink.BeginDt);
    SetDate(FEnd, ALink.EndDt);
    form->addRow(QStringLiteral("Дата начала:"), FBegin);
    form->addRow(QStringLiteral("Дата окончания:"), FEnd);
    v->addLayout(form);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // OK only closes the card. Nothing is written here: the caller reads Values() and saves.
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
}

TTarPackLink TfrmTarPackLinkPeriod::Values() const
{
    // Starts from the link given to the constructor, so its id and both package ids come back
    // unchanged and only the two dates are replaced.
    TTarPackLink l = FLink;
    l.BeginDt = DateOf(FBegin);
    l.EndDt = DateOf(FEnd);
    return l;
}
