// PIN card group operations and the generation report (see the header).
#include "prepaid/pin_group_oper.h"

#include "prepaid/ads_actions.h"
#include "prepaid/data/pin_format.h"
#include "prepaid/data/radius_auth_routines.h"
#include "prepaid/netting_rates.h"

#include "clientcard/all_clients.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/select_services.h"
#include "payments/data/payment_routines.h"
#include "prepaid/data/pin_card_routines.h"
#include "prepaid/pin_card_info.h"
#include "resources/group_wires_frame.h"
#include "resources/wire_card.h"
#include "shell/simple_text_viewer.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/flow_layout.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Fills a list from pairs of key and text. The entry put first has an empty string as its data, so
// an untouched list reads as no choice.
void FillCombo(QComboBox *ACombo, const QList<QPair<QString, QString>> &AItems, const QString &AEmpty)
{
    ACombo->clear();
    ACombo->addItem(AEmpty, QString());
    for (const auto &i : AItems)
        ACombo->addItem(i.second, i.first);
}

// A read-only grid that selects whole rows. Sorting stays off on purpose of the callers' indexing:
// row r of the grid is element r of FCards or FRuns, and a sorted grid would make the commands act
// on other cards than the ones marked.
QTableWidget *Grid(QWidget *AParent, const QStringList &AHeaders)
{
    auto *g = new QTableWidget(0, AHeaders.size(), AParent);
    g->setHorizontalHeaderLabels(AHeaders);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// The row must already exist. The values go by position, so their order has to follow the headers
// given to Grid; the grid owns the new items and deletes the old ones.
void SetRow(QTableWidget *AGrid, int ARow, const QStringList &AValues)
{
    for (int c = 0; c < AValues.size(); ++c)
        AGrid->setItem(ARow, c, new QTableWidgetItem(AValues[c]));
}

// The editor always holds some date, so the check box beside it says whether that date counts.
// Unchecked gives an invalid QDate, meaning no date was given.
QDate DateOf(const QCheckBox *AUse, const QDateEdit *AEdit)
{
    return AUse->isChecked() ? AEdit->date() : QDate();
}

QDateEdit *DateEdit(QWidget *AParent)
{
    auto *e = new QDateEdit(QDate::currentDate(), AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

// Puts the widgets side by side. The lists take the spare width, and inherits also recognises
// TDependentCombo, which derives from QComboBox.
QHBoxLayout *Row(std::initializer_list<QWidget *> AWidgets)
{
    auto *h = new QHBoxLayout;
    for (QWidget *w : AWidgets)
        h->addWidget(w, w->inherits("QComboBox") ? 1 : 0);
    return h;
}

// Loads the choices that depend on another field. Entry 0 is blank with the id 0; a list of
// exactly one item selects it, while none or several select the blank entry.
void SetChoices(QComboBox *ACombo, const QList<QPair<QString, QString>> &AItems)
{
    // The signals are held back while the list is rebuilt, since clearing and adding entries would
    // otherwise fire currentIndexChanged with passing values. The caller must therefore update
    // whatever depends on this list itself, as OwnerChanged does.
    const QSignalBlocker block(ACombo);
    ACombo->clear();
    ACombo->addItem(QString(), QVariant(qint64(0)));
    for (const auto &i : AItems)
        ACombo->addItem(i.second, i.first.toLongLong());
    // A single choice is taken at once.
    ACombo->setCurrentIndex(AItems.size() == 1 ? 1 : 0);
}

// Gives 0 for the blank entry and also for a list without a current entry, whose data is an
// invalid QVariant. Callers can thus test for a choice with > 0.
qint64 ChosenId(const QComboBox *ACombo)
{
    return ACombo->currentData().toLongLong();
}

} // namespace

// CanOpen is asked each time before the list opens, and it may show a message itself. A list
// without CanOpen opens as usual.
void TDependentCombo::showPopup()
{
    if (CanOpen && !CanOpen())
        return;
    QComboBox::showPopup();
}

// A read-only name with buttons to choose and to clear. The name cannot be typed, so the text and
// the id change only together, through Set.
TClientPicker::TClientPicker(QWidget *AParent) : QWidget(AParent)
{
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    edName = new QLineEdit(this);
    edName->setReadOnly(true);
    edName->setPlaceholderText(u"< не выбрано >"_qs);
    btnChoose = new QToolButton(this);
    btnChoose->setText(u"..."_qs);
    btnClear = new QToolButton(this);
    btnClear->setText(u"×"_qs);
    btnClear->setToolTip(u"Очистить"_qs);
    h->addWidget(edName, 1);
    h->addWidget(btnChoose);
    h->addWidget(btnClear);
    connect(btnChoose, &QToolButton::clicked, this, [this] { GuardedCall([this] { Choose(); }); });
    connect(btnClear, &QToolButton::clicked, this, [this] { Set(0, QString()); });
}

// The single place where the choice changes. An id of 0 or less counts as none and drops the name
// with it, so a name is never shown without an id. OnChanged runs even if the same client is set
// again, which reloads the dependent lists.
void TClientPicker::Set(qint64 AId, const QString &AName)
{
    FId = AId > 0 ? AId : 0;
    edName->setText(FId ? AName : QString());
    if (OnChanged)
        OnChanged();
}

// The dialog works on copies of the id and the name, so a cancelled choice leaves the picker as it
// was and does not call OnChanged.
void TClientPicker::Choose()
{
    qint64 id = FId;
    QString name = edName->text();
    if (TframePINCardGroupOper::ChooseClientHook()(this, id, name))
        Set(id, name);
}

// Delete does the same as the clear button; other keys go on to QWidget.
void TClientPicker::keyPressEvent(QKeyEvent *AEvent)
{
    if (AEvent->key() == Qt::Key_Delete) {
        Set(0, QString());
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

// Returns a reference to one shared function, so the dialog can be replaced for all pickers by
// assigning to it. The other hooks of this class work in the same way.
std::function<bool(QWidget *, qint64 &, QString &)> &TframePINCardGroupOper::ChooseClientHook()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> hook = [](QWidget *AOwner, qint64 &AId, QString &AName) {
        return ChooseClient(AOwner, AId, AName, 0, false);
    };
    return hook;
}

// Builds three tabs (search, replacement, top-up) over one list of cards that all of them work on.
// The signals are connected after the widgets exist, and the data is loaded last.
TframePINCardGroupOper::TframePINCardGroupOper(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("framePINCardGroupOper"));
    auto *v = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    v->addWidget(tabs);

    auto *find = new QWidget(tabs);
    auto *ff = new QFormLayout(find);
    cmbCurrency = new QComboBox(find);
    edAccountName = new QLineEdit(find);
    cmbState = new QComboBox(find);
    cmbType = new QComboBox(find);
    auto *range = new QHBoxLayout;
    edNameFrom = new QLineEdit(find);
    edNameTo = new QLineEdit(find);
    range->addWidget(edNameFrom);
    range->addWidget(new QLabel(u"по"_qs, find));
    range->addWidget(edNameTo);
    auto *ends = new QHBoxLayout;
    chkEndFrom = new QCheckBox(u"с"_qs, find);
    edEndFrom = DateEdit(find);
    chkEndTo = new QCheckBox(u"по"_qs, find);
    edEndTo = DateEdit(find);
    ends->addWidget(chkEndFrom);
    ends->addWidget(edEndFrom);
    ends->addWidget(chkEndTo);
    ends->addWidget(edEndTo);
    ends->addStretch(1);
    edCardOwner1 = new TClientPicker(find);
    edCardOwner1->setObjectName(QStringLiteral("edCardOwner1"));
    cmbContract1 = new TDependentCombo(find);
    cmbGroup1 = new TDependentCombo(find);
    edAccountOwner1 = new TClientPicker(find);
    edAccountOwner1->setObjectName(QStringLiteral("edAccountOwner1"));
    cmbAccount1 = new TDependentCombo(find);
    btnSearch = new QPushButton(u"Поиск"_qs, find);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    pnlServiceGroups = new QPushButton(u"< не выбрано >"_qs, find);
    pnlServiceGroups->setObjectName(QStringLiteral("pnlServiceGroups"));
    pnlServiceGroups->setFlat(true);
    pnlServiceGroups->setStyleSheet(QStringLiteral("text-align: left"));
    ff->addRow(u"Владелец карты, "_qs, edCardOwner1);
    ff->addRow(u"контракт,"_qs, Row({cmbContract1, cmbGroup1}));
    ff->addRow(u"группа услуг"_qs, pnlServiceGroups);
    ff->addRow(u"Владелец счета:"_qs, edAccountOwner1);
    ff->addRow(u"# Счета:"_qs, cmbAccount1);
    ff->addRow(u"Валюта:"_qs, cmbCurrency);
    ff->addRow(u"Название счета:"_qs, edAccountName);
    ff->addRow(u"Состояние карты:"_qs, cmbState);
    ff->addRow(u"Тип карт:"_qs, cmbType);
    ff->addRow(u"Номер карты с:"_qs, range);
    ff->addRow(u"Окончание \nсрока действия"_qs, ends);
    ff->addRow(QString(), btnSearch);
    tabs->addTab(find, u"Поиск"_qs);

    auto *change = new QWidget(tabs);
    auto *cf = new QFormLayout(change);
    cmbNewState = new QComboBox(change);
    cmbNewType = new QComboBox(change);
    auto *newEnd = new QHBoxLayout;
    chkNewEnd = new QCheckBox(change);
    edNewEnd = DateEdit(change);
    newEnd->addWidget(chkNewEnd);
    newEnd->addWidget(edNewEnd);
    newEnd->addStretch(1);
    edCardOwner2 = new TClientPicker(change);
    edCardOwner2->setObjectName(QStringLiteral("edCardOwner2"));
    cmbContract2 = new TDependentCombo(change);
    cmbGroup2 = new TDependentCombo(change);
    edAccountOwner2 = new TClientPicker(change);
    edAccountOwner2->setObjectName(QStringLiteral("edAccountOwner2"));
    cmbAccount2 = new TDependentCombo(change);
    cf->addRow(u"Владелец карты:"_qs, edCardOwner2);
    cf->addRow(u"Контракт:"_qs, cmbContract2);
    cf->addRow(u"Группа услуг:"_qs, cmbGroup2);
    cf->addRow(u"Владелец счета:"_qs, edAccountOwner2);
    cf->addRow(u"Счет:"_qs, cmbAccount2);
    btnReplace = new QPushButton(u"Заменить"_qs, change);
    btnReplace->setObjectName(QStringLiteral("btnReplace"));
    cf->addRow(u"Состояние карты:"_qs, cmbNewState);
    cf->addRow(u"Тип карт:"_qs, cmbNewType);
    cf->addRow(u"Оконч&ание срока действия:"_qs, newEnd);
    cf->addRow(QString(), btnReplace);
    tabs->addTab(change, u"Замена"_qs);

    auto *pay = new QWidget(tabs);
    auto *pf = new QFormLayout(pay);
    edPaymentDt = new QDateTimeEdit(QDateTime::currentDateTime(), pay);
    edPaymentDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    edPaymentDt->setCalendarPopup(true);
    auto *sum = new QHBoxLayout;
    edSum = new QLineEdit(pay);
    edSum->setObjectName(QStringLiteral("edSum"));
    // Admits an optional minus, 1 to 12 digits and up to two decimals after a comma or a point:
    // "-15,50" passes, "1.234" does not. TopUp turns the comma into a point afterwards.
    edSum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{1,12}([.,][0-9]{0,2})?")), edSum));
    lblCurrency = new QLabel(pay);
    sum->addWidget(edSum);
    sum->addWidget(lblCurrency);
    cmbPaymentType = new QComboBox(pay);
    chkWithNds = new QCheckBox(u"Сумма с НДС"_qs, pay);
    chkWithNds->setChecked(true);
    edReason = new QLineEdit(pay);
    edReason->setObjectName(QStringLiteral("edReason"));
    btnTopUp = new QPushButton(u"Внести"_qs, pay);
    btnTopUp->setObjectName(QStringLiteral("btnTopUp"));
    pf->addRow(u"Дата платежа:"_qs, edPaymentDt);
    pf->addRow(u"Сумма:"_qs, sum);
    pf->addRow(u"Тип платежа:"_qs, cmbPaymentType);
    pf->addRow(QString(), chkWithNds);
    pf->addRow(u"Основание:"_qs, edReason);
    pf->addRow(QString(), btnTopUp);
    tabs->addTab(pay, u"Пополнение счета"_qs);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    v->addWidget(lblTitle);
    // ShowCards fills these seven columns by position, so a column added here needs a value there
    // too.
    grid = Grid(this, {u"Номер карты"_qs, u"Тип"_qs, u"Состояние"_qs, u"Действует"_qs, u"Счет"_qs, u"Остаток"_qs,
                       u"Владелец счета"_qs});
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list's commands wrap on a narrow screen.
    auto *listBar = new TFlowLayout;
    // Makes one QAction for both the grid's context menu and a button of the bar. UpdateState can
    // therefore switch a command on or off in both places through the action alone. The command
    // runs inside GuardedCall, since an exception must not leave a Qt slot.
    const auto listAction = [&](const QString &ACaption, const char *AName, void (TframePINCardGroupOper::*AMethod)()) {
        auto *a = new QAction(ACaption, this);
        a->setObjectName(QString::fromLatin1(AName));
        connect(a, &QAction::triggered, this, [this, AMethod] { GuardedCall([this, AMethod] { (this->*AMethod)(); }); });
        grid->addAction(a);
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setAutoRaise(true);
        listBar->addWidget(b);
        return a;
    };
    acInfo = listAction(u"Информация о карте"_qs, "acInfo", &TframePINCardGroupOper::ShowCardInfo);
    acEdit = listAction(u"Редактировать карту"_qs, "acEdit", &TframePINCardGroupOper::EditCard);
    QFont bold = acEdit->font();
    bold.setBold(true);
    acEdit->setFont(bold);
    // A double click goes the same way as the action, and ShowCardInfo asks for the right again,
    // so the double click does not get around a disabled action.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { ShowCardInfo(); }); });
    acRemoveCurrent = listAction(u"Удалить карту из списка"_qs, "acRemoveCurrent", &TframePINCardGroupOper::RemoveCurrentFromList);
    acSelectAll = listAction(u"Выделить все карты"_qs, "acSelectAll", &TframePINCardGroupOper::SelectAllCards);
    acUnselect = listAction(u"Снять выделение"_qs, "acUnselect", &TframePINCardGroupOper::UnselectCards);
    acInvert = listAction(u"Инвертировать выделение"_qs, "acInvert", &TframePINCardGroupOper::InvertSelection);
    acRemoveSelected = listAction(u"Удалить из списка выделенные карты"_qs, "acRemoveSelected",
                                  &TframePINCardGroupOper::RemoveSelectedFromList);
    acClearList = listAction(u"Очистить список полностью"_qs, "acClearList", &TframePINCardGroupOper::ClearList);
    v->addLayout(listBar);
    v->addWidget(grid, 1);
    auto *bar = new QHBoxLayout;
    btnDelete = new QPushButton(u"Удалить карты из БД"_qs, this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    bar->addWidget(btnDelete);
    btnArchive = new QPushButton(u"Архивировать карты"_qs, this);
    btnArchive->setObjectName(QStringLiteral("btnArchive"));
    bar->addWidget(btnArchive);
    bar->addStretch(1);
    v->addLayout(bar);
    // Stays hidden until ShowResults has the outcome of a top-up to show.
    results = Grid(this, {u"Номер карты"_qs, u"Результат"_qs});
    results->setObjectName(QStringLiteral("gridResults"));
    results->setMaximumHeight(140);
    results->hide();
    v->addWidget(results);

    connect(btnSearch, &QPushButton::clicked, this, [this] { GuardedCall([this] { Search(); }); });
    connect(pnlServiceGroups, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseServiceGroups(); }); });
    connect(btnReplace, &QPushButton::clicked, this, [this] { GuardedCall([this] { Replace(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall([this] { DeleteCards(); }); });
    connect(btnTopUp, &QPushButton::clicked, this, [this] { GuardedCall([this] { TopUp(); }); });
    connect(btnArchive, &QPushButton::clicked, this, [this] { GuardedCall([this] { Archive(); }); });
    // Gives each dependent list its blank entry from the start, so that it has a current entry
    // with the id 0 before any owner is chosen.
    for (QComboBox *c : {cmbContract1, cmbGroup1, cmbAccount1, cmbContract2, cmbGroup2, cmbAccount2})
        SetChoices(c, {});
    // Each list hangs on the choice before it: the user is told which one to make first.
    const auto needs = [this](const std::function<bool()> &AChosen, const QString &AText) {
        // The returned function outlives this call, so it holds its own copies of the condition
        // and the text. References to the parameters would be dangling by the time a list is
        // opened.
        return [this, AChosen, AText] {
            if (AChosen())
                return true;
            InformationDlg(this, AText, {bvx_mbOK});
            return false;
        };
    };
    cmbContract1->CanOpen = needs([this] { return edCardOwner1->Id() > 0; }, u"Сначала укажите владельца карты"_qs);
    cmbContract2->CanOpen = needs([this] { return edCardOwner2->Id() > 0; }, u"Сначала укажите владельца карты"_qs);
    cmbGroup1->CanOpen = needs([this] { return ChosenId(cmbContract1) > 0; }, u"Сначала укажите контракт владельца карты"_qs);
    cmbGroup2->CanOpen = needs([this] { return ChosenId(cmbContract2) > 0; }, u"Сначала укажите контракт владельца карты"_qs);
    cmbAccount1->CanOpen = needs([this] { return edAccountOwner1->Id() > 0; }, u"Сначала укажите владельца счета"_qs);
    cmbAccount2->CanOpen = needs([this] { return edAccountOwner2->Id() > 0; }, u"Сначала укажите владельца счета"_qs);
    // Each picker updates only the lists of its own tab: the fields ending in 1 belong to the
    // search, those ending in 2 to the replacement.
    edCardOwner1->OnChanged = [this] { GuardedCall([this] { OwnerChanged(edCardOwner1, cmbContract1, cmbGroup1); }); };
    edCardOwner2->OnChanged = [this] { GuardedCall([this] { OwnerChanged(edCardOwner2, cmbContract2, cmbGroup2); }); };
    edAccountOwner1->OnChanged = [this] { GuardedCall([this] { AccountOwnerChanged(edAccountOwner1, cmbAccount1); }); };
    edAccountOwner2->OnChanged = [this] { GuardedCall([this] { AccountOwnerChanged(edAccountOwner2, cmbAccount2); }); };
    // Answers a contract picked by the user. When OwnerChanged refills the contracts the signal is
    // blocked, and it calls ContractChanged itself, so the groups are loaded once and not twice.
    connect(cmbContract1, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ContractChanged(cmbContract1, cmbGroup1); }); });
    connect(cmbContract2, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { ContractChanged(cmbContract2, cmbGroup2); }); });
    connect(cmbPaymentType, &QComboBox::currentIndexChanged, this, [this] { UpdateState(); });
    connect(edSum, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateState(); });
    connect(tabs, &QTabWidget::currentChanged, this, [this] { lblCurrency->setText(FCurrStr); });
    // Comes last because it fills the lists and calls UpdateState, which reads widgets from all
    // parts of the frame.
    SetConnection(CurrentDBConnection());
    resize(760, 600);
}

