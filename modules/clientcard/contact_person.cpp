// Contact persons (see the header).
#include "clientcard/contact_person.h"

#include "clientcard/contracts_list_routines.h"
#include "clientcard/notes_frame.h"
#include "clientcard/staff_picker.h"
#include "clientcard/web_users.h"
#include "clientcard/data/people_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/entity_params.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/cell_editing.h"
#include "ui/class_registry.h"
#include "ui/data_wrappers.h"
#include "ui/field_conditions.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Lists the contact persons of a client, edits one in a dialog and offers an editable grid of
// temporary persons. The list puts its container into insert or edit mode and then opens the
// dialog, which works on the pending record. On mrOk the dialog posts that record and saves its
// parameters; the list cancels an edit that is still open and reloads. List and dialog share the
// courier-list test and the permission check, and database changes run inside a TPeopleWork that
// must be committed. The temporary grid adds records straight to its container, without the
// dialog.
const QString kContainer = QStringLiteral("contact_persons");
const QString kCourier = QStringLiteral("courierlist");

// Context narrows the question to a part of the entity; the courier mark is asked about this way,
// by its field name.
bool AllowCP(TAllowVerb Verb, const QString &Context = QString())
{
    return TbvxPermissions::Allow(kContainer, Verb, Context, true);
}

bool IsCourier(TbuDataContainer *C, TbuRecord R)
{
    TbuField *f = C->FieldByName(kCourier);
    // A missing record and an empty mark both count as not on the courier list. The field is
    // looked up before this test, so the container must exist.
    return R && !f->IsNull(R) && f->AsBool(R);
}

QString DeleteQuestion(const QString &What)
{
    return QStringLiteral("Вы действительно хотите удалить %1?").arg(What);
}

} // namespace

// ======================================================================== the list

TframeClientPersons::TframeClientPersons(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClientPersons"));
    // Held as a function so it can be replaced. The dialog's constructor reads the pending record,
    // so the container must be in insert or edit mode before this is called.
    ShowEditor = [this](TbuDataContainer *C, bool InHost) {
        TfrmContactPerson f(this, C, InHost);
        // The list has its own delete action, so the dialog opened from it goes without the
        // button.
        f.btnDelete->setVisible(false);
        return f.ShowModal();
    };
}

void TframeClientPersons::Preload(qint64 AClientId)
{
    // Just stores the choice; the records are read by DoRefresh. This mode filters by client
    // alone.
    FMode = cpmByClient;
    FClientID = AClientId;
}

void TframeClientPersons::DoInit()
{
    // A container given beforehand is kept; the shared one is looked up only when there is none.
    if (!Container())
        SetContainer(CurrentDatabase()->FindContainer(kContainer));
    if (TbuDataContainer *c = Container()) {
        static const QStringList shown = {u"shortname"_qs, u"lnk_tp_name"_qs, u"$contact_type"_qs, u"department"_qs,
                                          u"stuff"_qs, u"duty"_qs, u"sendspam"_qs, u"courierlist"_qs, u"remark"_qs,
                                          u"contract_name"_qs, u"service_group_name"_qs};
        // Sets both ways: a field missing from the list is hidden even if it was visible before,
        // which covers the keys.
        for (int i = 0; i < c->Fields()->Count(); ++i)
            c->Fields()->At(i)->SetVisible(shown.contains(c->Fields()->At(i)->Name()));
        c->FieldByName(u"shortname"_qs)->SetWidth(30);
    }
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acEdit, acDelete, acRefresh}, true, false);
    // Assigned after the base class has run, so these handlers are the ones that stay. GuardedCall
    // wraps them because the editor and the database calls may throw.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
}

void TframeClientPersons::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    tbData->setVisible(!ReadOnly());
    // Loading may happen more than once, and without the flag another copy of the rule would be
    // added to the wrapper each time.
    if (Wrapper() && !FFormatAdded) {
        FFormatAdded = true;
        // Persons of the courier list are blue.
        TbuDataContainer *c = Container();
        TFieldConditionalFormatting *f = Wrapper()->Formattings()->AddPrivate();
        f->SetFieldName(kCourier);
        // The container pointer is captured by value, so the rule stays tied to the container
        // present at the first load.
        f->OnCompare = [c](TFieldCondition *, TbuRecord R, bool &Result) { Result = IsCourier(c, R); };
        // TColor keeps blue in the high byte and red in the low one, the reverse of the usual RGB
        // notation.
        f->SetFontColor(TColor(0xFF0000)); // clBlue
    }
}

