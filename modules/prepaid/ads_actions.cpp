// Advertising actions list and card (see the header).
#include "prepaid/ads_actions.h"

#include "prepaid/data/curr_rates_routines.h"
#include "tariffs/plan_group_dialog.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/message_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Refills a combo from pairs of code and name: the name is shown and the code becomes the item's
// data. With AEmpty a blank item comes first; its data is an empty string, which toLongLong()
// turns into 0, and the card reads that 0 as "nothing chosen".
void FillCombo(QComboBox *ACombo, const QList<QPair<QString, QString>> &AItems, bool AEmpty)
{
    ACombo->clear();
    if (AEmpty)
        ACombo->addItem(QString(), QString());
    for (const auto &i : AItems)
        ACombo->addItem(i.second, i.first);
}

// Selects the item with the given code. An unknown code falls back to the first item, which is the
// blank one in combos filled with AEmpty but a real value in the others.
void Select(QComboBox *ACombo, const QString &AValue)
{
    const int i = ACombo->findData(AValue);
    ACombo->setCurrentIndex(i >= 0 ? i : 0);
}

// Makes an empty read-only table in which whole rows are selected; the rows are added later by the
// callers.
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

// Fills one row from the left. The row must already exist, so callers run setRowCount first; the
// table owns the new items and deletes those they replace.
void SetRow(QTableWidget *AGrid, int ARow, const QStringList &AValues)
{
    for (int c = 0; c < AValues.size(); ++c)
        AGrid->setItem(ARow, c, new QTableWidgetItem(AValues[c]));
}

