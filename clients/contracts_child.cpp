// The base of the panes under the contracts list (see the header).
#include "contracts_child.h"

#include "base/db_connection.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/search_masks.h"
#include "session/permissions.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/field_conditions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kSetup = QStringLiteral("setup");

TGlobalConfig *Config() { return GlobalConfig(); }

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
        // The caption went in at 0, so index 2 is right after the base layout's first item: from
        // A, B the order becomes caption, A, filter, B, and the label is added last with the
        // stretch.
        v->insertWidget(2, tbFilter);
        v->addWidget(lblSelectSrvGroup, 1);
    }

    acShowActiveOnly = MakeAction("acShowActiveOnly", u"Показывать только активные"_qs, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Qt stacks override cursors; the destructor pops this one even when the refresh throws.
        struct Restore { ~Restore() { QApplication::restoreOverrideCursor(); } } restore;
        FFilterChanged = true;
        RequestRefresh();
    }, [] { return true; });
    acShowActiveOnly->setCheckable(true);
    acShowActiveOnly->SetAutoCheck(true);
    acShowFilter = MakeAction("acShowFilter", u"Показывать фильтр"_qs, [this] {
        tbFilter->setVisible(acShowFilter->isChecked());
        // Showing or hiding the bar starts no reload, though GetWhereClause uses the name only
        // while this action is checked; the rows follow at the next refresh.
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

    // Installed before any grid wrapper, which passes the change on to it.
    vstData->OnChange = [this](PVirtualNode) { GuardedCall([this] { SelectionChanged(); }); };
}

TframeContractsChild::~TframeContractsChild() = default;

// Collects the action in FOwnActions, from which DoInit registers it. A hidden action is also
// disabled, whatever Enabled says.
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

QString TframeContractsChild::Caption() const { return tbiCaption->text(); }
void TframeContractsChild::SetCaption(const QString &V) { tbiCaption->setText(V); }
// Asks isHidden because isVisible is also false while a parent window is not yet shown.
bool TframeContractsChild::CaptionVisible() const { return !tbCaption->isHidden(); }
void TframeContractsChild::SetCaptionVisible(bool V) { tbCaption->setVisible(V); }

bool TframeContractsChild::ActiveOnly() const { return acShowActiveOnly->isChecked(); }

void TframeContractsChild::SetActiveOnly(bool V)
{
    // Tells DoLoadState not to put the saved setting over the host's choice.
    FActiveOnlySetByHost = true;
    acShowActiveOnly->setChecked(V);
}

// Keeps the rows the host works with as context; nothing is reloaded here. SelectionChanged looks
// in them for the parents of the selected rows. The container and the list belong together, since
// the ids are read through the container's fields.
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

// Tells the pane how activity is known: a flag, a begin and an end field, and the SQL condition
// for loading. A null field switches its row test off, and with neither flag nor begin date the
// active-only action disappears.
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
    auto *view = new QMenu(u"Стиль отображения"_qs, this);
    view->setObjectName(QStringLiteral("smiViewStyle"));
    view->addAction(acShowActiveOnly);
    view->addAction(acRestrictRowNum);
    view->addAction(acShowFilter);
    pmData->addSeparator();
    pmData->addMenu(view);
}

void TframeContractsChild::DoLoadData()
{
    TswDataFrameWrapper::DoLoadData();
    if (Wrapper())
        AddRowFormats();
    if (ReadOnly())
        vstData->setContextMenuPolicy(Qt::NoContextMenu);
    FNeedRefresh = true;
    LoadRecords();
    AfterLoad();
}

// Gives a row its font colour when an ended, not begun or inactive test holds, with the id field
// as anchor. The tests are called at compare time, so the two date tests follow the clock.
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
    // A refresh that starts while one is running is dropped. The guard resets the flag on an
    // exception too; otherwise later refreshes would be ignored.
    if (FIsRefreshing)
        return;
    FIsRefreshing = true;
    struct Guard { bool &F; ~Guard() { F = false; } } guard{FIsRefreshing};
    FNeedRefresh = true;
    LoadRecords();
    AfterLoad();
    TswDataFrameWrapper::DoRefresh();
    HangRows();
}

void TframeContractsChild::Reload()
{
    Refresh();
}

void TframeContractsChild::AfterLoad()
{
    // The filter is reindexed first, so the nodes are then made from the rows it accepts now.
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(Records()))
        f->FullReindex();
    if (Wrapper() && Wrapper()->Records())
        Wrapper()->MakeNodes();
}

