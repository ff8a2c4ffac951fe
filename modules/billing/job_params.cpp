// The parameter dialogs of the billing jobs (see the header): the job start base, the bills, the
// recount, the archiving date, the deletion by files and the dialog of each job code.
#include "billing/job_params.h"
#include "billing/file_jobs.h"
#include "billing/job_options.h"
#include "billing/data/console_routines.h"

#include "billing/marked_services.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"
#include "parameters/entity_selector_frame.h"
#include "ui/data_form.h"
#include "ui/nullable_date_edit.h"
#include "session/features.h"
#include "session/global_params.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "billing/job_params_p.h"

using namespace JobParamsUi;

namespace {
// The issue date confirmed last in this run of the program.
QDate LastIssueDate;

// A refusal a job's routine raised for the operator is its own line: the server's call trace
// after it stays out of the message.
QString JobErrorText(const std::exception &e)
{
    // The full text is the fallback on each path below: for errors that are not the database's,
    // for codes outside the range, and when trimming would leave nothing.
    const QString text = ErrorText(e);
    const auto *db = dynamic_cast<const EDBError *>(&e);
    // Oracle reserves 20000 to 20999 for errors that stored code raises with its own message.
    // Other codes keep their trace, since there it is part of what a maintainer needs to find the
    // cause.
    if (!db || db->OraCode() < 20000 || db->OraCode() > 20999)
        return text;
    // The dot also matches line breaks, so everything from the first ORA-06512 on is removed, not
    // just that line. "Период закрыт", a line break and "ORA-06512: at ..." come out as "Период
    // закрыт". The expression is static and so is compiled once.
    static const QRegularExpression trace(QStringLiteral("\\s*\\bORA-06512:.*"), QRegularExpression::DotMatchesEverythingOption);
    const QString own = QString(text).remove(trace).trimmed();
    return own.isEmpty() ? text : own;
}
} // namespace

// A variable and not a plain function, so another check can be installed in its place. By default
// it hands back the result of the services window as it is.
std::function<bool(QWidget *, TbuDBConnection *)> ConfirmBilledServices = [](QWidget *Owner, TbuDBConnection *ADB) {
    return ShowServicesTemp(Owner, ADB, stvmCheckTariffingInfo, false, sttimWithBillEntryRefs, sttimodRebill,
                            gtsTelephony);
};


// ---------------------------------------------------------------------------------------------

TfrmJobParamsBase::TfrmJobParamsBase(QWidget *Parent, TbuDBConnection *ADB) : QDialog(Parent), FDB(ADB)
{
    // Lays out the common frame: FBody on top takes the spare height, then the start box, then the
    // buttons. FBody gets no layout here, because each derived constructor sets its own on it; the
    // controls of a job belong inside it.
    auto *l = new QVBoxLayout(this);
    FBody = new QWidget(this);
    l->addWidget(FBody, 1);
    cbStartJob = new QCheckBox(QStringLiteral("Поставить задание в очередь автоматически"), this);
    cbStartJob->setObjectName(QStringLiteral("cbStartJob"));
    l->addWidget(cbStartJob);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = box->button(QDialogButtonBox::Ok);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept is virtual, so OK reaches the override below and, through it, the derived dialog's
    // Queue, although the connection names QDialog.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(box);
}

// The box is set at show time and not in the constructor, because _JobName and _StartJob are
// filled in after the dialog is made. Derived dialogs with a showEvent of their own have to call
// this one.
void TfrmJobParamsBase::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous()) {
        // Deleting jobs are never started without the start dialog.
        const bool del = _JobName.contains(QStringLiteral("DEL"));
        cbStartJob->setVisible(FHasStartJob && !del);
        // The tick is cleared along with hiding the box, so a start-at-once wish left in _StartJob
        // does not linger in a box that the operator cannot see.
        cbStartJob->setChecked(FHasStartJob && !del && _StartJob);
    }
    QDialog::showEvent(Event);
}

// Returns true when the caller may go on: at once for an empty queue, otherwise only if the
// operator answers OK. The count is for this job and company, so tasks of another company raise no
// question.
bool CheckJobQueue(QWidget *Owner, TbuDBConnection *ADB, const QString &ACode, const QString &AName, qint64 ACompanyId)
{
    if (JobQueueCount(ADB, ACode, ACompanyId) <= 0)
        return true;
    return MsgWarning(Owner,
                      QStringLiteral("В очереди для \"%1\" (%2) существуют незавершенные задания. Продолжить добавление новых "
                                     "заданий?")
                          .arg(AName, ACode),
                      MB_OKCANCEL | MB_ICONWARNING)
        == IDOK;
}

// Uses the job's code, title and company as they stand when OK is pressed; whoever creates the
// dialog has to set them before then.
bool TfrmJobParamsBase::CheckQueue() { return CheckJobQueue(this, FDB, _JobName, _JobTitle, CompanyId); }

