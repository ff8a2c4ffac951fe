// The traffic panel of a service group's notifications (see the header).
#include "notifications/notification_traffic.h"

#include "notifications/data/activity_alerts.h"
#include "notifications/data/notification_sending.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/form_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows the traffic figures of one service group: volume and cost for a month or a statistics
// period, the volume of the last day, and the average over n days. Each figure has its own Recalc
// method that queries the database and fills a label, so a changed control refreshes just the
// figures it affects. The methods do nothing until SetServiceGroup has supplied a group;
// SetServiceClass and LoadSettings decide the units and saved choices they use. Chosen destination
// codes take another path: FillPhoneCodes writes them to a session table, and the volume and cost
// queries are told through ByPhoneCodes to count by it.
QComboBox *UnitCombo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    // The units arrive later and change with the service class, so the width follows the contents.
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

QPushButton *RecalcButton(QWidget *Parent, const char *Name, const QString &Hint)
{
    auto *b = new QPushButton(u"Пересчитать"_qs, Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setToolTip(Hint);
    return b;
}

QLabel *Value(QWidget *Parent, const char *Name)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->setMinimumWidth(90);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::StyledPanel);
    // The figures cannot be edited, but they can be marked and copied.
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The form in which SaveSettings stores the codes and LoadSettings splits them again: 5, 7 and 12
// give "5,7,12", an empty list gives an empty string.
QString Joined(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return s.join(u',');
}

} // namespace