void TframeContractsChild::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        // The ShowInactive key holds the checked state of the active-only action as it is, not its
        // opposite. DoSaveState writes it the same way.
        if (!FActiveOnlySetByHost)
            acShowActiveOnly->setChecked(c->ReadBoolean(s, u"ShowInactive"_qs, false));
        if (c->ReadBoolean(s, u"ShowFilter"_qs, false)) {
            acShowFilter->setChecked(true);
            tbFilter->show();
        }
        // SkipEmptyParts makes an empty setting an empty list, not a list with one empty name.
        const QStringList names = c->ReadString(s, u"FilterNames"_qs, QString()).split(u'\n', Qt::SkipEmptyParts);
        cbxFilterNames->clear();
        cbxFilterNames->addItems(names);
        // Filling an empty combo selects its first item; without this line the first saved name
        // would stand in the edit and act as a filter.
        cbxFilterNames->setCurrentIndex(-1);
        acRestrictRowNum->setChecked(c->ReadBoolean(s, u"RestrictRownum"_qs, true));
    }
    HangRows();
}

void TframeContractsChild::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    const QString s = SectionName();
    if (TGlobalConfig *c = Config()) {
        // The last argument of each write equals the fallback DoLoadState reads with; change the
        // two together.
        c->WriteBoolean(s, u"ShowInactive"_qs, acShowActiveOnly->isChecked(), false);
        c->WriteBoolean(s, u"ShowFilter"_qs, acShowFilter->isChecked(), false);
        QStringList names;
        for (int i = 0; i < cbxFilterNames->count(); ++i)
            names << cbxFilterNames->itemText(i);
        c->WriteString(s, u"FilterNames"_qs, names.join(u'\n'), QString());
        c->WriteBoolean(s, u"RestrictRownum"_qs, acRestrictRowNum->isChecked(), true);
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
    return Wrapper() && vstData->SelectedCount() == 1 ? Wrapper()->CurrentRecord() : nullptr;
}

TbuRecord TframeContractsChild::Current()
{
    return DataLoaded() ? CurrentRecord() : nullptr;
}

// Swaps the grid and the prompt to choose a group. Coming back, each bar returns by its own rule:
// the data bar not in a read-only pane, the filter bar only while its action is checked.
void TframeContractsChild::ShowSelectLabel(bool AShow)
{
    vstData->setVisible(!AShow);
    tbData->setVisible(!AShow && !ReadOnly());
    tbFilter->setVisible(!AShow && acShowFilter->isChecked());
    lblSelectSrvGroup->setVisible(AShow);
}

// Joins the conditions that apply with "and": the active-only and the name filter together give
// two, one alone gives just that one, none gives an empty string. LoadRecords takes the empty
// string as load nothing, not as load everything.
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
    // The row limit ("rownum" of the original select) has no place in a PostgreSQL condition; the
    // container loads every matching row.
    return parts.join(u" and "_qs);
}

// The qualified call runs this class's version: an override of GetWhereClause that uses this
// method would otherwise call itself without end. The given condition goes first and must not be
// empty; "m" with an inherited "a" gives "m and a".
QString TframeContractsChild::MembersWhereClause(const QString &AInTempCondition)
{
    const QString inherited = TframeContractsChild::GetWhereClause();
    return inherited.isEmpty() ? AInTempCondition : AInTempCondition + u" and "_qs + inherited;
}

// Loads rows that depend on the chosen service groups. With none chosen the container is emptied
// and the prompt shown; otherwise the ids go into service_groups_temp before the query, so a
// condition over that table sees the present choice.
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

// Compares by id, not by record. A row without a group, or no groups container, gives false.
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
    // Reset last: if the query throws, the flag stays set and the next load tries again.
    FNeedRefresh = false;
}

