/*
 * Runs the grid frame of a single reference: adding, copying, editing, viewing and deleting its
 * rows. Each writing action first looks for a registered writer; without one it opens an edit on
 * the container, offers the record to a custom form or a special handler, and falls back to the
 * general record editor. Rules for three particular references sit in their own classes, which set
 * Handled when they take over. Writers and rule hooks are process-wide and filled from outside.
 * ShowReference opens the frame in its own window.
 */
#include "references/reference_frame.h"


#include "base/db_connection.h"
#include "base/xml_document.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/codepage.h"
#include "ui/auto_edit.h"
#include "ui/class_registry.h"
#include "ui/ui_texts.h"

#include <QHash>
#include <QKeySequence>

// Returns the one shared set by reference, so callers install hooks by assigning to its members. A
// hook may be empty, and the code here tests each one before calling it.
TReferenceRuleHooks &ReferenceRuleHooks()
{
    static TReferenceRuleHooks hooks;
    return hooks;
}

namespace {

// The class named on the reference element wins over the one on the general form element. The
// result is empty when neither names a class or the container has no metadata node.
QString FormClassName(TbuDataContainer *AContainer)
{
    TbuXMLNode *node = AContainer ? AContainer->DOMNode() : nullptr;
    if (!node)
        return QString();
    QString name;
    if (TbuXMLNode *ref = node->FindElement("view:reference-form", false))
        name = FromAnsi(ref->AttrByName("formclass", QByteArray()));
    if (name.isEmpty())
        if (TbuXMLNode *form = node->FindElement("view:form", false))
            name = FromAnsi(form->AttrByName("formclass", QByteArray()));
    return name;
}

bool NamedIs(TbuDataContainer *AContainer, const char *AName)
{
    return AContainer && AContainer->Name().compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

// Does not accept a null container, so callers test that first, as the NamedIs check does ahead of
// it.
bool HasFields(TbuDataContainer *AContainer, std::initializer_list<const char *> Names)
{
    for (const char *n : Names)
        if (!AContainer->FindField(QString::fromLatin1(n)))
            return false;
    return true;
}

// A missing field, a missing row and a NULL value all count as false, so callers need not test for
// them.
bool FieldIsTrue(TbuField *AField, TbuRecord ARecord)
{
    return AField && ARecord && !AField->IsNull(ARecord) && AField->GetAsInteger(ARecord) != 0;
}

QWidget *AsWidget(QObject *AOwner) { return qobject_cast<QWidget *>(AOwner); }

// Keys are container names in lower case; registration and lookup both convert, which makes the
// match independent of case.
QHash<QString, TReferenceWriter> &Writers()
{
    static QHash<QString, TReferenceWriter> w;
    return w;
}

// A null Record means the window opens without looking for a particular row.
struct TShowReferenceData
{
    TbuDataContainer *Container;
    TbuRecord Record;
};

} // namespace

// ---------------------------------------------------------------- writers

void RegisterReferenceWriter(const QString &AContainer, const TReferenceWriter &AWriter)
{
    // An empty writer takes the registration back.
    if (!AWriter.Edit && !AWriter.Delete)
        Writers().remove(AContainer.toLower());
    else
        Writers().insert(AContainer.toLower(), AWriter);
}

// The pointer leads into the shared hash, so a later registration or removal can invalidate it.
// Callers look it up afresh for each action.
const TReferenceWriter *FindReferenceWriter(const TbuDataContainer *AContainer)
{
    if (!AContainer)
        return nullptr;
    auto it = Writers().constFind(AContainer->Name().toLower());
    return it == Writers().constEnd() ? nullptr : &it.value();
}

// ---------------------------------------------------------------- the frame

TframeReference::TframeReference(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameReference"));
    acRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    // New and new-as-copy share one handler, which tells them apart by the action it receives.
    acNew->OnExecute = [this](TbvxAction *A) { acNewExecute(A); };
    acNewAsCopy->OnExecute = [this](TbvxAction *A) { acNewExecute(A); };
    acEdit->OnExecute = [this](TbvxAction *) { acEditExecute(); };
    acView->OnExecute = [this](TbvxAction *) { acViewExecute(); };
    acDelete->OnExecute = [this](TbvxAction *) { acDeleteExecute(); };
}

void TframeReference::DoInit()
{
    // Runs ahead of the inherited initialisation so that the section name already carries the
    // container's name there, keeping the settings of different references apart.
    swDataFrameInit();
    TswDataFrameWrapper::DoInit();
    // The verbs show on the toolbar; Allow decides whether each is enabled.
    AllowActions({acNew, acNewAsCopy, acView, acEdit, acDelete, acRefresh}, true);
}

void TframeReference::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    // Loading can happen more than once in a frame's life. Without the flag each load would wrap
    // the handler around the previous one and lengthen the chain.
    if (FMaskHooked)
        return;
    FMaskHooked = true;
    // Passwords are never shown in the grid, whatever the container holds.
    TVirtualStringTree *tree = vstData;
    auto previous = tree->OnGetText;
    tree->OnGetText = [this, previous](PVirtualNode N, TColumnIndex Col, TVSTTextType TT, QString &S) {
        // The earlier handler fills in the text first, and the mask then replaces it; the other
        // order would let the real value overwrite the mask. An empty value stays empty, so an
        // unset password can still be told from a set one.
        if (previous)
            previous(N, Col, TT, S);
        TbuField *f = Wrapper() ? Wrapper()->GetDataField(Col) : nullptr;
        if (f && f->Name().compare(QLatin1String("passwd"), Qt::CaseInsensitive) == 0 && !S.isEmpty())
            S = QStringLiteral("********");
    };
}

