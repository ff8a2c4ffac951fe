// Commands of the document list: creating, editing, viewing and deleting documents, their
// registration and marks, the pages of the focused document and the quick search.
#include "main_window.h"

#include "billing/prints_frame.h"

#include "setup_dialog.h"

#include "bills/bill_dialogs.h"
#include "bills/bill_operations_dialogs.h"
#include "bills/data/bill_documents.h"
#include "bills/data/bill_registries.h"
#include "bills/bill_editor.h"
#include "bills/bills_list.h"
#include "bills/bills_search_params.h"
#include "bills/numerators.h"
#include "docoutput/bill_imports_screens.h"
#include "docoutput/c1_export_dialog.h"
#include "docoutput/rostele_export_dialog.h"
#include "bills/data/bill_edit.h"
#include "payments/contract_info_window.h"
#include "references/reference_browser.h"
#include "references/reference_frame.h"
#include "reports/report_module.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "shell/about.h"
#include "shell/container_viewer.h"

#include "containers/container_database.h"
#include "parameters/custom_params.h"
#include "parameters/extra_columns.h"
#include "treegrid/virtual_string_tree.h"

#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/export_dialog.h"
#include "session/export_templates.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"
#include "ui/message_dialog.h"
#include "ui/program_launcher.h"
#include "ui/progress_form.h"
#include "ui/status_bar.h"
#include "base/phisical_fields.h"
#include "session/app_info.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/form_layout.h"
#include "ui/tray_window.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

// Runs the commands of the document list, which share one path: take the focused or selected
// documents from frameBills, ask through the replaceable ExecDialog and Confirm hooks where a
// question is needed, work on the database through TBillEdit or TBillRegistries, then hand the
// affected ids back to the list. Commands that change data return false when they are refused or
// cancelled, and the list is touched only after the database call. The registration command
// remembers its last new registry in the FLast... fields and offers it again for a matching
// selection. The quick search likewise keeps its text and row between calls, so that repeating a
// text moves on.
bool TfrmMain::acNewBillExecute()
{
    TbuDBConnection *db = CurrentDBConnection();
    std::optional<TBillEdit::THeader> templ;
    // The focused document, if there is one, is loaded in full as the template. With an empty list
    // templ stays unset and NewDocument gets a null pointer.
    if (const TBillSearch::TBill *b = frameBills->CurrentBill())
        templ = TBillEdit::Load(db, b->Id);
    TfrmBill d(this);
    SetupEditor(d);
    // The new document starts on the program's work date, not on today's, and without entries:
    // only the header comes from the template, its charges are not passed on.
    d.Preload(TBillEdit::NewDocument(templ ? &*templ : nullptr, DateTimeToQDateTime(WorkDate()).date()), {});
    if (!ExecDialog(d) || !d.Saved())
        return false;
    // BillID is read after Saved has confirmed the save, and the list gets the document by that
    // id.
    frameBills->AddBills({d.BillID()});
    return true;
}

// Reloads the header and the entries from the database by id, so the editor does not start from
// the list's record. The enabled state is checked here as well, because a direct call of this
// method does not pass through the action and would not be stopped by a disabled one.
bool TfrmMain::acEditBillExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b || !acEditBill->isEnabled())
        return false;
    // The id is copied out of the list's record, so nothing after the modal dialog has to read
    // through b.
    const qint64 id = b->Id;
    TbuDBConnection *db = CurrentDBConnection();
    TfrmBill d(this);
    SetupEditor(d);
    d.Preload(TBillEdit::Load(db, id), TBillEdit::Entries(db, id));
    if (!ExecDialog(d) || !d.Saved())
        return false;
    // The call that adds a new document also serves for one already in the list, here to show the
    // saved values.
    frameBills->AddBills({id});
    return true;
}

