#pragma once
// The payment documents of a client (TframeBills), a client tab of the main window: the
// documents whose billing period meets the tab's period, the entries of the selected ones below
// them, and the operations "Выставить" (the making dialog TfrmMakeClientBills), "Перевыставить",
// "Корректировать" (storno and a new document), "Нумеровать" and "Удалить". Each operation is one unit of work on the server; the list is read
// again after it, and the documents it made are selected.

#include "bills/data/bill_documents.h"
#include "shell/client_frame.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QListWidget;
class QTableWidget;
class QToolBar;

// "Выставление счетов": document types, service groups, period, date of issue and options; on OK
// the documents are made (a calculation shows them and keeps nothing) and NewBillIds holds the
// ids of the documents made.
class TfrmMakeClientBills : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmMakeClientBills(QWidget *Parent = nullptr);
    void Preload(qint64 AClientId, const QDate &APeriodFrom, const QDate &APeriodTo);
    // Runs the making with the controls' choices; throws when the server refuses.
    void Save();
    void done(int R) override;

    QList<qint64> NewBillIds;
    TBillDocuments::TMakeResult LastResult;
    // Shows the documents of a calculation (a page of HTML); tests replace it.
    std::function<void(const QString &Html)> ShowCalcResult;

    QDateTimeEdit *edCreate = nullptr;
    QDateEdit *edPeriodFrom = nullptr, *edPeriodTo = nullptr;
    QListWidget *vstDocs = nullptr, *lstServiceGroups = nullptr;
    QCheckBox *chbNumerate = nullptr, *cbCalcMode = nullptr;

private:
    qint64 FClientID = 0;
};

// The page of made documents and their entries; every value escaped.
QString BillsToHtml(const TBillDocuments::TMakeResult &AResult);

class TframeBills : public TswDataFrame, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeBills(QObject *AOwner = nullptr);

    // IClientFrame
    void AfterInit() override {}
    void UpdateClient(qint64 AClientID) override;
    void ConfigChanged() override {}

    qint64 ClientID() const { return FClientID; }
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    // Reads the documents again and selects those of AIds (the current selection when empty).
    void Reload(const QList<qint64> &ASelect = {});
    QList<qint64> SelectedIds() const;
    const QList<TBillDocuments::TBill> &Bills() const { return FBills; }
    void SelectIds(const QList<qint64> &AIds);

    void acMakeExecute();
    void acRemakeExecute();
    void acCorrectExecute();
    void acNumerateExecute();
    void acDeleteExecute();

    // The dialogs, replaced by tests. ShowMake returns true on OK with the dialog's ids taken.
    std::function<bool(TfrmMakeClientBills &)> ShowMake;
    // The re-issue question: true to go on; AAllGroups true bills every group of the contract.
    std::function<bool(bool &AAllGroups)> AskRemake;
    std::function<bool(const QString &Question)> Confirm;

    QToolBar *tbActions = nullptr;
    QAction *acMake = nullptr, *acRemake = nullptr, *acCorrect = nullptr, *acNumerate = nullptr, *acDelete = nullptr, *acRefresh = nullptr;
    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *tvBills = nullptr, *tvEntries = nullptr;

protected:
    void DoRefresh() override;

private:
    void ShowEntries();
    void UpdateActions();

    qint64 FClientID = 0;
    QList<TBillDocuments::TBill> FBills;
};

void RegisterBillsClasses();
