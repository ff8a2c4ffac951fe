// The base of the panes under the contracts list (see the header).
#include "contracts/contracts_child.h"
#include "contracts/data/contracts_pane_routines.h"
#include "shell/column_chooser.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/in_words.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/search_masks.h"
#include "session/features.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_conditions.h"
#include "ui/colors.h"
#include "ui/multi_select_list.h"
#include "ui/period_selector.h"
#include "containers/lookup_fields.h"
#include "ui/node_managers.h"
#include "ui/tree_grid_helpers.h"
#include "ui/tree_proxy.h"
#include "base/message_sink.h"
#include "session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QActionGroup>
#include <QScrollBar>
#include <QCursor>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

const QString kSetup = QStringLiteral("setup");

TGlobalConfig *Config() { return GlobalConfig(); }

// Tags of the tree view's levels.
constexpr int kOwnTag = 1, kGroupTag = 2, kContractTag = 3;

// One level of the tree view: records under the node of their parent row (by a link field), and
// under each other by a self-parent field. A record whose parent is not among the records stands
// at the top of its level instead of being lost; in a loop of parents the record with the
// smallest id stands at the top.
class TPaneLevelNode : public TbuSimpleContainerNode
{
public:
    TPaneLevelNode(TVirtualStringTree *ATree, TbuRecordSet *ARecords, const QString &AIdField, const QString &ASelf,
                   const QString &ALink, const QString &ANames, const QString &ASort, bool ADesc)
        : TbuSimpleContainerNode(ATree, ARecords, AIdField, ALink, QString(), ANames, ASort, ADesc)
    {
        if (!ASelf.isEmpty())
            FSelf = ARecords->Fields()->FindField(ASelf);
    }

    void MakeNodes(PVirtualNode ParentNode, bool Recursive) override
    {
        const std::vector<TbuRecord> recs = RecordsUnder(ParentNode);
        std::vector<PVirtualNode> made;
        made.reserve(recs.size());
        for (TbuRecord r : recs)
            made.push_back(AddNode(ParentNode, r));
        for (PVirtualNode n : made)
            FinishNode(n, Recursive, false);
    }
    bool HasNodesUnder(PVirtualNode ParentNode) override { return !RecordsUnder(ParentNode).empty(); }
    // The parent's id of a record when it does not come from a field.
    std::function<qint64(TbuRecord)> ParentOfRecord;

private:
    qint64 ParentOf(TbuRecord R) const
    {
        if (ParentOfRecord)
            return ParentOfRecord(R);
        return !FSelf || FSelf->IsNull(R) ? 0 : FSelf->AsInt64(R);
    }

    // Once per build: the records by id, under their parent, by their link and the top ones.
    void Index()
    {
        if (FIndexed)
            return;
        FIndexed = true;
        for (int i = 0; i < FRecords->RecordCount(); ++i)
            FById.insert(FIDField->AsInt64(FRecords->At(i)), FRecords->At(i));
        for (int i = 0; i < FRecords->RecordCount(); ++i) {
            TbuRecord r = FRecords->At(i);
            if (const qint64 p = ParentOf(r); p && FById.contains(p))
                FChildren[p] << r;
            if (IsTop(r)) {
                FTops << r;
                if (FParentIDField && !FParentIDField->IsNull(FRecords->At(i)))
                    FTopsByLink[FParentIDField->AsInt64(r)] << r;
            }
        }
    }

    // At the top: no parent among the records, or the smallest id of a loop of parents.
    bool IsTop(TbuRecord R)
    {
        QSet<qint64> seen;
        const qint64 own = FIDField->AsInt64(R);
        qint64 minInLoop = own;
        for (TbuRecord at = R;;) {
            const qint64 p = ParentOf(at);
            TbuRecord up = p ? FById.value(p) : nullptr;
            if (!up)
                return at == R; // the chain above ends at a row on top: this one hangs under it
            const qint64 upId = FIDField->AsInt64(up);
            if (upId == own)
                return own == minInLoop;
            if (seen.contains(upId))
                return false; // a loop above that does not hold this record
            seen.insert(upId);
            minInLoop = std::min(minInLoop, upId);
            at = up;
        }
    }

    std::vector<TbuRecord> RecordsUnder(PVirtualNode ParentNode)
    {
        Index();
        std::vector<TbuRecord> out;
        if (ParentNode && !IsForeignNode(ParentNode)) {
            if (!FSelf && !ParentOfRecord)
                return out;
            const qint64 id = FIDField->AsInt64(NodeData(ParentNode)->Rec);
            const QList<TbuRecord> children = FChildren.value(id);
            if (children.isEmpty())
                return out;
            QSet<TbuRecord> path;
            for (PVirtualNode p = ParentNode; p && !IsForeignNode(p); p = FTree->NodeParent(p))
                path.insert(NodeData(p)->Rec);
            for (TbuRecord r : children)
                if (!path.contains(r))
                    out.push_back(r);
            return out;
        }
        if (ParentNode && FParentIDField) {
            const QVariant parentId = ParentIDOf(ParentNode);
            if (parentId.isNull())
                return out;
            for (TbuRecord r : FTopsByLink.value(parentId.toLongLong()))
                out.push_back(r);
            return out;
        }
        out.assign(FTops.begin(), FTops.end());
        return out;
    }

    TbuField *FSelf = nullptr;
    bool FIndexed = false;
    QHash<qint64, TbuRecord> FById;
    QHash<qint64, QList<TbuRecord>> FChildren, FTopsByLink;
    QList<TbuRecord> FTops;
};

} // namespace

