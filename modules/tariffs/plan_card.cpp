// The tariff plan card and the plan chooser (see the header).
#include "tariffs/plan_card.h"

#include "tariffs/plan_group_dialog.h"
#include "tariffs/tariff_tables_frames.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "parameters/change_info.h"
#include "session/features.h"
#include "ui/data_module.h"
#include "ui/pickers.h"
#include "base/obj_list.h"
#include "session/global_params.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace {

// The first line of the message is what the card shows; further lines are cut off.
QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// A date edit cannot be empty, so an invalid date starts at today. Whether an end date applies at
// all is therefore kept in a separate check box.
QDateEdit *DateEdit(QWidget *AParent, const QDate &D)
{
    auto *e = new QDateEdit(D.isValid() ? D : QDate::currentDate(), AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

// Fills a combo box with names as text and values as data. NullCaption is tested with isNull, not
// isEmpty: a null string adds no empty row, while an empty literal adds a blank one whose data is
// empty. A Current value that is not in the list selects the first row.
template <class TChoice>
void Fill(QComboBox *C, const QList<TChoice> &Items, const QString &Current, const QString &NullCaption = {})
{
    if (!NullCaption.isNull())
        C->addItem(NullCaption, QString());
    for (const TChoice &i : Items)
        C->addItem(i.Name, i.Value);
    C->setCurrentIndex(std::max(0, C->findData(Current)));
}

// Gives ids the text form used as combo data. Zero or less becomes empty text, which matches the
// data of the row Fill adds for nothing chosen.
QString IdText(qint64 V)
{
    return V > 0 ? QString::number(V) : QString();
}

// The position in the list is the unit number handed to the limit conversions, so the order must
// not change. The fixed width of 16 lets limitRow take either table, and a longer name must still
// fit as UTF-8 with its closing zero.
const char kValUnits[][16] = {"байт", "кбайт", "мбайт", "гбайт"};
const char kDurUnits[][16] = {"сек", "мин", "час"};

// A stored limit (bytes, seconds) as the unit shows it, and back (exact decimals).
QString LimitShown(const QString &AStored, int AUnit, int AFactor)
{
    // Without a connection the stored text is shown as it is, whatever the unit.
    auto *db = CurrentDBConnection();
    return db ? TTariffPlanOps::LimitShown(db, AStored, AUnit, AFactor) : AStored;
}

QString LimitStored(const QString &AShown, int AUnit, int AFactor)
{
    auto *db = CurrentDBConnection();
    return db ? TTariffPlanOps::LimitStored(db, AShown, AUnit, AFactor) : TTariffPlanOps::DecimalText(AShown);
}

// Gives 0 when there is no connection, when it is of another kind, or when it has no user
// information. The card reads 0 as not bound to a branch.
qint64 LoggedBranch()
{
    auto *c = dynamic_cast<TBrovixConnection *>(CurrentDBConnection());
    return c && c->UserInfo() ? c->UserInfo()->CompanyInfoId : 0;
}

// Settings go under the object name, so the constructor must set that name before it reads a unit;
// a copy card thereby keeps units of its own as well.
QString SettingsSection(const QObject *O)
{
    return O->objectName();
}

} // namespace

// ---- TfrmTariffPlan -------------------------------------------------------------------------

TfrmTariffPlan::TfrmTariffPlan(QWidget *AParent, TTPOpenMode AMode, const TTariffPlanData &APlan, bool ANoNeedCommit)
    : QDialog(AParent), FMode(AMode), FPlan(APlan), FNoNeedCommit(ANoNeedCommit)
{
    // A copy card keeps a size and place of its own.
    setObjectName(AMode == tpomCopy ? QStringLiteral("frmTariffPlan1") : QStringLiteral("frmTariffPlan"));
    setWindowTitle(QStringLiteral("Тарифный план"));
    // A null connection is tolerated throughout the constructor: the card still opens, with empty
    // lists.
    TbuDBConnection *db = CurrentDBConnection();
    // A plan with id 0 has no row yet. Such a card gets no tables page and no history, but offers
    // to make a group.
    const bool isNew = FPlan.Id == 0;
    const bool telephony = FPlan.ServiceClass == QLatin1String("T");

    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    v->addWidget(FPages, 1);
    auto *main = new QWidget(FPages);
    main->setObjectName(QStringLiteral("tsMain"));
    FPages->addTab(main, QStringLiteral("Основные"));
    auto *form = new QFormLayout(main);

    // Defaults of a new plan (a copy keeps the copied plan's).
    if (isNew && FMode != tpomCopy) {
        // The type, currency and zone scheme are filled where the caller left them empty; the two
        // settings for class "I" just below replace what came in.
        if (FPlan.PlanType.isEmpty())
            FPlan.PlanType = QStringLiteral("T");
        if (FPlan.ServiceClass == QLatin1String("I")) {
            FPlan.RoundLen = -1;
            FPlan.UnitsQty = QStringLiteral("1000");
        }
        const QString cur = TbvxGlobalParams::GetValue(QStringLiteral("currency_def_for_tar_plan")).trimmed();
        if (!cur.isEmpty() && FPlan.Currency.isEmpty())
            FPlan.Currency = cur;
        bool zgOk = false;
        const qint64 zg = TbvxGlobalParams::GetValue(QStringLiteral("zone_gr_id_def_for_tar_plan")).trimmed().toLongLong(&zgOk);
        // The default scheme is not given to a plan with a parent. Empty or non-numeric parameter
        // text fails the conversion and is ignored.
        if (zgOk && zg > 0 && FPlan.ZoneGroupId == 0 && FPlan.ParentId == 0)
            FPlan.ZoneGroupId = zg;
    }
    // The unit of the plan's tariff units.
    const QString vt = !FPlan.ValueType.isEmpty() ? FPlan.ValueType
                                                  : QString(FPlan.ServiceClass == QLatin1String("I") ? "K" : "D");
    QList<TPlanCardChoice> valueTypes = db ? TTariffPlanOps::ValueTypes(db) : QList<TPlanCardChoice>();
    // Has to follow the defaults above, because it replaces their 1000: the quantity becomes the
    // Extra of value type "M", provided that is a number other than zero. With an Extra of "1024"
    // the new plan starts at 1024; with an empty one it stays at 1000.
    if (isNew && FMode != tpomCopy && FPlan.ServiceClass == QLatin1String("I") && vt == QLatin1String("K"))
        for (const TPlanCardChoice &t : valueTypes)
            if (t.Value == QLatin1String("M") && !t.Extra.isEmpty() && TTariffPlanOps::DecimalText(t.Extra).toDouble() != 0)
                FPlan.UnitsQty = t.Extra;

    // Both switches are read once and then govern PlanTypeChanged, so a switch changed later does
    // not affect an open card.
    FCanUseBWParams = TbvxFeatures::IsFeatureEnabled(QStringLiteral("BANDWIDTH"));
    FCanUseValDurLimit = TbvxFeatures::IsFeatureEnabled(QStringLiteral("radius_server"));
    FPlanType = new QComboBox(main);
    FPlanType->setObjectName(QStringLiteral("cmb_tariff_plan_type"));
    if (db)
        for (const TPlanCardChoice &t : TTariffPlanOps::PlanTypes(db)) {
            // A type of another class is not offered, bandwidth plans only with their switch.
            if (!t.Extra.isEmpty() && t.Extra != FPlan.ServiceClass)
                continue;
            if (t.Value == QLatin1String("B") && !FCanUseBWParams)
                continue;
            FPlanType->addItem(t.Name, t.Value);
        }
    // A plan's own type may have been filtered out above. It is added under its bare code, because
    // otherwise the first type in the list would be selected and saved in its place.
    if (FPlanType->findData(FPlan.PlanType) < 0 && !FPlan.PlanType.isEmpty())
        FPlanType->addItem(FPlan.PlanType, FPlan.PlanType);
    FPlanType->setCurrentIndex(std::max(0, FPlanType->findData(FPlan.PlanType)));
    form->addRow(QStringLiteral("Тип плана:"), FPlanType);

    FServiceClass = new QLabel(FPlan.ServiceClassName.isEmpty() ? FPlan.ServiceClass : FPlan.ServiceClassName, main);
    FServiceClass->setObjectName(QStringLiteral("lbServiceClass"));
    QFont bold = FServiceClass->font();
    bold.setBold(true);
    FServiceClass->setFont(bold);
    FServiceClass->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form->addRow(QStringLiteral("Класс услуги:"), FServiceClass);

    auto *parentRow = new QHBoxLayout;
    FParentName = new QLabel(FPlan.ParentName, main);
    FParentName->setObjectName(QStringLiteral("lbParentPlanName"));
    FParentName->setFont(bold);
    auto *choose = new QPushButton(QStringLiteral("..."), main);
    choose->setToolTip(QStringLiteral("Выбрать род. план"));
    choose->setMaximumWidth(32);
    auto *unlink = new QPushButton(QStringLiteral("×"), main);
    unlink->setToolTip(QStringLiteral("Отвязать от род. плана"));
    unlink->setMaximumWidth(32);
    parentRow->addWidget(FParentName, 1);
    parentRow->addWidget(choose);
    parentRow->addWidget(unlink);
    form->addRow(QStringLiteral("Родительский тарифный план:"), parentRow);

    FZoneGroup = new QComboBox(main);
    FZoneGroup->setObjectName(QStringLiteral("cbZoneGroup"));
    FName = new QLineEdit(FPlan.Name, main);
    FName->setObjectName(QStringLiteral("edName"));
    FCurrency = new QComboBox(main);
    FCurrency->setObjectName(QStringLiteral("cbCurrency"));
    FCategory = new QComboBox(main);
    FCategory->setObjectName(QStringLiteral("cbPlanCategory"));
    if (db) {
        Fill(FZoneGroup, TTariffPlanOps::ZoneGroups(db), IdText(FPlan.ZoneGroupId), QStringLiteral("(основная)"));
        // The null caption means no empty row: a currency has to be one of the list, unlike the
        // scheme and category around it.
        Fill(FCurrency, TTariffPlanOps::Currencies(db), FPlan.Currency, QString());
        Fill(FCategory, TTariffPlanOps::PlanCategories(db), IdText(FPlan.CategoryId), QStringLiteral("(Без категории)"));
        // The rows, child plans and groups of a plan belong to its zone scheme.
        FZoneGroup->setEnabled(!TTariffPlanOps::ZoneSchemeLocked(db, FPlan.Id, FPlan.ParentId));
    }
    form->addRow(QStringLiteral("&Схема тарифных зон:"), FZoneGroup);
    form->addRow(QStringLiteral("Название тарифного плана:"), FName);
    form->addRow(QStringLiteral("Валюта:"), FCurrency);
    FUnitsRow = new QWidget(main);
    auto *unitsRow = new QHBoxLayout(FUnitsRow);
    unitsRow->setContentsMargins(0, 0, 0, 0);
    FUnits = new QLineEdit(FPlan.UnitsQty, FUnitsRow);
    FUnits->setObjectName(QStringLiteral("edUnitsQty"));
    FValueType = new QLabel(QStringLiteral("<>"), FUnitsRow);
    FValueType->setObjectName(QStringLiteral("lbValueType"));
    // The label keeps its "<>" when the plan's unit is not among the value types.
    for (const TPlanCardChoice &t : valueTypes)
        if (t.Value == vt)
            FValueType->setText(t.Name);
    unitsRow->addWidget(FUnits, 1);
    unitsRow->addWidget(FValueType);
    FUnitsLabel = new QLabel(QStringLiteral("Стоимость в таблицах тарификации указывается за "), main);
    form->addRow(FUnitsLabel, FUnitsRow);

    FRecalc = new QGroupBox(QStringLiteral("Пересчет стоимости:"), main);
    FRecalc->setObjectName(QStringLiteral("gbCopyMulAdd"));
    auto *rf = new QFormLayout(FRecalc);
    FMultiplier = new QLineEdit(QStringLiteral("1.0000"), FRecalc);
    FMultiplier->setObjectName(QStringLiteral("edMultiplier"));
    FAdd = new QLineEdit(QStringLiteral("0.0"), FRecalc);
    FAdd->setObjectName(QStringLiteral("edAdd"));
    FPrecision = new QSpinBox(FRecalc);
    FPrecision->setObjectName(QStringLiteral("edPrecision"));
    FPrecision->setRange(1, 4);
    FPrecision->setValue(4);
    FPrecision->setToolTip(QStringLiteral("Точность округления новой стоимости (полученной в результате умножения и добавления)"));
    FNoCurrencyCheck = new QCheckBox(QStringLiteral("Без учета смены валюты"), FRecalc);
    FNoCurrencyCheck->setObjectName(QStringLiteral("chbNoCurrencyCheck"));
    rf->addRow(QStringLiteral("Множитель:"), FMultiplier);
    rf->addRow(QStringLiteral("Добавка:"), FAdd);
    rf->addRow(QStringLiteral("Точность:"), FPrecision);
    rf->addRow(QString(), FNoCurrencyCheck);
    // The box is built in each mode but shown just when copying, so UpdateRecalc can use its
    // controls without checking the mode.
    FRecalc->setVisible(FMode == tpomCopy);
    form->addRow(FRecalc);

    // Rounding methods: each rounds the call types it names (the second only those the first leaves).
    FCallTypes1 = FPlan.CallTypes1;
    FCallTypes2 = FPlan.CallTypes2;
    FDM1 = new QComboBox(main);
    FDM1->setObjectName(QStringLiteral("cbDiscountMethod"));
    FDM2 = new QComboBox(main);
    FDM2->setObjectName(QStringLiteral("cbDiscountMethod2"));
    FCT1 = new QPushButton(main);
    FCT1->setObjectName(QStringLiteral("pnlDMCallTypes"));
    FCT2 = new QPushButton(main);
    FCT2->setObjectName(QStringLiteral("pnlDMCallTypes2"));
    for (QPushButton *b : {FCT1, FCT2}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: blue"));
        b->setMinimumWidth(90);
    }
    if (db) {
        const QList<TPlanCardChoice> methods = TTariffPlanOps::RoundingMethods(db);
        // No empty row here either; SetCallTypes clears the second method by selecting index -1.
        Fill(FDM1, methods, IdText(FPlan.DiscountMethodId), QString());
        Fill(FDM2, methods, IdText(FPlan.DiscountMethodId2), QString());
        FAllCallTypes = TTariffPlanOps::TelephonyCallTypes(db);
    }
    FDM2Label = new QLabel(QStringLiteral("Метод округления значения 2:"), main);
    if (telephony) {
        // Made only here: a row layout no form takes is nobody's and would be left behind.
        auto *dm1 = new QHBoxLayout;
        dm1->addWidget(FDM1, 1);
        dm1->addWidget(FCT1);
        auto *dm2 = new QHBoxLayout;
        dm2->addWidget(FDM2, 1);
        dm2->addWidget(FCT2);
        form->addRow(QStringLiteral("Метод округления значения:"), dm1);
        form->addRow(FDM2Label, dm2);
    } else {
        // These exist for other service classes too, hidden, since ShowCallTypes and Collect use
        // them without checking for null. The list type is spelled out because the pointers are of
        // different classes.
        for (QWidget *w : std::initializer_list<QWidget *>{FDM1, FDM2, FCT1, FCT2, FDM2Label})
            w->hide();
    }
    connect(FCT1, &QPushButton::clicked, this, [this] { ChooseCallTypes(1); });
    connect(FCT2, &QPushButton::clicked, this, [this] { ChooseCallTypes(2); });

    // Hidden outside telephony but still filled: Collect reads its text for every class, so the
    // plan's value passes through unchanged.
    FRoundLen = new QLineEdit(QString::number(FPlan.RoundLen), main);
    FRoundLen->setObjectName(QStringLiteral("edRoundLen"));
    if (telephony)
        form->addRow(QStringLiteral("Округление:"), FRoundLen);
    else
        FRoundLen->hide();

    FActive = new QCheckBox(QStringLiteral("Активен"), main);
    FActive->setChecked(FPlan.Active);
    form->addRow(QString(), FActive);
    FBegin = DateEdit(main, FPlan.Begin);
    form->addRow(QStringLiteral("Начало действия:"), FBegin);
    auto *endRow = new QHBoxLayout;
    // With no end date the edit proposes one year after the start. Collect ignores that date while
    // the open-end box is ticked.
    FEnd = DateEdit(main, FPlan.End.isValid() ? FPlan.End : FBegin->date().addYears(1));
    FOpenEnd = new QCheckBox(QStringLiteral("без конца"), main);
    FOpenEnd->setChecked(!FPlan.End.isValid());
    FEnd->setEnabled(!FOpenEnd->isChecked());
    connect(FOpenEnd, &QCheckBox::toggled, FEnd, [this](bool On) { FEnd->setEnabled(!On); });
    endRow->addWidget(FEnd, 1);
    endRow->addWidget(FOpenEnd);
    form->addRow(QStringLiteral("Конец действия:"), endRow);

    // Month limits of PIN-card plans, in the unit the user last chose.
    FLimits = new QGroupBox(QStringLiteral("Ограничения на месяц для PIN-карт:"), main);
    FLimits->setObjectName(QStringLiteral("pnlLimits"));
    auto *lf = new QFormLayout(FLimits);
    // Builds one limit row: an edit, its unit box and the handlers tying them together. The
    // base-unit text lives in the edit's "stored" property, and the edit shows it in the chosen
    // unit. AEdit and AUnits are references to the card's members, set here; the handlers copy the
    // pointers and so outlast this call.
    auto limitRow = [&](QLineEdit *&AEdit, QComboBox *&AUnits, const char *AName, const char *AUnitsName,
                        const char (*AItems)[16], int ACount, const QString &AStored, int AFactor, const QString &ALabel) {
        auto *row = new QHBoxLayout;
        AEdit = new QLineEdit(FLimits);
        AEdit->setObjectName(QString::fromLatin1(AName));
        AUnits = new QComboBox(FLimits);
        AUnits->setObjectName(QString::fromLatin1(AUnitsName));
        for (int i = 0; i < ACount; ++i)
            AUnits->addItem(QString::fromUtf8(AItems[i]));
        // The unit was written by accept the last time. A saved number outside the list falls back
        // to the base unit.
        const int unit = GlobalReadInteger(SettingsSection(this), QString::fromLatin1(AUnitsName), 0);
        AUnits->setCurrentIndex(unit >= 0 && unit < ACount ? unit : 0);
        // The unit is already selected and its handler not yet connected, so this first display
        // does not read the property before it is set.
        AEdit->setText(LimitShown(AStored, AUnits->currentIndex(), AFactor));
        // A new unit shows the same stored limit in it.
        connect(AUnits, &QComboBox::currentIndexChanged, this, [AEdit, AUnits, AFactor](int) {
            // Works from the stored text, not from the number on display, so switching units back
            // and forth does not pile up rounding. A stored 5400 seconds reads 90 in minutes and
            // 1.5 in hours.
            AEdit->setText(LimitShown(AEdit->property("stored").toString(), AUnits->currentIndex(), AFactor));
        });
        // Fires on Enter or when the edit loses focus, so the typed number is converted under the
        // unit it was typed in before another unit is picked.
        connect(AEdit, &QLineEdit::editingFinished, this, [AEdit, AUnits, AFactor] {
            AEdit->setProperty("stored", LimitStored(AEdit->text(), AUnits->currentIndex(), AFactor));
        });
        AEdit->setProperty("stored", AStored);
        row->addWidget(AEdit, 1);
        row->addWidget(AUnits);
        lf->addRow(ALabel, row);
    };
    // The counts 4 and 3 must match the unit tables, and the factors 1024 and 60 must be the ones
    // Collect uses to convert back.
    limitRow(FValLimit, FValUnits, "edLimVal", "cbValUnits", kValUnits, 4, FPlan.ValLimit, 1024,
             QStringLiteral("Объем:"));
    limitRow(FDurLimit, FDurUnits, "edLimDur", "cbDurUnits", kDurUnits, 3, FPlan.DurLimit, 60,
             QStringLiteral("Длительность:"));
    form->addRow(FLimits);

    // The bandwidth of a bandwidth plan: its base and unit are the plan's own, the count is edited here.
    FBandwidth = new QGroupBox(QStringLiteral("Полоса пропускания:"), main);
    FBandwidth->setObjectName(QStringLiteral("pnlBandwidth"));
    auto *bf = new QFormLayout(FBandwidth);
    FBwBase = new QLineEdit(FPlan.BwBase, FBandwidth);
    FBwBase->setObjectName(QStringLiteral("ed_bw_base"));
    FBwBase->setReadOnly(true);
    FBwValueType = new QComboBox(FBandwidth);
    FBwValueType->setObjectName(QStringLiteral("cmb_bw_value_type"));
    // Of the value types just "A" and "B" are bandwidth units. A plan with some other unit finds
    // no match, and index -1 leaves the box blank instead of showing a wrong unit.
    for (const TPlanCardChoice &t : valueTypes)
        if (t.Value == QLatin1String("A") || t.Value == QLatin1String("B"))
            FBwValueType->addItem(t.Name, t.Value);
    FBwValueType->setCurrentIndex(FBwValueType->findData(FPlan.ValueType));
    FBwValueType->setEnabled(false);
    FBwMinCnt = new QLineEdit(FPlan.BwMinCnt, FBandwidth);
    FBwMinCnt->setObjectName(QStringLiteral("ed_bw_min_cnt"));
    bf->addRow(QStringLiteral("Базовая полоса:"), FBwBase);
    bf->addRow(QStringLiteral("Единица полосы:"), FBwValueType);
    bf->addRow(QStringLiteral("Минимальное количество:"), FBwMinCnt);
    form->addRow(FBandwidth);

    FRcCode = new QComboBox(main);
    FRcCode->setObjectName(QStringLiteral("cmbRcCode"));
    FCompany = new QComboBox(main);
    FCompany->setObjectName(QStringLiteral("cbCompany"));
    FBranch = new QComboBox(main);
    FBranch->setObjectName(QStringLiteral("cbCompanyInfo"));
    if (db) {
        // An empty literal is not a null string, so Fill adds a blank first row that stands for no
        // choice.
        Fill(FRcCode, TTariffPlanOps::RcCodes(db), FPlan.RcCode, QStringLiteral(""));
        Fill(FCompany, TTariffPlanOps::Companies(db), IdText(FPlan.CompanyId), QStringLiteral(""));
        FAllBranches = TTariffPlanOps::Branches(db);
    }
    FillBranches();
    // A user of a branch writes plans of that branch only.
    FBranch->setEnabled(LoggedBranch() < 1);
    // The activated signal comes from a user's pick, not from code setting the index, so filling
    // the company list does not refill the branches.
    connect(FCompany, &QComboBox::activated, this, [this] {
        FCompanyId = FCompany->currentData().toString().toLongLong();
        FillBranches();
    });
    if (telephony)
        form->addRow(QStringLiteral("Код роуминга:"), FRcCode);
    else
        FRcCode->hide();
    form->addRow(QStringLiteral("Категория планов:"), FCategory);
    form->addRow(QStringLiteral("Компания:"), FCompany);
    form->addRow(QStringLiteral("Филиал:"), FBranch);
    FRemark = new QPlainTextEdit(FPlan.Remark, main);
    FRemark->setObjectName(QStringLiteral("mmRemark"));
    FRemark->setMaximumHeight(60);
    form->addRow(QStringLiteral("Примечание:"), FRemark);
    // A group of its own is made with a new plan only: an edit would make one on every OK.
    FAutoGroup = new QCheckBox(QStringLiteral("Автоматически создать новую группу планов и включить в нее этот"), main);
    FAutoGroup->setObjectName(QStringLiteral("cbAutoCreateTariffPlanGroup"));
    FAutoGroup->setVisible(isNew);
    form->addRow(QString(), FAutoGroup);

    // The page starts as an empty widget with a layout; ShowTablesPage puts the tables in when it
    // is first opened, which spares the load for a user who does not look. It must remain the
    // second tab, as index 1 is used for it here and there.
    if (!isNew) {
        auto *tables = new QWidget(FPages);
        tables->setObjectName(QStringLiteral("tsTariffTables"));
        new QVBoxLayout(tables);
        FPages->addTab(tables, QStringLiteral("Таблицы тарификации"));
        connect(FPages, &QTabWidget::currentChanged, this, [this](int I) {
            if (I == 1)
                ShowTablesPage();
        });
    }

    // The change history of a plan that exists.
    if (!isNew && DM && DM->Database())
        if (TbuDataContainer *c = DM->Database()->FindContainer(QStringLiteral("_tariff_plan_history"))) {
            // Without a history record for this plan the card simply has no history page.
            TbuRecord rec = nullptr;
            if (c->SQLFindRecord(QVariant(FPlan.Id), rec, true))
                FHistory = CreateChangeInfoFrame(this, FPages, c, rec, {}, QString(), true);
        }

    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // These methods are virtual, so the buttons run this class's accept and reject with their
    // checks and transaction handling.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);

    connect(choose, &QPushButton::clicked, this, [this] {
        TfrmSelectTariffPlan chooser(this);
        // Opens on the current parent and offers plans of this plan's service class; a null
        // character is passed when the class is unknown.
        chooser._SelectMode = smPlan;
        chooser._TariffPlanID = FPlan.ParentId;
        chooser._ServiceClass = FPlan.ServiceClass.isEmpty() ? QChar() : FPlan.ServiceClass.at(0);
        // The plan itself is refused as its own parent, and so is an id of 0: removing the parent
        // is the other button's task.
        if (chooser.ShowModal() == mrOk && chooser._TariffPlanID > 0 && chooser._TariffPlanID != FPlan.Id) {
            TbuDBConnection *db = CurrentDBConnection();
            SetParent(chooser._TariffPlanID, db ? TTariffPlanOps::LoadPlan(db, chooser._TariffPlanID).Name : QString());
        }
    });
    connect(unlink, &QPushButton::clicked, this, [this] { SetParent(0, QString()); });
    connect(FCurrency, &QComboBox::currentIndexChanged, this, [this] { UpdateRecalc(); });
    connect(FNoCurrencyCheck, &QCheckBox::toggled, this, [this] { UpdateRecalc(); });
    connect(FPlanType, &QComboBox::currentIndexChanged, this, [this] { PlanTypeChanged(); });
    connect(FDM1, &QComboBox::currentIndexChanged, this, [this] { ShowCallTypes(); });
    // The handlers were connected after the boxes had been filled, so the three states are worked
    // out once by hand.
    UpdateRecalc();
    ShowCallTypes();
    PlanTypeChanged();
    resize(isNew ? 640 : 860, FMode == tpomCopy ? 760 : 680);
    FName->setFocus();
}

// With FNoNeedCommit the transaction belongs to the caller and is left as it is.
TfrmTariffPlan::~TfrmTariffPlan()
{
    // A card closed any other way ends its unit too.
    if (!FEnded && !FNoNeedCommit)
        EndUnit(false);
}

QString TfrmTariffPlan::LastError() const
{
    return FError->text();
}

// Changes the card's copy of the plan; the database gets the parent when the card is saved. The
// scheme box is checked again because the lock depends on the parent. An id of 0 with an empty
// name unlinks the plan.
void TfrmTariffPlan::SetParent(qint64 AParentId, const QString &AName)
{
    FPlan.ParentId = AParentId;
    FPlan.ParentName = AName;
    FParentName->setText(AName);
    if (TbuDBConnection *db = CurrentDBConnection())
        FZoneGroup->setEnabled(!TTariffPlanOps::ZoneSchemeLocked(db, FPlan.Id, FPlan.ParentId));
}

// PlanTypeChanged hides the units row whenever it shows the bandwidth box, so demanding a quantity
// then would ask for something the user cannot fill in.
bool TfrmTariffPlan::UnitsRequired() const
{
    return !FBandwidth->isVisibleTo(this);
}

// Type "L" brings up the month limits and type "B" the bandwidth box, which takes the place of the
// units row. Each also needs its feature switch. Hiding a box does not clear what was typed in it.
void TfrmTariffPlan::PlanTypeChanged()
{
    const QString type = FPlanType->currentData().toString();
    FLimits->setVisible(FCanUseValDurLimit && type == QLatin1String("L"));
    const bool bw = FCanUseBWParams && type == QLatin1String("B");
    FBandwidth->setVisible(bw);
    FUnitsRow->setVisible(!bw);
    FUnitsLabel->setVisible(!bw);
}

// Offers the call types the other method has not taken, which keeps the two lists apart. With
// types A, B and C and "AB" at the first method, the second is offered C. Codes are joined without
// a separator and looked up as substrings, so no code may be part of another or of two neighbours
// run together.
QList<TPlanCardChoice> TfrmTariffPlan::AvailableCallTypes(int AWhich) const
{
    const QString &other = AWhich == 2 ? FCallTypes1 : FCallTypes2;
    QList<TPlanCardChoice> out;
    for (const TPlanCardChoice &c : FAllCallTypes)
        if (!c.Value.isEmpty() && !other.contains(c.Value))
            out << c;
    return out;
}

// Sets one method's codes and keeps the rule that the second list is empty whenever the first is.
// An empty first list means the first method rounds everything.
void TfrmTariffPlan::SetCallTypes(int AWhich, const QString &ACodes)
{
    (AWhich == 2 ? FCallTypes2 : FCallTypes1) = ACodes;
    // Without the first method's types there is nothing left for the second.
    if (FCallTypes1.isEmpty()) {
        FCallTypes2.clear();
        // Index -1 makes the box's data empty, which Collect reads as method 0.
        FDM2->setCurrentIndex(-1);
    }
    ShowCallTypes();
}

void TfrmTariffPlan::ChooseCallTypes(int AWhich)
{
    const QString current = CallTypes(AWhich);
    QComboBox *method = AWhich == 2 ? FDM2 : FDM1;
    // Beeps when there is neither a method nor a list of types, since types without a method would
    // have no effect.
    if (current.isEmpty() && method->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    const QList<TPlanCardChoice> available = AvailableCallTypes(AWhich);
    if (available.isEmpty()) {
        QApplication::beep();
        return;
    }
    // The suite's multi-select picker over the available types, the field's own ones ticked.
    TbuDataContainer items{nullptr, QStringLiteral("plan_call_types")};
    TbuField *code = items.CreateField(QStringLiteral("call_type"), fkData, ftuString);
    TbuField *name = items.CreateField(QStringLiteral("name"), fkData, ftuString);
    // Passes the ticks both ways: filled with the current types before the dialog, it holds the
    // user's selection afterwards. Its entries are records of items, so items must live until the
    // codes have been read.
    TRefObjList chosen;
    for (const TPlanCardChoice &c : available) {
        // The values go in by position and must follow the order in which the two fields were
        // created.
        TbuRecord r = items.AddRecord({c.Value, c.Name});
        if (current.contains(c.Value))
            chosen.Add(r);
    }
    TfrmSelectMulti d(this);
    d._Records = items.Records();
    d._SelRecords = &chosen;
    d._DisplayField = name;
    d.lbCaption->setText(QStringLiteral("Типы направлений"));
    if (d.ShowModal() != mrOk)
        return;
    // The codes in the order the picker returns its ticked rows.
    QString codes;
    // Ticking A and C gives "AC". Ticking nothing gives an empty text, which the card shows as all
    // types.
    for (int i = 0; i < chosen.Count(); ++i)
        codes += code->GetAsString(static_cast<TbuRecord>(chosen.Get(i)));
    SetCallTypes(AWhich, codes);
}

// Brings the two buttons and the second method's row in line with the code lists. It has to run
// after a change to either list; SetCallTypes does this itself.
void TfrmTariffPlan::ShowCallTypes()
{
    const bool telephony = FPlan.ServiceClass == QLatin1String("T");
    auto show = [this](QPushButton *P, const QString &Codes, const QString &Hint) {
        P->setText(Codes.isEmpty() ? QStringLiteral("( все )") : Codes);
        QStringList names;
        for (const TPlanCardChoice &c : FAllCallTypes)
            if (!c.Value.isEmpty() && Codes.contains(c.Value))
                names << c.Name;
        P->setToolTip(names.isEmpty() ? Hint : Hint + QStringLiteral(":\n") + names.join(QStringLiteral(", ")));
    };
    show(FCT1, FCallTypes1, QStringLiteral("Типы направлений для метода округления"));
    show(FCT2, FCallTypes2, QStringLiteral("Типы направлений для метода округления 2"));
    // While the first method has no list it covers all types, so there is nothing to offer the
    // second.
    const bool second = telephony && !FCallTypes1.isEmpty();
    FDM2Label->setVisible(second);
    FDM2->setVisible(second);
    FCT2->setVisible(second);
}

void TfrmTariffPlan::FillBranches()
{
    // Read before the list is cleared, so the user's pick survives a change of company. On the
    // first fill the box is empty and the plan's own branch is used.
    const QString current = FBranch->count() ? FBranch->currentData().toString() : IdText(FPlan.CompanyInfoId);
    FBranch->clear();
    FBranch->addItem(QString(), QString());
    // With company 5 chosen, branches of company 5 and those with no company stay, and one of
    // company 7 drops out. A company id of 0 lets all through.
    for (const TPlanCardChoice &b : FAllBranches)
        if (b.Extra.isEmpty() || FCompanyId == 0 || b.Extra.toLongLong() == FCompanyId)
            FBranch->addItem(b.Name, b.Value);
    // A branch that has dropped out falls back to the blank first row, which is saved as 0.
    FBranch->setCurrentIndex(std::max(0, FBranch->findData(current)));
}

void TfrmTariffPlan::UpdateRecalc()
{
    // The recalculation is offered when the currency changes, or when asked for regardless.
    const bool on = FNoCurrencyCheck->isChecked() || FCurrency->currentData().toString() != FPlan.Currency;
    FMultiplier->setEnabled(on);
    FAdd->setEnabled(on);
    FPrecision->setEnabled(on);
}

void TfrmTariffPlan::ShowTablesPage()
{
    // The tables are made once and then kept, together with the changes accept asks them about. A
    // plan without an id has no tables page at all.
    if (FTables || FPlan.Id == 0)
        return;
    QWidget *page = FPages->widget(1);
    FTables = new TframeTariffTables(page, FPlan.Id);
    FTables->SetInHost(true);
    page->layout()->addWidget(FTables);
    // When called from another tab this fires currentChanged and enters the method again; FTables
    // is set by then, so the second entry returns at once.
    FPages->setCurrentIndex(1);
}

// Starts from a copy of FPlan, so what has no control to read here, such as the id, the parent and
// the bandwidth base, keeps its value. FPlan itself is not changed: accept replaces it after a
// successful save.
TTariffPlanData TfrmTariffPlan::Collect() const
{
    TTariffPlanData p = FPlan;
    p.Name = FName->text().trimmed();
    p.Currency = FCurrency->currentData().toString();
    // Empty combo data converts to 0, the value for no choice; the same holds for the other ids
    // below.
    p.ZoneGroupId = FZoneGroup->currentData().toString().toLongLong();
    p.CategoryId = FCategory->currentData().toString().toLongLong();
    p.UnitsQty = TTariffPlanOps::DecimalText(FUnits->text());
    // An empty rounding length is saved as -1, not as 0.
    p.RoundLen = FRoundLen->text().trimmed().isEmpty() ? -1 : FRoundLen->text().trimmed().toLongLong();
    p.Active = FActive->isChecked();
    p.Begin = FBegin->date();
    // An invalid date is how an open end is saved.
    p.End = FOpenEnd->isChecked() ? QDate() : FEnd->date();
    p.Remark = FRemark->toPlainText();
    p.PlanType = FPlanType->currentData().toString();
    const bool telephony = p.ServiceClass == QLatin1String("T");
    // Outside telephony the method box is hidden and may show the first entry by default, so the
    // loaded value is kept instead. The roaming code below is treated alike.
    p.DiscountMethodId = telephony ? FDM1->currentData().toString().toLongLong() : p.DiscountMethodId;
    p.CallTypes1 = FCallTypes1;
    // Keeps the rule of SetCallTypes on the way out: with no types at the first method, the second
    // is saved as method 0 with no types.
    p.DiscountMethodId2 = telephony && !FCallTypes1.isEmpty() ? FDM2->currentData().toString().toLongLong() : 0;
    p.CallTypes2 = FCallTypes1.isEmpty() ? QString() : FCallTypes2;
    // While the box is hidden the loaded limits stay. The conversion takes the edit's text and the
    // unit selected now, so it does not depend on the stored property being up to date.
    if (FLimits->isVisibleTo(this)) {
        p.ValLimit = LimitStored(FValLimit->text(), FValUnits->currentIndex(), 1024);
        p.DurLimit = LimitStored(FDurLimit->text(), FDurUnits->currentIndex(), 60);
    }
    if (FBandwidth->isVisibleTo(this))
        p.BwMinCnt = TTariffPlanOps::DecimalText(FBwMinCnt->text());
    p.RcCode = telephony ? FRcCode->currentData().toString() : p.RcCode;
    p.CompanyId = FCompany->currentData().toString().toLongLong();
    p.CompanyInfoId = FBranch->currentData().toString().toLongLong();
    return p;
}

void TfrmTariffPlan::EndUnit(bool ACommit)
{
    // Set before anything can throw, so the destructor does not try to end the unit a second time.
    FEnded = true;
    TbuDBConnection *db = CurrentDBConnection();
    // With no transaction open there is nothing to end, and a second call does no harm.
    if (!db || !(db->InTransaction() || db->InWriteTransaction()))
        return;
    try {
        if (ACommit)
            db->Commit();
        else
            db->Rollback();
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        // A failed commit is followed by a rollback so that the transaction is not left open. An
        // error of that rollback is dropped, and the rethrow below passes on the commit's own.
        if (ACommit) {
            try {
                db->Rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

// Checks the input, saves the plan, runs the re-billing check and then ends the unit. Up to and
// including the save, a problem leaves the card open with a message. After it the card closes, and
// the dialog result tells whether the work was kept.
void TfrmTariffPlan::accept()
{
    FError->clear();
    TbuDBConnection *db = CurrentDBConnection();
    if (!db)
        return;
    TTariffPlanData p = Collect();
    if (p.Name.isEmpty()) {
        FError->setText(QStringLiteral("Укажите \"Название тарифного плана\""));
        FName->setFocus();
        return;
    }
    if (UnitsRequired() && p.UnitsQty.isEmpty()) {
        FError->setText(QStringLiteral("Укажите \"Стоимость в таблицах тарификации указывается за\""));
        FUnits->setFocus();
        return;
    }
    // The units are remembered before the save, so they are kept even if the save fails.
    if (FLimits->isVisibleTo(this))
        for (QComboBox *u : {FValUnits, FDurUnits})
            if (TGlobalConfig *c = GlobalConfig())
                c->WriteInteger(SettingsSection(this), u->objectName(), u->currentIndex());
    try {
        // The returned id matters for a new plan: the re-billing call and the caller's view of the
        // plan need it.
        p.Id = TTariffPlanOps::SavePlan(db, p, FAutoGroup->isVisible() && FAutoGroup->isChecked(), true);
    } catch (const std::exception &e) {
        // Only the plan's write is undone; the card stays open with the tables as they are.
        FError->setText(ErrorText(e));
        return;
    }
    FPlan = p;
    // The re-billing check, once, for the tables changed in this unit.
    FRebill = arrNoRebill;
    // Starts when the tables page was opened and changed, and a re-billing function has been set;
    // otherwise the result stays arrNoRebill, which counts as success. The plan's start date is
    // the date to re-bill from.
    if (FTables && FTables->Modified() && TPlanRoutines::StartAutoRebill())
        FRebill = TPlanRoutines::StartAutoRebill()(this, arTariffPlan, p.Id, aroTraffic, true,
                                                   QDateTimeToDateTime(p.Begin.startOfDay()),
                                                   QStringLiteral("Изменены таблицы тарификации плана \"%1\"").arg(p.Name));
    // Nothing to re-bill and no data are as good as done. Another result rolls back the plan
    // together with its table changes.
    const bool ok = FRebill == arrOk || FRebill == arrNoRebill || FRebill == arrNoData;
    if (!FNoNeedCommit) {
        try {
            EndUnit(ok);
        } catch (const std::exception &) {
            // The base method is called directly, because this class's reject would try to end the
            // unit again.
            QDialog::reject();
            return;
        }
    }
    // With FNoNeedCommit nothing was committed or rolled back here; the caller has to do so by
    // this result.
    if (ok)
        QDialog::accept();
    else
        QDialog::reject();
}

// Cancelling undoes the whole unit, including changes made on the tables page. With FNoNeedCommit
// the undoing is the caller's.
void TfrmTariffPlan::reject()
{
    if (!FNoNeedCommit)
        EndUnit(false);
    QDialog::reject();
}