// Sets the connection and loads the lists and the right to see the cards. It may be null; then
// nothing is loaded and only the state of the buttons is updated.
void TframePINCardGroupOper::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    // Cleared first, so that when loading fails halfway the right counts as not given and the card
    // information stays off.
    FMaySeeCards = false;
    if (FDB)
        GuardedCall([this] {
            Fill();
            FMaySeeCards = TPinCardRoutines::Allowed(FDB, u"pincodes"_qs, u"B"_qs);
        });
    UpdateState();
}

// Loads the lists that depend on nothing but the connection. The states and types are read once
// and serve both the search and the replacement tab. Refilling a list puts it back on its first
// entry.
void TframePINCardGroupOper::Fill()
{
    QList<QPair<QString, QString>> currencies;
    // A currency has no separate caption here: its code serves as both the key and the text.
    for (const auto &c : TPinRoutines::Currencies(FDB))
        currencies << qMakePair(c.first, c.first);
    FillCombo(cmbCurrency, currencies, QString());
    const auto states = TPinRoutines::States(FDB);
    const auto types = TPinRoutines::PinTypes(FDB);
    FillCombo(cmbState, states, QString());
    FillCombo(cmbNewState, states, QString());
    FillCombo(cmbType, types, QString());
    FillCombo(cmbNewType, types, QString());
    cmbPaymentType->clear();
    // Has to stay the first entry, because UpdateState takes index 0 as a top-up that is not
    // registered as a payment. Its data is an empty string, which TopUp passes on as the payment
    // type.
    cmbPaymentType->addItem(u"( не регистрировать как платёж )"_qs, QString());
    for (const auto &p : TPaymentRoutines::PaymentTypes(FDB))
        cmbPaymentType->addItem(p.second, p.first);
}

