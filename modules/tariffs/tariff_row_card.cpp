// The card of a tariff table row (see tariff_tables_frames.h).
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

// ---- TfrmTariffTableRow ---------------------------------------------------------------------

namespace {

// The unit combo of a speed limit: the item index is the step of 1024.
QComboBox *SpeedUnits(QWidget *AParent, const QString &AName)
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->addItems({QStringLiteral("бит/сек"), QStringLiteral("Кбит/сек"), QStringLiteral("Мбит/сек"), QStringLiteral("Гбит/сек")});
    return c;
}

// Item 0 is a "none" entry with id 0, captioned ANone (blank by default). findData() returns -1
// for an id that is not in AItems, and max() turns that into index 0, so a stored id that is no
// longer offered shows as "none". accept() reads the chosen id back through currentData().
QComboBox *ChoiceCombo(QWidget *AParent, const QString &AName, const QList<TTariffChoice> &AItems, qint64 ACurrent,
                       const QString &ANone = QString())
{
    auto *c = new QComboBox(AParent);
    c->setObjectName(AName);
    c->addItem(ANone, qint64(0));
    for (const TTariffChoice &i : AItems)
        c->addItem(i.Name, i.Id);
    c->setCurrentIndex(std::max(0, c->findData(ACurrent)));
    return c;
}

// Has three outcomes that callers tell apart by type: a null QVariant for a blank edit, a double
// for a number, and the string "?" for text that does not parse. accept() looks for the string
// type to reject the input, so a failed parse must not be returned as null, which stands for "no
// limit".
QVariant NumberOf(const QLineEdit *AEdit)
{
    const QString t = AEdit->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? QVariant(v) : QVariant(QStringLiteral("?"));
}

} // namespace

