// The operations of bxBill's main window on the selected documents: numbering, secondary
// documents, re-issue, replacements, copies, corrections, returns, delivery lists, the
// information page and printing.
#include "main_window.h"

#include "data/bill_numbers.h"

#include "bills/bill_dialogs.h"
#include "bills/bill_editor.h"
#include "bills/bill_operations_dialogs.h"
#include "payments/return_doc_dialog.h"
#include "bills/bills_list.h"
#include "treegrid/virtual_string_tree.h"
#include "bills/bills_search_params.h"
#include "bills/data/bill_documents.h"
#include "bills/data/bill_registries.h"
#include "billpacks/data/bill_pack_data.h"
#include "billpacks/bill_pack_dialogs.h"
#include "billpacks/bill_packs.h"
#include "billpacks/bills_sender.h"
#include "billpacks/signers_choice.h"
#include "billpacks/mail_params_dialogs.h"
#include "shell/html_view.h"
#include <QLocale>
#include <QPlainTextEdit>
#include <QLineEdit>
#include "session/global_params.h"

#include "reports/data/report_store.h"
#include "reports/multi_reports.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/progress_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Builds the window's document operations and carries them out on the list in frameBills.
// CreateOperationActions makes the actions, wires them to the handlers and fills the dialog
// callbacks that the handlers call later, so it has to run before them. A handler usually collects
// ids, asks the user, calls the data layer and then refreshes the list through ReselectBills or
// AddBills. Long operations pass through RunOperation, which shows progress and the protocol.
// Printing passes through PreparePack, which builds the pages, and then ShowPack, which shows or
// prints them.
const QString kSetup = QStringLiteral("setup");

// "Перевыставление документов": the groups the new documents are made for.
class TfrmRemakeBill : public QDialog
{
public:
    explicit TfrmRemakeBill(QWidget *Parent) : QDialog(Parent)
    {
        setObjectName(QStringLiteral("frmRemakeBill"));
        setWindowTitle(QStringLiteral("Перевыставление документов"));
        auto *v = new QVBoxLayout(this);
        chkFull = new QCheckBox(QStringLiteral("Перевыставить по всем группам услуг договора"), this);
        chkFull->setObjectName(QStringLiteral("chkFullRebill"));
        v->addWidget(chkFull);
        auto *b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        b->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        connect(b, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(b, &QDialogButtonBox::rejected, this, &QDialog::reject);
        v->addWidget(b);
    }
    // Owned by the dialog as its child, so it must be read while the dialog still exists;
    // acRebillExecute does so right after the dialog is accepted.
    QCheckBox *chkFull = nullptr;
};

QList<qint64> Ids(const QList<TBillSearch::TBill> &ABills)
{
    QList<qint64> out;
    for (const TBillSearch::TBill &b : ABills)
        out << b.Id;
    return out;
}

} // namespace

