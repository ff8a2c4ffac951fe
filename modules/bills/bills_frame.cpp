// The documents tab (see the header); its making dialog is in bills_make_dialog.cpp.
#include "bills/bills_frame.h"
#include "bills/bills_frame_lists.h"
#include "bills/bill_dialogs.h"
#include "bills/bill_entries_frame.h"
#include "bills/bill_operations_dialogs.h"
#include "bills/doc_entries_frame.h"
#include "bills/data/bill_info.h"
#include "bills/data/bill_search.h"
#include "accounts/oper_journal.h"
#include "bills/payment_plans_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "base/in_words.h"
#include "base/message_sink.h"
#include "base/phisical_fields.h"
#include "shell/html_pages_viewer.h"
#include "session/work_date.h"
#include "ui/progress_form.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "session/features.h"
#include "session/permissions.h"
#include "session/global_params.h"
#include "base/global_config.h"
#include "ui/application.h"
#include "ui/class_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>
#include <QComboBox>
#include <QPushButton>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

using namespace bills_frame_lists;

namespace {

// Names, numbers and log lines go into HTML, where a "<" or "&" in the data would otherwise be
// read as markup.
QString Esc(const QString &AText)
{
    return AText.toHtmlEscaped();
}

// An invalid date gives an empty text, so a missing date leaves its cell blank.
QString DateText(const QDate &ADate)
{
    return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The table is for display only: whole rows are selected and cells cannot be edited. The parent
// owns it. The headers fix the column count, and the value lists passed to SetRow have to follow
// their order.
QTableWidget *NewTable(QWidget *AParent, const QString &AName, const QStringList &AHeaders)
{
    auto *t = new QTableWidget(AParent);
    t->setObjectName(AName);
    t->setColumnCount(int(AHeaders.size()));
    t->setHorizontalHeaderLabels(AHeaders);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// Fills an existing row: setItem adds no rows, so setRowCount has to come first. The table takes
// ownership of the items and deletes those they replace. ARightAligned holds column indexes
// counted from 0.
void SetRow(QTableWidget *ATable, int ARow, const QStringList &AValues, const QList<int> &ARightAligned)
{
    for (int c = 0; c < AValues.size(); ++c) {
        auto *item = new QTableWidgetItem(AValues[c]);
        if (ARightAligned.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ATable->setItem(ARow, c, item);
    }
}

// A decimal text that stands for 0 ("0", "0.00", "-0.00").
bool IsZeroSum(const QString &ASum)
{
    // The text is compared character by character, without conversion to a number: "0.05" fails at
    // the 5. An empty text has no such character and counts as zero too.
    for (const QChar c : ASum)
        if (c != u'0' && c != u'.' && c != u'-' && c != u'+' && c != u' ')
            return false;
    return true;
}

// "Перевыставление документов": the notice and the choice of service groups.
bool AskRemakeDialog(QWidget *AParent, bool &AAllGroups)
{
    QDialog d(AParent);
    d.setWindowTitle(QStringLiteral("Перевыставление документов"));
    auto *l = new QVBoxLayout(&d);
    auto *notice = new QLabel(QStringLiteral("Обратите внимание:\n• оплаченные и сторнированные документы не могут быть "
                                             "перевыставлены\n\n• выделенные документы будут удалены и созданы заново"),
                              &d);
    notice->setWordWrap(true);
    l->addWidget(notice);
    l->addWidget(new QLabel(QStringLiteral("Выберите действие:"), &d));
    auto *current = new QRadioButton(QStringLiteral("сохранить набор выбранных групп услуг"), &d);
    auto *all = new QRadioButton(QStringLiteral("использовать все группы услуг договора"), &d);
    current->setChecked(true);
    l->addWidget(current);
    l->addWidget(all);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    l->addWidget(buttons);
    // On Cancel AAllGroups keeps the caller's value; it is written only after OK.
    if (d.exec() != QDialog::Accepted)
        return false;
    AAllGroups = all->isChecked();
    return true;
}

} // namespace

// Makes one HTML page out of a making result: a heading, a table of entries and a totals row for
// each document, then the log if it has lines. The entries are one flat list for the whole result
// and are matched to their document by BillId. BillLogPages uses it too, with a result that holds
// a single document and no log.
QString BillsToHtml(const TBillDocuments::TMakeResult &AResult)
{
    QString h = QStringLiteral("<html><head><title>Документы</title></head><body>");
    if (AResult.Bills.isEmpty())
        h += QStringLiteral("<p>Документы не созданы: нет начислений для выставления.</p>");
    for (const TBillDocuments::TBill &b : AResult.Bills) {
        // The arg call with several values replaces the markers in one pass, so a "%1" inside a
        // document type or number is not taken for a marker.
        h += QStringLiteral("<h3>%1 <font color=navy>%2</font> от <font color=navy>%3</font></h3>")
                 .arg(Esc(b.DocType), Esc(b.Number.isEmpty() ? QStringLiteral("(без номера)") : b.Number),
                      Esc(DateText(b.BillDate)));
        h += QStringLiteral("<p>Группа услуг: <b>%1</b>; период: <b>%2 – %3</b>; валюта: <b>%4</b></p>")
                 .arg(Esc(b.ServiceGroup), Esc(DateText(b.BeginDate)), Esc(DateText(b.EndDate)), Esc(b.Currency));
        h += QStringLiteral("<table border=0 width=100% cellspacing=1 cellpadding=4 bgcolor=gray>"
                            "<tr bgcolor=#F0F0F0><th>#<th>Наименование услуги<th>Ед.изм.<th>Кол-во"
                            "<th width=16%>Сумма б/НДС<th width=16%>НДС<th width=16%>Сумма с НДС</tr>");
        // The numbering starts again at 1 in each document. The first arg puts the number in place
        // of %1; the call with six values then fills the lowest markers left, %2 to %7, in order.
        int n = 0;
        for (const TBillDocuments::TEntry &e : AResult.Entries)
            if (e.BillId == b.Id)
                h += QStringLiteral("<tr bgcolor=white><td>%1<td>%2<td>%3<td>%4<td align=right>%5<td align=right>%6"
                                    "<td align=right>%7</tr>")
                         .arg(++n)
                         .arg(Esc(e.Name), Esc(e.ValueName), Esc(e.ValueSum), Esc(e.Sum), Esc(e.Nds), Esc(e.Total));
        h += QStringLiteral("<tr bgcolor=#F0F0F0><td>&nbsp;<td colspan=3><b>Итого к оплате</b><td align=right>&nbsp;"
                            "<td align=right>%1<td align=right><font color=navy>%2</font></tr></table>")
                 .arg(Esc(b.Nds), Esc(b.Total));
    }
    // The log is written even when no document was made, and then it follows the notice that
    // nothing was created.
    if (!AResult.Log.isEmpty()) {
        h += QStringLiteral("<h3>Протокол создания документов</h3><ul>");
        for (const QString &line : AResult.Log)
            h += QStringLiteral("<li>") + Esc(line) + QStringLiteral("</li>");
        h += QStringLiteral("</ul>");
    }
    return h + QStringLiteral("</body></html>");
}

// ---- the tab ----

TframeBills::TframeBills(QObject *AOwner) : TswDataFrame(AOwner)
{
    // Builds the toolbars, the list and the info panel, connects the actions and sets the default
    // dialogs. The closing UpdateActions needs the controls to exist, so it has to stay last.
    setObjectName(QStringLiteral("frameBills"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    tbActions = new QToolBar(this);
    tbActions->setObjectName(QStringLiteral("tbActions"));
    tbActions->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acMake = tbActions->addAction(QStringLiteral("Выставить"));
    acMakeSecondaryDocs = tbActions->addAction(QStringLiteral("Создать вторичные документы"));
    acRemake = tbActions->addAction(QStringLiteral("Перевыставить документы"));
    // The correction by the type's routine drops down from the plain correction: the rows are full.
    acCorrect = new QAction(QStringLiteral("Корректировать"), this);
    acDoCorrectBill = new QAction(QStringLiteral("Провести коррекцию документа..."), this);
    acDoCorrectBill->setObjectName(QStringLiteral("acDoCorrectBill"));
    auto *mnCorrect = new QMenu(this);
    mnCorrect->addAction(acCorrect);
    mnCorrect->addAction(acDoCorrectBill);
    tbiCorrect = new QToolButton(tbActions);
    tbiCorrect->setObjectName(QStringLiteral("tbiCorrect"));
    // The default action gives the button its text, its enabled state and its click. The popup
    // mode is left to UpdateActions, as it depends on whether the second command is shown.
    tbiCorrect->setDefaultAction(acCorrect);
    tbiCorrect->setMenu(mnCorrect);
    tbiCorrect->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbActions->addWidget(tbiCorrect);
    acNumerate = tbActions->addAction(QStringLiteral("Пронумеровать"));
    acBillLog = tbActions->addAction(QStringLiteral("Протокол выставления документов"));
    // A second row: the marks, delete, the outputs and the journal, so that no command hides.
    auto *tbActions2 = new QToolBar(this);
    tbActions2->setObjectName(QStringLiteral("tbActions2"));
    tbActions2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acMarkSent = tbActions2->addAction(QStringLiteral("Отметка \"Отправлен\""));
    acMarkReturned = tbActions2->addAction(QStringLiteral("Отметка \"Возвращен\""));
    for (QAction *a : {acMarkSent, acMarkReturned})
        a->setCheckable(true);
    acDelete = tbActions2->addAction(QStringLiteral("Удалить"));
    // Mailing at once and the queued mailing share one button with a drop-down.
    acSendBills = new QAction(QStringLiteral("Рассылка документов"), this);
    acSendBills->setObjectName(QStringLiteral("acSendBills"));
    acSendBillsJT = new QAction(QStringLiteral("Сформировать задание на рассылку"), this);
    acSendBillsJT->setObjectName(QStringLiteral("acSendBillsJT"));
    auto *mnSend = new QMenu(this);
    mnSend->addAction(acSendBills);
    mnSend->addAction(acSendBillsJT);
    tbiSendBills = new QToolButton(tbActions2);
    tbiSendBills->setObjectName(QStringLiteral("tbiSendBills"));
    tbiSendBills->setDefaultAction(acSendBills);
    tbiSendBills->setMenu(mnSend);
    tbiSendBills->setPopupMode(QToolButton::MenuButtonPopup);
    tbiSendBills->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A widget inside a toolbar is shown and hidden through the action that addWidget returns;
    // calling setVisible on the button itself would not work. UpdateActions uses this item for
    // that reason.
    tbiSendBillsItem = tbActions2->addWidget(tbiSendBills);
    acMakeBillFiles = tbActions2->addAction(QStringLiteral("Сформировать печатную версию документов"));
    acMakeBillFiles->setObjectName(QStringLiteral("acMakeBillFiles"));
    acJoper = tbActions2->addAction(QStringLiteral("Журнал операций..."));
    acJoper->setObjectName(QStringLiteral("acJoper"));
    acBillEntries = new QAction(QStringLiteral("Статьи документов"), this);
    acBillRefs = new QAction(QStringLiteral("Связанные документы"), this);
    acHideInfoPanel = new QAction(QStringLiteral("Закрыть"), this);
    acBillEntries->setObjectName(QStringLiteral("acBillEntries"));
    acBillRefs->setObjectName(QStringLiteral("acBillRefs"));
    acHideInfoPanel->setObjectName(QStringLiteral("acHideInfoPanel"));
    for (QAction *a : {acBillEntries, acBillRefs})
        a->setCheckable(true);
    // The period and the refresh on a row of their own, so that the commands never push them out.
    auto *tbFilter = new QToolBar(this);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acRefresh = tbFilter->addAction(QStringLiteral("Обновить"));
    tbFilter->addSeparator();
    tbFilter->addWidget(new QLabel(QStringLiteral(" Период с "), tbFilter));
    edFrom = new QDateEdit(tbFilter);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo = new QDateEdit(tbFilter);
    edTo->setObjectName(QStringLiteral("edTo"));
    for (QDateEdit *e : {edFrom, edTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    const QDate today = QDate::currentDate();
    // Runs from the first day of the month three months back to the last day of the current month:
    // on 15 May, from 1 February to 31 May. Adding a month to the first day and taking one day off
    // gives the right end for months of any length.
    edFrom->setDate(QDate(today.year(), today.month(), 1).addMonths(-3));
    edTo->setDate(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    tbFilter->addWidget(edFrom);
    tbFilter->addWidget(new QLabel(QStringLiteral(" по "), tbFilter));
    tbFilter->addWidget(edTo);
    // Preview, print and the pages of the panel under the list sit beside the period, where
    // there is room.
    tbFilter->addSeparator();
    acView = new QAction(QStringLiteral("Предварительный просмотр"), this);
    acView->setObjectName(QStringLiteral("acView"));
    acPrint = new QAction(QStringLiteral("Отправить на печать"), this);
    acPrint->setObjectName(QStringLiteral("acPrint"));
    auto *mnPrint = new QMenu(this);
    mnPrint->addAction(acView);
    mnPrint->addAction(acPrint);
    auto *tbiPrint = new QToolButton(tbFilter);
    tbiPrint->setObjectName(QStringLiteral("tbiPrint"));
    tbiPrint->setDefaultAction(acView);
    tbiPrint->setMenu(mnPrint);
    tbiPrint->setPopupMode(QToolButton::MenuButtonPopup);
    tbiPrint->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Kept for the same reason as tbiSendBillsItem: the toolbar hides the print button through
    // this action.
    tbiPrintItem = tbFilter->addWidget(tbiPrint);
    tbFilter->addSeparator();
    for (QAction *a : {acBillEntries, acBillRefs, acHideInfoPanel})
        tbFilter->addAction(a);
    l->addWidget(tbFilter);
    l->addWidget(tbActions);
    l->addWidget(tbActions2);
    auto *split = new QSplitter(Qt::Vertical, this);
    // Reload fills these columns by position and right-aligns 6, 7 and 8, the sum, the tax and the
    // paid amount. A column added or moved here has to be changed there as well.
    tvBills = NewTable(split, QStringLiteral("tvBills"),
                       {QStringLiteral("Тип документа"), QStringLiteral("Номер"), QStringLiteral("Дата выставления"),
                        QStringLiteral("Период с"), QStringLiteral("Период по"), QStringLiteral("Группа услуг"),
                        QStringLiteral("Сумма"), QStringLiteral("НДС"), QStringLiteral("Оплачено"),
                        QStringLiteral("Валюта"), QStringLiteral("Состояния")});
    // The info panel: the entries, or the related documents of the current one.
    pcInfo = new QTabWidget(split);
    pcInfo->setObjectName(QStringLiteral("pcInfo"));
    // The pages are switched by the acBillEntries and acBillRefs actions, so the tabs themselves
    // are not shown. The order of the addTab calls matters: FInfoPanelIndex 0 means the entries
    // and 1 the related documents.
    pcInfo->tabBar()->hide();
    frEntries = new TframeBillEntriesView(pcInfo);
    // A shortcut to the table inside the entries frame, which remains its owner.
    tvEntries = frEntries->tvEntries;
    pcInfo->addTab(frEntries, QStringLiteral("Статьи документов"));
    tvRefBills = NewTable(pcInfo, QStringLiteral("tvRefBills"),
                          {QStringLiteral("Связь"), QStringLiteral("Тип документа"), QStringLiteral("Номер"),
                           QStringLiteral("Дата выставления"), QStringLiteral("Сумма"), QStringLiteral("Состояния")});
    pcInfo->addTab(tvRefBills, QStringLiteral("Связанные документы"));
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    l->addWidget(split, 1);

    connect(acMake, &QAction::triggered, this, [this] { GuardedCall([this] { acMakeExecute(); }); });
    connect(acRemake, &QAction::triggered, this, [this] { GuardedCall([this] { acRemakeExecute(); }); });
    connect(acCorrect, &QAction::triggered, this, [this] { GuardedCall([this] { acCorrectExecute(); }); });
    connect(acDoCorrectBill, &QAction::triggered, this, [this] { GuardedCall([this] { acDoCorrectBillExecute(); }); });
    connect(acMakeSecondaryDocs, &QAction::triggered, this, [this] { GuardedCall([this] { acMakeSecondaryDocsExecute(); }); });
    connect(acBillLog, &QAction::triggered, this, [this] { GuardedCall([this] { acBillLogExecute(); }); });
    // The check follows the documents, not the click.
    connect(acMarkSent, &QAction::triggered, this, [this] { GuardedCall([this] { acMarkSentExecute(); }); UpdateActions(); });
    connect(acMarkReturned, &QAction::triggered, this, [this] { GuardedCall([this] { acMarkReturnedExecute(); }); UpdateActions(); });
    connect(acNumerate, &QAction::triggered, this, [this] { GuardedCall([this] { acNumerateExecute(); }); });
    connect(acDelete, &QAction::triggered, this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    connect(acRefresh, &QAction::triggered, this, [this] { GuardedCall([this] { Reload(); }); });
    connect(acSendBills, &QAction::triggered, this, [this] { GuardedCall([this] { acSendBillsExecute(); }); });
    // The same Ctrl rule as for a double click in the list. The modifier is read at the moment the
    // action is triggered.
    connect(acView, &QAction::triggered, this, [this] {
        GuardedCall([this] {
            if (QApplication::keyboardModifiers() & Qt::ControlModifier)
                acJoperExecute();
            else
                acPrintViewExecute(true);
        });
    });
    connect(acPrint, &QAction::triggered, this, [this] { GuardedCall([this] { acPrintViewExecute(false); }); });
    connect(acSendBillsJT, &QAction::triggered, this, [this] { GuardedCall([this] { acSendBillsJTExecute(); }); });
    connect(acMakeBillFiles, &QAction::triggered, this, [this] { GuardedCall([this] { acMakeBillFilesExecute(); }); });
    connect(acJoper, &QAction::triggered, this, [this] { GuardedCall([this] { acJoperExecute(); }); });
    connect(acBillEntries, &QAction::triggered, this, [this] { GuardedCall([this] { SetInfoPanelIndex(0); }); });
    connect(acBillRefs, &QAction::triggered, this, [this] { GuardedCall([this] { SetInfoPanelIndex(1); }); });
    connect(acHideInfoPanel, &QAction::triggered, this, [this] { GuardedCall([this] { SetInfoPanelIndex(-1); }); });
    // A document's default action is its preview; with Ctrl held, its operation journal.
    connect(tvBills, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        GuardedCall([this] {
            if (QApplication::keyboardModifiers() & Qt::ControlModifier)
                acJoperExecute();
            else if (acView->isEnabled())
                acPrintViewExecute(true);
        });
    });
    connect(tvRefBills, &QTableWidget::cellDoubleClicked, this, [this](int Row, int) { GuardedCall([this, Row] { GoToRelated(Row); }); });
    // The dialogs are called through function members, so a caller can put others in their place
    // without touching the commands that use them.
    ShowJournal = [this](const QList<qint64> &AIds) {
        ShowOperJournal(this, jmBSoper, AIds, {}, {}, false);
    };
    // Connected only after the starting dates are set, so constructing the tab reads no documents.
    // From here on a change of either date reads the list again.
    for (QDateEdit *e : {edFrom, edTo})
        connect(e, &QDateEdit::dateChanged, this, [this](const QDate &) { GuardedCall([this] { Reload(); }); });
    // Each change of the selection reads the open info panel again and then sets the actions.
    // Reload blocks this signal while it fills the table and makes both calls itself.
    connect(tvBills, &QTableWidget::itemSelectionChanged, this, [this] {
        GuardedCall([this] {
            UpdateInfoPanel();
            UpdateActions();
        });
    });

    ShowMake = [](TfrmMakeClientBills &F) { return F.exec() == QDialog::Accepted; };
    ShowCorrect = [](TfrmCorrectBill &F) { return F.exec() == QDialog::Accepted; };
    AskRemake = [this](bool &AAllGroups) { return AskRemakeDialog(this, AAllGroups); };
    Confirm = [this](const QString &Question) { return MsgConfirm(this, Question, MB_YESNO | MB_ICONQUESTION) == IDYES; };
    // Only the answer comes back from here; acNumerateExecute takes the chosen options from static
    // methods of TfrmNumerateDocs, after this dialog is gone.
    AskNumerate = [this] {
        TfrmNumerateDocs d(this);
        return d.exec() == QDialog::Accepted;
    };
    // The service groups and entries belong to one source document, so they are read only when
    // ASingle is not 0. For several documents both lists are empty and the dialog hides the
    // panels. AParams is written only after OK.
    AskRefParams = [this](const QList<TBillEdit::TChoice> &ATypes, qint64 ASingle, TBillOperations::TRefParams &AParams) {
        TbuDBConnection *db = CurrentDBConnection();
        TfrmDuplicateBillParams d(ATypes, ASingle,
                                  ASingle ? TBillOperations::ServiceGroupsOfBill(db, ASingle) : QList<TBillEdit::TChoice>{},
                                  ASingle ? TBillOperations::EntriesOfBill(db, ASingle) : QList<TBillOperations::TEntryChoice>{},
                                  this);
        if (d.exec() != QDialog::Accepted)
            return false;
        AParams = d.Params();
        return true;
    };
    // ADate goes in as the proposal and comes back as the answer; on Cancel it stays as it was.
    AskMarkDate = [this](const QString &ACaption, QDate &ADate) {
        TfrmInputStateDate d(ACaption, ADate, this);
        if (d.exec() != QDialog::Accepted)
            return false;
        ADate = d.Date();
        return true;
    };
    ShowProtocol = [this](const QList<TBillEdit::TLogRow> &ARows) { ShowCreationProtocol(this, ARows, false); };
    ShowBillLog = [this](const QList<TLogPage> &APages) {
        TfrmHTMLViewPaged v(this);
        v.setWindowTitle(QStringLiteral("Протокол выставления документов"));
        for (const TLogPage &p : APages) {
            v.CreateRootPage(p.Root);
            v.CreatePage(QStringLiteral("Протокол"), p.Protocol);
            v.CreatePage(QStringLiteral("Документ"), p.Document);
        }
        v.ShowModal();
    };
    UpdateActions();
}

// Naming the client already shown reads nothing, so this is no way to refresh the list; Reload is.
// Another client, or 0 for none, replaces the contents.
void TframeBills::UpdateClient(qint64 AClientID)
{
    if (AClientID == FClientID)
        return;
    FClientID = AClientID;
    Reload();
}

void TframeBills::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    // With signals blocked the two setDate calls do not each start a reload, the first of them
    // with a half-changed period. The one Reload below does the work.
    const QSignalBlocker a(edFrom), b(edTo);
    edFrom->setDate(AFrom);
    edTo->setDate(ATo);
    Reload();
}

void TframeBills::DoRefresh()
{
    Reload();
}

// Reads the documents of the client and period again and restores a selection. An empty ASelect
// keeps the documents selected now; callers that want none selected pass {-1}, an id that matches
// no document. Ids no longer in the list are passed over.
void TframeBills::Reload(const QList<qint64> &ASelect)
{
    // Has to come before FBills is replaced, because SelectedIds turns the table's rows into ids
    // through FBills.
    const QList<qint64> keep = ASelect.isEmpty() ? SelectedIds() : ASelect;
    // Without a client both lists are emptied and the database is not asked.
    FBills = FClientID > 0 ? TBillDocuments::Bills(CurrentDBConnection(), FClientID, edFrom->date(), edTo->date())
                           : QList<TBillDocuments::TBill>{};
    FCorrectMethods = FClientID > 0 ? TBillDocuments::CorrectMethods(CurrentDBConnection()) : QHash<qint64, QString>{};
    // While the table is filled its rows and FBills do not match yet, and each selected row would
    // read the info panel again. The signal is therefore blocked, and UpdateInfoPanel and
    // UpdateActions are called once at the end.
    const QSignalBlocker block(tvBills);
    tvBills->clearContents();
    tvBills->setRowCount(int(FBills.size()));
    for (int i = 0; i < FBills.size(); ++i) {
        const TBillDocuments::TBill &b = FBills[i];
        SetRow(tvBills, i,
               {b.DocType, b.Number, DateText(b.BillDate), DateText(b.BeginDate), DateText(b.EndDate), b.ServiceGroup,
                b.Total, b.Nds, b.Payed, b.Currency, b.States},
               {6, 7, 8});
        tvBills->item(i, 0)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(b.Id));
    }
    tvBills->resizeColumnsToContents();
    SelectIds(keep);
    UpdateInfoPanel();
    UpdateActions();
}

// Row numbers index FBills directly, so the table has to keep the order in which Reload filled it.
// The result is sorted by id: with ids 7, 3 and 5 selected from top to bottom it is {3, 5, 7}.
QList<qint64> TframeBills::SelectedIds() const
{
    QList<qint64> out;
    const QList<QTableWidgetSelectionRange> ranges = tvBills->selectedRanges();
    for (const QTableWidgetSelectionRange &r : ranges)
        for (int row = r.topRow(); row <= r.bottomRow(); ++row)
            if (row < FBills.size())
                out << FBills[row].Id;
    std::sort(out.begin(), out.end());
    return out;
}

// The old selection is dropped first, then selectRow runs in multi-selection mode, where it adds a
// row. In the table's usual mode each call would replace the row before it and only the last match
// would stay selected. The usual mode is put back at the end.
void TframeBills::SelectIds(const QList<qint64> &AIds)
{
    tvBills->clearSelection();
    const auto mode = tvBills->selectionMode();
    tvBills->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int i = 0; i < FBills.size(); ++i)
        if (AIds.contains(FBills[i].Id))
            tvBills->selectRow(i);
    tvBills->setSelectionMode(mode);
}

void TframeBills::ShowEntries()
{
    frEntries->SetBillIDs(SelectedIds());
}

// The table is emptied before the count is checked, so with none or several documents selected it
// stays empty and shows no relations of an earlier choice.
void TframeBills::ShowRefBills()
{
    tvRefBills->clearContents();
    tvRefBills->setRowCount(0);
    const QList<qint64> ids = SelectedIds();
    if (ids.size() != 1)
        return;
    const QList<TBillSearch::TRelated> related = TBillSearch::Related(CurrentDBConnection(), ids.first());
    tvRefBills->setRowCount(int(related.size()));
    for (int i = 0; i < related.size(); ++i) {
        const TBillSearch::TRelated &r = related[i];
        // A negative direction marks the document the current one was made from; otherwise the row
        // is a document made from the current one.
        SetRow(tvRefBills, i,
               {r.Direction < 0 ? QStringLiteral("Основание") : QStringLiteral("Создан из документа"), r.Bill.DocType,
                r.Bill.Number, r.Bill.BillDate.isValid() ? r.Bill.BillDate.toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                TBillInfo::Money(TBillInfo::Units(r.Bill.Total)), r.Bill.StateCodes.join(QStringLiteral(", "))},
               {4});
        // GoToRelated reads the id from this first cell.
        tvRefBills->item(i, 0)->setData(Qt::UserRole, r.Bill.Id);
    }
    tvRefBills->resizeColumnsToContents();
}

// With page 0 open, asking for 0 closes the panel and asking for 1 changes the page. Asking for -1
// gives -1 in either state, which is how the close command works. UpdateActions then sets the
// checks of the two page actions by the new index.
void TframeBills::SetInfoPanelIndex(int AIndex)
{
    // The page already shown closes the panel.
    FInfoPanelIndex = AIndex == FInfoPanelIndex ? -1 : AIndex;
    UpdateInfoPanel();
    UpdateActions();
}

// A closed panel returns before anything is read, so moving through the list costs no queries
// while it is hidden. Opening it fills the page for the current selection.
void TframeBills::UpdateInfoPanel()
{
    pcInfo->setVisible(FInfoPanelIndex >= 0);
    if (FInfoPanelIndex < 0)
        return;
    pcInfo->setCurrentIndex(FInfoPanelIndex);
    if (FInfoPanelIndex == 0)
        ShowEntries();
    else
        ShowRefBills();
}

// Finds the related document among those already loaded and selects it in the list. One outside
// the period, or of another client, is not fetched: the call beeps and returns false.
bool TframeBills::GoToRelated(int ARow)
{
    QTableWidgetItem *item = tvRefBills->item(ARow, 0);
    // The id is copied before SelectIds runs. The change of selection refills the related table
    // and deletes its items, so the item pointer must not be used after that.
    const qint64 id = item ? item->data(Qt::UserRole).toLongLong() : 0;
    for (const TBillDocuments::TBill &b : FBills)
        if (b.Id == id) {
            SelectIds({id});
            tvBills->setFocus();
            return true;
        }
    QApplication::beep();
    return false;
}

TframeBills::TOutputs &TframeBills::Outputs()
{
    // One object for the whole program, created at the first call and shared by each instance of
    // the tab. An output whose function is not set has its command hidden by UpdateActions, and
    // the matching method returns without doing anything.
    static TOutputs outputs;
    return outputs;
}

void TframeBills::acSendBillsExecute()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty() || !Outputs().SendBills)
        return;
    // The marks are committed with each mail; the list shows them as the database holds them.
    bool marked = false;
    // A run in which the callback was never called leaves the list as it is, without another read.
    if (Outputs().SendBills(this, ids, [&marked](qint64) { marked = true; }) && marked)
        Reload(ids);
}

void TframeBills::acPrintViewExecute(bool APreview)
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty() || !Outputs().PrintBills)
        return;
    // The list is read again only when the output reports success, and the same documents stay
    // selected.
    if (Outputs().PrintBills(this, ids, APreview))
        Reload(ids);
}

void TframeBills::acSendBillsJTExecute()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty() || !Outputs().SendBillsJT)
        return;
    Outputs().SendBillsJT(this, ids);
    // Called with no ids, so the selection is kept.
    Reload();
}

