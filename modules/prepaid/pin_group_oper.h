#pragma once
// PIN card screens. TframePINCardGroupOper finds cards by their account, state, type, number
// range and end dates, and changes, deletes or tops up the selected ones in one operation each,
// showing every card's result. TfrmPINCodeGenReport lists the generation runs and writes the
// report of one (cards with their PINs, for those granted them) into the user's private folder.

#include <QDialog>
#include <QList>
#include <QWidget>

#include "prepaid/data/pin_routines.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class TbuDBConnection;

class TframePINCardGroupOper : public QWidget
{
    Q_OBJECT
public:
    explicit TframePINCardGroupOper(QWidget *AParent = nullptr);
    // Over another connection (tests); the default is the session's.
    void SetConnection(TbuDBConnection *ADB);

    // The search of the "Поиск" tab; false (with the message) when nothing was entered.
    bool Search();
    // The operations on the selected cards, after their questions.
    void Replace();
    void DeleteCards();
    void TopUp();
    QList<qint64> SelectedIds() const;

    QTabWidget *tabs = nullptr;
    QComboBox *cmbCurrency = nullptr, *cmbState = nullptr, *cmbType = nullptr;
    QLineEdit *edAccountName = nullptr, *edNameFrom = nullptr, *edNameTo = nullptr;
    QCheckBox *chkEndFrom = nullptr, *chkEndTo = nullptr;
    QDateEdit *edEndFrom = nullptr, *edEndTo = nullptr;
    QComboBox *cmbNewState = nullptr, *cmbNewType = nullptr;
    QCheckBox *chkNewEnd = nullptr;
    QDateEdit *edNewEnd = nullptr;
    QDateTimeEdit *edPaymentDt = nullptr;
    QLineEdit *edSum = nullptr, *edReason = nullptr;
    QComboBox *cmbPaymentType = nullptr;
    QCheckBox *chkWithNds = nullptr;
    QLabel *lblCurrency = nullptr, *lblTitle = nullptr;
    QPushButton *btnSearch = nullptr, *btnReplace = nullptr, *btnDelete = nullptr, *btnTopUp = nullptr;
    QTableWidget *grid = nullptr, *results = nullptr;

private:
    void Fill();
    void UpdateState();
    void ShowResults(const QList<TPinRoutines::TTopUpResult> &AResults);

    TbuDBConnection *FDB = nullptr;
    QList<TPinRoutines::TCard> FCards;
    QString FCurrStr; // the currency of the last search that had one
};

class TfrmPINCodeGenReport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPINCodeGenReport(QWidget *AParent = nullptr);
    void SetConnection(TbuDBConnection *ADB);
    // Writes and shows the report of the focused run; its file, empty when none is focused.
    QString MakeReport();
    // Where the reports go (the user's private folder by default).
    QString Folder;

    QTableWidget *grid = nullptr;

private:
    void Fill();
    TbuDBConnection *FDB = nullptr;
    QList<TPinGenRun> FRuns;
};

void RegisterPrepaidClasses();
