#pragma once
// A PIN card found by its key (the card's number, the resource's name): its type, state, period,
// the service group it serves and what its generation gave it (nominal, units, expiry); below,
// its RADIUS sessions (open and closed) and the journal of its account, each closed range
// filtered by dates. The card opens in the resource card for those who may edit PIN cards.

#include <QDialog>
#include <QWidget>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QTabWidget;
class QTableWidget;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

enum TPINCardViewMode { pcvmNormal, pcvmContext };

class TframePINCardInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TframePINCardInfo(TbuDBConnection *AConnection, QWidget *AParent = nullptr);

    QLineEdit *edCardKey = nullptr;
    QPushButton *btnFind = nullptr;
    QLabel *lblResult = nullptr;
    // The key is a PIN code rather than a card number.
    QCheckBox *chkByPin = nullptr;
    // The card's PIN as the user may see it.
    QLabel *lblPin = nullptr;
    QPushButton *btnEdit = nullptr;
    QAction *acCopyNumber = nullptr, *acCopyPin = nullptr;
    QTabWidget *pcPages = nullptr;
    QLabel *lblMaxSessions = nullptr, *lblCallsCount = nullptr, *lblActiveCount = nullptr;
    QTableWidget *gridActive = nullptr, *gridDone = nullptr, *gridJoper = nullptr;
    QDateEdit *edDoneFrom = nullptr, *edDoneTo = nullptr, *edJoperFrom = nullptr, *edJoperTo = nullptr;
    QCheckBox *chkH323 = nullptr;
    QPushButton *btnDoneFind = nullptr, *btnJoperFind = nullptr;
    // "Поиск по номеру..." of the closed sessions: the codes that serve the called number.
    QAction *acFindByNumber = nullptr;
    // The call statistics the server keeps: the eleven values and the earlier periods.
    QList<QLabel *> lblRsInfo, lblRsCaptions;
    QTableWidget *gridRsInfoDone = nullptr;
    // The destination-code selector, read-only, on the code of the focused telephony session's
    // called number; nothing for other sessions.
    void FindByNumber();
    // The closed sessions and the journal of the shown card in their tabs' date ranges.
    void FindDoneSessions();
    void FindJournal();
    // The resource card of the shown card; on OK the card is found anew.
    void EditCard();
    // The shown number and PIN (masked as shown) to the clipboard.
    void CopyNumber();
    void CopyPin();

    TPINCardViewMode ViewMode() const { return FViewMode; }
    // The context mode searches at once for a key already entered.
    void SetViewMode(TPINCardViewMode AMode);
    // Finds the card of the key; false when there is none.
    bool Find();
    // The values shown, in the order of the captions (empty when nothing was found).
    const QStringList &Values() const { return FValues; }

private:
    void ClearCard();
    void UpdateFindByNumber();
    TbuDBConnection *FConnection;
    qint64 FWireId = 0, FAccountId = 0;
    QString FCardName;
    TPINCardViewMode FViewMode = pcvmNormal;
    QList<QLabel *> FValueLabels;
    QStringList FValues;
};

// The card of the key in a modal window captioned "Информация по PIN-карте".
void ShowPINCardInfo(QWidget *AOwner, const QString &AKey);
