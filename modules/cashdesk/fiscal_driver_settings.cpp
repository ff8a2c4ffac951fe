/*
 * Builds and runs the modal dialog that edits the connection settings of an emulated register and
 * shows its slip layout tables. The constructor reads port, speed index and time-out from the
 * driver into the editors, and accept() writes them back to the driver and to the local settings,
 * so Cancel leaves those three as they were. ShowTable() sets the values the driver holds beside
 * those of a freshly built wrapper, and CheckConnection() puts the register's answer into a label.
 * The driver is borrowed and must outlive the dialog. ShowFiscalDriverProperties() is the way in
 * and picks this dialog or the driver's own by the driver's runtime type.
 */
#include "cashdesk/fiscal_driver_settings.h"

#include "cashdesk/data/cash_desk_driver.h"
#include "fiscal/fiscal_emulator.h"
#include "fiscal/fiscal_wrapper.h"

#include "base/global_config.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The layout tables as the program writes them, by the name the dialog offers.
const QList<QPair<QString, void (*)(TFields &)>> &LayoutTables()
{
    // The position here is the index of cmbTable, and ShowTable() uses it to pick from its own
    // array, so both lists must keep one order: index 3 is "Конфигурация ПД" here and
    // SlipConfigure there.
    static const QList<QPair<QString, void (*)(TFields &)>> tables{
        {QStringLiteral("Открытие ПД"), FillSlipOpen},
        {QStringLiteral("Регистрация"), FillSlipRegistration},
        {QStringLiteral("Закрытие ПД"), FillSlipClose},
        {QStringLiteral("Конфигурация ПД"), FillSlipConfigure},
        {QStringLiteral("Начисление и скидка"), FillSlipChargeDiscount}};
    return tables;
}

} // namespace

// The position in this list is what gets stored, not the speed: 9600 is saved as 2 and 115200 as
// 6. Inserting or reordering entries would change the meaning of settings already saved.
QStringList FiscalBaudRates()
{
    return {QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
}

TfrmFiscalDriverSettings::TfrmFiscalDriverSettings(TFiscalEmulator *ADriver, QWidget *AParent)
    : QDialog(AParent), FDriver(ADriver)
{
    setObjectName(QStringLiteral("frmFiscalDriverSettings"));
    setWindowTitle(QStringLiteral("Свойства устройства"));
    auto *V = new QVBoxLayout(this);
    auto *F = new QFormLayout;
    edComNumber = new QSpinBox(this);
    edComNumber->setObjectName(QStringLiteral("edComNumber"));
    edComNumber->setRange(1, 256);
    edComNumber->setPrefix(QStringLiteral("COM"));
    cmbBaudRate = new QComboBox(this);
    cmbBaudRate->setObjectName(QStringLiteral("cmbBaudRate"));
    cmbBaudRate->addItems(FiscalBaudRates());
    edTimeout = new QSpinBox(this);
    edTimeout->setObjectName(QStringLiteral("edTimeout"));
    edTimeout->setRange(1, 60000);
    edTimeout->setSuffix(QStringLiteral(" мс"));
    edJournal = new QLineEdit(this);
    edJournal->setObjectName(QStringLiteral("edJournal"));
    edJournal->setReadOnly(true);
    edJournal->setText(CashDeskJournalFile());
    // Keeps the start of a long path in view instead of its end.
    edJournal->setCursorPosition(0);
    F->addRow(QStringLiteral("Порт:"), edComNumber);
    F->addRow(QStringLiteral("Скорость:"), cmbBaudRate);
    F->addRow(QStringLiteral("Таймаут:"), edTimeout);
    F->addRow(QStringLiteral("Журнал эмулятора:"), edJournal);
    V->addLayout(F);
    auto *Check = new QHBoxLayout;
    btnCheck = new QPushButton(QStringLiteral("Проверка связи"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    lblCheck = new QLabel(this);
    lblCheck->setObjectName(QStringLiteral("lblCheck"));
    // The text comes from the driver or an exception, so it is shown literally even if it looks
    // like markup.
    lblCheck->setTextFormat(Qt::PlainText);
    Check->addWidget(btnCheck);
    Check->addWidget(lblCheck, 1);
    V->addLayout(Check);
    auto *Tables = new QGroupBox(QStringLiteral("Таблицы подкладного документа"), this);
    auto *TV = new QVBoxLayout(Tables);
    cmbTable = new QComboBox(Tables);
    cmbTable->setObjectName(QStringLiteral("cmbTable"));
    // Filled before currentIndexChanged is connected: the first item moves the index from -1 to 0,
    // and ShowTable() would then run while tblFields is still null. The constructor calls it once
    // at its end instead.
    for (const auto &T : LayoutTables())
        cmbTable->addItem(T.first);
    tblFields = new QTableWidget(0, 4, Tables);
    tblFields->setObjectName(QStringLiteral("tblFields"));
    tblFields->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение в ФР"), QStringLiteral("Значение программы"),
                                          QStringLiteral("Диапазон")});
    tblFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblFields->verticalHeader()->hide();
    tblFields->setWordWrap(false);
    tblFields->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call for all columns, which would otherwise overwrite the stretch of the
    // caption column.
    tblFields->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    TV->addWidget(cmbTable);
    TV->addWidget(tblFields, 1);
    V->addWidget(Tables, 1);
    connect(cmbTable, &QComboBox::currentIndexChanged, this, &TfrmFiscalDriverSettings::ShowTable);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    V->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnCheck, &QPushButton::clicked, this, &TfrmFiscalDriverSettings::CheckConnection);

    // A value that is absent or not a number converts to 0 and is shown as 1, the lowest port the
    // editor takes.
    edComNumber->setValue(qMax(1, FDriver->Get(QStringLiteral("ComNumber")).toInt()));
    // An index outside the list is pulled to its nearest end: -1 selects 2400, 9 selects 115200.
    cmbBaudRate->setCurrentIndex(qBound(0, FDriver->Get(QStringLiteral("BaudRate")).toInt(), int(FiscalBaudRates().size()) - 1));
    edTimeout->setValue(qMax(1, FDriver->Get(QStringLiteral("Timeout")).toInt()));
    ShowTable();
    resize(720, 560);
}

