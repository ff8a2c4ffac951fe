// The schedule dialog of a notification (see the header).
#include "notifications/notification_schedule.h"

#include "notifications/data/notification_model.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Edits one notification_schedule record through field wrappers bound to the dialog's controls.
// The constructor takes the record of the pending user edit, builds and binds the controls, loads
// them, and then runs the handlers so that enabled states, height and unit labels match the loaded
// values. The sending mode has no wrapper: it lives in the radio buttons' Tag property and
// SaveData carries it to schedule_type by hand. Closing with OK saves, another close cancels the
// pending edit; a suspended dialog leaves both the post and the cancel to its caller.
QDoubleSpinBox *Number(QWidget *Parent, const char *Name, int Min, int Max)
{
    auto *e = new QDoubleSpinBox(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setDecimals(0);
    e->setRange(Min, Max);
    e->setMaximumWidth(90);
    return e;
}

QComboBox *Combo(QWidget *Parent, const char *Name)
{
    auto *c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

} // namespace

TfrmNotificationSchedule::TfrmNotificationSchedule(QWidget *AOwner, TbuDataContainer *AContainer)
    : TswDataFormDialog(AOwner),
      FContainer(AContainer ? AContainer : NotificationContainer(QStringLiteral("notification_schedule")))
{
    setObjectName(QStringLiteral("frmNotificationSchedule"));
    setWindowTitle(QStringLiteral("Расписание оповещения"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    EnsureNotificationEnums(FContainer->Database());
    FRecord = FContainer->UserNewRecord();
    BuildUi();
    // The user cannot resize the dialog; later ScheduleTypeChanged alters just the height,
    // counting from FDesignHeight.
    setFixedSize(420, FDesignHeight);
    // The wrappers by the naming convention: a prefix and the field name without "_" and "$".
    FContainer->SQLCheckUpLookup();
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    FWrappers->CreateWrapper(u"start_time"_qs, edStartTime, nullptr);
    FWrappers->CreateWrapper(u"$repeat_each_quant_type"_qs, cbRepeatEachQuantType, nullptr);
    FWrappers->CreateWrapper(u"repeat_each_quant"_qs, edRepeatEachQuant, nullptr);
    FWrappers->CreateWrapper(u"period_start_offset"_qs, edPeriodStartOffset, nullptr);
    FWrappers->CreateWrapper(u"$period_start_offset_sign"_qs, cbPeriodStartOffsetSign, nullptr);
    FWrappers->CreateWrapper(u"period_end_offset"_qs, edPeriodEndOffset, nullptr);
    FWrappers->CreateWrapper(u"$period_end_offset_sign"_qs, cbPeriodEndOffsetSign, nullptr);
    FWrappers->CreateWrapper(u"in_period"_qs, chkInPeriod, nullptr);
    FWrappers->CreateWrapper(u"$period_quant_type"_qs, cbPeriodQuantType, nullptr);
    // Set after the binding, so this caption stands whatever text the wrapper may have given the
    // box.
    chkInPeriod->setText(u"В пределах периода:"_qs);
    // The values go in before the handlers below, because those read the loaded start time, box
    // and period unit.
    FWrappers->LoadValues(FRecord);
    if (GlobalReadInteger(u"debug"_qs, u"debug"_qs, 0) > 0)
        SetSimpleInfo(FContainer, FRecord);
    TbuField *type = FContainer->FieldByName(u"schedule_type"_qs);
    // A null mode counts as 0 (none). A stored value other than 0, 1 or 2 matches no button and
    // leaves all three unchecked.
    SetScheduleType(type->IsNull(FRecord) ? 0 : int(type->AsInt64(FRecord)));
    // Called by hand because the box is connected through clicked, which a value set from code
    // does not emit.
    chkInPeriodClick();
    cbPeriodQuantTypeChange();
}

// Defined here because the header only forward-declares TWrapperList, and unique_ptr needs the
// complete type to delete it. As a member it goes before the base class deletes the child widgets,
// so the wrappers never outlive their controls.
TfrmNotificationSchedule::~TfrmNotificationSchedule() = default;

void TfrmNotificationSchedule::BuildUi()
{
    auto *content = new QWidget(FClient);
    content->setObjectName(u"pnlSchedule"_qs);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(8, 8, 8, 4);
    auto *gbStart = new QGroupBox(u"Дата начала:"_qs, content);
    auto *hs = new QHBoxLayout(gbStart);
    edStartTime = new QDateTimeEdit(gbStart);
    edStartTime->setObjectName(u"edStartTime"_qs);
    edStartTime->setDisplayFormat(u"dd.MM.yyyy hh:mm:ss"_qs);
    edStartTime->setCalendarPopup(true);
    hs->addWidget(edStartTime);
    hs->addStretch();
    v->addWidget(gbStart);

    auto *gbMode = new QGroupBox(u"Запускать по расписанию:"_qs, content);
    gbMode->setObjectName(u"gbScheduleType"_qs);
    auto *g = new QGridLayout(gbMode);
    auto *group = new QButtonGroup(gbMode);
    // Makes one mode button. Its Tag is the number stored in schedule_type, so the tags must keep
    // their values even if the texts or the order on screen change.
    auto radio = [&](QRadioButton *&R, const char *Name, const QString &Text, int Tag) {
        R = new QRadioButton(Text, gbMode);
        R->setObjectName(QString::fromLatin1(Name));
        R->setProperty("Tag", Tag);
        group->addButton(R, Tag);
        // A change of mode toggles two buttons, one off and one on; reacting to the one switched
        // on runs the handler once per change.
        connect(R, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                GuardedCall([this] { ScheduleTypeChanged(); });
        });
    };
    radio(rbNone, "rbNone", u"Нет"_qs, 0);
    radio(rbOnce, "rbOnce", u"Однажды"_qs, 1);
    radio(rbRepeat, "rbRepeat", u"Повторяя каждые: "_qs, 2);
    // The interval starts at 1, since repeating every 0 units has no meaning, while the period
    // offsets further down may be 0.
    edRepeatEachQuant = Number(gbMode, "edRepeatEachQuant", 1, 86400);
    cbRepeatEachQuantType = Combo(gbMode, "cbRepeatEachQuantType");
    g->addWidget(rbNone, 0, 0);
    g->addWidget(rbOnce, 1, 0);
    g->addWidget(rbRepeat, 2, 0);
    g->addWidget(edRepeatEachQuant, 2, 1);
    g->addWidget(cbRepeatEachQuantType, 2, 2);
    g->setColumnStretch(2, 1);
    v->addWidget(gbMode);

    pnlPeriod = new QGroupBox(content);
    pnlPeriod->setObjectName(u"pnlPeriod"_qs);
    auto *p = new QGridLayout(pnlPeriod);
    chkInPeriod = new QCheckBox(u"В пределах периода:"_qs, pnlPeriod);
    chkInPeriod->setObjectName(u"chkInPeriod"_qs);
    cbPeriodQuantType = Combo(pnlPeriod, "cbPeriodQuantType");
    p->addWidget(chkInPeriod, 0, 0, 1, 2);
    p->addWidget(cbPeriodQuantType, 0, 2, 1, 2);
    edPeriodStartOffset = Number(pnlPeriod, "edPeriodStartOffset", 0, 86400);
    cbPeriodStartOffsetSign = Combo(pnlPeriod, "cbPeriodStartOffsetSign");
    lblStartOffsetUnit = new QLabel(pnlPeriod);
    lblStartOffsetUnit->setObjectName(u"lblStartOffsetUnit"_qs);
    edPeriodEndOffset = Number(pnlPeriod, "edPeriodEndOffset", 0, 86400);
    cbPeriodEndOffsetSign = Combo(pnlPeriod, "cbPeriodEndOffsetSign");
    lblEndOffsetUnit = new QLabel(pnlPeriod);
    lblEndOffsetUnit->setObjectName(u"lblEndOffsetUnit"_qs);
    p->addWidget(new QLabel(u"от"_qs, pnlPeriod), 1, 0);
    p->addWidget(edPeriodStartOffset, 1, 1);
    p->addWidget(lblStartOffsetUnit, 1, 2);
    p->addWidget(cbPeriodStartOffsetSign, 1, 3);
    p->addWidget(new QLabel(u"до"_qs, pnlPeriod), 2, 0);
    p->addWidget(edPeriodEndOffset, 2, 1);
    p->addWidget(lblEndOffsetUnit, 2, 2);
    p->addWidget(cbPeriodEndOffsetSign, 2, 3);
    p->setColumnStretch(3, 1);
    v->addWidget(pnlPeriod);
    v->addStretch();
    // Puts content in the place of the first item of the base dialog's layout. takeAt hands the
    // item over to the caller, hence the delete. The static cast holds only while the base lays
    // FClient out in a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(FClient->layout());
    delete layout->takeAt(0);
    layout->insertWidget(0, content, 1);
    connect(chkInPeriod, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chkInPeriodClick(); }); });
    connect(cbPeriodQuantType, &QComboBox::currentIndexChanged, this,
            [this] { GuardedCall([this] { cbPeriodQuantTypeChange(); }); });
    // These three values cannot be emptied.
    for (QComboBox *c : {cbPeriodQuantType, cbPeriodStartOffsetSign, cbPeriodEndOffsetSign})
        c->installEventFilter(this);
}

