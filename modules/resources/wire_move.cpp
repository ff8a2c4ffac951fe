// Moving resources between service groups (see the header).
#include "resources/wire_move.h"

#include "resources/data/wire_move_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_editors.h"
#include "ui/message_dialog.h"
#include "ui/progress_form.h"
#include "session/session.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The first three texts are shared by RebuildPreview, which displays them, and Check, which throws
// them, so the user reads the same wording in both places.
const QString kChooseCloseDate = QStringLiteral("Выберите дату закрытия ресурсов.");
const QString kChooseSrvGroup = QStringLiteral("Выберите группу услуг.");
const QString kCloseDatesAreWrong = QStringLiteral("Неверные даты закрытия ресурсов.");
const QString kOnlyTransfer = QStringLiteral("В данной ситуации возможен только перенос трафика и перебиливание");

// The editor's value may be a date or a date with time; both are cut down to the day, so
// comparisons in this dialog ignore the time. An empty editor gives an invalid QDate, which
// callers test with isValid().
QDate DateOf(TswDateTimeEdit *E)
{
    const QVariant v = E->Value();
    if (v.isNull())
        return QDate();
    return v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

QString Dmy(const QDateTime &D)
{
    return D.isValid() ? D.toString(u"dd.MM.yyyy"_qs) : QString();
}

} // namespace

// Without a container the dialog works on client_wires of the current database. The target group
// and the records are not needed yet: the first preview is built in showEvent.
TfrmMoveResources::TfrmMoveResources(QWidget *AOwner, TbuDataContainer *Wires) : TswDataFormDialog(AOwner)
{
    FtbWires = Wires ? Wires : CurrentDatabase()->FindContainer(u"client_wires"_qs);
    setObjectName(u"frmMoveResources"_qs);
    setWindowTitle(u"Перемещение ресурсов"_qs);
    auto *body = new QWidget(FClient);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(8, 8, 8, 4);
    int row = 0;
    g->addWidget(new QLabel(u"1. Закрыть активные ресурсы в текущей группе услуг датой:"_qs, body), row, 0, 1, 3);
    edCloseDate = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh, body);
    edCloseDate->setObjectName(u"edCloseDate"_qs);
    g->addWidget(edCloseDate, row++, 3);
    g->addWidget(new QLabel(u"2. Переместить ресурсы в группу услуг:"_qs, body), row++, 0, 1, 4);
    lbxClient = new QListWidget(body);
    lbxClient->setObjectName(u"lbxClient"_qs);
    lbxClient->setFixedHeight(58);
    g->addWidget(lbxClient, row, 0, 1, 3);
    tbSelectGroup = new QToolButton(body);
    tbSelectGroup->setObjectName(u"tbSelectGroup"_qs);
    tbSelectGroup->setText(u"..."_qs);
    tbSelectGroup->setToolTip(u"Выбрать группу услуг"_qs);
    g->addWidget(tbSelectGroup, row++, 3, Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(new QLabel(u"3. Период действия ресурсов в выбранной группе:"_qs, body), row++, 0, 1, 4);
    auto *period = new QHBoxLayout();
    period->addWidget(new QLabel(u"С"_qs, body));
    DateEdit2 = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh, body);
    DateEdit2->setObjectName(u"DateEdit2"_qs);
    // This start date is not for typing: CloseDateChanged derives it from the closing date.
    DateEdit2->setReadOnly(true);
    DateEdit2->setEnabled(false);
    period->addWidget(DateEdit2, 1);
    period->addWidget(new QLabel(u"по"_qs, body));
    edCloseDate2 = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh, body);
    edCloseDate2->setObjectName(u"edCloseDate2"_qs);
    period->addWidget(edCloseDate2, 1);
    g->addLayout(period, row++, 0, 1, 4);
    chbTransAndRebill = new QCheckBox(u"4. Перенести трафик и перетарифицировать"_qs, body);
    chbTransAndRebill->setObjectName(u"chbTransAndRebill"_qs);
    chbTransAndRebill->setChecked(true);
    g->addWidget(chbTransAndRebill, row++, 0, 1, 4);
    chbDelWires = new QCheckBox(u"Удалить исходный ресурс"_qs, body);
    chbDelWires->setObjectName(u"chbDelWires"_qs);
    chbDelWires->setToolTip(u"Весь трафик с начала действия ресурса будет перенесен на новый ресурс "_qs);
    g->addWidget(chbDelWires, row++, 0, 1, 4);
    auto *count = new QHBoxLayout();
    count->addWidget(new QLabel(u"Выбрано ресурсов:"_qs, body));
    lbWires = new QLabel(u"0"_qs, body);
    lbWires->setObjectName(u"lbWires"_qs);
    QFont bold = lbWires->font();
    bold.setBold(true);
    lbWires->setFont(bold);
    count->addWidget(lbWires);
    count->addStretch(1);
    g->addLayout(count, row++, 0, 1, 4);
    memInfo = new QPlainTextEdit(body);
    memInfo->setObjectName(u"memInfo"_qs);
    memInfo->setReadOnly(true);
    memInfo->setFixedHeight(90);
    g->addWidget(memInfo, row++, 0, 1, 4);
    g->setColumnStretch(0, 1);
    // The cast relies on FClient having a QVBoxLayout; index 0 puts the fields above whatever the
    // base dialog has placed there.
    static_cast<QVBoxLayout *>(FClient->layout())->insertWidget(0, body);
    resize(470, 420);

    // The editors are emptied before the signals are connected, so these resets do not set off a
    // preview.
    edCloseDate->SetValue(QVariant());
    DateEdit2->SetValue(QVariant());
    edCloseDate2->SetValue(QVariant());
    connect(edCloseDate, &QDateTimeEdit::dateTimeChanged, this, [this] { CloseDateChanged(); });
    // Rebuilt once the change has settled, as the posted message did.
    connect(edCloseDate2, &QDateTimeEdit::dateTimeChanged, this,
            [this] { QTimer::singleShot(0, this, Guarded([this] { RebuildPreview(); })); });
    // clicked is emitted for user clicks but not for setChecked, so DelWiresClick can tick the
    // other box without a second rebuild.
    connect(chbDelWires, &QCheckBox::clicked, this, Guarded([this](bool) { DelWiresClick(); }));
    connect(chbTransAndRebill, &QCheckBox::clicked, this, Guarded([this](bool) { RebuildPreview(); }));
    connect(tbSelectGroup, &QToolButton::clicked, this, Guarded([this](bool) { ChooseGroup(); }));
}