// Turns the result of Queue into the dialog's fate. A positive count closes it as accepted; 0
// tells the operator that nothing new was queued and closes it as cancelled; kCheckDeclined
// cancels without a message; any other negative value leaves it open. An exception is shown and
// also leaves it open, so the input can be corrected.
void TfrmJobParamsBase::accept()
{
    // Comes before the queue question and before Queue, so a refused date stops the OK with
    // nothing asked and nothing written.
    if (RefuseUnacceptedDates(this))
        return;
    qint64 n = 0;
    try {
        // Inside the try because counting the queue is itself a database call and may fail like
        // Queue. Declining to add to a queue that still holds tasks closes the dialog as
        // cancelled.
        if (!CheckQueue()) {
            reject();
            return;
        }
        n = Queue();
    } catch (const TInputError &e) {
        // An input error carries a text written for the operator and is shown as thrown, without
        // the trimming that server errors get.
        MsgError(this, QString::fromStdString(e.what()));
        return;
    } catch (const std::exception &e) {
        MsgError(this, JobErrorText(e));
        return;
    }
    // Tested ahead of the general cases below, so that this one value closes the dialog instead of
    // being taken for a declined question or a count.
    if (n == kCheckDeclined) {
        reject();
        return;
    }
    if (n < 0)
        return; // the user declined a question: the dialog stays open
    if (n == 0) {
        MsgInfo(this, QStringLiteral("Новых заданий нет: всё выбранное уже стоит в очереди или ничего не найдено."));
        reject();
        return;
    }
    // Must be read before QDialog::accept, which hides the window: afterwards isVisible would be
    // false for the box and the operator's choice would be lost. The visibility test also makes
    // the result false for jobs whose box is hidden.
    _StartJob = cbStartJob->isVisible() && cbStartJob->isChecked();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TfrmSelectClientService::TfrmSelectClientService(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    // The object name is also the section under which ReadSettings and WriteSettings keep the last
    // choice; renaming it would orphan what users have saved.
    setObjectName(QStringLiteral("frmSelectClientService"));
    setWindowTitle(QStringLiteral("Выбор услуг"));
    resize(720, 520);
    auto *g = new QGridLayout(FBody);
    g->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Группы услуг:"), FBody));
    edGroupFilter = new QLineEdit(FBody);
    edGroupFilter->setObjectName(QStringLiteral("edGroupFilter"));
    edGroupFilter->setPlaceholderText(QStringLiteral("Поиск по клиенту или группе"));
    btnSelectGroups = new QPushButton(QStringLiteral("Выбрать..."), FBody);
    btnSelectGroups->setObjectName(QStringLiteral("btnSelectGroups"));
    btnSelectGroups->setToolTip(QStringLiteral("Выбрать группы услуг по клиентам, договорам и их параметрам"));
    auto *find = new QHBoxLayout;
    find->addWidget(edGroupFilter, 1);
    find->addWidget(btnSelectGroups);
    left->addLayout(find);
    lstGroups = new QListWidget(FBody);
    lstGroups->setObjectName(QStringLiteral("lstGroups"));
    for (const auto &[id, name] : BillingReference(ADB, QStringLiteral("service_groups_to_bill"))) {
        auto *it = new QListWidgetItem(name, lstGroups);
        // The reference gives ids as text; they are stored as numbers, which the selector and
        // Queue read back with toLongLong.
        it->setData(Qt::UserRole, id.toLongLong());
        // A list item has a check box only once its check state has been set, so "unchecked" is
        // set explicitly; the document list does the same.
        it->setCheckState(Qt::Unchecked);
    }
    // The suite's entity selector over the groups that may be billed; its ticks become the list's.
    connect(btnSelectGroups, &QPushButton::clicked, this, [this] {
        // Carries the ticks both ways: it goes in by pointer with the groups ticked now and comes
        // back with the selector's choice. It is a local, which is enough because the result is
        // read right after the call.
        std::vector<qint64> checked;
        for (int i = 0; i < lstGroups->count(); ++i)
            if (lstGroups->item(i)->checkState() == Qt::Checked)
                checked.push_back(lstGroups->item(i)->data(Qt::UserRole).toLongLong());
        TSelectClientEntityCallBackExtraData pick;
        pick.ClientEntity = TSelectClientEntity::sceServiceGroups;
        pick.ShowPeriod = true;
        pick.CheckType = scectCheckBox;
        pick.AndWhere = SkipBillGenCondition();
        pick.CheckedIDs = &checked;
        // A cancelled selector leaves the ticks in the list as they were.
        if (!PickClientEntities(this, pick))
            return;
        // Each item is set again in both directions, so a group unticked in the selector loses its
        // tick here too, including one that the search field hides at the moment.
        for (int i = 0; i < lstGroups->count(); ++i) {
            const qint64 id = lstGroups->item(i)->data(Qt::UserRole).toLongLong();
            lstGroups->item(i)->setCheckState(std::find(checked.begin(), checked.end(), id) != checked.end() ? Qt::Checked
                                                                                                          : Qt::Unchecked);
        }
    });
    // The search only hides items. A ticked group that does not match keeps its tick, and Queue
    // still takes it; an empty search text matches each name and brings the whole list back.
    connect(edGroupFilter, &QLineEdit::textChanged, this, [this](const QString &T) {
        for (int i = 0; i < lstGroups->count(); ++i)
            lstGroups->item(i)->setHidden(!lstGroups->item(i)->text().contains(T, Qt::CaseInsensitive));
    });
    left->addWidget(lstGroups, 1);
    g->addLayout(left, 0, 0, 2, 1);

    auto *form = new QFormLayout;
    // The default period is the whole previous month, by the computer's date: in the middle of
    // March it runs from 1 February to the last day of February. Saved settings may replace it at
    // the end of the constructor.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    edFrom = DateEditor(FBody, "edFrom", first.addMonths(-1));
    edTo = DateEditor(FBody, "edTo", first.addDays(-1));
    auto *period = new QHBoxLayout;
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    period->addWidget(edTo);
    // Names the same period as the two dates just set. The period button is given its address, and
    // WriteSettings saves it next to the dates, so the preset and the dates have to change
    // together.
    FPeriodPreset = QStringLiteral("last_month");
    period->addWidget(PeriodButton(
        FBody, [this](QDate A, QDate B) { edFrom->setDate(A), edTo->setDate(B); }, false, {}, &FPeriodPreset));
    form->addRow(QStringLiteral("Диапазон дат с"), period);
    // Bills are often made in several passes with one issue date, so the date of the last queued
    // pass is offered again; the first pass in a run of the program starts with today.
    edCreate = DateEditor(FBody, "edCreate", LastIssueDate.isValid() ? LastIssueDate : QDate::currentDate());
    form->addRow(QStringLiteral("Дата выставления:"), edCreate);
    cbOperator = new QComboBox(FBody);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    // "No operator" is an empty code and "all" is a code of its own, so the two stay distinct when
    // Queue reads the item data.
    cbOperator->addItem(QStringLiteral("( Без оператора )"), QString());
    cbOperator->addItem(QStringLiteral("( все )"), QStringLiteral("all"));
    for (const auto &[code, name] : BillingReference(ADB, QStringLiteral("operators")))
        cbOperator->addItem(name, code);
    // Index 1 is "( все )", the same value that Queue sends when the operator row is hidden; items
    // must not be added in front of it without changing this number.
    cbOperator->setCurrentIndex(1);
    form->addRow(QStringLiteral("Оператор:"), cbOperator);
    cbBillGroup = new QComboBox(FBody);
    cbBillGroup->setObjectName(QStringLiteral("cbBillGroup"));
    cbBillGroup->addItem(QStringLiteral("( все )"), 0);
    for (const auto &[id, name] : BillingReference(ADB, QStringLiteral("bill_groups")))
        cbBillGroup->addItem(name, id.toLongLong());
    form->addRow(QStringLiteral("Группа счетов:"), cbBillGroup);
    chbNumerate = new QCheckBox(QStringLiteral("Нумеровать документы"), FBody);
    chbNumerate->setObjectName(QStringLiteral("chbNumerate"));
    form->addRow(QString(), chbNumerate);
    pnlServiceTypes = new QWidget(FBody);
    pnlServiceTypes->setObjectName(QStringLiteral("pnlServiceTypes"));
    auto *st = new QHBoxLayout(pnlServiceTypes);
    st->setContentsMargins(0, 0, 0, 0);
    lblServiceTypes = new QLabel(pnlServiceTypes);
    lblServiceTypes->setObjectName(QStringLiteral("lblServiceTypes"));
    btnSelectST = new QToolButton(pnlServiceTypes);
    btnSelectST->setObjectName(QStringLiteral("btnSelectST"));
    btnSelectST->setText(QStringLiteral("..."));
    btnSelectST->setToolTip(QStringLiteral("Выбрать..."));
    btnClearST = new QToolButton(pnlServiceTypes);
    btnClearST->setObjectName(QStringLiteral("btnClearST"));
    btnClearST->setText(QStringLiteral("X"));
    btnClearST->setToolTip(QStringLiteral("Очистить"));
    st->addWidget(lblServiceTypes, 1);
    st->addWidget(btnSelectST);
    st->addWidget(btnClearST);
    form->addRow(QStringLiteral("Типы услуг:"), pnlServiceTypes);
    // Works on a copy split from FSrvTypes, a comma-separated list of ids, and writes it back only
    // when the picker is confirmed. The label does not follow the string by itself and is updated
    // after each change.
    connect(btnSelectST, &QToolButton::clicked, this, [this] {
        QStringList ids = FSrvTypes.split(u',', Qt::SkipEmptyParts);
        if (!PickJobParamItems(this, QStringLiteral("Типы услуг"), BillingReference(FDB, QStringLiteral("service_types")),
                               ids, nullptr))
            return;
        FSrvTypes = ids.join(u',');
        UpdateServiceTypesLabel();
    });
    connect(btnClearST, &QToolButton::clicked, this, [this] {
        FSrvTypes.clear();
        UpdateServiceTypesLabel();
    });
    // The operator is chosen only where the installation allows it; documents are numbered while
    // they are made only with the new numbering.
    FOperatorShown = TbvxGlobalParams::GetBoolean(QStringLiteral("can_set_oper_when_make_bill"), false);
    // Both the parameter and the feature are needed. The three flags are kept as members because
    // Queue uses them too: a hidden row must not send the value of its control.
    FNumerateShown = TbvxGlobalParams::GetInteger(QStringLiteral("new_num_bill"), 0) == 1
        && TbvxFeatures::IsFeatureEnabled(QStringLiteral("numerate_bills_with_making"));
    FServiceTypesShown = TbvxFeatures::IsFeatureEnabled(QStringLiteral("use_serv_types_in_make_bill"));
    // Hides the whole row, caption included, so these calls have to come after the rows are added
    // to the form.
    form->setRowVisible(cbOperator, FOperatorShown);
    form->setRowVisible(chbNumerate, FNumerateShown);
    form->setRowVisible(pnlServiceTypes, FServiceTypesShown);
    g->addLayout(form, 0, 1);

    auto *docs = new QVBoxLayout;
    docs->addWidget(new QLabel(QStringLiteral("Документы:"), FBody));
    vstDocs = new QListWidget(FBody);
    vstDocs->setObjectName(QStringLiteral("vstDocs"));
    for (const TDocTypeItem &d : DocTypesForMakeBills(ADB)) {
        auto *it = new QListWidgetItem(d.Name, vstDocs);
        it->setData(Qt::UserRole, d.Id);
        it->setCheckState(Qt::Unchecked);
    }
    docs->addWidget(vstDocs, 1);
    g->addLayout(docs, 1, 1);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);
    // Comes last because it ticks items in the filled document list and tests FServiceTypesShown;
    // the label is updated after it, since the saved service types may have changed FSrvTypes.
    ReadSettings();
    UpdateServiceTypesLabel();
}