// Builds all controls for every service class, fills them from FRow and hides the panels that do
// not fit the plan's class. The order matters towards the end: the speed limit values are set
// before their updaters are wired, and the pages must all exist before the last used one is
// restored. Nothing is written to the tariff row here; that is left to accept().
TfrmTariffTableRow::TfrmTariffTableRow(QWidget *AParent, const TTariffTableRowData &ARow, bool AInHost)
    : QDialog(AParent), FRow(ARow), FInHost(AInHost)
{
    // The object name doubles as the section under which the speed units, the last day group and
    // the last page are kept in the settings. It has to be set before any of them is read, and
    // changing it loses the stored choices.
    setObjectName(QStringLiteral("frmTariffTable"));
    setWindowTitle(QStringLiteral("Таблица тарификации"));
    TbuDBConnection *db = CurrentDBConnection();
    // Id 0 marks a row that is not stored yet. It gets a checkable list of all the plan's zones
    // and the remembered day group; an edited row shows just its own zone and has a history page.
    const bool isNew = FRow.Rule.Id == 0;
    TTariffPlanData plan;
    if (db)
        plan = TTariffPlanOps::LoadPlan(db, FRow.Rule.PlanId);
    FServiceClass = plan.ServiceClass;
    // The two flags are kept in members because accept() needs them again: a control that is
    // hidden for the class must not overwrite what the row already holds. Hidden controls are
    // still created, so accept() can use their pointers without a null check.
    const bool classI = FServiceClass == QLatin1String("I"), classT = FServiceClass == QLatin1String("T");
    FClassI = classI;
    FClassT = classT;
    const bool bandwidth = plan.PlanType == QLatin1String("B");
    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(QStringLiteral("pcPages"));
    v->addWidget(FPages, 1);
    auto *mainPage = new QWidget(FPages);
    mainPage->setObjectName(QStringLiteral("tsMain"));
    FPages->addTab(mainPage, QStringLiteral("Основная"));
    auto *mv = new QVBoxLayout(mainPage);
    auto *form = new QFormLayout;
    mv->addLayout(form);
    auto *planName = new QLabel(plan.Name, mainPage);
    planName->setObjectName(QStringLiteral("lblPlanName"));
    form->addRow(QStringLiteral("Тарифный план:"), planName);
    // This list and many of the later fields are created on the dialog and move to the page when
    // its layout takes them in, so they must not be looked up as direct children of the dialog.
    FZones = new QListWidget(this);
    FZones->setObjectName(QStringLiteral("lstZones"));
    FZones->setMaximumHeight(120);
    if (db)
        for (const TTariffChoice &z : TTariffTableRoutines::Zones(db, FRow.Rule.PlanId)) {
            if (!isNew && z.Id != FRow.Rule.ZoneId)
                continue;
            auto *item = new QListWidgetItem(z.Name, FZones);
            item->setData(kIdRole, z.Id);
            // Setting a check state is what gives the item its check box. The item of an edited
            // row has none and reports Unchecked, which is why accept() and the code buttons treat
            // edited rows separately instead of relying on the check state.
            if (isNew)
                item->setCheckState(Qt::Unchecked);
        }
    form->addRow(isNew ? QStringLiteral("Зоны:") : QStringLiteral("Зона:"), FZones);
    FDayGroup = new QComboBox(this);
    FDayGroup->setObjectName(QStringLiteral("cmbDayGroup"));
    FDayGroup->setMaxVisibleItems(20);
    if (db)
        for (const TTariffChoice &d : TTariffTableRoutines::DayGroups(db))
            FDayGroup->addItem(d.Name, d.Id);
    // Unlike the combos from ChoiceCombo() this one has no "none" entry: an unknown day group
    // falls on the first one in the list. With an empty list there is no current item, and
    // accept() reads group 0.
    FDayGroup->setCurrentIndex(std::max(0, FDayGroup->findData(FRow.DayGroupId)));
    form->addRow(QStringLiteral("Группа дней:"), FDayGroup);
    FStart = new QDateEdit(FRow.Rule.StartDay.isValid() ? FRow.Rule.StartDay : QDate::currentDate(), this);
    FStart->setCalendarPopup(true);
    FStart->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    form->addRow(QStringLiteral("Начало действия:"), FStart);
    auto *endRow = new QHBoxLayout;
    // A row without an end still needs some date in the edit, so it gets the start plus 12 months:
    // a start on 1 March suggests 1 March of the next year. It is only a suggestion, as accept()
    // ignores this edit while the open-end box is checked.
    FEnd = new QDateEdit(FRow.Rule.EndDay.isValid() ? FRow.Rule.EndDay : FStart->date().addMonths(12), this);
    FEnd->setCalendarPopup(true);
    FEnd->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    FOpenEnd = new QCheckBox(QStringLiteral("без конца"), this);
    // An invalid end date is how the row expresses "no end"; accept() writes QDate() back for a
    // checked box.
    FOpenEnd->setChecked(!FRow.Rule.EndDay.isValid());
    // The box was set before its signal is connected, so the initial state of the end edit has to
    // be set by hand.
    FEnd->setEnabled(!FOpenEnd->isChecked());
    connect(FOpenEnd, &QCheckBox::toggled, FEnd, [this](bool On) { FEnd->setEnabled(!On); });
    endRow->addWidget(FEnd, 1);
    endRow->addWidget(FOpenEnd);
    form->addRow(QStringLiteral("Конец действия:"), endRow);
    FTimeStart = new QLineEdit(FRow.Rule.TimeStart, this);
    FTimeStart->setObjectName(QStringLiteral("edTimeStart"));
    FTimeEnd = new QLineEdit(FRow.Rule.TimeEnd, this);
    FTimeEnd->setObjectName(QStringLiteral("edTimeEnd"));
    form->addRow(QStringLiteral("Время начала [hhmm]:"), FTimeStart);
    form->addRow(QStringLiteral("Время конца [hhmm]:"), FTimeEnd);
    auto *costRow = new QHBoxLayout;
    FCost = new QLineEdit(FRow.Cost, this);
    FCost->setObjectName(QStringLiteral("edCost"));
    FUnit = new QLabel(this);
    FUnit->setObjectName(QStringLiteral("lblUnits"));
    if (db) {
        const QString unit = TTariffTableRoutines::UnitText(db, FRow.Rule.PlanId);
        FUnit->setText(unit);
        FUnit->setVisible(!unit.isEmpty());
    }
    costRow->addWidget(FCost, 1);
    costRow->addWidget(new QLabel(plan.Currency, this));
    costRow->addWidget(FUnit);
    form->addRow(QStringLiteral("Стоимость:"), costRow);
    auto check = [this](const char *AName, const QString &ACaption, bool AOn) {
        auto *b = new QCheckBox(ACaption, this);
        b->setObjectName(QString::fromLatin1(AName));
        b->setChecked(AOn);
        return b;
    };
    FActive = check("cbIsActive", QStringLiteral("Активна"), FRow.Rule.Active);
    FNoTariff = check("cbNoTariff", QStringLiteral("Нет тарифа"), FRow.NoTariff);
    FIsFlex = check("cbIsFlex", QStringLiteral("Гибкая тарификация по времени"), FRow.IsFlex);
    FUse4B = check("cbUseTariff4B", QStringLiteral("Использовать такой же тариф для стороны В"), FRow.UseTariff4B);
    FNoStat = check("cbNoStat", QStringLiteral("Не включать трафик в статистику"), FRow.NoStat);
    // Flexible time rating is a matter of duration: offered for class 'T' only.
    FIsFlex->setVisible(classT);
    auto *flags = new QGridLayout;
    flags->addWidget(FActive, 0, 0);
    flags->addWidget(FNoTariff, 0, 1);
    flags->addWidget(FIsFlex, 1, 0);
    flags->addWidget(FNoStat, 1, 1);
    flags->addWidget(FUse4B, 2, 0, 1, 2);
    form->addRow(QString(), flags);

    // The discount methods (not for class 'I'): of the value (duration) and of the cost.
    FDiscountPanel = new QWidget(mainPage);
    FDiscountPanel->setObjectName(QStringLiteral("pnlDiscount"));
    auto *df = new QFormLayout(FDiscountPanel);
    df->setContentsMargins(0, 0, 0, 0);
    // "V" asks for the methods that work on the value and "Q" for those on the cost, both limited
    // to the plan's service class. Without a connection the combo holds only its "none" entry.
    FVMethod = ChoiceCombo(FDiscountPanel, QStringLiteral("cbVDiscountMethod"),
                           db ? TTariffTableRoutines::DiscountMethods(db, QStringLiteral("V"), FServiceClass) : QList<TTariffChoice>{},
                           FRow.VMethodId);
    FQMethod = ChoiceCombo(FDiscountPanel, QStringLiteral("cbQDiscountMethod"),
                           db ? TTariffTableRoutines::DiscountMethods(db, QStringLiteral("Q"), FServiceClass) : QList<TTariffChoice>{},
                           FRow.QMethodId);
    df->addRow(QStringLiteral("Скидка по значению (длит.):"), FVMethod);
    df->addRow(QStringLiteral("Скидка на стоимость:"), FQMethod);
    FDiscountPanel->setVisible(!classI);
    mv->addWidget(FDiscountPanel);

    // The row's destination codes: chosen for one row; a new row for several zones takes none.
    auto *codesForm = new QFormLayout;
    mv->addLayout(codesForm);
    auto *codesRow = new QHBoxLayout;
    FCodesText = new QLineEdit(FRow.Codes.isEmpty() ? QStringLiteral("-") : FRow.Codes, this);
    FCodesText->setObjectName(QStringLiteral("memPhoneCodes"));
    FCodesText->setReadOnly(true);
    FCodesText->setToolTip(FRow.Codes);
    FChooseCodes = new QPushButton(QStringLiteral("Выбрать телефонный код"), this);
    FChooseCodes->setObjectName(QStringLiteral("btnChoosePhoneCode"));
    FClearCodes = new QPushButton(QStringLiteral("Очистить"), this);
    FClearCodes->setObjectName(QStringLiteral("btnClearPhoneCode"));
    codesRow->addWidget(FCodesText, 1);
    codesRow->addWidget(FChooseCodes);
    codesRow->addWidget(FClearCodes);
    codesForm->addRow(QStringLiteral("Код направления:"), codesRow);

    // The value range (class 'I'): the row applies while the statistics value is in it.
    FValuePanel = new QWidget(mainPage);
    FValuePanel->setObjectName(QStringLiteral("pnlValues"));
    auto *vv = new QVBoxLayout(FValuePanel);
    vv->setContentsMargins(0, 0, 0, 0);
    auto *vtext = new QLabel(QStringLiteral("При тарификации по статистике эта таблица будет использоваться, если значение "
                                            "статистики находится в диапазоне"),
                             FValuePanel);
    vtext->setWordWrap(true);
    vv->addWidget(vtext);
    auto *values = new QHBoxLayout;
    FValueFrom = new QLineEdit(FRow.ValueFrom, this);
    FValueFrom->setObjectName(QStringLiteral("edValueFrom"));
    FValueTo = new QLineEdit(FRow.ValueTo, this);
    FValueTo->setObjectName(QStringLiteral("edValueTo"));
    QList<TTariffChoice> units;
    if (db)
        units = TTariffTableRoutines::ValueTypes(db, FServiceClass, bandwidth);
    // The value type is a one-character code, while the combo carries numeric ids, so the
    // character travels as its UTF-16 number: "A" is looked up as 65, and accept() turns 65 back
    // into "A". An empty type maps to 0, the "none" entry.
    FValueType = ChoiceCombo(FValuePanel, QStringLiteral("cbValueType"), units,
                             FRow.Rule.ValueType.isEmpty() ? 0 : qint64(FRow.Rule.ValueType.at(0).unicode()));
    values->addWidget(new QLabel(QStringLiteral("от:"), FValuePanel));
    values->addWidget(FValueFrom);
    values->addWidget(new QLabel(QStringLiteral("до:"), FValuePanel));
    values->addWidget(FValueTo);
    values->addWidget(FValueType, 1);
    vv->addLayout(values);
    // The range edits keep the row's own texts while hidden, so accept() can read them for other
    // classes and get the same values back.
    FValuePanel->setVisible(classI);
    mv->addWidget(FValuePanel);

    // Individual numbers (class 'T').
    FMaskPanel = new QWidget(mainPage);
    auto *mf = new QFormLayout(FMaskPanel);
    mf->setContentsMargins(0, 0, 0, 0);
    FMasks = new QLineEdit(FRow.Masks, this);
    FMasks->setObjectName(QStringLiteral("edPhoneMasks"));
    mf->addRow(QStringLiteral("Индивидуальные коды:"), FMasks);
    FMaskPanel->setVisible(classT);
    mv->addWidget(FMaskPanel);
    mv->addStretch(1);

    // Page "Дополнительно": the speed limits and access group (class 'I'), the RADIUS attributes,
    // the ISG service (when the installation has them).
    auto *extra = new QWidget(FPages);
    extra->setObjectName(QStringLiteral("tsExtra"));
    FPages->addTab(extra, QStringLiteral("Дополнительно"));
    auto *ev = new QVBoxLayout(extra);
    FLimitsPanel = new QWidget(extra);
    FLimitsPanel->setObjectName(QStringLiteral("pnlLimits"));
    auto *lf = new QFormLayout(FLimitsPanel);
    lf->setContentsMargins(0, 0, 0, 0);
    auto speedRow = [this, lf](QLineEdit *&AEdit, QComboBox *&AUnits, const char *AEditName, const char *AUnitsName,
                               const QString &ACaption, const QString &AHint) {
        // AEdit and AUnits are references to the member pointers, so each call fills in the pair
        // of members that wire() and accept() use later.
        AEdit = new QLineEdit(FLimitsPanel);
        AEdit->setObjectName(QString::fromLatin1(AEditName));
        AEdit->setToolTip(AHint);
        // The validator restrains typing but is no final check: it lets unfinished text stand
        // while the user types, and it is not applied to setText(). That is why accept() tests
        // both edits again with NumberOf().
        auto *val = new QDoubleValidator(0.001, 1e15, 3, AEdit);
        val->setNotation(QDoubleValidator::StandardNotation);
        AEdit->setValidator(val);
        AUnits = SpeedUnits(FLimitsPanel, QString::fromLatin1(AUnitsName));
        auto *row = new QHBoxLayout;
        row->addWidget(AEdit, 1);
        row->addWidget(AUnits);
        lf->addRow(ACaption, row);
    };
    speedRow(FSpeedIn, FSpeedInUnits, "edSpeedLimitIn", "cbSpeedLimitInUnits", QStringLiteral("ограничение скорости вх.:"),
             QStringLiteral("ограничение скорости входящего соединения (байт)"));
    speedRow(FSpeedOut, FSpeedOutUnits, "edSpeedLimitOut", "cbSpeedLimitOutUnits",
             QStringLiteral("ограничение скорости исх.:"), QStringLiteral("ограничение скорости исходящего соединения (байт)"));
    FAccessGroup = new QSpinBox(FLimitsPanel);
    FAccessGroup->setObjectName(QStringLiteral("edAccessGroup"));
    // -1 (shown empty) is no access group.
    FAccessGroup->setRange(-1, 999999999);
    // The special text is shown in place of the minimum, here -1. It is a space because an empty
    // string would switch the feature off and the box would show "-1".
    FAccessGroup->setSpecialValueText(QStringLiteral(" "));
    // A null access group becomes -1 here, and accept() turns any negative value back into null.
    // Group 0 therefore stays a real value, distinct from no group.
    FAccessGroup->setValue(FRow.AccessGroup.isNull() ? -1 : int(FRow.AccessGroup.toLongLong()));
    lf->addRow(QStringLiteral("Группа доступа:"), FAccessGroup);
    FLimitsPanel->setVisible(classI);
    ev->addWidget(FLimitsPanel);
    auto *radHead = new QLabel(QStringLiteral("Атрибуты для Radius-сервера"), extra);
    QFont hf = radHead->font();
    hf.setBold(true);
    radHead->setFont(hf);
    ev->addWidget(radHead);
    FRadAttrs = new QLineEdit(FRow.RadAttrList, extra);
    FRadAttrs->setObjectName(QStringLiteral("edRadAttrList"));
    FRadAttrs->setToolTip(QStringLiteral("Дополнительные атрибуты для радиуса при использовании данного тарифа"));
    ev->addWidget(FRadAttrs);
    FIsgPanel = new QWidget(extra);
    FIsgPanel->setObjectName(QStringLiteral("pnlIsg"));
    auto *isf = new QFormLayout(FIsgPanel);
    isf->setContentsMargins(0, 0, 0, 0);
    // With the feature off the services are not even queried and the panel is hidden. FIsgOn
    // remembers this so that accept() keeps the stored service id instead of taking 0 from the
    // empty combo.
    const bool isg = TbvxFeatures::IsFeatureEnabled(QStringLiteral("ISG_SERVICES"));
    FIsg = ChoiceCombo(FIsgPanel, QStringLiteral("cbIsgService"),
                       db && isg ? TTariffTableRoutines::IsgServices(db) : QList<TTariffChoice>{}, FRow.IsgServiceId);
    isf->addRow(QStringLiteral("Услуга ISG:"), FIsg);
    FIsgPanel->setVisible(isg);
    FIsgOn = isg;
    ev->addWidget(FIsgPanel);
    ev->addStretch(1);

    // The speed limits are stored in bits per second and shown in the unit kept for each combo.
    auto wire = [this](TBvxUnitsUpdater &U, QLineEdit *AEdit, QComboBox *AUnits, QVariant *AValue) {
        // The slot is the updater's only way to the controls and the stored value. Its functions
        // keep raw pointers and run long after this lambda has returned, so AValue and U have to
        // be members of the dialog, never locals of the constructor.
        TBvxUnitsUpdater::Slot &s = U[uutValue];
        s.GetEdit = [AEdit] { return NumberOf(AEdit); };
        s.SetEdit = [AEdit](const QVariant &V) {
            // 15 significant digits in 'g' format show a limit without padding zeros: with steps
            // of 1024, a stored 1572864 reads as 1.5 in Мбит/сек. A null limit leaves the edit
            // blank.
            AEdit->setText(V.isNull() ? QString() : QString::number(V.toDouble(), 'g', 15));
        };
        s.GetUnit = [AUnits] { return AUnits->currentIndex(); };
        // The index comes from the settings and may not fit the combo; anything out of range falls
        // back to bits per second.
        s.SetUnit = [AUnits](int I) { AUnits->setCurrentIndex(I >= 0 && I < AUnits->count() ? I : 0); };
        s.GetValue = [AValue] { return *AValue; };
        s.SetValue = [AValue](const QVariant &V) { *AValue = V; };
        s.GetNullFlag = [AValue] { return QVariant(AValue->isNull() ? -1 : 0); };
        s.ReadSetting = [this, AUnits] { return QVariant(GlobalReadInteger(objectName(), AUnits->objectName(), 0)); };
        s.WriteSetting = [this, AUnits](int I) {
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteInteger(objectName(), AUnits->objectName(), I);
        };
        // The unit is restored before the value is shown, since the number displayed depends on
        // it. Both happen before the signals are connected, so the initial selection does not run
        // the handlers below.
        U.UnitsRestore(uutValue);
        U.Set(uutValue);
        // A new unit re-shows the stored limit; leaving the edit takes its value.
        connect(AUnits, &QComboBox::currentIndexChanged, this, [&U] { U.Set(uutValue); });
        connect(AEdit, &QLineEdit::editingFinished, this, [&U] { U.Get(uutValue); });
    };
    // The updaters work on these members through pointers and never on FRow, so a cancelled dialog
    // leaves the row's limits untouched. They must be filled before wire(), which shows them at
    // once.
    FSpeedInValue = FRow.SpeedLimitIn;
    FSpeedOutValue = FRow.SpeedLimitOut;
    wire(FSpeedInUpdater, FSpeedIn, FSpeedInUnits, &FSpeedInValue);
    wire(FSpeedOutUpdater, FSpeedOut, FSpeedOutUnits, &FSpeedOutValue);

    // The working list of code ids; the selector and the clear button change it, and FRow keeps
    // the original ids.
    FCodeIds = FRow.Rule.CodeIds;
    auto codeButtons = [this, isNew] {
        int checked = 0;
        for (int i = 0; i < FZones->count(); ++i)
            checked += FZones->item(i)->checkState() == Qt::Checked ? 1 : 0;
        // Codes can be picked only when exactly one zone is meant. An edited row always has one; a
        // new row with 0 or 2 zones checked has both buttons disabled, and with 1 enabled.
        // ChooseCodes() depends on this when it takes the first checked zone.
        const bool single = !isNew || checked == 1;
        FChooseCodes->setEnabled(single);
        FClearCodes->setEnabled(single);
    };
    // itemChanged reports later changes only, so the buttons need one call for their initial
    // state.
    codeButtons();
    connect(FZones, &QListWidget::itemChanged, this, codeButtons);
    connect(FChooseCodes, &QPushButton::clicked, this, [this] { ChooseCodes(); });
    connect(FClearCodes, &QPushButton::clicked, this, [this] { SetCodeIds({}); });
    // A new row without a day group takes the one used last.
    if (isNew && FRow.DayGroupId == 0)
        if (const int last = GlobalReadInteger(objectName(), QStringLiteral("day_group_id"), 0); last > 0)
            FDayGroup->setCurrentIndex(std::max(0, FDayGroup->findData(qint64(last))));
    // An edited row's change history.
    if (!isNew)
        FHistory = AddPlanHistoryPage(this, FPages, QStringLiteral("_tariff_table_history"),
                                      QStringLiteral("tariff_table_id"), FRow.Rule.Id);
    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // With "save_pages" an edited row opens on the page used last.
    RestoreCardPage(FPages, objectName(), !isNew);
    FStart->setFocus();
    resize(600, 620);
}