bool TfrmNotificationSchedule::eventFilter(QObject *Watched, QEvent *Event)
{
    // Watched is not looked at, so Delete is swallowed on every object this dialog filters.
    // Installing the filter on an edit field as well would take away its Delete key.
    if (Event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Delete)
        return true;
    return TswDataFormDialog::eventFilter(Watched, Event);
}

int TfrmNotificationSchedule::ScheduleType() const
{
    for (QRadioButton *r : {rbNone, rbOnce, rbRepeat})
        if (r->isChecked())
            return r->property("Tag").toInt();
    return -1;
}

// Choosing the mode runs ScheduleTypeChanged once in either case: checking an unchecked button
// does it through toggled, while an already checked button emits nothing and needs the direct
// call. A Value without a matching Tag changes nothing.
void TfrmNotificationSchedule::SetScheduleType(int Value)
{
    for (QRadioButton *r : {rbNone, rbOnce, rbRepeat})
        if (r->property("Tag").toInt() == Value) {
            if (r->isChecked())
                ScheduleTypeChanged();
            else
                r->setChecked(true);
            return;
        }
}

void TfrmNotificationSchedule::ScheduleTypeChanged()
{
    const int m = ScheduleType();
    // Mode 0 and the unchecked state -1 both switch the start time off; once (1) and repeating (2)
    // need it.
    edStartTime->setEnabled(m > 0);
    // A time at the control's minimum counts as not set, so picking a timed mode fills in the
    // present moment. A time already entered is kept when the mode goes from 1 to 2.
    if (m > 0 && edStartTime->dateTime() <= edStartTime->minimumDateTime())
        edStartTime->setDateTime(QDateTime::currentDateTime());
    edRepeatEachQuant->setEnabled(m == 2);
    cbRepeatEachQuantType->setEnabled(m == 2);
    // A fixed height: the period panel's room comes and goes with it.
    const bool show = m == 2;
    // isVisibleTo tells whether the panel would show together with the dialog, so it also works
    // before the dialog is on screen. The second test forces a pass in that phase, when the height
    // has to be set for the first time.
    if (pnlPeriod->isVisibleTo(this) != show || !isVisible()) {
        pnlPeriod->setVisible(show);
        // Counted from the design height, not the present one, so repeated switching does not
        // drift: with a panel 100 high, 360 becomes 260 and then 360 again.
        const int h = show ? FDesignHeight : FDesignHeight - pnlPeriod->sizeHint().height();
        setFixedHeight(h);
    }
}