void TfrmMain::acViewBillExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b)
        return;
    // The values come from the database by id, so the window can show fields as stored now and not
    // as they were when the search ran.
    const TBillEdit::THeader h = TBillEdit::Load(CurrentDBConnection(), b->Id);
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmViewRecordW"));
    d.setWindowTitle(QStringLiteral("Значение записи"));
    auto *v = new QVBoxLayout(&d);
    // Everything is turned into text here. An unset date gives an empty string, so a document
    // without either period date shows just " - " in that row.
    const QList<std::pair<QString, QString>> rows{
        {QStringLiteral("bill_id"), QString::number(h.Id)},
        {QStringLiteral("Документ"), h.DocType},
        {QStringLiteral("Номер"), h.Number},
        {QStringLiteral("Дата"), h.BillDate.toString(QStringLiteral("dd.MM.yyyy"))},
        {QStringLiteral("Период"), h.BeginDate.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") +
                                       h.EndDate.toString(QStringLiteral("dd.MM.yyyy"))},
        {QStringLiteral("Клиент"), h.Client},
        {QStringLiteral("Договор"), h.Contract},
        {QStringLiteral("Группы услуг"), h.ServiceGroupNames},
        {QStringLiteral("Валюта"), h.Currency},
        {QStringLiteral("Сумма"), h.Total},
        {QStringLiteral("НДС"), h.Nds},
        {QStringLiteral("Оплачено"), h.Payed},
        {QStringLiteral("Основание"), h.Base},
        {QStringLiteral("Примечание"), h.Remark},
        {QStringLiteral("Создан вручную"), h.IsManual ? QStringLiteral("Да") : QStringLiteral("Нет")},
        {QStringLiteral("Состояния"), h.StateCodes.join(QStringLiteral(", "))}};
    auto *t = new QTableWidget(int(rows.size()), 2, &d);
    t->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Значение")});
    t->verticalHeader()->hide();
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < rows.size(); ++r) {
        t->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        t->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
    t->horizontalHeader()->setStretchLastSection(true);
    t->resizeColumnToContents(0);
    v->addWidget(t);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    // Close has the reject role, so the box emits rejected when it is pressed; without this
    // connection the button would not close the window.
    connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(bb);
    d.resize(520, 460);
    ExecDialog(d);
}

// Deletes in up to two passes: first the selected documents without their references, then, if the
// user asked for it, the chosen problem documents together with their references. True means that
// at least one document went in either pass.
bool TfrmMain::acDelBillExecute()
{
    if (!acDelBill->isEnabled())
        return false;
    // Storno documents are dropped from the selection before anything is asked, so the question
    // and its count cover only what will really be passed on. A selection of nothing but storno
    // documents ends here silently.
    const QList<TBillSearch::TBill> docs =
        TBillActions::Narrow(frameBills->SelectedBills(), &TBillActions::IsStornoBill);
    if (docs.isEmpty())
        return false;
    // One document is named with its number and base. Several are asked about twice: for 5
    // documents the first question shows (5), and the second appears only after a yes to the
    // first.
    if (docs.size() == 1) {
        if (!Confirm(QStringLiteral("Удалить документ # %1(%2)?")
                         .arg(docs[0].Number, TBillEdit::Load(CurrentDBConnection(), docs[0].Id).Base)))
            return false;
    } else if (!Confirm(QStringLiteral("Удалить документы (%1)?").arg(docs.size())) ||
               !Confirm(QStringLiteral("Вы АБСОЛЮТНО уверены?")))
        return false;
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : docs)
        ids << b.Id;
    // Higher ids go first: 3, 7, 5 becomes 7, 5, 3. Both the problem check and the deletion get
    // the ids in this order.
    std::sort(ids.begin(), ids.end(), std::greater<qint64>());
    TbuDBConnection *db = CurrentDBConnection();
    bool showAfter = false;
    // Checked before the first deletion, so declining in the problem window cancels the whole
    // command with nothing deleted yet.
    const QList<TBillEdit::TProblem> problems = TBillEdit::ProblemBills(db, ids);
    if (!problems.isEmpty()) {
        TfrmBillsTemp d(TfrmBillsTemp::btaViewProblem, problems, this);
        if (!ExecDialog(d))
            return false;
        // Decides only whether the problem documents are looked at again after the first pass; the
        // first pass itself still runs over all ids.
        showAfter = d.ShowProblemAfter();
    }
    // A long deletion shows that it runs; a failure rolls all of it back and is shown there.
    const auto deleteUnderProgress = [&](const QList<qint64> &AIds, bool AWithRefs) {
        // Filled by the work under the progress window. If Delete throws, the assignment never
        // happens and the empty list is returned, so no row is taken out of the list.
        QList<qint64> gone;
        ExecuteWithProgress(this, QStringLiteral("Удаление документов"), [&](TfrmProgress *AForm, qint32 &AResult) {
            // The result starts as a failure and becomes 0 only after Delete has returned, so an
            // exception leaves -1 behind.
            AResult = -1;
            AForm->SetStatus(QStringLiteral("Удаление"));
            gone = TBillEdit::Delete(db, AIds, AWithRefs);
            AResult = 0;
        });
        return gone;
    };
    QList<qint64> deleted = deleteUnderProgress(ids, false);
    // Only the ids reported as deleted leave the list, not all that were requested.
    frameBills->RemoveBills(deleted);
    if (showAfter) {
        // The check is repeated with the original ids, because the first pass may have changed
        // what is still a problem.
        const QList<TBillEdit::TProblem> left = TBillEdit::ProblemBills(db, ids);
        if (!left.isEmpty()) {
            TfrmBillsTemp d(TfrmBillsTemp::btaProcessProblem, left, this);
            // The second pass needs all three: the window accepted, the choice to process with
            // references, and at least one document picked. Otherwise the result of the first pass
            // stands.
            if (ExecDialog(d) && d.ProcessWithRefs() && !d.SelectedIds().isEmpty()) {
                const QList<qint64> more = deleteUnderProgress(d.SelectedIds(), true);
                frameBills->RemoveBills(more);
                deleted << more;
            }
        }
    }
    return !deleted.isEmpty();
}

