#include "cashdesk/fiscal_driver_settings.h"

#include "cashdesk/data/cash_desk_driver.h"
#include "fiscal/fiscal_emulator.h"

#include "base/global_config.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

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
    lblCheck->setTextFormat(Qt::PlainText);
    Check->addWidget(btnCheck);
    Check->addWidget(lblCheck, 1);
    V->addLayout(Check);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    V->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnCheck, &QPushButton::clicked, this, &TfrmFiscalDriverSettings::CheckConnection);

    edComNumber->setValue(qMax(1, FDriver->Get(QStringLiteral("ComNumber")).toInt()));
    cmbBaudRate->setCurrentIndex(qBound(0, FDriver->Get(QStringLiteral("BaudRate")).toInt(), int(FiscalBaudRates().size()) - 1));
    edTimeout->setValue(qMax(1, FDriver->Get(QStringLiteral("Timeout")).toInt()));
    resize(440, sizeHint().height());
}

void TfrmFiscalDriverSettings::CheckConnection()
{
    try {
        FDriver->Set(QStringLiteral("Password"), CashDeskPasswords().Operator);
        const int R = FDriver->Call(QStringLiteral("GetDeviceMetrics"));
        lblCheck->setText(R == 0 ? FDriver->Get(QStringLiteral("UDescription")).toString()
                                 : QStringLiteral("(%1) %2").arg(R).arg(
                                       FDriver->Get(QStringLiteral("ResultCodeDescription")).toString()));
    } catch (const std::exception &E) {
        lblCheck->setText(QString::fromUtf8(E.what()));
    }
}

void TfrmFiscalDriverSettings::accept()
{
    FDriver->Set(QStringLiteral("ComNumber"), edComNumber->value());
    FDriver->Set(QStringLiteral("BaudRate"), cmbBaudRate->currentIndex());
    FDriver->Set(QStringLiteral("Timeout"), edTimeout->value());
    SaveCashDeskConnection(edComNumber->value(), cmbBaudRate->currentIndex(), edTimeout->value());
    QDialog::accept();
}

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
