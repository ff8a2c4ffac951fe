#pragma once
// A PIN card found by its key (the card's number, the resource's name): its type, state, period,
// the service group it serves and what its generation gave it (nominal, units, expiry).

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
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

    TPINCardViewMode ViewMode() const { return FViewMode; }
    // The context mode searches at once for a key already entered.
    void SetViewMode(TPINCardViewMode AMode);
    // Finds the card of the key; false when there is none.
    bool Find();
    // The values shown, in the order of the captions (empty when nothing was found).
    const QStringList &Values() const { return FValues; }

private:
    TbuDBConnection *FConnection;
    TPINCardViewMode FViewMode = pcvmNormal;
    QList<QLabel *> FValueLabels;
    QStringList FValues;
};

// The card of the key in a modal window captioned "Информация по PIN-карте".
void ShowPINCardInfo(QWidget *AOwner, const QString &AKey);