// Reloads the contracts of the owner and then the groups below them. An owner with one contract
// gets it selected by SetChoices, and the call below loads its groups at once; with several
// contracts the group list stays blank until one is picked.
void TframePINCardGroupOper::OwnerChanged(TClientPicker *AOwner, QComboBox *AContract, QComboBox *AGroup)
{
    SetChoices(AContract, AOwner->Id() > 0 && FDB ? TPinRoutines::Contracts(FDB, AOwner->Id()) : QList<QPair<QString, QString>>());
    // Called directly, as SetChoices blocks the signal that would otherwise lead there. Without it
    // the groups of the previous owner would stay in the list.
    ContractChanged(AContract, AGroup);
}

// Without a chosen contract the group list is emptied down to its blank entry, so a group of
// another contract cannot stay selected.
void TframePINCardGroupOper::ContractChanged(QComboBox *AContract, QComboBox *AGroup)
{
    const qint64 contract = ChosenId(AContract);
    SetChoices(AGroup, contract > 0 && FDB ? TPinRoutines::ServiceGroups(FDB, contract) : QList<QPair<QString, QString>>());
}

void TframePINCardGroupOper::AccountOwnerChanged(TClientPicker *AOwner, QComboBox *AAccount)
{
    SetChoices(AAccount, AOwner->Id() > 0 && FDB ? TPinRoutines::Accounts(FDB, AOwner->Id()) : QList<QPair<QString, QString>>());
}

