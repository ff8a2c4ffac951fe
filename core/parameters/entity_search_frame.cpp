/*
 * Extends the client entity selection frame into a search: radio buttons pick which of five kinds
 * to look for, and a side panel filters by additional parameters. Picking a kind goes through
 * SetClientEntity, which resets the base query, the type list and the panel's visible kinds. Panel
 * values reach the query through BuildParamsAndWhere, which runs on a panel change, on a change of
 * kind, on applying a saved filter and again before a refresh. The panel is initialised lazily,
 * and FPanelOpened guards the code that reads its values. FilterString and ApplyParamsText are a
 * pair: one writes the panel's values as text, the other reads that text back.
 */
#include "parameters/entity_search_frame.h"

#include "parameters/custom_params.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/actions.h"
#include "ui/application.h"
#include "ui/cell_editing.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using E = TSelectClientEntity;

// The position in this array is the shared index for the captions, type containers, radio buttons
// and editor slots, so reordering it means reordering the parallel arrays too. For example,
// sceServices is at 3, which gives "Услуги", "service_types" and rbKinds[3].
const E kSearchKinds[5] = {E::sceClients, E::sceClientContracts, E::sceServiceGroups, E::sceServices,
                           E::sceClientWires};
const char *const kKindCaptions[5] = {"Клиенты", "Договоры", "Группы услуг", "Услуги", "Ресурсы"};
const char *const kTypeContainers[5] = {"client_types", "contract_types", "service_group_types", "service_types",
                                        "wire_types"};

// Three nested levels of the saved text: between parameters, between a parameter's id and its
// value, and between the chosen names inside one value. Changing a character makes filters already
// stored with it unreadable to ApplyParamsText.
const QChar kItemSep(0xFEFB), kValueSep(0xFEFC), kNameSep(0xFEF8);

// Returns -1 for a kind that can't be searched for, so callers must test the result before
// indexing.
int SearchIndex(E K)
{
    for (int I = 0; I < 5; ++I)
        if (kSearchKinds[I] == K)
            return I;
    return -1;
}

// The key of a chosen record as the panel keeps it: the value of a value list, else the id.
TbuField *ListKey(TbuDataContainer *C, bool ValueList)
{
    if (!C)
        return nullptr;
    if (ValueList)
        return C->FindField(u"value");
    // Only the first primary key field is used; a container without a primary key gives null.
    return C->PKFields().Count() > 0 ? C->PKFields()[0] : nullptr;
}

} // namespace