QDateEdit *DateEdit(QWidget *AParent, const QDate &ADate)
{
    auto *e = new QDateEdit(ADate, AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

QString Period(const QDate &AFrom, const QDate &ATo)
{
    return u"С %1 по %2"_qs.arg(AFrom.toString(QStringLiteral("dd.MM.yyyy")), ATo.toString(QStringLiteral("dd.MM.yyyy")));
}

// Builds a captioned line of widgets. The layout makes the widgets children of the returned one,
// so hiding that single widget hides the caption and its fields together, which
// UpdateBonusControls relies on. The minimum caption width lines the fields up from row to row.
QWidget *Row(QWidget *AParent, const QString &ACaption, QList<QWidget *> AWidgets)
{
    auto *w = new QWidget(AParent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    auto *l = new QLabel(ACaption, w);
    l->setMinimumWidth(170);
    h->addWidget(l);
    for (QWidget *x : AWidgets)
        h->addWidget(x, 1);
    return w;
}

} // namespace

// Turns a bonus type code into the state of the card's controls, without touching any widget. For
// "R" the quantity is locked and hidden, the service panel is shown and the delay is hidden; for
// "H" only the validity is locked. A blank type locks nothing and leaves the quantity and the
// delay visible.
TBonusControls TBonusControls::For(const QString &ABonusType)
{
    TBonusControls c;
    c.CurrencyVisible = ABonusType == u"C"_qs;
    c.QtyLocked = ABonusType == u"L"_qs || ABonusType == u"R"_qs;
    c.QtyVisible = !c.QtyLocked;
    c.ValidityLocked = ABonusType == u"H"_qs;
    c.ServicesVisible = ABonusType == u"R"_qs;
    c.DelayVisible = ABonusType != u"R"_qs;
    return c;
}

// ---- card ----

TfrmAdsActions::TfrmAdsActions(TbuDBConnection *ADB, const TAdsRoutines::TAction &AAction, QWidget *AParent)
    : QDialog(AParent), FDB(ADB), FAction(AAction), FSubscribers(AAction.Subscribers)
{
    // The card works on its own copies: FAction carries the fields that have no widget, such as
    // the id and the plan, while FSubscribers and FParams hold the lists behind the two grids.
    // Action() puts them together again.
    setObjectName(QStringLiteral("frmAdsActions"));
    setWindowTitle(AAction.Id ? u"Рекламная акция (редактировать)"_qs : u"Рекламная акция (создать)"_qs);
    setMinimumSize(470, 650);
    auto *v = new QVBoxLayout(this);
    edName = new QLineEdit(AAction.Name, this);
    v->addWidget(Row(this, u"Название:"_qs, {edName}));

    auto *params = new QGroupBox(u"Параметры акции:"_qs, this);
    auto *pv = new QVBoxLayout(params);
    cmbType = new QComboBox(params);
    FillCombo(cmbType, TAdsRoutines::ActionTypes(FDB), true);
    // A type id of 0 is turned into an empty code, which selects the blank item rather than
    // searching for "0".
    Select(cmbType, AAction.TypeId ? QString::number(AAction.TypeId) : QString());
    pv->addWidget(Row(params, u"Тип:"_qs, {cmbType}));
    const QDate today = QDate::currentDate();
    edBegin = DateEdit(params, AAction.BeginDt.isValid() ? AAction.BeginDt : QDate(today.year(), today.month(), 1));
    // The last day of the month is found as the first day plus a month less a day: 01.02.2024
    // becomes 01.03.2024 and then 29.02.2024, so month lengths need no table.
    edEnd = DateEdit(params, AAction.EndDt.isValid() ? AAction.EndDt : QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    edBegin->setToolTip(u"Дата начала действия акции"_qs);
    edEnd->setToolTip(u"Дата окончания действия акции"_qs);
    pv->addWidget(Row(params, u"Период действия  c"_qs, {edBegin, new QLabel(u"по"_qs, params), edEnd}));
    // The parameter grid and its entry line share one parent, so FillParamTypes can show or hide
    // the whole block with one call.
    pnlCustomParams = new QWidget(params);
    auto *cp = new QVBoxLayout(pnlCustomParams);
    cp->setContentsMargins(0, 0, 0, 0);
    gridParams = Grid(pnlCustomParams, {u"Параметр"_qs, u"Значение"_qs, u"Период действия"_qs});
    gridParams->setObjectName(QStringLiteral("gridParams"));
    gridParams->setMaximumHeight(110);
    cp->addWidget(gridParams);
    cmbParam = new QComboBox(pnlCustomParams);
    edParamValue = new QLineEdit(pnlCustomParams);
    edParamValue->setObjectName(QStringLiteral("edParamValue"));
    btnAddParam = new QPushButton(u"Добавить"_qs, pnlCustomParams);
    btnDeleteParam = new QPushButton(u"Удалить"_qs, pnlCustomParams);
    auto *addParam = new QHBoxLayout;
    addParam->addWidget(cmbParam, 1);
    addParam->addWidget(edParamValue, 1);
    addParam->addWidget(btnAddParam);
    addParam->addWidget(btnDeleteParam);
    cp->addLayout(addParam);
    pv->addWidget(pnlCustomParams);
    v->addWidget(params);
    // Params is optional; an absent list is edited as an empty one.
    FParams = AAction.Params.value_or(QList<TAdsRoutines::TParam>{});

    cmbBonusType = new QComboBox(this);
    edQty = new QLineEdit(AAction.BonusQty, this);
    // One to four digits, then optionally a point or comma with up to four decimals: "12,5" and
    // "1234.5678" are accepted, "12345" is not.
    edQty->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,4}([.,][0-9]{0,4})?")), edQty));
    v->addWidget(Row(this, u"Тип бонуса"_qs, {cmbBonusType, new QLabel(u"Количество:"_qs, this), edQty}));
    cmbCurrency = new QComboBox(this);
    QList<QPair<QString, QString>> currencies;
    for (const QString &c : TCurrRatesRoutines::Currencies(FDB))
        currencies << qMakePair(c, c);
    FillCombo(cmbCurrency, currencies, true);
    Select(cmbCurrency, AAction.BonusCurrency);
    cmbCurrency->setToolTip(u"Валюта бонуса"_qs);
    pnlCurrency = Row(this, u"Валюта"_qs, {cmbCurrency});
    v->addWidget(pnlCurrency);
    // Read once and used for both the validity and the delay combos.
    const auto units = TAdsRoutines::PeriodUnits(FDB);
    edBonusPeriodQty = new QSpinBox(this);
    // The range comes before the value because a spin box cuts a value to its current range, 0 to
    // 99 by default: a stored 120 would otherwise turn into 99.
    edBonusPeriodQty->setRange(0, 1000);
    edBonusPeriodQty->setValue(int(AAction.BonusPeriodQty));
    edBonusPeriodQty->setToolTip(u"Кол-во периодов действия бонуса"_qs);
    cmbBonusPeriod = new QComboBox(this);
    FillCombo(cmbBonusPeriod, units, true);
    Select(cmbBonusPeriod, AAction.BonusPeriod);
    pnlBonusPeriod = Row(this, u"Период действия бонуса"_qs, {edBonusPeriodQty, cmbBonusPeriod});
    v->addWidget(pnlBonusPeriod);
    edDelayQty = new QSpinBox(this);
    edDelayQty->setRange(0, 1000);
    edDelayQty->setValue(int(AAction.DelayQty));
    edDelayQty->setToolTip(u"Отсрочка действия бонуса"_qs);
    cmbDelayPeriod = new QComboBox(this);
    FillCombo(cmbDelayPeriod, units, true);
    Select(cmbDelayPeriod, AAction.DelayPeriod);
    pnlDelay = Row(this, u"Период действия отсрочки"_qs, {edDelayQty, cmbDelayPeriod});
    v->addWidget(pnlDelay);
    cmbServiceType = new QComboBox(this);
    FillCombo(cmbServiceType, TAdsRoutines::BonusServiceTypes(FDB), true);
    Select(cmbServiceType, AAction.BonusServiceTypeId ? QString::number(AAction.BonusServiceTypeId) : QString());
    btnPlan = new QPushButton(this);
    btnPlan->setObjectName(QStringLiteral("btnPlan"));
    pnlServices = Row(this, u"Тип услуги:"_qs, {cmbServiceType, new QLabel(u"Группа планов:"_qs, this), btnPlan});
    UpdatePlanCaption();
    // ChoosePlan throws when no service is chosen, which is why the click runs it inside
    // GuardedCall.
    connect(btnPlan, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChoosePlan(); }); });
    v->addWidget(pnlServices);

    auto *subs = new QGroupBox(u"Подписчики:"_qs, this);
    auto *sv = new QVBoxLayout(subs);
    gridSubscribers = Grid(subs, {u"Тип услуги"_qs, u"Группа клиентов"_qs});
    sv->addWidget(gridSubscribers, 1);
    auto *add = new QHBoxLayout;
    cmbSubServiceType = new QComboBox(subs);
    // No blank item here, because a subscriber needs a service type. The client group below does
    // have one, standing for no particular group with the id 0.
    FillCombo(cmbSubServiceType, TAdsRoutines::SubscriberServiceTypes(FDB), false);
    cmbSubGroup = new QComboBox(subs);
    FillCombo(cmbSubGroup, TAdsRoutines::ClientGroups(FDB), true);
    btnAddSubscriber = new QPushButton(u"Добавить"_qs, subs);
    btnEditSubscriber = new QPushButton(u"Редактировать"_qs, subs);
    btnDeleteSubscriber = new QPushButton(u"Удалить"_qs, subs);
    cmbSubServiceType->setToolTip(u"Тип услуги"_qs);
    cmbSubGroup->setToolTip(u"Группа клиентов"_qs);
    add->addWidget(cmbSubServiceType, 1);
    add->addWidget(cmbSubGroup, 1);
    add->addWidget(btnAddSubscriber);
    add->addWidget(btnEditSubscriber);
    add->addWidget(btnDeleteSubscriber);
    sv->addLayout(add);
    v->addWidget(subs, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK reaches this class's own accept(), which saves before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);

    // The order matters: the bonus types depend on the action type chosen above, and the saved
    // bonus type can be selected only once the list is filled. The signals are connected after
    // this, so the controls have to be updated by an explicit call.
    FillBonusTypes();
    Select(cmbBonusType, AAction.BonusType);
    ShowSubscribers();
    FillParamTypes();
    ShowParams();
    UpdateBonusControls();
    connect(cmbType, &QComboBox::currentIndexChanged, this, [this] {
        // Taken before the refill, which clears the combo and with it the current code.
        const QString keep = cmbBonusType->currentData().toString();
        FillBonusTypes();
        Select(cmbBonusType, keep); // a type the new action type does not allow is deselected
        UpdateBonusControls();
        GuardedCall([this] { FillParamTypes(); });
        // Redrawn because FillParamTypes may have dropped entries from FParams.
        ShowParams();
    });
    connect(btnAddParam, &QPushButton::clicked, this, [this] { GuardedCall([this] { AddParam(); }); });
    connect(btnDeleteParam, &QPushButton::clicked, this, [this] {
        // Grid rows and FParams share their indexes, so the row number is used directly; it is -1
        // when no row is current.
        const int r = gridParams->currentRow();
        if (r >= 0 && r < FParams.size()) {
            FParams.removeAt(r);
            ShowParams();
        }
    });
    // The type, the service and the quantity all lead to the same update: a locked subscriber type
    // follows the service, and for type "H" the validity follows the quantity.
    connect(cmbBonusType, &QComboBox::currentIndexChanged, this, [this] { UpdateBonusControls(); });
    connect(cmbServiceType, &QComboBox::currentIndexChanged, this, [this] { UpdateBonusControls(); });
    connect(edQty, &QLineEdit::textChanged, this, [this] { UpdateBonusControls(); });
    connect(btnAddSubscriber, &QPushButton::clicked, this, [this] {
        TAdsRoutines::TSubscriber s;
        // A bonus in service units goes to the subscribers of that service: their type is the bonus's.
        QComboBox *type = BonusTakesServiceType() ? cmbServiceType : cmbSubServiceType;
        // With nothing chosen the id is 0, and the check further down then adds no row.
        s.ServiceTypeId = type->currentData().toLongLong();
        s.ServiceTypeName = type->currentText();
        s.ClientGroupId = cmbSubGroup->currentData().toLongLong();
        s.ClientGroupName = cmbSubGroup->currentText();
        // A repeat means the same service type and the same group, with "no group" counted as a
        // group of its own: 5 with group 0 and 5 with group 3 can stand together, but 5 with group
        // 0 cannot be added twice.
        const bool twice = std::any_of(FSubscribers.cbegin(), FSubscribers.cend(), [&](const auto &x) {
            return x.ServiceTypeId == s.ServiceTypeId && x.ClientGroupId == s.ClientGroupId;
        });
        if (twice)
            WarningDlg(this, u"Такой участник акции уже есть"_qs, {bvx_mbOK});
        else if (s.ServiceTypeId > 0) {
            FSubscribers << s;
            ShowSubscribers();
        }
    });
    connect(btnEditSubscriber, &QPushButton::clicked, this, [this] { EditSubscriber(gridSubscribers->currentRow()); });
    connect(gridSubscribers, &QTableWidget::cellDoubleClicked, this, [this](int ARow) { EditSubscriber(ARow); });
    connect(btnDeleteSubscriber, &QPushButton::clicked, this, [this] {
        const int r = gridSubscribers->currentRow();
        if (r >= 0 && r < FSubscribers.size()) {
            FSubscribers.removeAt(r);
            ShowSubscribers();
        }
    });
}