namespace {

// The documents into one pack, each through the template the database chooses for it (the
// installation's document template where no rule names one); false when nothing was printed.
// AInPack gets the documents that have pages in the pack, in its order.
// With AAsk, the copies and the report parameters are asked where the installation wants them
// asked; a cancel prints nothing.
struct TPackAsk
{
    // Fills the mode and the number of copies by key; false means cancelled. In mode 1 the keys
    // are document type ids, in any other mode they are report ids.
    std::function<bool(const QList<TBillPackRow> &, int &, QHash<qint64, int> &)> Copies;
    // Edits the parameter list in place; false means cancelled. It is not called when the reports
    // have no parameters to ask for.
    std::function<bool(QList<TReportParam> &)> Params;
};

// Works in three stages: the rows are fetched and the questions asked, then one batch record is
// built for each document to be printed, then the pack renders them. Without AAsk nothing is
// asked, not even the signers, and every document that has a template gets one copy. APack is only
// prepared here; showing or printing it is left to the caller.
bool PreparePack(TMultiReports &APack, const QList<qint64> &AIds, QList<qint64> *AInPack = nullptr,
                 const TPackAsk *AAsk = nullptr)
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(db, AIds);
    // A print asks who signs its documents; the templates read the choice.
    if (AAsk && !AskBillSigners(QApplication::activeWindow(), db))
        return false;
    int copiesMode = 0;
    QHash<qint64, int> copies;
    QVariantMap params;
    if (AAsk && AAsk->Copies && TbvxGlobalParams::GetString(QStringLiteral("ask_print_copies"), QStringLiteral("0")) == u"1"
        && !AAsk->Copies(rows, copiesMode, copies))
        return false;
    if (AAsk && AAsk->Params && TbvxGlobalParams::GetString(QStringLiteral("ask_print_parameters"), QStringLiteral("0")) == u"1") {
        QList<TReportParam> asked = TBillPackData::ReportParams(db);
        if (!asked.isEmpty()) {
            if (!AAsk->Params(asked))
                return false;
            // Each answer is converted by its declared type, and the resulting set of values is
            // shared by all documents of the pack.
            for (const TReportParam &p : asked)
                params.insert(p.Name, ReportParamValue(p.Type, p.Value));
        }
    }
    // Here -1 means that the general template has not been looked up yet. Rows with reports 5, 0,
    // 0 and a general template 12 give 5, 12, 12 with a single lookup. If the lookup gives 0, that
    // is kept too, and such rows are skipped without asking the database again.
    qint64 fallback = -1;
    QList<TBatchRecord> records;
    QList<qint64> ids;
    for (const TBillPackRow &row : rows) {
        qint64 report = row.ReportId;
        if (report <= 0) {
            if (fallback < 0)
                fallback = TBillRegistries::DocumentTemplate(db);
            report = fallback;
        }
        if (report <= 0)
            continue;
        // A document given no copies is left out.
        const int n = copies.value(copiesMode == 1 ? row.DocTypeId : row.ReportId, 1);
        if (n <= 0)
            continue;
        TBatchRecord r;
        r.ReportID = report;
        r.Copies = n;
        r.Values = params;
        // The document's own values go in after the asked parameters and replace any of the same
        // name. Map keys are case sensitive, and BillID and bill_id are separate entries, so a
        // template can use either spelling.
        r.Values.insert(QStringLiteral("BillID"), row.BillId);
        r.Values.insert(QStringLiteral("bill_id"), row.BillId);
        r.Values.insert(QStringLiteral("report_id"), report);
        records << r;
        // Grows in step with records, so ids[i] is the document of records[i]; the page check
        // below depends on it. A new reason to skip a row must come before both appends.
        ids << row.BillId;
    }
    if (records.isEmpty()) {
        // An empty batch has two readings. If the user gave copy counts, it is taken as a choice
        // to print nothing and ends quietly; otherwise no document had a template, which is an
        // error the user has to see.
        if (!copies.isEmpty())
            return false;
        throw EbvxException(QStringLiteral("Нет шаблона печати документов"));
    }
    APack.SilentMode = TBatchSilentMode::ReRaise;
    // The loader and the query runner have to be in place before PrepareReports. Neither lambda
    // captures anything, so they stay valid in APack after this function returns.
    APack.Loader = [](qint64 AId) { return TrTemplate::FromXml(TReportStore::TemplateBytes(AId)); };
    APack.OnRunRS = [](qint64, TrEngine &AEngine, const TBatchRecord &) { AEngine.SetQueryRunner(&TReportStore::RunQuery); };
    // The wait cursor is a stack in Qt: each set needs exactly one restore. That is why both the
    // normal path and the catch block restore it, and the exception is passed on only afterwards.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const bool ok = APack.PrepareReports(records);
        QApplication::restoreOverrideCursor();
        if (AInPack)
            for (int i = 0; i < records.size(); ++i)
                if (records[i].PagesCount > 0)
                    *AInPack << ids[i];
        return ok;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
}

} // namespace

