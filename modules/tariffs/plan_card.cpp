// The tariff plan card and the plan chooser (see the header).
#include "tariffs/plan_card.h"

#include "tariffs/plan_group_dialog.h"
#include "tariffs/tariff_tables_frames.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "session/session.h"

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

namespace {

QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

QDateEdit *DateEdit(QWidget *AParent, const QDate &D)
{
    auto *e = new QDateEdit(D.isValid() ? D : QDate::currentDate(), AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

void Fill(QComboBox *C, const QList<TPlanChoice> &Items, const QString &Current, const QString &NullCaption = {})
{
    if (!NullCaption.isNull())
        C->addItem(NullCaption, QString());
    for (const TPlanChoice &i : Items)
        C->addItem(i.Name, i.Value);
    C->setCurrentIndex(std::max(0, C->findData(Current)));
}

QString IdText(qint64 V)
{
    return V > 0 ? QString::number(V) : QString();
}

} // namespace

// ---- TfrmTariffPlan -------------------------------------------------------------------------

TfrmTariffPlan::TfrmTariffPlan(QWidget *AParent, TTPOpenMode AMode, const TTariffPlanData &APlan, bool ANoNeedCommit)
    : QDialog(AParent), FMode(AMode), FPlan(APlan), FNoNeedCommit(ANoNeedCommit)
{
    // A copy card keeps a size and place of its own.
    setObjectName(AMode == tpomCopy ? QStringLiteral("frmTariffPlan1") : QStringLiteral("frmTariffPlan"));
    setWindowTitle(QStringLiteral("Тарифный план"));
    TbuDBConnection *db = CurrentDBConnection();
    const bool isNew = FPlan.Id == 0;
    const bool telephony = FPlan.ServiceClass == QLatin1String("T");

    auto *v = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    v->addWidget(FPages, 1);
    auto *main = new QWidget(FPages);
    main->setObjectName(QStringLiteral("tsMain"));
    FPages->addTab(main, QStringLiteral("Основные"));
    auto *form = new QFormLayout(main);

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
        Fill(FCurrency, TTariffPlanOps::Currencies(db), FPlan.Currency, QString());
        Fill(FCategory, TTariffPlanOps::PlanCategories(db), IdText(FPlan.CategoryId), QStringLiteral("(Без категории)"));
        // The rows, child plans and groups of a plan belong to its zone scheme.
        FZoneGroup->setEnabled(!TTariffPlanOps::ZoneSchemeLocked(db, FPlan.Id, FPlan.ParentId));
    }
    form->addRow(QStringLiteral("&Схема тарифных зон:"), FZoneGroup);
    form->addRow(QStringLiteral("Название тарифного плана:"), FName);
    form->addRow(QStringLiteral("Валюта:"), FCurrency);
    FUnits = new QLineEdit(FPlan.UnitsQty, main);
    FUnits->setObjectName(QStringLiteral("edUnitsQty"));
    form->addRow(QStringLiteral("Стоимость в таблицах тарификации указывается за "), FUnits);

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
    FRecalc->setVisible(FMode == tpomCopy);
    form->addRow(FRecalc);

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
    FEnd = DateEdit(main, FPlan.End.isValid() ? FPlan.End : FBegin->date().addYears(1));
    FOpenEnd = new QCheckBox(QStringLiteral("без конца"), main);
    FOpenEnd->setChecked(!FPlan.End.isValid());
    FEnd->setEnabled(!FOpenEnd->isChecked());
    connect(FOpenEnd, &QCheckBox::toggled, FEnd, [this](bool On) { FEnd->setEnabled(!On); });
    endRow->addWidget(FEnd, 1);
    endRow->addWidget(FOpenEnd);
    form->addRow(QStringLiteral("Конец действия:"), endRow);
    form->addRow(QStringLiteral("Категория планов:"), FCategory);
    FRemark = new QPlainTextEdit(FPlan.Remark, main);
    FRemark->setObjectName(QStringLiteral("mmRemark"));
    FRemark->setMaximumHeight(60);
    form->addRow(QStringLiteral("Примечание:"), FRemark);
    // A group of its own is made with a new plan only: an edit would make one on every OK.
    FAutoGroup = new QCheckBox(QStringLiteral("Автоматически создать новую группу планов и включить в нее этот"), main);
    FAutoGroup->setObjectName(QStringLiteral("cbAutoCreateTariffPlanGroup"));
    FAutoGroup->setVisible(isNew);
    form->addRow(QString(), FAutoGroup);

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

    FError = new QLabel(this);
    FError->setObjectName(QStringLiteral("lblError"));
    FError->setStyleSheet(QStringLiteral("color: #b00000"));
    FError->setWordWrap(true);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);

