#pragma once
// The document editor of bxBill (TfrmBill, "Счет"): the header of one payment document above its
// entries (TframeBillEntries), each entry edited in TfrmBillEntry ("Статья документа"). Nothing
// reaches the database until "Сохранить и закрыть": the document, its entries and its totals are
// then written in one unit of work; a failure leaves the editor open with the message.

#include "bills/data/bill_edit.h"
#include "bills/data/bill_vat.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolBar;
class QToolButton;

// One entry of a document.
class TfrmBillEntry : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBillEntry(QWidget *Parent = nullptr);

    // The document, the entry (new or to change), the lookups and the document's VAT.
    void Preload(const TBillEdit::THeader &ABill, const TBillEdit::TEntry &AEntry,
                 const QList<TBillEdit::TChoice> &AEntryTypes, const QList<TBillEdit::TChoice> &AServiceTypes,
                 bool AWithoutNds, qint64 ANdsRate);
    // The entry as the dialog leaves it (after OK).
    const TBillEdit::TEntry &Entry() const { return FEntry; }
    // Recomputes the sums from the sum typed and the mode; false with a message for bad input.
    bool Recalc();
    // What OK does: checks, computes and writes the controls into the entry.
    bool Apply(QString &AError);

    QComboBox *cbEntryType = nullptr, *cbServiceType = nullptr;
    QLineEdit *edName = nullptr, *edSum = nullptr, *edRate = nullptr, *edQty = nullptr, *edQtyName = nullptr;
    QRadioButton *rbtWithoutNDS = nullptr, *rbtWithNDS = nullptr;
    QLabel *lbQtySum = nullptr, *lbNDSSum = nullptr, *lbTotalSum = nullptr, *lbCurr1 = nullptr, *lbCurr2 = nullptr,
           *lbCurr3 = nullptr;
    QDateEdit *edRateDt = nullptr, *edBeginDt = nullptr, *edEndDt = nullptr;
    QCheckBox *chkPeriod = nullptr;

    void accept() override;

private:
    void EntryTypeChanged();
    void ModeChanged();

    TBillEdit::THeader FBill;
    TBillEdit::TEntry FEntry, FOriginal;
    bool FWithoutNds = false;
    qint64 FNds = 0;
    int FMode = TBillVat::vmAdded;
    QString FPrevEntryTypeName;
    TBillVat::TSums FSums;
    qint64 FBase = 0;
};

// The entries of a document, edited in memory.
class TframeBillEntries : public QWidget
{
    Q_OBJECT
public:
    explicit TframeBillEntries(QWidget *Parent = nullptr);

    enum TCalcMode { smBillCurr, smSrvCurr };
    struct TTotals
    {
        qint64 Total = 0, TotalNds = 0, TotalSum = 0; // without VAT, VAT, with VAT
    };

    void Preinit(const TBillEdit::THeader &ABill, bool AIsCorr);
    void SetLookups(const QList<TBillEdit::TChoice> &AEntryTypes, const QList<TBillEdit::TChoice> &AServiceTypes);
    void SetEntries(const QList<TBillEdit::TEntry> &AEntries);
    const QList<TBillEdit::TEntry> &Entries() const { return FEntries; }
    void SetReadOnly(bool AValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetShowEmpty(bool AValue);
    // The document's VAT: none, or the rate in ten-thousandths of a percent.
    void SetVat(bool AWithoutNds, qint64 ANdsRate);
    void SetBill(const TBillEdit::THeader &ABill) { FBill = ABill; }
    TTotals CalculateTotals(TCalcMode AMode) const;

    // Adding, changing and removing entries; each returns whether the list changed. An entry
    // dialog's result comes from AEdit (the tests answer it); by default it is shown modally.
    bool NewEntry(bool AAsCopy);
    bool EditEntry();
    bool DeleteEntry();
    bool MoveEntry(int ADelta);
    void SetCalcMode(TCalcMode AMode);
    int CurrentIndex() const; // in Entries(), -1 for none
    void SetCurrentIndex(int AIndex);
    std::function<bool(TfrmBillEntry &)> ShowEntryDialog;
    // Asked before a new entry; throws to refuse it.
    std::function<void()> BeforeNewEntry;

    QToolBar *tbEntries = nullptr;
    QTableWidget *vstEntries = nullptr;
    QLabel *lbTotal = nullptr, *lbTotalNds = nullptr, *lbTotalSum = nullptr;
    QAction *acNew = nullptr, *acNewAsCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acSortOrder = nullptr,
            *acUp = nullptr, *acDown = nullptr, *acCalcMode = nullptr, *acChangeValue = nullptr,
            *acChangeQty = nullptr, *acSOper = nullptr;
    // The service operations of the entries given (ids of bill entries); by default the
    // operation journal shown modally. Tests look at the ids instead.
    std::function<void(const QList<qint64> &)> ShowSOper;
    // The charged (not manual) entries selected, as acSOper hands them over.
    QList<qint64> SelectedChargedEntryIds() const;

signals:
    void Changed();

private:
    void Rebuild(int ACurrent);
    void UpdateActions();
    bool RunEntryDialog(TBillEdit::TEntry &AEntry);
    bool ChangeValue();
    bool ChangeQty();

    TBillEdit::THeader FBill;
    QList<TBillEdit::TEntry> FEntries;
    QList<int> FRows; // entry index of each grid row
    QList<TBillEdit::TChoice> FEntryTypes, FServiceTypes;
    bool FIsCorr = false, FReadOnly = false, FShowEmpty = false, FWithoutNds = false;
    qint64 FNds = 0;
    TCalcMode FCalcMode = smBillCurr;
};

// The document editor.
class TfrmBill : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBill(QWidget *Parent = nullptr);