// Expects acRegisterBills and the actions for sent and received marks to exist already, since it
// sets a shortcut on one and puts the others into menus. The order of the lists below is the order
// of the menu items.
void TfrmMain::CreateOperationActions(QMenu *ADocs, QToolBar *ATools)
{
    // Takes the member pointer by reference and fills it. Without a hint the caption serves as
    // tooltip, with the ampersand of the keyboard shortcut removed, since a tooltip would show it
    // as a plain character.
    const auto action = [this](QAction *&AAction, const char *AName, const QString &ACaption, const QString &AHint) {
        AAction = new QAction(ACaption, this);
        AAction->setObjectName(QString::fromLatin1(AName));
        AAction->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
    };
    action(acNumerateBills, "acNumerateBills", QStringLiteral("Про&нумеровать документы"), QString());
    action(acNumerateRefBills, "acNumerateRefBills", QStringLiteral("&Нумеровать вторичные документы"),
           QStringLiteral("Нумеровать вторичные документы на основе выделенных"));
    action(acClearBillNumbers, "acClearBillNumbers", QStringLiteral("С&брос номеров документов "),
           QStringLiteral("Сбросить номера выделенных счетов"));
    action(acDuplicate, "acDuplicate", QStringLiteral("&Создать вторичные документы"),
           QStringLiteral("Создать вторичные документы на основе выделенных"));
    action(acRebill, "acRebill", QStringLiteral("Пе&ревыставить документы"), QString());
    action(acReplaceStornedBills, "acReplaceStornedBills", QStringLiteral("&Заменить сторнированные счета"),
           QStringLiteral("Создать замену выделенных сторнированных счетов"));
    action(acMakeDuplicate, "acMakeDuplicate", QStringLiteral("Создать копии выделенных счетов"), QString());
    action(acCorrBill, "acCorrBill", QStringLiteral("Создать корректировочный счёт"), QString());
    action(acDoBillCorrection, "acDoBillCorrection", QStringLiteral("Провести коррекцию счетов"), QString());
    action(acMarkReturned, "acMarkReturned", QStringLiteral("Поставить отметку \"Возвращено\""), QString());
    action(acUnmarkReturned, "acUnmarkReturned", QStringLiteral("Снять отметку \"Возвращено\""), QString());
    action(acClearExported, "acClearExported", QStringLiteral("Снять отметку \"Выгружен в бухгалтерию\""),
           QStringLiteral("Не выгружен в бухгалтерию"));
    action(acReturnDoc, "acReturnDoc", QStringLiteral("Зарегистрировать возврат"),
           QStringLiteral("Регистрация возврата документа..."));
    action(acDeliveryReport, "acDeliveryReport", QStringLiteral("Сводка для &доставки..."), QString());
    action(acDeliveryReport2, "acDeliveryReport2", QStringLiteral("Реестр платежных документов..."), QString());
    action(acBillInfo, "acBillInfo", QStringLiteral("Информация о документе..."), QString());
    action(acPreviewBill, "acPreviewBill", QStringLiteral("Пред&варительный просмотр"),
           QStringLiteral("Предварительный просмотр выделенных документов"));
    action(acPrintBill, "acPrintBill", QStringLiteral("&Печать документов"), QStringLiteral("Печать выделенных документов"));
    action(acSendBills, "acSendBills", QStringLiteral("Рассылка документов"), QString());
    action(miPrintPreviewList, "miPrintPreviewList", QStringLiteral("Предварительный просмотр списка документов"), QString());
    action(miPrintList, "miPrintList", QStringLiteral("Печать списка документов выбранного клиента"), QString());
    action(acSendBillsJT, "acSendBillsJT", QStringLiteral("Сформировать задание на рассылку"), QString());
    action(acMakeBillFiles, "acMakeBillFiles", QStringLiteral("Сформировать печатную версию документов"), QString());
    acRegisterBills->setShortcut(QKeySequence(Qt::Key_F3));

    ADocs->addSeparator();
    QMenu *ops = ADocs->addMenu(QStringLiteral("Операции"));
    for (QAction *a : {acNumerateBills, acNumerateRefBills, acClearBillNumbers, acDuplicate, acRebill, acReplaceStornedBills,
                       acMakeDuplicate, acCorrBill, acDoBillCorrection})
        ops->addAction(a);
    // The toolbar's mark editing: each pair of set and remove in a drop-down of its own, enabled
    // with the pair.
    const auto markMenu = [&](const char *AName, const QString &AMark, QAction *ASet, QAction *AClear) {
        auto *m = new QMenu(AMark, this);
        m->addAction(ASet);
        m->addAction(AClear);
        QAction *item = m->menuAction();
        item->setObjectName(QString::fromLatin1(AName));
        item->setToolTip(QStringLiteral("Редактирование отметки \"%1\"").arg(AMark));
        // The drop-down stays enabled while at least one of its two actions is. QAction reports a
        // change of its enabled state through changed, so the button follows ActionListUpdate or
        // any other code that switches the actions.
        const auto follow = [item, ASet, AClear] { item->setEnabled(ASet->isEnabled() || AClear->isEnabled()); };
        connect(ASet, &QAction::changed, item, follow);
        connect(AClear, &QAction::changed, item, follow);
        ATools->addAction(item);
    };
    markMenu("TBXSubmenuItem2", QStringLiteral("Отправлен клиенту"), acSendToClient, acClearSendToClient);
    markMenu("TBXSubmenuItem3", QStringLiteral("Получен клиентом"), acClientReceived, acClearClientReceived);
    markMenu("tbsiMarkReturned", QStringLiteral("Возвращен"), acMarkReturned, acUnmarkReturned);
    QMenu *marks = ADocs->addMenu(QStringLiteral("Отметки"));
    for (QAction *a : {acMarkReturned, acUnmarkReturned, acClearExported})
        marks->addAction(a);
    for (QAction *a : {acReturnDoc, acDeliveryReport, acDeliveryReport2, acBillInfo, acPreviewBill, acPrintBill, miPrintPreviewList,
                       miPrintList, acSendBills, acSendBillsJT, acMakeBillFiles})
        ADocs->addAction(a);
    ATools->addAction(acPreviewBill);
    ATools->addAction(acPrintBill);
    ATools->addAction(acReturnDoc);

    // Wraps a handler for use as a slot: exceptions end in DeliverCatchingExceptions instead of
    // leaving the slot, which Qt does not support. The actions are updated after the work, also
    // when the handler returned false, but not when it threw. The handler's own result is dropped.
    const auto guard = [this](auto AWork) {
        return [this, AWork] { DeliverCatchingExceptions([this, AWork] { AWork(); ActionListUpdate(); return true; }); };
    };
    connect(acNumerateBills, &QAction::triggered, this, guard([this] { acNumerateBillsExecute(); }));
    connect(acNumerateRefBills, &QAction::triggered, this, guard([this] { acNumerateRefBillsExecute(); }));
    connect(acClearBillNumbers, &QAction::triggered, this, guard([this] { acClearBillNumbersExecute(); }));
    connect(acDuplicate, &QAction::triggered, this, guard([this] { acDuplicateExecute(); }));
    connect(acRebill, &QAction::triggered, this, guard([this] { acRebillExecute(); }));
    connect(acReplaceStornedBills, &QAction::triggered, this, guard([this] { acReplaceStornedBillsExecute(); }));
    connect(acMakeDuplicate, &QAction::triggered, this, guard([this] { acMakeDuplicateExecute(); }));
    connect(acCorrBill, &QAction::triggered, this, guard([this] { acCorrBillExecute(); }));
    connect(acDoBillCorrection, &QAction::triggered, this, guard([this] { acDoBillCorrectionExecute(); }));
    // Setting and removing a mark is the same call with a different sign: 1 sets the state and -1
    // takes it off. The removal of the export mark below undoes what ExportTo1C sets under the
    // same code, EXPORTED.
    connect(acMarkReturned, &QAction::triggered, this, guard([this] {
                MarkBillsState(acMarkReturned, 1, QStringLiteral("RETURNED"), QString(), true);
            }));
    connect(acUnmarkReturned, &QAction::triggered, this, guard([this] {
                MarkBillsState(acUnmarkReturned, -1, QStringLiteral("RETURNED"), QString(), false);
            }));
    connect(acClearExported, &QAction::triggered, this, guard([this] {
                MarkBillsState(acClearExported, -1, QStringLiteral("EXPORTED"), QString(), false);
            }));
    connect(acReturnDoc, &QAction::triggered, this, guard([this] { acReturnDocExecute(); }));
    connect(acDeliveryReport, &QAction::triggered, this, guard([this] { acDeliveryReportExecute(); }));
    connect(acDeliveryReport2, &QAction::triggered, this, guard([this] { acDeliveryReport2Execute(); }));
    connect(acBillInfo, &QAction::triggered, this, guard([this] { acBillInfoExecute(); }));
    connect(acPreviewBill, &QAction::triggered, this, guard([this] { PrintBills(true); }));
    connect(acPrintBill, &QAction::triggered, this, guard([this] { PrintBills(false); }));
    connect(acSendBills, &QAction::triggered, this, guard([this] { acSendBillsExecute(); }));
    connect(miPrintPreviewList, &QAction::triggered, this, guard([this] { acPreview_PrintBillListExecute(true); }));
    connect(miPrintList, &QAction::triggered, this, guard([this] { acPreview_PrintBillListExecute(false); }));
    connect(acSendBillsJT, &QAction::triggered, this, guard([this] { acSendBillsJTExecute(); }));
    connect(acMakeBillFiles, &QAction::triggered, this, guard([this] { acMakeBillFilesExecute(); }));

    // RunOperation calls this after each finished operation, so even an operation that logged
    // nothing gives the user an answer.
    ShowProtocol = [this](const QList<TBillEdit::TLogRow> &ARows) {
        if (ARows.isEmpty()) {
            MsgInfo(this, QStringLiteral("Протокол создания документов пуст"));
            return;
        }
        TfrmCreationProtocol d(TBillEdit::CreationProtocolHTML(ARows, false, &TfrmCreationProtocol::LevelImage), this);
        ExecDialog(d);
    };
    AskSaveFileName = [this](const QString &AName) {
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Реестр платежных документов"),
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(AName),
            QStringLiteral("CSV (*.csv)"));
    };
    // The dialog starts from the counts passed in, and the caller's variables are changed only
    // when it is accepted. A cancel therefore leaves mode and counts as they were.
    AskPrintCopies = [this](const QList<TBillPackRow> &ARows, int &AMode, QHash<qint64, int> &ACopies) {
        TfrmAskRepCopies d(ARows, -1, ACopies, this);
        if (d.exec() != QDialog::Accepted)
            return false;
        AMode = d.Mode();
        ACopies = d.Copies();
        return true;
    };
    AskPrintParams = [this](QList<TReportParam> &AParams) {
        TframeAskRepParams d(AParams, this);
        if (d.exec() != QDialog::Accepted)
            return false;
        AParams = d.Params();
        return true;
    };
    ShowMailResult = [this](const QString &AHtml) { ShowHTMLView(this, QStringLiteral("Результат отсылки"), AHtml); };
    // The result means that the pack was sent to the printer, not that it was shown. A preview and
    // a cancelled print dialog both return false, and PrintBills relies on this to decide about
    // the PRINTED mark. Returning true for a preview would mark documents that were only looked
    // at.
    ShowPack = [this](TMultiReports &APack, bool APreview) {
        if (APreview) {
            APack.ShowPrepared(this, QStringLiteral("Предварительный просмотр"));
            return false;
        }
        QPrinter printer;
        QPrintDialog d(&printer, this);
        if (d.exec() != QDialog::Accepted)
            return false;
        APack.PrintPrepared(printer);
        return true;
    };
    // Looks up the ids of two document types by their codes. The first match wins and an id that
    // is already set is kept, because only -1 is replaced; a type the database lacks leaves -1 in
    // place.
    const QList<TBillEdit::TChoice> types = TBillEdit::DocTypes(CurrentDBConnection());
    for (const TBillEdit::TChoice &t : types) {
        if (t.Code == QLatin1String("INVOICE") && FInvoiceTypeId == -1)
            FInvoiceTypeId = t.Id;
        if (t.Code == QLatin1String("BILL_CORR") && FCorrTypeId == -1)
            FCorrTypeId = t.Id;
    }
}

