#pragma once
// A PIN card found by its number or its PIN code: the card with its account, balance, contract,
// service group and owners, its validity from the generation run, and below its RADIUS sessions
// (open and closed), the journal of its account and the call statistics the server keeps. The
// card opens in the resource card for those who may edit PIN cards. The filter dates and the
// open tab are kept in the settings.

#include <QDialog>
#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QLineEdit;
class QPushButton;
class TbuDBConnection;

enum TPINCardViewMode { pcvmDefault, pcvmContext };

class TframePINCardInfo : public QWidget
{
    Q_OBJECT
public:
    explicit TframePINCardInfo(TbuDBConnection *AConnection, QWidget *AParent = nullptr);
    ~TframePINCardInfo() override;

    QGroupBox *gbSearch = nullptr, *gbCard = nullptr, *gbMore = nullptr;
    QRadioButton *rbByNumber = nullptr, *rbByPin = nullptr;
    QLineEdit *edCardKey = nullptr;
    QPushButton *btnFind = nullptr, *btnEdit = nullptr;
    // The card's PIN as the user may see it.
    QLabel *lblPin = nullptr;
    QAction *acFind = nullptr, *acEdit = nullptr, *acCopyNumber = nullptr, *acCopyPin = nullptr;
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

    // The value label of a caption of "Информация по карте" ("Номер карты", "Счет карты"...).
    QLabel *Value(const QString &ACaption) const { return FValues.value(ACaption); }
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
    // The context mode hides "Редактировать" and searches at once for a key already entered.
    void SetViewMode(TPINCardViewMode AMode);
    // Finds and shows the card of the key; false (after saying why) when there is none.
    bool Find();
    qint64 WireId() const { return FWireId; }

    // The card number as the run's mask shows it (the number as stored when it does not fit);
    // the prepaid cards' module puts its formatting here.
    static std::function<QString(const QString &Name, const QString &Mask)> &NumberFormatter();

private:
    void ClearCard();
    void UpdateFindByNumber();
    void SetValue(const QString &ACaption, const QString &AText);
    TbuDBConnection *FConnection;
    qint64 FWireId = 0, FAccountId = 0;
    QString FCardName, FServiceClass;
    TPINCardViewMode FViewMode = pcvmDefault;
    QHash<QString, QLabel *> FValues;
};

// The card of the key in a modal window captioned "Информация по PIN-карте".
void ShowPINCardInfo(QWidget *AOwner, const QString &AKey);