// Empty parts are skipped because splitting an empty string would otherwise give one empty part
// and a count of 1. "12,15" counts as 2.
void TfrmSelectClientService::UpdateServiceTypesLabel()
{
    const qsizetype n = FSrvTypes.split(u',', Qt::SkipEmptyParts).size();
    lblServiceTypes->setText(n == 0 ? QStringLiteral("( не выбрано )") : QStringLiteral("Выбрано %1 ").arg(n));
}

// Without a configuration, the defaults set in the constructor stand. Issue date, operator, bill
// group and service groups are not restored, so they are chosen anew in each dialog.
void TfrmSelectClientService::ReadSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = objectName();
    QDateTime from, to;
    // The dates change only if the saved state can be read; an absent or unreadable one leaves the
    // previous month in place.
    if (ReadPeriodState(cfg->ReadString(s, QStringLiteral("period"), QString()), FPeriodPreset, from, to)) {
        edFrom->setDate(from.date());
        edTo->setDate(to.date());
    }
    // Runs over the list and not over the saved ids, so a document type that is no longer offered
    // is simply passed over.
    const QStringList docs = cfg->ReadString(s, QStringLiteral("doctypes"), QString()).split(u',', Qt::SkipEmptyParts);
    for (int i = 0; i < vstDocs->count(); ++i)
        if (docs.contains(vstDocs->item(i)->data(Qt::UserRole).toString()))
            vstDocs->item(i)->setCheckState(Qt::Checked);
    if (FServiceTypesShown)
        FSrvTypes = cfg->ReadString(s, QStringLiteral("srvtypes"), QString());
}

