#pragma once
// The tab "Балансовые счета" of the cashier: the current client's accounts with their balance now
// and, for the reporting period, at its start, the payments, the charges and at its end. "Оплатить..."
// pays the account under the cursor; afterwards only that row is read again from the database.
// In the mode amSelectToLink the same tab is the account chooser of other windows: it lists the
// accounts that suit a parent account, an unidentified payment or a payment document.

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <QHash>

#include "accounts/client_accounts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class TframeAccountLinks;
class TswTBPeriod;
class TChildFieldsHelper;
class TbuDataContainer;
class QDateEdit;
class QLabel;
class QTableWidget;
class QToolBar;
class TbuDBConnection;
struct TFinanceAccountRow;

class TframeFinanceAccounts : public QWidget
{
    Q_OBJECT
public:
    explicit TframeFinanceAccounts(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    ~TframeFinanceAccounts() override;

    // The chooser. The mode first: amSelectToLink (and amLinked, which behaves the same) shows
    // the list alone, with the client of each account; nothing of it is kept between runs.
    void PreInit(TAccountsMode AMode);
    TAccountsMode Mode() const { return FMode; }
    // The parent the chooser looks for a partner of: a record of a container over accounts gives
    // the other accounts of its client, currency and kind; one over unidentified payments the
    // accounts of every client in its currency. Another container lists nothing.
    void SetParentRecord(TbuDataContainer *AParentContainer, quint8 *AParentRecord);
    void SetParentAccount(qint64 AClientId, const QString &ACurrency, const QString &ACategory, qint64 AAccountId);
    void SetParentUnknownPayment(const QString &ACurrency);
    // The accounts that may take a payment document: of its client (of every client with
    // AAnyClient, then listed by client) in its currency and of the kinds S, W and D; with
    // ANotSameAccount its own account is left out.
    void SetPaymentDocRecord(const TframeClientAccounts::TPaymentDoc &APaymentRecord, bool ANotSameAccount, bool AAnyClient);
    // The chooser's accounts in list order; whether more matched than a page shows.
    QList<qint64> ListedAccounts() const;
    bool More() const { return FMore; }
    // The chooser's search over every client's accounts: number, remark, client or contract.
    void Search(const QString &AText);
    static constexpr int RowLimit = 200;
    QWidget *pnlSearch = nullptr;
    QLineEdit *edSearch = nullptr;
    QLabel *lblLimit = nullptr;
    // Reloads only for another client (0 and then the client forces a reload).
    void UpdateClient(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    void Refresh();
    // Re-reads one account's row in place.
    void ReReadAccount(qint64 AAccountId);
    qint64 CurrentAccountId() const;
    bool SelectAccount(qint64 AAccountId);
    // The navigation to an account: among the loaded rows or, when the kind or the filter left it
    // out, read again from the database and added; false when the client has no such account.
    bool GoToAccount(qint64 AAccountId);
    // The row's cell text (columns in the order of the header).
    QString Cell(qint64 AAccountId, int AColumn) const;
    void acRegPaymentExecute();
    // Re-reads the settings: the payment keys (F4 pays the account and Shift+F4 all of them, or
    // the reverse with "use_reg_acc_payments").
    void ConfigChanged();

    // The payment dialog, replaced by tests; true when a payment was booked.
    std::function<bool(qint64 AccountId)> ShowPayment;
    // The batch payment of the client's accounts and the refund from one, replaced by tests.
    std::function<bool(qint64 ClientId)> ShowAccPayments;
    std::function<bool(qint64 AccountId)> ShowDebit;
    // After a payment: the client's balance beside the list follows.
    std::function<void()> OnPaid;
    // "Создать претензию...": a claim for the debt on the current account, made and opened in the
    // claim editor; the date is asked first (tests replace the question). False: cancelled.
    void acCreateClaimExecute();
    std::function<bool(QDateTime &AOnDate)> AskClaimDate;
    std::function<void()> OnClaimsMade;

    // The account's own work: a manual charge, the start balance, the services it pays for, the
    // three journals and the system events; each answers true when something changed (then the
    // account, or after a journal the list, is read again). Replaced by tests.
    std::function<bool(qint64 AccountId, const QString &Currency)> ShowCharge;
    std::function<bool(qint64 AccountId)> ShowStartBalance;
    std::function<bool(qint64 AccountId)> ShowLink;
    std::function<bool(int AMode, const QList<qint64> &AccountIds)> ShowJournal;
    std::function<void(qint64 AccountId)> ShowAlarms;
    // "Объединить": the account that takes over the current one, chosen among the client's other
    // accounts of its currency and kind (0: cancelled). Replaced by tests.
    // The chooser lists them; the hook shows it and answers the account chosen (0: cancelled).
    std::function<qint64(TframeFinanceAccounts *Chooser)> ChooseJoinTarget;
    void acJoinExecute();
    // "Перенести...": the client the current account goes to (0: cancelled). Replaced by tests.
    std::function<qint64(qint64 AccountId)> ChooseMoveClient;
    void acMoveAccountExecute();
    // Whether the account may go to another client: nothing of a payment or a bill in its journal
    // (asked again for another account or after a refresh).
    bool CanMoveAccount(qint64 AAccountId);
    // Shows and enables the account commands by the current row, its kind and the rights.
    void UpdateActions();
    // A double click on a row: with Ctrl the account's journal when it may open.
    void DoubleClick(Qt::KeyboardModifiers AModifiers);
    // The kind of the current account ('S', 'W', 'D', ...); empty without one.
    QString CurrentCategory() const;

    QToolBar *tbActions = nullptr, *tbData = nullptr;
    QAction *acRegPayment = nullptr, *acRegAccPayments = nullptr, *acRegDebit = nullptr, *acRefresh = nullptr,
            *acCreateClaim = nullptr;
    // "Просмотреть": the current account's record, read again, in a read-only window (replaced by tests).
    QAction *acView = nullptr;
    void acViewExecute();
    std::function<void(TbuDataContainer *AContainer, quint8 *ARecord)> ShowView;
    QAction *acSetCharge = nullptr, *acSetBalance = nullptr, *acLink = nullptr, *acJoin = nullptr, *acMoveAccount = nullptr, *acOpers = nullptr,
            *acOpersAccount = nullptr, *acAOpers = nullptr, *acSystemAlarms = nullptr;
    // "Вид счёта": the kind shown (empty: all); kept between runs.
    void SetCurrentAccCat(const QString &ACat);
    QString CurrentAccCat() const { return FCurrentAccCat; }
    void BuildCategoryMenu();
    // The panels' choices as they were left last time, and their saving.
    void LoadState();
    void SaveState();
    // The links panel follows the current account while it is shown.
    void UpdateLinks();

    // "Дополнительные столбцы...": the user's custom-parameter and classifier columns after the
    // tab's own; the choice is kept between runs.
    QAction *acAddColumns = nullptr;
    TChildFieldsHelper *ChildFields() const { return FChildFields.get(); }
    // The header captions of the extra columns shown.
    QStringList ExtraCaptions() const { return FExtraCaptions; }
    QMenu *smiAccTypes = nullptr;
    QAction *tbxFilter = nullptr, *tbxLinks = nullptr;
    QGroupBox *dckPnlFilter = nullptr, *dckPnlLinks = nullptr;
    QComboBox *cmbPeriodBy = nullptr, *cmbCurrency = nullptr;
    QLineEdit *edName = nullptr, *edQtyFrom = nullptr, *edQtyTo = nullptr;
    QPushButton *btnRefresh = nullptr;
    TswTBPeriod *FCreatePeriod = nullptr;
    TframeAccountLinks *frameAccountLinks = nullptr;
    // The reporting period of the balances; "( все )" counts the whole journal.
    QToolBar *tbBalancePeriod = nullptr;
    TswTBPeriod *FBalancePeriod = nullptr;
    QTableWidget *grid = nullptr;

    enum { colName, colCategory, colCurrency, colBalance, colStart, colPayments, colCharges, colEnd, colCount };
    // The chooser's columns after the tab's own (the period's are hidden there).
    enum { colClient = colCount, colClientName, colContract, colRemark, colChooserCount };

private:
    void Paid()
    {
        Refresh();
        if (OnPaid)
            OnPaid();
    }
    void FillRow(int ARow, const void *ARow_);
    // The period's bounds as the database takes them: null for an open end, the end exclusive.
    QDateTime PeriodFrom() const;
    QDateTime PeriodTo() const;
    int RowOf(qint64 AAccountId) const;
    // The accounts the kind and the filter panel keep; all when nothing restricts them.
    std::optional<QSet<qint64>> FilteredIds();
    void ChooserRefresh();
    TbuDBConnection *FDB = nullptr;
    TAccountsMode FMode = amDefault;
    // The chooser's condition: none (nothing listed), a parent account, an unidentified payment or
    // a payment document.
    enum TChoiceKind { ckNone, ckParentAccount, ckUnknownPayment, ckPaymentDoc } FChoiceKind = ckNone;
    qint64 FParentClientId = 0, FParentAccountId = 0;
    QString FParentCurrency, FParentCategory;
    TframeClientAccounts::TPaymentDoc FPaymentRecord;
    bool FNotSameAccount = false, FAnyClient = false, FMore = false;
    QList<qint64> FListed;
    qint64 FClientId = 0;
    QString FCurrentAccCat;
    std::unique_ptr<TbuDataContainer> FContainer;
    std::unique_ptr<TChildFieldsHelper> FChildFields;
    QStringList FExtraCaptions;
    QHash<qint64, QStringList> FExtraValues;
    void ReadExtraValues();
    const QString FsAccType = QStringLiteral("Вид счёта");
    qint64 FMoveCheckedId = 0;
    bool FMoveAllowed = false;
};

// Money as shown in the grids: "#,##0.00", exact text rounded half up.
QString FinanceMoneyText(const QString &ADecimal);

// The chooser shown modally in a dialog ("Выбор балансового счёта"): the account chosen with OK,
// 0 when cancelled. The caller owns the chooser, set up beforehand (PreInit, then its parent or
// payment).
qint64 ShowAccountChooser(QWidget *AParent, TframeFinanceAccounts *AChooser,
                          const QString &ACaption = QStringLiteral("Выбор балансового счёта"));
