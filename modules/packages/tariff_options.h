#pragma once
// Tariff options: tariff packages attached to single resources for a period
// (client_wire_opt_packages). The options of one resource with the dialog that edits one of
// them; the resources of a service group that carry one option; and the options in use in a
// service group with those resources below. The frames write at once; with AutoCommit off (a
// card hosts them) they leave the commit to the card's transaction.

#include "packages/data/tariff_option_routines.h"
#include "ui/data_frame.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QToolBar;
class QTreeWidget;

// The dialog "Тарифная опция для ресурса": the option and its period. A new link (Orig with no
// package) is attached through bvx_tariff_opt.add_tariff_opt; an existing one is updated. OK
// keeps the dialog open when the database refuses.
class TfrmClientWirePackOption : public QDialog
{
    Q_OBJECT
public:
    TfrmClientWirePackOption(QWidget *AOwner, const TWireOption &ARecord);

    TWireOption Record() const { return FRecord; }
    bool IsNew() const { return FOrig.TariffPackageId == 0; }
    // Writes the dialog's values (in a savepoint inside an open transaction); raises when the
    // database refuses.
    void Save();
    void accept() override;

    QComboBox *edOptionName = nullptr;
    QLabel *lblOptionName = nullptr;
    QDateEdit *edBeginDt = nullptr, *edEndDt = nullptr;
    QLabel *lblError = nullptr;

private:
    TWireOption FOrig, FRecord;
};

class TframeClientWirePackOptions : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeClientWirePackOptions(QObject *AOwner = nullptr);

    void SetWireID(qint64 AWireID) { FWireID = AWireID; }
    qint64 WireID() const { return FWireID; }
    void SetAutoCommit(bool V) { FAutoCommit = V; }
    const QList<TWireOption> &Options() const { return FRows; }
    int CurrentRow() const;
    void SetCurrentRow(int Row);

    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr;
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    // The current row deleted in the database (no question).
    void DeleteCurrent();
    void Reload();

    QTreeWidget *vstData = nullptr;
    QToolBar *tbData = nullptr;

protected:
    void DoLoadData() override;
    void DoRefresh() override { Reload(); }

private:
    void Show();
    void UpdateActions();
    qint64 FWireID = 0;
    bool FAutoCommit = true;
    QList<TWireOption> FRows;
};

class TframePackOptionClientWires : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframePackOptionClientWires(QObject *AOwner = nullptr);

    void SetServiceGroup(qint64 AServiceGroupID) { FServiceGroupID = AServiceGroupID; }
    void SetPackOption(qint64 ATariffPackageID) { FTariffPackageID = ATariffPackageID; }
    qint64 ServiceGroupID() const { return FServiceGroupID; }
    qint64 TariffPackageID() const { return FTariffPackageID; }
    void SetAutoCommit(bool V) { FAutoCommit = V; }
    bool Allow(TAllowVerb Verb) override;
    const QList<TWireOption> &Rows() const { return FRows; }
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &Rows);
    void Reload();

    QAction *acNew = nullptr, *acDelete = nullptr;
    void acNewExecute();
    void acDeleteExecute();
    // The option from Begin (empty: the routine's default) to End on every listed resource, in
    // order; the first refusal rolls all back and raises.
    void AddToWires(const QList<qint64> &WireIds, const QDate &Begin, const QDate &End);
    // The selected rows deleted in one batch (no question).
    void DeleteSelected();
    void UpdateActions();

    QTreeWidget *vstData = nullptr;
    QToolBar *tbData = nullptr;

protected:
    void DoLoadData() override { Reload(); }
    void DoRefresh() override { Reload(); }

private:
    qint64 FServiceGroupID = 0;
    qint64 FTariffPackageID = 0;
    bool FAutoCommit = true;
    QList<TWireOption> FRows;
};

class TframeSGPackOptions : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeSGPackOptions(QObject *AOwner = nullptr);

    void SetServiceGroupID(qint64 AServiceGroupID) { FServiceGroupID = AServiceGroupID; }
    qint64 ServiceGroupID() const { return FServiceGroupID; }
    void SetAutoCommit(bool V);
    // The options listed: package id, group path, name.
    using TOption = TTariffOptionPackage;
    const QList<TOption> &Options() const { return FRows; }
    int CurrentRow() const;
    void SetCurrentRow(int Row);
    void Reload();

    QAction *acNew = nullptr, *acDelete = nullptr;
    void acNewExecute();
    void acDeleteExecute();
    // A listed option becomes current; another one is read and listed locally.
    void AddOption(qint64 TariffPackageId);
    // The current option removed from every resource of the group (no question).
    void DeleteCurrent();

    QTreeWidget *vstData = nullptr;
    QToolBar *tbData = nullptr;
    QWidget *dckpnlWires = nullptr;
    TframePackOptionClientWires *framePackOptionClientWires = nullptr;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override { Reload(); }

private:
    void Show();
    void RowChanged();
    qint64 FServiceGroupID = 0;
    bool FAutoCommit = true;
    QList<TOption> FRows;
};

void RegisterTariffOptionsClasses();