void TframeBills::acMakeBillFilesExecute()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty() || !Outputs().MakeBillFiles)
        return;
    Outputs().MakeBillFiles(this, ids);
    Reload();
}

// Called from its own action and, with Ctrl held, from the preview action and a double click. The
// check for an empty selection is therefore made here and not at the callers.
void TframeBills::acJoperExecute()
{
    const QList<qint64> ids = SelectedIds();
    if (!ids.isEmpty())
        ShowJournal(ids);
}

// Gives the selected documents in the order of the list, unlike SelectedIds, which sorts by id.
// They are copies, so a caller may go on using them after Reload has replaced FBills.
QList<TBillDocuments::TBill> TframeBills::SelectedBills() const
{
    const QList<qint64> ids = SelectedIds();
    QList<TBillDocuments::TBill> out;
    for (const TBillDocuments::TBill &b : FBills)
        if (ids.contains(b.Id))
            out << b;
    return out;
}

// Leaves out the cancelled documents, so a mixed selection still enables the commands that need
// one in force, and acRemakeExecute works on the rest.
QList<qint64> TframeBills::ActiveIds() const
{
    QList<qint64> out;
    for (const TBillDocuments::TBill &b : SelectedBills())
        if (!b.Cancelled)
            out << b.Id;
    return out;
}

