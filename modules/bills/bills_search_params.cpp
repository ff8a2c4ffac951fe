/*
 * Builds the filter panel of the document search, fills its lists from the database and turns the
 * state of the widgets into a TBillSearch::TParams. The constructor creates the widgets, then
 * calls Refresh() to load the lookups and ResetFilter(true) to set the starting choice. A later
 * Refresh() rebuilds the check lists but carries their check states over by id. In the classifier
 * and state lists a full check means "with" and a partial one "without", and Params() reads both.
 * The chosen clients live in FClientIDs rather than in a widget, and SetClientIDs() keeps the
 * button's caption and tooltip in step with them.
 */
#include "bills/bills_search_params.h"

#include "base/global_config.h"
#include "session/session.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// LoadState() and SaveState() must use the same section, or the saved choice is not found again.
const char kSection[] = "frmMain\\frameBillsSearchParams";
// Must equal the number of rows the constructor adds to cbDatesMode: LoadState() uses it as the
// modulus, and a larger number could select a row that does not exist.
const int kDateModes = 4;

// The parent owns the list. AHeight is only an upper limit, beyond which the list scrolls instead
// of stretching the form.
QListWidget *CheckList(QWidget *AParent, const char *AName, int AHeight)
{
    auto *l = new QListWidget(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setMaximumHeight(AHeight);
    return l;
}

// Rebuilds a check list without losing the user's marks: the states are saved by id, the rows are
// replaced, and each row takes its saved state back. With 3 checked and 5 partial before, and 5
// and 7 in AItems, 5 comes back partial, 7 starts unchecked and the mark of 3 is gone.
void FillChecks(QListWidget *AList, const QList<TBillSearch::TChoice> &AItems, bool ATristate,
                const QString &ANullItem = QString())
{
    // Has to be gathered before clear(), which deletes the items that hold the states.
    QHash<qint64, Qt::CheckState> was;
    for (int i = 0; i < AList->count(); ++i)
        was.insert(AList->item(i)->data(Qt::UserRole).toLongLong(), AList->item(i)->checkState());
    AList->clear();
    QList<TBillSearch::TChoice> items = AItems;
    // The extra row has id 0, so its mark survives a refresh like the others, and CheckedIds()
    // returns 0 when it is checked.
    if (!ANullItem.isEmpty())
        items.prepend(TBillSearch::TChoice{0, QString(), ANullItem});
    for (const TBillSearch::TChoice &c : items) {
        // Giving the list to the constructor appends the item and makes the list its owner.
        auto *it = new QListWidgetItem(c.Name, AList);
        it->setData(Qt::UserRole, c.Id);
        // UncheckedStateCodes() reads the code from this role, while CheckedIds() reads the id
        // from Qt::UserRole.
        it->setData(Qt::UserRole + 1, c.Code);
        // With the tristate flag a click steps from unchecked to partial to checked and back;
        // without it the partial state cannot be reached by clicking.
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable | (ATristate ? Qt::ItemIsUserTristate : Qt::NoItemFlags));
        it->setCheckState(was.value(c.Id, Qt::Unchecked));
    }
}

// The rows of AFixed come first and carry no data, so currentData() is invalid for them and
// converts to 0. The rows of AItems carry the code or the id, as AByCode says, and a former choice
// among them is found again by that value, not by its position.
void FillCombo(QComboBox *ACombo, const QStringList &AFixed, const QList<TBillSearch::TChoice> &AItems, bool AByCode)
{
    const QVariant was = ACombo->currentIndex() >= AFixed.size() ? ACombo->currentData() : QVariant();
    ACombo->clear();
    for (const QString &f : AFixed)
        ACombo->addItem(f);
    for (const TBillSearch::TChoice &c : AItems)
        ACombo->addItem(c.Name, AByCode ? QVariant(c.Code) : QVariant(c.Id));
    // A choice that no longer exists falls back to "all", never to whatever took its place.
    const int at = was.isValid() ? ACombo->findData(was) : -1;
    ACombo->setCurrentIndex(at >= 0 ? at : 0);
}

} // namespace

