// The notification card's defaults, schedule, destination codes, parameters, files and subscribers,
// and its saving (see notification_card.h).
#include "notifications/notification_card.h"
#include "notifications/notification_card_fields.h"

#include "ui/card_save.h"
#include "notifications/data/notification_routines.h"
#include "notifications/notification_schedule.h"
#include "shell/simple_text_viewer.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "session/permissions.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "notifications/notification_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace notification_card_fields;

namespace {

// Both strings must carry the same savepoint name. They are used only when OK works inside the
// caller's open transaction: the first marks where the card's writes begin, and the second undoes
// back to that mark while leaving the caller's earlier work alone.
const char kSavepoint[] = "savepoint bvx_notification_card";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_notification_card";

} // namespace

// ---------------------------------------------------------------- defaults

void TfrmNotification::sbDefaultTemplateClick()
{
    // A toggle: pressing puts the default in the box and keeps the typed text in FSavedTemplate,
    // releasing brings the typed text back. The default depends on the type, client, service class
    // and balance mode at the moment of the press, so a later change of these does not refresh it
    // here.
    TbuField *f = FContainer->FieldByName(u"msg_template"_qs);
    if (sbDefaultTemplate->isChecked()) {
        FSavedTemplate = memMsgTemplate->toPlainText();
        const QString text = TNotificationRoutines::DefaultTemplate(Conn(), CurrentType(), ClientId(), ServiceClassText(),
                                                                    SendByBalanceValue());
        // With no default found the typed text stays and the button is released again, so a
        // pressed button means that the box was filled with a default.
        if (!text.isEmpty())
            memMsgTemplate->setPlainText(text);
        else
            sbDefaultTemplate->setChecked(false);
    } else {
        // If the box was empty when the button was pressed, there is nothing to bring back and the
        // record's own msg_template is shown instead. Typed "A", default "B": releasing gives "A".
        // Typed nothing, record holds "C": releasing gives "C".
        memMsgTemplate->setPlainText(FSavedTemplate.isEmpty() ? Str(FContainer, FRecord, "msg_template") : FSavedTemplate);
    }
    Q_UNUSED(f);
}

void TfrmNotification::sbDefaultAddressClick()
{
    // Works like the template toggle, except that releasing restores exactly what was in the box
    // at the press, even an empty text, without falling back to the record. The default also
    // depends on the chosen sending method.
    if (sbDefaultAddress->isChecked()) {
        FSavedAddress = memAddresses->toPlainText();
        const QString text = TNotificationRoutines::DefaultAddress(Conn(), FwrNotificationCallType->CurrentValueStr(),
                                                                   ClientId(), CurrentType(), ServiceClassText());
        if (!text.isEmpty())
            memAddresses->setPlainText(text);
        else
            sbDefaultAddress->setChecked(false);
    } else {
        memAddresses->setPlainText(FSavedAddress);
    }
}

void TfrmNotification::sbDefaultBalanceClick()
{
    if (sbDefaultBalance->isChecked()) {
        // The typed balance is kept before the query runs. The box is written only after the query
        // succeeds, so a failure leaves the typed number in place.
        FSavedBalance = edBalance->text();
        // The client's balance in the notification's currency on the first day of this month.
        try {
            // Pressed on 17 March, this gives 1 March at 00:00, whatever the time of the press.
            const QDate first(QDate::currentDate().year(), QDate::currentDate().month(), 1);
            const QVariant v = TNotificationRoutines::ClientBalance(Conn(), ClientId(), cbCurrency->currentText(),
                                                                    QDateTime(first, QTime(0, 0)));
            edBalance->setText(v.toString());
        } catch (const std::exception &E) {
            // The button is released before the exception goes on, otherwise it would stay pressed
            // with no default in the box and the next click would count as a release.
            sbDefaultBalance->setChecked(false);
            throw;
        }
    } else {
        edBalance->setText(FSavedBalance);
    }
}

void TfrmNotification::sbHelpClick()
{
    if (sbHelp->isChecked()) {
        // The variables are filled in anew each time the list is opened, so they follow changes
        // made on the card while it was hidden.
        FillVars();
        memVars->show();
    } else {
        memVars->hide();
    }
}