// Called by Queue once the input has passed its checks but before the bills are queued, so the
// choice is remembered even if the server then refuses it.
void TfrmSelectClientService::WriteSettings(const QList<qint64> &ADocTypeIds)
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = objectName();
    cfg->WriteString(s, QStringLiteral("period"),
                     PeriodState(FPeriodPreset, QDateTime(edFrom->date(), QTime(0, 0)), QDateTime(edTo->date(), QTime(0, 0))));
    cfg->WriteString(s, QStringLiteral("doctypes"), ToTexts(ADocTypeIds).join(u','));
    // Where the row is hidden the saved service types are left untouched, not overwritten with an
    // empty list, and return if the feature is switched on again.
    if (FServiceTypesShown)
        cfg->WriteString(s, QStringLiteral("srvtypes"), FSrvTypes);
}

// Checks the input, saves the choice, gathers the parameters and queues the bills. Nothing is
// written before both checks have passed; their errors go to accept, which shows them and keeps
// the dialog open.
qint64 TfrmSelectClientService::Queue()
{
    TMakeBillsParams p;
    p.From = edFrom->date();
    p.To = edTo->date();
    // Equal dates pass, so a period of a single day is allowed.
    if (!p.From.isValid() || !p.To.isValid() || p.From > p.To)
        throw TInputError(QStringLiteral("Укажите правильный диапазон дат"));
    for (int i = 0; i < vstDocs->count(); ++i)
        if (vstDocs->item(i)->checkState() == Qt::Checked)
            p.DocTypeIds << vstDocs->item(i)->data(Qt::UserRole).toLongLong();
    if (p.DocTypeIds.isEmpty())
        throw TInputError(QStringLiteral("Выберите типы документов"));
    WriteSettings(p.DocTypeIds);
    for (int i = 0; i < lstGroups->count(); ++i)
        if (lstGroups->item(i)->checkState() == Qt::Checked)
            p.ServiceGroupIds << lstGroups->item(i)->data(Qt::UserRole).toLongLong();
    p.CreateDt = edCreate->date();
    // A hidden operator row means bills for all operators, whatever the box holds.
    p.OperCode = FOperatorShown ? cbOperator->currentData().toString() : QStringLiteral("all");
    // Three values: 1 and 0 are the operator's answer, and -1 says that the question was not
    // offered at all, so the routine can tell it from a box left unticked.
    p.Numerate = FNumerateShown ? int(chbNumerate->isChecked()) : -1;
    p.BillGroupId = cbBillGroup->currentData().toLongLong();
    p.ServiceTypes = FServiceTypesShown ? FSrvTypes : QString();
    p.CompanyId = CompanyId;
    const qint64 n = QueueBills(FDB, p);
    // Set only after QueueBills has returned: if it throws, the date offered next time stays the
    // one confirmed before.
    LastIssueDate = p.CreateDt;
    return n;
}