// The widgets are children of the panel and are deleted with it. Both calls at the end use nearly
// all of them, so a new widget that takes part in the filter must be created before those calls.
TframeBillsSearchParams::TframeBillsSearchParams(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameBillsSearchParams"));
    auto *form = new QFormLayout(this);
    form->setContentsMargins(4, 4, 4, 4);
    form->setLabelAlignment(Qt::AlignLeft);
    const auto label = [this](const QString &AText) {
        auto *l = new QLabel(AText, this);
        l->setStyleSheet(QStringLiteral("color: navy"));
        return l;
    };

    cbDatesMode = new QComboBox(this);
    cbDatesMode->setObjectName(QStringLiteral("cbDatesMode"));
    cbDatesMode->setToolTip(QStringLiteral("Режим выбора по датам"));
    // The order matters: the row index, 0 to 3, is what Params() passes on as DateMode and what
    // SaveState() stores. Moving a row would change the meaning of settings already saved.
    cbDatesMode->addItems({QStringLiteral("Период выставления"), QStringLiteral("Дата выставления"),
                           QStringLiteral("Дата изменения состояния"), QStringLiteral("Дата оплаты")});
    form->addRow(label(QStringLiteral("Период")), cbDatesMode);
    auto *period = new QHBoxLayout;
    edDate1 = new QDateEdit(this);
    edDate1->setObjectName(QStringLiteral("edDate1"));
    edDate2 = new QDateEdit(this);
    edDate2->setObjectName(QStringLiteral("edDate2"));
    // The equal stretch of 1 lets the two dates share the width left over by the button.
    for (QDateEdit *e : {edDate1, edDate2}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setMinimumWidth(95);
        period->addWidget(e, 1);
    }
    btnPeriod = new QToolButton(this);
    btnPeriod->setObjectName(QStringLiteral("btnPeriod"));
    btnPeriod->setText(QStringLiteral("Период"));
    period->addWidget(btnPeriod);
    // The dates take the whole width: the panel is 323 pixels wide.
    form->addRow(period);
    // Every search has a period: the choice of none is not offered.
    FswPeriod = std::make_unique<TswTBPeriod>(edDate1, edDate2, nullptr, nullptr, btnPeriod, false);
    FswPeriod->SetCanSelectAll(false);
    FswPeriod->Localize();

    cbClientGroup = new QComboBox(this);
    cbClientGroup->setObjectName(QStringLiteral("cbClientGroup"));
    form->addRow(label(QStringLiteral("Группа клиентов")), cbClientGroup);

    // The list sits in a container of its own so that Refresh() can hide it; Params() then asks
    // the container whether the filter counts. The classifiers and the document types are built
    // the same way.
    pnlObject = new QWidget(this);
    auto *lo = new QVBoxLayout(pnlObject);
    lo->setContentsMargins(0, 0, 0, 0);
    lstKnownBuildings = CheckList(pnlObject, "lstKnownBuildings", 70);
    lo->addWidget(lstKnownBuildings);
    form->addRow(label(QStringLiteral("Объект")), pnlObject);

    pnlCalssifier = new QWidget(this);
    auto *lc = new QVBoxLayout(pnlCalssifier);
    lc->setContentsMargins(0, 0, 0, 0);
    lstClassifiers = CheckList(pnlCalssifier, "lstClassifiers", 70);
    lstClassifiers->setToolTip(QStringLiteral("Отмечен: договор с классификатором; частично: без него"));
    lc->addWidget(lstClassifiers);
    form->addRow(label(QStringLiteral("Классификатор")), pnlCalssifier);

    auto *clients = new QHBoxLayout;
    pnlClients = new QPushButton(QStringLiteral("< все клиенты >"), this);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    btnClearClients = new QPushButton(QStringLiteral("×"), this);
    btnClearClients->setObjectName(QStringLiteral("btnClearClients"));
    btnClearClients->setToolTip(QStringLiteral("Очистить список клиентов"));
    btnClearClients->setFixedWidth(28);
    // The caption ("Выбрано клиентов: N") may be cut rather than widen the panel.
    pnlClients->setMinimumWidth(80);
    clients->addWidget(pnlClients, 1);
    clients->addWidget(btnClearClients);
    form->addRow(label(QStringLiteral("Клиенты")), clients);

    cbOperator = new QComboBox(this);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    form->addRow(label(QStringLiteral("Оператор")), cbOperator);
    cbBillGroup = new QComboBox(this);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    form->addRow(label(QStringLiteral("Группа счетов")), cbBillGroup);

    pnlDocType = new QWidget(this);
    auto *ld = new QVBoxLayout(pnlDocType);
    ld->setContentsMargins(0, 0, 0, 0);
    lstDocTypes = CheckList(pnlDocType, "lstDocTypes", 80);
    ld->addWidget(lstDocTypes);
    form->addRow(label(QStringLiteral("Тип документа")), pnlDocType);

    cbCompanyInfo = new QComboBox(this);
    cbCompanyInfo->setObjectName(QStringLiteral("cbCompanyInfo"));
    cbCompanyInfo->setToolTip(QStringLiteral("Фильтр по принадлежности клиента компании"));
    // Long names do not widen the panel; the list shows them whole.
    for (QComboBox *c : {cbDatesMode, cbClientGroup, cbOperator, cbBillGroup, cbCompanyInfo}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(12);
    }
    form->addRow(label(QStringLiteral("Филиал")), cbCompanyInfo);
    edBillNum = new QLineEdit(this);
    edBillNum->setObjectName(QStringLiteral("edBillNum"));
    edBillNum->setMaxLength(64);
    edBillNum->setPlaceholderText(QStringLiteral("* любые символы, ? один"));
    form->addRow(label(QStringLiteral("Номер документа")), edBillNum);

    lstStates = CheckList(this, "lstStates", 150);
    lstStates->setToolTip(QStringLiteral("Отмечено: документ в состоянии; частично: не в состоянии"));
    form->addRow(label(QStringLiteral("Состояния")), lstStates);
    chkWithNegEntries = new QCheckBox(QStringLiteral("С отрицательными статьями"), this);
    chkWithNegEntries->setObjectName(QStringLiteral("chkWithNegEntries"));
    chkWithManualEntries = new QCheckBox(QStringLiteral("С ручными статьями"), this);
    chkWithManualEntries->setObjectName(QStringLiteral("chkWithManualEntries"));
    for (QCheckBox *c : {chkWithNegEntries, chkWithManualEntries}) {
        // The middle state stands for "any", so the user can ask for documents with such entries,
        // without them, or not care.
        c->setTristate(true);
        form->addRow(c);
    }

    // The chooser works on a copy, so Cancel leaves FClientIDs as it was. An empty answer changes
    // nothing either; the selection is emptied by btnClearClients. ChooseClients, when set, takes
    // the place of the built-in dialog.
    connect(pnlClients, &QPushButton::clicked, this, [this] {
        QList<qint64> ids = FClientIDs;
        bool ok = false;
        if (ChooseClients)
            ok = ChooseClients(ids);
        else
            ChooseClientsDefault(ids, ok);
        if (ok && !ids.isEmpty())
            SetClientIDs(ids);
    });
    connect(btnClearClients, &QPushButton::clicked, this, [this] { SetClientIDs({}); });

    // The lookups are loaded first because ResetFilter() selects row 0 of the combos and walks the
    // rows of the lists.
    Refresh();
    ResetFilter(true);
}