TframeContractsChild::TframeContractsChild(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    tbCaption = new QToolBar(this);
    tbCaption->setObjectName(QStringLiteral("tbCaption"));
    tbCaption->setMovable(false);
    tbCaption->setFloatable(false);
    tbiCaption = new QLabel(tbCaption);
    tbiCaption->setObjectName(QStringLiteral("tbiCaption"));
    QFont f = tbiCaption->font();
    f.setBold(true);
    tbiCaption->setFont(f);
    tbCaption->addWidget(new QLabel(QStringLiteral(" "), tbCaption));
    tbCaption->addWidget(tbiCaption);
    tbCaption->hide();

    tbFilter = new QToolBar(this);
    tbFilter->setObjectName(QStringLiteral("tbFilter"));
    tbFilter->setMovable(false);
    tbFilter->hide();

    lblSelectSrvGroup = new QLabel(u"Выберите группу услуг"_qs, this);
    lblSelectSrvGroup->setObjectName(QStringLiteral("lblSelectSrvGroup"));
    lblSelectSrvGroup->setAlignment(Qt::AlignCenter);
    QFont lf = lblSelectSrvGroup->font();
    lf.setBold(true);
    lf.setPointSizeF(lf.pointSizeF() * 1.2);
    lblSelectSrvGroup->setFont(lf);
    lblSelectSrvGroup->hide();

    if (auto *v = qobject_cast<QVBoxLayout *>(layout())) {
        v->insertWidget(0, tbCaption);
        v->insertWidget(2, tbFilter);
        v->addWidget(lblSelectSrvGroup, 1);
    }

    acShowActiveOnly = MakeAction("acShowActiveOnly", u"Показывать только активные"_qs, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
        FFilterChanged = true;
        RequestRefresh();
    }, [] { return true; });
    acShowActiveOnly->setCheckable(true);
    acShowActiveOnly->SetAutoCheck(true);
    acShowFilter = MakeAction("acShowFilter", u"Показывать фильтр"_qs, [this] {
        ApplyToolbars();
        FFilterChanged = true;
    }, [] { return true; });
    acShowFilter->setCheckable(true);
    acShowFilter->SetAutoCheck(true);
    acFilterRefresh = MakeAction("acFilterRefresh", u"Обновить"_qs, [this] { RequestRefresh(); },
                                 [this] { return bool(OnRefreshRequest) && FClientId > 0; });
    acRestrictRowNum = MakeAction("tbiRestrictRowNum", u"Ограничивать количество выбираемых записей"_qs, [] {},
                                  [] { return true; });
    acRestrictRowNum->setCheckable(true);
    acRestrictRowNum->SetAutoCheck(true);
    acRestrictRowNum->setChecked(true);

    tbFilter->addAction(acFilterRefresh);
    tbFilter->addWidget(new QLabel(u" Название:"_qs, tbFilter));
    cbxFilterNames = new QComboBox(tbFilter);
    cbxFilterNames->setObjectName(QStringLiteral("cbxFilterNames"));
    cbxFilterNames->setEditable(true);
    cbxFilterNames->setMaxVisibleItems(10);
    cbxFilterNames->setMinimumWidth(160);
    cbxFilterNames->setInsertPolicy(QComboBox::NoInsert);
    tbFilter->addWidget(cbxFilterNames);
    connect(cbxFilterNames->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { GuardedCall([this] { NameFilterEntered(); }); });
    connect(cbxFilterNames, &QComboBox::editTextChanged, this, [this] { FFilterChanged = true; });
    lblType = new QLabel(u" Тип:"_qs, tbFilter);
    tbFilter->addWidget(lblType)->setObjectName(u"lblType"_qs);
    btnType = new QToolButton(tbFilter);
    btnType->setObjectName(QStringLiteral("btnType"));
    btnType->setText(u"( все )"_qs);
    btnType->setPopupMode(QToolButton::InstantPopup);
    tbFilter->addWidget(btnType)->setObjectName(u"btnTypeItem"_qs);
    connect(btnType, &QToolButton::clicked, this, [this] { GuardedCall([this] { TypeButtonClicked(); }); });
    lblPeriod = new QLabel(u" Активные за период"_qs, tbFilter);
    tbFilter->addWidget(lblPeriod);
    FswPeriod = new TswTBPeriod(tbFilter);
    FswPeriod->OnChange = [this](TswTBPeriod *) { FFilterChanged = true; };

    // Installed before any grid wrapper, which passes the change on to it.
    vstData->OnChange = [this](PVirtualNode) { GuardedCall([this] { SelectionChanged(); }); };

    vstTree = new TVirtualStringTree(this);
    vstTree->setObjectName(QStringLiteral("vstTree"));
    // The levels order their own rows; the header only shows the sort.
    vstTree->SetAutoOptions(vstData->AutoOptions() & ~TVTOptions(toAutoTristateTracking) & ~TVTOptions(toAutoSort));
    vstTree->SetMiscOptions(vstData->MiscOptions());
    vstTree->SetPaintOptions(vstData->PaintOptions());
    vstTree->SetSelectionOptions(vstData->SelectionOptions());
    vstTree->SetStringOptions(vstData->StringOptions());
    vstTree->Header().SetOptions(vstData->Header().Options() | hoVisible);
    vstTree->Header().SetHeight(vstData->Header().Height());
    vstTree->SetPopupMenu(pmData);
    vstTree->hide();
    if (auto *v = qobject_cast<QVBoxLayout *>(layout()))
        v->insertWidget(v->indexOf(vstData) + 1, vstTree, 1);
    // The proxy passes the change on to this handler, holding it back while a key is held.
    vstTree->OnChange = [this](PVirtualNode) { GuardedCall([this] { SelectionChanged(); }); };
    vstTree->OnChecked = [this](PVirtualNode N) {
        if (FApplyingChecks || !FProxy || FProxy->GetNodeManager(N) == nullptr || FProxy->GetNodeManager(N)->Tag() != kOwnTag)
            return;
        const qint64 id = FflId->AsInt64(FProxy->GetNodeRecord(N));
        FCheckedIdList.removeAll(id);
        if (IsChecked(vstTree->CheckState(N)))
            FCheckedIdList << id;
    };
    vstTree->OnDblClick = [this] {
        if (TbvxAction *a = DefaultAction(); a && a->isVisible()) {
            a->Update();
            if (a->isEnabled())
                a->trigger();
        }
    };

    acSetViewStyleTree = MakeAction("acSetViewStyleTree", u"В виде дерева"_qs, [this] { SetViewStyle(ccvsTree); },
                                    [] { return true; });
    acSetViewStyleTable = MakeAction("acSetViewStyleTable", u"В виде таблицы"_qs, [this] { SetViewStyle(ccvsTable); },
                                     [] { return true; });
    auto *styles = new QActionGroup(this);
    for (TbvxAction *a : {acSetViewStyleTree, acSetViewStyleTable}) {
        a->setCheckable(true);
        styles->addAction(a);
    }
    acSetViewStyleTable->setChecked(true);
    acForceShowContracts = MakeAction("tbiForceShowContracts", u"Всегда показывать договоры"_qs,
                                      [this] { SetForceShowContracts(acForceShowContracts->isChecked()); },
                                      [] { return true; });
    acForceShowContracts->setCheckable(true);
    acForceShowContracts->SetAutoCheck(true);
    acForceShowContracts->setChecked(FForceShowContracts);

    const auto inTree = [this] { return FViewStyle == ccvsTree; };
    acColumns = MakeAction("acColumns", u"Столбцы"_qs, [this] { acColumnsExecute(); }, inTree);
    acSort = MakeAction("acSort", u"Сортировать по столбцу"_qs, [this] { SortByColumn(FHeaderColumn); },
                        [this, inTree] { return inTree() && FHeaderColumn != NoColumn; });
    acCancelSort = MakeAction("acCancelSort", u"Отменить сортировку"_qs, [this] { acCancelSortExecute(); }, inTree);
    pmTreeHeader = new QMenu(this);
    pmTreeHeader->setObjectName(QStringLiteral("pmTreeHeader"));
    pmTreeHeader->addActions({acColumns, acSort, acCancelSort});
    // The column under the mouse when the menu opens.
    connect(pmTreeHeader, &QMenu::aboutToShow, this, [this] {
        const QPoint at = vstTree->viewport()->mapFromGlobal(QCursor::pos());
        FHeaderColumn = vstTree->Header().Columns().ColumnAt(at.x() + vstTree->horizontalScrollBar()->value());
        for (TbvxAction *a : {acColumns, acSort, acCancelSort})
            a->Update();
    });
    vstTree->Header().SetPopupMenu(pmTreeHeader);
    vstTree->OnHeaderClick = [this](const TVTHeaderHitInfo &Hit) {
        if (Hit.Button == Qt::LeftButton && Hit.Column != NoColumn)
            GuardedCall([this, &Hit] { SortByColumn(Hit.Column); });
    };
}

void TframeContractsChild::acColumnsExecute()
{
    TbuDataContainer *c = Container();
    if (!c)
        return;
    TfrmProxyColumns chooser(this->window(), c, false);
    QList<TbuField *> shown;
    for (int i = 0; i < c->Fields()->Count(); ++i)
        if (c->Fields()->At(i)->Visible() && c->Fields()->At(i)->UserVisible())
            shown << c->Fields()->At(i);
    chooser.SetVisibleFieldList(shown);
    if (chooser.ShowModal() == mrOk) {
        const QList<TbuField *> &chosen = chooser.VisibleFieldList();
        QStringList names;
        for (int i = 0; i < c->Fields()->Count(); ++i) {
            TbuField *f = c->Fields()->At(i);
            if (f->Visible())
                f->SetUserVisible(chosen.contains(f));
        }
        for (TbuField *f : chosen)
            names << f->Name();
        FColumnOrder = names;
        FVisibleFields = names.join(u';');
    }
    if (FViewStyle == ccvsTree && DataLoaded())
        BuildTreeView();
}

