#pragma once
// The dialogs and the history panel of the debtor list: the notification history of a debtor with
// its manual rows, the group change of debtors, the options of the notification job, the editor of
// one detail of a debtor and the choice of clients.

#include "payments/data/debtors.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TbuDBConnection;

class TframeJtClientDebtsHistory : public QWidget
{
    Q_OBJECT
public:
    explicit TframeJtClientDebtsHistory(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The debtor whose client's history is shown (0: none; the list is emptied).
    void SetParent(qint64 ADebtsId, qint64 AClientId);
    void Refresh();
    const QList<TDebtorRoutines::THistoryRow> &Rows() const { return FRows; }
    // The editor of a manual row (state, description); tests replace it. False: cancelled.
    std::function<bool(int &AState, QString &ADescription)> EditRow;
    void acNewExecute();
    void acEditExecute();
    void acDeleteExecute();

    QTableWidget *grid = nullptr;
    QPushButton *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr;

private:
    void UpdateActions();
    TbuDBConnection *FDB;
    qint64 FDebtsId = 0, FClientId = 0;
    QList<TDebtorRoutines::THistoryRow> FRows;
};

class TfrmJTClientDebtsGroupSettings : public QDialog
{
    Q_OBJECT
public:
    enum TMode { cdgsmCreate = 0, cdgsmUpdate = 1 };
    explicit TfrmJTClientDebtsGroupSettings(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void SetSettingMode(TMode AMode);
    TMode SettingMode() const { return FMode; }
    // What OK asks of the selected rows (update mode) or of the rows to make (create mode).
    TDebtorRoutines::TGroupChange Change() const;
    TDebtorRoutines::TCreate Create() const;

    QCheckBox *chbType = nullptr, *chbDateFrom = nullptr, *chbDateOn = nullptr, *chbDateDisconnect = nullptr;
    QComboBox *cbType = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr, *edDateDisconnect = nullptr;
    QWidget *pnlAdditional = nullptr;
    QCheckBox *chbResetPhones = nullptr, *chbResetMails = nullptr, *chbResetDebt = nullptr, *chbResetAddress = nullptr;

private:
    TMode FMode = cdgsmUpdate;
    bool FDeletesOldRecords = false;
};

class TfrmJTClientDebtsOptions : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmJTClientDebtsOptions(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The changes OK would save: columns to values (null: back to the default).
    QVariantMap Changes() const;
    // Saves; false with a message when a value does not fit its kind or the server refuses.
    bool Save();
    // The edit and the "По умолчанию" button of a call-file parameter.
    QLineEdit *CallEdit(const QString &AName) const;
    QToolButton *DefaultButton(const QString &AName) const;

    QTabWidget *PageControl = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr;
    QComboBox *edCalcDebtMode = nullptr, *cbDefNotificType = nullptr, *cbBillDateConsMode = nullptr,
              *cbStartBillDebtDateConsMode = nullptr, *cbStartBillDebtDateMode = nullptr, *cbStartBillDebtDateCnsDiap = nullptr,
              *edJobCallsMode = nullptr, *edJobMailsMode = nullptr, *edMailContrTextFrom = nullptr, *edDebtConsMode = nullptr;
    QList<QCheckBox *> OptionBoxes; // bits 1 to 4 of calc_debt_options
    QPushButton *btnOk = nullptr;

private:
    void UpdateEnabled();
    TbuDBConnection *FDB;
    TDebtorRoutines::TOptions FOptions;
    QStringList FNames;
    QList<QLineEdit *> FEdits;
    QList<QToolButton *> FButtons;
    QStringList FTyped; // what the edit held before its button went down
};

// The record editor of one detail of a debtor: its balance account and bill (the client's own,
// the bills of the debtor's period), its debt and its notification text (empty: the mode's text,
// shown greyed).
class TfrmDebtDetailEditor : public QDialog
{
    Q_OBJECT
public:
    TfrmDebtDetailEditor(QWidget *AParent, const TDebtorRoutines::TDebtDetail &ADetail,
                         const QList<TDebtorRoutines::TDetailChoice> &AChoices, const QString &ADefaultText);
    qint64 AccountId() const;
    qint64 BillId() const;
    QString Debt() const;
    QString Text() const;

    QComboBox *cmbAccount = nullptr, *cmbBill = nullptr;
    QLineEdit *edDebt = nullptr;
    class QPlainTextEdit *edText = nullptr;
};

// Chooses clients (or balance accounts) by a part of their code or name; the ticked ones are kept
// across searches.
class TfrmChooseClients : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChooseClients(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr, bool AAccounts = false);
    void Search();
    void SetChecked(const QList<qint64> &AIds) { FChecked = AIds; }
    QList<qint64> Checked() const { return FChecked; }

    QLineEdit *edSearch = nullptr;
    QTableWidget *grid = nullptr;

private:
    TbuDBConnection *FDB;
    bool FAccounts = false;
    QList<qint64> FChecked;
};