void TframeReference::swDataFrameInit()
{
    SetCanRefresh(Container() != nullptr);
    if (Container())
        SetWrapperSectionNameSuffix(QStringLiteral("\\") + Container()->Name());
}

// Marks the SQL containers of the database as stale, reloads this one, and only then lets the
// inherited refresh show the result. Without a database only the frame's own container is
// reloaded.
void TframeReference::DoRefresh()
{
    // Lookup containers are reloaded too: every SQL container of the database is stale now.
    if (TbuDataContainer *c = Container()) {
        if (TbuDatabase *db = c->Database())
            for (int i = 0; i < db->Count(); ++i)
                if (TbuDataContainer *x = db->Items(i); x && x->IsSQLContainer())
                    x->Invalidate(cieUnknown, 0, 0);
        c->SQLCheckUp(true, true);
    }
    TswDataFrameWrapper::DoRefresh();
}

// The flags can only narrow what the base class permits: with CanEdit true but the inherited
// answer false the result is still false. Verbs without a flag of their own keep the inherited
// answer.
bool TframeReference::Allow(TAllowVerb Verb)
{
    const bool inherited = TswDataFrameWrapper::Allow(Verb);
    if (!inherited)
        return false;
    switch (Verb) {
    case avNew:
        return CanInsert;
    case avEdit:
        return CanEdit;
    case avDelete:
        return CanDelete;
    default:
        return inherited;
    }
}

// Tries the editors in order: a form set on the frame, a form class named by metadata, then the
// two special handlers. If none takes the record, Handled keeps the caller's false and the caller
// opens the general editor. Both output arguments must therefore be set to false beforehand.
void TframeReference::EditRecordByForm(TbuRecord ARecord, bool &Handled, bool &Confirmed)
{
    std::unique_ptr<TBaseForm> form;
    if (EditFormClass)
        form = EditFormClass(this);
    else if (FindRecordEditorClass(Container())) // raises naming an unregistered class
        form = TbvxClassRegistry::CreateAs<TBaseForm>(FormClassName(Container()), this);
    if (form) {
        Handled = true;
        Confirmed = form->ShowModal() == mrOk;
        return;
    }
    TVoperFeaturesEdit::CheckEdit(this, Container(), ARecord, Handled, Confirmed);
    if (!Handled)
        TServiceTypesWireTypesEdit::CheckEdit(this, Container(), ARecord, Handled, Confirmed);
}

// The zone group handler gets the first chance. For other references two confirmations are needed,
// OK and then Yes, before the row is deleted and committed.
void TframeReference::DeleteRecordHook(TbuRecord ARecord, bool &Handled, bool &Deleted)
{
    TZoneGroupsEdit::CheckDelete(this, Container(), ARecord, Handled, Deleted);
    if (Handled)
        return;
    // Set before the questions, so a user who declines is reported as handled but not deleted.
    Handled = true;
    Deleted = false;
    if (MsgConfirm(this, swQueryDeleteRecord, MB_OKCANCEL) != IDOK)
        return;
    if (MsgConfirm(this, swQueryAbsolutely, MB_YESNOCANCEL) != IDYES)
        return;
    Container()->UserDelete(ARecord, sqoCommit);
    Deleted = true;
}

// An AId of 0 asks the writer for a new record. The writer returns the id of what it saved, and 0
// means nothing was written, so there is no refresh.
void TframeReference::WriteByWriter(const TReferenceWriter &W, qint64 AId)
{
    TbuDataContainer *c = Container();
    const qint64 id = W.Edit ? W.Edit(this, c, AId) : 0;
    if (id == 0)
        return;
    DoRefresh();
    // The refresh may replace the records, so the saved row is found again by its key value, not
    // by an old pointer. If the key field or record set is missing the loop ends at once and the
    // current row is left alone.
    TbuField *key = c->FindField(W.KeyField);
    TbuRecordSet *rs = c->Records();
    for (int i = 0; key && rs && i < rs->RecordCount(); ++i)
        if (key->GetAsInt64(rs->At(i)) == id) {
            SetCurrentRecord(rs->At(i));
            break;
        }
}