void TframeContractsChild::SortByColumn(TColumnIndex Column)
{
    TVirtualTreeColumns &cols = vstTree->Header().Columns();
    if (Column < 0 || Column >= cols.Count())
        return;
    auto *f = reinterpret_cast<TbuField *>(quintptr(cols[Column].Tag));
    if (!f)
        return;
    if (FTreeSortField == f->Name())
        FTreeSortDesc = !FTreeSortDesc;
    else {
        FTreeSortField = f->Name();
        FTreeSortDesc = false;
    }
    TreeSortChosen();
    if (DataLoaded())
        BuildTreeView();
}

void TframeContractsChild::acCancelSortExecute()
{
    FTreeSortField.clear();
    FTreeSortDesc = false;
    TreeSortChosen();
    if (DataLoaded())
        BuildTreeView();
}

TframeContractsChild::~TframeContractsChild() = default;

TbvxAction *TframeContractsChild::MakeAction(const char *Name, const QString &Caption, std::function<void()> Exec,
                                             std::function<bool()> Enabled)
{
    auto *a = new TbvxAction(QString::fromLatin1(Name), Caption, this);
    a->SetCategory(QStringLiteral("ContractsChild"));
    a->OnExecute = [this, Exec](TbvxAction *) { GuardedCall(Exec); };
    a->OnUpdate = [Enabled](TbvxAction *Self) { Self->setEnabled(Self->isVisible() && Enabled()); };
    FOwnActions.push_back(a);
    return a;
}

QMenu *TframeContractsChild::MakeDefaultMenu(const QString &Caption, TbvxAction *ADefault, std::function<QString()> AWhyNot)
{
    auto *m = new QMenu(Caption, this);
    m->addAction(ADefault);
    // The toolbar button of a submenu triggers the menu's own action on its face; the face stays
    // pressable, so a default that cannot run says why.
    connect(m->menuAction(), &QAction::triggered, ADefault, [this, ADefault, AWhyNot] {
        ADefault->Update();
        if (ADefault->isEnabled()) {
            ADefault->trigger();
            return;
        }
        const QString why = AWhyNot ? AWhyNot() : QString();
        MsgInfo(this, why.isEmpty() ? u"Команда сейчас недоступна."_qs : why);
    });
    return m;
}

QString TframeContractsChild::Caption() const { return tbiCaption->text(); }
void TframeContractsChild::SetCaption(const QString &V) { tbiCaption->setText(V); }
bool TframeContractsChild::CaptionVisible() const { return !tbCaption->isHidden(); }
void TframeContractsChild::SetCaptionVisible(bool V) { tbCaption->setVisible(V); }

bool TframeContractsChild::ActiveOnly() const { return acShowActiveOnly->isChecked(); }

void TframeContractsChild::SetActiveOnly(bool V)
{
    FActiveOnlySetByHost = true;
    acShowActiveOnly->setChecked(V);
}

void TframeContractsChild::SetContractsRecords(TbuDataContainer *AContainer, const TRecordList &ARecords)
{
    FContractsContainer = AContainer;
    FrsContracts = ARecords;
}

void TframeContractsChild::SetSGRecords(TbuDataContainer *AContainer, const TRecordList &ARecords)
{
    FSrvGroupsContainer = AContainer;
    FrsSrvGroups = ARecords;
}

void TframeContractsChild::SetActiveFields(TbuField *AIsActiveField, TbuField *ABeginDtField, TbuField *AEndDtField,
                                           const QString &ASqlIsActive)
{
    FflIsActive = AIsActiveField;
    FflBeginDt = ABeginDtField;
    FflEndDt = AEndDtField;
    FSqlIsActive = ASqlIsActive;
    acShowActiveOnly->setVisible(FflIsActive || FflBeginDt);
}

void TframeContractsChild::DoInit()
{
    SetRecordsFilter([this](TbuRecord R) { return OnAcceptRecord(R); });
    TswDataFrameWrapper::DoInit();
    for (TbvxAction *a : FOwnActions) {
        FActions.push_back(a);
        AllowAction(a, true, true);
    }
    AllowActions({acView, acRefresh}, true, true);
    // Shortcuts of the frame act in the tree view too.
    for (TbvxAction *a : FActions)
        vstTree->addAction(a);
    auto *view = new QMenu(u"Стиль отображения"_qs, this);
    view->setObjectName(QStringLiteral("smiViewStyle"));
    view->addAction(acSetViewStyleTable);
    view->addAction(acSetViewStyleTree);
    view->addSeparator();
    view->addAction(acForceShowContracts);
    view->addAction(acShowActiveOnly);
    view->addAction(acRestrictRowNum);
    view->addAction(acShowFilter);
    pmData->addSeparator();
    pmData->addMenu(view);
}

void TframeContractsChild::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    // The type list over the records of the type field's lookup.
    auto *type = dynamic_cast<TbuLookupField *>(FflType);
    if (type && !FarWrapper) {
        if (!type->IsResolved())
            type->LookupUpdate();
        if (type->LookupContainer() && type->LookupResultField() && !type->KeyFields().isEmpty()) {
            FarWrapper = std::make_unique<TfrmMultiselectWrapper>(this, type->LookupContainer()->Records(),
                                                                 type->LookupResultField());
            FarWrapper->resize(200, 300);
            FarWrapper->SetButton(btnType);
            FarWrapper->OnChange = [this](TfrmMultiselectWrapper *) { FFilterChanged = true; };
            // The choice is kept per user in the list's own section, by the types' keys.
            if (TbuField *key = type->LookupKeyFields().value(0)) {
                // The types chosen last time are found among the types as they are now.
                TGlobalConfig *cfg = Config();
                if (cfg && !cfg->ReadWString(FarWrapper->RegistryName(), u"Checked"_qs, QString()).isEmpty())
                    type->LookupContainer()->SQLCheckUp(true, false);
                FarWrapper->SetIdField(key);
                FarWrapper->SetSaveLoadIDs(true);
                TypeFilterChanged();
            }
        }
    }
    for (QAction *a : tbFilter->actions())
        if (tbFilter->widgetForAction(a) == lblType || tbFilter->widgetForAction(a) == btnType)
            a->setVisible(FarWrapper != nullptr);
    if (FswPeriod)
        FswPeriod->SetDBConnection(CurrentDBConnection());
    for (QAction *a : tbFilter->actions())
        if (tbFilter->widgetForAction(a) == lblPeriod)
            a->setVisible(FflBeginDt != nullptr);
    if (FswPeriod)
        FswPeriod->SetVisible(FflBeginDt != nullptr);
    if (Wrapper())
        AddRowFormats();
    if (ReadOnly()) {
        vstData->setContextMenuPolicy(Qt::NoContextMenu);
        vstTree->SetPopupMenu(nullptr);
    }
    FNeedRefresh = true;
    LoadRecords();
    AfterLoad();
    if (FViewStyle == ccvsTree)
        BuildTreeView();
}