void TfrmNotification::acGetResultMessageExecute()
{
    // The action state is brought up to date first, because the handler can be called directly and
    // the enabled flag may be older than the last change on the card. The other action handlers
    // below begin the same way.
    UpdateActions();
    if (!acGetResultMessage->isEnabled())
        return;
    const QString text = TNotificationRoutines::ResultMessage(Conn(), NotificationId());
    ShowResultMessage(u"Результирующий текст сообщения"_qs, text);
}

// ---------------------------------------------------------------- schedule

TbuRecord TfrmNotification::ScheduleRecord(bool AEdit, bool ACreate)
{
    // Finds the schedule row to work on, in this order: the row already held, the record of a
    // pending edit, the first stored row, and last a new one. AEdit puts a stored row into edit,
    // ACreate allows the insert. The result is null when there is no schedule container, or no row
    // and ACreate is false.
    if (!FtbNotificationSchedule)
        return nullptr;
    // A new notification gets its id from the sequence here, before it is posted, because a
    // schedule row created below must already carry that id. An existing id is not replaced.
    if (FParentData.ViewMode == 0 && NotificationId() == 0)
        FContainer->FieldByName(u"notification_id"_qs)->SetAsVariant(FRecord, Id(Conn()->GetNextSequence(u"notifications_seq"_qs)));
    if (FScheduleRecord)
        return FScheduleRecord;
    TbuDataContainer *s = FtbNotificationSchedule.get();
    // A pending edit or insert is taken up again instead of starting a second one on the same
    // container.
    if (s->UserEditMode() != uemNone)
        return FScheduleRecord = s->UserNewRecord();
    if (s->Records()->RecordCount() > 0) {
        TbuRecord r = s->Records()->At(0);
        return FScheduleRecord = AEdit ? s->UserEdit(r) : r;
    }
    if (!ACreate)
        return nullptr;
    FScheduleRecord = s->UserInsert();
    s->FieldByName(u"notification_id"_qs)->SetAsVariant(FScheduleRecord, Id(NotificationId()));
    return FScheduleRecord;
}

void TfrmNotification::RefreshScheduleText()
{
    const qint64 id = NotificationId();
    // The temporary schedule data of this notification is cleared before the text is built, also
    // when there is no row, so that nothing from an earlier schedule is left for it.
    TNotificationRoutines::ClearScheduleTemp(Conn(), id);
    if (!FScheduleRecord) {
        edSchedule->setText(QString::fromUtf16(kNoSchedule));
        return;
    }
    edSchedule->setText(TNotificationRoutines::ScheduleText(
        Conn(), id, TNotificationScheduleValues::Of(FtbNotificationSchedule.get(), FScheduleRecord)));
}

void TfrmNotification::acNotificationScheduleExecute()
{
    UpdateActions();
    if (!acNotificationSchedule->isEnabled())
        return;
    // Asks for an editable row and creates one if needed, so the dialog has a row to work on even
    // for a notification without a schedule.
    TbuRecord r = ScheduleRecord(true, true);
    if (!r)
        return;
    TbuDataContainer *s = FtbNotificationSchedule.get();
    try {
        TfrmNotificationSchedule dlg(this, s);
        dlg.SetSQLOptions(sqoNoSQLQuery);
        dlg.SetSuspended(true);
        if (!ShowScheduleDialog(&dlg))
            return;
        // The flags change only after the dialog is accepted. SaveSchedule writes according to
        // them, so a cancelled dialog gives it nothing new to save. Created is set for an edited
        // stored row as well as for a new one, and a clearing done earlier no longer applies.
        FScheduleCreated = true;
        FScheduleCleared = false;
        // The row is taken back from the dialog, so the text and the later save use the record the
        // dialog ended on.
        FScheduleRecord = dlg.CurRecord();
        RefreshScheduleText();
    } catch (...) {
        // After a failure the pending edit is dropped together with the pointer to its record. The
        // next call of ScheduleRecord then starts again from the stored row or a new insert.
        if (s->UserEditMode() != uemNone)
            s->UserCancel();
        FScheduleRecord = nullptr;
        throw;
    }
}

