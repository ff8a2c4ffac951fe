// Group operations on client contracts (see the header).
#include "groupops/contract_group_operations.h"

#include "groupops/data/srv_group_ops.h"

#include "clientcard/data/contract_data.h"
#include "clientcard/marked_contracts.h"
#include "clientcard/select_services.h"
#include "reports/report_module.h"

#include "base/db_connection.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using namespace groupops;

namespace {

// The date edits show this as empty: a contract may have no end.
const QDate kNoDate(1900, 1, 1);

// Creates, edits and deletes client contracts in bulk: a window finds contracts and a parameter
// dialog applies one set of values to many. The window goes from its filters to Find, which fills
// FRows and the tree; the tree's ids feed editing or deletion, after which the search runs again.
// The dialog does its writing in Apply, called from done before it closes, and commits or rolls
// back the run as a whole. Reads that only fill lists end in a Rollback, so their transaction does
// not stay open. Empty dates are held as kNoDate in the edits.
QDateEdit *DateEdit(QWidget *AParent, const char *AName, bool AMayBeEmpty)
{
    auto *e = new QDateEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    if (AMayBeEmpty) {
        e->setMinimumDate(kNoDate);
        e->setSpecialValueText(QStringLiteral(" "));
        e->setDate(kNoDate);
    } else {
        e->setDate(QDate::currentDate());
    }
    return e;
}

// Gives midnight of the chosen day, or a null value for kNoDate and anything before it. The start
// date edit is not limited to kNoDate, so earlier dates there also count as empty.
QDateTime DateOf(const QDateEdit *AEdit)
{
    return AEdit->date() <= kNoDate ? QDateTime() : QDateTime(AEdit->date(), QTime(0, 0));
}

QPushButton *Link(QWidget *AParent, const char *AName)
{
    auto *b = new QPushButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("text-align: left; color: palette(link); text-decoration: underline"));
    return b;
}

// The entity selector for clients (AMode smClient) or contracts; true with the ids chosen.
bool ChooseObjects(QWidget *AOwner, TClientSelectObject AMode, QList<qint64> &AIds)
{
    TfrmSelectServices d(AOwner);
    d._Mode = AMode;
    d._Options = soMultiSelect | soEmptyContractsAllowed;
    // The selector works on a copy, so a cancel leaves the caller's list as it was.
    QList<qint64> ids = AIds;
    d._SelectedIDs = &ids;
    if (d.ShowModal() != mrOk)
        return false;
    AIds = ids;
    return true;
}

QString DateText(const QDateTime &ADt)
{
    return ADt.isValid() ? ADt.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Called while an exception is being handled; a second one leaving here would skip the error
// dialog in Apply and hide the cause.
void RollbackQuietly(TbuDBConnection *ADB)
{
    try {
        ADB->Rollback();
    } catch (...) {
        // the first error is the one to tell
    }
}

} // namespace

// ---- The dialog -------------------------------------------------------------------------------