std::function<bool(QWidget *, QList<qint64> &)> &TframePINCardGroupOper::ChooseServiceGroupsHook()
{
    static std::function<bool(QWidget *, QList<qint64> &)> hook = [](QWidget *AOwner, QList<qint64> &AIds) {
        TfrmSelectServices d(AOwner);
        d._Mode = smSrvGroup;
        d._Options = soMultiSelect;
        d._ServiceClasses = QStringLiteral("T");
        d._AccountingTypes = QStringLiteral("T");
        // The dialog gets a pointer to the caller's list and works on it directly, so the list has
        // to live until ShowModal returns.
        d._SelectedIDs = &AIds;
        return d.ShowModal() == mrOk;
    };
    return hook;
}

void TframePINCardGroupOper::ChooseServiceGroups()
{
    // The hook gets a copy, and the stored choice is replaced only after OK. An empty list
    // accepted with OK is a valid choice too: it drops the condition.
    QList<qint64> ids = FlServicesIDs;
    if (!ChooseServiceGroupsHook()(this, ids))
        return;
    FlServicesIDs = ids;
    pnlServiceGroups->setText(ids.isEmpty() ? u"< не выбрано >"_qs : u"< выбрано групп услуг: %1 >"_qs.arg(ids.size()));
}

// Joins the checked groups with those of the card owner. With groups 5 and 7 checked and an owner
// who has 7 and 9, the search gets 7 alone. An empty result means no condition on the group, which
// is why an empty overlap must become -1: left empty, it would drop the condition and widen the
// search.
QList<qint64> TframePINCardGroupOper::SearchGroupIds() const
{
    QList<qint64> owners = OwnerGroupIds();
    if (FlServicesIDs.isEmpty())
        return owners;
    if (edCardOwner1->Id() <= 0)
        return FlServicesIDs;
    // Both given: the groups of the owner that were also checked; none such finds no card.
    QList<qint64> both;
    for (const qint64 g : FlServicesIDs)
        if (owners.contains(g))
            both << g;
    return both.isEmpty() ? QList<qint64>{-1} : both;
}