// Builds both pages first and then asks the database what it offers. It also works without a
// connection: the period and currency lists stay empty and only the main page shows.
TNotificationTrafficPanel::TNotificationTrafficPanel(QWidget *AParent) : QWidget(AParent)
{
    setObjectName(u"pnlBottom"_qs);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pcStatisticParams = new QTabWidget(this);
    pcStatisticParams->setObjectName(u"pcStatisticParams"_qs);
    pcStatisticParams->setToolTip(u"Главные параметры расчета статистики"_qs);
    outer->addWidget(pcStatisticParams);

    tsMain = new QWidget(pcStatisticParams);
    tsMain->setObjectName(u"tsMain"_qs);
    auto *g = new QGridLayout(tsMain);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    // What the figures count: a service type, a statistics period.
    auto *top = new QHBoxLayout;
    pnlServiceType = new QWidget(tsMain);
    pnlServiceType->setObjectName(u"pnlServiceType"_qs);
    auto *st = new QHBoxLayout(pnlServiceType);
    st->setContentsMargins(0, 0, 0, 0);
    st->addWidget(new QLabel(u"тип услуг:"_qs, pnlServiceType));
    cbServiceType = new QComboBox(pnlServiceType);
    cbServiceType->setObjectName(u"cbServiceType"_qs);
    cbServiceType->setToolTip(u"Тип услуг, по которому считается статистика"_qs);
    cbServiceType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbServiceType->setMinimumContentsLength(16);
    st->addWidget(cbServiceType);
    top->addWidget(pnlServiceType);
    top->addSpacing(12);
    pnlQntType = new QWidget(tsMain);
    pnlQntType->setObjectName(u"pnlQntType"_qs);
    auto *qt = new QHBoxLayout(pnlQntType);
    qt->setContentsMargins(0, 0, 0, 0);
    auto *lblQnt = new QLabel(u"период:"_qs, pnlQntType);
    lblQnt->setToolTip(u"Период, в котором считается статистика"_qs);
    qt->addWidget(lblQnt);
    cbQntType = new QComboBox(pnlQntType);
    cbQntType->setObjectName(u"cbQntType"_qs);
    cbQntType->setToolTip(lblQnt->toolTip());
    qt->addWidget(cbQntType);
    chbIsPrevQnt = new QCheckBox(u"Предыдущий"_qs, pnlQntType);
    chbIsPrevQnt->setObjectName(u"chbIsPrevQnt"_qs);
    chbIsPrevQnt->setToolTip(u"предыдущий период"_qs);
    qt->addWidget(chbIsPrevQnt);
    top->addWidget(pnlQntType);
    top->addStretch(1);
    g->addLayout(top, 0, 0, 1, 5);

    lblTraffic = Value(tsMain, "edTrafficAmmount");
    // The object names of the three unit combos are also part of their configuration keys (see
    // SetServiceClass), so renaming one loses its saved choice.
    cbUnits = UnitCombo(tsMain, "cbUnits");
    btnRecalc = RecalcButton(tsMain, "btnRecalc", u"пересчитать текущее значения трафика"_qs);
    g->addWidget(new QLabel(u"объем трафика за период:"_qs, tsMain), 1, 0);
    g->addWidget(lblTraffic, 1, 1);
    g->addWidget(cbUnits, 1, 2);
    g->addWidget(btnRecalc, 1, 3);
    lblCost = Value(tsMain, "edTrafficCost");
    cmbCurrency = new QComboBox(tsMain);
    cmbCurrency->setObjectName(u"cmbCurrency"_qs);
    g->addWidget(new QLabel(u"суммарная стоимость трафика за период: "_qs, tsMain), 2, 0);
    g->addWidget(lblCost, 2, 1);
    g->addWidget(cmbCurrency, 2, 2);

    lblTrafficLastDay = Value(tsMain, "edTrafficAmmountByLastDays");
    cbUnitsLastDays = UnitCombo(tsMain, "cbUnitsLastDays");
    btnRecalcLastDay = RecalcButton(tsMain, "btnRecalcLastDay", u"пересчитать текущее значение трафика за сутки"_qs);
    g->addWidget(new QLabel(u"текущее значение трафика за предыдущие сутки:"_qs, tsMain), 3, 0);
    g->addWidget(lblTrafficLastDay, 3, 1);
    g->addWidget(cbUnitsLastDays, 3, 2);
    g->addWidget(btnRecalcLastDay, 3, 3);

    auto *nDays = new QHBoxLayout;
    nDays->addWidget(new QLabel(u"среднее значение трафика за"_qs, tsMain));
    edDays = new QSpinBox(tsMain);
    edDays->setObjectName(u"edDays"_qs);
    // The average starts at two days, because the row above already shows a single day.
    edDays->setRange(2, 3660);
    edDays->setValue(2);
    edDays->setToolTip(u"Среднее значение трафика за n предыдущих суток"_qs);
    nDays->addWidget(edDays);
    nDays->addWidget(new QLabel(u"пр. суток:"_qs, tsMain));
    nDays->addStretch(1);
    lblTrafficNDays = Value(tsMain, "edTrafficAmmountByNDays");
    cbUnitsNDays = UnitCombo(tsMain, "cbUnitsNDays");
    btnRecalcNDays = RecalcButton(tsMain, "btnRecalcNDays", u"пересчитать среднее значение трафика за n суток"_qs);
    chbInclPrevDay = new QCheckBox(u"Включая предыдущие сутки"_qs, tsMain);
    chbInclPrevDay->setObjectName(u"chbInclPrevDay"_qs);
    chbInclPrevDay->setToolTip(u"Включая предыдущие сутки (по умолчанию, среднее значение не включает предыдущие сутки) "_qs);
    g->addLayout(nDays, 4, 0);
    g->addWidget(lblTrafficNDays, 4, 1);
    g->addWidget(cbUnitsNDays, 4, 2);
    g->addWidget(btnRecalcNDays, 4, 3);
    g->addWidget(chbInclPrevDay, 4, 4);
    g->setColumnStretch(5, 1);
    pcStatisticParams->addTab(tsMain, u"Главные параметры"_qs);

    // The destination codes the volume and cost count.
    tsPhoneCodes = new QWidget(pcStatisticParams);
    tsPhoneCodes->setObjectName(u"tsPhoneCodes"_qs);
    auto *pg = new QGridLayout(tsPhoneCodes);
    pg->setContentsMargins(4, 2, 4, 2);
    pg->addWidget(new QLabel(u"Коды направления:"_qs, tsPhoneCodes), 0, 0);
    memPhoneCodes = new QPlainTextEdit(tsPhoneCodes);
    memPhoneCodes->setObjectName(u"memPhoneCodes"_qs);
    // Read-only because the text is derived: ShowPhoneCodeNames writes it, and the list changes
    // through the two buttons.
    memPhoneCodes->setReadOnly(true);
    memPhoneCodes->setMaximumHeight(48);
    pg->addWidget(memPhoneCodes, 0, 1);
    auto *buttons = new QVBoxLayout;
    btPhoneSelect = new QToolButton(tsPhoneCodes);
    btPhoneSelect->setObjectName(u"btPhoneSelect"_qs);
    btPhoneSelect->setText(u"..."_qs);
    btPhoneSelect->setToolTip(u"Выбрать телефонный код"_qs);
    btPhoneClear = new QToolButton(tsPhoneCodes);
    btPhoneClear->setObjectName(u"btPhoneClear"_qs);
    btPhoneClear->setText(u"X"_qs);
    btPhoneClear->setToolTip(u"Очистить"_qs);
    buttons->addWidget(btPhoneSelect);
    buttons->addWidget(btPhoneClear);
    buttons->addStretch(1);
    pg->addLayout(buttons, 0, 2);
    chbMask = new QCheckBox(u"Маска"_qs, tsPhoneCodes);
    chbMask->setObjectName(u"chbMask"_qs);
    chbMask->setToolTip(u"возможность задать маску кодов направлений: \"?\" - один символ, \"*\" - любое количество символов, "
                        u"\"\\\" в конце - точное совпадение; поиск без учета регистра"_qs);
    pg->addWidget(chbMask, 1, 0);
    memPhoneCodeMask = new QPlainTextEdit(tsPhoneCodes);
    memPhoneCodeMask->setObjectName(u"memPhoneCodeMask"_qs);
    memPhoneCodeMask->setMaximumHeight(30);
    // Starts disabled to match the unticked box; from then on the toggled connection below keeps
    // the two in step, also when LoadSettings sets the tick.
    memPhoneCodeMask->setEnabled(false);
    memPhoneCodeMask->setToolTip(chbMask->toolTip());
    pg->addWidget(memPhoneCodeMask, 1, 1);
    pg->setColumnStretch(1, 1);
    pcStatisticParams->addTab(tsPhoneCodes, u"Коды направлений"_qs);
    pcStatisticParams->setTabToolTip(1, u"Детализация по кодам направлений"_qs);

    // Whether the schema has statistics periods decides the period panel and the codes page.
    TbuDBConnection *c = CurrentDBConnection();
    // No connection gives an empty list, which is treated like a schema without statistics
    // periods.
    const QList<std::pair<qint64, QString>> qnts = c ? TNotificationSending::QntTypes(c) : QList<std::pair<qint64, QString>>{};
    FHasQntTypes = !qnts.isEmpty();
    for (const auto &[code, name] : qnts)
        cbQntType->addItem(name, qlonglong(code));
    pnlQntType->setVisible(FHasQntTypes);
    // The index 1 is the codes page, so the order of the two addTab calls matters here and in the
    // tooltip above.
    pcStatisticParams->setTabVisible(1, FHasQntTypes);
    // With the codes page hidden a single page is left, and a bar with one tab would offer no
    // choice.
    pcStatisticParams->tabBar()->setVisible(FHasQntTypes);
    if (c)
        for (const QString &cur : TNotificationSending::Currencies(c))
            cmbCurrency->addItem(cur, cur);
    // Gives the combos a first filling before the host names a class. FSection is still empty, so
    // no saved choice is read.
    SetServiceClass(QString());

    // Turns a method pointer into a slot that runs the method inside GuardedCall, as the longer
    // handlers do by hand.
    auto guarded = [this](auto F) { return [this, F] { GuardedCall([this, F] { (this->*F)(); }); }; };
    connect(btnRecalc, &QPushButton::clicked, this, [this] {
        GuardedCall([this] {
            // The table is refilled before the queries that count by it. Typing in the mask field
            // triggers nothing by itself, so this is also the moment when an edited mask takes
            // effect.
            FillPhoneCodes(true);
            RecalcMonth();
        });
    });
    connect(btnRecalcLastDay, &QPushButton::clicked, this, guarded(&TNotificationTrafficPanel::RecalcLastDay));
    connect(btnRecalcNDays, &QPushButton::clicked, this, guarded(&TNotificationTrafficPanel::RecalcNDays));
    // activated fires on a choice made by the user and not on setCurrentIndex, so filling the
    // lists or loading settings starts no queries.
    connect(cbUnits, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            FillPhoneCodes(true);
            RecalcVolume();
        });
    });
    connect(cmbCurrency, &QComboBox::activated, this, [this] {
        GuardedCall([this] {
            FillPhoneCodes(true);
            RecalcCost();
        });
    });
    connect(cbUnitsLastDays, &QComboBox::activated, this, guarded(&TNotificationTrafficPanel::RecalcLastDay));
    connect(cbUnitsNDays, &QComboBox::activated, this, guarded(&TNotificationTrafficPanel::RecalcNDays));
    // The service type enters every figure, so all of them are read again.
    connect(cbServiceType, &QComboBox::activated, this, guarded(&TNotificationTrafficPanel::Recalc));
    // The period and its "previous" box touch volume and cost alone; the daily figures count back
    // from the present moment.
    connect(cbQntType, &QComboBox::activated, this, guarded(&TNotificationTrafficPanel::RecalcMonth));
    connect(chbIsPrevQnt, &QCheckBox::clicked, this, guarded(&TNotificationTrafficPanel::RecalcMonth));
    connect(chbInclPrevDay, &QCheckBox::clicked, this, guarded(&TNotificationTrafficPanel::RecalcNDays));
    connect(chbMask, &QCheckBox::toggled, memPhoneCodeMask, &QWidget::setEnabled);
    connect(btPhoneSelect, &QToolButton::clicked, this, [this] {
        GuardedCall([this] {
            // The dialog works on a copy, so cancelling it leaves the current choice as it was.
            QList<qint64> ids = FPhoneCodeIdList;
            if (PickPhoneCodes(ids))
                SetPhoneCodeIds(ids);
        });
    });
    connect(btPhoneClear, &QToolButton::clicked, this, [this] { GuardedCall([this] { SetPhoneCodeIds({}); }); });
}

