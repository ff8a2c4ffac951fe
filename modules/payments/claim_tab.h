#pragma once
// The claims of the current client ("Обращения"): the list of those made or dated in the period, new/edit/delete (a sent claim is kept), mailing the chosen claims, and under the list
// the history of the current claim with the replies recorded on its rows.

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
class QToolBar;
class TbuDBConnection;
class TswTBPeriod;

class TframeClientClaims : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientClaims(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    // Keeps the period for the next session.
    ~TframeClientClaims() override;
    void UpdateClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void Refresh();
    qint64 CurrentClaimId() const;
    QList<qint64> SelectedClaimIds() const;
    bool SelectClaim(qint64 AClaimId);
    // Makes that claim current: a loaded row, else the claim read by its key; none: a beep.
    bool GoToClaim(qint64 AClaimId);
    // The list takes the focus (after a jump to one of its claims).
    void FocusList();

    void NewClaim();
    void EditClaim();
    void DeleteClaim();
    void SendSelected();
    // The reply on the claim's latest history row ("Ответить на обращение").
    void Reply();
    // The reply on the chosen row of the history panel.
    void ReplyOnHistoryRow(int ARow);
    // Shows or hides the history panel ("История по обращению"); shown, it loads the history.
    void SetHistoryVisible(bool AVisible);
    bool HistoryVisible() const;
    const QList<TClaimHistoryRow> &History() const { return FHistory; }

    // "Даты обращений": the ready-made periods over two dates, kept under "period".
    TswTBPeriod *Period() const { return FPeriod; }
    QToolBar *tbPeriod = nullptr;
    QTableWidget *gridHistory = nullptr;
    QPushButton *btnNew = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnSend = nullptr, *btnReply = nullptr,
                *btnHistory = nullptr;
    QWidget *dckPnlHistory = nullptr;

private:
    void LoadHistory();
    void ShowRows();
    void UpdateActions();
    TbuDBConnection *DB() const;
    QTableWidget *grid = nullptr;
    TbuDBConnection *FDB = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    qint64 FClientId = 0;
    QList<TClaimListRow> FRows;
    QList<TClaimHistoryRow> FHistory;
    bool FRefreshing = false;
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