TframeSearchClientEntity::TframeSearchClientEntity(QObject *AOwner) : TframeSelectClientEntity(AOwner)
{
    setObjectName(QStringLiteral("fraSearchClientEntity"));
    gbWhat = new QGroupBox(QStringLiteral("Что нужно найти:"), pnlFilter);
    gbWhat->setObjectName(QStringLiteral("gbWhat"));
    auto *W = new QVBoxLayout(gbWhat);
    auto *Group = new QButtonGroup(gbWhat);
    for (int I = 0; I < 5; ++I) {
        rbKinds[I] = new QRadioButton(QString::fromUtf8(kKindCaptions[I]), gbWhat);
        rbKinds[I]->setObjectName(QStringLiteral("rbKind%1").arg(I + 1));
        Group->addButton(rbKinds[I], I + 1);
        W->addWidget(rbKinds[I]);
        connect(rbKinds[I], &QRadioButton::clicked, this,
                [this, I] { GuardedCall([this, I] { SetClientEntity(kSearchKinds[I]); }); });
    }
    W->addStretch(1);
    // With any other layout type the cast gives null and the group simply stays out of a row.
    if (auto *Row = qobject_cast<QHBoxLayout *>(pnlFilter->layout()))
        Row->insertWidget(0, gbWhat);

    acParamsFilter = new TbvxAction(QStringLiteral("acParamsFilter"), QStringLiteral("Фильтр по доп. параметрам"), this);
    acParamsFilter->setToolTip(QStringLiteral("Фильтр по доп. параметрам"));
    acParamsFilter->SetAutoCheck(true);
    acParamsFilter->SetChecked(false);
    acParamsFilter->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acParamsFilterExecute(); }); };
    if (tbData)
        tbData->addAction(acParamsFilter);

    // The tree and the panel share the place of the tree.
    auto *L = static_cast<QVBoxLayout *>(layout());
    // The position has to be read before removeWidget, since indexOf returns -1 for a widget that
    // has left the layout.
    const int At = L->indexOf(vstData);
    splParamsFilter = new QSplitter(Qt::Horizontal, this);
    splParamsFilter->setObjectName(QStringLiteral("splParamsFilter"));
    L->removeWidget(vstData);
    splParamsFilter->addWidget(vstData);
    frameCustomParamsFilter1 = new TframeCustomParamsFilter(this);
    frameCustomParamsFilter1->setObjectName(QStringLiteral("frameCustomParamsFilter1"));
    splParamsFilter->addWidget(frameCustomParamsFilter1);
    // The tree takes the extra width when the window grows, and the panel keeps its own.
    splParamsFilter->setStretchFactor(0, 1);
    frameCustomParamsFilter1->hide();
    L->insertWidget(At < 0 ? 1 : At, splParamsFilter, 1);
    // Conditions are rebuilt even when auto refresh is off, so the query already matches the panel
    // at the next manual refresh.
    frameCustomParamsFilter1->OnChange = [this](TframeCustomParamsFilter *) {
        BuildParamsAndWhere();
        RefreshIfAutoRefresh();
    };

    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };

    SetCheckType(scectNone);
    // The handlers already installed are copied before being replaced, and each lambda holds its
    // own copy, so the base behaviour still runs inside the new handler.
    const auto BaseInit = OnInit, BaseLoad = OnLoadData, BaseLoadState = OnLoadState, BaseSaveState = OnSaveState;
    const auto BaseRefresh = OnRefresh;
    OnInit = [this, BaseInit](TswDataFrame *F) {
        // The search setup comes before the base init, so the default kind is already chosen when
        // the base handler runs. The load and state handlers below go the other way, base first,
        // so that their settings are applied last.
        swSearchInit();
        if (BaseInit)
            BaseInit(F);
    };
    OnLoadData = [this, BaseLoad](TswDataFrame *F) {
        if (BaseLoad)
            BaseLoad(F);
        swSearchLoadData();
    };
    OnLoadState = [this, BaseLoadState](TswDataFrame *F) {
        if (BaseLoadState)
            BaseLoadState(F);
        swSearchLoadState();
    };
    OnSaveState = [this, BaseSaveState](TswDataFrame *F) {
        if (BaseSaveState)
            BaseSaveState(F);
        swSearchSaveState();
    };
    OnRefresh = [this, BaseRefresh](TswDataFrame *F) {
        // A cell still being edited is closed first, so that BuildParamsAndWhere reads the panel
        // after the edit has ended.
        if (FPanelOpened)
            if (auto *W = dynamic_cast<TGridVSTEditWrapper *>(frameCustomParamsFilter1->Wrapper()))
                W->Tree()->EndEditNode();
        BuildParamsAndWhere();
        if (BaseRefresh)
            BaseRefresh(F);
    };
}

TframeSearchClientEntity::~TframeSearchClientEntity()
{
    // The panel is finished and freed here, while the frame that drives it still exists.
    if (frameCustomParamsFilter1) {
        // Close and Done pair with the Open and Init made in ParamsFilter, so they are skipped if
        // the panel was never opened.
        if (FPanelOpened) {
            frameCustomParamsFilter1->Close();
            frameCustomParamsFilter1->Done();
        }
        delete frameCustomParamsFilter1;
        frameCustomParamsFilter1 = nullptr;
    }
}