void TfrmMain::acSelectAllExecute()
{
    // Qt keeps override cursors on a stack, so this call needs exactly one matching restore below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frameBills->SelectAll();
    QApplication::restoreOverrideCursor();
}

// Registers the selection either in the registry created last or in a new one. CheckSelection
// first has to accept the documents as a whole and supplies the month and group that the registry
// is chosen by.
bool TfrmMain::acRegisterBillsExecute()
{
    if (!acRegisterBills->isEnabled())
        return false;
    const QList<const TBillSearch::TBill *> docs = SelectedRecords();
    if (docs.isEmpty())
        return false;
    const TBillRegistries::TCheck check = TBillRegistries::CheckSelection(docs);
    if (!check.Refusal.isEmpty()) {
        MsgInfo(this, check.Refusal);
        return false;
    }
    QList<qint64> ids;
    for (const TBillSearch::TBill *b : docs)
        ids << b->Id;
    TbuDBConnection *db = CurrentDBConnection();
    bool useLast = false;
    // The last registry is offered only if both month and group match. After registering group 2
    // in one month, a selection of group 3 in the same month goes straight to a new registry.
    if (!FLastRegistryName.isEmpty() && FLastRegisteredDate == check.Month && FLastRegisteredBillGroupId == check.GroupId) {
        const int answer = QuestionYesNoCancel(QStringLiteral("Добавить в последний (%1) реестр?").arg(FLastRegistryName),
                                               QStringLiteral("Вопрос"));
        if (answer == IDCANCEL)
            return false;
        // No is not a cancel: it leads on to the window for a new registry.
        useLast = answer == IDYES;
    }
    QList<qint64> done;
    if (useLast)
        done = TBillEdit::Register(db, ids, FLastRegistryId);
    else {
        // The number shown is the one proposed; the registry takes its number with the registration.
        TfrmAddRegistry d(TBillRegistries::ProposedName(db, check.Month, check.GroupId), this);
        if (!ExecDialog(d))
            return false;
        const TBillRegistries::TRegistered r =
            TBillRegistries::RegisterInNew(db, ids, check.Month, check.GroupId, d.Remark());
        // Remembered only once the registration has succeeded, so a cancelled window or an
        // exception leaves the earlier registry on offer. The name and id come from the result,
        // not from the proposed name.
        FLastRegistryName = r.Name;
        FLastRegistryId = r.RegistryId;
        FLastRegisteredDate = check.Month;
        FLastRegisteredBillGroupId = check.GroupId;
        done = r.Ids;
    }
    // All the requested documents are refreshed, while the return value depends on those actually
    // registered.
    frameBills->AddBills(ids);
    return !done.isEmpty();
}

bool TfrmMain::acUnregisterBillsExecute()
{
    if (!acUnregisterBills->isEnabled())
        return false;
    QList<qint64> ids;
    // Storned documents are left out and stay registered even when they are selected.
    for (const TBillSearch::TBill &b : TBillActions::Narrow(frameBills->SelectedBills(), &TBillActions::IsStorned))
        ids << b.Id;
    const QList<qint64> done = TBillEdit::Unregister(CurrentDBConnection(), ids);
    frameBills->AddBills(ids);
    return !done.isEmpty();
}