QString TfrmMoveResources::WireName(TbuRecord R) const
{
    return FtbWires->FieldByName(u"name"_qs)->AsString(R);
}

void TfrmMoveResources::CloseDateChanged()
{
    const QDate d = DateOf(edCloseDate);
    // The new period starts the day after the old one ends, so the two never share a day: closing
    // on 31.01.2024 gives 01.02.2024. Clearing the closing date clears the start too.
    DateEdit2->SetValue(d.isValid() ? QVariant(d.addDays(1)) : QVariant());
    QTimer::singleShot(0, this, Guarded([this] { RebuildPreview(); }));
}

void TfrmMoveResources::DelWiresClick()
{
    // Deleting the source resource goes with moving its traffic, so the transfer box is ticked as
    // well. The closing date is then not required and its editor is disabled, though it keeps its
    // value.
    if (chbDelWires->isChecked())
        chbTransAndRebill->setChecked(true);
    edCloseDate->setEnabled(!chbDelWires->isChecked());
    RebuildPreview();
}

// Makes Id the target and shows its path as an indented list of three levels. If the lookup does
// not return exactly three names the list stays empty, but the target is set all the same. Zero or
// less leaves no target, which the preview reports.
void TfrmMoveResources::SetTargetGroup(qint64 Id)
{
    _NewSrvGroupID = Id;
    lbxClient->clear();
    if (Id > 0) {
        const QStringList names = TWireMoveRoutines::GroupPath(CurrentDBConnection(), Id);
        if (names.size() == 3) {
            lbxClient->addItem(u"• "_qs + names[0]);
            lbxClient->addItem(u"  • "_qs + names[1]);
            lbxClient->addItem(u"    • "_qs + names[2]);
        }
    }
    RebuildPreview();
}

void TfrmMoveResources::ChooseGroup()
{
    const qint64 id = ChooseServiceGroup(this, _ServiceClass, _NewSrvGroupID);
    // Zero means the choice was cancelled or no row was current; the earlier target then stays.
    if (id > 0)
        SetTargetGroup(id);
}

