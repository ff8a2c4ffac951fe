#pragma once
// The edit dialog of one usage-record source: main page, alert page, the source's IP pools as a
// tree of networks and its access-list templates. OK saves the card as one unit of work; on a
// failure the message is shown and the dialog stays open with what the user typed.

#include "source_card.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TbuDBConnection;

class TfrmSource : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSource(QWidget *Parent = nullptr);

    // Loads source ASourceId (0: a new source of AServiceClass) from ADB.
    void Setup(TbuDBConnection *ADB, qint64 ASourceId, const QString &AServiceClass = QString());
    // Saves; false (with the message shown) when the save failed.
    bool Save();
    const TSourceCard &Card() const { return FCard; }

    QTabWidget *PageControl = nullptr;
    QWidget *tsMain = nullptr, *tsAlarm = nullptr, *tsIPPoolNames = nullptr, *tsACLTemplates = nullptr;
    QLabel *lblServiceClass = nullptr;
    QLineEdit *edName = nullptr, *edSource = nullptr;
    QComboBox *cmbProtocol = nullptr;
    QDateTimeEdit *edBeginDate = nullptr;
    QCheckBox *chkIsActive = nullptr, *chkIsVirtual = nullptr;
    QSpinBox *edMinPeriodAlert = nullptr;
    QTreeWidget *tvIPPools = nullptr, *lvACLTemplates = nullptr;

    void accept() override;

private:
    void ProtocolChanged();
    void SetPageVisible(QWidget *APage, const QString &ACaption, bool AVisible);
    void LoadPools();
    void LoadTemplates();

    TbuDBConnection *FDB = nullptr;
    TSourceCard FCard;
    bool FInserting = true;
};

// The class-registry entries of the sources' windows.
void RegisterSourceClasses();