// The table is static and therefore shared by every frame: an editor set once through the returned
// reference serves them all. A kind outside the five gets a spare entry that is emptied on each
// call, so nothing written to it survives to the next one.
TframeSearchClientEntity::TEntityEditor &TframeSearchClientEntity::EntityEditor(E Kind)
{
    static std::array<TEntityEditor, 5> Editors;
    static TEntityEditor None;
    const int I = SearchIndex(Kind);
    if (I < 0) {
        None = {};
        return None;
    }
    return Editors[I];
}

// Result rows can be of different kinds, so the kind is found by matching the row's entity letter
// against the searchable ones. AKind and AId are written only when the result is true.
bool TframeSearchClientEntity::EntityOf(TbuRecord ARecord, E &AKind, qint64 &AId)
{
    TbuDataContainer *C = Container();
    if (!ARecord || !C)
        return false;
    const QString Letter = C->FieldByName(u"entity")->AsString(ARecord);
    for (E K : kSearchKinds)
        if (Letter == QString(QLatin1Char(EntityInfo(K).Letter))) {
            AKind = K;
            AId = C->FieldByName(u"id")->AsInt64(ARecord);
            return true;
        }
    return false;
}

bool TframeSearchClientEntity::CanEdit(TbuRecord ARecord)
{
    E Kind;
    qint64 Id = 0;
    if (ReadOnly() || !EntityOf(ARecord, Kind, Id))
        return false;
    const TEntityEditor &Ed = EntityEditor(Kind);
    // AllowEdit is optional: without it, having an Edit function is enough.
    return Ed.Edit && (!Ed.AllowEdit || Ed.AllowEdit(Id));
}

void TframeSearchClientEntity::acEditExecute()
{
    E Kind;
    qint64 Id = 0;
    if (!CanEdit(CurrentRecord()) || !EntityOf(CurrentRecord(), Kind, Id))
        return;
    // The list is reloaded only when the editor returns true.
    if (EntityEditor(Kind).Edit(this, Id))
        Refresh();
}

void TframeSearchClientEntity::swSearchInit()
{
    SetMultiSelect(false);
    AllowAction(acEdit, true);
    SetClientEntity(E::sceServices);
}

void TframeSearchClientEntity::swSearchLoadData()
{
    pnlBottom->setVisible(false);
    btnSelection->setVisible(false);
    chbAutoTriStateTracking->setVisible(false);
    if (Wrapper())
        Wrapper()->SetCheckType(ctNone);
}

void TframeSearchClientEntity::swSearchLoadState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SectionName();
    const int Size = Cfg->ReadInteger(S, QStringLiteral("splParamsFilter.ControlSize"), 200);
    if (Cfg->ReadBoolean(S, QStringLiteral("ParamsFilter"), false)) {
        acParamsFilter->SetChecked(true);
        acParamsFilterExecute();
    }
    // Before the splitter has a width, 800 is assumed. With a stored size of 200 that gives 600
    // and 200; at a width of 250 the tree's share would be 50 and is raised to 100.
    const int Total = splParamsFilter->width() > 0 ? splParamsFilter->width() : 800;
    splParamsFilter->setSizes({std::max(100, Total - Size), Size});
}

void TframeSearchClientEntity::swSearchSaveState()
{
    TGlobalConfig *Cfg = GlobalConfig();
    if (!Cfg)
        return;
    const QString S = SectionName();
    Cfg->WriteBoolean(S, QStringLiteral("ParamsFilter"), acParamsFilter->isChecked(), false);
    const QList<int> Sizes = splParamsFilter->sizes();
    // QSplitter reports 0 for a hidden widget, so saving with the panel hidden keeps the width
    // stored earlier.
    if (Sizes.size() == 2 && Sizes[1] > 0)
        Cfg->WriteInteger(S, QStringLiteral("splParamsFilter.ControlSize"), Sizes[1], 200);
}