void TframeContractsChild::AddRowFormats()
{
    TFormattingsList *list = Wrapper()->Formattings();
    TbuField *anchor = FflId;
    if (!anchor)
        return;
    auto add = [&](std::function<bool(TbuRecord)> Holds, TColor Font) {
        TFieldConditionalFormatting *f = list->AddPrivate();
        f->SetFieldName(anchor->Name());
        f->OnCompare = [Holds](TFieldCondition *, TbuRecord R, bool &Result) { Result = Holds(R); };
        f->SetFontColor(Font);
    };
    add([this](TbuRecord R) { return IsRecordEnded(R); }, 0x003030FF);
    add([this](TbuRecord R) { return IsRecordNotBegun(R); }, 0x00609F60);
    add([this](TbuRecord R) { return IsRecordInactive(R); }, clGray);
}

void TframeContractsChild::DoRefresh()
{
    if (FIsRefreshing)
        return;
    FIsRefreshing = true;
    struct Guard { bool &F; ~Guard() { F = false; } } guard{FIsRefreshing};
    // The rows are read again: the selection is kept by ids, never by the records of the old rows.
    const QList<qint64> selected = FSelIdList;
    RememberChecks();
    FreeTreeView();
    FNeedRefresh = true;
    LoadRecords();
    AfterLoad();
    TswDataFrameWrapper::DoRefresh();
    if (FViewStyle == ccvsTree) {
        BuildTreeView();
    } else {
        HangRows();
        CheckCheckState();
    }
    if (!selected.isEmpty() && DataLoaded()) {
        TRecordList again;
        for (qint64 id : selected)
            if (TbuRecord r = OwnRecordById(id))
                again << r;
        if (!again.isEmpty())
            SetSelectedRecordList(again);
        else
            SelectionChanged();
    }
}

void TframeContractsChild::Reload()
{
    Refresh();
}