    // A new document (AHeader.Id 0, from NewDocument) or one loaded with its entries.
    void Preload(const TBillEdit::THeader &AHeader, const QList<TBillEdit::TEntry> &AEntries);
    qint64 BillID() const { return FHeader.Id; }
    bool Saved() const { return FSaved; }
    // Writes the document; false (with the message shown) when anything refused it.
    bool Save();
    // The header as the controls hold it.
    TBillEdit::THeader Header();
    // Applies the contract chosen (client from the contract, all its service groups).
    void SetContract(qint64 AContractId, qint64 AClientId, const QString &AContract, const QString &AClient);
    void SetServiceGroups(const QList<qint64> &AAllowed);
    // VAT state from the date, the currency and the client.
    void UpdateVatState();
    void ApplyCurrencyLock();

    QLabel *lbClient = nullptr, *lbContract = nullptr, *lbSrvGroup = nullptr;
    QToolButton *btnSelectClient = nullptr, *btnSelectServiceGroups = nullptr, *btnNds = nullptr;
    QComboBox *cbOperCode = nullptr, *cbCurrency = nullptr, *cbAccountName = nullptr, *cbBillGroup = nullptr,
              *cbDocType = nullptr;
    QLineEdit *edBase = nullptr, *edNumber = nullptr, *edRemark = nullptr, *edDocNo = nullptr;
    QDateEdit *edBillDate = nullptr, *edBeginDate = nullptr, *edEndDate = nullptr;
    // The optional groups: payment settlement and correction of an invoice, the receipt mark and
    // the date by hand of a replacement.
    QGroupBox *gbPaymAccDocParams = nullptr, *gbCorrDocParams = nullptr, *gbReceiver = nullptr;
    QWidget *pnlChangeDateManual = nullptr;
    QLineEdit *edPaymAccDocNum = nullptr, *edCorrDocNum = nullptr, *edReceiverName = nullptr;
    QDateEdit *edPaymAccDocDate = nullptr, *edCorrDocDate = nullptr, *edReceiverDt = nullptr, *edChangeDateManual = nullptr;
    TframeBillEntries *frameEntries = nullptr;
    QAction *acSave = nullptr, *acHistory = nullptr, *acPrintPreview = nullptr, *acPrint = nullptr, *acProtocol = nullptr,
            *acSelectClient = nullptr, *acSelectServiceGroups = nullptr, *tbiNdsType1 = nullptr,
            *tbiNdsType2 = nullptr;
    // The dialog of the state history, built for showing; tests look at it.
    std::unique_ptr<QDialog> HistoryDialog();
    // The change protocol of the document (logged changes of its header); nullptr when the
    // installation keeps no change data of documents.
    std::unique_ptr<QDialog> ProtocolDialog();
    // Prints or previews the stored document through its printed forms; the window that opens
    // the editor supplies it (the forms live with the document packs). Without it the two
    // actions stay hidden.
    std::function<void(qint64 ABillId, bool APreview)> PrintDocument;
    // Asks to close with changed totals; tests answer it. IDYES, IDNO or IDCANCEL.
    std::function<int(const QString &)> Question;

    void done(int Result) override;

private:
    void RefillAccounts();
    void ApplyReadOnly();
    void SetNdsUsage(bool AIncluded);

    TBillEdit::THeader FHeader;
    qint64 FStoredTotal = 0;
    qint64 FNds = 0;
    bool FIsCorr = false, FDataLoaded = false, FSaved = false, FWithoutNds = false;
};