void TNotificationTrafficPanel::SetServiceClass(const QString &AClass)
{
    FServiceClass = AClass;
    for (QComboBox *c : {cbUnits, cbUnitsLastDays, cbUnitsNDays}) {
        c->clear();
        c->addItems(TActivityAlerts::Units(AClass));
        // The key joins the combo's name and the class, so "cbUnits" with a class "X" is read from
        // "cbUnitsX" and each class remembers its own units.
        const int at = FSection.isEmpty() ? 0 : GlobalConfig()->ReadInteger(FSection, c->objectName() + AClass, 0);
        // A saved index that no longer fits falls back to the first unit: 5 in a list of 3 becomes
        // 0.
        c->setCurrentIndex(at >= 0 && at < c->count() ? at : 0);
    }
    FillServiceTypes();
}

// Refills the list and selects the type last saved for this class, not the one on screen before
// the call. It must run again whenever the class or FServiceTypes changes.
void TNotificationTrafficPanel::FillServiceTypes()
{
    const qint64 saved = FSection.isEmpty() ? 0 : GlobalConfig()->ReadInteger(FSection, u"cbServiceType"_qs + FServiceClass, 0);
    cbServiceType->clear();
    // The id 0 stands for all services; it is also what ServiceTypeId returns when the combo has
    // no current entry.
    cbServiceType->addItem(u"( все услуги )"_qs, qlonglong(0));
    for (const auto &[id, name] : FServiceTypes)
        cbServiceType->addItem(name, id);
    const int i = cbServiceType->findData(qlonglong(saved));
    // A saved type that this group does not have gives -1 and falls back to the entry for all
    // services.
    cbServiceType->setCurrentIndex(i > 0 ? i : 0);
    // With nothing but the entry for all services there is no choice to make, so the whole panel
    // goes.
    pnlServiceType->setVisible(!FServiceTypes.isEmpty());
}