void TframeBillsSearchParams::Refresh()
{
    TbuDBConnection *db = CurrentDBConnection();
    // Without a connection the lookups stay as they are. In the constructor this means empty
    // combos, whose missing data Params() reads as 0.
    if (!db)
        return;
    FillCombo(cbClientGroup, {QStringLiteral("( все группы клиентов )")}, TBillSearch::ClientGroups(db), false);
    // The buildings are queried only where CanUseKnownBuildings() allows it; otherwise the list
    // counts as empty.
    const bool known = TBillSearch::CanUseKnownBuildings(db);
    const QList<TBillSearch::TChoice> buildings = known ? TBillSearch::KnownBuildings(db) : QList<TBillSearch::TChoice>();
    FillChecks(lstKnownBuildings, buildings, false, QStringLiteral("( объект не задан )"));
    // The row for "no building" is added even when there are no buildings, and it may still be
    // checked. Hiding the container is what keeps such a mark out of Params().
    pnlObject->setVisible(known && !buildings.isEmpty());
    const QList<TBillSearch::TChoice> classifiers = TBillSearch::Classifiers(db);
    FillChecks(lstClassifiers, classifiers, true);
    pnlCalssifier->setVisible(!classifiers.isEmpty());
    // Params() relies on these two rows by index: 0 for all operators, 1 for documents with no
    // operator. Operators are kept by code, since the search takes OperCode and not an id.
    FillCombo(cbOperator, {QStringLiteral("( все операторы )"), QStringLiteral("( оператор не задан )")},
              TBillSearch::Operators(db), true);
    FillCombo(cbBillGroup, {QStringLiteral("( все группы счетов )")}, TBillSearch::BillGroups(db), false);
    const QList<TBillSearch::TChoice> types = TBillSearch::DocTypes(db);
    FillChecks(lstDocTypes, types, false);
    pnlDocType->setVisible(!types.isEmpty());
    FillCombo(cbCompanyInfo, {QStringLiteral("( все )")}, TBillSearch::CompanyBranches(db), false);
    cbCompanyInfo->setCurrentIndex(0);
    FStateTypes = TBillSearch::StateTypes(db);
    QList<TBillSearch::TChoice> states;
    // The states are recast as choices so that FillChecks() can store the code beside the id.
    for (const TBillSearch::TStateType &t : FStateTypes)
        states << TBillSearch::TChoice{t.Id, t.Code, t.Name};
    FillChecks(lstStates, states, true);
}

