// The houses of a street or city (see the header).
#include "ui/houses_frame.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "session/session.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/auto_edit.h"
#include "ui/record_viewer.h"
#include "ui/ui_texts.h"

#include <QToolBar>

namespace {

// Walks from the container through its chain of sources, so a clone under another name still
// counts as its source: a clone of "streets" is found at the second step. A nil container gives
// false.
bool HoldsRowsOf(TbuDataContainer *C, const QString &AName)
{
    for (; C; C = C->SourceContainer())
        if (C->Name() == AName)
            return true;
    return false;
}

// The index as the start of a LIKE pattern whose own wildcards match themselves (the binds'
// escape character is chr(1)).
QString ZipPattern(const QString &AZip)
{
    // "19_" becomes 19, chr(1), _, %, so the underscore matches just itself and the added percent
    // sign matches any ending. The escape character is escaped too, or one in the input would
    // change the meaning of the character after it.
    QString p;
    for (QChar c : AZip) {
        if (c == u'%' || c == u'_' || c == QChar(1))
            p += QChar(1);
        p += c;
    }
    return p + u'%';
}

// The house being inserted or edited, committed only under the owner's options.
bool DefaultEditor(QWidget *AOwner, TbuDataContainer *C, TSQLQueryOptions AOptions)
{
    return ShowRecordEditor(AOwner, C, AOptions);
}

} // namespace

TframeHouses::TframeHouses(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameHouses"));
    SetToolsVisibleOnCreate(true);
    // The parent is looked up when an editor opens, not here, so a parent given to the frame later
    // is the one used.
    ShowEditor = [this](TbuDataContainer *C, TSQLQueryOptions O) {
        return DefaultEditor(qobject_cast<QWidget *>(parent()), C, O);
    };
}

void TframeHouses::DoInit()
{
    // A container set before Init is kept. Otherwise the frame works on a clone, because DoRefresh
    // selects by this frame's own condition and empties the container when that fails.
    if (!Container()) {
        TbuDataContainer *houses = CurrentDatabase()->GetContainer(QStringLiteral("houses"));
        // A schema without the table leaves the container ignored and the list empty.
        houses->SQLCheckIgnored();
        SetContainerAsClone(houses, QString(), QStringLiteral("_frame"));
    }
    TswDataFrameWrapper::DoInit();
    AllowActions({acNew, acNewAsCopy, acView, acEdit, acDelete, acRefresh}, true, false);
    // With several rows selected only deleting is allowed by these two calls; the other actions
    // work on the one current record.
    AllowActions({acDelete}, true, true);
    SetMultiSelect(true);
    SetDefaultAction(acView);
    acNew->setText(QStringLiteral("Создать"));
    acNewAsCopy->setText(QStringLiteral("Создать как копию"));
    acView->setText(QStringLiteral("Просмотреть"));
    acEdit->setText(QStringLiteral("Редактировать"));
    acDelete->setText(QStringLiteral("Удалить"));
    // The handlers below undo their pending edit and rethrow, so their exceptions arrive in
    // GuardedCall.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acNewAsCopy->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewAsCopyExecute(); }); };
    acView->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acViewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
}

void TframeHouses::DoLoadState()
{
    // The base goes first, so the toolbar ends up visible whatever the loaded state did to it.
    TswDataFrameWrapper::DoLoadState();
    if (tbData)
        tbData->setVisible(true);
}

// Container and record are kept as a pair: if either is nil, both become nil. The pointers are
// only borrowed and must stay valid while set, and the list changes at the next refresh, not here.
void TframeHouses::SetParentObject(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    FParentContainer = ARecord ? AContainer : nullptr;
    FParentRecord = AContainer ? ARecord : nullptr;
}

bool TframeHouses::ParentIsStreets() const
{
    // Whatever does not come from "streets" is treated as a city by the callers.
    return HoldsRowsOf(FParentContainer, QStringLiteral("streets"));
}

QString TframeHouses::ZipCode()
{
    if (TbuRecord r = Container() ? CurrentRecord() : nullptr)
        return Container()->FieldByName(u"zip_code")->AsString(r);
    return FZipCode;
}

// Building the text also refills the container's bind variables, so the text belongs with the
// binds of the same call. Container() must not be nil here; DoRefresh tests it first.
QString TframeHouses::WhereText() const
{
    TbuDataContainer *c = Container();
    c->ClearBindVars();
    if (!FParentContainer || !FParentRecord)
        return QString();
    QStringList where;
    const bool streets = ParentIsStreets();
    const QString key = streets ? QStringLiteral("street_id") : QStringLiteral("city_id");
    // The key has the same name in the parent and in the houses. A street with street_id 7 and the
    // filter index 1900 give the condition street_id = 7 and zip_code like 1900%.
    const QVariant id = FParentContainer->FieldByName(key)->AsVariant(FParentRecord);
    where << c->BindValue(c->FieldByName(key), bcoEq, streets ? QStringLiteral("h_street_id") : QStringLiteral("h_city_id"),
                          id);
    if (!FZipCode.isEmpty())
        where << c->BindValue(c->FieldByName(u"zip_code"), bcoLike, QStringLiteral("h_zip_code"), ZipPattern(FZipCode));
    return where.join(QStringLiteral(" and "));
}

void TframeHouses::DoRefresh()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    try {
        c->SQLCheckUp(false, true, WhereText());
    } catch (...) {
        // Rows of the former parent must not stay listed under the new one when the select fails.
        c->Clear();
        throw;
    }
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
    TswDataFrameWrapper::DoRefresh();
}