void TfrmFiscalDriverSettings::ShowTable()
{
    const int K = cmbTable->currentIndex();
    // The index is -1 when nothing is selected.
    if (K < 0 || K >= LayoutTables().size())
        return;
    // The program's values are its defaults with the offsets raised, as the wrapper writes them.
    TDriver Wrapper(FDriver, CashDeskPasswords());
    // Same order as LayoutTables(). The pointers lead into Wrapper, so it has to live until the
    // rows are filled.
    TFields *Own[] = {&Wrapper.SlipOpen, &Wrapper.SlipRegistration, &Wrapper.SlipClose, &Wrapper.SlipConfigure, &Wrapper.SlipCharge};
    const TFields &T = *Own[K];
    // The line intervals travel as one text, one character per interval.
    const QString Intervals = FDriver->Get(QStringLiteral("SlipStringIntervals")).toString();
    tblFields->setRowCount(T.Count());
    // Counts interval rows only, apart from I, since other fields may stand between them. The
    // third such row reads character 2, and a character with code 24 shows as "24"; when the text
    // is shorter, the cell stays blank.
    int Interval = 0;
    for (int I = 0; I < T.Count(); ++I) {
        const TField &F = T.Fields(I);
        QString Held;
        if (F.PropertyName == QLatin1String("SlipStringIntervals")) {
            if (Interval < Intervals.size())
                Held = QString::number(Intervals.at(Interval).unicode());
            ++Interval;
        } else {
            Held = FDriver->Get(F.PropertyName).toString();
        }
        const QStringList Cells{F.Caption, Held, F.AsString(), QStringLiteral("%1..%2").arg(F.MinValue).arg(F.MaxValue)};
        for (int C = 0; C < Cells.size(); ++C) {
            auto *It = new QTableWidgetItem(Cells[C]);
            // The caption's tooltip gives the driver's property name; the other cells repeat their
            // text, which may be cut off.
            It->setToolTip(C == 0 ? F.PropertyName : Cells[C]);
            if (C > 0)
                It->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            tblFields->setItem(I, C, It);
        }
    }
}

// A zero result shows the device's description, any other the code with the driver's explanation.
// A standard exception also ends up in the label, so a failed check leaves the dialog open and
// usable.
void TfrmFiscalDriverSettings::CheckConnection()
{
    try {
        FDriver->Set(QStringLiteral("Password"), CashDeskPasswords().Operator);
        const int R = FDriver->Call(QStringLiteral("GetDeviceMetrics"));
        // The description goes in last, so a percent sign followed by a digit inside it is not
        // taken for a placeholder.
        lblCheck->setText(R == 0 ? FDriver->Get(QStringLiteral("UDescription")).toString()
                                 : QStringLiteral("(%1) %2").arg(R).arg(
                                       FDriver->Get(QStringLiteral("ResultCodeDescription")).toString()));
    } catch (const std::exception &E) {
        lblCheck->setText(QString::fromUtf8(E.what()));
    }
}

// Runs on OK. The speed is passed as its index in FiscalBaudRates(), the form in which the
// constructor reads it back.
void TfrmFiscalDriverSettings::accept()
{
    FDriver->Set(QStringLiteral("ComNumber"), edComNumber->value());
    FDriver->Set(QStringLiteral("BaudRate"), cmbBaudRate->currentIndex());
    FDriver->Set(QStringLiteral("Timeout"), edTimeout->value());
    SaveCashDeskConnection(edComNumber->value(), cmbBaudRate->currentIndex(), edTimeout->value());
    QDialog::accept();
}

// Does nothing without a driver. For the emulator it returns once the dialog is closed.
void ShowFiscalDriverProperties(QWidget *AParent, IFiscalDriver *ADriver)
{
    if (!ADriver)
        return;
    if (auto *Emu = dynamic_cast<TFiscalEmulator *>(ADriver)) {
        TfrmFiscalDriverSettings D(Emu, AParent);
        D.exec();
        return;
    }
    ADriver->ShowProperties();
}
