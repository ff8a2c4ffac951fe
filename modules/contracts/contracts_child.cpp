// The base of the panes under the contracts list (see the header).
#include "contracts/contracts_child.h"
#include "contracts/contracts_child_internal.h"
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

using namespace ContractsChild;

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

TbvxAction *TframeContractsChild::MakeArchiveAction(const QString &ATable, const QString &AKeyField,
                                                    const QString &ACaption, const QString &ANameField)
{
    auto ids = [this, AKeyField] { return TArchiveRoutines::Ids(Container(), SelectedRecordList(), AKeyField); };
    return MakeAction("acArchive", u"Архивировать"_qs, [=, this] {
        if (TArchiveRoutines::Archive(this, ATable, AKeyField, ids(), ACaption,
                                      TArchiveRoutines::Names(Container(), SelectedRecordList(), ANameField)))
            RequestRefresh();
    }, [=, this] { return !ReadOnly() && TArchiveRoutines::AllowArchive(ATable, ids()); });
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

#include "moc_contracts_child.cpp"