void TframeContractsChild::AfterLoad()
{
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        f->FullReindex();
    if (FViewStyle == ccvsTable && Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

TVirtualStringTree *TframeContractsChild::ActiveGrid() const
{
    return FViewStyle == ccvsTree ? vstTree : vstData;
}

void TframeContractsChild::SetMultiSelect(bool Value)
{
    TswDataFrameWrapper::SetMultiSelect(Value);
    const TVTOptions o = vstTree->SelectionOptions();
    vstTree->SetSelectionOptions(Value ? (o | toMultiSelect) : (o & ~toMultiSelect));
}

TbuRecord TframeContractsChild::OwnRecordById(qint64 AId) const
{
    TbuRecordSet *rs = Records();
    if (!rs || !FflId)
        return nullptr;
    TbuRecord r = nullptr;
    return rs->Locate(FflId, QVariant(AId), r) ? r : nullptr;
}

void TframeContractsChild::SetViewStyle(TframeContractsChildViewStyle AStyle)
{
    if (AStyle != ccvsTree && AStyle != ccvsTable)
        return;
    acSetViewStyleTree->setChecked(AStyle == ccvsTree);
    acSetViewStyleTable->setChecked(AStyle == ccvsTable);
    if (AStyle == FViewStyle)
        return;
    const QList<qint64> selected = FSelIdList;
    RememberChecks();
    FViewStyle = AStyle;
    if (AStyle == ccvsTree) {
        BuildTreeView();
    } else {
        FreeTreeView();
        if (DataLoaded() && Wrapper() && Wrapper()->Records()) {
            Wrapper()->MakeNodes();
            HangRows();
        }
        CheckCheckState();
    }
    const bool grid = !FSelectLabelShown;
    vstTree->setVisible(grid && AStyle == ccvsTree);
    vstData->setVisible(grid && AStyle == ccvsTable);
    TRecordList again;
    for (qint64 id : selected)
        if (TbuRecord r = OwnRecordById(id))
            again << r;
    if (DataLoaded())
        SetSelectedRecordList(again);
}

void TframeContractsChild::SetForceShowContracts(bool V)
{
    acForceShowContracts->setChecked(V);
    if (V == FForceShowContracts)
        return;
    FForceShowContracts = V;
    if (DataLoaded() && FViewStyle == ccvsTree) {
        const QList<qint64> selected = FSelIdList;
        BuildTreeView();
        TRecordList again;
        for (qint64 id : selected)
            if (TbuRecord r = OwnRecordById(id))
                again << r;
        SetSelectedRecordList(again);
    }
}

void TframeContractsChild::FreeTreeView()
{
    if (!FProxy)
        return;
    FBuildingTree = true;
    struct Restore { bool &F; ~Restore() { F = false; } } restore{FBuildingTree};
    // The column layout of the tree view is the user's.
    FProxy->SaveState(SectionName() + u"\\proxy"_qs, false, false, false, true, false);
    vstTree->BeginUpdate();
    vstTree->Clear();
    FProxy.reset();
    FrsTreeContracts.reset();
    FrsTreeGroups.reset();
    vstTree->EndUpdate();
}

namespace {

// The parent rows of the context as a record set of their container.
std::unique_ptr<TbuCustomRecordsFilter> ContextSet(TbuDataContainer *C, const TRecordList &L)
{
    auto set = std::make_unique<TbuCustomRecordsFilter>(C, false);
    QSet<TbuRecord> in(L.begin(), L.end());
    set->SetOnAccept([in](TbuRecord R, bool &Accept) { Accept = in.contains(R); });
    set->FullReindex();
    return set;
}

// The names of Names (';'-separated) that are fields of C.
QString ExistingFields(TbuDataContainer *C, const QString &Names)
{
    QStringList out;
    for (const QString &n : Names.split(u';', Qt::SkipEmptyParts))
        if (C->FindField(n.trimmed()))
            out << n.trimmed();
    return out.join(u';');
}

} // namespace

void TframeContractsChild::BuildTreeView()
{
    FreeTreeView();
    TbuDataContainer *c = Container();
    if (!c || !FflId || !Records())
        return;
    FBuildingTree = true;
    struct Restore { bool &F; ~Restore() { F = false; } } restore{FBuildingTree};
    const TTreeShape shape = TreeShape();
    vstTree->BeginUpdate();
    try {
        TVirtualTreeColumns &cols = vstTree->Header().Columns();
        cols.Clear();
        QStringList names;
        // The pane's own column order first, then any other visible field.
        std::vector<TbuField *> fields;
        for (const QString &n : FColumnOrder)
            if (TbuField *f = c->FindField(n))
                fields.push_back(f);
        for (int i = 0; i < c->Fields()->Count(); ++i)
            if (std::find(fields.begin(), fields.end(), c->Fields()->At(i)) == fields.end())
                fields.push_back(c->Fields()->At(i));
        for (TbuField *f : fields) {
            if (!f->Visible() || !f->UserVisible())
                continue;
            TVirtualTreeColumn &col = cols.Add();
            col.Text = f->Caption().isEmpty() ? f->Name() : f->Caption();
            col.Hint = f->Hint().isEmpty() ? col.Text : f->Hint();
            TbuTreeProxy::BindColumnField(col, f);
            if (f->Width() > 0)
                col.SetWidth(8 * f->Width() + vstTree->Margin());
            names << f->Name();
        }
        const bool contracts = FContractsContainer && (FForceShowContracts || FrsContracts.size() > 1)
                               && FContractsContainer->FindField(u"par_contract_id"_qs);
        const bool groups = shape.UnderGroups && FSrvGroupsContainer;
        std::unique_ptr<TbuNodeManager> top;
        TbuNodeManager *last = nullptr;
        if (contracts) {
            FrsTreeContracts = ContextSet(FContractsContainer, FrsContracts);
            auto m = std::make_unique<TPaneLevelNode>(vstTree, FrsTreeContracts.get(), u"contract_id"_qs,
                                                      u"par_contract_id"_qs, QString(), u"name"_qs, u"name"_qs, false);
            m->SetBandColor(quint32(0x00E0FCE0));
            m->SetTag(kContractTag);
            m->SetLevel(3);
            last = m.get();
            top = std::move(m);
        }
        if (groups) {
            FrsTreeGroups = ContextSet(FSrvGroupsContainer, FrsSrvGroups);
            const bool desc = FSrvGroupsContainer->FindField(u"begin_dt"_qs) != nullptr;
            auto m = std::make_unique<TPaneLevelNode>(vstTree, FrsTreeGroups.get(), u"service_group_id"_qs,
                                                      ExistingFields(FSrvGroupsContainer, u"inner_par_service_group_id"_qs),
                                                      contracts ? u"contract_id"_qs : QString(), u"name"_qs,
                                                      ExistingFields(FSrvGroupsContainer, u"$service_class;name"_qs), desc);
            m->SetBandColor(quint32(clInfoBk));
            m->SetTag(kGroupTag);
            m->SetLevel(2);
            TbuNodeManager *mine = m.get();
            if (last)
                last->SetChilds(std::move(m));
            else
                top = std::move(m);
            last = mine;
        }
        const bool linked = (contracts && !shape.UnderGroups) || (groups && shape.UnderGroups);
        auto own = std::make_unique<TPaneLevelNode>(vstTree, Records(), FflId->Name(),
                                                    ExistingFields(c, shape.SelfParent),
                                                    linked ? shape.Link : QString(), names.join(u';'),
                                                    FTreeSortField.isEmpty() ? ExistingFields(c, shape.SortFields)
                                                                             : FTreeSortField,
                                                    FTreeSortField.isEmpty() ? shape.DescSort : FTreeSortDesc);
        own->ParentOfRecord = [this](TbuRecord R) { return SelfParentOf(R); };
        own->SetTag(kOwnTag);
        own->SetLevel(shape.Level);
        own->SetCheckType(FCheckType);
        if (last)
            last->SetChilds(std::move(own));
        else
            top = std::move(own);
        // The first column holds the levels' indents as well.
        if (cols.Count() > 0)
            cols[0].SetWidth(cols[0].Width() + vstTree->Indent() * ((contracts ? 1 : 0) + (groups ? 1 : 0) + 1));
        FProxy = std::make_unique<TbuTreeProxy>(vstTree, std::move(top));
        FProxy->SetBandMode(true);
        FProxy->InitTree(true);
        FProxy->LoadState(SectionName() + u"\\proxy"_qs, false, false, false, true, false);
        vstTree->FullExpand();
        // The first column fits its deepest and longest text (within reason).
        if (cols.Count() > 0) {
            const QFontMetrics fm(vstTree->font());
            int need = cols[0].Width();
            for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
                need = std::max(need, int(vstTree->GetNodeLevel(n) + 2) * vstTree->Indent()
                                          + fm.horizontalAdvance(vstTree->Text(n, 0)) + 3 * vstTree->Margin());
            cols[0].SetWidth(std::min(need, 360));
        }
        // The header shows the sort chosen in it.
        TColumnIndex sortColumn = NoColumn;
        for (int i = 0; i < cols.Count(); ++i)
            if (auto *f = reinterpret_cast<TbuField *>(quintptr(cols[i].Tag)); f && f->Name() == FTreeSortField)
                sortColumn = i;
        vstTree->Header().SetSortColumn(sortColumn);
        vstTree->Header().SetSortDirection(FTreeSortDesc ? sdDescending : sdAscending);
    } catch (...) {
        vstTree->EndUpdate();
        throw;
    }
    vstTree->EndUpdate();
    CheckCheckState();
}

qint64 TframeContractsChild::SelfParentOf(TbuRecord R) const
{
    const QString name = TreeShape().SelfParent;
    TbuField *f = name.isEmpty() ? nullptr : Container()->FindField(name);
    return !f || f->IsNull(R) ? 0 : f->AsInt64(R);
}

void TframeContractsChild::SetCheckType(TCheckType V)
{
    FCheckType = V;
    if (Wrapper())
        Wrapper()->SetCheckType(FViewStyle == ccvsTable ? V : ctNone);
    CheckCheckState();
}

void TframeContractsChild::RememberChecks()
{
    if (FViewStyle != ccvsTable || FCheckType == ctNone || !Wrapper() || !FflId)
        return;
    TPKIntArray ids;
    Wrapper()->CheckedIDs(ids, FflId->Name());
    FCheckedIdList = QList<qint64>(ids.begin(), ids.end());
}

void TframeContractsChild::CheckCheckState()
{
    if (FViewStyle == ccvsTable) {
        if (Wrapper() && FflId) {
            Wrapper()->SetCheckType(FCheckType);
            if (FCheckType != ctNone && Wrapper()->Records()) {
                TPKIntArray ids(FCheckedIdList.begin(), FCheckedIdList.end());
                Wrapper()->CheckIDs(ids, FflId->Name());
            }
        }
        return;
    }
    if (!FProxy)
        return;
    FApplyingChecks = true;
    struct Restore { bool &F; ~Restore() { F = false; } } restore{FApplyingChecks};
    vstTree->BeginUpdate();
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
        TbuNodeManager *m = FProxy->GetNodeManager(n);
        if (!m || m->Tag() != kOwnTag)
            continue;
        vstTree->SetCheckType(n, FCheckType);
        if (FCheckType != ctNone)
            vstTree->SetCheckState(n, FCheckedIdList.contains(FflId->AsInt64(FProxy->GetNodeRecord(n)))
                                          ? csCheckedNormal
                                          : csUncheckedNormal);
    }
    vstTree->EndUpdate();
}

TRecordList TframeContractsChild::CheckedRecordList()
{
    RememberChecks();
    TRecordList out;
    for (qint64 id : FCheckedIdList)
        if (TbuRecord r = OwnRecordById(id))
            out << r;
    return out;
}

void TframeContractsChild::SetCheckedRecordList(const TRecordList &AList)
{
    FCheckedIdList.clear();
    for (TbuRecord r : AList)
        if (TbuField *f = FflId)
            FCheckedIdList << f->AsInt64(r);
    CheckCheckState();
}

void TframeContractsChild::ApplyVisibleFields()
{
    TbuDataContainer *c = Container();
    TGlobalConfig *cfg = Config();
    if (!c)
        return;
    const QString stored = cfg ? cfg->ReadString(SectionName(), u"VisibleFields"_qs, QString()) : QString();
    QStringList names;
    if (!stored.isEmpty()) {
        const QStringList chosen = stored.split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < c->Fields()->Count(); ++i) {
            TbuField *f = c->Fields()->At(i);
            f->SetUserVisible(chosen.contains(f->Name()));
        }
        // In the stored order.
        for (const QString &n : chosen)
            if (TbuField *f = c->FindField(n); f && f->Visible())
                names << f->Name();
        FColumnOrder = names;
    } else {
        for (int i = 0; i < c->Fields()->Count(); ++i)
            if (c->Fields()->At(i)->Visible() && c->Fields()->At(i)->UserVisible())
                names << c->Fields()->At(i)->Name();
    }
    FVisibleFields = names.join(u';');
}

