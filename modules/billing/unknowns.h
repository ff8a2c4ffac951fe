#pragma once
// The unrated records of one service class, grouped by the field that explains the chosen
// reason (or by reason in the summary), with their counts and time spans; the operator marks
// the selected groups for the next UNKNOWN run, takes the mark back, deletes them, changes their
// call type and looks at their records. Each operation on the selection is one unit of work
// that matches every group exactly and is undone whole when a group changed meanwhile.

#include "billing/data/unknown_routines.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TbuDBConnection;

// "Групповое изменение Неизвестных": what a change writes into the chosen records, new flags
// (of internet records: the hardware address), a new call type or both.
class TfrmUnknownOperParams : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmUnknownOperParams(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB, const QString &AServiceClass);
    // Empty when the box is not ticked.
    QString CallType() const;
    bool ChangeFlags() const;
    QString Flags() const;
    QLabel *lblFlags = nullptr;
    QCheckBox *chbFlags = nullptr, *chbCallType = nullptr;
    QLineEdit *edFlags = nullptr;
    QComboBox *cbxCallType = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void UpdateControls();
};

class TframeUnknowns : public QWidget
{
    Q_OBJECT
public:
    explicit TframeUnknowns(QWidget *Parent = nullptr);
    void Setup(TbuDBConnection *ADB);
    void Refresh();
    TUnknownFilter Filter() const { return FFilter; }
    QString ServiceClass() const;
    void SetServiceClass(const QString &AClass);
    bool SetReason(const QString &AReason); // empty: the summary
    QList<TUnknownGroup> Groups() const { return FGroups; }
    QList<TUnknownGroup> SelectedGroups() const;
    bool SelectGroup(const QString &AValue, bool AIsNull = false);
    // The resource names of the selected groups when the list is grouped by resource.
    QStringList GetSelectedWiresList() const;

    void ProcessGroups();       // mark for the next UNKNOWN run
    void CancelProcessGroups(); // take the mark back
    void DeleteGroups();
    void MarkDeletedGroups();   // mark for deletion
    void UnmarkDeletedGroups(); // take that mark back
    void ChangeGroups();
    void ViewRecords();
    void UpdateActions();

    // Asks what a change writes; the default shows the dialog modally.
    std::function<bool(TfrmUnknownOperParams *)> AskGroupChange;
    // The processing lock of the class, where the installation uses it; false (said) when another
    // session holds it beyond the wait.
    bool LockProcessing();
    void UnlockProcessing();
    int ProcessLockWait = 5; // seconds
    QString FProcessLockHandle;
    std::function<void(QDialog *)> ShowDialog;
    // Offers the start of the job that rates the marked records; the default is the job-start dialog.
    std::function<void(const QString &AJobCode)> StartJob;
    // Shows a window that stays beside the page (the code selector, the tariff calculator).
    std::function<void(QWidget *)> ShowWindow;
    // The read-only code selector on the code that serves the number; the class's codes only when given.
    QWidget *SearchPhoneCodes(const QString &ANumber, const QString &AServiceClass);
    // The record typed into a new tariff calculator.
    QWidget *OpenInTariffCalc(const TUnknownRecord &ARecord);
    // The destination codes of the current group of a list grouped by number.
    void PhoneCodes();
    QAction *acPhoneCodes = nullptr;

    QComboBox *cbUnknTypes = nullptr, *cbMode = nullptr, *cbServiceClass = nullptr, *cbSource = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QCheckBox *chkBySource = nullptr, *chkSkipZeroValue = nullptr;
    // acDelete opens the menu of the three deletion actions.
    QAction *acDelete = nullptr, *acDeleteMark = nullptr, *acDeleteUnmark = nullptr;
    QCheckBox *cbDelNonDel = nullptr;
    // Asks a question of the operator; the default is the message box.
    std::function<int(const QString &AText, const QString &ACaption, int AFlags)> Ask;
    QAction *acViewCalls = nullptr, *acProcess = nullptr, *acCancelProcess = nullptr, *acDeleteDel = nullptr,
            *acChange = nullptr, *acRefresh = nullptr;
    QTreeWidget *vstData = nullptr;
    QLabel *lbTotal = nullptr;

private:
    void FillClassLists();
    void ReadFilter();
    bool RunOnSelection(TUnknownOp AOp, const TUnknownChange &AChange = TUnknownChange());
    void AskAndProcess(bool AMark);
    QString FGroupField;
    TbuDBConnection *FDB = nullptr;
    TUnknownFilter FFilter;
    QList<TUnknownGroup> FGroups;
    bool FFilling = false;
};
