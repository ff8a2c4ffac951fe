#pragma once
// The atypical-activity alerts of a service group: the list of its settings with the switch,
// the reset of the sending mark and the group's average traffic per day, and the settings dialog.

#include "notifications/data/activity_alerts.h"

#include "shell/notification_panes.h"

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class TbuDBConnection;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;

class TfrmClientActivity : public QDialog
{
    Q_OBJECT
public:
    TfrmClientActivity(QWidget *AParent, const TActivitySetting &ASetting, const TActivityTexts &ATexts,
                       const QList<std::pair<qint64, QString>> &ADayGroups);

    // Direction 0 "Повышение", 1 "Понижение"; asks before dropping an own template.
    void SetDirection(int ADirection);
    // Stores the values through the database; false (with the error shown) keeps the dialog open.
    bool SaveData();
    const TActivitySetting &Setting() const { return FSetting; }
    // Runs a write of the dialog; the frame gives its own (the host card's unit of work or a
    // commit of its own). Unset: a transaction committed at once.
    std::function<void(const std::function<void(TbuDBConnection *)> &)> RunWork;
    QString DefaultTemplate() const;

    QSpinBox *edDays = nullptr;
    QComboBox *cmbTrafficExpenseMode = nullptr, *cmbDayGroup = nullptr;
    QLineEdit *edPrcInc = nullptr, *edPrcDec = nullptr;
    QPlainTextEdit *memAddresses = nullptr, *memMsgTemplate = nullptr, *memMsgActivityVars = nullptr;
    QToolButton *sbDefaultAddress = nullptr, *sbDefaultTemplate = nullptr;

private:
    void TemplateToggled(bool ADown);
    void AddressToggled(bool ADown);

    TActivitySetting FSetting;
    TActivityTexts FTexts;
    int FPrevDirection = 0;
    bool FApplying = false;
};

class TframeClientActivity : public QWidget, public INotificationPane
{
    Q_OBJECT
public:
    explicit TframeClientActivity(QWidget *AParent = nullptr);

    qint64 ParentId = 0;
    QString ServiceClass() const { return FServiceClass; }
    void SetServiceClass(const QString &AClass);
    void Refresh();
    void RecalcTraffic();
    // INotificationPane: the page of a service group's card.
    qint64 PaneObjectId() const override { return ParentId; }
    void RefreshPane() override { Refresh(); }
    void SetPaneServiceClass(const QString &AClass) override { SetServiceClass(AClass); }
    const QList<TActivitySetting> &Settings() const { return FRows; }
    const TActivitySetting *Current() const;

    // The dialog runner; tests answer it.
    std::function<bool(TfrmClientActivity *)> ShowDialog;

    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acIsEnabledExecute();
    void acResetActivitySentFlagExecute();
    void UpdateActions();
    // Writes the chosen unit of the current service class to the user's settings.
    void SaveState();
    // A write of the frame: on a card's page one savepoint in the card's transaction (the card's
    // OK commits it, its Cancel takes it back); alone, committed at once.
    void RunWork(const std::function<void(TbuDBConnection *)> &AWork);

    // Set by a host card whose OK or Cancel ends the frame's writes.
    bool FInHostTransaction = false;

    QTableWidget *Grid = nullptr;
    QAction *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acIsEnabled = nullptr,
            *acResetActivitySentFlag = nullptr, *acGetTrafficAmmount = nullptr;
    QSpinBox *edDays = nullptr;
    QLineEdit *edTrafficAmmount = nullptr;
    QComboBox *cbUnits = nullptr;

private:
    void FillUnits();
    void RunDialog(const TActivitySetting &ASetting);

    QList<TActivitySetting> FRows;
    QString FServiceClass;
    QHash<QString, int> FUnitByClass;
    bool FAllowEdit = false;
};
