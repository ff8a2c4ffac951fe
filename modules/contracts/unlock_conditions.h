#pragma once
// Unlock conditions of a service or resource by the balances of the client's accounts
// (TframeUnlockConditions) and their history (TframeUnlockConditionsLog, read-only). The
// database applies a condition once the account's balance reaches the threshold.

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include "containers/container_types.h"
#include "contracts/data/unlock_condition_routines.h"

class QAction;
class QComboBox;
class QLineEdit;
class QTreeWidget;
class TbuDBConnection;
class TbuDataContainer;

class TframeUnlockConditionsBase : public QWidget
{
    Q_OBJECT
public:
    TframeUnlockConditionsBase(bool ALog, QWidget *Parent);
    void Setup(TbuDBConnection *ADB, const TUnlockParent &AParent);
    void Refresh();
    QList<TUnlockCondition> Rows() const { return FRows; }
    QTreeWidget *tvConditions = nullptr;
    QAction *acRefresh = nullptr;

protected:
    TbuDBConnection *FDB = nullptr;
    TUnlockParent FParent;
    QList<TUnlockCondition> FRows;
    bool FLog;
};

class TframeUnlockConditions : public TframeUnlockConditionsBase
{
    Q_OBJECT
public:
    explicit TframeUnlockConditions(QWidget *Parent = nullptr);
    // The accounts a new condition may name: the parent client's.
    QList<std::pair<qint64, QString>> ClientAccounts() const;
    // Saves a new (AValue.Id 0) or edited condition at once; raises on a database refusal.
    void SaveCondition(const TUnlockCondition &AValue);
    // Deletes the selected rows after the question and reports the count; true when done.
    bool DeleteSelected();
    bool EditRow(bool AEdit);
    void UpdateActions();
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr;
};

class TframeUnlockConditionsLog : public TframeUnlockConditionsBase
{
    Q_OBJECT
public:
    explicit TframeUnlockConditionsLog(QWidget *Parent = nullptr);
};

// The editor of one condition: the account among the client's and the threshold.
class TfrmUnlockCondition : public QDialog
{
    Q_OBJECT
public:
    TfrmUnlockCondition(const QList<std::pair<qint64, QString>> &AAccounts, const TUnlockCondition &AValue,
                        QWidget *Parent = nullptr);
    TUnlockCondition Value() const;
    void accept() override;
    QComboBox *edAccount = nullptr;
    QLineEdit *edIfBalance = nullptr;

private:
    TUnlockCondition FValue;
};

// The modal windows over a pane's current record (services or resources).
void ShowUnlockConditions(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool ALog);
void ShowUnlockConditions(QWidget *AOwner, TbuDBConnection *ADB, const TUnlockParent &AParent, bool ALog);