// Sets the state of each command from the selection, the correction methods read by Reload, the
// installed outputs and the open page. It changes no documents and may be called at any time after
// construction; whatever changes one of those four has to call it afterwards.
void TframeBills::UpdateActions()
{
    const QList<TBillDocuments::TBill> sel = SelectedBills();
    const bool client = FClientID > 0, any = !sel.isEmpty(), active = !ActiveIds().isEmpty();
    // allSent starts from any, so an empty selection is not shown as sent. allReturned may start
    // as true because its action is checked only together with returnable.
    bool deletable = false, returnable = false, allSent = any, allReturned = true;
    for (const TBillDocuments::TBill &b : sel) {
        deletable = deletable || b.Deletable();
        allSent = allSent && b.SentDt.isValid();
        // Documents that cannot be returned do not count. With three selected, of which only one
        // can be returned and has its date, the returned mark shows as checked.
        if (b.CanReturn) {
            returnable = true;
            allReturned = allReturned && b.ReturnedDt.isValid();
        }
    }
    acMake->setEnabled(client);
    acMakeSecondaryDocs->setEnabled(active);
    acRemake->setEnabled(active);
    acCorrect->setEnabled(active);
    // The correction by the type's routine: shown where some type names one, for one document
    // still in force whose type has one, to those given the right.
    acDoCorrectBill->setVisible(!FCorrectMethods.isEmpty());
    tbiCorrect->setPopupMode(acDoCorrectBill->isVisible() ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    // The order of the conditions matters: sel[0] may be read only once the size is known to be 1.
    acDoCorrectBill->setEnabled(sel.size() == 1 && !sel[0].Cancelled
                                && !TfrmCorrectBill::GetCorrectMethod(&sel[0], FCorrectMethods).isEmpty()
                                && TbvxPermissions::Allow(QStringLiteral("bills"), avNew,
                                                          QStringLiteral("correct_by_method"), false));
    acNumerate->setEnabled(active);
    acBillLog->setEnabled(any);
    acJoper->setEnabled(any);
    tbiPrintItem->setVisible(bool(Outputs().PrintBills));
    for (QAction *a : {acView, acPrint}) {
        a->setVisible(bool(Outputs().PrintBills));
        a->setEnabled(any && Outputs().PrintBills);
    }
    acSendBills->setVisible(bool(Outputs().SendBills));
    tbiSendBillsItem->setVisible(Outputs().SendBills || Outputs().SendBillsJT);
    // The button falls back to the queued mailing when only that output is installed. With neither
    // installed the default does not matter, since the line above hides the whole button.
    tbiSendBills->setDefaultAction(Outputs().SendBills || !Outputs().SendBillsJT ? acSendBills : acSendBillsJT);
    tbiSendBills->setPopupMode(Outputs().SendBillsJT ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    acSendBills->setEnabled(bool(Outputs().SendBills));
    acSendBillsJT->setVisible(bool(Outputs().SendBillsJT));
    acSendBillsJT->setEnabled(any && Outputs().SendBillsJT);
    acMakeBillFiles->setVisible(bool(Outputs().MakeBillFiles));
    acMakeBillFiles->setEnabled(any && Outputs().MakeBillFiles);
    acBillEntries->setChecked(FInfoPanelIndex == 0);
    acBillRefs->setChecked(FInfoPanelIndex == 1);
    acMarkSent->setEnabled(any);
    acMarkSent->setChecked(allSent);
    // One document that can be returned is enough to enable the command; MarkExecute then leaves
    // the others out.
    acMarkReturned->setEnabled(returnable);
    acMarkReturned->setChecked(returnable && allReturned);
    acDelete->setEnabled(deletable);
}

void TframeBills::acMakeExecute()
{
    if (FClientID <= 0)
        return;
    TfrmMakeClientBills f(this);
    // The dialog is offered the month of the tab's end date: an end of 31.03 gives 31.03 plus (1 -
    // 31) days, which is 01.03. When the tab's period is reversed, an invalid start date is passed
    // instead.
    f.Preload(FClientID, edFrom->date() > edTo->date() ? QDate() : edTo->date().addDays(1 - edTo->date().day()), edTo->date());
    if (!ShowMake(f))
        return;
    // The made documents may lie outside the tab's period: it widens to show them.
    for (const TBillDocuments::TBill &b : f.LastResult.Bills) {
        // Signals are blocked so that widening the period does not read the list at each step; the
        // Reload after the loop reads it once. The period only grows: with the tab at 01.02 to
        // 30.04, a document for May moves the end to 31.05 and leaves the start alone.
        const QSignalBlocker a(edFrom), c(edTo);
        if (b.BeginDate < edFrom->date())
            edFrom->setDate(b.BeginDate);
        if (b.EndDate > edTo->date())
            edTo->setDate(b.EndDate);
    }
    // If no ids came back, -1 clears the selection; an empty list would tell Reload to keep the
    // old one.
    Reload(f.NewBillIds.isEmpty() ? QList<qint64>{-1} : f.NewBillIds);
}

void TframeBills::acRemakeExecute()
{
    const QList<qint64> ids = ActiveIds();
    if (ids.isEmpty()) {
        MsgError(this, QStringLiteral("Нет документов для выполнения операции"));
        return;
    }
    // Stands if the dialog is accepted unchanged: the set of service groups chosen earlier is
    // kept.
    bool all = false;
    if (!AskRemake(all))
        return;
    QList<qint64> made;
    try {
        made = TBillDocuments::Remake(CurrentDBConnection(), ids, all);
    } catch (const Exception &E) {
        // The list is read again before the error goes on, so the tab shows what the database
        // holds by the time the message appears. The new exception carries the original text under
        // a heading of its own.
        Reload();
        throw EbvxException(QStringLiteral("Ошибка перевыставления документов:\n%1\nИзменения не сохранены!").arg(E.Message()));
    }
    // Remade documents have new ids, so the selection moves to those; with none made it is
    // cleared.
    Reload(made.isEmpty() ? QList<qint64>{-1} : made);
}

void TframeBills::acCorrectExecute()
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty() || !Confirm(QStringLiteral("Сторнировать выбранные документы (%1) и выставить их заново?").arg(ids.size())))
        return;
    QList<qint64> made;
    try {
        made = TBillDocuments::Correct(CurrentDBConnection(), ids);
    } catch (const Exception &E) {
        // As in acRemakeExecute, the list is brought up to date first and the error is then raised
        // with its heading.
        Reload();
        throw EbvxException(QStringLiteral("Ошибка корректировки документов:\n%1\nИзменения не сохранены!").arg(E.Message()));
    }
    Reload(made.isEmpty() ? QList<qint64>{-1} : made);
}