void TframeReference::acNewExecute(TbvxAction *Sender)
{
    TbuDataContainer *c = Container();
    if (!c || !CanNew())
        return;
    // A writer takes over completely. This comes before UserInsert so that no insert is left open
    // on the container.
    if (const TReferenceWriter *w = FindReferenceWriter(c)) {
        WriteByWriter(*w, 0);
        return;
    }
    // Remembered before the insert starts, since this is the row to copy from and the new record
    // may become the current one.
    TbuRecord current = CurrentRecord();
    TbuRecord rec = c->UserInsert();
    bool confirmed = false;
    try {
        // With no current row, new-as-copy behaves as a plain insert.
        if (Sender == acNewAsCopy && current) {
            c->CopyRecordFrom(rec, current, false);
            c->SetUserOrigRecord(current);
        }
        bool handled = false;
        EditRecordByForm(rec, handled, confirmed);
        if (!handled)
            confirmed = ShowRecordEditor(this, c, sqoCommit);
        if (!confirmed)
            c->UserCancel();
    } catch (...) {
        c->UserCancel();
        throw;
    }
    // A form whose first save failed starts a new insert: only a record the container holds is
    // made current.
    if (confirmed) {
        TbuRecordSet *rs = c->Records();
        // Compares the pointer with the records present and does not read through it, so a record
        // that is gone is simply not found.
        for (int i = 0; rs && i < rs->RecordCount(); ++i)
            if (rs->At(i) == rec) {
                SetCurrentRecord(rec);
                break;
            }
    }
}

void TframeReference::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord current = CurrentRecord();
    // The class name is needed because the frame's own CanEdit is a flag that hides the inherited
    // method. The method is asked about this particular row.
    if (!c || !current || !TswDataFrame::CanEdit(current))
        return;
    if (const TReferenceWriter *w = FindReferenceWriter(c)) {
        // Without the writer's key field there is no id to pass on, and the action ends without
        // falling back to the ordinary editor.
        if (TbuField *key = c->FindField(w->KeyField))
            WriteByWriter(*w, key->GetAsInt64(current));
        return;
    }
    // Begins an edit that ends in a save by the editor or in UserCancel, both on a refusal and on
    // an exception.
    c->UserEdit(current);
    bool confirmed = false;
    try {
        bool handled = false;
        EditRecordByForm(current, handled, confirmed);
        if (!handled)
            confirmed = ShowRecordEditor(this, c, sqoCommit);
        if (!confirmed)
            c->UserCancel();
    } catch (...) {
        c->UserCancel();
        throw;
    }
    vstData->viewport()->update();
}

void TframeReference::acViewExecute()
{
    TbuRecord current = CurrentRecord();
    if (Container() && current)
        ShowRecordReadOnly(this, Container(), current);
}

void TframeReference::acDeleteExecute()
{
    TbuRecord current = CurrentRecord();
    if (!Container() || !current || !TswDataFrame::CanDelete(current))
        return;
    // Taken while the row still exists, because its neighbour cannot be worked out after the
    // deletion. The writer path does not use it, since its refresh may replace the records.
    TbuRecord next = Wrapper() ? Wrapper()->GetNearestRecord() : nullptr;
    if (const TReferenceWriter *w = FindReferenceWriter(Container())) {
        TbuField *key = Container()->FindField(w->KeyField);
        if (key && w->Delete && w->Delete(this, Container(), key->GetAsInt64(current)))
            DoRefresh();
        return;
    }
    bool handled = false, deleted = false;
    DeleteRecordHook(current, handled, deleted);
    if (deleted && next)
        SetCurrentRecord(next);
}

// ---------------------------------------------------------------- special references

bool TVoperFeaturesEdit::AcceptFeature(TbuDataContainer *AFeatures, TbuRecord ARecord)
{
    TbuField *company = AFeatures->FindField(u"company_info_id");
    TbuField *value = AFeatures->FieldByName(u"value");
    return FieldIsTrue(AFeatures->FieldByName(u"is_shared"), ARecord)
           && value->GetAsString(ARecord) == QLatin1String("1")
           && (!company || company->IsNull(ARecord) || company->GetAsInt64(ARecord) == 0);
}

void TVoperFeaturesEdit::CheckEdit(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord, bool &Handled,
                                   bool &Result)
{
    // Each early return here leaves Handled as it was, so the caller goes on to its other editors.
    if (!NamedIs(AContainer, "voper_features") || !AContainer->FindField(u"client_side_feature"))
        return;
    TbuDataContainer *features = AContainer->Database()->FindContainer(QStringLiteral("client_side_features"));
    if (!features || !HasFields(features, {"is_shared", "value"}))
        return;
    Handled = true;
    Result = ShowRecordEditor(AsWidget(AOwner), AContainer, sqoCommit, [features](TbuRecord R, bool &Accept) {
        // The filter may be asked about rows of other containers too. Only a record found among
        // the features is judged; for others Accept keeps its incoming value.
        TbuRecordSet *rs = features->Records();
        for (int i = 0; rs && i < rs->RecordCount(); ++i)
            if (rs->At(i) == R) {
                Accept = AcceptFeature(features, R);
                return;
            }
    });
}