// Replaces the rows of service_groups_temp with the ids in FrsSrvGroups. With no transaction open
// the method commits its own work or rolls it back; otherwise both are left to whoever opened it.
void TframeContractsChild::FillSrvGroupsTemp()
{
    TbuDBConnection *conn = ClientObjectsConnection();
    const bool own = !conn->InTransaction();
    auto work = [&] {
        conn->Execute(u"delete from service_groups_temp"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
        TbuField *id = FSrvGroupsContainer ? FSrvGroupsContainer->FieldByName(u"service_group_id"_qs) : nullptr;
        for (TbuRecord r : FrsSrvGroups) {
            TbuBindVariables b;
            b.Add(ftuInt64, u"id"_qs, btIn)->SetAsVariant(id->AsInt64(r));
            conn->Execute(u"insert into service_groups_temp (service_group_id) values (:id) on conflict do nothing"_qs, {},
                          &b);
        }
    };
    if (!own) {
        // Inside someone's open work (a card): the rows wait for its commit.
        work();
        return;
    }
    try {
        work();
        conn->Commit();
    } catch (...) {
        // An error of the rollback is swallowed so that the one that caused it is rethrown.
        try {
            if (conn->InTransaction() || conn->InWriteTransaction())
                conn->Rollback();
        } catch (const std::exception &) {
        }
        throw;
    }
}

bool TframeContractsChild::IsRecordInactive(TbuRecord R) const
{
    return FflIsActive && !FflIsActive->IsNull(R) && !FflIsActive->AsBool(R);
}

namespace {

// Cuts the time off now for a date-only field. A TDateTime counts days with the time as fraction:
// at 45000.75 a row that ends on 45000 compares as 45000 > 45000, so it is not ended until the
// next day.
TDateTime NowFor(TbuField *F)
{
    const TDateTime now = QDateTimeToDateTime(QDateTime::currentDateTime());
    return F->DataType() == ftuDate ? std::floor(now) : now;
}

} // namespace

// A null begin does not count as not begun. A date field holding today has begun, since the
// comparison is strict.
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
    // Cleared before the events run, so a filter edit handled by processEvents sets it again.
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

// Keeps the typed names as a list of at most ten, newest first: c entered over a, b, c gives c, a,
// b. An empty text is not kept but still refreshes, which drops the name condition.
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

void TframeContractsChild::GoToIdX(qint64 AId)
{
    GoToID(AId);
    SelectionChanged();
}

void TframeContractsChild::SetSelectedRecordList(const TRecordList &AList)
{
    if (!Wrapper())
        return;
    TPKIntArray ids;
    for (TbuRecord r : AList)
        ids.push_back(FflId->AsInt64(r));
    Wrapper()->SelectIDs(ids, FflId);
    SelectionChanged();
}

// Folds the ids of the selected rows into one: 5, 5 gives 5, but 5, 7 gives 0. Once mixed it stays
// 0, as in 5, 7, 7, where 7 is compared with 0. Null counts as 0, and without the field Target and
// Set are left as they were.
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

// Rebuilds the selection lists and the active contract and group ids, then tells the host through
// DoChange. Before the data is loaded it does nothing.
void TframeContractsChild::SelectionChanged()
{
    if (!DataLoaded() || !Wrapper())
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
        FeedId(contract, contractSet, contractId, r);
        FeedId(group, groupSet, groupId, r);
        // The parent rows the selection implies, found in the context by their ids.
        if (contractId && cId)
            for (TbuRecord p : FrsContracts)
                if (cId->AsInt64(p) == contractId->AsInt64(r)) {
                    // Selected rows can share a parent: contracts 4, 4 and 9 give two entries, not
                    // three.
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
                }
    }
    // An empty selection leaves the active ids as they were. With rows selected, a container
    // without the id field gives 0.
    if (!sel.empty()) {
        FActiveContractId = contractSet ? contract : 0;
        FActiveServiceGroupId = groupSet ? group : 0;
    }
    DoChange();
}

// Works only on a clone, because it changes the container's own fields, which other users of a
// shared container would see. The fields are hidden first, then the listed ones shown; a name the
// container lacks is skipped.
void TframeContractsChild::ShowColumns(std::initializer_list<TColumn> AColumns)
{
    TbuDataContainer *c = Container();
    if (!c || !c->IsClone())
        return;
    for (int i = 0; i < c->Fields()->Count(); ++i)
        c->Fields()->At(i)->SetVisible(false);
    for (const TColumn &col : AColumns)
        if (TbuField *f = c->FindField(QString::fromLatin1(col.Field))) {
            f->SetVisible(true);
            f->SetCaption(QString::fromUtf8(col.Caption));
            f->SetWidth(col.Width);
        }
}

bool TframeContractsChild::CanDo(const QString &Object, TAllowVerb Verb)
{
    return TbvxPermissions::Allow(Object, Verb, QString(), true);
}

// An unregistered class or one that is not a QDialog gives false, the same as a cancelled dialog.
// The unique_ptr destroys the dialog on return.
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

// Nests the nodes the wrapper already made by their parent ids. A parent missing from the record
// set leaves its child where it is, and a grouped tree is left alone.
void HangRecordsBySelfParent(TswVSTWrapper *AWrapper, TVirtualStringTree *ATree, TbuField *AId, TbuField *AParent)
{
    if (!AWrapper || !AWrapper->Records() || AWrapper->IsGrouped() || !AId || !AParent)
        return;
    QHash<qint64, TbuRecord> byId;
    TbuRecordSet *rs = AWrapper->Records();
    // Indexed in a pass of its own, so a parent is found even when it comes after its child.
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
        // Climbs from the new parent to the root; meeting the node itself means the move would
        // hang it under its own descendant. With 1 under 2 and 2 under 1, the first move puts 1
        // below 2; then 2 is met above 1 and stays.
        for (PVirtualNode up = parent; up && !loops; up = ATree->NodeParent(up))
            loops = up == node;
        // A node already in place is not moved, and without moves the tree is not expanded, so a
        // repeated call keeps branches the user closed.
        if (node && parent && !loops && ATree->NodeParent(node) != parent) {
            ATree->MoveTo(node, parent, amAddChildLast);
            moved = true;
        }
    }
    if (moved)
        ATree->FullExpand();
}

#include "moc_contracts_child.cpp"