TfrmClientContractsOperParams::TfrmClientContractsOperParams(QWidget *AParent, TbuDBConnection *ADB,
                                                             TContractOperation AMode, const QList<qint64> &AContractIds)
    : QDialog(AParent), FDB(ADB), FMode(AMode), FContracts(AContractIds)
{
    setObjectName(QStringLiteral("frmClientContractsOperParams"));
    const bool edit = AMode == TContractOperation::Edit;
    setWindowTitle(edit ? QStringLiteral("Групповое изменение договоров") : QStringLiteral("Создание договоров"));
    auto *main = new QWidget(this);
    main->setObjectName(QStringLiteral("pnlMain"));
    auto *g = new QGridLayout(main);
    // Creation uses all the values, so the boxes that pick the fields to change are disabled
    // there, and UpdateControls ignores them.
    auto change = [&](const char *AName, const QString &AHint) {
        auto *b = new QCheckBox(QStringLiteral("Изменить"), main);
        b->setObjectName(QString::fromLatin1(AName));
        b->setToolTip(AHint);
        b->setEnabled(edit);
        return b;
    };
    // Only the last widget of a line advances row, so the widgets of one line share its number.
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("Период договора"), main), row++, 0, 1, 4);
    lblDateFrom = new QLabel(QStringLiteral("c"), main);
    edDateFrom = DateEdit(main, "edDateFrom", false);
    chbBeginDt = change("chbBeginDt", QStringLiteral("Изменить дату с"));
    g->addWidget(lblDateFrom, row, 0);
    g->addWidget(edDateFrom, row, 1);
    g->addWidget(chbBeginDt, row++, 2);
    // May stay blank: DateOf then yields a null end date, which is a contract without an end.
    edDateTo = DateEdit(main, "edDateTo", true);
    chbEndDt = change("chbEndDt", QStringLiteral("Изменить дату до"));
    g->addWidget(new QLabel(QStringLiteral("по"), main), row, 0);
    g->addWidget(edDateTo, row, 1);
    g->addWidget(chbEndDt, row++, 2);
    cmbOperator = new QComboBox(main);
    cmbOperator->setObjectName(QStringLiteral("cmbOperator"));
    chbOperator = change("chbOperator", QStringLiteral("Изменить оператора"));
    g->addWidget(new QLabel(QStringLiteral("Оператор"), main), row, 0);
    g->addWidget(cmbOperator, row, 1);
    g->addWidget(chbOperator, row++, 2);
    cbContractType = new QComboBox(main);
    cbContractType->setObjectName(QStringLiteral("cbContractType"));
    chbContractType = change("chbContractType", QStringLiteral("Изменить тип договора"));
    g->addWidget(new QLabel(QStringLiteral("Тип договора"), main), row, 0);
    g->addWidget(cbContractType, row, 1);
    g->addWidget(chbContractType, row++, 2);
    chbPrintReport = new QCheckBox(QStringLiteral("Печать отчета"), main);
    chbPrintReport->setObjectName(QStringLiteral("chbPrintReport"));
    chbPrintReport->setToolTip(QStringLiteral("Напечатать выбранный отчет по созданным\\редактируемым договорам"));
    g->addWidget(chbPrintReport, row++, 0, 1, 3);
    g->setColumnStretch(1, 1);

    pnlReport = new QWidget(this);
    pnlReport->setObjectName(QStringLiteral("pnlReport"));
    auto *rp = new QHBoxLayout(pnlReport);
    rp->addWidget(new QLabel(QStringLiteral("Отчет"), pnlReport));
    lblReport = new QLabel(pnlReport);
    lblReport->setObjectName(QStringLiteral("lblReport"));
    rp->addWidget(lblReport, 1);
    btReport = new QPushButton(QStringLiteral("Выбрать..."), pnlReport);
    btReport->setObjectName(QStringLiteral("btReport"));
    btReportClear = new QPushButton(QStringLiteral("Сбросить"), pnlReport);
    btReportClear->setObjectName(QStringLiteral("btReportClear"));
    rp->addWidget(btReport);
    rp->addWidget(btReportClear);
    pnlReport->setVisible(false);

    pnlClients = new QWidget(this);
    pnlClients->setObjectName(QStringLiteral("pnlClients"));
    auto *c = new QHBoxLayout(pnlClients);
    c->addWidget(new QLabel(QStringLiteral("Клиенты/договора:"), pnlClients));
    acClients = new QAction(this);
    acClients->setObjectName(QStringLiteral("acClients"));
    lbClients = Link(pnlClients, "lbClients");
    c->addWidget(lbClients, 1);
    chbClContracts = new QCheckBox(QStringLiteral("Договора"), pnlClients);
    chbClContracts->setObjectName(QStringLiteral("chbClContracts"));
    chbClContracts->setToolTip(QStringLiteral("Режим выбора клиентов/договоров: создание доп. соглашений по род. "
                                              "договору (вкл.), до клиентов (выкл.)"));
    c->addWidget(chbClContracts);
    pnlClients->setVisible(!edit);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btOK = buttons->button(QDialogButtonBox::Ok);
    btOK->setObjectName(QStringLiteral("btOK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept leads to the overridden done, so OK closes the dialog as accepted only when Apply
    // succeeds.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *v = new QVBoxLayout(this);
    v->addWidget(main);
    v->addWidget(pnlClients);
    v->addWidget(pnlReport);
    v->addStretch(1);
    v->addWidget(buttons);

    // The leading blank item has no data, which Apply turns into an empty operator code; the blank
    // contract type below gives 0 likewise.
    cmbOperator->addItem(QString());
    for (const TCodeName &o : Operators(ADB))
        cmbOperator->addItem(o.Name, o.Code);
    cbContractType->addItem(QString());
    for (const TCodeName &t : ContractTypes(ADB))
        cbContractType->addItem(t.Name, t.Id);
    // Ends the transaction the two lookups may have opened, so none is held while the user fills
    // in the form.
    ADB->Rollback();

    for (QCheckBox *b : {chbOperator, chbBeginDt, chbEndDt, chbContractType})
        connect(b, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // A user's click goes through SetCreateMode, since a change of kind must also drop the chosen
    // objects.
    connect(chbClContracts, &QCheckBox::toggled, this, [this](bool AOn) {
        SetCreateMode(AOn ? TContractParents::Contracts : TContractParents::Clients);
    });
    connect(acClients, &QAction::triggered, this, Guarded([this](auto &&...) { acClientsExecute(); }));
    connect(lbClients, &QPushButton::clicked, acClients, &QAction::trigger);
    connect(chbPrintReport, &QCheckBox::toggled, pnlReport, &QWidget::setVisible);
    connect(btReport, &QPushButton::clicked, this, Guarded([this](auto &&...) { acReportExecute(); }));
    connect(btReportClear, &QPushButton::clicked, this, [this] { SetReport(0, QString()); });
    // These calls give the labels and enabled states their first values by the same code that
    // updates them later.
    SetReport(0, QString());
    UpdateControls();
    UpdateLabel();
    resize(420, edit ? 220 : 250);
}

// The check box itself holds the mode, so there is no second copy to keep in step.
TContractParents TfrmClientContractsOperParams::CreateMode() const
{
    return chbClContracts->isChecked() ? TContractParents::Contracts : TContractParents::Clients;
}

// Client ids and contract ids cannot stand for each other, so a switch empties the selection. The
// blocker keeps setChecked from calling this method again through toggled when code sets the mode.
void TfrmClientContractsOperParams::SetCreateMode(TContractParents AMode)
{
    const QSignalBlocker block(chbClContracts);
    chbClContracts->setChecked(AMode == TContractParents::Contracts);
    FSelObjList.clear();
    UpdateLabel();
}

void TfrmClientContractsOperParams::SetChosenObjects(const QList<qint64> &AIds)
{
    FSelObjList = AIds;
    UpdateLabel();
}

// Shows the kind and the count, for example "Договоров: 3" for three parent contracts, and "(Нет)"
// for an empty list.
void TfrmClientContractsOperParams::UpdateLabel()
{
    const bool contracts = CreateMode() == TContractParents::Contracts;
    lbClients->setText(FSelObjList.isEmpty() ? QStringLiteral("(Нет)")
                                             : QStringLiteral("%1: %2")
                                                   .arg(contracts ? QStringLiteral("Договоров") : QStringLiteral("Клиентов"))
                                                   .arg(FSelObjList.size()));
    lbClients->setToolTip(contracts ? QStringLiteral("Выбор родительских договоров для создаваемых договоров (доп. соглашений)")
                                    : QStringLiteral("Выбор клиентов для создаваемых договоров"));
}

// In creation each field is open. In editing a field opens only when its box is ticked, and Apply
// builds the list of fields to write from the same boxes.
void TfrmClientContractsOperParams::UpdateControls()
{
    const bool edit = FMode == TContractOperation::Edit;
    cmbOperator->setEnabled(!edit || chbOperator->isChecked());
    edDateFrom->setEnabled(!edit || chbBeginDt->isChecked());
    edDateTo->setEnabled(!edit || chbEndDt->isChecked());
    cbContractType->setEnabled(!edit || chbContractType->isChecked());
    // The start date is required wherever it is written.
    lblDateFrom->setText(!edit || chbBeginDt->isChecked() ? QStringLiteral("c *") : QStringLiteral("c"));
}

void TfrmClientContractsOperParams::acClientsExecute()
{
    // Starts with the present choice; on a cancel it is thrown away and the label stays.
    QList<qint64> ids = FSelObjList;
    if (ChooseObjects(this, CreateMode() == TContractParents::Contracts ? smContract : smClient, ids))
        SetChosenObjects(ids);
}

// Returns a reference to one function shared by the dialogs, so assigning to it replaces the
// report selector. The default answers false when there is no report module, which acReportExecute
// treats as a cancel.
std::function<bool(QWidget *, qint64 &, QString &)> &TfrmClientContractsOperParams::ChooseReport()
{
    static std::function<bool(QWidget *, qint64 &, QString &)> f = [](QWidget *AOwner, qint64 &AId, QString &AName) {
        TDR *dr = TDR::Instance();
        return dr && dr->SelectReport(AOwner, AId, AName);
    };
    return f;
}

// Replaceable in the same way as ChooseReport. The default does nothing without a report module or
// contracts, which also keeps rows.first() from being called on an empty list.
std::function<void(QWidget *, qint64, const QList<qint64> &)> &TfrmClientContractsOperParams::PrintReport()
{
    // The template sees the contracts as the chosen records of a contracts list, the first as
    // the current one.
    static std::function<void(QWidget *, qint64, const QList<qint64> &)> f = [](QWidget *AOwner, qint64 AId,
                                                                                const QList<qint64> &AContracts) {
        TDR *dr = TDR::Instance();
        if (!dr || AContracts.isEmpty())
            return;
        QList<QVariantMap> rows;
        for (qint64 id : AContracts)
            rows << QVariantMap{{QStringLiteral("contract_id"), id}};
        dr->Params().SelectedRecords = rows;
        dr->ShowContextReport(AOwner, AId, rows.first(), QStringLiteral("client_contracts"), QString());
    };
    return f;
}

// Changes the id, the label and the reset button together, so they agree. An id of 0 or less shows
// "(Нет)", and Apply refuses to print with it.
void TfrmClientContractsOperParams::SetReport(qint64 AReportId, const QString &AName)
{
    FReportId = AReportId;
    lblReport->setText(AReportId > 0 ? AName : QStringLiteral("(Нет)"));
    btReportClear->setEnabled(AReportId > 0);
}

void TfrmClientContractsOperParams::acReportExecute()
{
    qint64 id = FReportId;
    QString name;
    if (ChooseReport() && ChooseReport()(this, id, name))
        SetReport(id, name);
}

// accept and reject both come here. Only an accepted close runs Apply, and a false result keeps
// the dialog open for another try, unless Apply has already closed it.
void TfrmClientContractsOperParams::done(int r)
{
    if (r == QDialog::Accepted && !Apply())
        return;
    QDialog::done(r);
}

// Checks the input, writes the contracts, has the marked problems confirmed, commits and then
// prints. True lets done close the dialog. False means either that it stays open after a message
// or that Apply has closed it as rejected.
bool TfrmClientContractsOperParams::Apply()
{
    const bool edit = FMode == TContractOperation::Edit;
    const bool print = chbPrintReport->isChecked();
    // Checked before any database work, so a missing report cannot surface after the contracts are
    // committed.
    if (print && FReportId <= 0) {
        ErrorDlg(this, QStringLiteral("Выберите отчет для печати"), {bvx_mbOK});
        return false;
    }
    // The dialog can stay open after a failure, so the results of the earlier attempt are cleared
    // first.
    Refusals.clear();
    FPrinted.clear();
    FSuccessCount = 0;
    QList<qint64> made;
    // Carries all four values whatever the mode; in editing, Fields names the ones to change. With
    // only the start date ticked it holds begin_dt alone.
    TContractValues v;
    v.BeginDt = DateOf(edDateFrom);
    v.EndDt = DateOf(edDateTo);
    v.OperCode = cmbOperator->currentData().toString();
    v.ContractTypeId = cbContractType->currentData().isValid() ? cbContractType->currentData().toLongLong() : 0;
    if (edit) {
        if (chbBeginDt->isChecked())
            v.Fields << QStringLiteral("begin_dt");
        if (chbEndDt->isChecked())
            v.Fields << QStringLiteral("end_dt");
        if (chbOperator->isChecked())
            v.Fields << QStringLiteral("oper_code");
        if (chbContractType->isChecked())
            v.Fields << QStringLiteral("contract_type_id");
        // Ends with a success count of 0, by which acEditExecute recognises a run that only
        // printed.
        if (v.Fields.isEmpty()) {
            // Nothing to change: the report alone, over the selected contracts.
            if (print)
                PrintOver(FContracts);
            return true;
        }
    } else if (FSelObjList.isEmpty()) {
        ErrorDlg(this,
                 CreateMode() == TContractParents::Contracts
                     ? QStringLiteral("Выберите договор(а) для создания доп. соглашений!")
                     : QStringLiteral("Выберите клиента(ов) для создания договоров!"),
                 {bvx_mbOK});
        return false;
    }
    // Held to the end of the method, so the cursor is restored on each return and on an exception.
    const TWaitCursorGuard wait;
    bool shown = false;
    try {
        if (edit) {
            // May be lower than the number of contracts, which acEditExecute then reports as a
            // part of the whole.
            FSuccessCount = ChangeContracts(FDB, FContracts, v);
        } else {
            for (const TContractCreateResult &res : CreateContracts(FDB, CreateMode(), FSelObjList, v)) {
                // A positive id is a contract made. Another result becomes a line such as "17:
                // message" with the object's id, and the loop goes on, so one refusal does not
                // drop the rest.
                if (res.ContractId > 0) {
                    ++FSuccessCount;
                    made << res.ContractId;
                } else
                    Refusals << QStringLiteral("%1: %2").arg(res.ObjectId).arg(res.Message);
            }
        }
        // The marks the database left: numbering and start dates before the client's. The user
        // takes the run with them or drops it whole.
        shown = true;
        // Asked before the commit, so a refusal can still undo the run. The numbering question is
        // for creation only, and refusing it skips the one about start dates.
        bool confirmed = edit || ShowClientContractsTemp(this, cctvmProblem, cctaViewProblem, cctpNumeration);
        confirmed = confirmed && ShowClientContractsTemp(this, cctvmProblem, cctaViewProblem, cctpBeginDt);
        if (!confirmed) {
            FDB->Rollback();
            FSuccessCount = 0;
            // Calls the base class directly: the overridden done is still running and gets false,
            // so it returns without closing again.
            QDialog::done(QDialog::Rejected);
            return false;
        }
        FDB->Commit();
    } catch (const Exception &e) {
        // The rollback comes before the message, so the transaction is not kept open while the
        // user reads it.
        RollbackQuietly(FDB);
        FSuccessCount = 0;
        ErrorDlg(this, e.Message(), {bvx_mbOK});
        return false;
    }
    (void)shown;
    // Printing follows the commit and lies outside the try, so trouble in a report cannot take the
    // contracts back. Creation prints only what was made, editing all the given contracts, changed
    // or not.
    if (print)
        PrintOver(edit ? FContracts : made);
    return true;
}

void TfrmClientContractsOperParams::PrintOver(const QList<qint64> &AContracts)
{
    if (AContracts.isEmpty() || !PrintReport())
        return;
    FPrinted = AContracts;
    PrintReport()(this, FReportId, AContracts);
}

// ---- The window -------------------------------------------------------------------------------

TframeClContractsGroupOperations::TframeClContractsGroupOperations(QObject *AOwner) : TswDataFrame(AOwner)
{
    // The lists stay empty here, because filling them needs a connection; DoInit does that.
    setObjectName(QStringLiteral("frameClContractsGroupOperations"));
    setMinimumSize(643, 234);
    auto *split = new QSplitter(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(173);
    auto *l = new QVBoxLayout(left);
    l->addWidget(new QLabel(QStringLiteral("Клиенты/договора"), left));
    acClients = new QAction(this);
    acClients->setObjectName(QStringLiteral("acClients"));
    lbClients = Link(left, "lbClients");
    l->addWidget(lbClients);
    acFind = new QAction(QStringLiteral("Найти"), this);
    acFind->setObjectName(QStringLiteral("acFind"));
    acFind->setShortcut(QKeySequence(Qt::Key_F5));
    auto *find = new QToolButton(left);
    find->setDefaultAction(acFind);
    find->setToolButtonStyle(Qt::ToolButtonTextOnly);
    l->addWidget(find);
    l->addWidget(new QLabel(QStringLiteral("Тип договора"), left));
    cbContractType = new QComboBox(left);
    cbContractType->setObjectName(QStringLiteral("cbContractType"));
    l->addWidget(cbContractType);
    l->addStretch(1);

    auto *right = new QWidget(split);
    auto *r = new QVBoxLayout(right);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Группа клиентов"), right));
    cbGroups = new QComboBox(right);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumWidth(144);
    top->addWidget(cbGroups);
    acEdit = new QAction(QStringLiteral("Изменить"), this);
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acDel = new QAction(QStringLiteral("Удалить"), this);
    acDel->setObjectName(QStringLiteral("acDel"));
    // The buttons and the tree's context menu share these actions, so enabling them in
    // UpdateActions covers both.
    for (QAction *a : {acEdit, acDel}) {
        auto *b = new QToolButton(right);
        b->setDefaultAction(a);
        top->addWidget(b);
    }
    top->addStretch(1);
    r->addLayout(top);
    vstTree = new QTreeWidget(right);
    vstTree->setObjectName(QStringLiteral("vstTree"));
    vstTree->setRootIsDecorated(false);
    vstTree->setAlternatingRowColors(true);
    vstTree->setUniformRowHeights(true);
    vstTree->setHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("Группа клиентов клиента"), QStringLiteral("Договор"),
                              QStringLiteral("Дата заключения"), QStringLiteral("Дата окончания"),
                              QStringLiteral("Оператор"), QStringLiteral("Тип договора")});
    vstTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vstTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    vstTree->addActions({acEdit, acDel});
    r->addWidget(vstTree);
    split->setStretchFactor(1, 1);

    connect(acFind, &QAction::triggered, this, Guarded([this](auto &&...) { Find(); }));
    connect(acEdit, &QAction::triggered, this, Guarded([this](auto &&...) { acEditExecute(); }));
    connect(acDel, &QAction::triggered, this, Guarded([this](auto &&...) { acDelExecute(); }));
    connect(acClients, &QAction::triggered, this, Guarded([this](auto &&...) { acClientsExecute(); }));
    connect(lbClients, &QPushButton::clicked, acClients, &QAction::trigger);
    connect(vstTree, &QTreeWidget::itemDoubleClicked, this, Guarded([this](auto &&...) { acEditExecute(); }));
    // Both signals are needed, as UpdateActions also counts the current row, which can change
    // without the selection changing.
    connect(vstTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(vstTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    SetChosenClients({});
}

QString TframeClContractsGroupOperations::GetCaption()
{
    return QStringLiteral("Групповые операции с договорами");
}

// Asked of the session at each use and not kept here; it may be null, which DoInit allows for.
TbuDBConnection *TframeClContractsGroupOperations::DB() const
{
    return CurrentDBConnection();
}

void TframeClContractsGroupOperations::DoInit()
{
    TswDataFrame::DoInit();
    // Without a connection FInited stays false, so a later call can still fill the lists. Once
    // they are filled, a repeat would add each item twice.
    if (FInited || !DB())
        return;
    FInited = true;
    cbContractType->addItem(QString());
    for (const TCodeName &t : ContractTypes(DB()))
        cbContractType->addItem(t.Name, t.Id);
    // Has no data, so Find reads it as group 0, which stands for all groups.
    cbGroups->addItem(QStringLiteral("(Все гр. клиентов)"));
    for (const TNamedId &g : VisibleClientGroups(DB()))
        cbGroups->addItem(g.Name, g.Id);
    DB()->Rollback();
    UpdateActions();
}

// An empty list means no restriction by client, hence the label "( все )".
void TframeClContractsGroupOperations::SetChosenClients(const QList<qint64> &AIds)
{
    FSelObjList = AIds;
    lbClients->setText(AIds.isEmpty() ? QStringLiteral("( все )") : QStringLiteral("Клиентов: %1").arg(AIds.size()));
}

void TframeClContractsGroupOperations::acClientsExecute()
{
    QList<qint64> ids = FSelObjList;
    if (ChooseObjects(this, smClient, ids))
        SetChosenClients(ids);
}

// Runs the search with the filters as they stand and returns the number of rows found. When the
// search throws, FRows and the tree keep their former content and the exception goes on to the
// caller.
int TframeClContractsGroupOperations::Find()
{
    TContractSearch s;
    s.ClientIds = FSelObjList;
    s.ClientGroupId = cbGroups->currentData().isValid() ? cbGroups->currentData().toLongLong() : 0;
    s.ContractTypeId = cbContractType->currentData().isValid() ? cbContractType->currentData().toLongLong() : 0;
    BeginWait();
    try {
        FRows = FindContracts(DB(), s);
        // The search only reads: nothing of its transaction is kept.
        DB()->Rollback();
    } catch (...) {
        // The wait state is ended before the rollback, which may itself throw and would leave it
        // on.
        EndWait();
        DB()->Rollback();
        throw;
    }
    EndWait();
    // Orders by client, then Ident, then id, so rows with equal names have a fixed order. Ident
    // compares as text, so "10" comes before "9".
    std::stable_sort(FRows.begin(), FRows.end(), [](const TContractRow &a, const TContractRow &b) {
        return std::tie(a.ClientName, a.Ident, a.ContractId) < std::tie(b.ClientName, b.Ident, b.ContractId);
    });
    Fill();
    return int(FRows.size());
}

void TframeClContractsGroupOperations::Fill()
{
    vstTree->clear();
    QList<QTreeWidgetItem *> items;
    for (const TContractRow &c : FRows) {
        auto *it = new QTreeWidgetItem({c.ClientName, c.ClientGroupName, c.Ident, DateText(c.BeginDt), DateText(c.EndDt),
                                        c.OperName, c.ContractTypeName});
        // The row's link back to its contract: SelectedContractIds reads the id from this role.
        it->setData(0, Qt::UserRole, c.ContractId);
        items << it;
    }
    // Added in one call after all are built, which spares the tree an update per row.
    vstTree->addTopLevelItems(items);
    for (int i = 0; i < vstTree->columnCount(); ++i)
        vstTree->resizeColumnToContents(i);
    UpdateActions();
}

int TframeClContractsGroupOperations::ShownRows() const
{
    return vstTree->topLevelItemCount();
}

// Falls back to the current row when nothing is selected, so a focused row can still be worked on.
// UpdateActions uses the same rule; change both together, or the actions would be enabled with
// nothing to act on.
QList<qint64> TframeClContractsGroupOperations::SelectedContractIds() const
{
    QList<qint64> ids;
    for (QTreeWidgetItem *it : vstTree->selectedItems())
        ids << it->data(0, Qt::UserRole).toLongLong();
    if (ids.isEmpty() && vstTree->currentItem())
        ids << vstTree->currentItem()->data(0, Qt::UserRole).toLongLong();
    return ids;
}

void TframeClContractsGroupOperations::UpdateActions()
{
    const bool any = !vstTree->selectedItems().isEmpty() || vstTree->currentItem();
    acEdit->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("client_contracts_group_operations"), avEdit, QString(), true));
    acDel->setEnabled(any && TbvxPermissions::Allow(QStringLiteral("client_contracts_group_operations"), avDelete, QString(), true));
}

void TframeClContractsGroupOperations::acEditExecute()
{
    const QList<qint64> ids = SelectedContractIds();
    if (ids.isEmpty())
        return;
    TfrmClientContractsOperParams d(this, DB(), TContractOperation::Edit, ids);
    // A run that only printed changed nothing to tell about.
    if (d.exec() == QDialog::Accepted && !(d.chbPrintReport->isChecked() && d.SuccessCount() == 0)) {
        // With 5 chosen, 5 changed gives "Изменено 5 договора(ов)" and 3 changed gives "Изменено 3
        // из 5 договора(ов)."
        const QString text = d.SuccessCount() == ids.size()
                                 ? QStringLiteral("Изменено %1 договора(ов)").arg(d.SuccessCount())
                                 : QStringLiteral("Изменено %1 из %2 договора(ов).").arg(d.SuccessCount()).arg(ids.size());
        InformationDlg(this, text, {bvx_mbOK});
    }
    // The grid shows what the database holds after the run, whatever its end.
    Find();
}

void TframeClContractsGroupOperations::acDelExecute()
{
    const QList<qint64> ids = SelectedContractIds();
    if (ids.isEmpty())
        return;
    if (ConfirmationDlg(this, QStringLiteral("Удалить выделенные договоры (%1 шт.)?").arg(ids.size()),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // The rows are walked, and not the ids, because they hold the Ident shown in the question.
    QStringList withGroups;
    for (const TContractRow &c : FRows)
        if (ids.contains(c.ContractId) && TContractData::HasServiceGroups(DB(), c.ContractId))
            withGroups << c.Ident;
    // Ends the reading transaction before a question that may stay on screen for long.
    DB()->Rollback();
    if (!withGroups.isEmpty()) {
        QString names = QStringList(withGroups.mid(0, 5)).join(QStringLiteral(", "));
        if (withGroups.size() >= 5)
            names += QStringLiteral("... (%1 шт.)").arg(withGroups.size());
        const QString text = withGroups.size() == 1
                                 ? QStringLiteral("С договором \"%1\" связаны группы услуг.\r\nВы хотите его удалить?").arg(names)
                                 : QStringLiteral("С договорами \"%1\" связаны группы услуг.\r\nВы хотите их удалить?").arg(names);
        // Only Yes goes on; No and Cancel both leave the contracts.
        if (ConfirmationDlg(this, text, {bvx_mbYes, bvx_mbNo, bvx_mbCancel}) != mrYes)
            return;
    }
    // One transaction for all of them (the contracts' own delete, with their groups and
    // agreements); a failure leaves every contract.
    TContractData::Delete(DB(), ids);
    // Reached only when Delete did not throw, so the count is that of all the chosen contracts.
    InformationDlg(this, QStringLiteral("Удалено %1 договора(ов)").arg(ids.size()), {bvx_mbOK});
    Find();
}

void RegisterContractGroupOpsClasses()
{
    TbvxClassRegistry::Register<TframeClContractsGroupOperations>(QStringLiteral("TframeClContractsGroupOperations"));
}
