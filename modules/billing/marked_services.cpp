// The marked services list (see the header).
#include "billing/marked_services.h"

#include "tariffs/data/plan_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An invalid date gives an empty cell, so a row without a begin or end date shows blank rather
// than some placeholder date.
QString DtText(const QDateTime &D) { return D.isValid() ? D.toString(u"dd.MM.yyyy"_qs) : QString(); }

// The messages are UTF-8 narrow literals, so each use must go through QString::fromUtf8. ApplyView
// picks between the first three by mode; the last goes to the re-rating start in Save.
const char *const kEndDateMsg =
    "За пределами действия услуг существуют операции с услугами. Вы можете отказаться от изменений или подтвердить "
    "их и в этом случае, например, перетарифицировать трафик, который оказался за пределами действия услуги (позже в "
    "приложении bxBilling), либо при установке опции \"Проверить на перетарификацию\" добавить данные по выделенным "
    "услугам для автоматической перетарификации, исходные данные которой будут выведены после закрытия данного окна.";
const char *const kTariffingMsg = "Тарификационная информация, связанная с услугами";
const char *const kBillRefsMsg =
    "Тарификационная информация по услугам, имеющая ссылки на платежные документы. Вы можете отказаться от "
    "изменений, выбрав \"Отмена\".\r\nВы подтверждаете изменения, выбрав \"Ок\". При подтверждении Вы можете включить "
    "опцию \"Удалить из буфера операции со ссылками на статьи счета\".";
const char *const kRebillStartMsg = "За пределами действия услуг существует трафик. Вы можете его "
                                    "перетарифицировать или запустить задание перетарификации позже (в приложении "
                                    "bxBilling).";

// Column numbers of tvServices. The order must match both the header labels set in the constructor
// and the string list built for each item in Refresh; a column added in one place has to be added
// in all three, or ApplyView will hide the wrong ones.
enum { cService, cClient, cGroup, cCause, cBillEntry, cBillNames, cBegin, cEnd, cBeginAct, cEndAct };

} // namespace

TframeServicesTemp::TframeServicesTemp(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameServicesTemp"));
    auto *layout = new QVBoxLayout(this);
    // The widgets here are created without a parent; adding them to a layout installed on a widget
    // hands them over to that widget, which then deletes them.
    pnlConfirm = new QWidget;
    auto *confirm = new QVBoxLayout(pnlConfirm);
    confirm->setContentsMargins(0, 0, 0, 0);
    auto *message = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    message->addWidget(icon);
    lbMsg = new QLabel;
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    lbMsg->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Room for the longest message: a wrapped label is not given its height otherwise.
    lbMsg->setMinimumHeight(5 * lbMsg->fontMetrics().lineSpacing());
    message->addWidget(lbMsg, 1);
    confirm->addLayout(message);
    pnlAutoTariffing = new QWidget;
    auto *auto_ = new QHBoxLayout(pnlAutoTariffing);
    auto_->setContentsMargins(0, 0, 0, 0);
    chbAutoRebillCheck = new QCheckBox(QStringLiteral("Проверить на перетарификацию"));
    // The re-rating check is on unless the user turns it off, while including operations tied to
    // bill entries has to be chosen explicitly.
    chbAutoRebillCheck->setChecked(true);
    chbWithBillEntry = new QCheckBox(QStringLiteral("Со ссылками на статьи счета"));
    chbWithBillEntry->setToolTip(QStringLiteral("Ставить на повторную тарификацию операции со ссылками на статьи счета"));
    auto_->addWidget(chbAutoRebillCheck);
    auto_->addWidget(chbWithBillEntry);
    auto_->addStretch();
    confirm->addWidget(pnlAutoTariffing);
    pnlTariffingInfo = new QWidget;
    auto *ti = new QHBoxLayout(pnlTariffingInfo);
    ti->setContentsMargins(0, 0, 0, 0);
    chbDelRebillwithBillEntriesRef = new QCheckBox(QStringLiteral("Удалить из буфера операции со ссылками на статьи счета"));
    chbDelRebillwithBillEntriesRef->setToolTip(
        QStringLiteral("Удалить из буфера выделенные на данной форме операции со ссылками на статьи счета"));
    ti->addWidget(chbDelRebillwithBillEntriesRef);
    ti->addStretch();
    confirm->addWidget(pnlTariffingInfo);
    layout->addWidget(pnlConfirm);
    tvServices = new QTreeWidget;
    tvServices->setObjectName(QStringLiteral("tvServices"));
    tvServices->setRootIsDecorated(false);
    // Multiple selection is what lets Refresh mark the whole list with selectAll and the user then
    // drop single rows.
    tvServices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvServices->setHeaderLabels({QStringLiteral("Услуга"), QStringLiteral("Клиент"), QStringLiteral("Группа услуг"),
                                 QStringLiteral("Причина"), QStringLiteral("Статья счета"), QStringLiteral("Счета"),
                                 QStringLiteral("Дата начала"), QStringLiteral("Дата окончания"),
                                 QStringLiteral("Дата начала периода"), QStringLiteral("Дата конца периода")});
    layout->addWidget(tvServices, 1);
    // Runs last because ApplyView touches the panels, the label and the tree. By now the panels
    // also have a parent; showing a parentless widget would open it as a separate window.
    ApplyView();
}

