#pragma once
// The claims of the current client ("Обращения"): the list in a period of claim or creation
// date, new/edit/delete (a sent claim is kept), mailing the chosen claims, and under the list
// the history of the current claim with the replies recorded on its rows. Also the list of all
// clients' claims ("Обращения всех клиентов").

#include "payments/data/claims.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TbuDBConnection;

class TframeClientClaims : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientClaims(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    void UpdateClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void Refresh();
    qint64 CurrentClaimId() const;
    QList<qint64> SelectedClaimIds() const;
    bool SelectClaim(qint64 AClaimId);

    void NewClaim();
    void EditClaim();
    void DeleteClaim();
    void SendSelected();
    // The reply on the current history row (the latest when none is chosen).
    void Reply();

    QCheckBox *chbFrom = nullptr, *chbTo = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QComboBox *cmbPeriod = nullptr;
    QTableWidget *grid = nullptr, *gridHistory = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnSend = nullptr, *btnReply = nullptr;

private:
    void LoadHistory();
    TbuDBConnection *DB() const;
    TbuDBConnection *FDB = nullptr;
    qint64 FClientId = 0;
    QList<TClaimListRow> FRows;
    QList<TClaimHistoryRow> FHistory;
};

// "Ответ клиента": the reply text and its moment ("Текущее": the moment of OK).
class TfrmClaimReply : public QDialog
{
    Q_OBJECT
public:
    TfrmClaimReply(QWidget *Parent, const TClaimHistoryRow &ARow);
    QString ReplyText() const;
    QDateTime ReplyDate() const;
    QPlainTextEdit *memReplyText = nullptr;
    QDateTimeEdit *edReplyDate = nullptr;
    QCheckBox *chbCurrentDateTime = nullptr;
};

// "Обращения всех клиентов": the claims of a period over all clients.
class TfrmAllClaims : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAllClaims(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    void Reload();
    std::function<void(qint64 AClientId)> OnGoToClient;

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QComboBox *cmbPeriod = nullptr, *cmbPhysical = nullptr;
    QTableWidget *grid = nullptr;
    QLabel *lblTotal = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
};