// The first call initialises and opens the panel; later calls just return it. Init has to precede
// Open, and the visible kinds are set between them.
TframeCustomParamsFilter *TframeSearchClientEntity::ParamsFilter()
{
    if (!FPanelOpened) {
        FPanelOpened = true;
        frameCustomParamsFilter1->Init();
        frameCustomParamsFilter1->SetVisibleEntities(Query().VisibleEntities & ~EntityBit(E::sceClientGroups));
        frameCustomParamsFilter1->Open();
    }
    return frameCustomParamsFilter1;
}

void TframeSearchClientEntity::acParamsFilterExecute()
{
    const bool On = acParamsFilter->isChecked();
    if (On)
        ParamsFilter();
    frameCustomParamsFilter1->setVisible(On);
}

void TframeSearchClientEntity::SetClientEntity(E V)
{
    const int I = SearchIndex(V);
    if (I < 0)
        return;
    // Only the kind changes; the service class and accounting type are passed back as they were.
    PreInit(V, Query().ServiceClass, Query().AccountingType);
    TbuDatabase *Db = ParamsDatabase();
    TbuDataContainer *Types = Db ? Db->FindContainer(QString::fromLatin1(kTypeContainers[I])) : nullptr;
    // A missing or ignored type container results in null, meaning no type records for this kind.
    SetTypeRecords(Types && !Types->IsIgnored() ? Types->Records() : nullptr);
    rbKinds[I]->setChecked(true);
    BuildNameFilterMenu();
    RefreshFramerCaption();
    // The panel offers the kinds from clients to the target (no services above resources).
    TSelectClientEntities Kinds = VisibleEntitiesFor(V) & ~EntityBit(E::sceClientGroups);
    if (V == E::sceClientWires)
        Kinds &= ~EntityBit(E::sceServices);
    frameCustomParamsFilter1->SetVisibleEntities(Kinds);
    BuildParamsAndWhere();
    // Before the first load, as when called from swSearchInit, the choice is only recorded and no
    // refresh is asked for.
    if (DataLoaded())
        RefreshIfAutoRefresh();
}

QString TframeSearchClientEntity::GetCaption()
{
    return QStringLiteral("Поиск: %1").arg(QString::fromUtf8(EntityInfo(ClientEntity()).Caption));
}

void TframeSearchClientEntity::ClearFilter()
{
    TframeSelectClientEntity::ClearFilter();
    if (FPanelOpened)
        frameCustomParamsFilter1->ClearValues();
    Query().ParamConditions.clear();
}

void TframeSearchClientEntity::BuildParamsAndWhere()
{
    // A panel that was never opened contributes no conditions.
    Query().ParamConditions = FPanelOpened ? frameCustomParamsFilter1->Conditions() : std::vector<TEntityParamCondition>{};
}

// Appends one "params=" line to the base text. Parameters 7 with value 5 and 12 with names A and B
// become "params=7", U+FEFC, "5", U+FEFB, "12", U+FEFC, "A", U+FEF8, "B".
QString TframeSearchClientEntity::FilterString()
{
    QString Text = TframeSelectClientEntity::FilterString();
    if (!FPanelOpened)
        return Text;
    TframeCustomParamsFilter *P = frameCustomParamsFilter1;
    TbuDataContainer *C = P->Container();
    if (!C)
        return Text;
    QStringList Items;
    for (int I = 0; I < C->Records()->Count(); ++I) {
        TbuRecord R = C->Records()->At(I);
        const QString V = P->Value(R);
        // Rows without a value, and rows whose param_entity isn't "P", are left out.
        if (V.isEmpty() || C->FieldByName(u"param_entity")->AsString(R) != u"P")
            continue;
        const QString T = C->FieldByName(u"value_type")->AsString(R);
        QString Shown = V;
        // List values are written as the chosen names instead of keys; ApplyParamsText looks the
        // keys up again.
        if (T == u"L" || T == u"U") {
            Shown = P->ChosenNames(R).join(kNameSep);
        }
        if (!Shown.isEmpty())
            Items << C->FieldByName(u"id")->AsString(R) + kValueSep + Shown;
    }
    if (!Items.isEmpty()) {
        if (!Text.isEmpty())
            Text += QStringLiteral("\r\n");
        Text += QStringLiteral("params=") + Items.join(kItemSep);
    }
    return Text;
}

