#pragma once
// The main window of bxBill: the document search on the left (with "Не очищать результат" and
// "Обновить" under it) and the document list with its information panel on the right.

#include "bills/data/bill_actions.h"

#include "ui/data_form.h"

#include <functional>

class QAction;
class QCheckBox;
class QMenu;
class QDialog;
class QLineEdit;
class QPushButton;
class QSplitter;
class TframeBillsList;
class TframeBillsSearchParams;

class TfrmMain : public TswDataFormStatus
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *AOwner = nullptr);
    ~TfrmMain() override;

    // Searches with the panel's choice, appending when "Не очищать результат" is checked. The
    // number of documents found.
    int ReselectBills();
    // Reads the options of section "setup" that the list follows.
    void ApplySettings();
    // The settings dialog; true after OK.
    bool Setup();

    QWidget *pnlSearchParams = nullptr;
    TframeBillsSearchParams *frameBillsSearchParams = nullptr;
    TframeBillsList *frameBills = nullptr;
    QCheckBox *chkAppendResult = nullptr;
    QPushButton *btnRefresh = nullptr;
    QSplitter *swSplitter = nullptr;
    QMenu *tbiRun = nullptr;
    QAction *acRefresh = nullptr, *acAppendResult = nullptr, *acShowQuery = nullptr, *acResetFilter = nullptr,
            *acSetup = nullptr;

    // The document commands.
    bool acNewBillExecute();
    bool acEditBillExecute();
    void acViewBillExecute();
    bool acDelBillExecute();
    void acSelectAllExecute();
    bool acRegisterBillsExecute();
    bool acUnregisterBillsExecute();
    void acViewLogExecute();
    // Sets (AOp 1) or removes (AOp -1) a state on the selected documents that are neither storned
    // nor storno documents, with a date asked when AAskDate; the list then shows what was stored.
    bool MarkBillsState(QAction *AAction, int AOp, const QString &AStateCode, const QString &ADateCaption, bool AAskDate);
    // The quick search by number: the next document whose number matches, focused; false and a
    // beep when none.
    bool tbxedSearchAcceptText(const QString &AText);
    // Recomputes which commands may run.
    void ActionListUpdate();

    QLineEdit *tbxedSearch = nullptr;
    QAction *acNewBill = nullptr, *acEditBill = nullptr, *acViewBill = nullptr, *acDelBill = nullptr,
            *acSelectAll = nullptr, *acRegisterBills = nullptr, *acUnregisterBills = nullptr, *acSendToClient = nullptr,
            *acClearSendToClient = nullptr, *acClientReceived = nullptr, *acClearClientReceived = nullptr,
            *acViewLog = nullptr;
    // The dialogs the commands show; tests replace them. Each returns whether the user went on.
    std::function<bool(QDialog &)> ExecDialog;
    std::function<bool(const QString &)> Confirm;

private:
    QList<const TBillSearch::TBill *> SelectedRecords() const;
    QString FLastSearchMask;
    int FLastSearchRow = -1;
};