void TframeClientPersons::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    // Without a client the list is emptied; no query is run, so persons of other clients cannot
    // appear.
    if (FClientID <= 0) {
        c->Clear();
    } else {
        // Old bind variables are dropped before new ones are made, so the values match the
        // conditions built below.
        c->ClearBindVars();
        QString where = c->BindEqual(c->FieldByName(u"client_id"_qs), QVariant(FClientID));
        // The modes nest: by service group there are three conditions (client, contract, group),
        // by contract two, and by client one. The client's list therefore includes persons
        // attached to its contracts.
        if (FMode == cpmByContract || FMode == cpmByServiceGroup)
            where += u" and "_qs + c->BindEqual(c->FieldByName(u"contract_id"_qs), QVariant(FContractId));
        if (FMode == cpmByServiceGroup)
            where += u" and "_qs + c->BindEqual(c->FieldByName(u"service_group_id"_qs), QVariant(FServiceGroupId));
        c->SQLCheckUp(true, true, where);
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

bool TframeClientPersons::CourierAllowed(TbuRecord ARecord)
{
    // Persons off the courier list pass at once; for the others the right to edit the mark
    // decides.
    return !IsCourier(Container(), ARecord) || AllowCP(avEdit, kCourier);
}

bool TframeClientPersons::CanEdit(TbuRecord ARecord)
{
    return TswDataFrameWrapper::CanEdit(ARecord) && CourierAllowed(ARecord);
}

bool TframeClientPersons::CanDelete(TbuRecord ARecord)
{
    // Deleting a courier-list person asks for the right to edit the mark, on top of the usual
    // right to delete.
    return TswDataFrameWrapper::CanDelete(ARecord) && CourierAllowed(ARecord);
}

void TframeClientPersons::acNewExecute()
{
    // The owner gets a chance to supply a client, for instance one that had no id yet. The id is
    // tested again afterwards because the handler may leave it unset.
    if (FClientID < 1 && FOnGetClientId)
        FOnGetClientId(this);
    if (FClientID < 1) {
        QApplication::beep();
        return;
    }
    TbuDataContainer *c = Container();
    TbuRecord r = c->UserInsert();
    try {
        // The defaults go into the record before the dialog opens, so it shows them. Contract and
        // group follow the same modes as in DoRefresh, which lets the new person match the list's
        // own filter.
        c->FieldByName(u"client_id"_qs)->SetAsVariant(r, FClientID);
        if (FMode == cpmByContract || FMode == cpmByServiceGroup)
            c->FieldByName(u"contract_id"_qs)->SetAsVariant(r, FContractId);
        if (FMode == cpmByServiceGroup)
            c->FieldByName(u"service_group_id"_qs)->SetAsVariant(r, FServiceGroupId);
        c->FieldByName(u"begin_dt"_qs)->SetAsVariant(r, QDate::currentDate());
        c->FieldByName(u"sendspam"_qs)->SetAsBool(r, false);
        c->FieldByName(kCourier)->SetAsBool(r, false);
        const int result = ShowEditor(c, FInHostTransaction);
        // After a successful save the container has left insert mode; in other cases the pending
        // record is dropped here, also when a replaced ShowEditor did not do it.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        if (result != mrOk)
            return;
    } catch (...) {
        // The error path cancels too, else the container would stay in insert mode after the
        // exception.
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    Refresh();
}

void TframeClientPersons::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    // Checked here again and not just through the action's state, so a courier-list person cannot
    // be opened without the right.
    if (!cur || !CanEdit(cur))
        return;
    // Must come before the editor: its constructor takes the mode, the edited copy and the
    // original record from the container.
    c->UserEdit(cur);
    int result = mrCancel;
    try {
        result = ShowEditor(c, FInHostTransaction);
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    // mrAbort means that the person was deleted from within the dialog, which changes the list as
    // much as a save does.
    if (result == mrOk || result == mrAbort)
        Refresh();
}

void TframeClientPersons::acDeleteExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur || !CanDelete(cur))
        return;
    if (ConfirmationDlg(this, DeleteQuestion(u"контактное лицо"_qs), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    {
        // The container's own connection is preferred, with the current one as fallback. The block
        // ends the work before Refresh reads the list, and Commit is not reached if the deletion
        // throws.
        TPeopleWork work(c->DBConnection() ? c->DBConnection() : CurrentDBConnection(), FInHostTransaction,
                         "bvx_contact_person");
        c->UserDelete(cur, {});
        work.Commit();
    }
    Refresh();
}

// ======================================================================== the editor

TfrmContactPerson::TfrmContactPerson(QWidget *AOwner, TbuDataContainer *AContainer, bool AInHostTransaction)
    : TswDataFormDialogPC(AOwner), FContainer(AContainer), FInHost(AInHostTransaction)
{
    setObjectName(QStringLiteral("frmContactPerson"));
    const QString caption = FContainer->FormCaption();
    // A caption equal to the container's name tells the user nothing, so it is treated like an
    // empty one.
    setWindowTitle(caption.isEmpty() || caption == FContainer->Name() ? u"Контактное лицо"_qs : caption);
    // The caller has already started an insert or an edit. FRecord is the copy being changed,
    // while FEditSource is the stored row and stays null for a new person; the deletion code
    // relies on that.
    FRecord = FContainer->UserNewRecord();
    FInserting = FContainer->UserEditMode() == uemInsert;
    FEditSource = FInserting ? nullptr : FContainer->UserOrigRecord();
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    BuildUi();
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    // Runs after BuildUi because the controls must exist. The contact type is not in the list:
    // showEvent and SaveData move it between the combo box and the record themselves.
    FWrappers->AutoCreateWrappers(tsMain, u"last;first;second;department;stuff;duty;sendspam;courierlist;remark;begin_dt;end_dt"_qs);
    FillContactTypes();
    // These are the general rights; showEvent can only narrow them for a courier-list person.
    btnOk->setEnabled(AllowCP(avEdit));
    btnDelete->setEnabled(AllowCP(avDelete));
    chkCourierList->setEnabled(AllowCP(avEdit, kCourier));
}

TfrmContactPerson::~TfrmContactPerson() = default;

void TfrmContactPerson::BuildUi()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // The cast is unchecked, so the main page must have a vertical box as its layout.
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    // Builds one label and edit pair and moves row on once. The label gets only an object name
    // here, no text.
    auto edit = [&](const char *name, const char *label) {
        auto *l = new QLabel(tsMain);
        l->setObjectName(QString::fromLatin1(label));
        auto *e = new QLineEdit(tsMain);
        e->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1, 1, 3);
        return e;
    };
    edLast = edit("edLast", "lblLast");
    edFirst = edit("edFirst", "lblFirst");
    edSecond = edit("edSecond", "lblSecond");
    lblContactType = new QLabel(u"Тип контакта:"_qs, tsMain);
    lblContactType->setObjectName(u"lblContactType"_qs);
    cbContactType = new QComboBox(tsMain);
    cbContactType->setObjectName(u"cbContactType"_qs);
    lblContactType->setBuddy(cbContactType);
    grid->addWidget(lblContactType, row, 0);
    grid->addWidget(cbContactType, row++, 1, 1, 3);
    edDepartment = edit("edDepartment", "lblDepartment");
    edStuff = edit("edStuff", "lblStuff");
    edDuty = edit("edDuty", "lblDuty");
    chkSendspam = new QCheckBox(tsMain);
    chkSendspam->setObjectName(u"chkSendspam"_qs);
    chkCourierList = new QCheckBox(tsMain);
    chkCourierList->setObjectName(u"chkCourierList"_qs);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(chkSendspam);
        h->addWidget(chkCourierList);
        h->addStretch(1);
        grid->addLayout(h, row++, 1, 1, 3);
    }
    auto *lblRemark = new QLabel(tsMain);
    lblRemark->setObjectName(u"lblRemark"_qs);
    memRemark = new QPlainTextEdit(tsMain);
    memRemark->setObjectName(u"memRemark"_qs);
    memRemark->setMinimumHeight(60);
    grid->addWidget(lblRemark, row, 0, Qt::AlignTop);
    grid->addWidget(memRemark, row++, 1, 1, 3);
    // row has already moved past the remark: its row is 8 and row is now 9, so row - 1 gives the
    // spare height to the remark.
    grid->setRowStretch(row - 1, 1);
    auto *lblPeriod = new QLabel(u"Период действия"_qs, tsMain);
    lblPeriod->setObjectName(u"lblPeriod"_qs);
    grid->addWidget(lblPeriod, row, 0);
    {
        auto *h = new QHBoxLayout;
        auto *lblBegin = new QLabel(u"с:"_qs, tsMain);
        lblBegin->setObjectName(u"lblBeginDt"_qs);
        edBeginDt = new QDateEdit(tsMain);
        edBeginDt->setObjectName(u"edBeginDt"_qs);
        edBeginDt->setCalendarPopup(true);
        auto *lblEnd = new QLabel(u"по:"_qs, tsMain);
        lblEnd->setObjectName(u"lblEndDt"_qs);
        edEndDt = new QDateEdit(tsMain);
        edEndDt->setObjectName(u"edEndDt"_qs);
        edEndDt->setCalendarPopup(true);
        h->addWidget(lblBegin);
        h->addWidget(edBeginDt, 1);
        h->addWidget(lblEnd);
        h->addWidget(edEndDt, 1);
        grid->addLayout(h, row++, 1, 1, 3);
    }
    grid->setColumnStretch(1, 1);
    // activated fires for a choice made by the user and not for setCurrentIndex, so showing the
    // stored type does not overwrite the person's edStuff text.
    connect(cbContactType, &QComboBox::activated, this, [this] { GuardedCall([this] { cbContactTypeChange(); }); });

    btnDelete = new QPushButton(u"Удалить"_qs, pnlBottom);
    btnDelete->setObjectName(u"btnDelete"_qs);
    // The extra button sits at the left end of the buttons' row.
    if (auto *v = qobject_cast<QBoxLayout *>(pnlBottom->layout()))
        for (int i = 0; i < v->count(); ++i)
            if (auto *row = qobject_cast<QBoxLayout *>(v->itemAt(i)->layout())) {
                row->insertWidget(0, btnDelete);
                break;
            }
    connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnDeleteClick(); }); });

    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(u"tsEntityParams"_qs);
    // addTab returns the index of the new page, which is hidden at once; the notes page below also
    // starts hidden and showEvent decides about it.
    PageControl->setTabVisible(PageControl->addTab(tsEntityParams, u"Доп. параметры"_qs), false);
    tsNotes = new QWidget(PageControl);
    tsNotes->setObjectName(u"tsNotes"_qs);
    new QVBoxLayout(tsNotes);
    PageControl->addTab(tsNotes, u"Заметки"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsNotes), false);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { GuardedCall([this] { PageControlChange(); }); });
    resize(520, 560);
}