QList<qint64> TfrmMain::NarrowedIds(bool (*ADrop)(const TBillSearch::TBill *)) const
{
    return Ids(TBillActions::Narrow(frameBills->SelectedBills(), ADrop));
}

// Gives nothing when the progress run ends with a negative code or before a result was stored, and
// callers then leave the list untouched. ARef and AFullRebill matter to single kinds of operation;
// the other callers pass an empty value and false.
std::optional<TBillOperations::TResult> TfrmMain::RunOperation(TBillOperations::TKind AKind, const QList<qint64> &AIds,
                                                               const TBillOperations::TRefParams &ARef, bool AFullRebill)
{
    std::optional<TBillOperations::TResult> result;
    const TBillOperations::TTexts texts = TBillOperations::Texts(AKind);
    const qint32 rc = ExecuteWithProgress(this, texts.Caption, [&](TfrmProgress *AForm, qint32 &AResult) {
        AForm->SetStatus(texts.Status);
        AForm->SetMaxPos(int(AIds.size()));
        // The step callback always returns true, so it never asks the operation to stop by its
        // result; a cancel has to come out of CheckCanceled. The position passed to it counts up
        // to the number of ids set as the maximum above.
        result = TBillOperations::Run(CurrentDBConnection(), AKind, AIds, ARef, AFullRebill, [AForm](int i) {
            AForm->CheckCanceled(i);
            return true;
        });
        AResult = 0;
    });
    if (rc < 0 || !result)
        return std::nullopt;
    ShowProtocol(result->Log);
    return result;
}