void TframeBills::acDoCorrectBillExecute()
{
    const QList<TBillDocuments::TBill> sel = SelectedBills();
    // The same conditions as for the action's enabled state are checked again, since the method
    // can be called without the action. sel is a copy and stays valid while the dialog is open.
    if (sel.size() != 1 || TfrmCorrectBill::GetCorrectMethod(&sel[0], FCorrectMethods).isEmpty())
        return;
    TfrmCorrectBill f(CurrentDBConnection(), this);
    f.Preload(sel[0], DateTimeToQDateTime(WorkDate()).date());
    if (!ShowCorrect(f))
        return;
    // ResultIds is read while the dialog object still exists; an empty result clears the
    // selection.
    Reload(f.ResultIds().isEmpty() ? QList<qint64>{-1} : f.ResultIds());
}

// Works on the selected documents that are not cancelled and keeps the order of the list in ids.
// While collecting them it notes whether one already has a number or a zero total, as this decides
// how the user is asked.
void TframeBills::acNumerateExecute()
{
    QList<qint64> ids;
    bool numbered = false, zero = false;
    for (const TBillDocuments::TBill &b : SelectedBills()) {
        if (b.Cancelled)
            continue;
        ids << b.Id;
        numbered = numbered || !b.Number.isEmpty();
        zero = zero || IsZeroSum(b.Total);
    }
    if (ids.isEmpty())
        return;
    // A plain question is enough when no document has a number and none totals zero. Otherwise the
    // dialog lets the user decide about such documents: a selection with one "0.00" total is
    // enough to open it.
    if (numbered || zero) {
        if (!AskNumerate())
            return;
    } else if (!Confirm(FormatPlural(QStringLiteral("Пронумеровать %d документ%s?"), ids.size(), QStringLiteral("ов"),
                                     QString(), QStringLiteral("а")))) {
        return;
    }
    TBillDocuments::Numerate(CurrentDBConnection(), ids, TfrmNumerateDocs::Renumerate(), TfrmNumerateDocs::NumerateEmpty());
    Reload(ids);
}