// ---------------------------------------------------------------------------------------------

TfrmRPeriodicWires::TfrmRPeriodicWires(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    // As in the bills dialog, the object name doubles as the configuration section, here for the
    // selector's filter.
    setObjectName(QStringLiteral("frmRPeriodicWires"));
    setWindowTitle(QStringLiteral("Перерасчет абонентской платы"));
    FHasStartJob = false;
    auto *form = new QFormLayout(FBody);
    form->setContentsMargins(0, 0, 0, 0);
    cbOperType = new QComboBox(FBody);
    cbOperType->setObjectName(QStringLiteral("cbOperType"));
    // The item data are the operation codes that Queue passes to the routine unchanged; the
    // captions may be reworded, the letters may not.
    cbOperType->addItem(QStringLiteral("Создать"), QStringLiteral("C"));
    cbOperType->addItem(QStringLiteral("Удалить"), QStringLiteral("D"));
    cbOperType->addItem(QStringLiteral("Перевыставить"), QStringLiteral("R"));
    form->addRow(QStringLiteral("Тип операции"), cbOperType);
    // The default is the whole current month, unlike the bills dialog. Going one month on and one
    // day back finds its last day for any length: 1 March, then 1 April, then 31 March.
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    edDateFrom = DateEditor(FBody, "edDateFrom", first);
    edDateEnd = DateEditor(FBody, "edDateEnd", first.addMonths(1).addDays(-1));
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("С"), FBody));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("По"), FBody));
    period->addWidget(edDateEnd);
    period->addWidget(
        PeriodButton(FBody, [this](QDate A, QDate B) { edDateFrom->setDate(A), edDateEnd->setDate(B); }, false));
    auto *periodLabel = new QLabel(QStringLiteral("Период перерасчета:"), FBody);
    periodLabel->setToolTip(QStringLiteral("период, в котором происходит пересчет абон. платы, но не дат создания самих "
                                           "абон. плат (обычно абон. платы создаются за пр. месяц от даты выставления) "));
    form->addRow(periodLabel, period);
    lbServices = LinkLabel(FBody, "lbServices", QString());
    form->addRow(QStringLiteral("Клиенты/услуги"), lbServices);
    edWires = new QLineEdit(FBody);
    edWires->setObjectName(QStringLiteral("edWires"));
    form->addRow(QStringLiteral("Ресурсы"), edWires);
    // Typed resources take precedence over the chosen groups.
    connect(edWires, &QLineEdit::textChanged, this, [this](const QString &T) { lbServices->setEnabled(T.isEmpty()); });
    // Only the selector's filter is remembered between dialogs, not the groups picked with it.
    FFilter = GlobalReadString(objectName(), QStringLiteral("filter"), QString());
    // The picker changes both SrvGroupsIDs and FFilter; the label and the saved filter follow only
    // after a confirmed choice. The configuration may be absent, in which case the filter lasts as
    // long as this dialog.
    connect(lbServices, &QPushButton::clicked, this, [this] {
        if (PickEntities(this, TSelectClientEntity::sceServiceGroups, QString(), QChar(), false, SrvGroupsIDs, FFilter)) {
            UpdateServicesLabel();
            if (TGlobalConfig *cfg = GlobalConfig())
                cfg->WriteString(objectName(), QStringLiteral("filter"), FFilter);
        }
    });
    UpdateServicesLabel();
    resize(520, sizeHint().height());
}