bool TfrmMain::acNumerateBillsExecute()
{
    const QList<TBillSearch::TBill> docs =
        TBillActions::Narrow(frameBills->SelectedBills(), &TBillActions::IsStornoAffected);
    // Narrowing can empty a selection that was not empty, so the check comes after it and not
    // before.
    if (docs.isEmpty())
        return false;
    bool ask = false;
    // The dialog appears when at least one document already has a number or has a zero total.
    // Unnumbered documents of 150.00 and 90.00 are numbered at once; adding one with total 0
    // brings up the question for the whole set.
    for (const TBillSearch::TBill &b : docs)
        ask = ask || !b.Number.isEmpty() || b.Total.toDouble() == 0.0;
    if (ask) {
        TfrmNumerateDocs d(this);
        if (!ExecDialog(d))
            return false;
    }
    // Both settings are read after the dialog has closed, so values it stored would already count.
    // Where nothing is stored they are 0, that is, off.
    TBillDocuments::Numerate(CurrentDBConnection(), Ids(docs),
                             GlobalReadInteger(kSetup, QStringLiteral("num_numerated"), 0) != 0,
                             GlobalReadInteger(kSetup, QStringLiteral("num_empty_bills"), 0) != 0);
    frameBills->AddBills(Ids(docs));
    return true;
}

bool TfrmMain::acClearBillNumbersExecute()
{
    const QList<qint64> ids = NarrowedIds(&TBillActions::IsStornoAffected);
    if (ids.isEmpty())
        return false;
    TBillNumbers::Clear(CurrentDBConnection(), ids);
    ReselectBills();
    return true;
}

bool TfrmMain::acNumerateRefBillsExecute()
{
    // All documents that pass the narrowing take part, and the confirmation is asked only when
    // something is left of them. An operation that gave no result skips the reselection.
    const QList<qint64> ids = NarrowedIds(&TBillActions::IsStornoAffected);
    if (ids.isEmpty() ||
        MsgConfirm(this, QStringLiteral("Все зависимые документы для выбранных будут перенумерованы. Продолжить?"),
                   MB_OKCANCEL) != IDOK)
        return false;
    if (!RunOperation(TBillOperations::okNumerateRef, ids, {}, false))
        return false;
    ReselectBills();
    return true;
}