void TframeBills::acMakeSecondaryDocsExecute()
{
    QList<qint64> ids, types;
    // ids and types are filled together, so types[i] is the type of ids[i]. Types may repeat; the
    // whole list goes to CommonChildTypes to find what each of them can be turned into.
    for (const TBillDocuments::TBill &b : SelectedBills())
        if (!b.Cancelled) {
            ids << b.Id;
            types << b.DocTypeId;
        }
    if (ids.isEmpty()) {
        MsgError(this, QStringLiteral("Нет документов для выполнения операции"));
        return;
    }
    TbuDBConnection *db = CurrentDBConnection();
    // Raises before anything changes when the types have no common secondary type.
    const QList<TBillEdit::TChoice> children = TBillOperations::CommonChildTypes(db, types);
    TBillOperations::TRefParams params;
    // The id is passed on only for a single document, which lets the dialog offer its service
    // groups and entries. Several documents give 0.
    if (!AskRefParams(children, ids.size() == 1 ? ids[0] : 0, params))
        return;
    const TBillOperations::TTexts texts = TBillOperations::Texts(TBillOperations::okMakeRef);
    // Gets a value only when Run returns. If Run is left by an exception it stays empty, and the
    // check after the progress window notices this even without a negative code.
    std::optional<TBillOperations::TResult> result;
    const qint32 rc = ExecuteWithProgress(this, texts.Caption, [&](TfrmProgress *AForm, qint32 &AResult) {
        AForm->SetStatus(texts.Status);
        AForm->SetMaxPos(int(ids.size()));
        result = TBillOperations::Run(db, TBillOperations::okMakeRef, ids, params, false, [AForm](int i) {
            // The progress window is asked at each step with the step's number, so a cancel is
            // noticed between documents.
            AForm->CheckCanceled(i);
            return true;
        });
        AResult = 0;
    });
    // After a cancel or a failure the list is still read again, with the selection kept, and no
    // protocol is shown.
    if (rc < 0 || !result) {
        Reload();
        return;
    }
    ShowProtocol(result->Log);
    // The secondary documents become the selection; when none was made it is cleared and does not
    // stay on the sources.
    Reload(result->NewIds.isEmpty() ? QList<qint64>{-1} : result->NewIds);
}