// accept(), reject() and closing the window all end here, which makes it the one place to remember
// the page and close the history, whatever the result. FHistory is cleared so that a second call
// cannot pass on a history that was already closed.
void TfrmTariffTableRow::done(int AResult)
{
    StoreCardPage(FPages, objectName());
    ClosePlanHistory(FHistory);
    FHistory = nullptr;
    QDialog::done(AResult);
}

std::function<bool(QDialog &)> &TfrmTariffTableRow::CodePickHook()
{
    // One function shared by all dialogs and returned by reference, so a caller can assign a
    // replacement for the modal selector. While it is empty, ChooseCodes() runs the selector with
    // exec(). An assigned function stays in force until it is reset.
    static std::function<bool(QDialog &)> hook;
    return hook;
}

// Changes the working list and its display only; the ids reach the database through accept(). The
// names are looked up by id, and without a connection the field shows "-" although the ids are
// kept.
void TfrmTariffTableRow::SetCodeIds(const QList<qint64> &AIds)
{
    FCodeIds = AIds;
    QString text;
    if (TbuDBConnection *db = CurrentDBConnection())
        text = TTariffTableRoutines::CodeNames(db, FCodeIds);
    FCodesText->setText(text.isEmpty() ? QStringLiteral("-") : text);
    FCodesText->setToolTip(text);
}

