#pragma once
// bxPos screens of payment files: the import window (file layout, template, field mapping,
// preview, payment system and currency), the window of imported files with the lines of the
// current one (assigning by hand, keeping as unidentified, marking, removing links, processing
// again), the terminals' unidentified payments with their registration, and the export of the
// bank's registries 4.1 and 4.3.

#include "imports/data/import_files.h"
#include "imports/import_data_dialog.h"
#include "billing/data/bank_registries.h"
#include "payments/data/payment_registries.h"
#include "payments/data/payment_files.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class TbuDBConnection;
class TswTBPeriod;

// The payment import: the generic import dialog over the lines of a payment file, with the
// payment system and currency, INN, settlement account and BIK kept to their digits, the file's
// header written with its lines, and a whole-file path for systems whose upload procedure reads
// the file itself.
class TfrmImportPayments : public TfrmImportData
{
    Q_OBJECT
public:
    explicit TfrmImportPayments(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);

    QString PaymentCode() const;         // "U" when none is chosen
    void SetPaymentCode(const QString &ACode); // an unknown code selects "U", else nothing
    QString CurrencyCode() const;
    void SetCurrencyCode(const QString &ACode);
    // The file imported by the last completed run (0: none).
    qint64 ImportedFileId() const { return FFileId; }
    // The file went whole to the payment system's upload procedure (no mapping, no processing).
    bool Uploaded() const { return FUploaded; }

    void done(int AResult) override;
    // Called after a completed import with the new file when the user asked to go to it, and
    // always after a whole-file upload.
    std::function<void(qint64 AFileId)> OnGoToFile;

    QWidget *pnlPaymentCode = nullptr, *pnlCurrency = nullptr, *pnlConfirm = nullptr;
    QComboBox *cmbPaymentCode = nullptr, *cmbCurrency = nullptr;
    QCheckBox *chkAutoProcess = nullptr, *chkGoToFile = nullptr;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void ApplyTemplateOption(const QString &AKey, const QString &AValue) override;
    void WriteTemplateOptions(QList<QPair<QString, QString>> &AOptions) override;
    bool CustomImport() override;
    bool SetFieldValue(const TImportTargetField &AField, const QString &AText, QVariant &AValue) override;
    void DoImport(QList<QVariantMap> &ARecords, bool AIsPreview) override;
    bool KeepsRefusedRows() const override { return true; }

private:
    qint64 FFileId = 0;
    bool FUploaded = false;
    bool FSettingsRead = false;
};

class TframePaymentFileLines;