bool TfrmMain::acDuplicateExecute()
{
    const QList<TBillSearch::TBill> docs =
        TBillActions::Narrow(frameBills->SelectedBills(), &TBillActions::IsStornoAffected);
    if (docs.isEmpty())
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    QList<qint64> types;
    for (const TBillSearch::TBill &b : docs)
        types << b.DocTypeId;
    const QList<TBillEdit::TChoice> children = TBillOperations::CommonChildTypes(db, types);
    // Service groups and entries can be offered only for a single document. With several selected,
    // single is 0 and both lists stay empty, while the types offered come from CommonChildTypes
    // for the whole selection.
    const qint64 single = docs.size() == 1 ? docs[0].Id : 0;
    TfrmDuplicateBillParams d(children, single, single ? TBillOperations::ServiceGroupsOfBill(db, single) : QList<TBillEdit::TChoice>{},
                              single ? TBillOperations::EntriesOfBill(db, single) : QList<TBillOperations::TEntryChoice>{}, this);
    if (!ExecDialog(d))
        return false;
    const std::optional<TBillOperations::TResult> r = RunOperation(TBillOperations::okMakeRef, Ids(docs), d.Params(), false);
    if (!r)
        return false;
    frameBills->AddBills(r->NewIds);
    return true;
}

bool TfrmMain::acRebillExecute()
{
    const QList<qint64> ids = NarrowedIds(&TBillActions::IsStornoAffected);
    if (ids.isEmpty())
        return false;
    TfrmRemakeBill d(this);
    if (!ExecDialog(d))
        return false;
    const std::optional<TBillOperations::TResult> r = RunOperation(TBillOperations::okRemake, ids, {}, d.chkFull->isChecked());
    if (!r)
        return false;
    ReselectBills();
    // The new documents are added after the reselection, so they end up in the list as it stands
    // after the operation. Replacing cancelled documents below uses the same order.
    frameBills->AddBills(r->NewIds);
    return true;
}

bool TfrmMain::acReplaceStornedBillsExecute()
{
    // Uses a different filter from the neighbouring operations: this one is meant for cancelled
    // documents, which the others leave out.
    const QList<qint64> ids = NarrowedIds(&TBillActions::IsNotReplaceable);
    if (ids.isEmpty() ||
        MsgConfirm(this, QStringLiteral("Для всех выбранных сторнированных документов будут созданы замены. Продолжить?"),
                   MB_OKCANCEL) != IDOK)
        return false;
    const std::optional<TBillOperations::TResult> r = RunOperation(TBillOperations::okReplaceStorno, ids, {}, false);
    if (!r)
        return false;
    ReselectBills();
    frameBills->AddBills(r->NewIds);
    return true;
}

bool TfrmMain::acMakeDuplicateExecute()
{
    // Takes the selection as it is, with no narrowing, so the number in the question is the number
    // of documents that will be copied.
    const QList<qint64> ids = Ids(frameBills->SelectedBills());
    if (ids.isEmpty() ||
        MsgConfirm(this, QStringLiteral("Вы хотите создать копии %1 документов?").arg(ids.size()), MB_OKCANCEL) != IDOK)
        return false;
    int mode = 1;
    {
        TfrmModeCopyBills d(this);
        if (!ExecDialog(d))
            return false;
        mode = d.TypeCopyNum();
    }
    // All copies or none: a failing one takes back those before it.
    const QList<qint64> made = TBillOperations::Copy(CurrentDBConnection(), ids, mode);
    frameBills->AddBills(made);
    MsgInfo(this, QStringLiteral("Копии %1 документов успешно созданы!").arg(made.size()));
    return true;
}

bool TfrmMain::acCorrBillExecute()
{
    // Works on the focused document, not on the selection. The enabled state is checked again here
    // because the method can also be called without going through the action.
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b || !acCorrBill->isEnabled())
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    const TBillOperations::TCorr c = TBillOperations::MakeCorr(db, b->Id);
    if (!c.Warning.isEmpty())
        MsgWarning(this, c.Warning);
    TfrmBill d(this);
    SetupEditor(d);
    // The editor is filled from the correction document c.Id, not from the document it corrects,
    // so printing and saving concern the correction.
    d.Preload(TBillEdit::Load(db, c.Id), TBillEdit::Entries(db, c.Id));
    // Closing the editor with OK is not enough; the document must also have been saved. A
    // correction that existed before this call is never dropped, since IsNew is false for it.
    if (!ExecDialog(d) || !d.Saved()) {
        // A correction document made for this edit goes with its cancel.
        if (c.IsNew)
            TBillOperations::DropNewCorr(db, c.Id);
        return false;
    }
    frameBills->AddBills({c.Id});
    return true;
}