void TfrmRPeriodicWires::UpdateServicesLabel() { lbServices->setText(CountText(QStringLiteral("Услуг"), SrvGroupsIDs.size())); }

qint64 TfrmRPeriodicWires::Queue()
{
    if (cbOperType->currentIndex() < 0)
        throw TInputError(QStringLiteral("Выберите тип операции"));
    // The end is the last second of its day, so the last day counts in full, and a period with
    // equal dates covers one whole day instead of being empty.
    const QDateTime from(edDateFrom->date(), QTime(0, 0)), to(edDateEnd->date(), QTime(23, 59, 59));
    if (from > to)
        throw TInputError(QStringLiteral("Укажите правильный диапазон дат"));
    // Names that match no resource are listed in a question. Declining it returns -1, on which
    // accept leaves the dialog open with the typed text, ready to be corrected; going on passes
    // the names as typed.
    const QStringList names = SplitWireNames(edWires->text());
    // A name that no resource has is said, not passed over.
    if (const QStringList unknown = UnknownWireNames(FDB, names); !unknown.isEmpty()
        && MsgConfirm(this, QStringLiteral("Ресурсы не найдены: %1. Продолжить?").arg(unknown.join(QStringLiteral(", "))),
                      MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return -1;
    // Resources and groups are never sent together: with names typed, an empty group list goes
    // out. SrvGroupsIDs itself keeps the groups, so they count again once the resource field is
    // emptied.
    return QueueRecount(FDB, from, to, cbOperType->currentData().toString(), names,
                        names.isEmpty() ? SrvGroupsIDs : QList<qint64>(), CompanyId);
}

// ---------------------------------------------------------------------------------------------

TfrmSelectArcDate::TfrmSelectArcDate(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmSelectArcDate"));
    setWindowTitle(QStringLiteral("Архивирование звонков"));
    FHasStartJob = false;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(QStringLiteral("Укажите дату, звонки ранее которой подлежат архивированию:"), FBody);
    text->setWordWrap(true);
    l->addWidget(text);
    const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Counted from the first of the current month, so in the middle of March the offer is 1
    // December, which leaves at least three full months of calls out of the archive.
    DateEdit1 = DateEditor(FBody, "DateEdit1", first.addMonths(-3));
    l->addWidget(DateEdit1);
    resize(340, sizeHint().height());
}

qint64 TfrmSelectArcDate::Queue()
{
    const QDate d = DateEdit1->date();
    // The date must lie in the past: yesterday is the latest one accepted, while today or a later
    // day is refused and the dialog stays open.
    if (!d.isValid() || d >= QDate::currentDate())
        throw TInputError(QStringLiteral("Укажите правильную дату"));
    return QueueArchive(FDB, d);
}

// ---------------------------------------------------------------------------------------------

namespace {
// The map lives inside the function and is created at its first use, so a module may register its
// dialog during static initialisation without depending on the order in which source files are
// initialised. The reference gives both callers the same map.
QHash<QString, std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)>> &RegisteredJobDialogs()
{
    static QHash<QString, std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)>> m;
    return m;
}
} // namespace

// A second registration for the same code replaces the first. The maker is called once per dialog
// and not here, so registering needs neither a window nor a connection.
void RegisterJobParamsDialog(const QString &ACode,
                             const std::function<TfrmJobParamsBase *(QWidget *, TbuDBConnection *)> &AMake)
{
    RegisteredJobDialogs().insert(ACode, AMake);
}