// Looks up, for each selected record, a matching resource in the target group, and fills memInfo
// and FNewWireIDs. Check and Move use those ids later, so whatever changes the dates, the group or
// the delete box has to lead back here.
void TfrmMoveResources::RebuildPreview()
{
    // OK is off during the rebuild. If a query throws, the last line is not reached and the button
    // stays off, so a half-filled id list cannot be confirmed.
    btnOk->setEnabled(false);
    FNewWireIDs.clear();
    QString error;
    QStringList info;
    const bool del = chbDelWires->isChecked();
    const QDate close = DateOf(edCloseDate), from = DateOf(DateEdit2), to = DateOf(edCloseDate2);
    // Later assignments overwrite earlier ones, so a missing group hides a missing closing date.
    // An end date equal to the closing date is also wrong: closing on 10.03 starts the new period
    // on 11.03, after an end of 10.03. With deletion the date rules do not apply.
    if (!close.isValid() && !del)
        error = kChooseCloseDate;
    if (_NewSrvGroupID <= 0)
        error = kChooseSrvGroup;
    if (to.isValid() && close.isValid() && to <= close && !del)
        error = kCloseDatesAreWrong;
    TbuDBConnection *c = CurrentDBConnection();
    TbuField *idF = FtbWires->FieldByName(u"wire_id"_qs), *typeF = FtbWires->FieldByName(u"wire_type"_qs),
             *srcF = FtbWires->FieldByName(u"source_id"_qs);
    for (TbuRecord r : _RecordList) {
        // One entry is added per record before anything can skip it, which keeps FNewWireIDs
        // parallel to _RecordList; Move pairs them by index. Zero stands for no existing resource.
        FNewWireIDs << 0;
        if (_NewSrvGroupID <= 0)
            continue;
        // A record without a source is looked up with 0. The end of the new period is passed
        // before its start, so take care with the order of the last two arguments.
        const QList<TWireMoveMatch> rows =
            TWireMoveRoutines::Matches(c, _NewSrvGroupID, WireName(r), typeF->AsString(r),
                                       srcF->IsNull(r) ? 0 : srcF->AsInt64(r), idF->AsInt64(r), del, to, from);
        const qsizetype n = rows.size();
        if (n > 0) {
            const TWireMoveMatch &m = rows.first();
            FNewWireIDs.last() = m.WireId;
            const QVariant b = m.BeginDt, e = m.EndDt;
            info << QStringLiteral("В выбранной группе найден ресурс \"%1\" (%2 - %3). Трафик будет перенесен на этот ресурс.")
                        .arg(m.Name, Dmy(b.toDateTime()), e.isNull() ? QString() : Dmy(e.toDateTime()));
        }
        if (n == 0) {
            info << QStringLiteral("В выбранной группе будет создан новый ресурс %1.").arg(WireName(r));
        } else if (n > 1) {
            // With several matches there is no telling which one should receive the traffic, so
            // the id taken from the first is dropped and the error replaces the whole preview.
            FNewWireIDs.last() = 0;
            error = QStringLiteral("В выбранной группе найдены несколько ресурсов с одним именем и пересекающимися "
                                   "диапазонами действия.");
        }
    }
    memInfo->setPlainText(error.isEmpty() ? info.join(u' ') : error);
    // The button comes back even when an error is displayed; missing or wrong dates and a missing
    // group are refused by Check when the dialog closes.
    btnOk->setEnabled(true);
}

void TfrmMoveResources::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // Qt sends a show event each time the window is shown again; the setup below must run once, or
    // it would repeat the lookups.
    if (FShown)
        return;
    FShown = true;
    lbWires->setText(QString::number(_RecordList.size()));
    GuardedCall([this] {
        // Brings the closing date editor in line with the delete box and builds the first preview
        // from the records present by now. A group that was set beforehand then gets its path
        // displayed through SetTargetGroup.
        DelWiresClick();
        if (_NewSrvGroupID > 0)
            SetTargetGroup(_NewSrvGroupID);
    });
}

// Throws on the first broken rule, whereas the preview shows the last one found. With neither date
// nor group chosen, the preview asks for the group and this method for the date.
void TfrmMoveResources::Check()
{
    const bool del = chbDelWires->isChecked();
    const QDate close = DateOf(edCloseDate), to = DateOf(edCloseDate2);
    if (!close.isValid() && !del)
        throw EbvxException(kChooseCloseDate);
    if (to.isValid() && close.isValid() && to <= close && !del)
        throw EbvxException(kCloseDatesAreWrong);
    if (_NewSrvGroupID <= 0)
        throw EbvxException(kChooseSrvGroup);
    if (_RecordList.isEmpty())
        throw EbvxException(u"Список записей пуст."_qs);
    // A positive id means the traffic goes to a resource that already exists, which makes sense
    // only with the transfer. With ids {0, 812} and the transfer box cleared, the second entry
    // throws.
    for (qint64 id : FNewWireIDs)
        if (id > 0 && !chbTransAndRebill->isChecked())
            throw EbvxException(kOnlyTransfer);
}