void TframeContractsChild::DoLoadState()
{
    ApplyVisibleFields();
    TswDataFrameWrapper::DoLoadState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        if (!FActiveOnlySetByHost)
            acShowActiveOnly->setChecked(c->ReadBoolean(s, u"ShowInactive"_qs, false));
        if (c->ReadBoolean(s, u"ShowFilter"_qs, false)) {
            acShowFilter->setChecked(true);
            ApplyToolbars();
        }
        const QStringList names = c->ReadString(s, u"FilterNames"_qs, QString()).split(u'\n', Qt::SkipEmptyParts);
        cbxFilterNames->clear();
        cbxFilterNames->addItems(names);
        cbxFilterNames->setCurrentIndex(-1);
        acRestrictRowNum->setChecked(c->ReadBoolean(s, u"RestrictRownum"_qs, true));
        SetForceShowContracts(c->ReadBoolean(s, u"ForceShowContracts"_qs, true));
        if (FflBeginDt)
            FswPeriod->LoadState(s, u"period"_qs);
        // Other stored values leave the style as it is.
        const int style = c->ReadInteger(s, u"ViewStyle"_qs, 0);
        if (style == ccvsTree || style == ccvsTable)
            SetViewStyle(TframeContractsChildViewStyle(style));
    }
    if (FViewStyle == ccvsTable)
        HangRows();
    else if (FProxy)
        BuildTreeView(); // the columns the user keeps
}

void TframeContractsChild::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        c->WriteBoolean(s, u"ShowInactive"_qs, acShowActiveOnly->isChecked(), false);
        c->WriteBoolean(s, u"ShowFilter"_qs, acShowFilter->isChecked(), false);
        QStringList names;
        for (int i = 0; i < cbxFilterNames->count(); ++i)
            names << cbxFilterNames->itemText(i);
        c->WriteString(s, u"FilterNames"_qs, names.join(u'\n'), QString());
        c->WriteBoolean(s, u"RestrictRownum"_qs, acRestrictRowNum->isChecked(), true);
        c->WriteBoolean(s, u"ForceShowContracts"_qs, FForceShowContracts, true);
        c->WriteInteger(s, u"ViewStyle"_qs, int(FViewStyle), 0);
        c->WriteString(s, u"VisibleFields"_qs, FVisibleFields, QString());
        if (FProxy)
            FProxy->SaveState(s + u"\\proxy"_qs, false, false, false, true, false);
        if (FflBeginDt)
            FswPeriod->SaveState(s, u"period"_qs);
    }
}

void TframeContractsChild::DoDone()
{
    FSelRecList.clear();
    FSelParRecList.clear();
    FSelSrvGrRecList.clear();
    FSrvGrRecList.clear();
    FSelContractRecList.clear();
    FContractRecList.clear();
    FSelIdList.clear();
    TswDataFrameWrapper::DoDone();
}

TbuRecord TframeContractsChild::DoGetCurrentRecord()
{
    if (FViewStyle == ccvsTree) {
        if (!FProxy || vstTree->SelectedCount() != 1)
            return nullptr;
        PVirtualNode n = vstTree->GetFirstSelected();
        TbuNodeManager *m = FProxy->GetNodeManager(n);
        return m && m->Tag() == kOwnTag ? FProxy->GetNodeRecord(n) : nullptr;
    }
    return Wrapper() && vstData->SelectedCount() == 1 ? Wrapper()->CurrentRecord() : nullptr;
}

void TframeContractsChild::DoSetCurrentRecord(TbuRecord ARecord)
{
    if (FViewStyle != ccvsTree) {
        TswDataFrameWrapper::DoSetCurrentRecord(ARecord);
        return;
    }
    if (!FProxy || !ARecord)
        return;
    PVirtualNode n = FProxy->FindNode(ARecord);
    if (!n) {
        // A record loaded after the tree was built: build it once more.
        BuildTreeView();
        n = FProxy ? FProxy->FindNode(ARecord) : nullptr;
    }
    if (!n)
        return;
    vstTree->ClearSelection();
    FocusTreeNode(vstTree, n);
    vstTree->SetSelected(n, true);
    vstTree->ScrollIntoView(n, true);
}

void TframeContractsChild::DoGetSelectedRecords(std::vector<TbuRecord> &ARecords)
{
    if (FViewStyle != ccvsTree) {
        TswDataFrameWrapper::DoGetSelectedRecords(ARecords);
        return;
    }
    ARecords.clear();
    if (FProxy)
        FProxy->GetSelectedRecords(kOwnTag, ARecords);
}

TbuRecord TframeContractsChild::Current()
{
    return DataLoaded() ? CurrentRecord() : nullptr;
}

void TframeContractsChild::ShowSelectLabel(bool AShow)
{
    FSelectLabelShown = AShow;
    vstData->setVisible(!AShow && FViewStyle == ccvsTable);
    vstTree->setVisible(!AShow && FViewStyle == ccvsTree);
    lblSelectSrvGroup->setVisible(AShow);
    ApplyToolbars();
}

void TframeContractsChild::ApplyToolbars()
{
    // In the pane the toolbars give way to the label; in the host's dock they stay.
    const bool place = FToolsDock || !FSelectLabelShown;
    tbData->setVisible(FToolbarsAllowed && place && !ReadOnly());
    tbFilter->setVisible(FToolbarsAllowed && place && acShowFilter->isChecked());
}

void TframeContractsChild::SetToolbarsAllowed(bool V)
{
    if (V == FToolbarsAllowed)
        return;
    FToolbarsAllowed = V;
    ApplyToolbars();
}

void TframeContractsChild::SetToolsDock(QWidget *ADock)
{
    if (ADock == FToolsDock)
        return;
    FToolsDock = ADock;
    if (!FDataPlace) {
        FDataPlace = std::make_unique<TToolbarPlace>(tbData);
        FFilterPlace = std::make_unique<TToolbarPlace>(tbFilter);
    }
    FDataPlace->Remember();
    FFilterPlace->Remember();
    FDataPlace->MoveTo(ADock);
    FFilterPlace->MoveTo(ADock);
    ApplyToolbars();
}

void TToolbarPlace::Remember()
{
    if (!FToolbar || FDock)
        return;
    FHome = FToolbar->parentWidget();
    auto *home = FHome ? qobject_cast<QBoxLayout *>(FHome->layout()) : nullptr;
    FIndex = home ? home->indexOf(FToolbar) : -1;
}

void TToolbarPlace::MoveTo(QWidget *ADock)
{
    if (!FToolbar || ADock == FDock)
        return;
    QWidget *from = FToolbar->parentWidget();
    if (!FDock && FIndex < 0)
        Remember();
    QWidget *to = ADock ? ADock : FHome.data();
    auto *target = to ? qobject_cast<QBoxLayout *>(to->layout()) : nullptr;
    if (!target)
        return;
    const bool shown = !FToolbar->isHidden();
    if (from && from->layout())
        from->layout()->removeWidget(FToolbar);
    FToolbar->setParent(to);
    if (ADock)
        target->addWidget(FToolbar);
    else
        target->insertWidget(FIndex, FToolbar);
    FDock = ADock;
    if (!ADock)
        FIndex = -1;
    FToolbar->setVisible(shown);
}