void TfrmContactPerson::FillContactTypes()
{
    cbContactType->clear();
    // The blank first item carries no value, which reads back as 0 and stands for no type.
    cbContactType->addItem(QString(), QVariant());
    FPositions.clear();
    TbuDBConnection *db = FContainer->DBConnection() ? FContainer->DBConnection() : CurrentDBConnection();
    for (const TContactTypeRow &t : TContactPersonRoutines::ContactTypes(db)) {
        // Stored as qlonglong because showEvent searches with the same type; the position texts go
        // into a separate map under the same id.
        cbContactType->addItem(t.Name, QVariant::fromValue<qlonglong>(t.Id));
        FPositions.insert(t.Id, t.Position);
    }
}

void TfrmContactPerson::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShown)
        return;
    // Set first, so showing the dialog again neither repeats the title suffix nor creates the
    // frames twice.
    FShown = true;
    GuardedCall([this] {
        TbuField *sg = FContainer->FieldByName(u"service_group_id"_qs);
        TbuField *contract = FContainer->FieldByName(u"contract_id"_qs);
        // The group is tested before the contract because a group's person carries a contract id
        // as well, as acNewExecute shows.
        if (!sg->IsNull(FRecord) && sg->AsInt64(FRecord) != 0)
            setWindowTitle(windowTitle() + u" группы услуг"_qs);
        else if (!contract->IsNull(FRecord) && contract->AsInt64(FRecord) != 0)
            setWindowTitle(windowTitle() + u" договора"_qs);
        if (FInserting)
            btnDelete->setVisible(false);
        if (IsCourier(FContainer, FRecord)) {
            // A courier-list person is changed only by those who may change the courier mark.
            btnOk->setEnabled(btnOk->isEnabled() && chkCourierList->isEnabled());
            btnDelete->setEnabled(btnDelete->isEnabled() && chkCourierList->isEnabled());
        }
        FWrappers->LoadValues(FRecord);
        TbuField *type = FContainer->FieldByName(u"contact_type_id"_qs);
        const int at = type->IsNull(FRecord) ? 0
                                             : cbContactType->findData(QVariant::fromValue<qlonglong>(type->AsInt64(FRecord)));
        // A type that is missing from the list gives -1 from findData; the blank item 0 is shown
        // then.
        cbContactType->setCurrentIndex(qMax(0, at));
        // A new person has no id yet, and 0 stands for that when the parameters are loaded.
        const qint64 personId = FContainer->FieldByName(u"person_id"_qs)->IsNull(FRecord)
                                    ? 0
                                    : FContainer->FieldByName(u"person_id"_qs)->AsInt64(FRecord);
        FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
        // A courier-list person's parameters stay as they are for those who may not change the mark.
        if (IsCourier(FContainer, FRecord) && !chkCourierList->isEnabled())
            TEntityParamsEditor::ForceReadOnly(FEntityParams);
        TEntityParamsEditor::Load(FEntityParams, personId);
        // Notes are attached by person id, so a person that has not been saved gets no notes page.
        const bool notes = !FInserting && TbvxPermissions::Allow(u"notes"_qs, avView, QString(), true);
        PageControl->setTabVisible(PageControl->indexOf(tsNotes), notes);
        if (notes) {
            // Only created and addressed here. PageControlChange opens it when the page is first
            // visited, so a dialog closed without looking at the notes does not load them.
            frameNotes = new TframeNotes(this);
            TswDataFrame::PlaceOn(frameNotes, tsNotes);
            frameNotes->FObjectType = u"CONTACT_PERSONS"_qs;
            frameNotes->FObjectPK = FContainer->FieldByName(u"person_id"_qs)->AsInt64(FRecord);
        }
        if (!FInserting)
            FHistory = CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), true);
        PageControl->setCurrentWidget(tsMain);
        // The caller may name a parameter to start on; otherwise the cursor goes to the last name.
        if (!ContactParamName.isEmpty() && FEntityParams) {
            PageControl->setCurrentWidget(tsEntityParams);
            TEntityParamsEditor::LocateParam(FEntityParams, ContactParamName);
        } else if (edLast->isEnabled()) {
            edLast->setFocus();
        }
    });
}