void TframeServicesTemp::Setup(TbuDBConnection *ADB)
{
    FDB = ADB;
    ApplyView();
}

// Each setter recomputes the whole view, so they may be called in any order. None of them reloads
// the list: call Refresh after the modes are set.
void TframeServicesTemp::SetViewMode(TSTViewMode V)
{
    FViewMode = V;
    ApplyView();
}

void TframeServicesTemp::SetTariffingInfoMode(TSTTariffingInfoMode V)
{
    FTIMode = V;
    ApplyView();
}

void TframeServicesTemp::SetTariffingInfoModule(TSTTariffingInfoModule V)
{
    FTIModule = V;
    ApplyView();
}

QString TframeServicesTemp::Caption() const
{
    switch (FViewMode) {
    case stvmCheckEndDate: return QStringLiteral("Подтвердите изменения");
    case stvmCheckTariffingInfo: return QStringLiteral("Тарификационная информация");
    default: return QStringLiteral("Измененные услуги");
    }
}

// Derives everything visible from the view mode, the tariffing info mode and the connection. In
// the default mode the confirmation panel is hidden, so the label simply keeps its previous text.
void TframeServicesTemp::ApplyView()
{
    pnlConfirm->setVisible(FViewMode != stvmDefault);
    // The re-rating check is offered only where the database has it.
    pnlAutoTariffing->setVisible(FViewMode == stvmCheckEndDate
                                 && (!FDB || TMarkedServicesRoutines(FDB).RoutineExists(u"auto_rebill.check_service"_qs)));
    pnlTariffingInfo->setVisible(FViewMode == stvmCheckTariffingInfo);
    chbDelRebillwithBillEntriesRef->setVisible(FTIMode == sttimWithBillEntryRefs);
    if (FViewMode == stvmCheckEndDate)
        lbMsg->setText(QString::fromUtf8(kEndDateMsg));
    else if (FViewMode == stvmCheckTariffingInfo)
        lbMsg->setText(QString::fromUtf8(FTIMode == sttimWithBillEntryRefs ? kBillRefsMsg : kTariffingMsg)
                           .replace(u"\r\n"_qs, u"\n"_qs));
    // With bill entry references shown, the bill names and the service's own begin and end dates
    // are hidden, leaving the bill entry and the period dates. In the other modes the same loop
    // brings the three columns back.
    const bool refs = FViewMode == stvmCheckTariffingInfo && FTIMode == sttimWithBillEntryRefs;
    for (int c : {cBillNames, cBegin, cEnd})
        tvServices->setColumnHidden(c, refs);
    setWindowTitle(Caption());
}

// Reloads the rows for the current modes. FRows and the tree are filled in step, because each item
// finds its row by index.
void TframeServicesTemp::Refresh()
{
    FRows.clear();
    tvServices->clear();
    try {
        for (const TMarkedServiceRow &m : TMarkedServicesRoutines(FDB).Rows(FViewMode, FTIMode)) {
            Row row{m.ServiceId, m.Cause, m.BillEntryId};
            FRows.append(row);
            // The bill entry cell prefers the name; without one it falls back to the id, so id 57
            // shows as "57" and id 0 as blank.
            auto *item = new QTreeWidgetItem(
                tvServices,
                {m.ServiceName, m.ClientName, m.GroupName, QString::number(row.Cause),
                 m.HasBillEntryName ? m.BillEntryName : (row.BillEntryId ? QString::number(row.BillEntryId) : QString()),
                 m.BillNames, DtText(m.BeginDt), m.EndDt.isValid() ? DtText(m.EndDt) : QString(),
                 DtText(m.BeginDtAct), DtText(m.EndDtAct)});
            // The row has just been appended, so its index is size - 1: the third item stores 2.
            // SelectedRows reads this number back.
            item->setData(0, Qt::UserRole, FRows.size() - 1);
        }
    } catch (...) {
        // A failure halfway drops what was loaded, so Save can't act on a partial list; the caller
        // still gets the exception.
        FRows.clear();
        tvServices->clear();
        throw;
    }
    // Everything starts selected, so confirming without touching the list applies to all rows.
    tvServices->selectAll();
    for (int c = 0; c < tvServices->columnCount(); ++c)
        tvServices->resizeColumnToContents(c);
}