void TServiceTypesWireTypesEdit::CheckEdit(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord,
                                           bool &Handled, bool &Result)
{
    if (!NamedIs(AContainer, "service_types_wire_types")
        || !HasFields(AContainer, {"is_enabled", "service_type_id", "wire_type"}))
        return;
    Handled = true;
    TbuField *enabled = AContainer->FieldByName(u"is_enabled");
    // ARecord is the row that receives the saved values: the new record, or the edited row,
    // which keeps its old values until the post.
    const bool wasEnabled = AContainer->UserEditMode() == uemEdit && FieldIsTrue(enabled, ARecord);
    Result = ShowRecordEditor(AsWidget(AOwner), AContainer, sqoCommit);
    // The offer is made only when the row goes from disabled to enabled: 0 to 1 asks, 1 to 1 does
    // not, and a new row saved as enabled does. A cancelled edit or an absent hook ends here too.
    if (!Result || wasEnabled || !FieldIsTrue(enabled, ARecord) || !ReferenceRuleHooks().CreateServiceWiresLinks)
        return;
    if (MsgConfirm(AOwner, QStringLiteral("Создать автоматически связи между услугами и ресурсами по данной записи "
                                          "справочника?"),
                   MB_OKCANCEL)
        != IDOK)
        return;
    ReferenceRuleHooks().CreateServiceWiresLinks(AContainer->Database()->DBConnection(),
                                                 AContainer->FieldByName(u"service_type_id")->GetAsInt64(ARecord),
                                                 AContainer->FieldByName(u"wire_type")->GetAsString(ARecord));
}

void TZoneGroupsEdit::CheckDelete(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool &Handled,
                                  bool &Result)
{
    if (!NamedIs(AContainer, "zone_groups"))
        return;
    // Claims the deletion before asking, so a refusal is final and the general confirmations do
    // not follow.
    Handled = true;
    Result = false;
    if (!ConfirmDeleteName(AOwner, QStringLiteral("схему зон")))
        return;
    // Without the hook the count is 0 and the second question is left out. With 3 zones the user
    // is told the number and has to agree again before the group is deleted.
    const auto &zones = ReferenceRuleHooks().ZoneCount;
    const qint64 count =
        zones ? zones(AContainer->Database()->DBConnection(), AContainer->FieldByName(u"zone_group_id")->GetAsInt64(ARecord))
              : 0;
    if (count > 0
        && MsgConfirm(AOwner,
                      QStringLiteral("Схема \"%1\" содержит зоны: %2 шт.\r\n\r\nУдалить зоны?")
                          .arg(AContainer->FieldByName(u"name")->GetAsString(ARecord))
                          .arg(count),
                      MB_OKCANCEL)
               != IDOK)
        return;
    AContainer->UserDelete(ARecord, sqoCommit);
    Result = true;
}

// ---------------------------------------------------------------- own window

QPointer<TswDataForm> ShowReference(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    // Stays on this function's stack, so the callback may use it only while ShowFramer is running.
    TShowReferenceData data{AContainer, ARecord};
    auto callback = [](TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *d = static_cast<TShowReferenceData *>(ExtraData);
        auto *frame = qobject_cast<TframeReference *>(Sender);
        if (!frame)
            return;
        switch (Operation) {
        case fcboCompare:
            // An open window matches by container. If a row was asked for, the matching frame
            // moves to it here.
            Accept = frame->Container() == d->Container;
            if (Accept && d->Record)
                frame->Locate(d->Record);
            break;
        case fcboPreInit:
            // Set up without the browser's list: there is no row of flags to read, so the frame
            // starts writable with all three verbs on, and Allow still applies the inherited
            // limits.
            frame->SetRegName(d->Container->Name());
            frame->SetContainer(d->Container);
            frame->SetReadOnly(false);
            frame->CanInsert = frame->CanEdit = frame->CanDelete = true;
            frame->SetCanRefresh(true);
            d->Container->SQLCheckUp(true, false);
            break;
        case fcboAfterOpen:
            // A new frame can look for the row only once it is open, so this is a separate step
            // from the pre-init above.
            if (d->Record)
                frame->Locate(d->Record);
            break;
        default:
            break;
        }
    };
    return ShowFramer(AOwner, TswDataFrameClass::Of<TframeReference>(), dtStatus, doAppWindow, {}, callback, &data)
        .Form;
}