void TfrmNotificationSchedule::chkInPeriodClick()
{
    // Disabled controls keep their values, so unticking and ticking the box again loses nothing.
    const bool on = chkInPeriod->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cbPeriodQuantType), static_cast<QWidget *>(edPeriodStartOffset),
                       static_cast<QWidget *>(cbPeriodStartOffsetSign), static_cast<QWidget *>(edPeriodEndOffset),
                       static_cast<QWidget *>(cbPeriodEndOffsetSign)})
        w->setEnabled(on);
}

void TfrmNotificationSchedule::cbPeriodQuantTypeChange()
{
    TbuDataContainer *units = FContainer->Database()->FindContainer(u"schedule_repeat_qnt_types"_qs);
    if (!units)
        return;
    units->SQLCheckUp(false, false);
    // The combo's signal is connected in BuildUi, before FWrappers exists, so a change can arrive
    // without a wrapper or without a chosen record. The labels then stay as they are.
    auto *w = dynamic_cast<TComboBoxWrapper *>(FWrappers ? FWrappers->WrapperByControl(cbPeriodQuantType) : nullptr);
    if (!w || !w->CurrentRec())
        return;
    // A period type p looks up p + 1, so 2 gives 3; the types 4 and 5 both give 0 instead of 5 and
    // 6.
    const qint64 p = w->CurrentValue();
    // Offsets count in the next finer unit than the period.
    const qint64 unit = (p == 4 || p == 5) ? 0 : p + 1;
    TbuRecord r = nullptr;
    if (units->Locate(units->FieldByName(u"repeat_each_quant_type"_qs), QVariant(unit), r) && r) {
        const QString name = units->FieldByName(u"name"_qs)->AsString(r);
        lblStartOffsetUnit->setText(name);
        lblEndOffsetUnit->setText(name);
    }
}

void TfrmNotificationSchedule::SaveData()
{
    // Comes first: an empty required field raises here, before the mode is written or anything is
    // posted.
    FWrappers->SaveValues(FRecord, true);
    // With no button checked ScheduleType gives -1, which is stored as 0.
    FContainer->FieldByName(u"schedule_type"_qs)->SetAsVariant(FRecord, QVariant(qint64(qMax(0, ScheduleType()))));
    // The box belongs to the repeating mode but keeps its tick while its panel is hidden. A
    // schedule switched from 2 to 1 would otherwise be stored as limited to a period. This has to
    // follow SaveValues, which has just written the tick.
    if (ScheduleType() != 2)
        FContainer->FieldByName(u"in_period"_qs)->SetAsVariant(FRecord, QVariant(false));
    // Suspended, the values stay in the pending record for the caller to post. Otherwise FRecord
    // moves on to the record that UserPost returns, and CurRecord gives that one.
    if (!FSuspended)
        FRecord = FContainer->UserPost(FSQLOptions);
}

void TfrmNotificationSchedule::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // The base class has refused the close, so nothing may be saved or cancelled yet.
    if (Action == caNone)
        return;
    // The return keeps an OK close away from the cancel below.
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // The mode is checked first because the edit may already be over, and then there is nothing to
    // cancel.
    if (!FSuspended && FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
}