void TfrmTariffTableRow::ChooseCodes()
{
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    // An edited row brings its own zone and the loop is skipped. A new row comes with zone 0 and
    // takes the first checked item; the loop stops as soon as a zone is found. If none is checked,
    // the method returns without opening the selector.
    qint64 zone = FRow.Rule.ZoneId;
    for (int i = 0; zone == 0 && i < FZones->count(); ++i)
        if (FZones->item(i)->checkState() == Qt::Checked)
            zone = FZones->item(i)->data(kIdRole).toLongLong();
    if (zone == 0)
        return;
    try {
        TfrmCodeSelector d(db, this);
        const TTariffPlanData plan = TTariffPlanOps::LoadPlan(db, FRow.Rule.PlanId);
        d.SetServiceClass(plan.ServiceClass);
        // A plan without a zone group passes an empty list rather than a list holding 0.
        d.SetZoneGroupIds(plan.ZoneGroupId > 0 ? QList<qint64>{plan.ZoneGroupId} : QList<qint64>{}, true);
        d.SetZoneIds({zone}, false);
        d.SetAddCanChangeCallType(true);
        d.SetPhoneCodeIds(FCodeIds);
        // Existing codes are searched for right away, after the class, zone and ids are set, so
        // that the selector opens on them; with no codes it opens without a search.
        if (!FCodeIds.isEmpty())
            d.SearchCodes(false, true, true);
        const bool ok = CodePickHook() ? CodePickHook()(d) : d.exec() == QDialog::Accepted;
        if (ok)
            SetCodeIds(d.SelectedIds());
    } catch (const std::exception &e) {
        // This runs from a button's slot, and Qt does not support exceptions leaving a slot, so
        // the error ends as text in the dialog. The codes chosen before stay as they were.
        FError->setText(ErrorText(e));
    }
}