QString TframeSearchClientEntity::ApplySavedFilter()
{
    QString Msg = TframeSelectClientEntity::ApplySavedFilter();
    const int I = cbxSavedFilters->currentIndex();
    // Entry 0 of the combo box has no saved filter behind it, so index 3 reads Items()[2].
    if (I <= 0 || !SavedFilters() || I > int(SavedFilters()->Items().size()))
        return Msg;
    QString Params;
    // The base call has handled the filter already; here only the "params=" line is picked out,
    // and 7 is the length of that prefix.
    for (const QString &Line : SavedFilters()->Items()[I - 1].Filter.split(QStringLiteral("\r\n")))
        if (Line.startsWith(QStringLiteral("params=")))
            Params = Line.mid(7);
    if (Params.isEmpty())
        return Msg;
    // The panel is shown as well as filled, so the user sees the conditions that now narrow the
    // search.
    acParamsFilter->SetChecked(true);
    acParamsFilterExecute();
    const QString More = ApplyParamsText(Params);
    if (!More.isEmpty())
        Msg = Msg.isEmpty() ? More : Msg + QStringLiteral("\r\n") + More;
    BuildParamsAndWhere();
    return Msg;
}

// Returns the problems found, one per line, or an empty string. An unknown parameter or lookup
// skips just that item, while an item without a separator stops the reading; values set before it
// stay.
QString TframeSearchClientEntity::ApplyParamsText(const QString &AParams)
{
    TframeCustomParamsFilter *P = ParamsFilter();
    QStringList Msgs;
    for (const QString &Item : AParams.split(kItemSep, Qt::SkipEmptyParts)) {
        const qsizetype Sep = Item.indexOf(kValueSep);
        if (Sep < 0) {
            Msgs << QStringLiteral("Ошибка загрузки фильтра по дополнительным параметрам.\r\n - ") + AParams;
            break;
        }
        const QString Id = Item.left(Sep), Text = Item.mid(Sep + 1);
        TbuRecord Row = P->FindRow(Id);
        if (!Row) {
            Msgs << QStringLiteral("Доп. параметр не найден: ") + Id;
            continue;
        }
        TbuDataContainer *C = P->Container();
        const QString T = C->FieldByName(u"value_type")->AsString(Row);
        if (T != u"L" && T != u"U") {
            P->SetValue(Row, Text);
            continue;
        }
        TbuRecordSet *Offered = P->LookupRecords(Row);
        if (!Offered) {
            Msgs << QStringLiteral("Лукап-контейнер %1 для параметра %2 не найден.")
                        .arg(C->FieldByName(u"value_type_code")->AsString(Row), Id);
            continue;
        }
        TbuDataContainer *LC = Offered->Container();
        // The field searched here must be the one whose text ChosenNames put in the saved filter.
        TbuField *Name = LC->FindField(T == u"U" ? u"caption" : u"name");
        TbuField *Key = ListKey(LC, T == u"U");
        QStringList Ids;
        // The first offered record with the same name supplies the key, and a name without a match
        // adds none. If either field is missing, the inner loop doesn't run and the list stays
        // empty.
        for (const QString &N : Text.split(kNameSep, Qt::SkipEmptyParts))
            for (int K = 0; Name && Key && K < Offered->Count(); ++K)
                if (Name->AsString(Offered->At(K)) == N) {
                    Ids << Key->AsString(Offered->At(K));
                    break;
                }
        P->SetValue(Row, JoinListValue(Ids));
    }
    P->vstData->Invalidate();
    return Msgs.join(QStringLiteral("\r\n"));
}