qint64 TNotificationTrafficPanel::ServiceTypeId() const { return cbServiceType->currentData().toLongLong(); }

// The order matters: Recalc formats with FKBytes and reads the chosen type from the refilled list,
// so both have to be in place before it.
void TNotificationTrafficPanel::SetServiceGroup(qint64 AServiceGroupId)
{
    FServiceGroupId = AServiceGroupId;
    TbuDBConnection *c = CurrentDBConnection();
    FKBytes = TActivityAlerts::Texts(c).KBytes;
    FServiceTypes = TNotificationSending::ServiceTypesOf(c, AServiceGroupId);
    FillServiceTypes();
    Recalc();
}

// Restores the choices without computing anything: setting values from code emits neither
// activated nor clicked, so the figures follow with the next Recalc or SetServiceGroup.
void TNotificationTrafficPanel::LoadSettings(const QString &ASection)
{
    // Set first, because SetServiceClass and FillServiceTypes read their saved values from this
    // section.
    FSection = ASection;
    TGlobalConfig *g = GlobalConfig();
    const QString cur = g->ReadString(ASection, u"cmbCurrency"_qs, u"USD"_qs);
    const int ci = cmbCurrency->findData(cur);
    // A saved currency that is not in the list leaves the present selection alone.
    if (ci >= 0)
        cmbCurrency->setCurrentIndex(ci);
    // The value on screen is the default, and the spin box forces the result into its range: a
    // saved 1 becomes 2.
    edDays->setValue(g->ReadInteger(ASection, u"edDays"_qs, edDays->value()));
    chbInclPrevDay->setChecked(g->ReadBoolean(ASection, u"chbInclPrevDay"_qs, chbInclPrevDay->isChecked()));
    if (FHasQntTypes) {
        const int q = cbQntType->findData(qlonglong(g->ReadInteger(ASection, u"cbQntType"_qs, 0)));
        cbQntType->setCurrentIndex(q >= 0 ? q : 0);
        chbIsPrevQnt->setChecked(g->ReadBoolean(ASection, u"chbIsPrevQnt"_qs, false));
        chbMask->setChecked(g->ReadBoolean(ASection, u"chbMask"_qs, false));
        memPhoneCodeMask->setPlainText(g->ReadString(ASection, u"memPhoneCodeMask"_qs, memPhoneCodeMask->toPlainText()));
        QList<qint64> ids;
        // Reads the stored ids leniently: from "5, x,-3,,7" only 5 and 7 remain, because empty
        // parts are skipped, text converts to 0, and ids must be above 0.
        for (const QString &s : g->ReadString(ASection, u"phone_codes"_qs, QString()).split(u',', Qt::SkipEmptyParts))
            if (const qint64 id = s.trimmed().toLongLong(); id > 0)
                ids << id;
        // Setting the codes writes to the session table, so it needs a connection; without one the
        // list is left unchanged.
        if (CurrentDBConnection())
            SetPhoneCodeIds(ids);
        // The page is restored only if the user's setup asks for it; SaveSettings writes it
        // regardless.
        if (g->ReadBoolean(u"setup"_qs, u"save_pages"_qs, false))
            LoadPageIndex(ASection, pcStatisticParams, 0);
    }
    // Repeated with the same class, since the section is known only now: this brings back the
    // saved units and service type.
    SetServiceClass(FServiceClass);
}