// Refills the bonus types for the chosen action type. Once the signals are connected, the refill
// itself runs UpdateBonusControls on a passing blank type; a locked quantity is then given back
// its remembered value and is remembered again when the caller reselects the type.
void TfrmAdsActions::FillBonusTypes()
{
    // With no action type chosen no bonus type is offered.
    const qint64 type = cmbType->currentData().toLongLong();
    FillCombo(cmbBonusType, type > 0 ? TAdsRoutines::BonusTypes(FDB, type) : QList<QPair<QString, QString>>{}, true);
}

// Rebuilds the parameter choice for the action type and trims FParams to it. The combo has to be
// filled first, since findData on it decides which values stay. Dropped values are gone from the
// card: choosing the former type again does not bring them back.
void TfrmAdsActions::FillParamTypes()
{
    const qint64 type = cmbType->currentData().toLongLong();
    const QList<QPair<QString, QString>> types = type > 0 ? TAdsRoutines::ParamTypes(FDB, type) : QList<QPair<QString, QString>>{};
    cmbParam->clear();
    for (const auto &t : types)
        cmbParam->addItem(t.second, t.first);
    // The values of parameters the new type does not offer go, as a bonus type it does not allow.
    QList<TAdsRoutines::TParam> kept;
    for (const TAdsRoutines::TParam &p : FParams)
        if (cmbParam->findData(p.Code) >= 0)
            kept << p;
    FParams = kept;
    // Hidden as a whole when the type offers no parameters, which includes the case of no type
    // chosen.
    pnlCustomParams->setVisible(!types.isEmpty());
}

// Draws FParams row for row; the delete button depends on that match.
void TfrmAdsActions::ShowParams()
{
    gridParams->setRowCount(FParams.size());
    for (int r = 0; r < FParams.size(); ++r) {
        const TAdsRoutines::TParam &p = FParams[r];
        QString period;
        // One valid date is enough for a period to be shown; the missing side stays blank, as in
        // "01.01.2024 - ".
        if (p.BeginDate.isValid() || p.EndDate.isValid())
            period = p.BeginDate.toString(u"dd.MM.yyyy"_qs) + u" - "_qs + p.EndDate.toString(u"dd.MM.yyyy"_qs);
        SetRow(gridParams, r, {p.Name, p.Value, period});
    }
    gridParams->resizeColumnsToContents();
}

void TfrmAdsActions::AddParam()
{
    // No index means that the action type offers no parameters, so there is nothing to add to.
    if (cmbParam->currentIndex() < 0)
        return;
    const QString value = edParamValue->text().trimmed();
    if (value.isEmpty())
        throw EbvxException(u"Укажите значение параметра"_qs);
    TAdsRoutines::TParam p;
    p.Code = cmbParam->currentData().toString();
    p.Name = cmbParam->currentText();
    p.Value = value;
    // An undated value replaces the parameter's other undated one.
    for (int i = 0; i < FParams.size(); ++i)
        if (FParams[i].Code == p.Code && !FParams[i].BeginDate.isValid() && !FParams[i].EndDate.isValid()) {
            // Replaced in place, so the parameter keeps its row. Entries with a date are passed
            // over by the test above and stay beside the undated one.
            FParams[i] = p;
            ShowParams();
            return;
        }
    FParams << p;
    edParamValue->clear();
    ShowParams();
}

