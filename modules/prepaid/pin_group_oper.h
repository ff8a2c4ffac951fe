#pragma once
// PIN card screens. TframePINCardGroupOper finds cards by their account, state, type, number
// range and end dates, and changes, deletes or tops up the selected ones in one operation each,
// showing every card's result. TfrmPINCodeGenReport lists the generation runs and writes the
// report of one (cards with their PINs, for those granted them) into the user's private folder.

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QWidget>

#include <functional>

#include "prepaid/data/pin_routines.h"

class QAction;
class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TbuDBConnection;

// A client chosen through the client chooser: the name shown, the id kept; Delete or the
// clear button empties it.
class TClientPicker : public QWidget
{
public:
    explicit TClientPicker(QWidget *AParent);
    qint64 Id() const { return FId; }
    void Set(qint64 AId, const QString &AName);
    void Choose();
    std::function<void()> OnChanged;
    QLineEdit *edName = nullptr;
    QToolButton *btnChoose = nullptr, *btnClear = nullptr;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    qint64 FId = 0;
};

// A list that hangs on another choice: CanOpen tells the user what to choose first and keeps
// the list closed until then.
class TDependentCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<bool()> CanOpen;
    void showPopup() override;
};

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
    // Moves the selected cards into the archive, after the question.
    void Archive();
    QList<qint64> SelectedIds() const;
    // The list commands: they change only the list on screen, never the cards.
    void RemoveCurrentFromList();
    void RemoveSelectedFromList();
    void ClearList();
    void SelectAllCards();
    void UnselectCards();
    void InvertSelection();
    // The focused card: its information (under the right to see PIN cards) and its resource
    // card; an edit that was saved re-reads the card into its row.
    void ShowCardInfo();
    void EditCard();
    // The information window and the resource card: the real ones unless replaced (tests).
    static std::function<void(QWidget *, const QString &)> &CardInfoHook();
    static std::function<bool(QWidget *, TbuDBConnection *, qint64)> &EditCardHook();
    // The client chooser of the pickers: ChooseClient unless replaced (tests).
    static std::function<bool(QWidget *, qint64 &, QString &)> &ChooseClientHook();
    // The service groups the search looks in: the group chosen, else every group of the chosen
    // contract or of the card owner's contracts; empty without an owner. Groups checked in the
    // panel narrow this further (alone, without an owner).
    QList<qint64> SearchGroupIds() const;
    // The panel's chooser of several service groups: TfrmSelectServices unless replaced (tests).
    static std::function<bool(QWidget *, QList<qint64> &)> &ChooseServiceGroupsHook();
    void ChooseServiceGroups();
    const QList<qint64> &ChosenServiceGroupIds() const { return FlServicesIDs; }

    // "Поиск": card owner, contract, group; account owner and account. "Замена": the same for
    // the new group and account.
    TClientPicker *edCardOwner1 = nullptr, *edAccountOwner1 = nullptr, *edCardOwner2 = nullptr, *edAccountOwner2 = nullptr;
    TDependentCombo *cmbContract1 = nullptr, *cmbGroup1 = nullptr, *cmbAccount1 = nullptr, *cmbContract2 = nullptr,
                    *cmbGroup2 = nullptr, *cmbAccount2 = nullptr;
    QPushButton *btnArchive = nullptr, *pnlServiceGroups = nullptr;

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
    QAction *acInfo = nullptr, *acEdit = nullptr, *acRemoveCurrent = nullptr, *acSelectAll = nullptr, *acUnselect = nullptr, *acInvert = nullptr,
            *acRemoveSelected = nullptr, *acClearList = nullptr;

private:
    // The owner's part of SearchGroupIds.
    QList<qint64> OwnerGroupIds() const;
    QList<qint64> FlServicesIDs;
    void Fill();
    void UpdateState();
    void ShowCards();
    void ShowResults(const QList<TPinRoutines::TTopUpResult> &AResults);
    // The cascades: an owner fills its contracts, a contract its groups, an account owner its
    // accounts; a single choice is taken at once.
    void OwnerChanged(TClientPicker *AOwner, QComboBox *AContract, QComboBox *AGroup);
    void ContractChanged(QComboBox *AContract, QComboBox *AGroup);
    void AccountOwnerChanged(TClientPicker *AOwner, QComboBox *AAccount);
    // Runs AStep over the cards a part at a time under a progress window captioned ACaption, in one
    // transaction: all of them or, on a cancel or an error, none. The count done, -1 when undone.
    qint64 InSteps(const QString &ACaption, const QList<qint64> &AIds,
                   const std::function<qint64(const QList<qint64> &)> &AStep);
public:
    // How many cards one step of a replace or a delete takes; tests make it small.
    static int &PartSize();

private:
    // After a replace, a delete or an archive: the list is emptied and the search shown.
    void BackToSearch();

    TbuDBConnection *FDB = nullptr;
    QList<TPinRoutines::TCard> FCards;
    QString FCurrStr; // the currency of the last search that had one
    bool FMaySeeCards = false;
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
