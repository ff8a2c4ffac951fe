// The dialogs of work on whole plans and groups of rows (see the header).
#include "tariffs/plan_dialogs.h"

#include "tariffs/plan_group_dialog.h"

#include "base/db_connection.h"
#include "session/session.h"
#include "session/work_date.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// Cuts an exception down to the one line an error label shows: the text is read as UTF-8, taken up
// to the first newline and trimmed. "Row is busy\nDetails" becomes "Row is busy".
QString ErrorText(const std::exception &E)
{
    return QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Builds the rounding box that the copy dialog and the cost dialog share. The spin box itself
// holds the value within 1 to 4, so Options() in both dialogs passes value() on without a range
// test.
QSpinBox *PrecisionSpin(QWidget *AParent)
{
    auto *s = new QSpinBox(AParent);
    s->setObjectName(QStringLiteral("edPrecision"));
    s->setRange(1, 4);
    s->setValue(4);
    s->setToolTip(QStringLiteral("Точность округления новой стоимости (полученной в результате умножения и добавления)"));
    return s;
}

// The caller gives the start date and sets an object name if it needs one. AParent owns the
// widget, so it must not be deleted by hand.
QDateEdit *Date(QWidget *AParent, const QDate &D)
{
    auto *e = new QDateEdit(D, AParent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return e;
}

// A value other than 0 in an exact decimal text.
bool NonZero(const QString &S)
{
    // The test looks at the characters, not at a double, so rounding cannot hide a small value.
    // Once DecimalText() has returned its text, "0.00" gives false and "0.05" gives true because
    // of the 5. A text without digits counts as zero.
    const QString d = TTariffPlanOps::DecimalText(S);
    for (const QChar c : d)
        if (c.isDigit() && c != QLatin1Char('0'))
            return true;
    return false;
}

// An unset hook tests as false, and then the message box asks. With a hook set no box opens and
// its answer is the result. Closing the box without choosing counts as a refusal, because only Ok
// gives true.
bool Ask(const std::function<bool(const QString &)> &AHook, QWidget *AParent, const QString &AText)
{
    if (AHook)
        return AHook(AText);
    return QMessageBox::question(AParent, QStringLiteral("Подтверждение"), AText,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Adds the buttons at the end of V, so it has to be called after the rest of the layout is filled.
// QDialog::accept is virtual: a dialog that overrides accept() gets its own checks run when OK is
// pressed. The box is returned for callers that need one of its buttons.
QDialogButtonBox *OkCancel(QDialog *D, QVBoxLayout *V)
{
    auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, D);
    QObject::connect(b, &QDialogButtonBox::accepted, D, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, D, &QDialog::reject);
    V->addWidget(b);
    return b;
}

// The label starts empty and wraps long database messages. TfrmCopyToTariffPlan renames it,
// because there it also reports how many rows were copied.
QLabel *ErrorLine(QWidget *AParent)
{
    auto *l = new QLabel(AParent);
    l->setObjectName(QStringLiteral("lblError"));
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- TfrmCopyTariffPlanOptions ----------------------------------------------------------------

TfrmCopyTariffPlanOptions::TfrmCopyTariffPlanOptions(QWidget *AParent, bool AMulti, const QString &ACurrency,
                                                     const QString &AName, qint64 AParentId, TCopyTPMode AMode)
    : QDialog(AParent), FMulti(AMulti), FMode(AMode), FSourceCurrency(ACurrency), FParentId(AParentId)
{
    // The controls are created with their start values first, the signals are connected after
    // that, and UpdateControls() runs once at the end. It uses controls from all the groups, so a
    // handler fired halfway through would meet null pointers.
    setObjectName(QStringLiteral("frmCopyTariffPlanOptions"));
    setWindowTitle(QStringLiteral("Опции копирования тарифных планов"));
    auto *v = new QVBoxLayout(this);

    FRecalc = new QGroupBox(QStringLiteral("Пересчет стоимости"), this);
    FRecalc->setObjectName(QStringLiteral("gbCopyMulAdd"));
    auto *rf = new QFormLayout(FRecalc);
    // The start values leave a cost unchanged: 12.50 * 1.0000 + 0.0 is still 12.50.
    FMultiplier = new QLineEdit(QStringLiteral("1.0000"), FRecalc);
    FMultiplier->setObjectName(QStringLiteral("edMultiplier"));
    FAdd = new QLineEdit(QStringLiteral("0.0"), FRecalc);
    FAdd->setObjectName(QStringLiteral("edAdd"));
    FPrecision = PrecisionSpin(FRecalc);
    rf->addRow(QStringLiteral("Множитель:"), FMultiplier);
    rf->addRow(QStringLiteral("Добавка:"), FAdd);
    rf->addRow(QStringLiteral("Точность:"), FPrecision);
    v->addWidget(FRecalc);

    FParentBox = new QGroupBox(QStringLiteral("Родительский план"), this);
    FParentBox->setObjectName(QStringLiteral("gbParentGroup"));
    auto *ph = new QHBoxLayout(FParentBox);
    FParentName = new QLabel(FParentBox);
    FParentName->setObjectName(QStringLiteral("lblParentPlan"));
    auto *choose = new QPushButton(QStringLiteral("..."), FParentBox);
    choose->setToolTip(QStringLiteral("Выбрать род. план"));
    choose->setMaximumWidth(32);
    auto *unlink = new QPushButton(QStringLiteral("×"), FParentBox);
    unlink->setToolTip(QStringLiteral("Отвязать от род. плана"));
    unlink->setMaximumWidth(32);
    ph->addWidget(FParentName, 1);
    ph->addWidget(choose);
    ph->addWidget(unlink);
    v->addWidget(FParentBox);

    FSettings = new QGroupBox(QStringLiteral("Настройки"), this);
    FSettings->setObjectName(QStringLiteral("gbSettings"));
    auto *sf = new QFormLayout(FSettings);
    FCurrency = new QComboBox(FSettings);
    FCurrency->setObjectName(QStringLiteral("cbCurrency"));
    // Without a connection the list stays empty and the dialog still opens.
    if (TbuDBConnection *db = CurrentDBConnection())
        for (const TPlanChoice &c : TTariffPlanOps::Currencies(db))
            FCurrency->addItem(c.Name, c.Value);
    // findData() gives -1 for a currency that is not in the list. The combo then shows no choice,
    // currentData() is invalid and Options() hands on an empty currency.
    FCurrency->setCurrentIndex(FCurrency->findData(ACurrency));
    FName = new QLineEdit(AName, FSettings);
    FName->setObjectName(QStringLiteral("edName"));
    sf->addRow(QStringLiteral("Валюта:"), FCurrency);
    FNameLabel = new QLabel(QStringLiteral("Имя:"), FSettings);
    sf->addRow(FNameLabel, FName);
    v->addWidget(FSettings);

    FNoCurrencyCheck = new QCheckBox(QStringLiteral("Без учета смены валюты"), this);
    FNoCurrencyCheck->setObjectName(QStringLiteral("chbNoCurrencyCheck"));
    v->addWidget(FNoCurrencyCheck);
    FEditAll = new QCheckBox(QStringLiteral("Редактировать все свойства нового плана "), this);
    FEditAll->setObjectName(QStringLiteral("chbEditAllProperties"));
    FEditAll->setChecked(true);
    v->addWidget(FEditAll);
    v->addStretch(1);
    OkCancel(this, v);

    // The caller passes only the parent's id, so its name is read here. With an id of 0 the label
    // stays empty.
    if (TbuDBConnection *db = CurrentDBConnection(); db && FParentId > 0)
        FParentName->setText(TTariffPlanOps::LoadPlan(db, FParentId).Name);
    // The chooser opens on the present parent. The parent changes only after OK with a positive
    // id, so cancelling leaves FParentId as it was.
    connect(choose, &QPushButton::clicked, this, [this] {
        TfrmSelectTariffPlan chooser(this);
        chooser._SelectMode = smPlan;
        chooser._TariffPlanID = FParentId;
        if (chooser.ShowModal() == mrOk && chooser._TariffPlanID > 0) {
            TbuDBConnection *db = CurrentDBConnection();
            SetParent(chooser._TariffPlanID, db ? TTariffPlanOps::LoadPlan(db, chooser._TariffPlanID).Name : QString());
        }
    });
    // An id of 0 stands for "no parent".
    connect(unlink, &QPushButton::clicked, this, [this] { SetParent(0, QString()); });
    connect(FCurrency, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(FNoCurrencyCheck, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(FEditAll, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
    resize(420, 440);
}

// Keeps the id and the name on screen together. Options() reads FParentId alone, so changing just
// the label would have no effect on the copy.
void TfrmCopyTariffPlanOptions::SetParent(qint64 AId, const QString &AName)
{
    FParentId = AId;
    FParentName->setText(AName);
    UpdateControls();
}

// With several plans the box is disabled but keeps its tick, so testing the tick alone would give
// true. That is why FMulti and the mode are tested too.
bool TfrmCopyTariffPlanOptions::EditAllProperties() const
{
    return FMode != ctpmChangeParent && !FMulti && FEditAll->isChecked();
}

// Works out the state afresh from the mode, the boxes and the currency, so it can be called at any
// time and any number of times.
void TfrmCopyTariffPlanOptions::UpdateControls()
{
    FEditAll->setVisible(FMode != ctpmChangeParent);
    FEditAll->setEnabled(!FMulti);
    // The same condition as in EditAllProperties(); the two have to change together. When it
    // holds, the groups here are greyed out.
    const bool viaCard = FMode != ctpmChangeParent && !FMulti && FEditAll->isChecked();
    // Recalculation is open when the currency differs from the source or the user has ticked the
    // box to ignore that. With source "USD" and choice "USD" the group is closed until the box is
    // ticked; with "EUR" it is open at once.
    FRecalc->setEnabled(!viaCard && (FNoCurrencyCheck->isChecked() || FCurrency->currentData().toString() != FSourceCurrency));
    FSettings->setEnabled(!viaCard);
    FParentBox->setEnabled(!viaCard);
    FNoCurrencyCheck->setEnabled(!viaCard);
    FName->setEnabled(!FMulti);
    FNameLabel->setEnabled(!FMulti);
}

TCopyPlanOptions TfrmCopyTariffPlanOptions::Options() const
{
    // One name cannot serve several plans, so in multi mode the name goes out as a null string,
    // whatever the edit holds.
    TCopyPlanOptions o;
    o.Currency = FCurrency->currentData().toString();
    o.Name = FMulti ? QString() : FName->text().trimmed();
    // Without the recalculation the costs stay as they are, whatever the edits hold.
    if (FRecalc->isEnabled() || EditAllProperties()) {
        o.Multiplier = FMultiplier->text();
        o.Add = FAdd->text();
    }
    o.Precision = FPrecision->value();
    o.ParentId = FParentId;
    o.NoCurrencyCheck = FNoCurrencyCheck->isChecked();
    return o;
}

// ---- TfrmChangeTariffPlansCostOptions ---------------------------------------------------------

TfrmChangeTariffPlansCostOptions::TfrmChangeTariffPlansCostOptions(QWidget *AParent, qint64 AZoneGroupId)
    : QDialog(AParent)
{
    // UpdateControls() uses FOk, which exists only after the button row is made. The connections
    // and the first call therefore come at the very end.
    setObjectName(QStringLiteral("frmChangeTariffPlansCostOptions"));
    setWindowTitle(QStringLiteral("Опции изменения стоимости тарифных планов"));
    auto *v = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Пересчет стоимости"), this);
    auto *f = new QFormLayout(box);
    auto *pr = new QHBoxLayout;
    FPercent = new QLineEdit(QStringLiteral("0.0"), box);
    FPercent->setObjectName(QStringLiteral("edPercent"));
    FSign = new QComboBox(box);
    FSign->setObjectName(QStringLiteral("cbSign"));
    FSign->setToolTip(QStringLiteral("Повысить\\Понизить"));
    // The order of the entries matters: Options() passes the index as Sign, 0 to raise and 1 to
    // lower.
    FSign->addItems({QStringLiteral("Повысить"), QStringLiteral("Понизить")});
    pr->addWidget(FPercent, 1);
    pr->addWidget(FSign);
    f->addRow(QStringLiteral("Процент:"), pr);
    auto *mr = new QHBoxLayout;
    FByMultiplier = new QCheckBox(box);
    FByMultiplier->setObjectName(QStringLiteral("chbMultiplier"));
    FByMultiplier->setToolTip(QStringLiteral("По множителю"));
    FMultiplier = new QLineEdit(QStringLiteral("0.0"), box);
    FMultiplier->setObjectName(QStringLiteral("edMultiplier"));
    mr->addWidget(FByMultiplier);
    mr->addWidget(FMultiplier, 1);
    f->addRow(QStringLiteral("Множитель:"), mr);
    auto *ar = new QHBoxLayout;
    FByAdd = new QCheckBox(box);
    FByAdd->setObjectName(QStringLiteral("chbAdd"));
    FByAdd->setToolTip(QStringLiteral("Добавление смещения"));
    FAdd = new QLineEdit(QStringLiteral("0.0"), box);
    FAdd->setObjectName(QStringLiteral("edAdd"));
    ar->addWidget(FByAdd);
    ar->addWidget(FAdd, 1);
    f->addRow(QStringLiteral("Смещение:"), ar);
    auto *cr = new QHBoxLayout;
    FByCost = new QCheckBox(box);
    FByCost->setObjectName(QStringLiteral("chbCertainCost"));
    FByCost->setToolTip(QStringLiteral("Определенная стоимость"));
    FCost = new QLineEdit(QStringLiteral("0.0"), box);
    FCost->setObjectName(QStringLiteral("edCost"));
    cr->addWidget(FByCost);
    cr->addWidget(FCost, 1);
    f->addRow(QStringLiteral("Стоимость:"), cr);
    FPrecision = PrecisionSpin(box);
    auto *precisionLabel = new QLabel(QStringLiteral("Точность:"), box);
    precisionLabel->setToolTip(QStringLiteral("Точность результата"));
    f->addRow(precisionLabel, FPrecision);
    // Starts on WorkDate(), unlike the row dialog below, which starts on QDate::currentDate().
    FDate = Date(box, DateTimeToQDateTime(WorkDate()).date());
    FDate->setObjectName(QStringLiteral("edDate"));
    FDate->setToolTip(QStringLiteral("Дата нового тарифа"));
    auto *dateLabel = new QLabel(QStringLiteral("Дата:"), box);
    dateLabel->setToolTip(QStringLiteral("Дата нового тарифа"));
    f->addRow(dateLabel, FDate);
    v->addWidget(box);

    // The parent zones: chosen in the zone chooser of the scheme, their names in the memo.
    auto *zb = new QGroupBox(QStringLiteral("Родительские зоны"), this);
    auto *zv = new QHBoxLayout(zb);
    // The zones are read once and serve both SelectZones() and ChooseZones(). Without a connection
    // the list is empty and no zone can be selected.
    if (TbuDBConnection *db = CurrentDBConnection())
        FZoneChoices = TTariffPlanOps::Zones(db, AZoneGroupId);
    FMemo = new QPlainTextEdit(zb);
    FMemo->setObjectName(QStringLiteral("memParentZones"));
    FMemo->setReadOnly(true);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setMaximumHeight(64);
    auto *choose = new QToolButton(zb);
    choose->setObjectName(QStringLiteral("btnSelectZones"));
    choose->setText(QStringLiteral("..."));
    choose->setToolTip(QStringLiteral("Выбрать род. зоны"));
    auto *reset = new QToolButton(zb);
    reset->setObjectName(QStringLiteral("btnClearZones"));
    reset->setText(QStringLiteral("×"));
    reset->setToolTip(QStringLiteral("Сбросить род. зоны"));
    auto *zb2 = new QVBoxLayout;
    zb2->addWidget(choose);
    zb2->addWidget(reset);
    zb2->addStretch(1);
    zv->addWidget(FMemo, 1);
    zv->addLayout(zb2);
    v->addWidget(zb);
    auto *buttons = OkCancel(this, v);
    FOk = buttons->button(QDialogButtonBox::Ok);

    connect(FByCost, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(FByMultiplier, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(FByAdd, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // OK depends on the typed numbers as well as on the boxes, so each change of text has to
    // recheck it.
    for (QLineEdit *e : {FPercent, FAdd, FCost, FMultiplier})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(choose, &QToolButton::clicked, this, [this] { ChooseZones(); });
    // An empty list clears the ids and the memo in one step.
    connect(reset, &QToolButton::clicked, this, [this] { SelectZones({}); });
    UpdateControls();
    resize(420, 520);
}

void TfrmChangeTariffPlansCostOptions::UpdateControls()
{
    // A certain cost and a multiplier exclude each other: ticking one locks the box of the other
    // until it is unticked. The percent is the way that applies when neither is ticked.
    const bool cost = FByCost->isChecked(), mult = FByMultiplier->isChecked();
    FByCost->setEnabled(!mult);
    FByMultiplier->setEnabled(!cost);
    FPercent->setEnabled(!cost && !mult);
    FSign->setEnabled(!cost && !mult);
    // The offset goes with a percent or a multiplier but not with a certain cost. Its tick is kept
    // while it is locked, so it applies again once the certain cost is unticked.
    FByAdd->setEnabled(!cost);
    FAdd->setEnabled(!cost && FByAdd->isChecked());
    FMultiplier->setEnabled(!cost && mult);
    FCost->setEnabled(cost);
    // Has to stay last, because it reads the enabled states set above. A percent of "0.0" alone
    // leaves OK closed and "5" opens it. A certain cost opens OK even at zero, since accept() asks
    // about that case.
    FOk->setEnabled(FCost->isEnabled() || (FPercent->isEnabled() && NonZero(FPercent->text()))
                    || (FMultiplier->isEnabled() && NonZero(FMultiplier->text()))
                    || (FAdd->isEnabled() && NonZero(FAdd->text())));
}

// An empty list means that no zone was chosen; accept() has the user confirm that the change then
// covers all tariffs of the plans.
QList<qint64> TfrmChangeTariffPlansCostOptions::SelectedZones() const
{
    return FSelected;
}

// Only zones of the scheme are taken; the memo names them in the scheme's order.
void TfrmChangeTariffPlansCostOptions::SelectZones(const QList<qint64> &Ids)
{
    // Replaces the former selection instead of adding to it. With scheme zones 7, 3, 9 the call
    // {9, 7, 50} selects 7 and 9: the scheme gives the order and the unknown 50 drops out.
    FSelected.clear();
    QStringList names;
    for (const TPlanChoice &z : FZoneChoices)
        if (Ids.contains(z.Value.toLongLong())) {
            FSelected << z.Value.toLongLong();
            names << z.Name;
        }
    FMemo->setPlainText(names.join(QStringLiteral(", ")));
}

// The zones of the scheme with check boxes; OK takes the checked ones.
void TfrmChangeTariffPlansCostOptions::ChooseZones()
{
    // The chooser lives on the stack and owns the list, so the ticks have to be read before this
    // method returns.
    QDialog chooser(this);
    chooser.setObjectName(QStringLiteral("frmSelectZones"));
    chooser.setWindowTitle(QStringLiteral("Родительские зоны"));
    auto *v = new QVBoxLayout(&chooser);
    auto *list = new QListWidget(&chooser);
    list->setObjectName(QStringLiteral("lstZones"));
    for (const TPlanChoice &z : FZoneChoices) {
        auto *item = new QListWidgetItem(z.Name, list);
        // The id travels with the item, so zones with equal names are still told apart.
        item->setData(Qt::UserRole, z.Value.toLongLong());
        item->setCheckState(FSelected.contains(z.Value.toLongLong()) ? Qt::Checked : Qt::Unchecked);
    }
    v->addWidget(list);
    OkCancel(&chooser, v);
    chooser.resize(360, 420);
    // The hook has to run before exec(), which does not return until the chooser is closed.
    if (OnChooseZones)
        OnChooseZones(&chooser);
    // Cancel keeps the earlier selection and memo.
    if (chooser.exec() != QDialog::Accepted)
        return;
    // The ids go through SelectZones(), which keeps FSelected and the memo in step.
    QList<qint64> ids;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            ids << list->item(i)->data(Qt::UserRole).toLongLong();
    SelectZones(ids);
}

TChangeCostOptions TfrmChangeTariffPlansCostOptions::Options() const
{
    // A disabled input is not given: the database leaves that step out.
    TChangeCostOptions o;
    // With the multiplier ticked and "1.1" typed, only Multiplier is filled: Percent, Add and
    // CertainCost go out as null strings. The zones are not part of the result; the caller takes
    // them from SelectedZones().
    o.Percent = FPercent->isEnabled() ? FPercent->text() : QString();
    o.Sign = FSign->currentIndex();
    o.Multiplier = FMultiplier->isEnabled() ? FMultiplier->text() : QString();
    o.Add = FAdd->isEnabled() ? FAdd->text() : QString();
    o.CertainCost = FCost->isEnabled() ? FCost->text() : QString();
    o.Date = FDate->date();
    o.Precision = FPrecision->value();
    return o;
}

// Asks up to two questions in turn. Refusing either one ends the dialog as cancelled; it does not
// lead back to the inputs.
void TfrmChangeTariffPlansCostOptions::accept()
{
    if (SelectedZones().isEmpty()
        && !Ask(Confirm, this, QStringLiteral("Вы не выбрали ни одной родительской зоны, изменение стоимости будет "
                                              "произведено для всех тарифов выбранных тарифных планов. Продолжить?"))) {
        QDialog::reject();
        return;
    }
    // Applies to the certain cost alone, which is the input that opens OK even when it holds zero.
    if (FCost->isEnabled() && !NonZero(FCost->text())
        && !Ask(Confirm, this, QStringLiteral("Для выбранных тарифов будет установлена нулевая стоимость. Продолжить?"))) {
        QDialog::reject();
        return;
    }
    QDialog::accept();
}

// ---- TfrmTariffTablesOperParams ---------------------------------------------------------------

TfrmTariffTablesOperParams::TfrmTariffTablesOperParams(QWidget *AParent, const QList<qint64> &ARows,
                                                       const TTariffPlanData &APlan, bool AInHost)
    : QDialog(AParent), FRows(ARows), FInHost(AInHost)
{
    // Each property has its own box, and they all start unticked, so a row property is changed
    // only on request. APlan serves just the currency and unit labels and is not kept.
    setObjectName(QStringLiteral("frmTariffTablesOperParams"));
    setWindowTitle(QStringLiteral("Групповое изменение таблиц тарификации"));
    auto *v = new QVBoxLayout(this);
    auto *period = new QGroupBox(QStringLiteral("Период"), this);
    auto *pf = new QFormLayout(period);
    auto *sr = new QHBoxLayout;
    FStart = Date(period, QDate::currentDate());
    FSetStart = new QCheckBox(QStringLiteral("Изменить"), period);
    FSetStart->setToolTip(QStringLiteral("Изменить дату с"));
    sr->addWidget(FStart, 1);
    sr->addWidget(FSetStart);
    pf->addRow(QStringLiteral("c"), sr);
    auto *er = new QHBoxLayout;
    FEnd = Date(period, QDate::currentDate().addYears(1));
    FOpenEnd = new QCheckBox(QStringLiteral("без конца"), period);
    FSetEnd = new QCheckBox(QStringLiteral("Изменить"), period);
    FSetEnd->setToolTip(QStringLiteral("Изменить дату до"));
    er->addWidget(FEnd, 1);
    er->addWidget(FOpenEnd);
    er->addWidget(FSetEnd);
    pf->addRow(QStringLiteral("по"), er);
    v->addWidget(period);

    auto *cf = new QHBoxLayout;
    cf->addWidget(new QLabel(QStringLiteral("Стоимость"), this));
    FCost = new QLineEdit(this);
    FCost->setObjectName(QStringLiteral("edCost"));
    cf->addWidget(FCost, 1);
    cf->addWidget(new QLabel(APlan.Currency, this));
    // The text only explains the cost field. Class "T" with a quantity of 60 reads "(за 60 сек.)",
    // class "I" with 1024 reads "(за 1024 Кбайт)", and other classes show "?".
    const QString unit = APlan.ServiceClass == QLatin1String("I")   ? QStringLiteral("(за %1 Кбайт)").arg(APlan.UnitsQty)
                         : APlan.ServiceClass == QLatin1String("T") ? QStringLiteral("(за %1 сек.)").arg(APlan.UnitsQty)
                                                                    : QStringLiteral("?");
    cf->addWidget(new QLabel(unit, this));
    FSetCost = new QCheckBox(QStringLiteral("Изменить"), this);
    FSetCost->setToolTip(QStringLiteral("Изменить стоимость"));
    cf->addWidget(FSetCost);
    v->addLayout(cf);

    auto *mf = new QHBoxLayout;
    mf->addWidget(new QLabel(QStringLiteral("Индивидуальные коды:"), this));
    FMasks = new QLineEdit(this);
    FMasks->setObjectName(QStringLiteral("edMasks"));
    mf->addWidget(FMasks, 1);
    v->addLayout(mf);
    auto *mb = new QHBoxLayout;
    FSetMasks = new QCheckBox(QStringLiteral("Изменить"), this);
    FSetMasks->setToolTip(QStringLiteral("Изменить индивидуальные коды "));
    FReplace = new QCheckBox(QStringLiteral("Удалить прежние"), this);
    FReplace->setToolTip(QStringLiteral("Очистить индивидуальные коды перед добавлением новых "));
    mb->addStretch(1);
    mb->addWidget(FSetMasks);
    mb->addWidget(FReplace);
    v->addLayout(mb);
    FError = ErrorLine(this);
    v->addWidget(FError);
    OkCancel(this, v);
    // FReplace is left out because no other control depends on it.
    for (QCheckBox *c : {FSetStart, FSetEnd, FSetCost, FSetMasks, FOpenEnd})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    UpdateControls();
    resize(520, 300);
}

// The end date takes two conditions: its change box is ticked and the open end is not. "c" and
// "по" are otherwise independent of each other.
void TfrmTariffTablesOperParams::UpdateControls()
{
    FStart->setEnabled(FSetStart->isChecked());
    FEnd->setEnabled(FSetEnd->isChecked() && !FOpenEnd->isChecked());
    FOpenEnd->setEnabled(FSetEnd->isChecked());
    FCost->setEnabled(FSetCost->isChecked());
    FMasks->setEnabled(FSetMasks->isChecked());
    FReplace->setEnabled(FSetMasks->isChecked());
}

void TfrmTariffTablesOperParams::accept()
{
    // The dialog stays open after a failure, so the message and the count of the last attempt are
    // cleared before a new one.
    FError->clear();
    FSuccess = 0;
    TChangeRowsOptions o;
    // Values are copied even from disabled inputs; the Set flag next to each one tells whether it
    // was asked for.
    o.SetStart = FSetStart->isChecked();
    o.Start = FStart->date();
    o.SetEnd = FSetEnd->isChecked();
    // A null QDate stands for a period without end.
    o.End = FOpenEnd->isChecked() ? QDate() : FEnd->date();
    o.SetCost = FSetCost->isChecked();
    o.Cost = FCost->text();
    o.SetMasks = FSetMasks->isChecked();
    o.Masks = FMasks->text();
    o.ReplaceMasks = FReplace->isChecked();
    // On an error the text is shown and the inputs stay, so the user can correct them and press OK
    // again.
    try {
        FSuccess = TTariffPlanOps::ChangeRows(CurrentDBConnection(), FRows, o, FInHost);
    } catch (const std::exception &e) {
        FError->setText(ErrorText(e));
        return;
    }
    QDialog::accept();
}

// ---- TfrmCopyToTariffPlan -----------------------------------------------------------------------

TfrmCopyToTariffPlan::TfrmCopyToTariffPlan(QWidget *AParent, const QList<qint64> &ARows, const TTariffPlanData &APlan,
                                           bool AInHost)
    : QDialog(AParent), FRows(ARows), FInHost(AInHost)
{
    setObjectName(QStringLiteral("frmCopyToTariffPlan"));
    setWindowTitle(QStringLiteral("Копирование таблицы тарификации"));
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Выберите тарифный план в который будет производиться копирование"), this));
    FPlans = new QComboBox(this);
    FPlans->setObjectName(QStringLiteral("cbTariffPlan"));
    // Must stay the first entry: the handler below recognises the current plan by index 0, and its
    // empty data turns into plan id 0 in accept().
    FPlans->addItem(QStringLiteral("Текущий тарифный план"), QString());
    FZonePanel = new QWidget(this);
    auto *zf = new QFormLayout(FZonePanel);
    zf->setContentsMargins(0, 0, 0, 0);
    FZones = new QComboBox(FZonePanel);
    FZones->setObjectName(QStringLiteral("cbZone"));
    zf->addRow(QStringLiteral("Выберите зону:"), FZones);
    // Without a connection only the first entry is left and there are no zones, so OK ends in the
    // request to choose a plan.
    if (TbuDBConnection *db = CurrentDBConnection()) {
        for (const TPlanChoice &p : TTariffPlanOps::SiblingPlans(db, APlan.Id))
            FPlans->addItem(p.Name, p.Value);
        for (const TPlanChoice &z : TTariffPlanOps::Zones(db, APlan.ZoneGroupId))
            FZones->addItem(z.Name, z.Value);
    }
    v->addWidget(FPlans);
    v->addWidget(FZonePanel);
    FResult = ErrorLine(this);
    FResult->setObjectName(QStringLiteral("lblResult"));
    v->addWidget(FResult);
    v->addStretch(1);
    OkCancel(this, v);
    // A zone is needed only for a copy within the current plan. No first call is required, because
    // the combo starts at index 0, where the panel is visible.
    connect(FPlans, &QComboBox::currentIndexChanged, this, [this](int I) { FZonePanel->setVisible(I == 0); });
    resize(460, 220);
}

void TfrmCopyToTariffPlan::accept()
{
    // The second OK closes after the skipped rows were shown.
    if (FShown) {
        // The rows were already copied by the first OK, so this one must not copy again. The
        // result is accepted if at least one row got a new id and rejected if none did.
        bool any = false;
        for (const TRowCopyResult &r : FResults)
            any = any || r.NewId > 0;
        any ? QDialog::accept() : QDialog::reject();
        return;
    }
    // Exactly one target is passed on. Plan "15" gives plan 15 and zone 0, even if a zone is still
    // chosen in the hidden panel; the current plan with zone "7" gives plan 0 and zone 7.
    const qint64 plan = FPlans->currentData().toString().toLongLong();
    const qint64 zone = plan > 0 ? 0 : FZones->currentData().toString().toLongLong();
    if (plan == 0 && zone == 0) {
        FResult->setText(QStringLiteral("Выберите тарифный план"));
        return;
    }
    try {
        FResults = TTariffPlanOps::CopyRows(CurrentDBConnection(), FRows, plan, zone, FInHost);
    } catch (const std::exception &e) {
        FResult->setText(ErrorText(e));
        return;
    }
    // A row counts as copied when it has a new id. Notes are gathered separately, so a copied row
    // may have one as well.
    int copied = 0;
    QStringList notes;
    for (const TRowCopyResult &r : FResults) {
        if (r.NewId > 0)
            ++copied;
        if (!r.Note.isEmpty())
            notes << QStringLiteral("#%1: %2").arg(r.SourceId).arg(r.Note);
    }
    // With no notes there is nothing to read, so the dialog closes at once.
    if (notes.isEmpty()) {
        QDialog::accept();
        return;
    }
    // The copy is done, so the target lists are locked and the next OK only closes. For 3 new ids
    // among 5 rows the text starts with "Скопировано 3 из 5." and the notes follow, one to a line.
    FShown = true;
    FPlans->setEnabled(false);
    FZones->setEnabled(false);
    FResult->setText(QStringLiteral("Скопировано %1 из %2.\n").arg(copied).arg(FResults.size()) + notes.join(QLatin1Char('\n')));
}