// Gives the function that lets the user pick a plan group and plan. It is returned as a modifiable
// reference, so a caller can put another function in place of the dialog, and that replacement
// then serves every card.
std::function<bool(QWidget *, qint64, qint64 &, qint64 &)> &TfrmAdsActions::PlanChooser()
{
    // Static, so it is created at the first call and lives to the end of the program. The lambda
    // captures nothing and therefore takes the connection from CurrentDBConnection() and not from
    // a card.
    static std::function<bool(QWidget *, qint64, qint64 &, qint64 &)> chooser =
        [](QWidget *AOwner, qint64 AServiceTypeId, qint64 &AGroupId, qint64 &APlanId) {
            // The service type's kind is a pair of strings of which only the first characters are
            // passed on; an empty string becomes a null QChar.
            const auto kind = TAdsRoutines::ServiceTypeKind(CurrentDBConnection(), AServiceTypeId);
            // The selection call takes these two dates by name as well, but nothing reads them
            // afterwards; only the group and plan reach the caller.
            TDateTime from = 0, to = 0;
            return TPlanGroupChoice::SelectPlanGroup(AOwner, ttChargePlan, kind.first.isEmpty() ? QChar() : kind.first[0],
                                                     kind.second.isEmpty() ? QChar() : kind.second[0], 0, 0, QString(),
                                                     0, AGroupId, from, to, APlanId, 0);
        };
    return chooser;
}

void TfrmAdsActions::ChoosePlan()
{
    const qint64 service = cmbServiceType->currentData().toLongLong();
    // The plan choice depends on the service type, so a missing service is reported first, with
    // the focus already on the field to fill.
    if (service <= 0) {
        cmbServiceType->setFocus();
        throw EbvxException(u"Укажите услугу"_qs);
    }
    // The chooser works on copies, so a cancelled choice leaves the card's plan as it was.
    qint64 group = FAction.BonusTableId, plan = FAction.BonusSubtableId;
    if (!PlanChooser()(this, service, group, plan))
        return;
    // No widget holds these ids. They are kept in FAction, from where Action() copies them into
    // the saved record.
    FAction.BonusTableId = group;
    FAction.BonusSubtableId = plan;
    UpdatePlanCaption();
}

void TfrmAdsActions::UpdatePlanCaption()
{
    // With no group set the database is not asked; an empty name also leads to the placeholder
    // caption.
    const QString name = FAction.BonusTableId > 0 ? TAdsRoutines::PlanGroupName(FDB, FAction.BonusTableId) : QString();
    btnPlan->setText(name.isEmpty() ? u"( не указан )"_qs : name);
}