// Moves the records in one transaction and returns 1; a failure leaves as an exception, never as
// another return value. With deletion each record is moved by its own call, otherwise the records
// are queued and moved together.
qint32 TfrmMoveResources::Move(TfrmProgress *Form)
{
    const bool del = chbDelWires->isChecked(), trans = chbTransAndRebill->isChecked();
    const QDate close = DateOf(edCloseDate);
    TbuDBConnection *c = CurrentDBConnection();
    TbuField *idF = FtbWires->FieldByName(u"wire_id"_qs);
    // The queued way has one more step, the joint move after the queueing: three records give 3
    // positions with deletion and 4 without.
    Form->SetMaxPos(del ? _RecordList.size() : _RecordList.size() + 1);
    QString last;
    // Work already pending on the connection is committed first, so that a rollback below undoes
    // this move and nothing done before it.
    if (c->InTransaction())
        c->Commit();
    c->StartTransaction();
    try {
        if (del) {
            TWireMoveRoutines::InitCounters(c);
            for (int i = 0; i < _RecordList.size(); ++i) {
                // Remembered for the error text, which names the resource being moved when the
                // failure came.
                last = WireName(_RecordList[i]);
                Form->SetStatus(u"Перенос "_qs + last + u"..."_qs, i + 1);
                Form->CheckCanceled(i + 1);
                TWireMoveRoutines::MoveOne(c, idF->AsInt64(_RecordList[i]), _NewSrvGroupID, close, trans,
                                           FNewWireIDs.value(i, 0));
            }
        } else {
            // The queue is emptied before it is filled, so that MoveQueued works on the records of
            // this run.
            TWireMoveRoutines::ClearQueue(c);
            for (int i = 0; i < _RecordList.size(); ++i) {
                last = WireName(_RecordList[i]);
                Form->SetStatus(u"Перенос "_qs + last + u"..."_qs, i + 1);
                Form->CheckCanceled(i + 1);
                TWireMoveRoutines::Queue(c, idF->AsInt64(_RecordList[i]), _NewSrvGroupID, close, trans,
                                         FNewWireIDs.value(i, 0));
            }
            Form->SetStatus(u"Перенос ..."_qs, _RecordList.size() + 1);
            Form->CheckCanceled(_RecordList.size() + 1);
            TWireMoveRoutines::MoveQueued(c);
        }
        // The tariff message is read while the transaction is still open; the job counts below are
        // taken after the commit.
        const QString tariffMsg = TWireMoveRoutines::TariffResultMessage(c);
        c->Commit();
        auto count = [&](const char *A, const char *B) {
            return TWireMoveRoutines::JobCount(c, QString::fromLatin1(A), QString::fromLatin1(B));
        };
        const qint64 rebill = count("REBILL", "IREBILL"), unknown = count("UNKNOWN", "IUNKNOWN");
        QString text = u"Ресурс перенесен"_qs;
        if (trans) {
            text += u". "_qs;
            // Adds one paragraph about a kind of job. Deletion picks the wording for finished
            // work, the queued way the wording for work still to wait for. For N = 12 the text
            // holds the count and the second sentence; for N below 1 just None.
            auto part = [&](qint64 N, const QString &None, const QString &Done, const QString &Queued,
                            const QString &Finished, const QString &Wait) {
                text += u"\r\n"_qs;
                if (N < 1)
                    text += None;
                else
                    text += (del ? Done : Queued) + QString::number(N) + u" "_qs + u"записей"_qs + u".\r\n"_qs
                            + (del ? Finished : Wait);
            };
            part(rebill, u"Данных для повторной тарификации нет. "_qs, u"На повторную тарификацию было поставлено "_qs,
                 u"На повторную тарификацию поставлено "_qs, u"Процесс повторной тарификации завершен. "_qs,
                 u"Ждите окончания процесса повторной тарификации. "_qs);
            part(unknown, u"Данных для обработки неизвестных нет. "_qs, u"На обработку неизвестных было поставлено "_qs,
                 u"На обработку неизвестных поставлено "_qs, u"Процесс обработки неизвестных завершен. "_qs,
                 u"Ждите окончания процесса обработки неизвестных. "_qs);
            if (!tariffMsg.isEmpty())
                text += u"\r\n"_qs + QStringLiteral("Результат тарификации: \"%1\"").arg(tariffMsg);
        }
        FResultText = text;
        InformationDlg(this, text, {bvx_mbOK});
    } catch (const std::exception &E) {
        // The failure may also come after the commit, when there is nothing left to roll back,
        // hence the test.
        if (c->InTransaction())
            c->Rollback();
        QString msg = QString::fromUtf8(E.what());
        // The program's own exceptions carry their text as a QString, which is preferred to the
        // bytes of what().
        if (auto *e = dynamic_cast<const Exception *>(&E))
            msg = e->Message();
        throw EbvxException(msg + u"\r\n"_qs + u"при перемещении "_qs + (del ? last : QString()));
    }
    return 1;
}