// Makes one group of pages for each selected document, in the order of the list: its title, the
// protocol of its creation and the document as HTML.
QList<TframeBills::TLogPage> TframeBills::BillLogPages() const
{
    TbuDBConnection *db = CurrentDBConnection();
    const QList<TBillDocuments::TBill> bills = SelectedBills();
    QList<qint64> ids;
    for (const TBillDocuments::TBill &b : bills)
        ids << b.Id;
    // The entries of the selected documents are read with one call and split by BillId in the
    // loop. The event log is read for each document separately.
    const QList<TBillDocuments::TEntry> entries = TBillDocuments::Entries(db, ids);
    QList<TLogPage> pages;
    for (const TBillDocuments::TBill &b : bills) {
        TLogPage p;
        p.Root = b.DocType + QStringLiteral(" №") + (b.Number.isEmpty() ? QStringLiteral("(без номера)") : b.Number);
        p.Protocol = TBillEdit::CreationProtocolHTML(TBillEdit::EventLog(db, b.Id), false, &TfrmCreationProtocol::LevelImage);
        // A result holding just this document lets BillsToHtml be used as it is. Its log stays
        // empty, so the page has no protocol section and the protocol keeps its own page.
        TBillDocuments::TMakeResult one;
        one.Bills << b;
        for (const TBillDocuments::TEntry &e : entries)
            if (e.BillId == b.Id)
                one.Entries << e;
        p.Document = BillsToHtml(one);
        pages << p;
    }
    return pages;
}