// Edits one subscriber in a small modal dialog and returns whether it was changed. The row number
// comes from the grid, where it can be -1, so it is checked before use.
bool TfrmAdsActions::EditSubscriber(int ARow)
{
    if (ARow < 0 || ARow >= FSubscribers.size())
        return false;
    // This reference stays in use while the dialog runs, so nothing may add or remove entries of
    // FSubscribers until the method ends.
    TAdsRoutines::TSubscriber &row = FSubscribers[ARow];
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmAdsActionSubscribers"));
    d.setWindowTitle(u"Участники акции (редактировать)"_qs);
    d.setMinimumWidth(297);
    auto *f = new QFormLayout(&d);
    auto *type = new QComboBox(&d);
    type->setObjectName(QStringLiteral("cbxServiceTypeName"));
    type->setToolTip(u"Тип услуги"_qs);
    auto *group = new QComboBox(&d);
    group->setObjectName(QStringLiteral("cbxClientGroupName"));
    group->setToolTip(u"Группа клиентов"_qs);
    for (QComboBox *c : {type, group})
        c->setMaxVisibleItems(24);
    // With a bonus in service units the type is not free: the combo gets the bonus's service as
    // its single item and is disabled, leaving only the group to edit.
    const bool locked = BonusTakesServiceType();
    if (locked)
        type->addItem(cmbServiceType->currentText(), cmbServiceType->currentData());
    else
        FillCombo(type, TAdsRoutines::SubscriberServiceTypes(FDB), false);
    type->setEnabled(!locked);
    Select(type, locked ? cmbServiceType->currentData().toString() : QString::number(row.ServiceTypeId));
    FillCombo(group, TAdsRoutines::ClientGroups(FDB), true);
    Select(group, row.ClientGroupId ? QString::number(row.ClientGroupId) : QString());
    f->addRow(u"Тип услуги:"_qs, type);
    f->addRow(u"Группа клиентов:"_qs, group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    // The checks run before accept(), so a refused entry keeps the dialog open with its values.
    // Capturing by reference works because exec() below returns before these locals go out of
    // scope.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        const qint64 t = type->currentData().toLongLong(), g = group->currentData().toLongLong();
        if (t <= 0) {
            WarningDlg(&d, u"Укажите тип услуги"_qs, {bvx_mbOK});
            return;
        }
        // The same service type and group twice would be refused by the database at saving.
        for (int i = 0; i < FSubscribers.size(); ++i)
            if (i != ARow && FSubscribers[i].ServiceTypeId == t && FSubscribers[i].ClientGroupId == g) {
                // The edited row itself is skipped by its index; otherwise pressing OK without a
                // change would be reported as a duplicate.
                WarningDlg(&d, u"Такой участник акции уже есть"_qs, {bvx_mbOK});
                return;
            }
        d.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    f->addRow(buttons);
    if (d.exec() != QDialog::Accepted)
        return false;
    // The list is changed only after the dialog was accepted; Cancel has already returned above.
    row.ServiceTypeId = type->currentData().toLongLong();
    row.ServiceTypeName = type->currentText();
    row.ClientGroupId = group->currentData().toLongLong();
    row.ClientGroupName = group->currentData().toLongLong() ? group->currentText() : QString();
    ShowSubscribers();
    return true;
}

// Draws FSubscribers row for row; editing and deleting use the grid's row as the index into the
// list.
void TfrmAdsActions::ShowSubscribers()
{
    gridSubscribers->setRowCount(FSubscribers.size());
    for (int r = 0; r < FSubscribers.size(); ++r)
        SetRow(gridSubscribers, r, {FSubscribers[r].ServiceTypeName, FSubscribers[r].ClientGroupName});
}

// Brings the controls in line with the bonus type, service and quantity. Entering a lock saves the
// user's value, leaving it puts the value back, and the enabled state of a field tells whether its
// lock is already on. Calling it again without a change therefore keeps the saved values.
void TfrmAdsActions::UpdateBonusControls()
{
    // The changes made below emit the very signals that call this method; the flag stops those
    // nested calls.
    if (FInUpdate)
        return;
    FInUpdate = true;
    const TBonusControls c = TBonusControls::For(cmbBonusType->currentData().toString());
    pnlCurrency->setVisible(c.CurrencyVisible);
    // A quantity fixed by the type keeps what the user typed for when the type changes back.
    if (c.QtyLocked) {
        // Saved only on the way into the lock. On a repeated call the field is already disabled
        // and holds the fixed "1", which must not overwrite the saved quantity.
        if (edQty->isEnabled())
            FRememberedQty = edQty->text().isEmpty() ? QString()
                                                     : QString::number(std::llround(edQty->text().replace(u',', u'.').toDouble()));
        edQty->setText(u"1"_qs);
        edQty->setEnabled(false);
    } else if (!edQty->isEnabled()) {
        edQty->setText(FRememberedQty);
        edQty->setEnabled(true);
    }
    edQty->setVisible(c.QtyVisible);
    // Comes after the quantity block on purpose: changing from "L" to "H" first gives the quantity
    // back, say 3, and only then copies it into the validity. In the other order the fixed 1 would
    // be copied.
    if (c.ValidityLocked) {
        if (edBonusPeriodQty->isEnabled())
            FRememberedValidity = edBonusPeriodQty->value();
        edBonusPeriodQty->setValue(int(std::llround(edQty->text().replace(u',', u'.').toDouble())));
        edBonusPeriodQty->setEnabled(false);
        Select(cmbBonusPeriod, u"MM"_qs);
        cmbBonusPeriod->setEnabled(false);
    } else if (!edBonusPeriodQty->isEnabled()) {
        // A negative value stands for "nothing remembered", in which case the current number
        // stays.
        if (FRememberedValidity >= 0)
            edBonusPeriodQty->setValue(FRememberedValidity);
        edBonusPeriodQty->setEnabled(true);
        cmbBonusPeriod->setEnabled(true);
    }
    pnlServices->setVisible(c.ServicesVisible);
    // One flag steers two panels: the bonus validity and the delay appear and disappear together.
    pnlBonusPeriod->setVisible(c.DelayVisible);
    pnlDelay->setVisible(c.DelayVisible);
    // The subscribers' service type follows the bonus's and cannot be chosen apart.
    const bool locked = BonusTakesServiceType();
    if (locked) {
        const int i = cmbSubServiceType->findData(cmbServiceType->currentData());
        // Set directly and not through Select: a service missing from this list, or none chosen,
        // gives -1 and leaves the combo blank, where Select would show the first service as if it
        // had been picked.
        cmbSubServiceType->setCurrentIndex(i);
    }
    cmbSubServiceType->setEnabled(!locked);
    // The flag is released only here. A return added between setting and releasing it would switch
    // off all later updates of this card.
    FInUpdate = false;
}

// The single place that knows which bonus type ties subscribers to the bonus's service. Adding,
// editing, the control states and Action() all ask it, so they stay in agreement.
bool TfrmAdsActions::BonusTakesServiceType() const
{
    return cmbBonusType->currentData().toString() == u"R"_qs;
}

// Builds the record to save from the widgets and lists without changing the card. It starts from a
// copy of FAction so that values with no widget, among them the id and the plan, are carried over.
TAdsRoutines::TAction TfrmAdsActions::Action() const
{
    TAdsRoutines::TAction a = FAction;
    a.Name = edName->text().trimmed();
    a.TypeId = cmbType->currentData().toLongLong();
    a.BeginDt = edBegin->date();
    a.EndDt = edEnd->date();
    a.BonusType = cmbBonusType->currentData().toString();
    // Stored with a decimal point whichever separator was typed: "12,5" becomes "12.5".
    a.BonusQty = edQty->text().replace(u',', u'.');
    a.BonusPeriod = cmbBonusPeriod->currentData().toString();
    a.BonusPeriodQty = edBonusPeriodQty->value();
    a.BonusCurrency = cmbCurrency->currentData().toString();
    a.DelayQty = edDelayQty->value();
    a.DelayPeriod = cmbDelayPeriod->currentData().toString();
    a.BonusServiceTypeId = cmbServiceType->currentData().toLongLong();
    a.Subscribers = FSubscribers;
    if (BonusTakesServiceType() && a.BonusServiceTypeId > 0) {
        // Rows taken before the bonus became one of service units take its service type; a
        // client group then listed twice is kept once.
        QList<TAdsRoutines::TSubscriber> rows;
        // The loop works on copies, so the card's own list keeps its original types. With bonus
        // service 7, the rows 5/A, 6/A and 6/B become 7/A and 7/B: the first row of each group
        // stays.
        for (TAdsRoutines::TSubscriber r : a.Subscribers) {
            r.ServiceTypeId = a.BonusServiceTypeId;
            r.ServiceTypeName = cmbServiceType->currentText();
            if (std::none_of(rows.cbegin(), rows.cend(), [&](const auto &x) { return x.ClientGroupId == r.ClientGroupId; }))
                rows << r;
        }
        a.Subscribers = rows;
    }
    // Always set here, even when empty, so the saved record carries a list whether or not the
    // loaded one had it.
    a.Params = FParams;
    return a;
}

// Writes the action and returns its id. An action without subscribers is refused with an exception
// before the database is touched.
qint64 TfrmAdsActions::Save()
{
    if (FSubscribers.isEmpty())
        throw EbvxException(u"Необходимо завести подписчиков для акции!"_qs);
    // If this throws, FSavedId and the id in FAction keep their earlier values.
    FSavedId = TAdsRoutines::Save(FDB, Action());
    FAction.Id = FSavedId; // saved again, the card rewrites its action instead of adding one
    return FSavedId;
}

void TfrmAdsActions::accept()
{
    // QDialog::accept() comes after Save() inside the guarded call, so an exception from saving
    // skips it and the card stays open with what was entered.
    GuardedCall([this] {
        Save();
        QDialog::accept();
    });
}

// ---- list ----

namespace {
// The section under which the two panel buttons store their state. The constructor reads with the
// same keys the toggle handler writes, so a change here loses the saved choice.
const QString kAdsSection = QStringLiteral("TframeAdsActions");

QString Dmy(const QDate &ADate)
{
    return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Joins a name and its code: "MM" with "месяц" gives "месяц (MM)". If one of them is empty the
// other is shown alone, without brackets.
QString CodeAndName(const QString &ACode, const QString &AName)
{
    return ACode.isEmpty() || AName.isEmpty() ? ACode + AName : AName + u" ("_qs + ACode + u')';
}
} // namespace

TframeAdsActions::TframeAdsActions(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("frameAdsActions"));
    setWindowTitle(u"Рекламные акции"_qs);
    auto *v = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    const QDate today = QDate::currentDate();
    // The list opens on the current calendar month, worked out as in the card.
    edFrom = DateEdit(this, QDate(today.year(), today.month(), 1));
    edTo = DateEdit(this, QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    bar->addWidget(new QLabel(u"Период "_qs, this));
    bar->addWidget(edFrom);
    bar->addWidget(new QLabel(u"по"_qs, this));
    bar->addWidget(edTo);
    btnRefresh = new QPushButton(u"Обновить"_qs, this);
    btnNew = new QPushButton(u"Создать"_qs, this);
    btnView = new QPushButton(u"Просмотреть"_qs, this);
    btnEdit = new QPushButton(u"Редактировать"_qs, this);
    btnDelete = new QPushButton(u"Удалить"_qs, this);
    btnGrant = new QPushButton(u"Начислить бонусы"_qs, this);
    btnBonuses = new QPushButton(u"Бонусы по акции..."_qs, this);
    for (QPushButton *b : {btnRefresh, btnNew, btnView, btnEdit, btnDelete, btnGrant, btnBonuses})
        bar->addWidget(b);
    bar->addStretch(1);
    vtiSubscribers = new QPushButton(u"Подписчики акции"_qs, this);
    vtiParams = new QPushButton(u"Параметры акции"_qs, this);
    TGlobalConfig *cfg = GlobalConfig();
    for (QPushButton *b : {vtiSubscribers, vtiParams}) {
        b->setCheckable(true);
        // Without a configuration, or without a saved value, both panels are shown. The state is
        // set before toggled is connected, so restoring it neither writes it back nor reads from
        // the database.
        b->setChecked(cfg ? cfg->ReadBoolean(kAdsSection, b == vtiSubscribers ? u"vtiSubscribers"_qs : u"vtiParams"_qs, true)
                          : true);
        bar->addWidget(b);
    }
    v->addLayout(bar);
    auto *split = new QSplitter(Qt::Vertical, this);
    grid = Grid(split, {u"Название"_qs, u"Период действия"_qs, u"Тип акции"_qs, u"Период действия бонуса"_qs,
                        u"Кол-во периодов действия бонуса"_qs, u"Тип бонуса"_qs, u"Кол-во единиц бонуса"_qs,
                        u"Условие начисления бонуса"_qs, u"Валюта бонуса"_qs, u"Отсрочка"_qs,
                        u"Период действия отсрочки"_qs, u"Тип услуги"_qs, u"План"_qs});
    grid->horizontalHeaderItem(7)->setToolTip(u"Условие начисления бонуса: при превышении начисления в N раз"_qs);
    grid->horizontalHeaderItem(9)->setToolTip(u"Отсрочка действия бонуса"_qs);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *bottom = new QSplitter(Qt::Horizontal, split);
    auto *subs = new QGroupBox(u"Подписчики акции"_qs, bottom);
    dckPnlSubscribers = subs;
    auto *sv = new QVBoxLayout(subs);
    gridSubscribers = Grid(subs, {u"Тип услуги"_qs, u"Группа клиентов"_qs});
    sv->addWidget(gridSubscribers);
    auto *params = new QGroupBox(u"Параметры акции (информация)"_qs, bottom);
    dckPnlParams = params;
    auto *pv = new QVBoxLayout(params);
    gridParams = Grid(params, {u"Параметр"_qs, u"Значение"_qs, u"Дата начала"_qs, u"Дата окончания"_qs,
                               u"Период действия"_qs});
    gridParams->setObjectName(QStringLiteral("gridParamValues"));
    gridParams->horizontalHeaderItem(2)->setToolTip(u"Дата начала действия параметра"_qs);
    gridParams->horizontalHeaderItem(3)->setToolTip(u"Дата окончания действия параметра"_qs);
    pv->addWidget(gridParams);
    bottom->addWidget(subs);
    bottom->addWidget(params);
    split->addWidget(grid);
    split->addWidget(bottom);
    v->addWidget(split, 1);
    // Applied by hand because the buttons were checked before their handler existed.
    subs->setVisible(vtiSubscribers->isChecked());
    params->setVisible(vtiParams->isChecked());
    for (QPushButton *b : {vtiSubscribers, vtiParams})
        connect(b, &QPushButton::toggled, this, [this, b](bool AOn) {
            (b == vtiSubscribers ? dckPnlSubscribers : dckPnlParams)->setVisible(AOn);
            // The configuration can be absent, in which case the choice lasts only as long as this
            // frame.
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteBoolean(kAdsSection, b == vtiSubscribers ? u"vtiSubscribers"_qs : u"vtiParams"_qs, AOn);
            // A panel just switched on is still empty, since RefreshPanels fills visible ones
            // only, so it has to be loaded now.
            GuardedCall([this] { RefreshPanels(); });
        });
    lblStatus = new QLabel(this);
    v->addWidget(lblStatus);

    connect(btnRefresh, &QPushButton::clicked, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(edFrom, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(edTo, &QDateEdit::dateChanged, this, [this] { GuardedCall([this] { Refresh(); }); });
    connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall([this] { NewAction(); }); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall([this] { EditAction(); }); });
    connect(btnView, &QPushButton::clicked, this, [this] { GuardedCall([this] { ShowRecord(); }); });
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { GuardedCall([this] { EditAction(); }); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall([this] { DeleteActions(); }); });
    connect(btnGrant, &QPushButton::clicked, this, [this] { GuardedCall([this] { GrantBonuses(); }); });
    connect(btnBonuses, &QPushButton::clicked, this, [this] { GuardedCall([this] { ShowBonuses(); }); });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { GuardedCall([this] { ShowCurrent(); }); });
    // Comes last because it can run Refresh at once, which needs the grids, panels and buttons to
    // exist.
    SetConnection(CurrentDBConnection());
    resize(900, 560);
}