// Gives the narrowest choice made: the chosen group alone, else the groups of the chosen contract,
// else those of all the owner's contracts. An empty list is returned only when no owner is chosen.
QList<qint64> TframePINCardGroupOper::OwnerGroupIds() const
{
    if (const qint64 g = ChosenId(cmbGroup1))
        return {g};
    if (edCardOwner1->Id() <= 0)
        return {};
    // Without a chosen contract the ids are taken from the list itself, starting at 1 to skip the
    // blank entry. This relies on OwnerChanged having loaded the list for the current owner.
    QList<qint64> contracts;
    if (const qint64 c = ChosenId(cmbContract1))
        contracts << c;
    else
        for (int i = 1; i < cmbContract1->count(); ++i)
            contracts << cmbContract1->itemData(i).toLongLong();
    QList<qint64> groups;
    for (const qint64 c : contracts)
        for (const auto &g : TPinRoutines::ServiceGroups(FDB, c))
            groups << g.first.toLongLong();
    // An owner without groups holds no cards: a condition no group meets.
    if (groups.isEmpty())
        groups << -1;
    return groups;
}

// Translates the marked rows into card ids through FCards, so the grid and FCards must be in step,
// which ShowCards sees to. Rows beyond the list are skipped.
QList<qint64> TframePINCardGroupOper::SelectedIds() const
{
    QList<qint64> ids;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        if (i.row() < FCards.size())
            ids << FCards[i.row()].WireId;
    return ids;
}

// Sets everything that depends on the list, the selection, the sum and the payment type. It runs
// after each change of one of them, so a method that changes FCards has to reach it, usually
// through ShowCards.
void TframePINCardGroupOper::UpdateState()
{
    lblTitle->setText(u"Найденные карты [%1]"_qs.arg(FCards.size()));
    btnDelete->setEnabled(!FCards.isEmpty());
    btnReplace->setEnabled(!FCards.isEmpty());
    // The archive is offered where the cascade archive is plugged in, to those who may use it.
    btnArchive->setVisible(TArchiveRoutines::ArchiveOffered());
    // The permission is asked for the marked cards, so the answer may change with the selection;
    // with an empty list it is not asked at all.
    btnArchive->setEnabled(!FCards.isEmpty() && TArchiveRoutines::AllowArchive(u"client_wires"_qs, SelectedIds()));
    acInfo->setEnabled(!FCards.isEmpty() && FMaySeeCards);
    for (QAction *a : {acEdit, acRemoveCurrent, acSelectAll, acUnselect, acInvert, acRemoveSelected, acClearList})
        a->setEnabled(!FCards.isEmpty());
    // Entry 0 means that no payment is registered. The VAT box then has no use and is hidden, and
    // the sum may also be negative; a registered payment needs a sum above zero.
    const bool journal = cmbPaymentType->currentIndex() <= 0;
    chkWithNds->setVisible(!journal);
    // This number only decides whether the button is on. TopUp passes the sum on as text, so no
    // rounding of a double gets into the amount.
    const double sum = edSum->text().replace(u',', u'.').toDouble();
    // Five things are needed together: a sum, a payment type entry, a sum that suits it, marked
    // cards and a known currency.
    btnTopUp->setEnabled(!edSum->text().isEmpty() && cmbPaymentType->currentIndex() >= 0 && (sum > 0 || journal)
                         && grid->selectionModel()->hasSelection() && !FCurrStr.trimmed().isEmpty());
}

// Collects the conditions from the first tab and replaces the list with what is found. It returns
// false, and keeps the present list, when no condition was given.
bool TframePINCardGroupOper::Search()
{
    TPinRoutines::TFilter f;
    f.Currency = cmbCurrency->currentData().toString();
    f.AccountRemark = edAccountName->text();
    f.StateId = cmbState->currentData().toString();
    f.WireType = cmbType->currentData().toString();
    f.NameFrom = edNameFrom->text().trimmed();
    f.NameTo = edNameTo->text().trimmed();
    f.EndFrom = DateOf(chkEndFrom, edEndFrom);
    f.EndTo = DateOf(chkEndTo, edEndTo);
    f.AccountOwnerId = edAccountOwner1->Id();
    f.AccountId = ChosenId(cmbAccount1);
    f.ServiceGroupIds = SearchGroupIds();
    // IsEmpty is tested after all the fields are set. The group -1 from SearchGroupIds counts as a
    // given condition, as its list is not empty, so an owner without groups leads to a search and
    // not to this message.
    if (f.IsEmpty()) {
        ErrorDlg(this, u"Условия фильтрации не заданны"_qs, {bvx_mbOK});
        return false;
    }
    if (!f.Currency.isEmpty())
        FCurrStr = f.Currency;
    FCards = TPinRoutines::Search(FDB, f);
    ShowCards();
    grid->resizeColumnsToContents();
    lblCurrency->setText(FCurrStr);
    return true;
}