void TNotificationTrafficPanel::SaveSettings(const QString &ASection) const
{
    TGlobalConfig *g = GlobalConfig();
    g->WriteInteger(ASection, u"cbServiceType"_qs + FServiceClass, int(ServiceTypeId()));
    // The text is saved although LoadSettings searches by data; the two agree because each
    // currency was added with its name as both.
    g->WriteString(ASection, u"cmbCurrency"_qs, cmbCurrency->currentText());
    g->WriteInteger(ASection, u"edDays"_qs, edDays->value());
    g->WriteBoolean(ASection, u"chbInclPrevDay"_qs, chbInclPrevDay->isChecked());
    // Without statistics periods these controls are hidden and hold nothing useful, so values
    // saved earlier are left as they are.
    if (FHasQntTypes) {
        g->WriteInteger(ASection, u"cbQntType"_qs, cbQntType->currentData().toInt());
        g->WriteString(ASection, u"phone_codes"_qs, Joined(FPhoneCodeIdList));
        g->WriteBoolean(ASection, u"chbMask"_qs, chbMask->isChecked());
        g->WriteString(ASection, u"memPhoneCodeMask"_qs, memPhoneCodeMask->toPlainText());
        g->WriteBoolean(ASection, u"chbIsPrevQnt"_qs, chbIsPrevQnt->isChecked());
    }
    for (QComboBox *c : {cbUnits, cbUnitsLastDays, cbUnitsNDays})
        g->WriteInteger(ASection, c->objectName() + FServiceClass, c->currentIndex());
    SavePageIndex(ASection, pcStatisticParams);
}

