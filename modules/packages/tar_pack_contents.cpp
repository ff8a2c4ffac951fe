// The contents pages of the package manager (see the header).
#include "packages/tar_pack_contents.h"
#include "packages/tar_pack_contents_p.h"

#include "packages/plan_info_html.h"
#include "packages/plan_pickers.h"
#include "tariffs/data/plan_routines.h"

#include "base/phisical_fields.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace TarPackUi {

const QString kDateFmt = QStringLiteral("dd.MM.yyyy");
// Stands for "no date" in the date edits: NullableDate makes it their minimum, SetDate writes it
// for an invalid QDate, and DateOf reads it back as an invalid QDate. The three must agree on this
// value.
const QDate kNoDate(1899, 12, 30);
const QString kNoPackage = QStringLiteral("Выберите тарификационный пакет");

// The pointer form of dynamic_cast gives null for a foreign exception instead of throwing, so both
// kinds pass through here. An Exception brings its own message; for the rest, what() is a byte
// string and is decoded with the local 8-bit encoding.
QString ErrorText(const std::exception &E)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    return own ? own->Message() : QString::fromLocal8Bit(E.what());
}

QDateEdit *NullableDate(QWidget *Parent, const char *Name)
{
    auto *d = new QDateEdit(Parent);
    d->setObjectName(QString::fromLatin1(Name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(kDateFmt);
    d->setMinimumDate(kNoDate);
    // Qt shows this text instead of the date while the edit stands at its minimum. It has to be a
    // space: an empty string would switch the special text off and the minimum date itself would
    // be displayed.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

QDate DateOf(const QDateEdit *E)
{
    // The edit cannot go below its minimum, so equality is the case that counts. With the minimum
    // kNoDate, that very day gives an invalid QDate and the next day is already returned as a real
    // date.
    return E->date() <= E->minimumDate() ? QDate() : E->date();
}

void SetDate(QDateEdit *E, const QDate &D)
{
    // QDateEdit ignores an invalid date and would go on showing the previous one, so "no date" has
    // to be written as the minimum.
    E->setDate(D.isValid() ? D : E->minimumDate());
}

// Builds the text from the sides that are set: a start alone gives only the "с" part, an end alone
// only the "по" part, both are joined by a space, and two invalid dates give an empty string.
QString Period(const QDate &B, const QDate &E)
{
    QStringList parts;
    if (B.isValid())
        parts << QStringLiteral("с ") + B.toString(kDateFmt);
    if (E.isValid())
        parts << QStringLiteral("по ") + E.toString(kDateFmt);
    return parts.join(QLatin1Char(' '));
}

QTreeWidget *MakeGrid(QWidget *Parent, const QStringList &Headers, bool Multi)
{
    auto *t = new QTreeWidget(Parent);
    t->setObjectName(QStringLiteral("vstData"));
    t->setRootIsDecorated(false);
    t->setHeaderLabels(Headers);
    t->setSelectionMode(Multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // With this policy Qt builds the context menu from the widget's own action list, so the menu
    // consists of what AddAction puts on the grid.
    t->setContextMenuPolicy(Qt::ActionsContextMenu);
    return t;
}

QToolBar *MakeToolbar(QWidget *Parent)
{
    auto *tb = new QToolBar(Parent);
    tb->setObjectName(QStringLiteral("tbData"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return tb;
}

// The same QAction goes to the toolbar and to the grid's context menu, so one setEnabled()
// switches both. Owner is its parent and also the context of the connection, so Run is no longer
// called once Owner is destroyed; lambdas that capture the frame rely on that.
QAction *AddAction(QWidget *Owner, QToolBar *Tb, QTreeWidget *Grid, const QString &Caption, const char *Name,
                   const std::function<void()> &Run)
{
    auto *a = new QAction(Caption, Owner);
    a->setObjectName(QString::fromLatin1(Name));
    a->setToolTip(Caption);
    Tb->addAction(a);
    Grid->addAction(a);
    QObject::connect(a, &QAction::triggered, Owner, Run);
    return a;
}

// Puts a single grey row into an empty grid. It has no flags, so it cannot be selected, and it
// carries no id; code that looks for a real row must not take the presence of an item as proof of
// one.
void ShowHint(QTreeWidget *Grid)
{
    auto *hint = new QTreeWidgetItem(Grid, {kNoPackage});
    // Spanning works only for an item that already belongs to a tree, which the constructor above
    // has seen to.
    hint->setFirstColumnSpanned(true);
    hint->setForeground(0, QColor(Qt::gray));
    hint->setFlags(Qt::NoItemFlags);
}

void Fit(QTreeWidget *Grid)
{
    for (int c = 0; c < Grid->columnCount(); ++c)
        Grid->resizeColumnToContents(c);
}

// Refills the combo and selects ACurrent, compared in its string form. A null or unlisted value
// falls back to index 0, which is the blank entry if AEmpty is set and the first reference
// otherwise. With AEmpty and ids 5 and 7, a match on 7 selects index 2, while 9 is not found (-1)
// and selects the blank 0.
void FillCombo(QComboBox *C, const QList<TTarPackRef> &Refs, bool AEmpty, const QVariant &ACurrent)
{
    // Clearing and refilling move the current index several times. Without the blocker the
    // currentIndexChanged handlers of the cards would run on half-filled lists.
    const QSignalBlocker block(C);
    C->clear();
    if (AEmpty)
        C->addItem(QString(), QVariant());
    for (const TTarPackRef &r : Refs)
        C->addItem(r.Name, r.Id);
    const int at = ACurrent.isNull() ? 0 : C->findData(ACurrent.toString());
    C->setCurrentIndex(at < 0 ? 0 : at);
}

// A blank entry and a combo without entries both have null data, so "nothing chosen" comes out as
// one value, the empty string, which callers test with isEmpty().
QString DataOf(const QComboBox *C)
{
    return C->currentData().isNull() ? QString() : C->currentData().toString();
}

TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

// A Confirm hook replaces the dialog altogether. Without one, nothing but the Ok result counts as
// consent.
bool Ask(TTarPackContentHooks *H, QWidget *W, const QString &Text)
{
    if (H && H->Confirm)
        return H->Confirm(Text);
    return ConfirmationDlg(W, Text, {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

void Tell(TTarPackContentHooks *H, QWidget *W, const QString &Text, int Kind) // 0 info, 1 warning, 2 error
{
    // Leaves a null pointer when there are no hooks at all. A hook struct whose matching function
    // is not set passes this line but fails the next test, so the message still reaches the user
    // through a dialog.
    const std::function<void(const QString &)> *hook = !H ? nullptr : Kind == 0 ? &H->Info : Kind == 1 ? &H->Warning : &H->Error;
    if (hook && *hook) {
        (*hook)(Text);
        return;
    }
    if (Kind == 0)
        InformationDlg(W, Text, {bvx_mbOK});
    else if (Kind == 1)
        WarningDlg(W, Text, {bvx_mbOK});
    else
        ErrorDlg(W, Text, {bvx_mbOK});
}

// OnCard gets the dialog after it is fully built and before its modal loop starts. The return
// value is the dialog's result code, which callers compare with QDialog::Accepted.
int Show(TTarPackContentHooks *H, QDialog *D)
{
    if (H && H->OnCard)
        H->OnCard(D);
    return D->exec();
}

// The plan block of a slot.
QString PlanHtml(const TTarPackDet &D, bool AReadOnly)
{
    TPlanInfo pi;
    pi.AccountingType = D.AccountingType.isEmpty() ? QChar() : D.AccountingType.at(0);
    // A slot without an accounting type has no letter to look up, so it is drawn as ttNone.
    // Likewise a null SubtableId becomes plan id 0 below.
    pi.PlanType = pi.AccountingType.isNull() ? ttNone : TPlanRoutines::GetPlanTypeForAccType(pi.AccountingType);
    pi.PlanGroupID = D.TableId;
    pi.PlanID = D.SubtableId.isNull() ? 0 : D.SubtableId.toLongLong();
    pi.ServiceClass = D.ServiceClass.isEmpty() ? QChar() : D.ServiceClass.at(0);
    return PlanInfoToHtml(pi, AReadOnly, true);
}

// The letter the plan carries wins; the plan type is used only if there is none. A plan without a
// letter and of type ttDiscountPlan gives "D", and a type not listed here gives an empty string.
QString AccTypeOfPlan(const TPlanInfo &PI)
{
    if (!PI.AccountingType.isNull() && PI.AccountingType != QChar(0))
        return QString(PI.AccountingType);
    switch (PI.PlanType) {
    case ttTariffPlan: return QStringLiteral("T");
    case ttDiscountPlan: return QStringLiteral("D");
    case ttMinPayPlan: return QStringLiteral("A");
    default: return QString();
    }
}

// Runs AWrite and the re-billing of the ARebill packages as the two halves of one WriteChecked
// call, so that a refused re-billing also refuses the write. True means the unit was kept, even if
// AWrite reported that nothing was written. AError is set only together with a false result, so a
// caller may pass a string it already uses for its own checks.
bool ChangeInUnit(QObject *AOwner, const QList<qint64> &ARebill, const std::function<bool()> &AWrite, QString &AError)
{
    // Carries the answer of AWrite from the first lambda to the second, which looks at it to
    // decide whether re-billing is needed.
    bool wrote = false;
    try {
        const bool kept = TTarPackContentRoutines::WriteChecked(
            DB(), [&] { wrote = AWrite(); },
            [&] {
                // Nothing written, or no re-billing function installed, means there is nothing to
                // check, and the unit passes.
                if (!wrote || !TPlanRoutines::StartAutoRebill())
                    return true;
                for (qint64 pack : ARebill) {
                    const TAutoRebillResult r =
                        TPlanRoutines::StartAutoRebill()(AOwner, arTariffPack, pack, aroAny, true, 0, QString());
                    // Having nothing to re-bill or no data is as good as success. Any other result
                    // ends the loop at once, and the packages after it are not tried.
                    if (r != arrOk && r != arrNoRebill && r != arrNoData)
                        return false;
                }
                return true;
            });
        if (!kept)
            AError = QStringLiteral("Изменения не сохранены: повторная тарификация не выполнена");
        return kept;
    } catch (const std::exception &e) {
        // Failures of the write and of the re-billing both end up here as text, so callers need no
        // try block of their own around this call.
        AError = ErrorText(e);
        return false;
    }
}

} // namespace TarPackUi

using namespace TarPackUi;

// ---------------------------------------------------------------- details

TframeTarPackDets::TframeTarPackDets(QWidget *Parent, TTarPackContentHooks *AHooks) : QWidget(Parent), FHooks(AHooks)
{
    setObjectName(QStringLiteral("frameTarPackDets"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QToolBar *tb = MakeToolbar(this);
    FGrid = MakeGrid(this,
                     {QStringLiteral("Тип расчета"), QStringLiteral("Тип услуг"), QStringLiteral("Тип группы услуг"),
                      QStringLiteral("Группа планов"), QStringLiteral("Наименование плана"), QStringLiteral("Валюта"),
                      QStringLiteral("Период действия"), QStringLiteral("Примечание к плану")},
                     true);
    // Replaces the general name given by MakeGrid.
    FGrid->setObjectName(QStringLiteral("vstTarPackDets"));
    acNew = AddAction(this, tb, FGrid, QStringLiteral("Добавить план в пакет"), "acNew", [this] { NewDetail(); });
    acEdit = AddAction(this, tb, FGrid, QStringLiteral("Редактировать план в пакете"), "acEdit", [this] { EditDetail(); });
    acDelete = AddAction(this, tb, FGrid, QStringLiteral("Удалить план из пакета"), "acDelete", [this] { DeleteDetails(); });
    acGroupSettings = AddAction(this, tb, FGrid, QStringLiteral("Групповое изменение св-в"), "acGroupSettings",
                                [this] { GroupSettings(); });
    acGroupSettings->setToolTip(QStringLiteral("Групповое изменение св-в детализаций тар. пакета"));
    v->addWidget(tb);
    v->addWidget(FGrid, 3);
    auto *cap = new QLabel(QStringLiteral("Информация о плане"), this);
    v->addWidget(cap);
    FPlanInfo = new QTextBrowser(this);
    FPlanInfo->setObjectName(QStringLiteral("hvPlanInfo"));
    FPlanInfo->setMaximumHeight(182);
    v->addWidget(FPlanInfo, 1);
    // Reload relies on this connection as well: making a row current changes the selection and so
    // refreshes the actions and the plan block.
    connect(FGrid, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateActions();
        ShowPlanInfo();
    });
    connect(FGrid, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            EditDetail();
    });
    UpdateActions();
}

void TframeTarPackDets::Refresh(const TTarPackCurrent &APack)
{
    FPack = APack;
    Reload(0);
}

// Rebuilds the rows from the database and makes the slot AFocusId current; 0 asks for no
// particular one. Both ways out refresh the actions and the plan block and then call OnReloaded,
// so a listener is told about an emptied grid too.
void TframeTarPackDets::Reload(qint64 AFocusId)
{
    FGrid->clear();
    FRows.clear();
    if (FPack.Id <= 0 || !DB()) {
        ShowHint(FGrid);
        UpdateActions();
        ShowPlanInfo();
        if (OnReloaded)
            OnReloaded();
        return;
    }
    // The rows must be in FRows before a grid item becomes current: setCurrentItem() fires the
    // selection handler, and that handler looks the selected ids up in FRows through Selected().
    FRows = TTarPackContentRoutines::Details(DB(), FPack.Id);
    for (const TTarPackDet &d : FRows) {
        auto *item = new QTreeWidgetItem(FGrid, {d.AccountingName, d.ServiceTypeName, d.ServiceGroupTypeName, d.GroupName,
                                                 d.PlanName, d.Currency, Period(d.BeginDt, d.EndDt), d.PlanRemark});
        item->setData(0, kIdRole, d.Id);
        if (d.Id == AFocusId)
            FGrid->setCurrentItem(item);
    }
    // Catches a focus id of 0 and one that is no longer among the rows, for instance after a
    // deletion: the first slot is then selected and its plan shown.
    if (!FGrid->currentItem() && FGrid->topLevelItemCount())
        FGrid->setCurrentItem(FGrid->topLevelItem(0));
    Fit(FGrid);
    UpdateActions();
    ShowPlanInfo();
    if (OnReloaded)
        OnReloaded();
}

// Grid items hold only the id, so each selected one is matched with its row in FRows. The result
// consists of copies, which stay valid after Reload() has cleared FRows; GroupSettings() depends
// on that. The hint row cannot be selected and never gets here.
QList<TTarPackDet> TframeTarPackDets::Selected() const
{
    QList<TTarPackDet> out;
    for (QTreeWidgetItem *i : FGrid->selectedItems())
        for (const TTarPackDet &d : FRows)
            if (d.Id == i->data(0, kIdRole).toLongLong())
                out.append(d);
    return out;
}

void TframeTarPackDets::UpdateActions()
{
    // A combined package takes its plans from its members: its own slots stay read-only.
    const bool writable = FPack.Id > 0 && !FPack.IsUnion;
    const int n = Selected().size();
    acNew->setEnabled(writable);
    // Editing needs exactly one slot, the two group operations at least one: with three rows
    // selected this action is off while the next two are on.
    acEdit->setEnabled(writable && n == 1);
    acDelete->setEnabled(writable && n > 0);
    acGroupSettings->setEnabled(writable && n > 0);
}

void TframeTarPackDets::ShowPlanInfo()
{
    FPlanInfo->clear();
    const QList<TTarPackDet> sel = Selected();
    // The block describes a single plan, so it stays empty for no selection and for several rows
    // alike.
    if (sel.size() != 1)
        return;
    const TTarPackDet &d = sel.first();
    FPlanInfo->setHtml(PlanHtml(d, true));
}

// The plan comes first and the card second: cancelling the choice of a plan ends the method before
// any card is opened. The card then starts with the plan already set, and after saving, the new
// slot gets the focus through SavedId().
void TframeTarPackDets::NewDetail()
{
    if (!acNew->isEnabled())
        return;
    TPlanInfo pi;
    pi.ServiceClass = FPack.ServiceClass.isEmpty() ? QChar() : FPack.ServiceClass.at(0);
    pi.ZoneGroupID = FPack.ZoneGroupId;
    // pi works both ways: it takes the package's class and zone group in as the starting filter
    // and brings the chosen plan back.
    const bool picked = FHooks && FHooks->PickPlan ? FHooks->PickPlan(this, pi) : SelectAnyPlan(this, pi);
    if (!picked)
        return;
    TTarPackDet d;
    d.TarPackId = FPack.Id;
    d.ServiceClass = FPack.ServiceClass;
    d.BeginDt = DateTimeToQDateTime(WorkDate()).date();
    TfrmTarPackDet card(this, d, true, FPack.ZoneGroupId, FHooks);
    // Must come before Show(), since it fills the accounting type, the service types and the plan
    // block from the chosen plan.
    card.SetPlanInfo(pi);
    if (Show(FHooks, &card) == QDialog::Accepted)
        Reload(card.SavedId());
}

void TframeTarPackDets::EditDetail()
{
    const QList<TTarPackDet> sel = Selected();
    if (!acEdit->isEnabled() || sel.size() != 1)
        return;
    TfrmTarPackDet card(this, sel.first(), false, FPack.ZoneGroupId, FHooks);
    if (Show(FHooks, &card) == QDialog::Accepted)
        Reload(card.SavedId());
}

// Asks once for the deletion and a second time only if the slots have users. The ids are collected
// once, so the user check and the deletion work on the same set.
void TframeTarPackDets::DeleteDetails()
{
    const QList<TTarPackDet> sel = Selected();
    if (!acDelete->isEnabled() || sel.isEmpty())
        return;
    if (!Ask(FHooks, this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("выбранные записи"))))
        return;
    QList<qint64> ids;
    for (const TTarPackDet &d : sel)
        ids << d.Id;
    // This query runs outside ChangeInUnit, which would otherwise turn an exception into text, so
    // it is caught here. If the check fails nothing is deleted.
    try {
        if (TTarPackContentRoutines::DetailsHaveUsers(DB(), ids)
            && !Ask(FHooks, this, QStringLiteral("У выбранных записей есть пользователи, Вы действительно хотите их удалить?")))
            return;
    } catch (const std::exception &e) {
        Tell(FHooks, this, ErrorText(e), 2);
        return;
    }
    QString error;
    if (!ChangeInUnit(this, {FPack.Id}, [&] {
            TTarPackContentRoutines::DeleteDetails(DB(), ids);
            return true;
        }, error))
        Tell(FHooks, this, error, 2);
    // Done after a failure too, so that the grid shows what the database really holds.
    Reload(0);
}

void TframeTarPackDets::GroupSettings()
{
    const QList<TTarPackDet> sel = Selected();
    if (!acGroupSettings->isEnabled() || sel.isEmpty())
        return;
    TfrmTarPackDetailsGroupSettings dlg(this);
    if (Show(FHooks, &dlg) != QDialog::Accepted)
        return;
    TTarPackDetGroupResult r;
    QString error;
    // The re-billing is asked only when a slot was written.
    if (!ChangeInUnit(this, {FPack.Id}, [&] {
            r = TTarPackContentRoutines::GroupChange(DB(), sel, dlg.Settings());
            return r.Changed > 0;
        }, error)) {
        Tell(FHooks, this, error, 2);
    } else if (r.Changed == r.Selected) {
        Tell(FHooks, this, QStringLiteral("Изменено %1 детализаций тар. пакета").arg(r.Changed), 0);
    } else if (r.Skipped == 0) {
        Tell(FHooks, this,
             QStringLiteral("Изменено %1 из %2 детализаций тар. пакета, у остальных эти значения уже были")
                 .arg(r.Changed)
                 .arg(r.Selected),
             0);
    } else {
        Tell(FHooks, this,
             QStringLiteral("Изменено %1 из %2 детализаций тар. пакета. Были случаи несовпадения класса услуг, типа "
                            "расчета с указанными для детализации, либо конец периода раньше его начала.")
                 .arg(r.Changed)
                 .arg(r.Selected),
             1);
    }
    // sel holds copies, so its first id can still be used while Reload() empties FRows.
    Reload(sel.first().Id);
}

// ---------------------------------------------------------------- detail card

TfrmTarPackDet::TfrmTarPackDet(QWidget *Parent, const TTarPackDet &ADet, bool AIsNew, qint64 AZoneGroupId,
                               TTarPackContentHooks *AHooks)
    : QDialog(Parent), FDet(ADet), FIsNew(AIsNew), FZoneGroupId(AZoneGroupId), FHooks(AHooks)
{
    setObjectName(QStringLiteral("frmTarPackDet"));
    setWindowTitle(QStringLiteral("План в тарификационном пакете") + (AIsNew ? QStringLiteral(" (новая запись)") : QString()));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    FClass = new QComboBox(this);
    FClass->setObjectName(QStringLiteral("cbServiceClass"));
    FAccType = new QComboBox(this);
    FAccType->setObjectName(QStringLiteral("cbAccountingType"));
    FServiceType = new QComboBox(this);
    FServiceType->setObjectName(QStringLiteral("cbServiceType"));
    FSgType = new QComboBox(this);
    FSgType->setObjectName(QStringLiteral("cbServiceGroupType"));
    FPlan = new QTextBrowser(this);
    FPlan->setObjectName(QStringLiteral("hvPlan"));
    // Left on, the browser would try to load the clicked link and replace the plan block. Switched
    // off, a click only emits anchorClicked, which opens the choice of a plan.
    FPlan->setOpenLinks(false);
    FPlan->setMinimumHeight(110);
    FBegin = NullableDate(this, "deBeginDt");
    FEnd = NullableDate(this, "deEndDt");
    FSubContract = new QCheckBox(QStringLiteral("Использовать доп. соглашение"), this);
    FSubContract->setToolTip(QStringLiteral("Использовать доп. соглашение при создании услуг по данному пакету"));
    FDiscount = new QCheckBox(QStringLiteral("Действует скидка абонемента"), this);
    form->addRow(QStringLiteral("Класс услуг:"), FClass);
    form->addRow(QStringLiteral("Тип расчета:"), FAccType);
    form->addRow(QStringLiteral("Тип услуг:"), FServiceType);
    form->addRow(QStringLiteral("Тарифный план:"), FPlan);
    form->addRow(QStringLiteral("Тип группы услуг:"), FSgType);
    form->addRow(QStringLiteral("Начало действия:"), FBegin);
    form->addRow(QStringLiteral("Конец действия:"), FEnd);
    form->addRow(QString(), FSubContract);
    form->addRow(QString(), FDiscount);
    v->addLayout(form, 1);
    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00020"));
    FError->setWordWrap(true);
    FError->hide();
    v->addWidget(FError);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);

    TbuDBConnection *db = DB();
    FillCombo(FClass, TTarPackContentRoutines::ServiceClasses(db), true, FDet.ServiceClass.isEmpty() ? QVariant() : QVariant(FDet.ServiceClass));
    FillCombo(FAccType, TTarPackContentRoutines::AccountingTypes(db), true,
              FDet.AccountingType.isEmpty() ? QVariant() : QVariant(FDet.AccountingType));
    FillCombo(FSgType, TTarPackContentRoutines::ServiceGroupTypes(db, FDet.ServiceClass), true, FDet.ServiceGroupTypeId);
    // The kind of an existing slot stays; another plan may still change it through the block.
    FAccType->setEnabled(FIsNew);
    // Needs the class combo filled, because its value filters the list. FServiceType is still
    // empty here, so this first call takes the type from FDet.
    FillServiceTypes();
    SetDate(FBegin, FDet.BeginDt);
    SetDate(FEnd, FDet.EndDt);
    FSubContract->setChecked(FDet.UseSubContract);
    FDiscount->setChecked(FDet.ApplyDiscount);
    connect(FClass, &QComboBox::currentIndexChanged, this, [this] { FillServiceTypes(); });
    // The choice goes into FDet first, because FillServiceTypes() and ChoosePlan() read the
    // accounting type from there and not from the combo.
    connect(FAccType, &QComboBox::currentIndexChanged, this, [this] {
        FDet.AccountingType = DataOf(FAccType);
        FillServiceTypes();
    });
    connect(FPlan, &QTextBrowser::anchorClicked, this, [this] { ChoosePlan(); });
    // Comes after all the fields are filled: the block is drawn from Values(), which reads the
    // widgets.
    DrawPlan();
    resize(560, sizeHint().height());
}

void TfrmTarPackDet::FillServiceTypes()
{
    // An empty combo means the first fill, which starts from the slot's stored type. Later the
    // list holds at least the blank entry, so the user's present choice counts, even a blank one.
    // If the new list does not contain it, FillCombo falls back to the blank entry.
    const QVariant keep = FServiceType->count() ? FServiceType->currentData() : FDet.ServiceTypeId;
    FillCombo(FServiceType, TTarPackContentRoutines::ServiceTypes(DB(), DataOf(FClass), FDet.AccountingType), true,
              keep.isNull() ? QVariant() : QVariant(keep.toString()));
    // Only a tariff slot may cover every service type.
    FServiceType->setProperty("required", FDet.AccountingType != QLatin1String("T"));
}

void TfrmTarPackDet::DrawPlan()
{
    FPlan->setHtml(PlanHtml(Values(), false));
}

// Opens the choice at the slot's present plan, with the class shown in the combo and the package's
// zone group. If it is cancelled, FDet and the widgets stay as they were.
void TfrmTarPackDet::ChoosePlan()
{
    TPlanInfo pi;
    pi.AccountingType = FDet.AccountingType.isEmpty() ? QChar() : FDet.AccountingType.at(0);
    pi.PlanGroupID = FDet.TableId;
    pi.PlanID = FDet.SubtableId.toLongLong();
    pi.ZoneGroupID = FZoneGroupId;
    pi.ServiceClass = DataOf(FClass).isEmpty() ? QChar() : DataOf(FClass).at(0);
    const bool picked = FHooks && FHooks->PickPlan ? FHooks->PickPlan(this, pi) : SelectAnyPlan(this, pi);
    if (picked)
        SetPlanInfo(pi);
}

// Takes over a chosen plan. The plan decides the accounting type, so the combo follows it even
// where the user may not change it. The service type is then settled for that accounting type, and
// the block is redrawn last, when the widgets agree with FDet.
void TfrmTarPackDet::SetPlanInfo(const TPlanInfo &PI)
{
    const QString acc = AccTypeOfPlan(PI);
    FDet.AccountingType = acc;
    FDet.TableId = PI.PlanGroupID;
    // Only a positive id names a single plan; otherwise the slot keeps just the group in TableId
    // and the subtable is null.
    FDet.SubtableId = PI.PlanID > 0 ? QVariant(PI.PlanID) : QVariant();
    FDet.GroupName = PI.Name;
    FDet.PlanName.clear();
    FDet.Currency = PI.Currency;
    {
        // Without the blocker, moving the combo would run its handler, which writes the combo's
        // value back to FDet. For an accounting type missing from the list that value is blank and
        // would wipe the one just stored. It would also refill the service types too early.
        const QSignalBlocker block(FAccType);
        const int at = FAccType->findData(acc);
        FAccType->setCurrentIndex(at < 0 ? 0 : at);
    }
    // A service type of another accounting type gives way to the lowest one of the new kind.
    const QString st = DataOf(FServiceType);
    // The current type may stay only if it is listed and its Extra equals the plan's accounting
    // type. This looks through the types without a class filter; the fill below applies the class,
    // and a type missing there ends as the blank entry.
    bool fits = false;
    for (const TTarPackRef &r : TTarPackContentRoutines::ServiceTypes(DB(), QString(), acc))
        if (r.Id.toString() == st && r.Extra == acc)
            fits = true;
    QVariant type = fits ? QVariant(st) : QVariant();
    // A new slot has no class of its own yet (only the package's filter): no default then.
    if (type.isNull() && !FIsNew && !FDet.ServiceClass.isEmpty())
        type = TTarPackContentRoutines::DefaultServiceType(DB(), acc, FDet.ServiceClass);
    FillCombo(FServiceType, TTarPackContentRoutines::ServiceTypes(DB(), DataOf(FClass), acc), true,
              type.isNull() ? QVariant() : QVariant(type.toString()));
    FServiceType->setProperty("required", acc != QLatin1String("T"));
    DrawPlan();
}

// Starts from a copy of FDet, so that what has no field here, such as the package and the plan
// ids, is carried along unchanged, and then overlays what the widgets show.
TTarPackDet TfrmTarPackDet::Values() const
{
    TTarPackDet d = FDet;
    // The combo is blank when the plan's accounting type is not in its list. FDet still knows it
    // then, as SetPlanInfo() stored it there.
    d.AccountingType = DataOf(FAccType).isEmpty() ? FDet.AccountingType : DataOf(FAccType);
    d.ServiceTypeId = DataOf(FServiceType).isEmpty() ? QVariant() : QVariant(DataOf(FServiceType).toLongLong());
    d.ServiceGroupTypeId = DataOf(FSgType).isEmpty() ? QVariant() : QVariant(DataOf(FSgType).toLongLong());
    d.BeginDt = DateOf(FBegin);
    d.EndDt = DateOf(FEnd);
    d.UseSubContract = FSubContract->isChecked();
    d.ApplyDiscount = FDiscount->isChecked();
    return d;
}

// Checks the slot, saves it and closes the card only if both went well. The checks form one chain,
// so the user sees the first problem found. A slot of type "T" passes without a service type; any
// other needs one.
void TfrmTarPackDet::accept()
{
    const TTarPackDet d = Values();
    QString problem;
    if (d.TableId <= 0)
        problem = QStringLiteral("Выберите план");
    else if (d.AccountingType.isEmpty())
        problem = QStringLiteral("Укажите тип расчета");
    else if (d.AccountingType != QLatin1String("T") && d.ServiceTypeId.isNull())
        problem = QStringLiteral("Укажите тип услуг");
    else if (!d.BeginDt.isValid())
        problem = QStringLiteral("Укажите начало действия");
    // The save is reached only with an empty problem, and the same string then receives the error
    // of the unit, so both sorts of failure take the path below.
    if (problem.isEmpty() && !ChangeInUnit(this, {d.TarPackId}, [&] {
            // Set inside the unit, before the re-billing has had its say. If the unit is not kept,
            // the id is put back to 0, as it belongs to no saved slot.
            FSavedId = TTarPackContentRoutines::SaveDetail(DB(), d);
            return true;
        }, problem))
        FSavedId = 0;
    if (!problem.isEmpty()) {
        FError->setText(problem);
        FError->show();
        // Returning without QDialog::accept() keeps the card open with everything the user
        // entered.
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- group change

TfrmTarPackDetailsGroupSettings::TfrmTarPackDetailsGroupSettings(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmTarPackDetailsGroupSettings"));
    setWindowTitle(QStringLiteral("Групповые установки свойств Детализаций тар. пакета"));
    auto *v = new QVBoxLayout(this);
    auto *grid = new QFormLayout;
    FChType = new QCheckBox(this);
    FChType->setObjectName(QStringLiteral("chbServiceType"));
    FChType->setToolTip(QStringLiteral("Изменить тип услуги"));
    FType = new QComboBox(this);
    FType->setObjectName(QStringLiteral("cbServiceType"));
    // Asked for without class or accounting type, since the selected slots may differ in both.
    FTypes = TTarPackContentRoutines::ServiceTypes(DB(), QString(), QString());
    FillCombo(FType, FTypes, true, QVariant());
    auto *row1 = new QHBoxLayout;
    row1->addWidget(FChType);
    row1->addWidget(FType, 1);
    grid->addRow(QStringLiteral("Тип услуг:"), row1);
    FChBegin = new QCheckBox(this);
    FChBegin->setObjectName(QStringLiteral("chbBeginDt"));
    FChBegin->setToolTip(QStringLiteral("Изменить дату начала периода"));
    FBegin = NullableDate(this, "deBeginDt");
    // Only a proposal: the working date is offered, but it takes part in the change only if its
    // check box is ticked.
    SetDate(FBegin, DateTimeToQDateTime(WorkDate()).date());
    auto *row2 = new QHBoxLayout;
    row2->addWidget(FChBegin);
    row2->addWidget(FBegin, 1);
    grid->addRow(QStringLiteral("Начало действия:"), row2);
    FChEnd = new QCheckBox(this);
    FChEnd->setObjectName(QStringLiteral("chbEndDt"));
    FChEnd->setToolTip(QStringLiteral("Изменить дату конца периода"));
    FEnd = NullableDate(this, "deEndDt");
    auto *row3 = new QHBoxLayout;
    row3->addWidget(FChEnd);
    row3->addWidget(FEnd, 1);
    grid->addRow(QStringLiteral("Конец действия:"), row3);
    v->addLayout(grid);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
    for (QCheckBox *c : {FChType, FChBegin, FChEnd})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    // No check box has been toggled yet, so the first state of the fields has to be set by hand.
    UpdateEnabled();
    resize(460, sizeHint().height());
}

void TfrmTarPackDetailsGroupSettings::UpdateEnabled()
{
    FType->setEnabled(FChType->isChecked());
    FBegin->setEnabled(FChBegin->isChecked());
    FEnd->setEnabled(FChEnd->isChecked());
}

// The three flags tell which fields were ticked; the values are filled in regardless of them, so a
// reader of the result must look at the flag before using a value.
TTarPackDetGroupSettings TfrmTarPackDetailsGroupSettings::Settings() const
{
    TTarPackDetGroupSettings s;
    s.ChangeServiceType = FChType->isChecked();
    s.ChangeBegin = FChBegin->isChecked();
    s.ChangeEnd = FChEnd->isChecked();
    const QString type = DataOf(FType);
    if (!type.isEmpty()) {
        s.ServiceTypeId = type.toLongLong();
        // Fills in the class and the accounting type that belong to the chosen service type. With
        // a blank type neither is looked up.
        TTarPackContentRoutines::ServiceTypeKind(DB(), type.toLongLong(), s.ServiceClass, s.AccountingType);
    }
    s.BeginDt = DateOf(FBegin);
    s.EndDt = DateOf(FEnd);
    return s;
}

// ---------------------------------------------------------------- subscriptions

TframeTarPackAbons::TframeTarPackAbons(QWidget *Parent, TTarPackContentHooks *AHooks) : QWidget(Parent), FHooks(AHooks)
{
    setObjectName(QStringLiteral("frameTarPackAbons"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QToolBar *tb = MakeToolbar(this);
    FGrid = MakeGrid(this,
                     {QStringLiteral("Класс услуг"), QStringLiteral("Тип услуги"), QStringLiteral("Тип абонемента"),
                      QStringLiteral("Коэффициент"), QStringLiteral("Доступен с"), QStringLiteral("Доступен по")},
                     false);
    acNew = AddAction(this, tb, FGrid, QStringLiteral("Добавить"), "acNew", [this] { NewAbon(); });
    acEdit = AddAction(this, tb, FGrid, QStringLiteral("Изменить"), "acEdit", [this] { EditAbon(); });
    acDelete = AddAction(this, tb, FGrid, QStringLiteral("Удалить"), "acDelete", [this] { DeleteAbon(); });
    v->addWidget(tb);
    v->addWidget(FGrid, 1);
    connect(FGrid, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TframeTarPackAbons::Refresh(const TTarPackCurrent &APack)
{
    FPack = APack;
    Reload(0);
}

// Same course as for the plans, but no row is made current unless its id equals AFocusId, so a
// plain refresh leaves the choice to the user.
void TframeTarPackAbons::Reload(qint64 AFocusId)
{
    FGrid->clear();
    FRows.clear();
    // Options have no subscriptions.
    if (FPack.Id <= 0 || FPack.IsOption || !DB()) {
        ShowHint(FGrid);
        UpdateActions();
        if (OnReloaded)
            OnReloaded();
        return;
    }
    FRows = TTarPackContentRoutines::Abons(DB(), FPack.Id);
    for (const TTarPackAbon &a : FRows) {
        // An invalid date prints as an empty string, so open periods need no case of their own.
        auto *item = new QTreeWidgetItem(FGrid, {a.ServiceClassName, a.ServiceTypeName, a.TypeName, a.Coeff,
                                                 a.BeginDt.toString(kDateFmt), a.EndDt.toString(kDateFmt)});
        item->setData(0, kIdRole, a.Id);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        if (a.Id == AFocusId)
            FGrid->setCurrentItem(item);
    }
    Fit(FGrid);
    UpdateActions();
    if (OnReloaded)
        OnReloaded();
}

void TframeTarPackAbons::UpdateActions()
{
    const bool can = FPack.Id > 0 && !FPack.IsOption;
    acNew->setEnabled(can);
    // A current item alone is not enough, because it could be the hint row. FRows is filled only
    // when the grid shows real subscriptions.
    acEdit->setEnabled(can && FGrid->currentItem() && !FRows.isEmpty());
    acDelete->setEnabled(can && FGrid->currentItem() && !FRows.isEmpty());
}

// Takes the subscription by value: callers pass a row of FRows, and the Reload() after saving
// clears that list.
void TframeTarPackAbons::OpenCard(TTarPackAbon A)
{
    // All subscriptions of a package share one service class: the first row's, else the package's.
    QString cls = A.ServiceClass;
    if (cls.isEmpty())
        cls = FRows.isEmpty() ? FPack.ServiceClass : FRows.first().ServiceClass;
    TfrmTarPackAbon card(this, A, cls);
    if (Show(FHooks, &card) == QDialog::Accepted)
        Reload(card.SavedId());
}

void TframeTarPackAbons::NewAbon()
{
    if (!acNew->isEnabled())
        return;
    TTarPackAbon a;
    a.TarPackId = FPack.Id;
    OpenCard(a);
}

void TframeTarPackAbons::EditAbon()
{
    QTreeWidgetItem *i = FGrid->currentItem();
    if (!acEdit->isEnabled() || !i)
        return;
    for (const TTarPackAbon &a : FRows)
        if (a.Id == i->data(0, kIdRole).toLongLong()) {
            OpenCard(a);
            // The loop must end here. OpenCard() may have reloaded the grid, and that replaces
            // FRows, the very list being walked through.
            return;
        }
}

// The question is asked only when there is a row to delete. The deletion goes straight to the
// database without ChangeInUnit, so no re-billing is started, and the grid is reloaded whether it
// worked or not.
void TframeTarPackAbons::DeleteAbon()
{
    QTreeWidgetItem *i = FGrid->currentItem();
    if (!acDelete->isEnabled() || !i
        || !Ask(FHooks, this, QStringLiteral("Вы действительно хотите удалить %1?").arg(QStringLiteral("подключаемый абонемент"))))
        return;
    try {
        TTarPackContentRoutines::DeleteAbon(DB(), i->data(0, kIdRole).toLongLong());
    } catch (const std::exception &e) {
        Tell(FHooks, this, ErrorText(e), 2);
    }
    Reload(0);
}

TfrmTarPackAbon::TfrmTarPackAbon(QWidget *Parent, const TTarPackAbon &A, const QString &AClass) : QDialog(Parent), FAbon(A)
{
    setObjectName(QStringLiteral("frmTarPackAbon"));
    setWindowTitle(QStringLiteral("Подключаемый абонемент") + (A.Id == 0 ? QStringLiteral(" (новая запись)") : QString()));
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    FClass = new QComboBox(this);
    FClass->setObjectName(QStringLiteral("cbServiceClass"));
    FType = new QComboBox(this);
    FType->setObjectName(QStringLiteral("cbAbonementType"));
    FCoeff = new QLineEdit(this);
    FCoeff->setObjectName(QStringLiteral("edCoeff"));
    FCoeff->setToolTip(QStringLiteral("Коэффициент на абонентскую плату (если не указан, то используется коэффициент из "
                                      "типа абонемента)"));
    FBegin = NullableDate(this, "deBeginDt");
    FEnd = NullableDate(this, "deEndDt");
    form->addRow(QStringLiteral("Класс услуг:"), FClass);
    form->addRow(QStringLiteral("Тип абонемента:"), FType);
    form->addRow(QStringLiteral("Коэффициент:"), FCoeff);
    form->addRow(QStringLiteral("Доступен с:"), FBegin);
    form->addRow(QStringLiteral("Доступен по:"), FEnd);
    v->addLayout(form);
    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00020"));
    FError->hide();
    v->addWidget(FError);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
    FillCombo(FClass, TTarPackContentRoutines::ServiceClasses(DB()), true, AClass.isEmpty() ? QVariant() : QVariant(AClass));
    // Once a class is shown it stays: the subscriptions of a package share it.
    FClass->setEnabled(DataOf(FClass).isEmpty());
    // Connected after the class has been filled in, so the first list of types needs the direct
    // call below.
    connect(FClass, &QComboBox::currentIndexChanged, this, [this] { FillTypes(); });
    FillTypes();
    FCoeff->setText(A.Coeff);
    SetDate(FBegin, A.BeginDt);
    SetDate(FEnd, A.EndDt);
    setFixedHeight(sizeHint().height());
    setMinimumWidth(420);
}

// Types exist only within a class: without one the list is emptied, Values() then yields type 0,
// and accept() refuses it. The list has no blank entry, so a new subscription starts with the
// first type. After a change of class the type stored in FAbon is looked for again.
void TfrmTarPackAbon::FillTypes()
{
    const QString cls = DataOf(FClass);
    if (cls.isEmpty()) {
        FType->clear();
        return;
    }
    FillCombo(FType, TTarPackContentRoutines::AbonementTypes(DB(), cls), false,
              FAbon.AbonementTypeId > 0 ? QVariant(QString::number(FAbon.AbonementTypeId)) : QVariant());
}

TTarPackAbon TfrmTarPackAbon::Values() const
{
    TTarPackAbon a = FAbon;
    // An empty string converts to 0, which accept() takes as "no type chosen".
    a.AbonementTypeId = DataOf(FType).toLongLong();
    a.Coeff = FCoeff->text().trimmed();
    a.BeginDt = DateOf(FBegin);
    a.EndDt = DateOf(FEnd);
    return a;
}

void TfrmTarPackAbon::accept()
{
    const TTarPackAbon a = Values();
    QString problem;
    // Digits with an optional fraction after a point or a comma: "2", "0,5" and "1.25" pass, while
    // "-1", ".5" and "1." do not. An empty coefficient skips this test and is allowed. The pattern
    // is static, so it is built once for all cards.
    static const QRegularExpression number(QStringLiteral("^\\d+([.,]\\d+)?$"));
    if (a.AbonementTypeId <= 0)
        problem = QStringLiteral("Выберите тип абонемента");
    else if (!a.Coeff.isEmpty() && !number.match(a.Coeff).hasMatch())
        problem = QStringLiteral("Коэффициент должен быть числом");
    if (problem.isEmpty()) {
        // The save is not wrapped in ChangeInUnit, so its exceptions are caught here and shown in
        // the card, which then stays open.
        try {
            FSavedId = TTarPackContentRoutines::SaveAbon(DB(), a);
        } catch (const std::exception &e) {
            problem = ErrorText(e);
        }
    }
    if (!problem.isEmpty()) {
        FError->setText(problem);
        FError->show();
        return;
    }
    QDialog::accept();
}