// Rebuilds the grid from FCards. Whatever changes FCards calls it afterwards, since SelectedIds
// and the row commands take the row number as the index into FCards.
void TframePINCardGroupOper::ShowCards()
{
    // Selection belongs to row numbers and not to cards. Kept over a refill, it would mark the
    // cards that moved into those rows.
    grid->clearSelection();
    grid->setRowCount(FCards.size());
    for (int r = 0; r < FCards.size(); ++r) {
        const auto &c = FCards[r];
        // The validity shows the start alone when there is no end, else both, as in "01.02.2024 -
        // 01.02.2025". A missing balance leaves its cell empty, without a lone currency.
        SetRow(grid, r, {c.DisplayName, c.TypeName, c.StateName, c.BeginDt + (c.EndDt.isEmpty() ? QString() : u" - "_qs + c.EndDt),
                         c.AccountName, c.Balance.isEmpty() ? QString() : c.Balance + u"   "_qs + c.Currency, c.Owner});
        // The whole row turns red. The items can be used without a null test because SetRow has
        // just filled all seven columns.
        if (c.BelowLimit)
            for (int col = 0; col < grid->columnCount(); ++col)
                grid->item(r, col)->setForeground(Qt::red);
    }
    UpdateState();
}

std::function<void(QWidget *, const QString &)> &TframePINCardGroupOper::CardInfoHook()
{
    static std::function<void(QWidget *, const QString &)> hook = ShowPINCardInfo;
    return hook;
}

// Opens the resource card of one wire and returns true only after OK. EditCard reads the card
// again just in that case.
std::function<bool(QWidget *, TbuDBConnection *, qint64)> &TframePINCardGroupOper::EditCardHook()
{
    static std::function<bool(QWidget *, TbuDBConnection *, qint64)> hook = [](QWidget *AOwner, TbuDBConnection *ADB,
                                                                             qint64 AWireId) {
        TfrmClientWire card(AOwner);
        card._DisableDeps = true;
        card._DisableAllWires = true;
        card.SetupEdit(ADB, AWireId);
        return card.exec() == QDialog::Accepted;
    };
    return hook;
}

void TframePINCardGroupOper::ShowCardInfo()
{
    const int row = grid->currentRow();
    // Asked again: the right may have been taken since the list was shown.
    if (row < 0 || row >= FCards.size() || !TPinCardRoutines::Allowed(FDB, u"pincodes"_qs, u"B"_qs))
        return;
    // Passes the stored number and not DisplayName: the information window searches by this key,
    // and the number shown in the list may carry the format of its run.
    CardInfoHook()(this, FCards[row].Name);
}

// After OK only the edited card is read again, by its id and without the conditions of the search
// tab. It thus stays in the list even when it no longer meets them, and the other rows are not
// loaded anew.
void TframePINCardGroupOper::EditCard()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FCards.size() || !EditCardHook()(this, FDB, FCards[row].WireId))
        return;
    TPinRoutines::TFilter f;
    f.WireIds = {FCards[row].WireId};
    const QList<TPinRoutines::TCard> again = TPinRoutines::Search(FDB, f);
    // A card that is no PIN card any more leaves the list.
    if (again.isEmpty())
        FCards.removeAt(row);
    else
        FCards[row] = again.first();
    ShowCards();
    // ShowCards has cleared the selection, so the focus is put back. If the card in row 4 of five
    // left the list, qMin(4, 3) gives row 3, the new last one.
    if (!FCards.isEmpty())
        grid->setCurrentCell(qMin(row, int(FCards.size()) - 1), 0);
}

// Takes the card out of the list only; the database is not touched. The row is checked because an
// empty grid has the current row -1.
void TframePINCardGroupOper::RemoveCurrentFromList()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FCards.size())
        return;
    FCards.removeAt(row);
    ShowCards();
    // The nearest remaining row takes the focus.
    if (!FCards.isEmpty())
        grid->setCurrentCell(qMin(row, int(FCards.size()) - 1), 0);
    UpdateState();
}

void TframePINCardGroupOper::RemoveSelectedFromList()
{
    // The rows are collected before anything is removed, since ShowCards clears the selection they
    // come from. Qt promises no order for them, hence the sort below. With rows 1 and 3 marked, 3
    // goes first and 1 still means the same card.
    QList<int> rows;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty())
        return;
    // From the bottom up, so the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int r : rows)
        if (r < FCards.size())
            FCards.removeAt(r);
    ShowCards();
}

void TframePINCardGroupOper::ClearList()
{
    FCards.clear();
    ShowCards();
}

void TframePINCardGroupOper::SelectAllCards()
{
    grid->setFocus();
    grid->selectAll();
}

void TframePINCardGroupOper::UnselectCards()
{
    grid->clearSelection();
}