QDateTime TNotificationTrafficPanel::Now() const
{
    // A valid FixedNow replaces the clock for the panel's date calculations, which makes the
    // figures repeatable.
    return FixedNow.isValid() ? FixedNow : QDateTime::currentDateTime();
}

QString TNotificationTrafficPanel::Format(const QString &ATraffic, qint64 ADays, QComboBox *AUnits) const
{
    // The unit goes over as an index, so it refers to the order in which TActivityAlerts::Units
    // lists the units. Rows that show a total pass ADays = 1, which leaves the total undivided.
    return TActivityAlerts::FormatAverage(CurrentDBConnection(), ATraffic, ADays, FServiceClass, AUnits->currentIndex(), FKBytes);
}

bool TNotificationTrafficPanel::ByPhoneCodes() const
{
    // Codes count once at least one is picked, or once the mask is ticked and holds more than
    // blanks. A mask typed while its box is unticked has no effect.
    return FHasQntTypes
           && (!FPhoneCodeIdList.isEmpty() || (chbMask->isChecked() && !memPhoneCodeMask->toPlainText().trimmed().isEmpty()));
}

void TNotificationTrafficPanel::FillParams(TTrafficStatParams &AParams) const
{
    // The range is the calendar month of Now and is always filled in; a period type, when there is
    // one, is added to it below.
    const auto [from, to] = TNotificationSending::MonthOf(Now());
    AParams.ServiceGroupId = FServiceGroupId;
    AParams.From = from;
    AParams.To = to;
    AParams.ServiceTypeId = ServiceTypeId();
    // Without a chosen period QntType keeps its default, and the month range above describes what
    // to count.
    if (FHasQntTypes && cbQntType->currentIndex() >= 0) {
        AParams.QntType = cbQntType->currentData();
        AParams.IsPrevQnt = chbIsPrevQnt->isChecked();
        // The date is passed only when it is fixed, so that the period is taken around the same
        // moment as the month; otherwise OnDate keeps its default.
        if (FixedNow.isValid())
            AParams.OnDate = FixedNow;
    }
    AParams.ByPhoneCodes = ByPhoneCodes();
}

// Reads every figure again but does not refill the code table; volume and cost use the codes
// written there last.
void TNotificationTrafficPanel::Recalc()
{
    RecalcMonth();
    RecalcLastDay();
    RecalcNDays();
}

void TNotificationTrafficPanel::RecalcMonth()
{
    RecalcVolume();
    RecalcCost();
}

void TNotificationTrafficPanel::RecalcVolume()
{
    // No group has been set yet, so the label keeps its text and no query runs. The other three
    // figures follow the same rule.
    if (FServiceGroupId == 0)
        return;
    TTrafficStatParams p;
    FillParams(p);
    lblTraffic->setText(Format(TNotificationSending::TrafficEx(CurrentDBConnection(), p), 1, cbUnits));
}

void TNotificationTrafficPanel::RecalcCost()
{
    if (FServiceGroupId == 0)
        return;
    TTrafficStatParams p;
    FillParams(p);
    // The cost is shown as the query returns it. It does not pass through Format, so the unit
    // combos have no influence on it.
    lblCost->setText(TNotificationSending::TrafficCostEx(CurrentDBConnection(), p, cmbCurrency->currentData().toString()));
}

void TNotificationTrafficPanel::RecalcLastDay()
{
    if (FServiceGroupId == 0)
        return;
    // One day counted back from now, and therefore a divisor of 1.
    lblTrafficLastDay->setText(Format(
        TNotificationSending::TrafficByLastDays(CurrentDBConnection(), FServiceGroupId, 1, Now(), ServiceTypeId()), 1, cbUnitsLastDays));
}

void TNotificationTrafficPanel::RecalcNDays()
{
    if (FServiceGroupId == 0)
        return;
    const qint64 days = edDays->value();
    // The average leaves the previous day out unless asked: it then ends where that day begins.
    const QDateTime to = chbInclPrevDay->isChecked() ? Now() : Now().addDays(-1);
    // The same number of days goes to the query and to Format, so the sum is divided by the days
    // it was read for. With 5 days on the 10th and the box unticked, the 9th is passed as the end
    // instead of the 10th.
    lblTrafficNDays->setText(Format(
        TNotificationSending::TrafficByLastDays(CurrentDBConnection(), FServiceGroupId, days, to, ServiceTypeId()), days, cbUnitsNDays));
}