bool TfrmMain::MarkBillsState(QAction *AAction, int AOp, const QString &AStateCode, const QString &ADateCaption,
                              bool AAskDate)
{
    if (!AAction->isEnabled())
        return false;
    // The marks never reach a storned or a storno document, focused or not.
    QList<qint64> ids;
    for (const TBillSearch::TBill &b : TBillActions::Narrow(frameBills->SelectedBills(), &TBillActions::IsStornoAffected))
        ids << b.Id;
    if (ids.isEmpty())
        return false;
    TbuDBConnection *db = CurrentDBConnection();
    // Stays null unless a date is asked below, so removing a state, or setting one without a
    // question, passes a null date to SetState.
    QDateTime date;
    if (AOp == 1 && AAskDate) {
        // The proposal is worked out from the dates already stored for this state, with the work
        // date passed in as well.
        const QDate proposed = TBillEdit::ProposedStateDate(ids, TBillEdit::StateDates(db, ids, AStateCode),
                                                            DateTimeToQDateTime(WorkDate()).date());
        // Without a caption of its own the window takes the action's text, stripped of menu marks:
        // "&Sent..." would become "Sent".
        QString caption = ADateCaption.isEmpty() ? AAction->text() : ADateCaption;
        caption.remove(QLatin1Char('&'));
        if (caption.endsWith(QStringLiteral("...")))
            caption.chop(3);
        TfrmInputStateDate d(caption, proposed, this);
        if (!ExecDialog(d))
            return false;
        // Only a day is chosen, so the state is stored with midnight as its time.
        date = QDateTime(d.Date(), QTime(0, 0));
    }
    TBillEdit::SetState(db, ids, AStateCode, date, AOp);
    // The list shows what the database stored.
    frameBills->AddBills(ids);
    return true;
}

void TfrmMain::acContractInfoExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    // A document without a valid client id has nothing to show, so the command ends without
    // opening the window.
    if (!b || b->ClientId <= 0)
        return;
    TfrmContractInfo d(this, CurrentDBConnection(), b->ClientId);
    // The contract is selected before the window is shown, so it opens on the document's own
    // contract.
    d.SelectContract(b->ContractId);
    ExecDialog(d);
}

void TfrmMain::acByServicesExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b)
        return;
    const QList<TBillEdit::TServiceSum> rows = TBillEdit::BillServices(CurrentDBConnection(), b->Id);
    QDialog d(this);
    d.setObjectName(QStringLiteral("frmBillServices"));
    d.setWindowTitle(QStringLiteral("Услуги в документе"));
    auto *v = new QVBoxLayout(&d);
    auto *t = new QTableWidget(int(rows.size()), 4, &d);
    t->setObjectName(QStringLiteral("vstBillServices"));
    t->setHorizontalHeaderLabels({QStringLiteral("Статья"), QStringLiteral("Услуга"), QStringLiteral("Сумма"),
                                  QStringLiteral("Валюта")});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    for (int i = 0; i < rows.size(); ++i) {
        t->setItem(i, 0, new QTableWidgetItem(rows[i].EntryName));
        t->setItem(i, 1, new QTableWidgetItem(rows[i].Name));
        // Sums arrive as text, which a table would align left; right alignment lets the amounts be
        // compared by eye.
        auto *sum = new QTableWidgetItem(rows[i].Sum);
        sum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(i, 2, sum);
        t->setItem(i, 3, new QTableWidgetItem(rows[i].Currency));
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    v->addWidget(t);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &d);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(buttons);
    d.resize(560, 320);
    ExecDialog(d);
}

void TfrmMain::acViewLogExecute()
{
    const TBillSearch::TBill *b = frameBills->CurrentBill();
    if (!b)
        return;
    ShowCreationProtocol(this, TBillEdit::EventLog(CurrentDBConnection(), b->Id), true);
}

bool TfrmMain::tbxedSearchAcceptText(const QString &AText)
{
    const QString text = AText.trimmed();
    // Blank text ends the search without a beep and leaves the remembered text and row untouched.
    if (text.isEmpty())
        return false;
    // The numbers in the grid's order, as the user sees them.
    QHash<qint64, QString> byId;
    for (const TBillSearch::TBill &b : frameBills->Bills())
        byId.insert(b.Id, b.Number);
    const QList<qint64> shown = frameBills->ShownIds();
    QStringList numbers;
    // One entry is added per shown row, even an empty one for an id without a number, so an index
    // in numbers is also an index in shown. The focusing at the end relies on this.
    for (qint64 id : shown)
        numbers << byId.value(id);
    // The same text again goes on after the document found last.
    const int after = text == FLastSearchMask && frameBills->CurrentBill() ? FLastSearchRow : -1;
    FLastSearchMask = text;
    const int row = TBillActions::FindNumber(numbers, text, after);
    // A miss is remembered as the position just past the last row: 5 for a list of 5 rows.
    FLastSearchRow = row < 0 ? numbers.size() : row;
    if (row < 0) {
        QApplication::beep();
        return false;
    }
    frameBills->FocusId(shown[row]);
    return true;
}