void TframePINCardGroupOper::InvertSelection()
{
    grid->setFocus();
    QItemSelectionModel *m = grid->selectionModel();
    // Toggling the first cell with the Rows flag turns the whole row. SelectedIds needs this, as
    // selectedRows returns only rows that are selected in full.
    for (int r = 0; r < grid->rowCount(); ++r)
        m->select(grid->model()->index(r, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

// Applies the values of the second tab to the marked cards. The ids are fixed before the question
// is shown, so the number the user confirms is the number of cards processed.
void TframePINCardGroupOper::Replace()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    // What was not chosen goes along as an empty string, an invalid date or the id 0.
    TPinRoutines::TChange c;
    c.StateId = cmbNewState->currentData().toString();
    c.WireType = cmbNewType->currentData().toString();
    c.EndDt = DateOf(chkNewEnd, edNewEnd);
    c.ServiceGroupId = ChosenId(cmbGroup2);
    c.AccountId = ChosenId(cmbAccount2);
    // An account owner alone does not say which account the cards should move to. An owner with a
    // single account does not get here, since SetChoices has already selected it.
    if (edAccountOwner2->Id() > 0 && c.AccountId <= 0) {
        ErrorDlg(this, u"Задайте счет на который надо переносить PIN-карты"_qs, {bvx_mbOK});
        return;
    }
    if (ConfirmationDlg(this, u"Провести операцию замены по %1 записям?"_qs.arg(ids.size()), {bvx_mbYes, bvx_mbNo}) != mrYes)
        return;
    const qint64 n = InSteps(u"Обновление PIN-карт..."_qs, ids,
                             [&](const QList<qint64> &APart) { return TPinRoutines::ChangeCards(FDB, APart, c); });
    // A result of -1 means that nothing was carried out, and InSteps has dealt with the reason; 0
    // is a normal result and is reported.
    if (n >= 0)
        InformationDlg(this, u"Замена произведена для %1 PIN-карт"_qs.arg(n), {bvx_mbOK});
    BackToSearch();
}

// Deletes the marked cards from the database, unlike the commands that only shorten the list. The
// parts run in one transaction, so a failure partway does not leave some of the cards deleted.
void TframePINCardGroupOper::DeleteCards()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, u"Удалить %1 записей?"_qs.arg(ids.size()), {bvx_mbYes, bvx_mbNo}) != mrYes)
        return;
    const qint64 n = InSteps(u"Удаление PIN-карт..."_qs, ids,
                             [&](const QList<qint64> &APart) { return TPinRoutines::DeleteCards(FDB, APart); });
    if (n >= 0)
        InformationDlg(this, u"Удаление %1 PIN-карт выполнено"_qs.arg(n), {bvx_mbOK});
    BackToSearch();
}

// Runs AStep over the ids part by part under a progress window, all in one transaction. It returns
// the sum of what the steps returned, or -1 after a cancel or a failure. With 450 ids and parts of
// 200 the steps get 200, 200 and 50 ids, and the position moves to 200, 400 and 450.
qint64 TframePINCardGroupOper::InSteps(const QString &ACaption, const QList<qint64> &AIds,
                                       const std::function<qint64(const QList<qint64> &)> &AStep)
{
    // At least 1, because the loop below advances by this number and would never end with 0.
    const int kPart = qMax(1, PartSize());
    qint64 done = 0;
    // If the caller already has a transaction open, the work joins it, and committing or rolling
    // back is left to the caller. Otherwise it is opened and closed here.
    const bool own = !FDB->InTransaction();
    if (own)
        FDB->StartTransaction();
    // A failed part is told after the progress window closed, through the program's boxes.
    QString failure;
    qint32 result = 1;
    try {
        result = ExecuteWithProgress(this, ACaption, [&](TfrmProgress *AForm, qint32 &AResult) {
            // Set to failure first and to 0 only after the last part, so leaving the loop early in
            // whatever way is not taken for success.
            AResult = 1;
            AForm->SetMaxPos(AIds.size());
            try {
                for (int i = 0; i < AIds.size(); i += kPart) {
                    // A cancel is looked for between the parts, never inside one, so the size of a
                    // part decides how long the user waits for it.
                    AForm->CheckCanceled(i);
                    done += AStep(AIds.mid(i, kPart));
                    AForm->SetPosition(qMin(i + kPart, int(AIds.size())));
                    AForm->ProcessMessages();
                }
            } catch (const EAbort &) {
                // Passed on, so that a cancel is not recorded as a failure with a message. This
                // handler has to stand before the general ones, or they could take the exception
                // first.
                throw;
            } catch (const Exception &E) {
                failure = E.Message();
                return;
            } catch (const std::exception &E) {
                failure = QString::fromUtf8(E.what());
                return;
            }
            AResult = 0;
        });
    } catch (...) {
        // An exception that gets past the progress window must not leave the transaction open, so
        // it is rolled back before the exception goes on.
        if (own)
            FDB->Rollback();
        throw;
    }
    // A cancel or a failed part undoes every part.
    if (result != 0) {
        if (own)
            FDB->Rollback();
        // The text is empty when the user cancelled, and then no error box appears.
        if (!failure.isEmpty())
            ErrorDlg(this, failure, {bvx_mbOK});
        return -1;
    }
    if (own)
        FDB->Commit();
    return done;
}

int &TframePINCardGroupOper::PartSize()
{
    // Big enough to keep the server's work in few statements, small enough to cancel soon.
    static int size = 200;
    return size;
}

// The listed cards may have been changed or deleted, so the list is emptied and the user is taken
// to the first tab to search again. The conditions there stay as they were.
void TframePINCardGroupOper::BackToSearch()
{
    FCards.clear();
    ShowCards();
    tabs->setCurrentIndex(0);
}

void TframePINCardGroupOper::Archive()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    // The cascade archive, as for every other object: the cards with what hangs on them go as one
    // operation that the archive's restore brings back.
    QStringList names;
    // Walks FCards and not the ids, so the names come in the order of the list. The stored numbers
    // are used here, not the formatted ones.
    for (const auto &card : FCards)
        if (ids.contains(card.WireId))
            names << card.Name;
    if (!TArchiveRoutines::Archive(this, u"client_wires"_qs, u"wire_id"_qs, ids, u"PIN-карт"_qs, names.join(u", "_qs)))
        return;
    // Reached only when Archive returned true; otherwise the list and its selection stay for
    // another try.
    BackToSearch();
}

