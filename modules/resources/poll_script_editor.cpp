/*
 * Edits one equipment polling script together with the set of sources linked to it. The dialog
 * loads the record, gives the source frame its parent id, then passes it the protocol's service
 * class, and that last step makes the frame list the sources with their ticks. On OK the fields
 * and the ticked ids go to one save routine, after which the container row is read again. The
 * parent id has to be set before the service class, because the stored links are fetched just
 * once, during the first list read that gets past the class check.
 */
#include "resources/poll_script_editor.h"

#include "resources/data/poll_script_routines.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The database's connection is preferred; the container's own is the fallback when it has no
// database or the database has no connection.
TbuDBConnection *ConnOf(TbuDataContainer *C)
{
    return C->Database() && C->Database()->DBConnection() ? C->Database()->DBConnection() : C->DBConnection();
}

// A column that does not exist and a column that is null both come back as an empty QVariant, so
// the caller cannot tell them apart. Other values are returned as text, whatever the field's type.
QVariant ValueOrNull(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    return !f || f->IsNull(R) ? QVariant() : QVariant(f->GetAsString(R));
}

// An item's text holds just the source name; its id is kept under this role and is what Refresh,
// SetChecked and CheckedIds compare.
constexpr int kSourceIdRole = Qt::UserRole + 1;

} // namespace

// ---- the sources of a script ----