// Takes a connection and loads the list through it; with a null one nothing is read.
void TframeAdsActions::SetConnection(TbuDBConnection *ADB)
{
    FDB = ADB;
    if (FDB)
        GuardedCall([this] { Refresh(); });
}

// Reloads the actions of the period and rebuilds the grid so that row r shows FActions[r]. The
// other methods turn a selected row into an action by that index.
void TframeAdsActions::Refresh()
{
    // The selection is remembered by id, because the same action may land on another row after the
    // reload.
    const qint64 keep = CurrentId();
    FActions = TAdsRoutines::Actions(FDB, edFrom->date(), edTo->date());
    grid->setRowCount(FActions.size());
    for (int r = 0; r < FActions.size(); ++r) {
        const auto &a = FActions[r];
        // The values must stand in the order of the headers given in the constructor. Zero
        // quantities are shown as blanks, and a currency without a name is shown by its code.
        SetRow(grid, r, {a.Name, Period(a.BeginDt, a.EndDt), a.TypeName, a.BonusPeriodName,
                         a.BonusPeriodQty ? QString::number(a.BonusPeriodQty) : QString(), a.BonusTypeName, a.BonusQty,
                         a.OnPaymentMoreThanCharge, a.BonusCurrencyName.isEmpty() ? a.BonusCurrency : a.BonusCurrencyName,
                         a.DelayQty ? QString::number(a.DelayQty) : QString(), a.DelayPeriodName,
                         a.BonusServiceTypeName, a.PlanName});
    }
    grid->resizeColumnsToContents();
    Focus(keep);
    // Called directly because selecting the row that was already selected emits no signal,
    // although its data may have changed.
    ShowCurrent();
}