void TframeBills::acBillLogExecute()
{
    if (SelectedIds().isEmpty())
        return;
    ShowBillLog(BillLogPages());
}

void TframeBills::acMarkSentExecute()
{
    MarkExecute(acMarkSent, QStringLiteral("SENT"));
}

void TframeBills::acMarkReturnedExecute()
{
    MarkExecute(acMarkReturned, QStringLiteral("RETURNED"));
}

// Sets or takes off the sent or returned mark for the selected documents. The direction follows
// from their present state: if one of two documents lacks the mark, both are given it; if both
// have it, it is taken off both. For the returned mark, documents that cannot be returned are left
// out of the count and of the change.
void TframeBills::MarkExecute(QAction *AAction, const QString &AStateCode)
{
    const bool returned = AStateCode == QLatin1String("RETURNED");
    QList<TBillDocuments::TBill> docs;
    bool allMarked = true;
    for (const TBillDocuments::TBill &b : SelectedBills())
        if (!returned || b.CanReturn) {
            docs << b;
            allMarked = allMarked && (returned ? b.ReturnedDt : b.SentDt).isValid();
        }
    // The action's state is checked as well, so a direct call does nothing while the command is
    // disabled.
    if (docs.isEmpty() || !AAction->isEnabled())
        return;
    // Every document acted on already has the mark: the command takes it off.
    const bool set = !allMarked;
    const QString word = returned ? QStringLiteral("Возвращен") : QStringLiteral("Отправлен");
    const QString verb = set ? QStringLiteral("Поставить") : QStringLiteral("Снять");
    QString question;
    // A single document is named by its number and base, several are only counted. After "для" the
    // noun is in the genitive: 21 takes "документа", while 2 and 5 both take "документов", so two
    // of the three endings are the same.
    if (docs.size() == 1)
        question = QStringLiteral("%1 отметку \"%2\" для документа №%3 (%4)?")
                       .arg(verb, word, docs[0].Number, docs[0].BillBase);
    else
        question = FormatPlural(QStringLiteral("%1 отметку \"%2\" для %d документ%s?").arg(verb, word), docs.size(),
                                QStringLiteral("ов"), QStringLiteral("а"), QStringLiteral("ов"));
    if (!Confirm(question))
        return;
    QList<qint64> ids;
    for (const TBillDocuments::TBill &b : docs)
        ids << b.Id;
    // Stays invalid when the mark is taken off, as no date is asked for then.
    QDateTime date;
    if (set) {
        // The latest date of the mark among the documents, else the work date.
        QDate proposed;
        for (const TBillDocuments::TBill &b : docs) {
            const QDateTime d = returned ? b.ReturnedDt : b.SentDt;
            if (d.isValid() && (!proposed.isValid() || d.date() > proposed))
                proposed = d.date();
        }
        // Reached when no document has a date yet. With dates of 3 and 10 March the loop proposes
        // 10 March, and the user may still change it.
        if (!proposed.isValid())
            proposed = DateTimeToQDateTime(WorkDate()).date();
        if (!AskMarkDate(returned ? QStringLiteral("Введите дату возврата:") : QStringLiteral("Введите дату отправки:"),
                         proposed))
            return;
        // The sending mark keeps the time of day when it is today's.
        date = QDateTime(proposed, !returned && proposed == QDate::currentDate() ? QTime::currentTime() : QTime(0, 0));
    }
    // The last argument gives the direction, 1 to set the mark and -1 to take it off. It agrees
    // with the date, which is valid only when setting.
    TBillEdit::SetState(CurrentDBConnection(), ids, AStateCode, date, set ? 1 : -1);
    // The whole selection is kept, including documents that were left out of the marking.
    Reload(SelectedIds());
}

