#pragma once
// "Номиналы карт": the list of PIN card nominals with their card, created, changed and deleted
// by those allowed on wire_nominals. The PIN generation frame opens it beside its nominal.

#include "prepaid/data/pin_nominals.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TbuDBConnection;

// One nominal's card: OK stores it (the window stays open on a refusal).
class TfrmPinNominal : public QDialog
{
    Q_OBJECT
public:
    TfrmPinNominal(QWidget *Parent, TbuDBConnection *ADB, const TPinNominal &ANominal);
    void accept() override;
    const TPinNominal &Nominal() const { return FNominal; }

    QLineEdit *edName = nullptr, *edQtyUnits = nullptr, *edExpiredQty = nullptr, *edPinLength = nullptr,
              *edCardNumberFmt = nullptr;
    QComboBox *cbWireType = nullptr, *cbCurrency = nullptr, *cbExpiredPeriod = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    TPinNominal FNominal;
};

class TfrmPinNominals : public QDialog
{
    Q_OBJECT
public:
    TfrmPinNominals(QWidget *Parent, TbuDBConnection *ADB);
    void Reload(qint64 ACurrentId = 0);
    // Opens the card of a nominal; true when it was stored. Default: the card, modal.
    std::function<bool(QWidget *Owner, TPinNominal &Nominal)> EditNominal;

    QTableWidget *grdNominals = nullptr;
    QPushButton *btnCreate = nullptr, *btnEdit = nullptr, *btnDelete = nullptr;
    QList<TPinNominal> Nominals;

private:
    void Edit(bool ANew);
    void Delete();
    void UpdateButtons();
    TbuDBConnection *FDB = nullptr;
};