TfrmJTDelCallsOptions::TfrmJTDelCallsOptions(QWidget *Parent) : QDialog(Parent)
{
    // The name is the configuration section for the mode, which the destructor writes and this
    // constructor reads. The dialog queues nothing itself, hence the plain QDialog base without
    // the start box.
    setObjectName(QStringLiteral("frmJTDelCallsOptions"));
    setWindowTitle(QStringLiteral("Параметры вызова задания"));
    auto *l = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral("Вызывать по:"), this);
    box->setObjectName(QStringLiteral("rgJTDelCallsMode"));
    box->setToolTip(QStringLiteral("вызывать задание по отдельным звонкам, или по всему файлу источника"));
    auto *v = new QVBoxLayout(box);
    rbCalls = new QRadioButton(QStringLiteral("Звонкам"), box);
    rbFiles = new QRadioButton(QStringLiteral("Файлам"), box);
    v->addWidget(rbCalls);
    v->addWidget(rbFiles);
    l->addWidget(box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addWidget(buttons);
    // A stored value other than the one for files selects calls, which is also the default, so one
    // of the two buttons is checked from the start and Mode has an answer at any time.
    const int mode = GlobalReadInteger(objectName(), QStringLiteral("rgJTDelCallsMode"), 0);
    (mode == dcmByFiles ? rbFiles : rbCalls)->setChecked(true);
    resize(300, sizeHint().height());
}

// The mode is saved on destruction, whichever way the dialog was closed. The radio buttons still
// exist here: child widgets are deleted by the base destructor, which runs after this body.
TfrmJTDelCallsOptions::~TfrmJTDelCallsOptions()
{
    if (TGlobalConfig *cfg = GlobalConfig())
        cfg->WriteInteger(objectName(), QStringLiteral("rgJTDelCallsMode"), Mode());
}

TfrmJTDelCallsOptions::TJtDelCallsMode TfrmJTDelCallsOptions::Mode() const
{
    return rbFiles->isChecked() ? dcmByFiles : dcmByCalls;
}

TfrmDelCallsByFiles::TfrmDelCallsByFiles(QWidget *Parent, TbuDBConnection *ADB) : TfrmJobParamsBase(Parent, ADB)
{
    setObjectName(QStringLiteral("frmDelCallsByFiles"));
    setWindowTitle(QStringLiteral("Файлы источников"));
    FHasStartJob = false;
    auto *l = new QVBoxLayout(FBody);
    l->setContentsMargins(0, 0, 0, 0);
    auto *period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("Загружены с"), FBody));
    const QDate today = QDate::currentDate();
    // By default the list covers files loaded from midnight on the first of this month to the last
    // second of today.
    edFrom = DateTimeEditor(FBody, "edFrom", QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
    period->addWidget(edFrom);
    period->addWidget(new QLabel(QStringLiteral("по"), FBody));
    edTo = DateTimeEditor(FBody, "edTo", QDateTime(today, QTime(23, 59, 59)));
    period->addWidget(edTo);
    cbNoEnd = new QCheckBox(QStringLiteral("без конца"), FBody);
    cbNoEnd->setObjectName(QStringLiteral("cbNoEnd"));
    // Greys the end date out without changing it, so unticking the box brings the earlier end
    // back. An open period is passed on as an invalid date-time.
    connect(cbNoEnd, &QCheckBox::toggled, edTo, [this](bool On) { edTo->setEnabled(!On); });
    period->addWidget(cbNoEnd);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), FBody);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    // Changing the period does not read the list again by itself; that happens on this button and
    // when the dialog is shown.
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDelCallsByFiles::RefreshFiles);
    period->addWidget(btnRefresh);
    period->addStretch(1);
    l->addLayout(period);
    lstFiles = new QListWidget(FBody);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    l->addWidget(lstFiles, 1);
    resize(640, 420);
}

// Takes over the period that the caller has put into FilesBeginDt and FilesEndDt after creating
// the dialog. Three cases: both set gives that period, a start without an end ticks "без конца",
// and neither keeps the constructor's dates.
void TfrmDelCallsByFiles::showEvent(QShowEvent *Event)
{
    if (!Event->spontaneous()) {
        if (FilesBeginDt.isValid())
            edFrom->setDateTime(FilesBeginDt);
        cbNoEnd->setChecked(FilesBeginDt.isValid() && !FilesEndDt.isValid());
        if (FilesEndDt.isValid())
            edTo->setDateTime(FilesEndDt);
        // Has to follow the fields above, because the query takes its period from them and not
        // from the members.
        RefreshFiles();
    }
    TfrmJobParamsBase::showEvent(Event);
}