void TNotificationTrafficPanel::SetPhoneCodeIds(const QList<qint64> &AIds)
{
    // The steps depend on each other: FillPhoneCodes reads this list, and ShowPhoneCodeNames reads
    // the table that was filled from it.
    FPhoneCodeIdList = AIds;
    // The mask is left out, so the names shown are those of the picked codes and not of everything
    // the mask matches. The mask enters the table with the next FillPhoneCodes(true).
    FillPhoneCodes(false);
    ShowPhoneCodeNames();
}

void TNotificationTrafficPanel::FillPhoneCodes(bool AWithMask)
{
    // Without statistics periods the codes page is hidden and ByPhoneCodes is false, so the table
    // is not written.
    if (!FHasQntTypes)
        return;
    const bool mask = AWithMask && chbMask->isChecked();
    TbuDBConnection *c = CurrentDBConnection();
    // The session's table (its rows outlive a commit) joins a host card's open transaction;
    // otherwise its write is ended here, so that no transaction stays open behind the list.
    const bool own = !c->InTransaction();
    // The transaction state is taken before this call, because the write itself may open a
    // transaction, and a later test could not tell whose it is.
    TNotificationSending::FillStatPhoneCodes(c, FPhoneCodeIdList, mask ? memPhoneCodeMask->toPlainText() : QString());
    if (own)
        c->Commit();
}

void TNotificationTrafficPanel::ShowPhoneCodeNames()
{
    // The names come from the session table and not from FPhoneCodeIdList, so this has to follow
    // FillPhoneCodes.
    QString text = TNotificationSending::StatPhoneCodeNames(CurrentDBConnection());
    // Codes are chosen but the database has no names for them. They still narrow the figures,
    // which is why the text tells the user to clear the list.
    if (text.isEmpty() && !FPhoneCodeIdList.isEmpty())
        text = u"(не определено): очистите список кодов направлений"_qs;
    memPhoneCodes->setPlainText(text);
    memPhoneCodes->setToolTip(text);
}

// AIds carries the current choice in and the new one out; on a cancelled dialog it stays untouched
// and the result is false.
bool TNotificationTrafficPanel::PickPhoneCodes(QList<qint64> &AIds)
{
    // A selector supplied by the host replaces the built-in dialog altogether and follows the same
    // contract.
    if (SelectPhoneCodes)
        return SelectPhoneCodes(this, AIds, FServiceClass);
    // A check list of the class's codes, with a quick filter.
    QDialog d(this);
    d.setObjectName(u"dlgSelectPhoneCodes"_qs);
    d.setWindowTitle(u"Коды направлений"_qs);
    auto *v = new QVBoxLayout(&d);
    auto *find = new QLineEdit(&d);
    find->setPlaceholderText(u"Поиск"_qs);
    v->addWidget(find);
    auto *list = new QListWidget(&d);
    list->setObjectName(u"lstPhoneCodes"_qs);
    // A set, so that each row's tick is looked up at once instead of by a walk through the chosen
    // ids.
    const QSet<qint64> chosen(AIds.begin(), AIds.end());
    for (const auto &[id, text] : TNotificationSending::PhoneCodesOfClass(CurrentDBConnection(), FServiceClass)) {
        auto *it = new QListWidgetItem(text, list);
        it->setData(Qt::UserRole, qlonglong(id));
        it->setCheckState(chosen.contains(id) ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(list);
    // The search hides rows and leaves their ticks alone, so the user can search several times and
    // collect codes from each result. An empty search shows everything again.
    connect(find, &QLineEdit::textChanged, list, [list](const QString &T) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(!T.isEmpty() && !list->item(i)->text().contains(T, Qt::CaseInsensitive));
    });
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(bb);
    d.resize(420, 480);
    if (d.exec() != QDialog::Accepted)
        return false;
    // The choice is rebuilt from the rows, hidden ones included. An id that is not among the
    // class's codes has no row and drops out here. OK with nothing ticked returns true with an
    // empty list, which clears the choice.
    AIds.clear();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            AIds << list->item(i)->data(Qt::UserRole).toLongLong();
    return true;
}
