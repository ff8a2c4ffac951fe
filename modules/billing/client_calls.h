#pragma once
// The rated usage records of a client's services over a period, one window per service class,
// from which a record goes to the tariff calculator with its measured value. A second request
// for the same class brings its window forward with the new services.

#include "billing/data/client_call_routines.h"

#include <QWidget>

class QAction;
class QDateEdit;
class QTreeWidget;
class TfrmTariffCalc;

class TframeClientCalls : public QWidget
{
    Q_OBJECT
public:
    TframeClientCalls(QWidget *Parent, const QString &AServiceClass);

    QString ServiceClass() const { return FClass; }
    const QList<qint64> &ServiceIds() const { return FIds; }
    void SetServices(const QList<qint64> &AIds);
    QDateEdit *FromEdit() const { return FFrom; }
    QDateEdit *ToEdit() const { return FTo; }
    QTreeWidget *Grid() const { return FGrid; }
    const QList<TClientCall> &Rows() const { return FRows; }
    QAction *acTarifCalc = nullptr, *acRefresh = nullptr;
    void Refresh();
    // The current record in the calculator; the window is the caller's to show.
    TfrmTariffCalc *OpenCalculator();

private:
    QString FClass;
    QList<qint64> FIds;
    QDateEdit *FFrom = nullptr, *FTo = nullptr;
    QTreeWidget *FGrid = nullptr;
    QList<TClientCall> FRows;
};

// The window of the class (made or brought forward) with the services; none for an empty list.
TframeClientCalls *ShowClientCalls(QWidget *AOwner, const QString &AServiceClass, const QList<qint64> &AServiceIds);
// Makes the window known by its class name and sets the services pane's hook, so that the pane
// offers and opens it.
void RegisterClientCallsClasses();