// Only adds check marks: zones outside Ids keep their state, and ids that are not listed are
// ignored. Each newly checked item sends itemChanged, which updates the code buttons.
void TfrmTariffTableRow::CheckZones(const QList<qint64> &Ids)
{
    for (int i = 0; i < FZones->count(); ++i)
        if (Ids.contains(FZones->item(i)->data(kIdRole).toLongLong()))
            FZones->item(i)->setCheckState(Qt::Checked);
}

// Collects the controls into a copy of the row, checks them, saves, and only then closes. Each
// failed check or save puts its message into FError and returns before QDialog::accept(), so the
// dialog stays open with the input intact for another try.
void TfrmTariffTableRow::accept()
{
    QList<qint64> zones;
    for (int i = 0; i < FZones->count(); ++i) {
        QListWidgetItem *it = FZones->item(i);
        // The single zone of an edited row counts without a check mark, as its item has no check
        // box.
        if (FRow.Rule.Id != 0 || it->checkState() == Qt::Checked)
            zones << it->data(kIdRole).toLongLong();
    }
    // Starting from a copy keeps the fields that have no control here or are hidden for the class,
    // and leaves FRow unchanged if the save fails.
    TTariffTableRowData row = FRow;
    row.DayGroupId = FDayGroup->currentData().toLongLong();
    row.Rule.StartDay = FStart->date();
    row.Rule.EndDay = FOpenEnd->isChecked() ? QDate() : FEnd->date();
    row.Rule.TimeStart = FTimeStart->text().trimmed();
    row.Rule.TimeEnd = FTimeEnd->text().trimmed();
    row.Cost = FCost->text();
    row.NoTariff = FNoTariff->isChecked();
    row.Rule.Active = FActive->isChecked();
    row.ValueFrom = FValueFrom->text();
    row.ValueTo = FValueTo->text();
    // The unit is chosen on the value panel (class 'I'); elsewhere the row keeps its own.
    if (FClassI) {
        const qint64 unit = FValueType->currentData().toLongLong();
        row.Rule.ValueType = unit > 0 ? QString(QChar(char16_t(unit))) : QString();
    }
    row.Masks = FClassT ? FMasks->text() : FRow.Masks;
    // Outside class 'T' the flag is always saved as off, whereas the masks above keep the row's
    // own text.
    row.IsFlex = FClassT && FIsFlex->isChecked();
    row.NoStat = FNoStat->isChecked();
    row.UseTariff4B = FUse4B->isChecked();
    row.VMethodId = !FClassI ? FVMethod->currentData().toLongLong() : FRow.VMethodId;
    row.QMethodId = !FClassI ? FQMethod->currentData().toLongLong() : FRow.QMethodId;
    row.RadAttrList = FRadAttrs->text();
    row.IsgServiceId = FIsgOn ? FIsg->currentData().toLongLong() : FRow.IsgServiceId;
    if (FClassI) {
        // This test has to come before the updaters read the edits, because NumberOf() would hand
        // them the string "?" as a value. A blank edit gives null and passes as no limit.
        for (QLineEdit *e : {FSpeedIn, FSpeedOut})
            if (NumberOf(e).typeId() == QMetaType::QString) {
                FError->setText(QStringLiteral("Ограничение скорости: введите число (%1)").arg(e->text()));
                return;
            }
        FSpeedInUpdater.UnitsSave(uutValue);
        // The edit is read once more because editingFinished may not have fired: Qt holds it back
        // while the validator does not accept the text, and accept() can also be called from code.
        FSpeedInUpdater.Get(uutValue);
        FSpeedOutUpdater.UnitsSave(uutValue);
        FSpeedOutUpdater.Get(uutValue);
        // Bits per second are whole; a fraction of the chosen unit is rounded.
        const auto whole = [](const QVariant &V) { return V.isNull() ? QVariant() : QVariant(qint64(std::llround(V.toDouble()))); };
        // Null stays null and is not rounded to 0, so "no limit" survives. Otherwise the nearest
        // whole number is taken: 1.3 Кбит/сек is 1331.2 bits and is stored as 1331.
        row.SpeedLimitIn = whole(FSpeedInValue);
        row.SpeedLimitOut = whole(FSpeedOutValue);
        row.AccessGroup = FAccessGroup->value() < 0 ? QVariant() : QVariant(qint64(FAccessGroup->value()));
    }
    // An open upper bound (empty, 0 or -1) takes any value above the lower one.
    if (!row.ValueFrom.trimmed().isEmpty() && !row.ValueTo.trimmed().isEmpty()) {
        bool okFrom = false, okTo = false;
        // The comma is replaced in a temporary copy; the row keeps the text as it was typed.
        const double from = QString(row.ValueFrom).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okFrom);
        const double to = QString(row.ValueTo).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&okTo);
        // From 10 to 5 is rejected, while 10 to 0 and 10 to -1 pass as open ranges and 5 to 5
        // passes as equal bounds. The comparison is made only when both texts parse as numbers.
        if (okFrom && okTo && to != -1 && !(from > 0 && to == 0) && from > to) {
            FError->setText(QStringLiteral("Неправильный диапазон значений!"));
            return;
        }
    }
    // Every mask must be a whole number that fits 64 bits; only the success of the conversion
    // matters, its result is dropped. One bad part, such as "12a", stops the save and is named in
    // the message. For classes other than 'T' it is the row's kept masks that are checked.
    for (const QString &m : TariffRows::SplitPhoneMasks(row.Masks)) {
        bool ok = false;
        m.toLongLong(&ok);
        if (!ok) {
            FError->setText(QStringLiteral("Ошибка ввода индивидуального кода: нечисловое значение (%1)").arg(m));
            return;
        }
    }
    try {
        // Codes belong to one zone: a row written for several zones keeps the whole zone.
        row.Rule.CodeIds = zones.size() > 1 ? QList<qint64>{} : FCodeIds;
        // FSaved is assigned only when the call returns; if it throws, the handler below shows the
        // error and FSaved keeps its previous value.
        FSaved = TTariffTableRoutines::SaveRow(CurrentDBConnection(), row, zones, row.Rule.CodeIds, FInHost);
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return;
    }
    // Remembered only after a successful save of a new row, so neither a failed attempt nor an
    // edit changes the default. The constructor offers this group to the next new row that comes
    // without one.
    if (FRow.Rule.Id == 0)
        if (TGlobalConfig *c = GlobalConfig())
            c->WriteInteger(objectName(), QStringLiteral("day_group_id"), int(row.DayGroupId));
    QDialog::accept();
}

void RegisterTariffTablesClasses()
{
    // The strings are the keys under which the registry knows these classes, so renaming a class
    // does not change its key by itself. The row card is not among them: its constructor needs the
    // row's data.
    TbvxClassRegistry::Register<TframeTariffPlans>(QStringLiteral("TframeTariffPlans"));
    TbvxClassRegistry::Register<TfrmTariffCalc>(QStringLiteral("TfrmTariffCalc"));
    TbvxClassRegistry::Register<TfrmRadiusAuthTest>(QStringLiteral("TfrmRadiusAuthTest"));
}

#include "moc_tariff_tables_frames.cpp"