void TfrmContactPerson::PageControlChange()
{
    if (PageControl->currentWidget() != tsNotes || !frameNotes || FNotesOpened)
        return;
    // Set before the calls, so a failed opening is not tried again on the next visit and DoClose
    // still closes the frame.
    FNotesOpened = true;
    frameNotes->Init();
    frameNotes->Open();
    frameNotes->Refresh();
}

void TfrmContactPerson::cbContactTypeChange()
{
    // For an existing person, text already in edStuff wins over the type's position; one made of
    // spaces counts as empty. For a new person the choice replaces what is there.
    if (!FInserting && !edStuff->text().trimmed().isEmpty())
        return;
    const qint64 id = cbContactType->currentData().toLongLong();
    // The blank type and types without a position leave the text as it is.
    if (id != 0 && !FPositions.value(id).isEmpty())
        edStuff->setText(FPositions.value(id));
}

void TfrmContactPerson::btnDeleteClick()
{
    if (ConfirmationDlg(this, DeleteQuestion(u"контактное лицо"_qs), {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // A new person has no stored row, so there is nothing to delete in the database and the dialog
    // just closes.
    if (FEditSource) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            const qint64 id = FContainer->FieldByName(u"person_id"_qs)->AsInt64(FEditSource);
            TbuDBConnection *db = FContainer->DBConnection() ? FContainer->DBConnection() : CurrentDBConnection();
            TPeopleWork work(db, FInHost, "bvx_contact_person");
            TContactPersonRoutines::Delete(db, id);
            work.Commit();
        } catch (...) {
            // Override cursors stack up, so both ways out of the block have to take this one off.
            // On an error the modal result below is not set.
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    // This result makes DoClose skip the saving and take the row out of the container.
    SetModalResult(mrAbort);
}

void TfrmContactPerson::SaveData()
{
    FWrappers->SaveValues(FRecord, true);
    TbuField *type = FContainer->FieldByName(u"contact_type_id"_qs);
    // Id 0, the blank item, is written as null and not as a number.
    if (const qint64 id = cbContactType->currentData().toLongLong())
        type->SetAsVariant(FRecord, id);
    else
        type->SetNull(FRecord);
    try {
        // Checked before the work begins, so bad parameters stop the save while nothing has been
        // written. The user is taken to the page with the error before it is passed on.
        TEntityParamsEditor::Check(FEntityParams);
    } catch (...) {
        PageControl->setCurrentWidget(tsEntityParams);
        throw;
    }
    TbuDBConnection *db = FContainer->DBConnection() ? FContainer->DBConnection() : CurrentDBConnection();
    TPeopleWork work(db, FInHost, "bvx_contact_person");
    // The record returned by the post, and not FRecord, goes on to the parameters: a new person's
    // id has to come from the saved row.
    TbuRecord posted = FContainer->UserPost(sqoReselect);
    // The person's contacts go with the person: one commit (or the host's) covers both.
    TEntityParamsEditor::Save(FEntityParams, posted, false);
    work.Commit();
}

void TfrmContactPerson::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        // A failed save returns early, which leaves the pending edit and the notes frame in place.
        if (!SaveOnClose([this] { SaveData(); }, Action))
            return;
    } else if (ModalResult() == mrAbort) {
        // Deleted by the editor's own button: the row leaves the list with the pending edit.
        TbuRecord gone = FEditSource;
        // The pending edit is ended first, because it still refers to the row that is removed
        // next.
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        // Takes the row out of memory; the database deletion was done in btnDeleteClick. For a new
        // person there is no row.
        if (gone)
            FContainer->DeleteRecord(gone);
    } else if (FContainer->UserEditMode() != uemNone) {
        FContainer->UserCancel();
    }
    // The frame may exist without having been opened; it is closed only if its page was visited.
    if (frameNotes && FNotesOpened) {
        frameNotes->Close();
        frameNotes->Done();
    }
}

// ======================================================================== the temporary list

namespace {

std::unique_ptr<TbuDataContainer> MakeTempPersons()
{
    // Made without a database and under the name DoInit searches for, so either container can
    // serve the grid.
    auto c = std::make_unique<TbuDataContainer>(nullptr, QStringLiteral("_contact_persons"));
    c->SetOptions(c->Options() | tfuLocal);
    c->SetCaption(u"Контактные лица|Контактное лицо"_qs);
    c->CreateField(u"person_id"_qs, fkData, ftuInt64, TbuFieldOptions(ffuPrimaryKey) | ffuNotVisible);
    c->CreateField(u"client_id"_qs, fkData, ftuInt64, ffuNotVisible);
    c->CreateField(u"contact_type_id"_qs, fkData, ftuInt64, ffuNotVisible);
    c->CreateField(u"$contact_type"_qs, fkData, ftuWideString, ffuNotVisible)->SetCaption(u"Тип контакта"_qs);
    const std::pair<const char *, const char *> shown[] = {{"stuff", "Должность"}, {"phone", "Телефон"},
                                                           {"mob_phone", "Мобильный"}, {"fax", "Факс"},
                                                           {"e_mail", "E-mail"}, {"last", "Фамилия"},
                                                           {"first", "Имя"}, {"second", "Отчество"}};
    // The names are plain Latin, while the captions are Cyrillic text in narrow literals and need
    // decoding from UTF-8.
    for (const auto &[name, caption] : shown)
        c->CreateField(QString::fromLatin1(name), fkData, ftuWideString)->SetCaption(QString::fromUtf8(caption));
    return c;
}

} // namespace

TframeContactPersonsTemp::TframeContactPersonsTemp(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameContactPersonsTemp"));
    SetUseTools(false);
    // Replaces the kind of wrapper created for the grid with an editable one; DoInit casts to this
    // type to name the editable columns.
    WrapperClass = [](QWidget *AForm, TVirtualStringTree *ATree, const QString &Id) -> std::unique_ptr<TswVSTWrapper> {
        auto w = std::make_unique<TGridVSTEditWrapper>(AForm, ATree, Id);
        w->SetAutoEdit(true);
        return w;
    };
}

void TframeContactPersonsTemp::DoInit()
{
    if (!Container()) {
        // A container known to the database is shared and stays there; otherwise the frame makes
        // one and owns it. The database itself may be absent.
        if (TbuDataContainer *c = CurrentDatabase() ? CurrentDatabase()->FindContainer(u"_contact_persons"_qs) : nullptr)
            SetContainer(c);
        else
            SetOwnContainer(MakeTempPersons());
    }
    // The columns of the grid, in their order; the rest stays out of sight.
    if (TbuDataContainer *c = Container()) {
        // These names must also exist in the container, and the editable list below repeats them:
        // a column added in one place belongs in both.
        const QStringList shown = u"stuff;phone;mob_phone;fax;e_mail;last;first;second"_qs.split(u';');
        for (int i = 0; i < c->Fields()->Count(); ++i)
            c->Fields()->At(i)->SetVisible(shown.contains(c->Fields()->At(i)->Name()));
    }
    TswDataFrameWrapper::DoInit();
    tbData->setVisible(false);
    if (auto *w = dynamic_cast<TGridVSTEditWrapper *>(Wrapper()))
        w->SetEditingFields(u"stuff;phone;mob_phone;fax;e_mail;last;first;second"_qs);
    // With the toolbar hidden as well, the grid offers no commands of its own, just editing in the
    // cells.
    vstData->setContextMenuPolicy(Qt::NoContextMenu);
}

void TframeContactPersonsTemp::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

TbuRecord TframeContactPersonsTemp::AddPerson()
{
    TbuDataContainer *c = Container();
    TbuRecord r = c->CreateRecord();
    // The next id is one above the highest present. With ids 2 and 5 it goes 1, 3, 6, so the new
    // person gets 6; an empty list gives 1. Gaps are not filled.
    qint64 next = 1;
    for (int i = 0; i < c->Records()->Count(); ++i)
        next = qMax(next, c->FieldByName(u"person_id"_qs)->AsInt64(c->Records()->At(i)) + 1);
    c->FieldByName(u"person_id"_qs)->SetAsVariant(r, next);
    // Added after the id is set, because person_id is the primary key. The container keeps the
    // record; the caller gets it to fill in.
    c->AddRecord(r);
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    return r;
}

// Ties class names to types so that frames can be created by name. It has to run before the
// registry is asked for one of them, and a renamed class needs its string kept in step with those
// who look it up.
void RegisterPeopleClasses()
{
    TbvxClassRegistry::Register<TframeClientPersons>(QStringLiteral("TframeClientPersons"));
    TbvxClassRegistry::Register<TframeContactPersonsTemp>(QStringLiteral("TframeContactPersonsTemp"));
    TbvxClassRegistry::Register<TframeWWWUsers>(QStringLiteral("TframeWWWUsers"));
    TbvxClassRegistry::Register<TframeSelectPersonal>(QStringLiteral("TframeSelectPersonal"));
}
