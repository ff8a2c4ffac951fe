// The recalculation of periodic charges (see the header).
#include "billing/recalc_charges.h"

#include "billing/data/recalc_charges_routines.h"
#include "billing/marked_services.h"
#include "contracts/services_frame.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "session/features.h"
#include "session/session.h"
#include "ui/class_registry.h"
#include "ui/data_module.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The program's own Exception carries its message as a QString, which is taken as it is; the text
// of other exceptions is bytes, decoded in the local 8-bit encoding.
QString ErrorText(const std::exception &e)
{
    const auto *own = dynamic_cast<const Exception *>(&e);
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// Setup reads and Save writes the same keys under this section, so a change here loses the
// remembered period and filter.
const QString kSection = QStringLiteral("frmRPeriodicServices");

} // namespace

// Builds the form with defaults that work before Setup is called: the current month as period, the
// first operation type and the title that goes with the default FTableName.
TfrmRPeriodicServices::TfrmRPeriodicServices(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmRPeriodicServices"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *period = new QHBoxLayout;
    edDateFrom = new QDateEdit;
    edDateFrom->setObjectName(QStringLiteral("edDateFrom"));
    edDateEnd = new QDateEdit;
    edDateEnd->setObjectName(QStringLiteral("edDateEnd"));
    for (QDateEdit *e : {edDateFrom, edDateEnd}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(u"dd.MM.yyyy"_qs);
    }
    period->addWidget(new QLabel(QStringLiteral("С")));
    period->addWidget(edDateFrom);
    period->addWidget(new QLabel(QStringLiteral("По")));
    period->addWidget(edDateEnd);
    period->addStretch();
    auto *periodLabel = new QLabel(QStringLiteral("Период перерасчета:"));
    periodLabel->setToolTip(QStringLiteral("период, в котором происходит пересчет абон. платы, но не дат создания самих "
                                           "абон. плат (обычно абон. платы создаются за пр. месяц от даты перерасчета) "));
    form->addRow(periodLabel, period);
    lbServices = new QLabel;
    lbServices->setObjectName(QStringLiteral("lbServices"));
    form->addRow(QStringLiteral("Клиенты/услуги:"), lbServices);
    cbOperType = new QComboBox;
    cbOperType->setObjectName(QStringLiteral("cbOperType"));
    // The letter in the item data is what Save queues, while Setup, SetParentService and
    // SetParentOper select by position. Keep the order: index 0 must stay C and index 2 must stay
    // R.
    cbOperType->addItem(QStringLiteral("Создать"), u"C"_qs);
    cbOperType->addItem(QStringLiteral("Удалить"), u"D"_qs);
    cbOperType->addItem(QStringLiteral("Перевыставить"), u"R"_qs);
    form->addRow(QStringLiteral("Тип операции:"), cbOperType);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmRPeriodicServices::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmRPeriodicServices::reject);
    layout->addWidget(buttons);
    // A month from today until the settings say otherwise.
    const QDate today = QDate::currentDate();
    // The last day is the first of the next month less one day, which copes with any month length:
    // on 15.02.2024 this gives 01.02 to 29.02.
    SetPeriod(QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    SetTableName(FTableName);
    resize(460, 170);
}

// Call this before SetParentService or SetParentOper: it overwrites the period and the operation
// type that they choose.
void TfrmRPeriodicServices::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    const QString from = GlobalReadString(kSection, u"period_from"_qs, QString());
    const QString to = GlobalReadString(kSection, u"period_to"_qs, QString());
    // Both ends must be stored, or the current month stays. A text that is not an ISO date parses
    // to an invalid QDate, which QDateEdit ignores, keeping the date it had.
    if (!from.isEmpty() && !to.isEmpty())
        SetPeriod(QDate::fromString(from, Qt::ISODate), QDate::fromString(to, Qt::ISODate));
    FFilter = GlobalReadString(kSection, u"filter"_qs, QString());
    cbOperType->setCurrentIndex(0);
    lbServices->setEnabled(!FHasParent);
    UpdateServicesLabel();
}

// Narrows the dialog to one service and proposes creating its charges for the month before
// AWorkDate.
void TfrmRPeriodicServices::SetParentService(qint64 AServiceGroupId, qint64 AServiceId, const QDate &AWorkDate)
{
    FHasParent = true;
    SrvGroupsIDs = {AServiceGroupId};
    SrvIDs = {AServiceId};
    cbOperType->setCurrentIndex(0);
    const QDate first(AWorkDate.year(), AWorkDate.month(), 1);
    // For a work date of 15.03.2024, first is 01.03, so the period becomes 01.02 to 29.02.
    SetPeriod(first.addMonths(-1), first.addDays(-1));
    lbServices->setEnabled(false);
    UpdateServicesLabel();
}

// Narrows the dialog to the service of one existing operation and proposes R for it instead of C.
void TfrmRPeriodicServices::SetParentOper(qint64 AServiceGroupId, qint64 AServiceId, qint64 ABillId,
                                          const QDate &ABillBegin, const QDate &ABillEnd, const QDate &AOperDt)
{
    FHasParent = true;
    SrvGroupsIDs = {AServiceGroupId};
    SrvIDs = {AServiceId};
    // A zero ABillId means there is no bill to take the period from. It then runs one month from
    // the operation date: 10.03 gives 10.03 to 09.04.
    if (ABillId != 0)
        SetPeriod(ABillBegin, ABillEnd);
    else
        SetPeriod(AOperDt, AOperDt.addMonths(1).addDays(-1));
    cbOperType->setCurrentIndex(2);
    lbServices->setEnabled(false);
    UpdateServicesLabel();
}