    connect(choose, &QPushButton::clicked, this, [this] {
        TfrmSelectTariffPlan chooser(this);
        chooser._SelectMode = smPlan;
        chooser._TariffPlanID = qint32(FPlan.ParentId);
        chooser._ServiceClass = FPlan.ServiceClass.isEmpty() ? QChar() : FPlan.ServiceClass.at(0);
        if (chooser.ShowModal() == mrOk && chooser._TariffPlanID > 0 && chooser._TariffPlanID != FPlan.Id) {
            TbuDBConnection *db = CurrentDBConnection();
            SetParent(chooser._TariffPlanID, db ? TTariffPlanOps::LoadPlan(db, chooser._TariffPlanID).Name : QString());
        }
    });
    connect(unlink, &QPushButton::clicked, this, [this] { SetParent(0, QString()); });
    connect(FCurrency, &QComboBox::currentIndexChanged, this, [this] { UpdateRecalc(); });
    connect(FNoCurrencyCheck, &QCheckBox::toggled, this, [this] { UpdateRecalc(); });
    UpdateRecalc();
    resize(isNew ? 640 : 860, FMode == tpomCopy ? 640 : 560);
    FName->setFocus();
}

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

void TfrmTariffPlan::SetParent(qint64 AParentId, const QString &AName)
{
    FPlan.ParentId = AParentId;
    FPlan.ParentName = AName;
    FParentName->setText(AName);
    if (TbuDBConnection *db = CurrentDBConnection())
        FZoneGroup->setEnabled(!TTariffPlanOps::ZoneSchemeLocked(db, FPlan.Id, FPlan.ParentId));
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
    if (FTables || FPlan.Id == 0)
        return;
    QWidget *page = FPages->widget(1);
    FTables = new TframeTariffTables(page, FPlan.Id);
    FTables->SetInHost(true);
    page->layout()->addWidget(FTables);
    FPages->setCurrentIndex(1);
}

TTariffPlanData TfrmTariffPlan::Collect() const
{
    TTariffPlanData p = FPlan;
    p.Name = FName->text().trimmed();
    p.Currency = FCurrency->currentData().toString();
    p.ZoneGroupId = FZoneGroup->currentData().toString().toLongLong();
    p.CategoryId = FCategory->currentData().toString().toLongLong();
    p.UnitsQty = TTariffPlanOps::DecimalText(FUnits->text());
    p.RoundLen = FRoundLen->text().trimmed().isEmpty() ? -1 : FRoundLen->text().trimmed().toLongLong();
    p.Active = FActive->isChecked();
    p.Begin = FBegin->date();
    p.End = FOpenEnd->isChecked() ? QDate() : FEnd->date();
    p.Remark = FRemark->toPlainText();
    return p;
}

void TfrmTariffPlan::EndUnit(bool ACommit)
{
    FEnded = true;
    TbuDBConnection *db = CurrentDBConnection();
    if (!db || !(db->InTransaction() || db->InWriteTransaction()))
        return;
    try {
        if (ACommit)
            db->Commit();
        else
            db->Rollback();
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        if (ACommit) {
            try {
                db->Rollback();
            } catch (...) {
            }
        }
        throw;
    }
}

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
    try {
        p.Id = TTariffPlanOps::SavePlan(db, p, FAutoGroup->isVisible() && FAutoGroup->isChecked(), true);
    } catch (const std::exception &e) {
        // Only the plan's write is undone; the card stays open with the tables as they are.
        FError->setText(ErrorText(e));
        return;
    }
    FPlan = p;
    // The re-billing check, once, for the tables changed in this unit.
    FRebill = arrNoRebill;
    if (FTables && FTables->Modified() && TPlanRoutines::StartAutoRebill())
        FRebill = TPlanRoutines::StartAutoRebill()(this, arTariffPlan, p.Id, aroTraffic, true,
                                                   QDateTimeToDateTime(p.Begin.startOfDay()),
                                                   QStringLiteral("Изменены таблицы тарификации плана \"%1\"").arg(p.Name));
    const bool ok = FRebill == arrOk || FRebill == arrNoRebill || FRebill == arrNoData;
    if (!FNoNeedCommit) {
        try {
            EndUnit(ok);
        } catch (const std::exception &) {
            QDialog::reject();
            return;
        }
    }
    if (ok)
        QDialog::accept();
    else
        QDialog::reject();
}

void TfrmTariffPlan::reject()
{
    if (!FNoNeedCommit)
        EndUnit(false);
    QDialog::reject();
}