// Adds the same sum to the accounts of the marked cards. The checks run from the cheap ones to the
// questions, and nothing is booked before both questions are answered with OK.
void TframePINCardGroupOper::TopUp()
{
    if (FCurrStr.trimmed().isEmpty()) {
        QApplication::beep();
        return;
    }
    const QString reason = edReason->text().trimmed();
    // Thrown and not shown here: the button calls this method inside GuardedCall, and a direct
    // caller has to be ready for the exception.
    if (reason.isEmpty())
        throw EbvxException(u"Укажите основание"_qs);
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    // Unifies the decimal sign, so "15,50" goes on as the text "15.50".
    const QString sum = edSum->text().trimmed().replace(u',', u'.');
    if (ConfirmationDlg(this, u"Будет добавлена сумма %1 %2 на все выбранные счета. Продолжить?"_qs.arg(sum, FCurrStr),
                        {bvx_mbOK, bvx_mbCancel})
            != mrOk
        || ConfirmationDlg(this, u"Вы АБСОЛЮТНО уверены?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TPinRoutines::TTopUp t;
    t.Sum = sum;
    t.Currency = FCurrStr;
    t.OperDt = edPaymentDt->dateTime();
    t.Reason = reason;
    t.PaymentType = cmbPaymentType->currentData().toString();
    t.WithNds = chkWithNds->isChecked();
    // Filled by TopUp: it tells whether the operation was booked as a whole, while the returned
    // list has one message per result. The closing message follows this flag and does not look at
    // the single results.
    bool booked = false;
    const QList<TPinRoutines::TTopUpResult> r = TPinRoutines::TopUp(FDB, ids, t, booked);
    // The results are shown before the search, which reloads the cards so that the balances are
    // current. The search also clears the selection, so a second top-up needs the cards marked
    // again.
    ShowResults(r);
    Search();
    if (booked)
        InformationDlg(this, u"Операция прошла успешно!"_qs, {bvx_mbOK});
    else
        ErrorDlg(this, u"Операция не проведена: см. результаты по картам"_qs, {bvx_mbOK});
}

// The grid of results is shown from the first top-up on, and each later one replaces its rows.
// Green text marks a card that went through, red one that did not.
void TframePINCardGroupOper::ShowResults(const QList<TPinRoutines::TTopUpResult> &AResults)
{
    results->setRowCount(AResults.size());
    for (int i = 0; i < AResults.size(); ++i) {
        SetRow(results, i, {AResults[i].Name, AResults[i].Message});
        results->item(i, 1)->setForeground(AResults[i].Ok ? QColor(0, 110, 0) : QColor(190, 0, 0));
    }
    results->resizeColumnsToContents();
    results->show();
}

// ---- generation report ----

TfrmPINCodeGenReport::TfrmPINCodeGenReport(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("frmPINCodeGenReport"));
    setWindowTitle(u"Выберите серию PIN-карт для отчета"_qs);
    Folder = PinGenReportFolder();
    auto *v = new QVBoxLayout(this);
    // Fill passes its values in the order of these seven columns. A single selection suits
    // MakeReport, which works on the current row only.
    grid = Grid(this, {u"Дата"_qs, u"Тип ресурса"_qs, u"Начальный номер"_qs, u"Кол-во"_qs, u"Формат номера"_qs,
                       u"Номинал"_qs, u"Комментарий"_qs});
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(grid, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { MakeReport(); }); });
    // Comes after the grid is built, because a connection leads straight to Fill.
    SetConnection(CurrentDBConnection());
    resize(720, 360);
}

// Loads the runs at once. With a null connection the list is not touched, so no run can be picked
// in a new window.
void TfrmPINCodeGenReport::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (FDB)
        GuardedCall([this] { Fill(); });
}

// FRuns and the grid are filled together and in the same order, since MakeReport takes the current
// row as the index into FRuns.
void TfrmPINCodeGenReport::Fill()
{
    FRuns = TPinRoutines::GenRuns(FDB);
    grid->setRowCount(FRuns.size());
    for (int r = 0; r < FRuns.size(); ++r) {
        const TPinGenRun &g = FRuns[r];
        SetRow(grid, r, {g.GenDt, g.WireType, g.StartWireName, g.WireQty, g.CardNumberFmt, g.NominalName, g.Note});
    }
    grid->resizeColumnsToContents();
}

// Builds the report of the current run: reads the cards of the run, turns them into lines, saves
// these to a file and shows the same lines on the screen. Returns the path of the file, or an
// empty string when no run is selected.
QString TfrmPINCodeGenReport::MakeReport()
{
    const int row = grid->currentRow();
    if (row < 0 || row >= FRuns.size())
        return QString();
    const TPinGenRun &run = FRuns[row];
    const QStringList lines = BuildPinGenReport(run, TPinRoutines::RunCards(FDB, run.GenId));
    // Saved before it is shown, because the window's title takes the file name from the returned
    // path.
    const QString path = SavePinGenReport(Folder, QDate::currentDate(), lines);
    ShowTextView(this, u"Отчет о генерации карт (%1)"_qs.arg(QFileInfo(path).fileName()), lines.join(u'\n'));
    return path;
}

// Connects the prepaid module with the rest of the program: sets the hooks and registers the
// classes. It has to run before the first card is shown, or numbers appear without their run's
// format, as NumberFormatter starts with a function that returns them unchanged.
void RegisterPrepaidClasses()
{
    // The card information shows numbers as their generation run's mask does.
    TframePINCardInfo::NumberFormatter() = DisplayPINCardNumber;
    // The resources pane of a group opens the card information of its PIN cards.
    ShowPINCardInfoHook = &ShowPINCardInfo;
    // The tariff calculator's RADIUS test reads the cards' passwords.
    RegisterRadiusAuthTest();
    TbvxClassRegistry::Register<TframePINCardGroupOper>();
    TbvxClassRegistry::Register<TframeAdsActions>();
    TbvxClassRegistry::Register<TframeNettingBalance>();
    TbvxClassRegistry::Register<TframeCurrRates>();
    // Registered under a name other than that of the class, so whoever looks it up must use this
    // string.
    TbvxClassRegistry::Register<TfrmPINCodeGenReport>(QStringLiteral("TframePINCodeGenReport"));
}

#include "moc_pin_group_oper.cpp"