// The name sets the title and is also handed to MarkForCheck in Save, so it must be set before OK.
void TfrmRPeriodicServices::SetTableName(const QString &AValue)
{
    FTableName = AValue;
    setWindowTitle(AValue.compare(u"DISCOUNT_PLANS"_qs, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("Перерасчет скидки")
                       : QStringLiteral("Перерасчет абонентской платы"));
}

QString TfrmRPeriodicServices::OperTypeCode() const { return cbOperType->currentData().toString(); }
QDate TfrmRPeriodicServices::DateFrom() const { return edDateFrom->date(); }
QDate TfrmRPeriodicServices::DateTo() const { return edDateEnd->date(); }

void TfrmRPeriodicServices::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    edDateFrom->setDate(AFrom);
    edDateEnd->setDate(ATo);
}

void TfrmRPeriodicServices::UpdateServicesLabel()
{
    // An empty group list stands for all services, and Save passes it to Queue just as empty.
    const QString text = SrvGroupsIDs.isEmpty() ? QStringLiteral("( все )")
                                                : QStringLiteral("%1: %2").arg(QStringLiteral("Услуг")).arg(SrvGroupsIDs.size());
    lbServices->setText(text);
    lbServices->setToolTip(text);
}

// False means that the dialog must stay open. True means only that the attempt ended: Done tells
// whether the work was committed or rolled back after a declined check.
bool TfrmRPeriodicServices::Save()
{
    Done = false;
    Checked = false;
    if (cbOperType->currentIndex() < 0) {
        MsgError(this, QStringLiteral("Выберите тип операции"));
        return false;
    }
    const QString type = OperTypeCode();
    // Both bounds are midnights, so a period ending on 29.02 is passed as 29.02 00:00.
    const QDateTime from(DateFrom(), QTime(0, 0)), to(DateTo(), QTime(0, 0));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor takes the wait cursor off on each way out, including the early return after
    // an error.
    struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
    try {
        TRecalcChargesRoutines(FDB).Queue(from, to, type, SrvGroupsIDs, SrvIDs);

        bool keep = true;
        // With the feature on, D and R need the user's agreement in the check window before the
        // commit. C skips it, and keep stays true.
        if (TbvxFeatures::IsFeatureEnabled(u"CHECK_TARIFF_INFO_BF_REBILL"_qs) && type != u"C") {
            Checked = true;
            TRecalcChargesRoutines(FDB).MarkForCheck(FTableName);
            keep = ShowServicesTemp(this, FDB, stvmCheckTariffingInfo, false, sttimWithBillEntryRefs, sttimodPeriodic,
                                    gtsTelephony);
        }
        if (keep) {
            FDB->Commit();
            // Set after Commit returns, so a failing commit leaves Done false.
            Done = true;
        } else {
            FDB->Rollback();
        }
    } catch (const std::exception &e) {
        // The dialog stays open; what this OK wrote is undone so that no later commit takes it.
        try {
            // A second failure here is swallowed so that the message shows the first error, the
            // one that explains the refusal.
            FDB->Rollback();
        } catch (const std::exception &) {
        }
        MsgError(this, ErrorText(e));
        return false;
    }
    // Reached after a declined check too, so the period is remembered then as well; an error
    // returns earlier and stores nothing.
    if (TGlobalConfig *cfg = GlobalConfig()) {
        cfg->WriteString(kSection, u"period_from"_qs, DateFrom().toString(Qt::ISODate));
        cfg->WriteString(kSection, u"period_to"_qs, DateTo().toString(Qt::ISODate));
        cfg->WriteString(kSection, u"filter"_qs, FFilter);
    }
    return true;
}

void TfrmRPeriodicServices::accept()
{
    if (!Save())
        return;
    // A declined check queued nothing: Cancel, so that the caller starts no job.
    if (Done)
        QDialog::accept();
    else
        QDialog::reject();
}

// Save only queues and commits; the job is started separately, by the caller, once the dialog was
// accepted.
void RunRPeriodicJob(TbuDBConnection *ADB)
{
    TRecalcChargesRoutines(ADB).StartJob();
}

void RegisterRecalcChargesClasses()
{
    TbvxClassRegistry::Register<TframeServicesTemp>(QStringLiteral("TframeServicesTemp"));
    TbvxClassRegistry::Register<TfrmRPeriodicServices>(QStringLiteral("TfrmRPeriodicServices"));
    // The service journal of the contracts' services pane recalculates through this dialog.
    ServiceRecalcDialog() = [](QWidget *Owner, const TframeOperJournal::TRecalcRequest &Q) {
        // The order matters: Setup loads the stored period first, then the request replaces it
        // with the one of the operation or service.
        TfrmRPeriodicServices dlg(Owner);
        dlg.Setup(CurrentDBConnection());
        dlg.SetTableName(Q.PlanTable);
        if (Q.OnOperation)
            dlg.SetParentOper(Q.ServiceGroupId, Q.ServiceId, Q.BillId, Q.BillBegin, Q.BillEnd, Q.OperDt);
        else
            dlg.SetParentService(Q.ServiceGroupId, Q.ServiceId, DM ? DateTimeToQDateTime(DM->WorkDate()).date()
                                                                    : QDate::currentDate());
        // True tells the journal that the request was queued and committed; Cancel and a declined
        // check both give false.
        return dlg.exec() == QDialog::Accepted && dlg.Done;
    };
}