// Returns the id of the current action, or 0 when no row or several rows are selected. Callers
// treat 0 as "nothing to do".
qint64 TframeAdsActions::CurrentId() const
{
    // One action is current only when exactly one row is selected.
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    // The bound is checked because during a reload FActions may already be shorter than the grid,
    // which still has its old rows.
    return rows.size() == 1 && rows[0].row() < FActions.size() ? FActions[rows[0].row()].Id : 0;
}

// Selects the action with this id; if it is not in the list, for example because its dates lie
// outside the period, the selection stays as it is.
void TframeAdsActions::Focus(qint64 AId)
{
    for (int r = 0; r < FActions.size(); ++r)
        if (FActions[r].Id == AId) {
            grid->selectRow(r);
            return;
        }
}

// Brings the panels and buttons in line with the selection. Viewing and the bonus list need one
// current action, while editing and granting also need the edit right.
void TframeAdsActions::ShowCurrent()
{
    const qint64 id = CurrentId();
    RefreshPanels();
    btnView->setEnabled(id > 0);
    btnEdit->setEnabled(id > 0 && TbvxPermissions::Allow(u"ads_actions"_qs, avEdit, QString(), true));
    btnGrant->setEnabled(btnEdit->isEnabled());
    btnBonuses->setEnabled(id > 0);
    // Deletion works on several rows at once, so it asks for any selection and not for a single
    // current action, whose id would be 0 here.
    btnDelete->setEnabled(grid->selectionModel()->hasSelection()
                          && TbvxPermissions::Allow(u"ads_actions"_qs, avDelete, QString(), true));
    btnNew->setEnabled(TbvxPermissions::Allow(u"ads_actions"_qs, avNew, QString(), true));
}

// Fills the subscriber and parameter panels for the current action. Both are served by one reading
// of the full record, and with no current action both end up empty.
void TframeAdsActions::RefreshPanels()
{
    // isVisibleTo tells whether a panel would show once the frame does. isVisible would still be
    // false during the first load, which runs in the constructor before the frame is on screen.
    const bool subs = dckPnlSubscribers->isVisibleTo(this), params = dckPnlParams->isVisibleTo(this);
    const qint64 id = CurrentId();
    // A hidden panel keeps nothing and costs no reading.
    const TAdsRoutines::TAction a = id && (subs || params) ? TAdsRoutines::Action(FDB, id) : TAdsRoutines::TAction();
    const QList<TAdsRoutines::TSubscriber> rows = subs ? a.Subscribers : QList<TAdsRoutines::TSubscriber>{};
    gridSubscribers->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        SetRow(gridSubscribers, r, {rows[r].ServiceTypeName, rows[r].ClientGroupName});
    // Only the values of the parameters the action's type offers are shown.
    QList<TAdsRoutines::TParam> values;
    if (params && a.TypeId > 0) {
        // Read once before the loop, which then compares codes in memory.
        const auto offered = TAdsRoutines::ParamTypes(FDB, a.TypeId);
        for (const TAdsRoutines::TParam &p : a.Params.value_or(QList<TAdsRoutines::TParam>{}))
            if (std::any_of(offered.cbegin(), offered.cend(), [&](const auto &o) { return o.first == p.Code; }))
                values << p;
    }
    gridParams->setRowCount(values.size());
    for (int r = 0; r < values.size(); ++r) {
        const TAdsRoutines::TParam &p = values[r];
        const QString period = p.BeginDate.isValid() || p.EndDate.isValid() ? Dmy(p.BeginDate) + u" - "_qs + Dmy(p.EndDate)
                                                                             : QString();
        SetRow(gridParams, r, {p.Name, p.Value, Dmy(p.BeginDate), Dmy(p.EndDate), period});
    }
}