void TfrmMoveResources::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // The move runs only for a close by OK that the base class has not already refused; Cancel
    // passes straight through.
    if (Action == caNone || ModalResult() != mrOk)
        return;
    if (!SaveOnClose([this] { Check(); }, Action))
        return;
    const qint32 result = ExecuteWithProgress(this, u"Перемещение ресурсов"_qs, [this](TfrmProgress *Form, qint32 &Result) {
        // Set to failure before the work starts: if Move throws, the assignment after it never
        // happens and -1 remains.
        Result = -1;
        Result = Move(Form);
    }, [](QObject *, const std::exception &) {
        // Reported the way every other failure of the program is (the exception is still the
        // one being handled here).
        GuardedCall([] { throw; });
    });
    if (result <= 0) {
        // After a failed move the dialog stays open with its input. The modal result has to be
        // reset too, or it would still read as confirmed.
        SetModalResultRaw(mrNone);
        Action = caNone;
    }
}

// Lets the user find a service group by client, contract or name, and returns its id, or 0 when
// nothing was chosen. A null ServiceClass is passed on as an empty filter.
qint64 ChooseServiceGroup(QWidget *Owner, QChar ServiceClass, qint64 Current)
{
    QDialog dlg(Owner);
    dlg.setWindowTitle(u"Выбор группы услуг"_qs);
    dlg.resize(560, 380);
    auto *v = new QVBoxLayout(&dlg);
    auto *find = new QLineEdit(&dlg);
    find->setPlaceholderText(u"Клиент, договор или группа услуг"_qs);
    v->addWidget(find);
    auto *tree = new QTreeWidget(&dlg);
    tree->setRootIsDecorated(false);
    tree->setHeaderLabels({u"Клиент"_qs, u"Договор"_qs, u"Группа услуг"_qs});
    v->addWidget(tree, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    v->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, &dlg, &QDialog::accept);
    // Refills the list from the trimmed search text, once before the dialog opens and again from
    // the search box. The group given as Current is selected again if it is among the results.
    // Capturing locals by reference works because exec() keeps this function running.
    auto load = [&] {
        tree->clear();
        for (const TWireMoveGroupChoice &g : TWireMoveRoutines::FindServiceGroups(
                 CurrentDBConnection(), ServiceClass.isNull() ? QString() : QString(ServiceClass), find->text().trimmed())) {
            auto *it = new QTreeWidgetItem(tree, {g.ClientCode, g.ContractIdent, g.Name});
            // The id travels with the row in column 0 under UserRole, the place the return
            // statement reads it from.
            it->setData(0, Qt::UserRole, g.ServiceGroupId);
            if (g.ServiceGroupId == Current)
                tree->setCurrentItem(it);
        }
    };
    QObject::connect(find, &QLineEdit::returnPressed, &dlg, Guarded([&] { load(); }));
    GuardedCall(load);
    if (dlg.exec() != QDialog::Accepted || !tree->currentItem())
        return 0;
    return tree->currentItem()->data(0, Qt::UserRole).toLongLong();
}

void RegisterWireMoveClasses()
{
    // Lets the dialog be created by its class name. The factory passes just a parent, so a dialog
    // made this way uses the client_wires container chosen by the constructor.
    TbvxClassRegistry::RegisterClass(u"TfrmMoveResources"_qs, &TfrmMoveResources::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TfrmMoveResources>(Parent);
                                     });
}