void TframeHouses::acNewUpdate(TbvxAction *A)
{
    // A new house takes its street or city from the parent, so without one there is nothing to
    // attach it to.
    A->setEnabled(Container() && Allow(avNew) && FParentContainer && FParentRecord);
}

void TframeHouses::ApplyParentDefaults(TbuRecord ARecord)
{
    if (!FParentContainer || !FParentRecord)
        return;
    TbuDataContainer *c = Container();
    const QString key = ParentIsStreets() ? QStringLiteral("street_id") : QStringLiteral("city_id");
    c->FieldByName(key)->SetAsVariant(ARecord, FParentContainer->FieldByName(key)->AsVariant(FParentRecord));
    // The parent's container may lack some of these codes, and those are skipped; the houses are
    // expected to have all three.
    for (const QString &name : {QStringLiteral("kladr_code"), QStringLiteral("okato_code"), QStringLiteral("zip_code")})
        if (TbuField *f = FParentContainer->FindField(name))
            c->FieldByName(name)->SetAsVariant(ARecord, f->AsVariant(FParentRecord));
}

void TframeHouses::acNewExecute()
{
    TbuDataContainer *c = Container();
    // UserInsert opens an edit that has to be closed on every way out: by the editor's post, or by
    // UserCancel when the editor raises or returns with the edit still open.
    TbuRecord r = c->UserInsert();
    bool posted = false;
    try {
        ApplyParentDefaults(r);
        posted = ShowEditor(c, FSQLOptions);
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (c->UserEditMode() != uemNone)
        c->UserCancel();
    if (posted) {
        SetCurrentRecord(r);
        c->SQLReselectRecord(r, {});
        if (Wrapper())
            Wrapper()->MakeNodes();
        SetCurrentRecord(r);
    }
}

void TframeHouses::acNewAsCopyExecute()
{
    TbuDataContainer *c = Container();
    // Read before UserInsert, so the new record cannot be taken for its own source.
    TbuRecord source = CurrentRecord();
    if (!source)
        return;
    TbuRecord r = c->UserInsert();
    bool posted = false;
    try {
        c->CopyRecordFrom(r, source, false);
        // Runs after the copy, so the parent's key and codes replace those of the source house.
        // Without a parent the copied values stay.
        ApplyParentDefaults(r);
        posted = ShowEditor(c, FSQLOptions);
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (c->UserEditMode() != uemNone)
        c->UserCancel();
    if (posted) {
        c->SQLReselectRecord(r, {});
        // The new record needs its node in the grid before it can be made current.
        if (Wrapper())
            Wrapper()->MakeNodes();
        SetCurrentRecord(r);
    }
}

void TframeHouses::acEditExecute()
{
    TbuDataContainer *c = Container();
    TbuRecord cur = CurrentRecord();
    if (!cur)
        return;
    c->UserEdit(cur);
    bool posted = false;
    try {
        posted = ShowEditor(c, FSQLOptions);
    } catch (...) {
        if (c->UserEditMode() != uemNone)
            c->UserCancel();
        throw;
    }
    if (c->UserEditMode() != uemNone)
        c->UserCancel();
    // The record already has its node, so rereading its values is enough and the nodes are not
    // rebuilt.
    if (posted)
        c->SQLReselectRecord(cur, {});
}

void TframeHouses::acViewExecute()
{
    if (TbuRecord cur = CurrentRecord())
        ShowRecordReadOnly(qobject_cast<QWidget *>(parent()), Container(), cur);
}

void TframeHouses::Commit()
{
    // Without sqoCommit the changes stay pending in the owner's transaction.
    if (FSQLOptions.testFlag(sqoCommit))
        Container()->DBConnection()->Commit();
}

void TframeHouses::acDeleteExecute()
{
    std::vector<TbuRecord> selected = SelectedRecords();
    if (selected.empty())
        return;
    if (!ConfirmDeleteName(this, QStringLiteral("выделенные записи")))
        return;
    TbuDataContainer *c = Container();
    TbuDBConnection *conn = c->DBConnection();
    // All or none, also inside the owner's transaction, which this must not end.
    const bool own = FSQLOptions.testFlag(sqoCommit);
    // The savepoint marks where this delete began, so a failure can be undone without losing the
    // owner's earlier work.
    if (!own)
        conn->Execute(QStringLiteral("savepoint houses_delete"), QVariantList{}, {});
    int count = 0;
    try {
        TswContainerBuffer buffer(c);
        QList<TbuRecord> list;
        for (TbuRecord r : selected)
            list << r;
        // The rows are only marked here; ApplyBatch carries out the deletes together.
        buffer.MarkRecordFromSourceContainerToDelete(list);
        count = int(list.size());
        buffer.ApplyBatch(true, false);
        if (own)
            Commit();
        else
            conn->Execute(QStringLiteral("release savepoint houses_delete"), QVariantList{}, {});
    } catch (...) {
        // An own transaction is rolled back whole, the owner's just to the savepoint, which leaves
        // it open.
        if (own)
            conn->Rollback();
        else
            conn->Execute(QStringLiteral("rollback to savepoint houses_delete"), QVariantList{}, {});
        // The nodes are rebuilt after a failure too, so the grid shows what the container holds
        // now.
        if (Wrapper())
            Wrapper()->MakeNodes();
        throw;
    }
    if (Wrapper())
        Wrapper()->MakeNodes();
    MsgInfo(this, QStringLiteral("Удалено %1 %2.").arg(count).arg(QStringLiteral("строк")));
}
