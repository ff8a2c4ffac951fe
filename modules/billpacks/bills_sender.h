#pragma once
// Mailing payment documents to their clients at once, from bxBill's list and from the client's
// documents tab: the documents are grouped by client, address and the branch's extra file, each
// group's documents are rendered through their templates into files of the chosen format (one
// per document, per pack or one for the group), and each group becomes one mail handed to the
// database's mail queue, which marks the documents sent in the same unit unless a test address
// was given. A real mailing takes its documents for the run and leaves out those another session
// is mailing and those already sent.
// Every step goes to a result log shown at the end and, where the installation asks for it, to
// the event log under "SEND_MAIL".

#include "billpacks/bill_packs.h"
#include "bills/data/bill_registries.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct TrExportFilter;

struct TMailParams
{
    const TrExportFilter *ExportFilter = nullptr; // none: PDF
    QString TestSendingEMail;                     // set: every mail goes there, nothing is marked
    QString ReplyToEmail, CopyToEmail;
    QString MailHeader, MailText, MailFileName;   // templates with macros
    bool SeparatePacks = false, SeparateFiles = false;
    bool UseEventLog = false;
};

class TBillsSender : public TBillsProcessor
{
public:
    TBillsSender();
    // False when the parameters were cancelled (nothing was mailed).
    bool SendBills(QWidget *AOwner, const QList<qint64> &ABillIds);

    // Called for each document of a group mailed for real, after its mail and mark were
    // committed.
    std::function<void(qint64 BillId)> OnApplyDocState;
    // The mailing's parameters ("Параметры рассылки счетов" by default); false cancels.
    std::function<bool(QWidget *Owner, TMailParams &Params)> AskMailParams;
    // Shows the result page ("Результат отсылки" by default).
    std::function<void(QWidget *Owner, const QString &Html)> ShowResult;

    enum TLogKind { lkSent = 0, lkNoMail = 1, lkNotAllowed = 2, lkClientFailed = 3, lkSendFailed = 4, lkDocFailed = 5 };
    const QList<QPair<int, QString>> &ErrorsLog() const { return m_log; }
    int MailsCount() const { return m_mails; }
    int SentErrors() const { return m_sentErrors; }
    // Documents in mails handed over (to the test address too).
    int MailedDocsCount() const { return m_mailedDocs; }
    static QString ResultHtml(const QList<QPair<int, QString>> &ALog);
    // A subject, text or file name over documents: the macros replaced in one pass.
    static QString ExpandTemplate(const QString &AText, const QList<TBillRegistries::TMailDoc> &ADocs);
    // The hints of the dialog's file-name and text fields.
    static QString MacroHelp(bool AWithDocumentMacros);

protected:
    bool AskParams() override;
    void DoProcess() override;
    void BillError(const TBillStage &AData) override;
    void BillPrepared(TBillStage &AData) override;

private:
    void AddLog(int AKind, const QString &AText);
    void WriteEvent(int AKind, const QString &AText);
    void Attach(const QString &ABaseName, const TrPreparedPages &APages);
    void SendMail(const QList<TBillRegistries::TMailDoc> &ADocs, const QString &ATo, const QString &ASubject,
                  const QString &AText);

    TMailParams FMailParams;
    QList<TBillRegistries::TMailDoc> m_docs;
    QList<QPair<int, QString>> m_log;
    int m_mails = 0, m_sentErrors = 0, m_clientErrors = 0, m_mailedDocs = 0;
    QString m_sid;
    // The mail being built: its files, and the documents of the batch being rendered.
    QList<QPair<QString, QByteArray>> m_files;
    QList<TBillRegistries::TMailDoc> m_batch;
    TrPreparedPages m_batchPages;
};

// Gives the client's documents tab its mailing at once and its preview and print of a pack.
void RegisterBillsTabMailing();
// Where the tab's pack goes: shown (APreview) or printed; true when it went to the printer. By
// default the preview window or the print dialog; tests replace it.
std::function<bool(QWidget *AOwner, const TrPreparedPages &APack, bool APreview)> &BillsTabShowPack();
// Each printer and sender the tab makes, before it runs (tests answer their questions here).
std::function<void(TBillsProcessor &)> &BillsTabPrepare();
// Told by a preview of the tab's pack when its pages From..To (0-based, To -1: the last) went to
// the printer, while that preview is open.
std::function<void(int From, int To)> &BillsTabPreviewPrinted();