QString TframeContractsChild::GetWhereClause()
{
    QStringList parts;
    if (acShowActiveOnly->isChecked() && !FSqlIsActive.isEmpty())
        parts << FSqlIsActive;
    if (acShowFilter->isChecked() && FflName) {
        const QString text = cbxFilterNames->currentText().trimmed();
        if (!text.isEmpty())
            parts << u"(UPPER(%1) %2)"_qs.arg(FflName->SQLNameWithAlias(), MakeOraMaskCondition(text, true, false));
    }
    if (acShowFilter->isChecked() && FflBeginDt && FswPeriod) {
        const QString period = FswPeriod->FormatSQLWhere(FflBeginDt->SQLNameWithAlias(),
                                                         (FflEndDt ? FflEndDt : FflBeginDt)->SQLNameWithAlias(),
                                                         TCheckNulls(cnBeginDt | cnEndDt));
        if (!period.isEmpty())
            parts << u"(%1)"_qs.arg(period);
    }
    if (acShowFilter->isChecked() && FarWrapper) {
        auto *type = static_cast<TbuLookupField *>(FflType);
        const QString types = FarWrapper->FormatSQLWhere(type->KeyFields().first()->SQLNameWithAlias(),
                                                         type->LookupKeyFields().value(0), false, true);
        if (!types.isEmpty())
            parts << types;
    }
    // The row limit ("rownum" of the original select) has no place in a PostgreSQL condition; the
    // container loads every matching row.
    return parts.join(u" and "_qs);
}

QString TframeContractsChild::MembersWhereClause(const QString &AInTempCondition)
{
    const QString inherited = TframeContractsChild::GetWhereClause();
    return inherited.isEmpty() ? AInTempCondition : AInTempCondition + u" and "_qs + inherited;
}

void TframeContractsChild::LoadGroupMembers()
{
    if (!FNeedRefresh)
        return;
    if (SGRecords().isEmpty()) {
        ShowSelectLabel(true);
        Container()->Clear();
        FNeedRefresh = false;
        return;
    }
    ShowSelectLabel(false);
    FillSrvGroupsTemp();
    TframeContractsChild::LoadRecords();
}

bool TframeContractsChild::IsMemberOfSelectedGroups(TbuRecord R)
{
    TbuField *gId = SrvGroupsContainer() ? SrvGroupsContainer()->FindField(u"service_group_id"_qs) : nullptr;
    TbuField *own = Container()->FieldByName(u"service_group_id"_qs);
    if (!gId || own->IsNull(R))
        return false;
    const qint64 g = own->AsInt64(R);
    for (TbuRecord p : SGRecords())
        if (gId->AsInt64(p) == g)
            return true;
    return false;
}

void TframeContractsChild::LoadRecords()
{
    if (!FNeedRefresh)
        return;
    TbuDataContainer *c = Container();
    const QString where = GetWhereClause();
    if (where.isEmpty())
        c->Clear();
    else
        c->SQLCheckUp(true, true, where);
    FNeedRefresh = false;
}

void TframeContractsChild::FillSrvGroupsTemp()
{
    QList<qint64> ids;
    TbuField *id = FSrvGroupsContainer ? FSrvGroupsContainer->FieldByName(u"service_group_id"_qs) : nullptr;
    for (TbuRecord r : FrsSrvGroups)
        ids << id->AsInt64(r);
    TContractsPaneRoutines(CurrentDBConnection()).FillSrvGroupsTemp(ids);
}

bool TframeContractsChild::IsRecordInactive(TbuRecord R) const
{
    return FflIsActive && !FflIsActive->IsNull(R) && !FflIsActive->AsBool(R);
}

namespace {

TDateTime NowFor(TbuField *F)
{
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    return F->DataType() == ftuDate ? std::floor(now) : now;
}

} // namespace

bool TframeContractsChild::IsRecordNotBegun(TbuRecord R) const
{
    return FflBeginDt && !FflBeginDt->IsNull(R) && NowFor(FflBeginDt) < FflBeginDt->GetAsDateTime(R);
}

bool TframeContractsChild::IsRecordEnded(TbuRecord R) const
{
    return FflEndDt && !FflEndDt->IsNull(R) && NowFor(FflEndDt) > FflEndDt->GetAsDateTime(R);
}

void TframeContractsChild::RequestRefresh()
{
    FFilterChanged = false;
    QApplication::processEvents();
    if (OnRefreshRequest)
        OnRefreshRequest(this);
    else
        Refresh();
    DoChange();
}

void TframeContractsChild::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TframeContractsChild::NameFilterEntered()
{
    FFilterChanged = true;
    const QString text = cbxFilterNames->currentText().trimmed();
    if (!text.isEmpty()) {
        const int at = cbxFilterNames->findText(text);
        if (at >= 0)
            cbxFilterNames->removeItem(at);
        cbxFilterNames->insertItem(0, text);
        while (cbxFilterNames->count() > 10)
            cbxFilterNames->removeItem(cbxFilterNames->count() - 1);
        cbxFilterNames->setCurrentIndex(0);
    }
    RequestRefresh();
}

void TframeContractsChild::TypeButtonClicked()
{
    if (!FarWrapper)
        return;
    auto *type = static_cast<TbuLookupField *>(FflType);
    // The types as they are now, sorted by their names.
    type->LookupContainer()->SQLCheckUp(true, false);
    type->LookupContainer()->Records()->Sort(type->LookupResultField()->Name(), TbuAutoSortMode::asAscending);
    FarWrapper->Show(btnType);
    if (FarWrapper->Accepted())
        TypeFilterChanged();
    if (btnType->isVisible())
        btnType->setFocus();
}

void TframeContractsChild::TypeFilterChanged()
{
    if (!FarWrapper)
        return;
    const std::vector<TbuRecord> &checked = FarWrapper->CheckedList();
    const qint64 n = qint64(checked.size());
    if (n == 0 || n >= FarWrapper->Records()->RecordCount())
        btnType->setText(u"( все )"_qs);
    else if (n == 1)
        btnType->setText(FarWrapper->GetDisplayText(checked.front()));
    else
        btnType->setText(FormatPlural(u"( %d запис%s )"_qs, n, u"ей"_qs, u"ь"_qs, u"и"_qs));
    FFilterChanged = true;
}

void TframeContractsChild::GoToIdX(qint64 AId)
{
    if (FViewStyle == ccvsTree) {
        if (TbuRecord r = OwnRecordById(AId))
            DoSetCurrentRecord(r);
    } else {
        GoToID(AId);
    }
    SelectionChanged();
}

void TframeContractsChild::SetSelectedRecordList(const TRecordList &AList)
{
    if (FViewStyle == ccvsTree) {
        if (!FProxy)
            return;
        // Records of another copy of the container stand for the own records of their ids.
        std::vector<TbuRecord> own;
        for (TbuRecord r : AList) {
            TbuField *f = r ? FflId : nullptr;
            TbuRecord mine = f ? OwnRecordById(f->AsInt64(r)) : nullptr;
            if (mine)
                own.push_back(mine);
        }
        {
            // Left set, the flag would silence the pane's selection for good.
            const bool was = std::exchange(FBuildingTree, true);
            struct Restore { bool &F; bool V; ~Restore() { F = V; } } restore{FBuildingTree, was};
            vstTree->ClearSelection();
            FProxy->SelectRecords(own, kOwnTag);
            if (!own.empty())
                if (PVirtualNode n = FProxy->FindNode(own.front())) {
                    vstTree->SetFocusedNode(n);
                    vstTree->ScrollIntoView(n, true);
                }
        }
        SelectionChanged();
        return;
    }
    if (!Wrapper())
        return;
    TPKIntArray ids;
    for (TbuRecord r : AList)
        ids.push_back(FflId->AsInt64(r));
    Wrapper()->SelectIDs(ids, FflId);
    SelectionChanged();
}

void TframeContractsChild::FeedId(qint64 &Target, bool &Set, TbuField *F, TbuRecord R)
{
    if (!F)
        return;
    const qint64 v = F->IsNull(R) ? 0 : F->AsInt64(R);
    if (!Set) {
        Target = v;
        Set = true;
    } else if (Target != v) {
        Target = 0;
    }
}