// Deletes only those selected documents that report themselves deletable; the others stay without
// a message. The question names a single document, or gives the count of those that will really
// go: with five selected and three deletable it says 3.
void TframeBills::acDeleteExecute()
{
    QList<TBillDocuments::TBill> docs;
    for (const TBillDocuments::TBill &b : SelectedBills())
        if (b.Deletable())
            docs << b;
    if (docs.isEmpty())
        return;
    const QString what =
        docs.size() == 1
            ? QStringLiteral("документ: %1 №%2 (%3)").arg(docs[0].DocType, docs[0].Number, docs[0].BillBase)
            : FormatPlural(QStringLiteral("( %d документ%s )"), docs.size(), QStringLiteral("ов"), QString(),
                           QStringLiteral("а"));
    if (!Confirm(QStringLiteral("Вы действительно хотите удалить %1?").arg(what)))
        return;
    QList<qint64> ids;
    for (const TBillDocuments::TBill &b : docs)
        ids << b.Id;
    try {
        TBillDocuments::Delete(CurrentDBConnection(), ids);
    } catch (...) {
        // The list is read again on a failure of any kind, and the bare throw then passes on the
        // same exception with its type and text intact.
        Reload();
        throw;
    }
    // Clears the selection. An empty list would keep selected the documents that could not be
    // deleted.
    Reload({-1});
}

// Registers the tab under its class name and has the entries and payment plan windows register
// their own. It also sets the two hooks through which the contract routines open those windows, so
// it has to run before the hooks are used. The payment plan hook does not pass the client on:
// ShowPaymentPlans takes only the contract group of arguments.
void RegisterBillsClasses()
{
    TbvxClassRegistry::Register<TframeBills>(QStringLiteral("TframeBills"));
    RegisterDocEntriesClasses();
    RegisterPaymentPlansClasses();
    TContractRoutines::ShowEntryGroupsHook = [](QWidget *Owner, qint64 Cg, qint64 Client, qint64 Contract, qint64 Sg) {
        ShowDocEntries(Owner, Cg, Client, Contract, Sg, false);
    };
    TContractRoutines::ShowPayPlansHook = [](QWidget *Owner, qint64 Cg, qint64, qint64 Contract, qint64 Sg) {
        ShowPaymentPlans(Owner, Cg, Contract, Sg, false);
    };
}
