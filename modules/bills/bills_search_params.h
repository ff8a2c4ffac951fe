#pragma once
// The search panel of the document list (TframeBillsSearchParams): the period and its date mode,
// client group, known buildings, classifiers, clients, operator, group of documents, document
// types, company branch, number, states and the two entry conditions. Params() hands the choice
// to the search; a refresh of the lookups keeps what still exists.

#include "bills/data/bill_search.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QToolButton;
class TswTBPeriod;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TframeBillsSearchParams : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBillsSearchParams(QWidget *Parent = nullptr);
    ~TframeBillsSearchParams() override;

    // Reloads every lookup, keeping the choices that still exist.
    void Refresh();
    // Clears the choice; the period and the date mode only with AResetPeriod.
    void ResetFilter(bool AResetPeriod);
    TBillSearch::TParams Params() const;
    // The codes of the states the search excludes (explicitly unchecked).
    QStringList UncheckedStateCodes() const;
    void SetClientIDs(const QList<qint64> &AIds);
    QList<qint64> ClientIDs() const { return FClientIDs; }
    // The stored date mode (taken modulo the number of modes) and period of the frame's section.
    void LoadState();
    void SaveState() const;

    // The client chooser (the ids chosen, or nothing on Cancel); tests replace it.
    std::function<bool(QList<qint64> &AIds)> ChooseClients;

    QDateEdit *edDate1 = nullptr, *edDate2 = nullptr;
    QToolButton *btnPeriod = nullptr;
    // The period over the two dates with its presets; kept between runs.
    TswTBPeriod *Period() const { return FswPeriod.get(); }
    QComboBox *cbDatesMode = nullptr, *cbClientGroup = nullptr, *cbOperator = nullptr, *cbBillGroup = nullptr,
              *cbCompanyInfo = nullptr;
    QListWidget *lstKnownBuildings = nullptr, *lstClassifiers = nullptr, *lstDocTypes = nullptr, *lstStates = nullptr;
    QPushButton *pnlClients = nullptr, *btnClearClients = nullptr;
    QLineEdit *edBillNum = nullptr;
    QCheckBox *chkWithNegEntries = nullptr, *chkWithManualEntries = nullptr;
    QWidget *pnlObject = nullptr, *pnlCalssifier = nullptr, *pnlDocType = nullptr;

private:
    void ChooseClientsDefault(QList<qint64> &AIds, bool &AOk);
    QList<qint64> CheckedIds(QListWidget *AList, Qt::CheckState AState) const;

    QList<qint64> FClientIDs;
    QList<TBillSearch::TStateType> FStateTypes;
    std::unique_ptr<TswTBPeriod> FswPeriod;
};