class TframePaymentFiles : public QWidget
{
    Q_OBJECT
public:
    explicit TframePaymentFiles(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // Keeps the period for the next session.
    ~TframePaymentFiles() override;
    void Refresh();
    // Makes the file current (found again in the database when outside the period).
    bool GoToPaymentFile(qint64 AFileId);
    // Makes the line's file current and then the line (a beep when there is none).
    bool GoToPaymentFileLine(qint64 ALineId);
    qint64 CurrentFileId() const;

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    QComboBox *cmbPaymentCode = nullptr;
    QCheckBox *acHideProcessed = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acAnalize = nullptr;
    TframePaymentFileLines *framePaymentFileLines = nullptr;

private:
    void Fill(const QList<TPaymentFileRoutines::TFile> &AFiles);
    void RefreshLines();
    void ShowError(const QString &AText);
    // A statement figure edited in its cell (the Zentaris edition): written, or the row restored.
    void StatementEdited(QTableWidgetItem *AItem);
    TbuDBConnection *FDB;
    QList<TPaymentFileRoutines::TFile> FFiles;
    bool FEditStatement = false;
};

class TframePaymentFileLines : public QWidget
{
    Q_OBJECT
public:
    explicit TframePaymentFileLines(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    // The file whose lines are shown, and whether its payment system has an analysis procedure.
    // AReadOnly: the file is closed, its statement figures stay as they are.
    void Preload(qint64 AFileId, bool AHasAnalysis = false, bool AReadOnly = false);
    void Refresh();
    bool GoToPaymentFileLine(qint64 ALineId);
    QList<TPaymentFileRoutines::TLine> SelectedLines() const;
    const QList<TPaymentFileRoutines::TLine> &Lines() const { return FLines; }
    // The grid row of a line (-1: not shown); a heading row stands before each state's lines.
    int RowOfLine(qint64 ALineId) const;
    bool IsHeadingRow(int ARow) const;
    // Books the current line onto an account (the link dialog's work without the dialog).
    void LinkCurrent(qint64 AAccountId);
    std::function<void()> OnReselectHeader;
    // The main window's jumps: to the client, and to the payment a line made.
    std::function<bool(qint64 AClientId)> OnGoToClient;
    std::function<bool(qint64 AClientId, qint64 ALineId, qint64 APaymentDocId)> OnGoToPayment;

    QCheckBox *acHideProcessed = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acLink = nullptr, *acKeepUnknown = nullptr, *acMarkAsNonPayment = nullptr, *acClearLinks = nullptr,
                *acProcess = nullptr, *acLinkAndGoTo = nullptr, *acGoToClient = nullptr, *acGoToPayment = nullptr,
                *acAnalize = nullptr;

private:
    void UpdateActions();
    void ForSelected(bool (*AQualifies)(const QString &), const std::function<void(qint64)> &AWork);
    void ShowError(const QString &AText);
    // A statement figure of a line edited in its cell (the bank statement edition): written
    // through its routine, and the lines read again either way.
    void LineEdited(QTableWidgetItem *AItem);
    TbuDBConnection *FDB;
    qint64 FFileId = 0;
    bool FHasAnalysis = false, FEditStatement = false, FReadOnly = false;
    QList<TPaymentFileRoutines::TLine> FLines;
    QList<int> FRowLine; // per grid row the index into FLines, -1 for a heading
};

class TframeUnknownPaymentDocs : public QWidget
{
    Q_OBJECT
public:
    explicit TframeUnknownPaymentDocs(QWidget *AParent = nullptr, TbuDBConnection *ADB = nullptr);
    void Refresh();
    // Registers the current payment onto the account; false with the message on refusal.
    bool RegUnknownPayment(qint64 AAccountId);
    QList<TPaymentFileRoutines::TUnknown> Payments() const { return FPayments; }
    // "Регистрация": the account chosen for the payment (0: cancelled), -1 when no account could
    // take it; replaced by tests.
    std::function<qint64(const TPaymentFileRoutines::TUnknown &)> ChooseAccount;
    void acRegUnknownPaymentExecute();

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    TswTBPeriod *FPeriod = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *acRegUnknownPayment = nullptr;

private:
    TbuDBConnection *FDB;
    QList<TPaymentFileRoutines::TUnknown> FPayments;
};

class TfrmExportReestr : public QDialog
{
    Q_OBJECT
public:
    TfrmExportReestr(QWidget *AParent, TbuDBConnection *ADB, TBankRegistries::TKind AKind);
    // Writes the file; the rows written, -1 when it failed (the message was shown).
    int Export();

    QDateEdit *dtBegin = nullptr;
    QLineEdit *eFilePath = nullptr;
    QPushButton *btOk = nullptr, *btCancel = nullptr;

private:
    TbuDBConnection *FDB;
    TBankRegistries::TKind FKind;
};

// The registries of a period (7 and 9): start (the last export's time) and end, then the file.
class TfrmExportPeriodReestr : public QDialog
{
    Q_OBJECT
public:
    TfrmExportPeriodReestr(QWidget *AParent, TbuDBConnection *ADB, TBankRegistries::TPeriodKind AKind);
    // Writes the file; the rows written, -1 when it failed (the message was shown).
    int Export();
    // False when the registry cannot be exported at all (no service number, no event type): the
    // message was shown and the dialog is not to be shown.
    bool Ready() const { return FReady; }

    QDateEdit *edDtFrom = nullptr, *edDtTo = nullptr;
    QLineEdit *eFilePath = nullptr;
    QPushButton *btOk = nullptr;

private:
    TbuDBConnection *FDB;
    TBankRegistries::TPeriodKind FKind;
    bool FReady = false;
};

// The lines of one imported registry 4.5 with what booking each gave.
class TfrmReestr45Lines : public QDialog
{
    Q_OBJECT
public:
    TfrmReestr45Lines(QWidget *AParent, TbuDBConnection *ADB, qint64 AReestrNum);

    QTableWidget *grid = nullptr;
};

// Every imported registry 4.5: its lines, and deleting one with the payments it booked.
class TfrmReestr45List : public QDialog
{
    Q_OBJECT
public:
    TfrmReestr45List(QWidget *AParent, TbuDBConnection *ADB);
    void Refresh();
    // The selected registry's number, 0 without one.
    qint64 Current() const;
    // Deletes the registry (no question asked); false with the message on refusal, the row then stays.
    bool Delete(qint64 AReestrNum);

    QTableWidget *grid = nullptr;
    QPushButton *acView = nullptr, *acDelete = nullptr;

private:
    TbuDBConnection *FDB;
    QList<TPaymentRegistries::TReestr45Header> FHeaders;
};

// The payment import window, one per program: brought to the front when open, else made as a
// window of its own that frees itself on close; it goes to the imported file in the files window.
TfrmImportPayments *ShowImportPayments(QWidget *AOwner);
// The window of imported files, one per program, made current on the file.
TframePaymentFiles *ShowPaymentFiles(QWidget *AOwner, qint64 AFileId = 0);