bool TfrmMain::acDoBillCorrectionExecute()
{
    const QList<qint64> ids = NarrowedIds(&TBillActions::IsStornoBill);
    if (ids.isEmpty())
        return false;
    const TBillDocuments::TCorrection done = TBillDocuments::CorrectChanged(CurrentDBConnection(), ids);
    ReselectBills();
    frameBills->AddBills(done.Made);
    // A document that agrees with its charges is left as it is; the user learns what was not done.
    if (done.Made.isEmpty() || done.Refused) {
        QStringList lines;
        // A log row is a code, a bar and a text. If nothing was corrected, all rows are shown;
        // otherwise only those with code 1. The row "1|No charges" is shown as "No charges", and a
        // row without a bar is shown whole, because indexOf gives -1 and mid then starts at 0.
        for (const QString &row : done.Log)
            if (done.Made.isEmpty() || row.startsWith(u"1|"))
                lines << row.mid(row.indexOf(u'|') + 1);
        const QString head = done.Made.isEmpty() ? QStringLiteral("Ни один документ не скорректирован.")
                                                 : QStringLiteral("Не все документы скорректированы.");
        if (done.Refused)
            MsgWarning(this, head + u'\n' + lines.join(u'\n'));
        else
            MsgInfo(this, head + u'\n' + lines.join(u'\n'));
    }
    return !done.Made.isEmpty();
}

bool TfrmMain::acReturnDocExecute()
{
    TfrmReturnDoc d(CurrentDBConnection(), DateTimeToQDateTime(WorkDate()).date(), this);
    // The dialog's result is ignored on purpose of the flow: returns are taken from ReturnedIds,
    // so those registered before the dialog was closed or cancelled still reach the list.
    ExecDialog(d);
    // The list follows what the dialog wrote; documents not listed show after the next search.
    const QList<qint64> shown = frameBills->ShownIds();
    QList<qint64> ids;
    for (qint64 id : d.ReturnedIds())
        if (shown.contains(id))
            ids << id;
    if (!ids.isEmpty())
        frameBills->AddBills(ids);
    return !d.ReturnedIds().isEmpty();
}

void TfrmMain::acDeliveryReportExecute()
{
    const QList<const TBillSearch::TBill *> docs = SelectedRecords();
    if (docs.isEmpty())
        return;
    const QList<TBillRegistries::TDeliveryRow> rows = TBillRegistries::DeliverySummary(docs);
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmDelivery"));
    d.setWindowTitle(QStringLiteral("Доставка документов"));
    auto *v = new QVBoxLayout(&d);
    auto *t = new QTableWidget(int(rows.size()), 2, &d);
    t->setObjectName(QStringLiteral("vstDelivery"));
    t->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Примечание")});
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < rows.size(); ++r) {
        // The table takes ownership of its items, and the dialog on the stack owns the table and
        // the layout, so nothing here needs deleting.
        t->setItem(r, 0, new QTableWidgetItem(rows[r].Client));
        t->setItem(r, 1, new QTableWidgetItem(rows[r].Remark));
    }
    t->horizontalHeader()->setStretchLastSection(true);
    t->resizeColumnToContents(0);
    v->addWidget(t);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    bb->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    // A Close button has the reject role in Qt, so it is the rejected signal that shuts the
    // dialog.
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(bb);
    d.resize(560, 360);
    ExecDialog(d);
}

int TfrmMain::acDeliveryReport2Execute()
{
    const QList<const TBillSearch::TBill *> docs = SelectedRecords();
    if (docs.isEmpty())
        return 0;
    // The program's folder is neither writable nor the user's: the user chooses the file.
    const QString path = AskSaveFileName(QStringLiteral("DeliveryReport.csv"));
    if (path.isEmpty())
        return 0;
    // The period in the registry comes from the search fields as they stand now, not from the
    // dates of the selected documents.
    const TBillSearch::TParams p = frameBillsSearchParams->Params();
    TBillRegistries::WriteLines(path, TBillRegistries::RegistryLines(docs, p.From.toString(QStringLiteral("dd.MM.yyyy")),
                                                                     p.To.toString(QStringLiteral("dd.MM.yyyy"))));
    MsgInfo(this, QStringLiteral("В файл %1 записано %2 документов").arg(path).arg(docs.size()));
    return int(docs.size());
}

void TfrmMain::acBillInfoExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b)
        return;
    // The print callback keeps the id and not the record pointer, so it does not depend on the
    // list's records staying in place while the dialog is open. Each press builds a new pack.
    const qint64 id = b->Id;
    TfrmBillInfo d(CurrentDBConnection(), id, [this, id](bool APreview) {
        DeliverCatchingExceptions([&] {
            TMultiReports pack(nullptr);
            if (PreparePack(pack, {id}))
                ShowPack(pack, APreview);
            return true;
        });
    }, this);
    ExecDialog(d);
}