// Shows the whole record of the current action as a list of fields and values. It returns the open
// dialog without waiting for it, or null when there is no single current action.
QDialog *TframeAdsActions::ShowRecord()
{
    const qint64 id = CurrentId();
    if (!id)
        return nullptr;
    const TAdsRoutines::TAction a = TAdsRoutines::Action(FDB, id);
    auto *d = new QDialog(this);
    d->setObjectName(QStringLiteral("TfrmViewRecordW"));
    d->setWindowTitle(u"Значение записи"_qs);
    // The dialog deletes itself when closed, hence its creation with new; the returned pointer
    // must not be used after that.
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto *l = new QVBoxLayout(d);
    QTableWidget *g = Grid(d, {u"Поле"_qs, u"Значение"_qs});
    g->setObjectName(QStringLiteral("vstRecord"));
    // Kept as one list, so a field can be added here alone: the row count and the filling follow
    // from it.
    const QList<QPair<QString, QString>> rows = {
        {u"Название"_qs, a.Name},
        {u"Дата начала действия акции"_qs, Dmy(a.BeginDt)},
        {u"Дата окончания действия акции"_qs, Dmy(a.EndDt)},
        {u"Период действия"_qs, Period(a.BeginDt, a.EndDt)},
        {u"Тип акции"_qs, a.TypeName},
        {u"Тип акции (код)"_qs, a.TypeCode},
        {u"Период действия бонуса"_qs, CodeAndName(a.BonusPeriod, a.BonusPeriodName)},
        {u"Кол-во периодов действия бонуса"_qs, a.BonusPeriodQty ? QString::number(a.BonusPeriodQty) : QString()},
        {u"Тип бонуса"_qs, CodeAndName(a.BonusType, a.BonusTypeName)},
        {u"Кол-во единиц бонуса"_qs, a.BonusQty},
        {u"Условие начисления бонуса"_qs, a.OnPaymentMoreThanCharge},
        {u"Валюта бонуса"_qs, CodeAndName(a.BonusCurrency, a.BonusCurrencyName)},
        {u"Отсрочка"_qs, a.DelayQty ? QString::number(a.DelayQty) : QString()},
        {u"Период действия отсрочки"_qs, CodeAndName(a.DelayPeriod, a.DelayPeriodName)},
        {u"Тип услуги"_qs, a.BonusServiceTypeName},
        {u"План"_qs, a.PlanName},
    };
    g->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        SetRow(g, r, {rows[r].first, rows[r].second});
    g->resizeColumnToContents(0);
    l->addWidget(g, 1);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, d);
    bb->button(QDialogButtonBox::Close)->setText(u"Закрыть"_qs);
    connect(bb, &QDialogButtonBox::rejected, d, &QDialog::reject);
    l->addWidget(bb);
    d->resize(520, 600);
    // Set before show() because a change of modality has no effect on a window already visible.
    d->setWindowModality(Qt::WindowModal);
    d->show();
    return d;
}

// Opens the card on an empty action, whose id of 0 makes it a new one.
void TframeAdsActions::NewAction()
{
    TfrmAdsActions card(FDB, TAdsRoutines::TAction(), this);
    if (card.exec() == QDialog::Accepted) {
        Refresh();
        // Refresh has just restored the former selection; this moves it to the new action,
        // provided the period shown includes it.
        Focus(card.SavedId());
    }
}

void TframeAdsActions::EditAction()
{
    const qint64 id = CurrentId();
    if (!id)
        return;
    // The card gets the record read anew by its id, not the row held in FActions since the last
    // refresh.
    TfrmAdsActions card(FDB, TAdsRoutines::Action(FDB, id), this);
    if (card.exec() == QDialog::Accepted) {
        Refresh();
        Focus(id);
    }
}

// Deletes the selected actions after a confirmation. The ids are collected before the question,
// and an empty selection ends the method without asking.
void TframeAdsActions::DeleteActions()
{
    QList<qint64> ids;
    for (const QModelIndex &i : grid->selectionModel()->selectedRows())
        ids << FActions.value(i.row()).Id;
    if (ids.isEmpty()
        || ConfirmationDlg(this, u"Вы действительно хотите удалить выделенные записи?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // The message reports the count returned by the deletion and not the number of rows selected.
    const qint64 n = TAdsRoutines::Delete(FDB, ids);
    InformationDlg(this, u"Удалено %1 %2."_qs.arg(n).arg(u"строк"_qs), {bvx_mbOK});
    Refresh();
}

// Grants the current action's bonuses as of this moment and shows the number in the status line.
// The text stays until the next grant, as Refresh does not touch the label.
void TframeAdsActions::GrantBonuses()
{
    const qint64 id = CurrentId();
    if (!id)
        return;
    const qint64 n = TAdsRoutines::GrantBonuses(FDB, id, QDateTime::currentDateTime());
    lblStatus->setText(u"Начислено бонусов: %1"_qs.arg(n));
}

void TframeAdsActions::ShowBonuses()
{
    const qint64 id = CurrentId();
    if (!id)
        return;
    // Unlike the record window this one blocks: it lives on the stack and ends with exec(), taking
    // its child widgets with it.
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("frmServiceBonuses"));
    dlg.setWindowTitle(u"Протокол бонусов"_qs);
    auto *v = new QVBoxLayout(&dlg);
    QTableWidget *g = Grid(&dlg, {u"Клиент"_qs, u"Договор"_qs, u"Группа услуг"_qs, u"Услуга"_qs, u"Кол-во бонусов"_qs,
                                  u"Остаток"_qs, u"Период действия"_qs, u"Дата создания"_qs});
    g->setObjectName(QStringLiteral("gridBonuses"));
    g->horizontalHeaderItem(4)->setToolTip(u"Количество бонусных единиц"_qs);
    g->horizontalHeaderItem(5)->setToolTip(u"Осталось бонусных единиц"_qs);
    // Read once before the dialog is shown, so the table is a picture of that moment and does not
    // follow later grants.
    const QList<TAdsRoutines::TBonus> bonuses = TAdsRoutines::Bonuses(FDB, id);
    g->setRowCount(bonuses.size());
    for (int r = 0; r < bonuses.size(); ++r) {
        const auto &b = bonuses[r];
        // One value per header, in the same order as the list given to Grid above.
        SetRow(g, r, {b.ClientName, b.Contract, b.ServiceGroup, b.ServiceType, b.Qty, b.Rest, b.Period, b.CreateDt});
    }
    g->resizeColumnsToContents();
    v->addWidget(g);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dlg);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    v->addWidget(buttons);
    dlg.resize(900, 400);
    dlg.exec();
}

#include "moc_ads_actions.cpp"