void TfrmDelCallsByFiles::RefreshFiles()
{
    // The ticks survive a new read of the list.
    QList<qint64> ticked = Files;
    // Starts from the files of the last selection and lets the items now in the list overrule it.
    // With Files 5 and 7 and a list showing 5 unticked and 9 ticked, the result is 7 and 9: 5 was
    // taken off by hand, while 7 was not on view and keeps its tick.
    for (int i = 0; i < lstFiles->count(); ++i) {
        const qint64 id = lstFiles->item(i)->data(Qt::UserRole).toLongLong();
        ticked.removeAll(id);
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            ticked << id;
    }
    // Emptied before the read, so after a failed one the list does not show files of another
    // period; the error is shown and the dialog stays usable for a new try.
    lstFiles->clear();
    try {
        // The invalid date-time stands for "no end", the same convention as in FilesEndDt.
        for (const TLoadedFile &f : LoadedFiles(FDB, ServiceClass, edFrom->dateTime(),
                                                cbNoEnd->isChecked() ? QDateTime() : edTo->dateTime())) {
            auto *it = new QListWidgetItem(QStringLiteral("%1    %2    %3    записей: %4")
                                               .arg(f.LoadedDt, f.Source, f.Name)
                                               .arg(f.RatedRec),
                                           lstFiles);
            it->setData(Qt::UserRole, f.Id);
            it->setCheckState(ticked.contains(f.Id) ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        MsgError(this, ErrorText(e));
    }
}

// Queues the ticked files as one selection and then records them with their period, so the caller
// can give them to the next dialog of this kind.
qint64 TfrmDelCallsByFiles::Queue()
{
    QList<qint64> ids;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->checkState() == Qt::Checked)
            ids << lstFiles->item(i)->data(Qt::UserRole).toLongLong();
    if (ids.isEmpty())
        throw TInputError(QStringLiteral("Выберите файлы"));
    // QueueId receives the number of the selection, by which Unqueue can take exactly these files
    // out again when the start is declined.
    const qint64 n = QueueFilesForDeletion(FDB, _JobName, CompanyId, ids, &QueueId);
    // Reached only if the files were queued without an exception; after a refusal the members
    // still describe the previous selection.
    Files = ids;
    FilesBeginDt = edFrom->dateTime();
    // Stored in the form that showEvent reads back: a valid start with an invalid end ticks "без
    // конца" at the next opening.
    FilesEndDt = cbNoEnd->isChecked() ? QDateTime() : edTo->dateTime();
    return n;
}

// Withdraws the selection made by Queue, for a deletion whose start is declined after the dialog
// has closed. Without a positive selection number there is nothing to take out, and the call does
// nothing.
void TfrmDelCallsByFiles::Unqueue()
{
    if (QueueId > 0)
        UnqueueSelection(FDB, _JobName, QueueId);
}

// ---------------------------------------------------------------------------------------------

TfrmJobParamsBase *CreateJobParamsDialog(QWidget *Parent, TbuDBConnection *ADB, const QString &ACode)
{
    // Registered dialogs are looked up first, so one of them can stand in for a built-in dialog of
    // the same code. Codes are compared exactly, with case.
    if (const auto it = RegisteredJobDialogs().constFind(ACode); it != RegisteredJobDialogs().constEnd())
        return it.value()(Parent, ADB);
    if (ACode == u"SET_CLIENT_STATUS")
        return new TfrmJTClientStatusOptions(Parent, ADB);
    if (ACode == u"TRANSFER_WIRE")
        return new TfrmJTTransferWireOptions(Parent, ADB);
    if (ACode == u"BILL")
        return new TfrmSelectClientService(Parent, ADB);
    if (ACode == u"RPERIODIC_WIRES")
        return new TfrmRPeriodicWires(Parent, ADB);
    if (ACode == u"ARC_CALL")
        return new TfrmSelectArcDate(Parent, ADB);
    // A recalculation and a deletion of the same calls share one dialog. The code is not handed to
    // it here, so the caller sets _JobName, by which the base also recognises a deletion and hides
    // the start box.
    if (ACode == u"REBILL" || ACode == u"DEL_CALLS")
        return new TfrmRebillParams(Parent, ADB);
    if (ACode == u"IREBILL" || ACode == u"DEL_I_CALLS")
        return new TfrmIRebillParams(Parent, ADB);
    if (ACode == u"FUNKNOWN" || ACode == u"FREBILL" || ACode == u"RELOAD_STAT_NF") {
        // One dialog serves three jobs that differ in the table they are fed through, so the table
        // and the code are set here, before it is shown.
        auto *d = new TfrmFUnknown(Parent, ADB);
        d->_JobTableName = ACode == u"FUNKNOWN"  ? QStringLiteral("jt_f_unknown")
                           : ACode == u"FREBILL" ? QStringLiteral("jt_f_rebill")
                                                 : QStringLiteral("jt_reload_stat_nf");
        d->_JobName = ACode;
        return d;
    }
    if (ACode == u"RELOAD_K4")
        return new TfrmReloadCdrs(Parent, ADB, TfrmReloadCdrs::asJob);
    if (ACode == u"BL_SENDMAIL")
        return new TfrmSendBillsEMail(Parent, ADB);
    if (ACode == u"CL_SENDMAIL")
        return new TfrmEMailListings(Parent, ADB);
    // Null means that the job has no parameters to ask for, so callers must test the result before
    // using it. A dialog that is returned is new each time and belongs to Parent, or to the caller
    // when Parent is null.
    return nullptr;
}