void TframeBillsSearchParams::ResetFilter(bool AResetPeriod)
{
    if (AResetPeriod) {
        cbDatesMode->setCurrentIndex(0);
        FswPeriod->SetPeriod(pdMonth);
    }
    cbClientGroup->setCurrentIndex(0);
    // An unchecked row lands in none of the lists Params() builds, so this lifts the restriction.
    for (QListWidget *l : {lstKnownBuildings, lstClassifiers, lstDocTypes, lstStates})
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setCheckState(Qt::Unchecked);
    SetClientIDs({});
    cbOperator->setCurrentIndex(0);
    cbBillGroup->setCurrentIndex(0);
    cbCompanyInfo->setCurrentIndex(0);
    edBillNum->clear();
    // In these two boxes partial means "any", unlike in the state and classifier lists, where it
    // excludes.
    chkWithNegEntries->setCheckState(Qt::PartiallyChecked);
    chkWithManualEntries->setCheckState(Qt::PartiallyChecked);
}

// Returns the ids in row order and compares the state exactly, so asking for Checked leaves
// partial rows out. The client dialog uses it too, as its rows keep the id under the same role.
QList<qint64> TframeBillsSearchParams::CheckedIds(QListWidget *AList, Qt::CheckState AState) const
{
    QList<qint64> out;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->checkState() == AState)
            out << AList->item(i)->data(Qt::UserRole).toLongLong();
    return out;
}

// Takes a snapshot of the panel and changes nothing in it. For the three combos read by id, the
// first row carries no data, so it is handed over as 0.
TBillSearch::TParams TframeBillsSearchParams::Params() const
{
    TBillSearch::TParams p;
    p.From = edDate1->date();
    p.To = edDate2->date();
    p.DateMode = cbDatesMode->currentIndex();
    p.ClientGroupId = cbClientGroup->currentData().toLongLong();
    p.BillGroupId = cbBillGroup->currentData().toLongLong();
    p.CompanyInfoId = cbCompanyInfo->currentData().toLongLong();
    // Row 0 leaves the operator condition at its default. A row from 2 on is a real operator: with
    // code "A7" in row 2 the result is ocCode and OperCode "A7".
    if (cbOperator->currentIndex() == 1) {
        p.Operator = TBillSearch::ocNone;
    } else if (cbOperator->currentIndex() > 1) {
        p.Operator = TBillSearch::ocCode;
        p.OperCode = cbOperator->currentData().toString();
    }
    p.CheckedStates = CheckedIds(lstStates, Qt::Checked);
    // With state 4 checked and state 9 partial, CheckedStates is {4} and UncheckedStates is {9};
    // rows left unchecked appear in neither.
    p.UncheckedStates = CheckedIds(lstStates, Qt::PartiallyChecked);
    const auto tri = [](QCheckBox *AC) {
        return AC->checkState() == Qt::Checked     ? TBillSearch::tsWith
               : AC->checkState() == Qt::Unchecked ? TBillSearch::tsWithout
                                                   : TBillSearch::tsAny;
    };
    p.NegEntries = tri(chkWithNegEntries);
    p.ManualEntries = tri(chkWithManualEntries);
    // isHidden() reports the hiding done by Refresh(). isVisible() would also be false while the
    // panel itself is not on screen, and the choice would be dropped.
    if (!pnlDocType->isHidden())
        p.DocTypes = CheckedIds(lstDocTypes, Qt::Checked);
    p.Clients = FClientIDs;
    if (!pnlObject->isHidden())
        p.KnownBuildings = CheckedIds(lstKnownBuildings, Qt::Checked);
    if (!pnlCalssifier->isHidden()) {
        p.ClassifiersIn = CheckedIds(lstClassifiers, Qt::Checked);
        p.ClassifiersOut = CheckedIds(lstClassifiers, Qt::PartiallyChecked);
    }
    p.BillNumber = edBillNum->text();
    return p;
}