bool TfrmMain::acPreview_PrintBillListExecute(bool APreview)
{
    const TBillSearch::TBill *focused = frameBills->CurrentBill();
    if (!focused)
        return false;
    // Offers every listed document of the focused document's client, selected or not. What is
    // printed is decided by the check marks in the dialog, and no PRINTED mark is set on this
    // path.
    QList<TBillSearch::TBill> offered;
    for (const TBillSearch::TBill &b : frameBills->Bills())
        if (b.ClientId == focused->ClientId)
            offered << b;
    TfrmPrintDocList d(offered, this);
    if (!ExecDialog(d))
        return false;
    const QList<qint64> ids = d.SaveCheckedRecords();
    if (ids.isEmpty())
        return false;
    TMultiReports pack(nullptr);
    if (!PreparePack(pack, ids))
        return false;
    ShowPack(pack, APreview);
    return true;
}

// The full print path, with signers, copies and parameters asked for a preview as well. False
// means that nothing was prepared; a cancelled print dialog still gives true, since the pack had
// been built.
bool TfrmMain::PrintBills(bool APreview)
{
    const QList<qint64> ids = Ids(frameBills->SelectedBills());
    if (ids.isEmpty())
        return false;
    TMultiReports pack(nullptr);
    QList<qint64> inPack;
    TPackAsk ask;
    ask.Copies = [this](const QList<TBillPackRow> &ARows, int &AMode, QHash<qint64, int> &ACopies) {
        return AskPrintCopies(ARows, AMode, ACopies);
    };
    ask.Params = [this](QList<TReportParam> &AParams) { return AskPrintParams(AParams); };
    if (!PreparePack(pack, ids, &inPack, &ask))
        return false;
    // Only what went to the printer is marked printed; a preview that is only looked at marks
    // nothing, and neither does a document whose template gave no pages.
    if (ShowPack(pack, APreview) && !inPack.isEmpty()) {
        // A document takes part here once it has pages, however many copies were asked for.
        // AddBills then brings the changed state into the list.
        TBillEdit::SetState(CurrentDBConnection(), inPack, QStringLiteral("PRINTED"), QDateTime(), 1);
        frameBills->AddBills(inPack);
    }
    frameBills->RedrawRows();
    return true;
}

void TfrmMain::SetupEditor(TfrmBill &AEditor)
{
    // The editor prints through the window, and exceptions are caught here so that a failed print
    // does not close the editor or lose what was typed in it.
    AEditor.PrintDocument = [this](qint64 AId, bool APreview) {
        DeliverCatchingExceptions([&] { return PrintSingleBill(AId, APreview); });
    };
}

bool TfrmMain::PrintSingleBill(qint64 AId, bool APreview)
{
    // One document from its editor: printed or shown, never marked.
    TMultiReports pack(nullptr);
    if (!PreparePack(pack, {AId}))
        return false;
    ShowPack(pack, APreview);
    return true;
}

int TfrmMain::acSendBillsExecute()
{
    const QList<qint64> ids = Ids(frameBills->SelectedBills());
    if (ids.isEmpty())
        return 0;
    TBillsSender sender;
    // The sender's callback is replaced only when the window has its own. The answers are copied
    // field by field, so a new mail parameter has to be added here too, and a cancel returns false
    // before AParams is touched.
    if (AskMailParams)
        sender.AskMailParams = [this](QWidget *, TMailParams &AParams) {
            TMailSendParams p;
            if (!AskMailParams(p))
                return false;
            AParams.ExportFilter = p.Filter;
            AParams.TestSendingEMail = p.TestEmail;
            AParams.ReplyToEmail = p.ReplyTo;
            AParams.CopyToEmail = p.CopyTo;
            AParams.MailHeader = p.Header;
            AParams.MailText = p.Text;
            AParams.MailFileName = p.FileName;
            AParams.SeparatePacks = p.SeparatePacks;
            AParams.SeparateFiles = p.SeparateFiles;
            return true;
        };
    if (ShowMailResult)
        sender.ShowResult = [this](QWidget *, const QString &AHtml) { ShowMailResult(AHtml); };
    if (PrepareSender)
        PrepareSender(sender);
    // The mark is committed with each mail; the list reads the marked documents again.
    QList<qint64> sent;
    // Assigned after PrepareSender, so that hook cannot displace it. It collects the ids while
    // SendBills runs, and only these are refreshed in the list, not the whole selection.
    sender.OnApplyDocState = [&sent](qint64 AId) { sent << AId; };
    sender.SendBills(this, ids);
    frameBills->AddBills(sent);
    return sender.MailedDocsCount();
}