TframeProtocolScriptsSources::TframeProtocolScriptsSources(QWidget *AParent, TbuDatabase *ADatabase)
    : QWidget(AParent), FDatabase(ADatabase)
{
    setObjectName(QStringLiteral("frProtocolScriptsSources"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    lstSources = new QListWidget(this);
    lstSources->setObjectName(QStringLiteral("lstSources"));
    l->addWidget(lstSources);
    // itemChanged fires for a user's tick, but also for the font, colour and flag changes that
    // Paint makes. FFilling filters those out; without it Paint would call itself endlessly.
    connect(lstSources, &QListWidget::itemChanged, this, [this](QListWidgetItem *) {
        if (!FFilling)
            Paint();
    });
}

// The right is applied to the items by Paint, so rows already listed change at once.
void TframeProtocolScriptsSources::SetCanCheck(bool V)
{
    FCanCheck = V;
    Paint();
}

// The same class is skipped only after the links have been loaded. A first call with an empty
// class equals the initial FServiceClass and still has to reach Refresh.
void TframeProtocolScriptsSources::SetServiceClass(const QString &V)
{
    if (V == FServiceClass && FLinksLoaded)
        return;
    FServiceClass = V;
    Refresh();
}

// Builds the list again and ticks the union of what was ticked on screen and, the first time, what
// the database links. Sources absent from the new list lose their tick, since the set lives only
// during this call: with 61 and 70 ticked and a new list of 61 and 63, only 61 stays ticked.
void TframeProtocolScriptsSources::Refresh()
{
    FFilling = true;
    // Ticks made before a refresh of the same parent stay.
    std::set<qint64> ticked;
    for (int i = 0; i < lstSources->count(); ++i)
        if (lstSources->item(i)->checkState() == Qt::Checked)
            ticked.insert(lstSources->item(i)->data(kSourceIdRole).toLongLong());
    lstSources->clear();
    FFilling = false;
    // Leaving here keeps FLinksLoaded as it was, so a script opened without a class still gets its
    // stored links once a class is chosen.
    if (FNeedServiceClass && FServiceClass.isEmpty())
        return;
    TbuDBConnection *conn = FDatabase->DBConnection();
    // Stored links are read once per frame; reading them again would bring back ticks the user has
    // removed since. A parent id of 0 means there is no script key to look up.
    if (!FLinksLoaded && FParentId != 0)
        for (qint64 id : TPollScriptRoutines::LinkedSources(conn, FParentId))
            ticked.insert(id);
    FLinksLoaded = true;
    const QList<QPair<qint64, QString>> rows = TPollScriptRoutines::Sources(conn, FServiceClass);
    FFilling = true;
    for (const auto &[id, name] : rows) {
        // Passing the list to the constructor appends the item and gives the list ownership. The
        // setters below then emit itemChanged, hence the raised FFilling.
        auto *item = new QListWidgetItem(name, lstSources);
        item->setData(kSourceIdRole, id);
        item->setCheckState(ticked.count(id) ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
    Paint();
}

// Does nothing when ticking is not permitted or the id is not listed. A real change emits
// itemChanged, which repaints the row.
void TframeProtocolScriptsSources::SetChecked(qint64 ASourceId, bool AChecked)
{
    for (int i = 0; i < lstSources->count(); ++i)
        if (lstSources->item(i)->data(kSourceIdRole).toLongLong() == ASourceId && FCanCheck)
            lstSources->item(i)->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

// Ids follow the order of the list; with nothing ticked the result is an empty string.
QString TframeProtocolScriptsSources::CheckedIds() const
{
    QStringList ids;
    for (int i = 0; i < lstSources->count(); ++i)
        if (lstSources->item(i)->checkState() == Qt::Checked)
            ids << QString::number(lstSources->item(i)->data(kSourceIdRole).toLongLong());
    return ids.join(u',');
}

// Shows ticked sources bold in the normal text colour and the others gray. FFilling is lowered
// unconditionally at the end, so a caller that raised it for its own fill must finish that fill
// first, as Refresh does.
void TframeProtocolScriptsSources::Paint()
{
    FFilling = true;
    for (int i = 0; i < lstSources->count(); ++i) {
        QListWidgetItem *item = lstSources->item(i);
        const bool on = item->checkState() == Qt::Checked;
        QFont f = item->font();
        f.setBold(on);
        item->setFont(f);
        item->setForeground(on ? palette().text() : QBrush(Qt::gray));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // Without this flag the check mark is still drawn but a click no longer toggles it.
        if (FCanCheck)
            flags |= Qt::ItemIsUserCheckable;
        item->setFlags(flags);
    }
    FFilling = false;
}

// ---- the script ----

TfrmProtocolScript::TfrmProtocolScript(QWidget *AOwner)
    : TRefEditorForm(AOwner, DataModuleContainer(AOwner, QStringLiteral("protocol_scripts")), {})
{
    Setup();
}

// A null container falls back to the shared protocol_scripts one. With the link flag set, the
// protocol and wire type are read-only, the sources page is hidden and the save is told about the
// link.
TfrmProtocolScript::TfrmProtocolScript(QWidget *AOwner, TbuDataContainer *AContainer, bool AIsLinkedWithProtocolWire)
    : TRefEditorForm(AOwner, AContainer ? AContainer : DataModuleContainer(AOwner, QStringLiteral("protocol_scripts")), {}),
      FIsLinkedWithProtocolWire(AIsLinkedWithProtocolWire)
{
    Setup();
}

void TfrmProtocolScript::Setup()
{
    setObjectName(QStringLiteral("frmProtocolScript"));
    setMinimumSize(680, 420);
    PageControl->setTabText(PageControl->indexOf(tsMain), QStringLiteral("Сценарий"));
    QWidget *body = MainRows()->parentWidget();
    cbProtocol = Make<QComboBox>(body, "cbProtocol");
    cbWireType = Make<QComboBox>(body, "cbWireType");
    edName = Make<QLineEdit>(body, "edName");
    edRunString = Make<QLineEdit>(body, "edRunString");
    edRunOnWireState = Make<QLineEdit>(body, "edRunOnWireState");
    edActionList = Make<QLineEdit>(body, "edActionList");
    edActionScriptUp = Make<QLineEdit>(body, "edActionScriptUp");
    edActionScriptDown = Make<QLineEdit>(body, "edActionScriptDown");
    edActionScriptGet = Make<QLineEdit>(body, "edActionScriptGet");
    edActionScriptSpeed = Make<QLineEdit>(body, "edActionScriptSpeed");
    edActionScriptGetSpeed = Make<QLineEdit>(body, "edActionScriptGetSpeed");
    tsSources = new QWidget(PageControl);
    tsSources->setObjectName(QStringLiteral("tsSources"));
    auto *l = new QVBoxLayout(tsSources);
    frSources = new TframeProtocolScriptsSources(tsSources, FContainer->Database());
    frSources->SetNeedServiceClass(true);
    l->addWidget(frSources);
    PageControl->addTab(tsSources, QStringLiteral("Связь сценария опроса оборудования с источниками"));
    // This signal also fires while values are being loaded; cbProtocolChange ignores it until
    // AfterLoad has set FLoaded.
    connect(cbProtocol, &QComboBox::currentIndexChanged, this, Guarded([this](int) { cbProtocolChange(); }));
}

void TfrmProtocolScript::BindFields()
{
    QFormLayout *rows = MainRows();
    // The two combo boxes bind to the fields with a $ prefix, while PostByOwnMeans reads protocol
    // and wire_type without it.
    const std::pair<const char *, QWidget *> binds[] = {
        {"$protocol", cbProtocol},
        {"$wire_type", cbWireType},
        {"name", edName},
        {"run_string", edRunString},
        {"run_on_wire_state", edRunOnWireState},
        {"action_list", edActionList},
        {"action_script_up", edActionScriptUp},
        {"action_script_down", edActionScriptDown},
        {"action_script_get", edActionScriptGet},
        {"action_script_speed", edActionScriptSpeed},
        {"action_script_get_speed", edActionScriptGetSpeed}};
    for (const auto &[field, control] : binds)
        BindRow(rows, QString::fromLatin1(field), control);
    // The cast is unchecked and holds only while $protocol is bound to a combo box. The wrapper is
    // kept because cbProtocolChange takes the chosen protocol's record from it.
    FwrProtocol = static_cast<TComboBoxWrapper *>(FWrappers->WrapperByField(QStringLiteral("$protocol")));
    if (FIsLinkedWithProtocolWire)
        for (const char *f : {"$protocol", "$wire_type"})
            if (TDataWrapper *w = FWrappers->WrapperByField(QString::fromLatin1(f)))
                w->SetIsReadOnly(true);
}

// The tab's visibility, set in AfterLoad, is the single switch for both loading the source list
// and sending the links with the save.
bool TfrmProtocolScript::SourcesShown() const
{
    return PageControl->isTabVisible(PageControl->indexOf(tsSources));
}

void TfrmProtocolScript::AfterLoad()
{
    // The commands of a script are run by the poller: only who may edit the scripts saves one.
    btnOk->setEnabled(TbvxPermissions::Allow(FContainer, avEdit, QString(), true));
    const bool shown = !FIsLinkedWithProtocolWire
                       && TbvxPermissions::Allow(QStringLiteral("protocol_scripts_sources"), avView, QString(), true);
    PageControl->setTabVisible(PageControl->indexOf(tsSources), shown);
    if (shown) {
        TbuField *key = FContainer->FieldByName(u"protocol_script_id");
        if (IsInserting() && key->IsNull(FRecord)) {
            // The key now, so that links can refer to it before the first save.
            key->SetAsInt64(FRecord, TPollScriptRoutines::NextScriptId(ConnOf(FContainer)));
        }
        // Set before cbProtocolChange below, which triggers the first list read and with it the
        // only read of the stored links.
        frSources->SetParentId(key->IsNull(FRecord) ? 0 : key->GetAsInt64(FRecord));
        frSources->SetCanCheck(TbvxPermissions::Allow(QStringLiteral("protocol_scripts_sources"), avNew, QString(), true));
    }
    // Has to come before the call below, which would otherwise return at once and leave the source
    // list empty.
    FLoaded = true;
    cbProtocolChange();
    edName->setFocus();
}

void TfrmProtocolScript::cbProtocolChange()
{
    // Loading the values changes the protocol too; the list waits for its parent id.
    if (!FLoaded)
        return;
    QString serviceClass;
    // With no protocol chosen, or no protocols container, the class stays empty, and the frame
    // then shows an empty list because it was told it needs a class.
    if (TbuRecord r = FwrProtocol ? FwrProtocol->CurrentRec() : nullptr)
        if (TbuDataContainer *protocols = FContainer->Database()->FindContainer(QStringLiteral("protocols")))
            serviceClass = protocols->FieldByName(u"service_class")->GetAsString(r);
    if (SourcesShown())
        frSources->SetServiceClass(serviceClass);
}

// Collects the record into a TProtocolScript, saves it through the routine and reads the row back,
// instead of posting through the container.
bool TfrmProtocolScript::PostByOwnMeans()
{
    TbuDBConnection *conn = ConnOf(FContainer);
    TbuField *key = FContainer->FieldByName(u"protocol_script_id");
    TProtocolScript script;
    script.Id = key->IsNull(FRecord) ? QVariant() : QVariant(key->GetAsInt64(FRecord));
    // Pairs each column with the struct member it fills, so a new script field needs a line here
    // as well as one in BindFields.
    const std::pair<const char *, QVariant TProtocolScript::*> fields[] = {
        {"protocol", &TProtocolScript::Protocol},
        {"wire_type", &TProtocolScript::WireType},
        {"name", &TProtocolScript::Name},
        {"run_string", &TProtocolScript::RunString},
        {"run_on_wire_state", &TProtocolScript::RunOnWireState},
        {"action_list", &TProtocolScript::ActionList},
        {"action_script_up", &TProtocolScript::ActionScriptUp},
        {"action_script_down", &TProtocolScript::ActionScriptDown},
        {"action_script_get", &TProtocolScript::ActionScriptGet},
        {"action_script_speed", &TProtocolScript::ActionScriptSpeed},
        {"action_script_get_speed", &TProtocolScript::ActionScriptGetSpeed}};
    for (const auto &[f, member] : fields)
        script.*member = ValueOrNull(FContainer, FRecord, f);
    // Links travel only when the page shows them; an empty text unlinks every source.
    script.SourceIds = SourcesShown() ? QVariant(frSources->CheckedIds()) : QVariant();
    BeginWait();
    // The destructor ends the wait state on every way out, including an exception thrown by Save.
    struct TEnd
    {
        ~TEnd() { EndWait(); }
    } endWait;
    // A protocol resource's script goes with the resource's own transaction. On a failure the
    // dialog stays open with what was typed.
    const qint64 id = TPollScriptRoutines::Save(conn, script, FIsLinkedWithProtocolWire);
    // Memory follows the database: the edit ends and the row is read again.
    FContainer->UserCancel();
    FContainer->SQLCheckUp(true, true);
    // The old record pointer is dropped before the search, which uses the id Save returned, since
    // the key read above may have been null.
    FRecord = nullptr;
    FContainer->Locate(key, id, FRecord);
    return true;
}

// Only the dialog is registered; the source frame is created directly in Setup.
void RegisterPollScriptEditor()
{
    TbvxClassRegistry::Register<TfrmProtocolScript>();
}