// Returns the selected rows in the order the tree shows them, looking each up in FRows through its
// stored index.
QList<TframeServicesTemp::Row> TframeServicesTemp::SelectedRows() const
{
    QList<Row> out;
    for (int i = 0; i < tvServices->topLevelItemCount(); ++i)
        if (tvServices->topLevelItem(i)->isSelected())
            out << FRows[tvServices->topLevelItem(i)->data(0, Qt::UserRole).toInt()];
    return out;
}

// Applies the chosen follow-up to the selected rows. With nothing selected, or with the relevant
// option off, it does nothing and the dialog still closes as confirmed. Exceptions pass through to
// the handler of the OK button.
void TframeServicesTemp::Save()
{
    Sent.clear();
    const QList<Row> sel = SelectedRows();
    if (sel.isEmpty())
        return;
    const TMarkedServicesRoutines routines(FDB);
    // isVisibleTo asks whether the panel would show inside this frame, regardless of whether the
    // window itself is on screen. A hidden panel thus disables the check even though its box is
    // ticked by default.
    if (FViewMode == stvmCheckEndDate && pnlAutoTariffing->isVisibleTo(this) && chbAutoRebillCheck->isChecked()) {
        QList<qint64> ids;
        for (const Row &r : sel)
            ids << r.ServiceId;
        routines.CheckRebill(ids, chbWithBillEntry->isChecked(), Sent);
        // The start hook is optional and is tested before the call. A suspended run skips it, but
        // CheckRebill above has been done either way.
        if (!Suspended && TPlanRoutines::StartAutoRebill())
            TPlanRoutines::StartAutoRebill()(this, arAny, 0, aroAny, true, 0, QString::fromUtf8(kRebillStartMsg));
    } else if (FViewMode == stvmCheckTariffingInfo && FTIMode == sttimWithBillEntryRefs
               && chbDelRebillwithBillEntriesRef->isChecked()) {
        QList<TMarkedServicesRoutines::TBillLinked> rows;
        for (const Row &r : sel)
            rows.append({r.ServiceId, r.Cause, r.BillEntryId});
        // Replacement comes first, and the same Sent list then goes on to the buffer deletion,
        // which is done for telephony only.
        routines.ReplaceBillLinked(rows, Sent);
        if (TrafficSource == gtsTelephony)
            routines.DeleteFromBuffer(FTIModule, Sent);
    }
}

// Returns true when the caller may go on: OK was pressed, or there was nothing to confirm.
// Cancelling or closing the dialog gives false, also in the default mode, which has no Cancel
// button.
bool ShowServicesTemp(QWidget *AOwner, TbuDBConnection *ADB, TSTViewMode AViewMode, bool ASuspended,
                      TSTTariffingInfoMode ATIMode, TSTTariffingInfoModule ATIModule, TbvxGenericTrafficSources ASource)
{
    const qint64 count = TMarkedServicesRoutines(ADB).Count(AViewMode, ATIMode);
    // An empty list needs no confirmation, so no dialog appears. The default mode is a plain
    // display and opens even when empty.
    if (count <= 0 && AViewMode != stvmDefault)
        return true;
    QDialog host(AOwner);
    host.setObjectName(QStringLiteral("dlgServicesTemp"));
    auto *layout = new QVBoxLayout(&host);
    auto *frame = new TframeServicesTemp;
    frame->Setup(ADB);
    frame->SetViewMode(AViewMode);
    frame->Suspended = ASuspended;
    frame->SetTariffingInfoMode(ATIMode);
    frame->SetTariffingInfoModule(ATIModule);
    frame->TrafficSource = ASource;
    layout->addWidget(frame);
    auto *buttons = new QDialogButtonBox(AViewMode == stvmDefault ? QDialogButtonBox::Ok
                                                                  : QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The button is null in the default mode, where only OK was created.
    if (QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel))
        cancel->setText(QStringLiteral("Отмена"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &host, &QDialog::reject);
    // accept comes after Save, so the dialog closes only once the follow-up has succeeded. After
    // an error the user can change the selection and press OK again, as Save clears Sent at its
    // start, or cancel.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &host, [&host, frame] {
        // A failing follow-up keeps the dialog open; the caller's transaction stays for its rollback.
        try {
            frame->Save();
            host.accept();
        } catch (const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            MsgError(&host, own ? own->Message() : QString::fromLocal8Bit(e.what()));
        }
    });
    // Caption depends on the view mode, so it is read after the setters have run.
    host.setWindowTitle(frame->Caption());
    host.resize(820, 440);
    // Loads with the modes set above, outside the handler's try: a failure here leaves the
    // function as an exception before the dialog is shown.
    frame->Refresh();
    return host.exec() == QDialog::Accepted;
}