void TframeContractsChild::SelectionChanged()
{
    if (FBuildingTree || !DataLoaded() || (FViewStyle == ccvsTable && !Wrapper()))
        return;
    FSelRecList.clear();
    FSelParRecList.clear();
    FSelIdList.clear();
    FSelSrvGrRecList.clear();
    FSrvGrRecList.clear();
    FSelContractRecList.clear();
    FContractRecList.clear();
    std::vector<TbuRecord> sel;
    DoGetSelectedRecords(sel);
    TbuDataContainer *c = Container();
    TbuField *contractId = c->FindField(u"contract_id"_qs);
    TbuField *groupId = c->FindField(u"service_group_id"_qs);
    TbuField *cId = FContractsContainer ? FContractsContainer->FindField(u"contract_id"_qs) : nullptr;
    TbuField *gId = FSrvGroupsContainer ? FSrvGroupsContainer->FindField(u"service_group_id"_qs) : nullptr;
    bool contractSet = false, groupSet = false;
    qint64 contract = FActiveContractId, group = FActiveServiceGroupId;
    for (TbuRecord r : sel) {
        FSelRecList << r;
        FSelParRecList << r;
        FSelIdList << FflId->AsInt64(r);
        // A resource row carries no contract of its own: its group's contract stands for it.
        const bool ownContract = contractId && !contractId->IsNull(r);
        if (ownContract || !groupId || groupId->IsNull(r))
            FeedId(contract, contractSet, contractId, r);
        FeedId(group, groupSet, groupId, r);
        // The parent rows the selection implies, found in the context by their ids.
        if (contractId && cId)
            for (TbuRecord p : FrsContracts)
                if (cId->AsInt64(p) == contractId->AsInt64(r)) {
                    if (!FSelContractRecList.contains(p))
                        FSelContractRecList << p;
                    if (!FContractRecList.contains(p))
                        FContractRecList << p;
                }
        if (groupId && gId && !groupId->IsNull(r))
            for (TbuRecord p : FrsSrvGroups)
                if (gId->AsInt64(p) == groupId->AsInt64(r)) {
                    if (!FSelSrvGrRecList.contains(p))
                        FSelSrvGrRecList << p;
                    if (!FSrvGrRecList.contains(p))
                        FSrvGrRecList << p;
                    if (!ownContract)
                        FeedId(contract, contractSet, FSrvGroupsContainer->FindField(u"contract_id"_qs), p);
                }
    }
    // Tree view: parent rows selected themselves, and the parent rows above each selected row.
    if (FViewStyle == ccvsTree && FProxy) {
        auto feedParent = [&](TbuRecord p, int tag, bool nearest) {
            if (tag == kContractTag) {
                if (nearest && !FSelContractRecList.contains(p))
                    FSelContractRecList << p;
                if (!FContractRecList.contains(p))
                    FContractRecList << p;
                FeedId(contract, contractSet, cId, p);
            } else if (tag == kGroupTag) {
                if (nearest && !FSelSrvGrRecList.contains(p))
                    FSelSrvGrRecList << p;
                if (!FSrvGrRecList.contains(p))
                    FSrvGrRecList << p;
                FeedId(group, groupSet, gId, p);
                if (TbuField *gc = FSrvGroupsContainer->FindField(u"contract_id"_qs))
                    FeedId(contract, contractSet, gc, p);
            }
        };
        for (PVirtualNode n = vstTree->GetFirstSelected(); n; n = vstTree->GetNextSelected(n)) {
            TbuNodeManager *m = FProxy->GetNodeManager(n);
            if (!m)
                continue;
            if (m->Tag() != kOwnTag) {
                feedParent(FProxy->GetNodeRecord(n), m->Tag(), true);
                continue;
            }
            bool nearestGroup = true, nearestContract = true;
            for (PVirtualNode up = vstTree->NodeParent(n); up; up = vstTree->NodeParent(up)) {
                TbuNodeManager *um = FProxy->GetNodeManager(up);
                TbuRecord ur = FProxy->GetNodeRecord(up);
                if (!um || !ur)
                    break;
                if (um->Tag() == kOwnTag) {
                    if (FSelRecList.contains(ur))
                        break;
                    FSelParRecList << ur;
                } else if (um->Tag() == kGroupTag) {
                    feedParent(ur, kGroupTag, nearestGroup);
                    nearestGroup = false;
                } else {
                    feedParent(ur, kContractTag, nearestContract);
                    nearestContract = false;
                }
            }
        }
    }
    if (!sel.empty() || !FSelContractRecList.isEmpty() || !FSelSrvGrRecList.isEmpty()) {
        FActiveContractId = contractSet ? contract : 0;
        FActiveServiceGroupId = groupSet ? group : 0;
    }
    DoChange();
}

void TframeContractsChild::ShowColumns(std::initializer_list<TColumn> AColumns)
{
    TbuDataContainer *c = Container();
    if (!c || !c->IsClone())
        return;
    for (int i = 0; i < c->Fields()->Count(); ++i)
        c->Fields()->At(i)->SetVisible(false);
    FColumnOrder.clear();
    for (const TColumn &col : AColumns)
        if (TbuField *f = c->FindField(QString::fromLatin1(col.Field))) {
            FColumnOrder << f->Name();
            f->SetVisible(true);
            f->SetCaption(QString::fromUtf8(col.Caption));
            f->SetWidth(col.Width);
        }
}

bool TframeContractsChild::CanDo(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

bool TframeContractsChild::ShowByName(const char *ClassName)
{
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create(QString::fromLatin1(ClassName), this);
    auto *dlg = qobject_cast<QDialog *>(made.get());
    return dlg && dlg->exec() == QDialog::Accepted;
}

void TframeContractsChild::HangBySelfParent(TbuField *AId, TbuField *AParent)
{
    HangRecordsBySelfParent(Wrapper(), vstData, AId, AParent);
}

TClientWizardOnParentFunc ClientWizardOnParent = nullptr;
TShowCloseOpenFunc ShowCloseOpenHook;
TShowActivateFunc ShowActivateHook;

bool ClientWizardOffered()
{
    return ClientWizardOnParent && TbvxFeatures::IsFeatureEnabled(u"CREATE_CLIENT_WIZARD"_qs);
}

void HangRecordsBySelfParent(TswVSTWrapper *AWrapper, TVirtualStringTree *ATree, TbuField *AId, TbuField *AParent)
{
    if (!AWrapper || !AWrapper->Records() || AWrapper->IsGrouped() || !AId || !AParent)
        return;
    QHash<qint64, TbuRecord> byId;
    TbuRecordSet *rs = AWrapper->Records();
    for (int i = 0; i < rs->RecordCount(); ++i)
        byId.insert(AId->AsInt64(rs->At(i)), rs->At(i));
    bool moved = false;
    for (int i = 0; i < rs->RecordCount(); ++i) {
        TbuRecord r = rs->At(i);
        if (AParent->IsNull(r) || AParent->AsInt64(r) == 0)
            continue;
        TbuRecord p = byId.value(AParent->AsInt64(r));
        PVirtualNode node = AWrapper->NodeOfRecord(r), parent = p ? AWrapper->NodeOfRecord(p) : nullptr;
        bool loops = false;
        for (PVirtualNode up = parent; up && !loops; up = ATree->NodeParent(up))
            loops = up == node;
        if (node && parent && !loops && ATree->NodeParent(node) != parent) {
            ATree->MoveTo(node, parent, amAddChildLast);
            moved = true;
        }
    }
    if (moved)
        ATree->FullExpand();
}

#include "moc_contracts_child.cpp"