// Names by code the same rows that Params() puts into UncheckedStates by id.
QStringList TframeBillsSearchParams::UncheckedStateCodes() const
{
    QStringList out;
    for (int i = 0; i < lstStates->count(); ++i)
        if (lstStates->item(i)->checkState() == Qt::PartiallyChecked)
            out << lstStates->item(i)->data(Qt::UserRole + 1).toString();
    return out;
}

// Looks up names for the first 25 ids only, to keep the query and the tooltip short. For 30 ids
// the caption says 30 and the tooltip has up to 25 names and "...". Without a connection the ids
// are still stored and only the names are missing.
void TframeBillsSearchParams::SetClientIDs(const QList<qint64> &AIds)
{
    FClientIDs = AIds;
    if (AIds.isEmpty()) {
        pnlClients->setText(QStringLiteral("< все клиенты >"));
        pnlClients->setToolTip(QString());
        return;
    }
    pnlClients->setText(QStringLiteral("Выбрано клиентов: %1").arg(AIds.size()));
    QStringList names;
    if (TbuDBConnection *db = CurrentDBConnection())
        for (const TBillSearch::TChoice &c : TBillSearch::Clients(db, AIds.mid(0, 25)))
            names << c.Name;
    if (AIds.size() > 25)
        names << QStringLiteral("...");
    pnlClients->setToolTip(names.join(u'\n'));
}

// Runs a modal search dialog. AIds supplies the clients to tick beforehand and receives the result
// only when the dialog is accepted; AOk tells the caller which of the two happened. The child
// widgets die with the dialog on the stack.
void TframeBillsSearchParams::ChooseClientsDefault(QList<qint64> &AIds, bool &AOk)
{
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Выбор клиентов"));
    auto *lv = new QVBoxLayout(&d);
    auto *ed = new QLineEdit(&d);
    ed->setPlaceholderText(QStringLiteral("Имя или код клиента"));
    auto *list = new QListWidget(&d);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    lv->addWidget(ed);
    lv->addWidget(list);
    lv->addWidget(buttons);
    const auto fill = [&] {
        list->clear();
        for (const TBillSearch::TChoice &c : TBillSearch::ClientsLike(CurrentDBConnection(), ed->text())) {
            auto *it = new QListWidgetItem(c.Code.isEmpty() ? c.Name : c.Name + QStringLiteral(" (") + c.Code + u')', list);
            it->setData(Qt::UserRole, c.Id);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(AIds.contains(c.Id) ? Qt::Checked : Qt::Unchecked);
        }
    };
    connect(ed, &QLineEdit::returnPressed, &d, fill);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    fill();
    AOk = d.exec() == QDialog::Accepted;
    if (AOk)
        AIds = CheckedIds(list, Qt::Checked);
}

void TframeBillsSearchParams::LoadState()
{
    if (TGlobalConfig *c = GlobalConfig()) {
        const int mode = c->ReadInteger(QString::fromLatin1(kSection), QStringLiteral("datemode"), 0);
        // The double modulo also brings negative values into range, as % keeps the sign in C++: -1
        // gives -1 + 4 = 3, and 6 gives 2.
        cbDatesMode->setCurrentIndex(((mode % kDateModes) + kDateModes) % kDateModes);
        FswPeriod->LoadState(QString::fromLatin1(kSection), QStringLiteral("period"));
    }
}

// Writes the same keys that LoadState() reads. Without a configuration object both do nothing.
void TframeBillsSearchParams::SaveState() const
{
    if (TGlobalConfig *c = GlobalConfig()) {
        c->WriteInteger(QString::fromLatin1(kSection), QStringLiteral("datemode"), cbDatesMode->currentIndex());
        FswPeriod->SaveState(QString::fromLatin1(kSection), QStringLiteral("period"));
    }
}

// Defined here because the header only declares TswTBPeriod, and the unique_ptr needs the full
// type to delete it. The member goes before the base class deletes the child widgets, so the date
// fields outlive it.
TframeBillsSearchParams::~TframeBillsSearchParams() = default;