void TfrmNotification::acClearScheduleExecute()
{
    TbuDataContainer *s = FtbNotificationSchedule.get();
    UpdateActions();
    if (!s || !acClearSchedule->isEnabled())
        return;
    // The pending edit has to be cancelled as well as the pointer dropped: ScheduleRecord would
    // otherwise find the edit still open and return the discarded values.
    if (s->UserEditMode() != uemNone)
        s->UserCancel();
    // The stored row goes only when the card is saved: a Cancel leaves the schedule as it was.
    FScheduleRecord = nullptr;
    // Cleared and Created exclude each other. FScheduleEdited may stay set from an earlier reset
    // of the repeat time, which does no harm because the save methods test Cleared first.
    FScheduleCleared = true;
    FScheduleCreated = false;
    edSchedule->setText(QString::fromUtf16(kNoSchedule));
}

void TfrmNotification::acClearLastRepeatTimeExecute()
{
    UpdateActions();
    if (!acClearLastRepeatTime->isEnabled())
        return;
    // A group edit clears the time of each target's own schedule: the card needs no row of its own.
    TbuRecord r = ScheduleRecord(true, false);
    // ScheduleRecord was told not to create a row, so null means there is no schedule whose time
    // could be reset. In the single mode that ends the action before the user is asked.
    if (!r && !IsGroupEdit())
        return;
    if (ConfirmationDlg(this,
                        u"Сбросить дату последней отправки по расписанию? Если да, то периодическая отправка начнется "
                        u"снова, от Даты начала отсылки в расписании"_qs,
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    // Without a row only the last flag is set. It is what the caller of a group edit reads through
    // LastRepeatTimeCleared, while FScheduleEdited makes this card's own save write the row.
    if (r) {
        FtbNotificationSchedule->FieldByName(u"last_repeat_time"_qs)->SetNull(r);
        FScheduleEdited = true;
    }
    // A date editor cannot hold null, so its minimum stands for "no date".
    edLastRepeatTime->setDateTime(edLastRepeatTime->minimumDateTime());
    FLastRepeatTimeCleared = true;
}

void TfrmNotification::SaveSchedule(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions, bool ATemp)
{
    // In the single mode the card saves its own row; in the other modes a target container or the
    // temporary mode is required. What is written depends on the flags: Cleared wins over Created
    // and Edited, and with none of them set the method returns without writing or committing.
    if (!(FParentData.ViewMode == 0 || AContainer || ATemp) || !FtbNotificationSchedule)
        return;
    if (AContainer) {
        // The card itself is switched to the target and stays switched after the call, so the id
        // read below is the target's. The other save methods that take a container do the same.
        FContainer = AContainer;
        FRecord = ARecord;
    }
    const qint64 id = NotificationId();
    if (FScheduleCleared) {
        // The notification keeps a row of mode "нет" in place of its schedule.
        if (ATemp)
            return;
        TNotificationRoutines::ResetSchedule(Conn(), id);
    } else if (FScheduleCreated || FScheduleEdited) {
        TbuRecord r = ScheduleRecord(true, true);
        TbuDataContainer *s = FtbNotificationSchedule.get();
        if (ATemp) {
            s->FieldByName(u"notification_id"_qs)->SetAsVariant(r, Id(id));
            RefreshScheduleText();
        } else if (AContainer) {
            // A copy of the card's row for the target notification.
            s->FieldByName(u"notification_id"_qs)->SetAsVariant(r, Id(id));
            TNotificationRoutines::SaveSchedule(Conn(), id, TNotificationScheduleValues::Of(s, r));
        } else if (s->UserEditMode() != uemNone) {
            // The card's own row is posted through its container. The id is set again first, so
            // the row matches the notification even if it was created earlier. FScheduleRecord
            // must follow to the record that the post returns.
            s->FieldByName(u"notification_id"_qs)->SetAsVariant(r, Id(id));
            FScheduleRecord = s->UserPost({});
        }
    } else {
        return;
    }
    // A commit happens only on request. SaveData passes empty options to keep all its steps in one
    // unit of work.
    if (ASQLOptions.testFlag(sqoCommit))
        Conn()->Commit();
}

void TfrmNotification::SaveScheduleOf(const QList<qint64> &AIds)
{
    if (!FtbNotificationSchedule)
        return;
    // The same choice as in SaveSchedule, but one call covers all the targets, the card's record
    // is not switched and no commit is made here, so that is left to the caller.
    if (FScheduleCleared) {
        TNotificationRoutines::ResetSchedule(Conn(), AIds);
    } else if (FScheduleCreated || FScheduleEdited) {
        TbuRecord r = ScheduleRecord(true, true);
        TNotificationRoutines::SaveSchedule(Conn(), AIds, TNotificationScheduleValues::Of(FtbNotificationSchedule.get(), r));
    }
}

// ---------------------------------------------------------------- destination codes

void TfrmNotification::LoadPhoneCodes()
{
    // Resets the card's choice and rebuilds it from the stored rows. A row by mask goes to the
    // mask box, any other row adds its code to the id list: rows with codes 5 and 7 and one mask
    // give the list 5, 7 and a ticked box.
    FPhoneCodeIdList.clear();
    chbMask->setChecked(false);
    memPhoneCodeMask->clear();
    if (FtbPhoneCodes) {
        FtbPhoneCodes->SQLCheckUp(false, true, TNotificationRoutines::OfNotification(NotificationId()));
        for (int i = 0; i < FtbPhoneCodes->Records()->RecordCount(); ++i) {
            TbuRecord r = FtbPhoneCodes->Records()->At(i);
            if (FtbPhoneCodes->FieldByName(u"by_mask"_qs)->AsBool(r)) {
                chbMask->setChecked(true);
                memPhoneCodeMask->setPlainText(Str(FtbPhoneCodes.get(), r, "phone_code_mask_client"));
            } else {
                FPhoneCodeIdList << Int(FtbPhoneCodes.get(), r, "phone_code_id");
            }
        }
    }
    memPhoneCodeMask->setEnabled(chbMask->isChecked());
    btPhoneSelect->setEnabled(bool(SelectPhoneCodes));
}

void TfrmNotification::RefreshPhoneCodesMemo()
{
    const QString text = TNotificationRoutines::PhoneCodeNames(Conn(), NotificationId(), FPhoneCodeIdList);
    memPhoneCodes->setPlainText(text);
    memPhoneCodes->setToolTip(text);
}

void TfrmNotification::btPhoneSelectClick()
{
    if (!SelectPhoneCodes)
        return;
    // The selector works on a copy, so a cancelled selection cannot leave the card's list half
    // changed.
    QList<qint64> ids = FPhoneCodeIdList;
    if (!SelectPhoneCodes(this, ids, ServiceClassText()))
        return;
    FPhoneCodeIdList = ids;
    RefreshPhoneCodesMemo();
}

void TfrmNotification::btPhoneClearClick()
{
    FPhoneCodeIdList.clear();
    RefreshPhoneCodesMemo();
}

bool TfrmNotification::PhoneCodesFilled() const
{
    // Either named codes or a mask will do. The mask counts only while its box is enabled, so a
    // text left in a disabled box is ignored, as are blanks.
    return !memPhoneCodes->toPlainText().trimmed().isEmpty()
           || (memPhoneCodeMask->isEnabled() && !memPhoneCodeMask->toPlainText().trimmed().isEmpty());
}

void TfrmNotification::SavePhoneCodes(TbuDataContainer *AContainer, TbuRecord ARecord, bool AutoCommit)
{
    if (!(FParentData.ViewMode == 0 || AContainer))
        return;
    if (AContainer) {
        FContainer = AContainer;
        FRecord = ARecord;
    }
    const qint64 id = NotificationId();
    // The codes as they were loaded, not as they are now. With 5 and 7 loaded and 7 and 9 chosen,
    // the routine gets 5, 7 as stored and 7, 9 as wanted. For a target notification the list stays
    // empty, because the loaded rows belong to the card's own.
    QList<qint64> stored;
    if (!AContainer && FtbPhoneCodes)
        for (int i = 0; i < FtbPhoneCodes->Records()->RecordCount(); ++i) {
            TbuRecord r = FtbPhoneCodes->Records()->At(i);
            if (!FtbPhoneCodes->FieldByName(u"by_mask"_qs)->AsBool(r))
                stored << Int(FtbPhoneCodes.get(), r, "phone_code_id");
        }
    const QString mask = memPhoneCodeMask->toPlainText().trimmed();
    // The mask text is handed over only while the box is ticked; unticking it passes an empty mask
    // even if text is still there.
    TNotificationRoutines::SavePhoneCodes(Conn(), id, stored, FPhoneCodeIdList, chbMask->isChecked() ? mask : QString());
    if (AutoCommit)
        Conn()->Commit();
}

void TfrmNotification::AddPhoneCodesTo(const QList<qint64> &AIds)
{
    // For group targets the codes are passed without any list of stored ones, and nothing is
    // committed here.
    const QString mask = memPhoneCodeMask->toPlainText().trimmed();
    TNotificationRoutines::AddPhoneCodes(Conn(), AIds, FPhoneCodeIdList, chbMask->isChecked() ? mask : QString());
}

// ---------------------------------------------------------------- parameters and files

void TfrmNotification::SaveParams(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions, bool ATemp)
{
    if (!(FParentData.ViewMode == 0 || AContainer || ATemp))
        return;
    // Without the edit right on the parameters the method returns quietly, so the rest of the
    // caller's saving can go on.
    if (!Allowed("notification_params", avEdit) || !FEntityParams)
        return;
    if (AContainer) {
        FContainer = AContainer;
        FRecord = ARecord;
    }
    if (ATemp) {
        // The temporary rows are cleared before the check for an empty editor, so an editor
        // without parameters also removes what an earlier call left. Rows without a value are
        // skipped.
        TNotificationRoutines::ClearParamsTemp(Conn());
        if (TEntityParamsEditor::RecordsCount(FEntityParams) == 0)
            return;
        TbuRecordSet *rows = FEntityParams->EditorRecords();
        QList<TNotificationParamValue> values;
        for (int i = 0; rows && i < rows->RecordCount(); ++i) {
            TbuRecord r = rows->At(i);
            const QString value = FEntityParams->Text(r, "value");
            if (value.isEmpty())
                continue;
            values << TNotificationParamValue{FEntityParams->Text(r, "param_code"), value,
                                              FEntityParams->Value(r, "begin_date"), FEntityParams->Value(r, "end_date")};
        }
        TNotificationRoutines::SaveParamsTemp(Conn(), values);
    } else {
        FEntityParams->Save(QVariant(Id(NotificationId())), false);
    }
    if (ASQLOptions.testFlag(sqoCommit))
        Conn()->Commit();
}

void TfrmNotification::SaveParamsOf(const QList<qint64> &AIds)
{
    if (!Allowed("notification_params", avEdit) || !FEntityParams || TEntityParamsEditor::RecordsCount(FEntityParams) == 0)
        return;
    // The periods are checked before any value is collected, so an exception from the check stops
    // the whole group before a target is written.
    FEntityParams->CheckPeriods();
    TbuRecordSet *rows = FEntityParams->EditorRecords();
    QList<TNotificationParamValue> values;
    for (int i = 0; rows && i < rows->RecordCount(); ++i) {
        TbuRecord r = rows->At(i);
        // As the editor copies a value into a notification's row: dates only where the type keeps them.
        const QString value = FEntityParams->Text(r, "v_value");
        // An undated parameter is passed with null dates even if the editor's row has some. Value
        // "10" from 1 May goes out with that date only when use_date_history is set.
        const bool dated = FEntityParams->Value(r, "use_date_history").toBool();
        if (!value.isEmpty())
            values << TNotificationParamValue{FEntityParams->Text(r, "param_code"), value,
                                              dated ? FEntityParams->Value(r, "v_begin_dt") : QVariant(),
                                              dated ? FEntityParams->Value(r, "v_end_dt") : QVariant()};
    }
    TNotificationRoutines::AddParams(Conn(), AIds, values);
}

void TfrmNotification::SaveFilesOf(const QList<qint64> &AIds)
{
    if (tsNotificationFiles)
        tsNotificationFiles->SaveTo(Conn(), AIds);
}

void TfrmNotification::SaveFiles(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions)
{
    if (!(FParentData.ViewMode == 0 || AContainer) || !tsNotificationFiles)
        return;
    if (AContainer) {
        FContainer = AContainer;
        FRecord = ARecord;
    }
    // The card's own notification takes its deletions too; a target gets the chosen files only.
    tsNotificationFiles->Save(Conn(), NotificationId(), FParentData.ViewMode == 0);
    if (ASQLOptions.testFlag(sqoCommit))
        Conn()->Commit();
}

bool TfrmNotification::SubscriptionShown() const
{
    // False also when the container lacks the field, there is no record, or the type is null or
    // empty. The feature is asked last, only for a notification that has a subscribe type.
    TbuField *f = FContainer ? FContainer->FindField(u"subscribe_type"_qs) : nullptr;
    return f && FRecord && !f->IsNull(FRecord) && !f->AsString(FRecord).isEmpty()
           && NotificationFeature("NOTIFICATION_SUBSCRIBING");
}

void TfrmNotification::SaveSubscribers(TbuDataContainer *AContainer, TbuRecord ARecord, TSQLQueryOptions ASQLOptions,
                                       bool ATemp)
{
    if (!(FParentData.ViewMode == 0 || AContainer || ATemp) || !frameClientGroups)
        return;
    if (!Allowed("notifications_client_groups", avEdit))
        return;
    // The switch to the target has to come before SubscriptionShown, which reads the subscribe
    // type from the card's current record.
    if (AContainer && ARecord) {
        FContainer = AContainer;
        FRecord = ARecord;
    }
    // Only a notification that takes subscriptions keeps them; the page is not shown otherwise.
    if (!SubscriptionShown())
        return;
    frameClientGroups->Save(Conn(), NotificationId());
    if (ASQLOptions.testFlag(sqoCommit))
        Conn()->Commit();
}

// ---------------------------------------------------------------- saving

void TfrmNotification::SaveData()
{
    // The controls are written to the record and checked before any transaction or savepoint is
    // opened, so a failure up to here needs no undoing in the database. This part also runs in
    // group mode.
    FWrappers->SaveValues(FRecord, true);
    // A value type that the card does not show must not be saved from a hidden box. isVisibleTo
    // asks whether the box would be visible if the card were, so the result does not depend on the
    // card being on screen.
    if (!cbValueTypes->isVisibleTo(this))
        FContainer->FieldByName(u"value_type"_qs)->SetNull(FRecord);
    if (FEntityParams && tsEntityParams && PageControl->isTabVisible(PageControl->indexOf(tsEntityParams)))
        FEntityParams->Check();
    if (FParentData.ViewMode != 0)
        return; // group mode: the caller applies the values
    TbuDBConnection *c = Conn();
    // The savepoint is used only if the caller's transaction was open when the card opened and
    // still is. In every other case the card commits itself at the end.
    const bool nested = FHostTransaction && (c->InTransaction() || c->InWriteTransaction());
    const TUserEditMode mode = FContainer->UserEditMode();
    // A copy of what was typed, taken before the post, since the post ends the pending edit. The
    // failure branch restarts the edit from it.
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    struct TFree
    {
        // Frees the copy on every way out, by return or by exception. It holds the variable by
        // reference and so destroys the record that the variable names at that moment.
        TbuDataContainer *C;
        TbuRecord &R;
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    if (nested)
        c->Execute(QString::fromLatin1(kSavepoint), QVariantList{}, {});
    else if (!c->InTransaction())
        c->StartTransaction();
    TbuRecord posted = nullptr;
    try {
        // The notification is posted first and FRecord moved to the posted record, because the
        // steps after it save rows under its id. None of them may commit: a commit in between
        // would put the earlier steps beyond the undo below.
        posted = FContainer->UserPost({});
        FRecord = posted;
        SavePhoneCodes(nullptr, nullptr, false);
        SaveFiles(nullptr, nullptr, {});
        SaveSchedule(nullptr, nullptr, {}, false);
        TEntityParamsEditor::Save(FEntityParams, NotificationId(), false);
        SaveSubscribers(nullptr, nullptr, {}, false);
        if (!nested)
            c->Commit();
    } catch (...) {
        // The database is undone first, then the pending edit is restarted in its former mode with
        // the typed values. The exception goes on to the closing code.
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        if (FtbNotificationSchedule && FScheduleRecord && FtbNotificationSchedule->UserEditMode() == uemNone)
            FScheduleRecord = nullptr; // the schedule row went back with the rest; the flags still hold
        throw;
    }
}

void TfrmNotification::DoClose(TCloseAction &Action)
{
    // The base class decides first; if it refuses the close, nothing is saved or cancelled.
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        // Saving runs as part of the close and Action is passed along, so that a failed save can
        // still keep the card open.
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // Leaving without OK drops the pending edit in the single mode only. In the other modes it is
    // left to the caller.
    if (FParentData.ViewMode == 0 && FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
}
