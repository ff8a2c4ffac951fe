// The contract card (see the header).
#include "clientcard/contract_card.h"
#include "clientcard/data/contract_data.h"
#include "clientcard/client_templates.h"
#include "shell/notification_panes.h"
#include "ui/card_save.h"

#include "clientcard/all_clients.h"
#include "clientcard/contact_person.h"
#include "clientcard/contract_copy.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/marked_contracts.h"
#include "clientcard/notes_frame.h"
#include "clientcard/web_users.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/phisical_fields.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/sql_helper.h"
#include "ground/exceptions.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"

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
#include <QVBoxLayout>

namespace {

// The two statements must carry the same savepoint name. SaveData sets the savepoint only when a
// transaction is already open, and a failed save goes back to it. Rows that the persons or
// web-users pages wrote earlier in that transaction therefore survive, and the user can correct
// the card and press OK again.
const char kSavepoint[] = "savepoint bvx_contract_card";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_contract_card";

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

void Run(const QString &Sql)
{
    Conn()->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

// Rebuilds the rows a filtered combo offers. The filter's condition reads a field of the card, and
// the record set can't notice that field changing, so it has to be reindexed by hand. The reindex
// comes before UpdateLookupRecords, or the combo would be refilled from the old rows. A null
// wrapper is accepted, and one whose records aren't a filter only has its list refreshed.
void Refilter(TComboBoxWrapper *W)
{
    if (!W)
        return;
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

// False also when there is no metadata or the table can't be described, so a caller treats the
// feature behind the column as absent instead of failing. The table name is upper-cased for the
// lookup, while column names are compared without regard to case.
bool ColumnExists(const QString &Table, const QString &Column)
{
    QList<TDBColumnDescription> cols;
    if (!Conn()->DBMetainfo() || !Conn()->DBMetainfo()->GetTableColumns(Table.toUpper(), false, cols))
        return false;
    for (const TDBColumnDescription &c : cols)
        if (c.Name.compare(Column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives 0 when the connection is of another class or has no user info; callers take only a
// positive value as a branch bound to the login.
qint64 LoggedCompanyInfoId()
{
    auto *c = dynamic_cast<TBrovixConnection *>(Conn());
    return c && c->UserInfo() ? c->UserInfo()->CompanyInfoId : 0;
}

} // namespace

// Works on the insert or edit already pending in the container. The constructor only builds and
// binds the controls; values and most page contents are loaded by ShowStep on the first show. A
// null container means the database's client_contracts.
TfrmContract::TfrmContract(QWidget *AOwner, TbuDataContainer *AContainer) : TswDataFormDialogPC(AOwner), FContainer(AContainer)
{
    setObjectName(QStringLiteral("frmContract"));
    setWindowTitle(QStringLiteral("Договор"));
    if (!FContainer)
        FContainer = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
    FResultRecord = FContainer->UserNewRecord();
    FRecord = FResultRecord;
    FInserting = FContainer->UserEditMode() == uemInsert;
    // The original record is kept for an edit only; WriteContract compares it with the edited one
    // to skip a write that would change nothing.
    FEditSource = FInserting ? nullptr : FContainer->UserOrigRecord();
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    // Has to be read here, before a page can write. Later an open transaction may be the card's
    // own, and DoClose could no longer tell whether it may roll it back.
    FOuterTransaction = Conn()->InTransaction() || Conn()->InWriteTransaction();
    // Without the edit right an existing contract can still be opened and read, but not confirmed
    // with OK.
    if (!FInserting)
        btnOk->setEnabled(TbvxPermissions::Allow(u"client_contracts"_qs, avEdit, QString(), true));
    BuildUi();
    CreateBindings();
}

TfrmContract::~TfrmContract() = default;

bool TfrmContract::IsInserting() const
{
    return FInserting;
}

// Once SaveData has cleared FRecord, the key comes from the posted FResultRecord. The result is 0
// when there is no record or the key is null; for a new contract that lasts until ShowStep draws a
// number from the sequence.
qint64 TfrmContract::ContractId() const
{
    TbuField *f = FContainer->FieldByName(u"contract_id"_qs);
    TbuRecord r = FRecord ? FRecord : FResultRecord;
    return r && !f->IsNull(r) ? f->AsInt64(r) : 0;
}

// Lays the main page out in a grid of four columns, with `row` as the running position shared by
// the helpers below. The object names matter: CreateBindings finds each label by its name, so
// renaming one here has to be matched there.
void TfrmContract::BuildUi()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    auto label = [this](const char *Name, const QString &Text = QString()) {
        auto *l = new QLabel(Text, tsMain);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    auto edit = [this](const char *Name) {
        auto *e = new QLineEdit(tsMain);
        e->setObjectName(QString::fromLatin1(Name));
        return e;
    };
    auto combo = [this](const char *Name) {
        auto *c = new QComboBox(tsMain);
        c->setObjectName(QString::fromLatin1(Name));
        c->setMinimumWidth(240);
        return c;
    };
    auto date = [this](const char *Name) {
        auto *d = new QDateEdit(tsMain);
        d->setObjectName(QString::fromLatin1(Name));
        d->setCalendarPopup(true);
        return d;
    };
    auto split = [&](const char *Name) {
        auto *f = new QFrame(tsMain);
        f->setObjectName(QString::fromLatin1(Name));
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        grid->addWidget(f, row++, 0, 1, 4);
    };
    // The label takes column 0 and the control starts at column 1. The default span of 3 fills the
    // row; a span of 1, as for edDone, leaves columns 2 and 3 empty. Rows with two pairs, such as
    // the begin and end dates, are placed by hand and must advance `row` themselves.
    auto add = [&](QLabel *L, QWidget *W, int Span = 3) {
        grid->addWidget(L, row, 0);
        grid->addWidget(W, row, 1, 1, Span);
        ++row;
    };
    lbIDCaption = label("lbIDCaption", u"Ключ договора:"_qs);
    lbID = label("lbID");
    chbNumerate = new QCheckBox(u"Автоматически пронумеровать "_qs, tsMain);
    chbNumerate->setObjectName(u"chbNumerate"_qs);
    chbNumerate->setToolTip(u"Автоматически присвоить номер используя нумератор"_qs);
    grid->addWidget(lbIDCaption, row, 0);
    grid->addWidget(lbID, row, 1);
    grid->addWidget(chbNumerate, row, 2, 1, 2);
    ++row;
    edIdent = edit("edIdent");
    add(label("lblIdent", u"До&говор:"_qs), edIdent);
    split("pnlSplit1");
    cbContractActivityType = combo("cbContractActivityType");
    add(label("lblContractActivityType", u"&Напр. деятельности:"_qs), cbContractActivityType);
    cbContractType = combo("cbContractType");
    add(label("lblContractType", u"&Тип договора:"_qs), cbContractType);
    edExportCode = edit("edExportCode");
    add(label("lblExportCode", u"Код экспорта:"_qs), edExportCode);
    edBegin = date("edBegin");
    edEnd = date("edEnd");
    grid->addWidget(label("lblBegin", u"&Дата заключения:"_qs), row, 0);
    grid->addWidget(edBegin, row, 1);
    grid->addWidget(label("lblEnd", u"Д&ата окончания:"_qs), row, 2);
    grid->addWidget(edEnd, row, 3);
    ++row;
    edCity = edit("edCity");
    btnCity = new QPushButton(u"…"_qs, tsMain);
    btnCity->setObjectName(u"btnCity"_qs);
    btnCity->setFixedWidth(28);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(edCity, 1);
        h->addWidget(btnCity);
        grid->addWidget(label("lblCity", u"М&есто заключения:"_qs), row, 0);
        grid->addLayout(h, row, 1, 1, 3);
        ++row;
    }
    split("pnlSplit2");
    cmbOperator = combo("cmbOperator");
    add(label("lblOperator", u"Оператор:"_qs), cmbOperator);
    cbState = combo("cbState");
    add(label("lblState", u"&Состояние:"_qs), cbState);
    edDone = date("edDone");
    add(label("lblDone", u"Дата &расторжения:"_qs), edDone, 1);
    split("pnlSplit3");
    cbManager = combo("cbManager");
    cbEconomist = combo("cbEconomist");
    grid->addWidget(label("lblManager", u"&Менеджер:"_qs), row, 0);
    grid->addWidget(cbManager, row, 1);
    grid->addWidget(label("lblEconomist", u"&Экономист:"_qs), row, 2);
    grid->addWidget(cbEconomist, row, 3);
    ++row;
    memRemark = new QPlainTextEdit(tsMain);
    memRemark->setObjectName(u"memRemark"_qs);
    memRemark->setMinimumHeight(56);
    add(label("lblRemark", u"&Примечание:"_qs), memRemark);
    split("pnlSplit4");
    cmbKnownBuilding = combo("cmbKnownBuilding");
    add(label("lblKnownBuilding", u"Объект:"_qs), cmbKnownBuilding);
    cbCompany = combo("cbCompany");
    add(label("lblCompany", u"Компания:"_qs), cbCompany);
    cbCompanyInfo = combo("cbCompanyInfo");
    add(label("lblCompanyInfo", u"Филиал/реквизиты:"_qs), cbCompanyInfo);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // By now `row` is one past the last used row, so this empty row takes the spare height and the
    // fields stay together at the top.
    grid->setRowStretch(row, 1);

    // Tabs are appended, so the order of these calls is the order on screen. The page gets a
    // vertical box layout at once because the code below casts the page's layout to QVBoxLayout.
    auto page = [this](QWidget *&P, const char *Name, const QString &Caption) {
        P = new QWidget(PageControl);
        P->setObjectName(QString::fromLatin1(Name));
        new QVBoxLayout(P);
        PageControl->addTab(P, Caption);
    };
    page(tsClassifiers, "tsClassifiers", u"Классификатор"_qs);
    page(tsEntityParams, "tsEntityParams", u"Доп. параметры"_qs);
    page(tsNotes, "tsNotes", u"Заметки"_qs);
    page(tsTemplates, "tsTemplates", u"Шаблоны"_qs);
    page(tsContactPersons, "tsContactPersons", u"Контактные лица"_qs);
    {
        auto *lbl = new QLabel(u"Контактные лица, привязанные к договору клиента:"_qs, tsContactPersons);
        lbl->setObjectName(u"lblContactPersons"_qs);
        tsContactPersons->layout()->addWidget(lbl);
        auto *host = new QWidget(tsContactPersons);
        static_cast<QVBoxLayout *>(tsContactPersons->layout())->addWidget(host, 1);
        // The frame is only created and placed here. CreatePages gives it the contract and client
        // keys and opens it, and for a new contract it is never opened by the card.
        frameClientPersons = new TframeClientPersons(this);
        TswDataFrame::PlaceOn(frameClientPersons, host);
        frameClientPersons->SetAutoOptions({});
        frameClientPersons->FInHostTransaction = true;
    }
    page(tsWwwUsers, "tsWwwUsers", u"Web-пользователи"_qs);
    {
        auto *host = new QWidget(tsWwwUsers);
        static_cast<QVBoxLayout *>(tsWwwUsers->layout())->addWidget(host, 1);
        frameWWWUsers = new TframeWWWUsers(this);
        TswDataFrame::PlaceOn(frameWWWUsers, host);
        frameWWWUsers->SetAutoOptions({});
        frameWWWUsers->FInHostTransaction = true;
    }
    page(tsNotifications, "tsNotifications", u"Оповещения"_qs);
    page(tsConnPnts, "tsConnPnts", u"Точки подключения"_qs);
    PageControl->setTabText(PageControl->indexOf(tsMain), u"Договор"_qs);
    // Qt emits `clicked` for the user's action only, not for setChecked, so ShowStep calls
    // chbNumerateClick itself after restoring the saved state.
    connect(chbNumerate, &QCheckBox::clicked, this, [this] { GuardedCall([this] { chbNumerateClick(); }); });
    resize(620, 600);
}

// Binds the controls to the container's fields. It runs after BuildUi, since it needs the finished
// controls and labels, and before ShowStep, which loads the values through these wrappers.
void TfrmContract::CreateBindings()
{
    const std::pair<const char *, const char *> captions[] = {
        {"contract_id", "Ключ договора"}, {"name", "Договор"}, {"export_code", "Код экспорта"},
        {"begin_dt", "Дата заключения"}, {"end_dt", "Дата окончания"}, {"done_dt", "Дата расторжения"},
        {"$oper_name", "Оператор"}, {"$state_name", "Состояние"}, {"$manager_name", "Менеджер"},
        {"$economist_name", "Экономист"}, {"remark", "Примечание"}, {"$contract_type_name", "Тип договора"},
        {"$known_building_name", "Объект"}, {"$city_name", "Место заключения"},
        {"$contract_activity_type", "Напр. деятельности"}, {"$company", "Компания"},
        {"$company_info", "Филиал/реквизиты"}};
    // A caption from the metadata wins: the text here is used only where the field has no caption
    // or just repeats its own name. Fields the container doesn't have are skipped.
    for (const auto &[field, caption] : captions)
        if (TbuField *f = FContainer->FindField(QString::fromLatin1(field)))
            if (f->Caption().isEmpty() || f->Caption() == f->Name())
                f->SetCaption(QString::fromUtf8(caption));
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    auto lbl = [this](const char *Name) { return findChild<QLabel *>(QString::fromLatin1(Name)); };
    FwrIdent = FWrappers->CreateWrapper(u"name"_qs, edIdent, lbl("lblIdent"));
    // Only the starting state; chbNumerateClick lifts the requirement while automatic numbering is
    // on.
    FwrIdent->SetIsRequired(true);
    FWrappers->CreateWrapper(u"$contract_activity_type"_qs, cbContractActivityType, lbl("lblContractActivityType"));
    FWrappers->CreateWrapper(u"$contract_type_name"_qs, cbContractType, lbl("lblContractType"));
    FWrappers->CreateWrapper(u"export_code"_qs, edExportCode, lbl("lblExportCode"));
    FWrappers->CreateWrapper(u"begin_dt"_qs, edBegin, lbl("lblBegin"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"end_dt"_qs, edEnd, lbl("lblEnd"));
    // The city is picked from another container: city_id holds the key and $city_name the text
    // shown in the edit. Without a cities container the edit and its button stay unbound.
    if (TbuDataContainer *cities = CurrentDatabase()->FindContainer(u"cities"_qs))
        new TSelectRecordWrapper(FWrappers.get(), cities, u"city_id"_qs, u"name"_qs, u"city_id"_qs, u"$city_name"_qs,
                                 edCity, lbl("lblCity"), btnCity);
    FWrappers->CreateWrapper(u"$oper_name"_qs, cmbOperator, lbl("lblOperator"));
    FWrappers->CreateWrapper(u"$state_name"_qs, cbState, lbl("lblState"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"done_dt"_qs, edDone, lbl("lblDone"));
    FWrappers->CreateWrapper(u"$manager_name"_qs, cbManager, lbl("lblManager"));
    FWrappers->CreateWrapper(u"$economist_name"_qs, cbEconomist, lbl("lblEconomist"));
    FWrappers->CreateWrapper(u"remark"_qs, memRemark, lbl("lblRemark"));
    FWrappers->CreateWrapper(u"$known_building_name"_qs, cmbKnownBuilding, lbl("lblKnownBuilding"));
    FWrappers->CreateWrapper(u"$company"_qs, cbCompany, lbl("lblCompany"));
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { cbCompanyChange(); }); });
    // A row is offered when no company is chosen, when it has no company of its own, or when the
    // companies match. With FCompanyId 5, rows with company_id 5 or null stay and a row with 7 is
    // hidden; with 0 all rows stay. The lambda reads FCompanyId at filtering time, so each change
    // of that field must be followed by Refilter.
    FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(u"$company_info"_qs, cbCompanyInfo, lbl("lblCompanyInfo"),
                                                        [this](TbuRecord R, bool &Accept) {
                                                            TbuDataContainer *ci = CurrentDatabase()->FindContainer(u"company_info"_qs);
                                                            TbuField *f = ci->FieldByName(u"company_id"_qs);
                                                            Accept = FCompanyId == 0 || f->IsNull(R) || f->AsInt64(R) == FCompanyId;
                                                        });
    // A user whose login is bound to a branch can see the contract's branch but not change it.
    if (FwrCompanyInfo && LoggedCompanyInfoId() > 0)
        FwrCompanyInfo->SetIsReadOnly(true);
}

// The tab is hidden, not removed, so the page widget lives on and the indexes of the other tabs
// don't shift.
void TfrmContract::SetPageVisible(QWidget *Page, bool Visible)
{
    PageControl->setTabVisible(PageControl->indexOf(Page), Visible);
}

// Qt can deliver several show events to one window. The flag is set before ShowStep, so the
// loading is not repeated, even if the first run raised an error.
void TfrmContract::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    GuardedCall([this] { ShowStep(); });
}

// Completes the record and fills the card. The order matters: the key must exist before the pages
// are made, as they are opened by it, and the defaults must be in the record before the wrappers
// load it.
void TfrmContract::ShowStep()
{
    FRecord = FContainer->UserNewRecord();
    TbuField *idF = FContainer->FieldByName(u"contract_id"_qs);
    // Both null and 0 count as no key. A new contract gets its number now, not at the write, so
    // that the classifier and parameter pages can already work with it.
    if (idF->IsNull(FRecord) || idF->AsInt64(FRecord) == 0)
        idF->SetAsVariant(FRecord, Conn()->GetNextSequence(u"client_contracts_seq"_qs));
    lbID->setText(u"S"_qs + QString::number(idF->AsInt64(FRecord)));
    TbuField *par = FContainer->FieldByName(u"par_contract_id"_qs);
    if (!par->IsNull(FRecord) && par->AsInt64(FRecord) != 0)
        setWindowTitle(u"Дополнительное соглашение"_qs);
    // Defaults go only into empty fields, so a state or start date set by whoever began the insert
    // is kept.
    if (FInserting) {
        TbuField *state = FContainer->FieldByName(u"state_id"_qs);
        if (state->IsNull(FRecord))
            state->SetAsVariant(FRecord, qint64(6));
        TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs);
        // The date is a count of days whose fraction is the time of day. The cast to an integer
        // drops any fraction, so 45292.5 would become 45292 and the contract starts on a plain
        // date.
        if (begin->IsNull(FRecord))
            begin->SetAsDateTime(FRecord, double(qint64(QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime())))));
    }
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    // The company has to be known before the branches are filtered, and the branches filtered
    // before LoadValues, so that the stored branch is looked up in the list that belongs to its
    // company.
    FCompanyId = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    Refilter(FwrCompanyInfo);
    FWrappers->LoadValues(FRecord);

    // The frame may come back null; the tab is then hidden, and SaveData and DoClose test the
    // pointer too. A new contract loads with 0 because nothing can be stored under its fresh key
    // yet.
    FConnPnts = TframeEntityConnPnts::CreateOnTabSheet(this, tsConnPnts, u"cntr_conn_pnts"_qs, u"contract_id"_qs);
    SetPageVisible(tsConnPnts, FConnPnts != nullptr);
    if (FConnPnts)
        FConnPnts->LoadValues(FInserting ? 0 : ContractId());
    CreatePages();
    // Notes hang on a stored contract, so a new one has no such page. FNotes then stays null,
    // which DoClose relies on.
    const bool notes = !FInserting && TbvxPermissions::Allow(u"notes"_qs, u"browse"_qs, QString(), true);
    SetPageVisible(tsNotes, notes);
    if (notes) {
        FNotes = new TframeNotes(this);
        TswDataFrame::PlaceOn(FNotes, tsNotes);
        // The key and object type are set before Init and Open, so the frame opens on this
        // contract's notes.
        FNotes->FObjectPK = ContractId();
        FNotes->FObjectType = u"CLIENT_CONTRACTS"_qs;
        FNotes->Init();
        FNotes->Open();
        FNotes->Refresh();
    }
    // The contract's print templates, written in the card's transaction.
    SetPageVisible(tsTemplates, !FInserting);
    if (!FInserting) {
        frameClientTemplates = TframeClientTemplates::OpenOnPage(this, tsTemplates, tmContract, ContractId());
    }
    // The contract's notifications, made on the first visit of their page; their writes wait
    // for the card's commit.
    SetPageVisible(tsNotifications, !FInserting && NotificationPaneEnabled(TNotificationPaneKind::Contract));
    // The lambda runs at the visit, so FRecord and the key are read at that moment and not now.
    OnFirstVisit(PageControl, tsNotifications, [this] {
        FframeNotifications = CreateNotificationPane(TNotificationPaneKind::Contract,
                                                     {this, tsNotifications, FContainer, FRecord, ContractId(), QString()});
    });
    // Numbering is offered for a new contract only, and only where the numerators table has the
    // obj_type column. In the other cases the box is disabled, which the rest of the card reads as
    // off, whatever its check mark.
    FNumeratorAvailable = ColumnExists(u"numerators"_qs, u"obj_type"_qs);
    chbNumerate->setEnabled(FInserting && FNumeratorAvailable);
    // Brings back the user's last choice. DoClose stores it under the same condition, so opening
    // an existing contract doesn't overwrite it.
    if (chbNumerate->isEnabled())
        chbNumerate->setChecked(GlobalConfig()->ReadBoolean(SectionName(), u"chbNumerate"_qs, chbNumerate->isChecked()));
    chbNumerateClick();
    PageControl->setCurrentWidget(tsMain);
    // The last used page is restored for an existing contract only, and only now that the tabs
    // have been created and shown or hidden. A new contract starts on the main page.
    if (!FInserting)
        LoadActivePage(PageControl, FContainer, 0);
    if (edIdent->isEnabled())
        edIdent->setFocus();
}

// Expects the key to be set, as ShowStep does before the call. Classifiers and additional
// parameters are made for a new contract as well and saved with it; persons, web users and the
// change history need a contract that is already stored.
void TfrmContract::CreatePages()
{
    const qint64 id = ContractId();
    FClassifier = TClassifierLinksEditor::CreateFrameForContract(this, tsClassifiers, id);
    SetPageVisible(tsClassifiers, TClassifierLinksEditor::Init(FClassifier.get()));
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    TEntityParamsEditor::Load(FEntityParams, id);
    TbuDataContainer *persons = CurrentDatabase()->FindContainer(u"contact_persons"_qs);
    TbuField *cntr = persons ? persons->FindField(u"contract_id"_qs) : nullptr;
    // The page needs a contract_id field that exists and isn't ignored, since persons are selected
    // by contract here, and the right to view them.
    const bool personsShown = !FInserting && cntr && !cntr->IsIgnored()
                              && TbvxPermissions::Allow(persons, avView, QString(), true);
    SetPageVisible(tsContactPersons, personsShown);
    if (personsShown) {
        TbuField *client = FContainer->FieldByName(u"client_id"_qs);
        // Mode and keys come before Init and Open, so the first load is already limited to this
        // contract. A contract without a client passes 0.
        frameClientPersons->FMode = cpmByContract;
        frameClientPersons->FClientID = client->IsNull(FRecord) ? 0 : client->AsInt64(FRecord);
        frameClientPersons->FContractId = id;
        frameClientPersons->Init();
        frameClientPersons->Open();
        frameClientPersons->Refresh();
    }
    const bool web = !FInserting && TframeWWWUsers::Enabled();
    SetPageVisible(tsWwwUsers, web);
    if (web) {
        frameWWWUsers->Preload(wuByContract, id);
        frameWWWUsers->Init();
        frameWWWUsers->Open();
    }
    if (!FInserting) {
        FHistory = CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), true);
        // The parameters get a history of their own only when the editor exists and has a default
        // container to take the source from. That history is looked up by the contract key as
        // text.
        if (FEntityParams && FEntityParams->DefaultParamsContainer())
            FParamsHistory = CreateParamsChangeInfoFrame(this, PageControl, FEntityParams->DefaultParamsContainer()->Source(),
                                                         QString::number(id), true);
    }
}

// With numbering on, the number comes from the database, so the name is locked and may stay empty;
// otherwise it is editable and required. A disabled box counts as off even when checked.
void TfrmContract::chbNumerateClick()
{
    const bool on = chbNumerate->isEnabled() && chbNumerate->isChecked();
    FwrIdent->SetIsReadOnly(on);
    FwrIdent->SetIsRequired(!on);
}

// Writes this one combo into the record at once, because storing $company is what updates
// company_id, and the branch filter needs the new key now. The other controls wait for SaveData.
// Once FRecord has been cleared after a save, a late signal does nothing.
void TfrmContract::cbCompanyChange()
{
    TDataWrapper *w = FWrappers ? FWrappers->WrapperByField(u"$company"_qs) : nullptr;
    if (!w || !FRecord)
        return;
    w->SaveValue(FRecord);
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    FCompanyId = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    Refilter(FwrCompanyInfo);
}

// Writes the contract's own row inside the transaction SaveData has opened; it neither commits nor
// rolls back. An exception from here, a refusal by the user included, makes SaveData undo the
// save.
void TfrmContract::WriteContract()
{
    TContractData::ClearMarks(Conn());
    // An insert is always written, an edit only when it differs from the original. Returning here
    // skips just the contract row; SaveData still saves the pages, which may have changed on their
    // own.
    const bool changed = FInserting || !FContainer->IsEqualRecords(FEditSource, FRecord);
    if (!changed)
        return;
    // The numbering switch goes to the database with the start-date one; both are set back
    // whatever the write did.
    const bool numerate = chbNumerate->isEnabled() && chbNumerate->isChecked();
    TContractData::SetNotRaiseErrorBeginDt(Conn(), true);
    if (numerate)
        TContractData::SetNumerateContracts(Conn(), true);
    // The lambda keeps its own copy of `numerate`, so it turns off exactly the switches turned on
    // above. Left on, they would also affect later writes on this connection.
    const auto reset = [numerate] {
        TContractData::SetNotRaiseErrorBeginDt(Conn(), false);
        if (numerate)
            TContractData::SetNumerateContracts(Conn(), false);
    };
    try {
        FContainer->UserPostOnDBSide();
    } catch (...) {
        try {
            reset();
        } catch (const std::exception &) {
            // The write's error is the one to show.
        }
        throw;
    }
    reset();
    // The problems are shown after the write but before the commit. If the user doesn't accept one
    // of the three kinds, EAbort leads to the rollback in SaveData and the remaining kinds aren't
    // asked about.
    for (TCCTProblem p : {cctpNumeration, cctpBeginDt, cctpUnique})
        if (!ShowClientContractsTemp(this, cctvmProblem, cctaViewProblem, p))
            throw EAbort();
}

// Moves the controls into the record, checks the pages, writes everything in one transaction and
// only then posts the record in the container. Any failure on the way is rethrown with the edit
// still pending.
void TfrmContract::SaveData()
{
    FWrappers->SaveValues(FRecord, true);
    // A blank name becomes null under automatic numbering, so an edit holding only spaces doesn't
    // reach the database as a name. A name that is already filled in is left alone.
    if (chbNumerate->isEnabled() && chbNumerate->isChecked() && edIdent->text().trimmed().isEmpty())
        FContainer->FieldByName(u"name"_qs)->SetNull(FRecord);
    // The checks run before a transaction or savepoint is opened, so a refusal leaves nothing to
    // undo. The page at fault is brought to the front before the error goes on, so the user sees
    // what it is about.
    try {
        TClassifierLinksEditor::Check(FClassifier.get());
    } catch (...) {
        PageControl->setCurrentWidget(tsClassifiers);
        throw;
    }
    try {
        TEntityParamsEditor::Check(FEntityParams);
    } catch (...) {
        PageControl->setCurrentWidget(tsEntityParams);
        throw;
    }
    const qint64 id = ContractId();
    TbuDBConnection *c = Conn();
    // True when a page has already written in this card or the caller had a transaction open. A
    // savepoint then marks the start of the save; otherwise a transaction is started. UndoCardSave
    // is told which of the two happened.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    if (nested)
        Run(QString::fromLatin1(kSavepoint));
    else
        c->StartTransaction();
    try {
        WriteContract();
        if (FConnPnts)
            FConnPnts->SaveValues(id, false);
        // The pages write in the contract's transaction; the one commit covers them.
        TClassifierLinksEditor::Save(FClassifier.get(), id, false);
        TEntityParamsEditor::Save(FEntityParams, id, false);
        c->Commit();
    } catch (...) {
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        // No rolled-back template rule stays shown.
        if (frameClientTemplates)
            frameClientTemplates->Refresh();
        throw;
    }
    // The application side takes the record only after the commit, so lists never show a contract
    // the database refused. FRecord is cleared because the pending record is finished; from here
    // ContractId works from FResultRecord.
    FResultRecord = FContainer->UserPostOnAppSide();
    FRecord = nullptr;
}

// The base class may veto the close with caNone, and then nothing is saved or released. On OK, a
// save that doesn't succeed returns before the frames are finished, so the card stays usable for
// another try.
void TfrmContract::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        if (!SaveOnClose([this] { SaveData(); }, Action))
            return;
    } else {
        // A null result record is how ShowContractCard can tell that nothing was saved.
        FResultRecord = nullptr;
        if (FContainer->UserEditMode() != uemNone)
            FContainer->UserCancel();
        // Cancel: the rows the persons and web-users pages wrote go with the card.
        TbuDBConnection *c = Conn();
        // Only a transaction that began during the card's life is rolled back. One that was open
        // when the card was created belongs to the caller, who decides about it.
        if (!FOuterTransaction && (c->InTransaction() || c->InWriteTransaction()))
            c->Rollback();
    }
    // Reached only when the card really closes. Each pointer is tested because these frames exist
    // only for some contracts and rights.
    if (FNotes)
        FNotes->Done();
    if (frameClientTemplates)
        frameClientTemplates->Done();
    if (FConnPnts)
        FConnPnts->Done();
    SaveActivePage(PageControl, 0);
    if (chbNumerate->isEnabled())
        GlobalConfig()->WriteBoolean(SectionName(), u"chbNumerate"_qs, chbNumerate->isChecked());
}

// Shows the card modally for the edit pending in AContainer, which must not be null here. True
// means that OK was pressed and a record was posted. In every other outcome, exceptions included,
// an edit still pending is cancelled, so the container is free for the next one.
bool ShowContractCard(QWidget *AOwner, TbuDataContainer *AContainer)
{
    try {
        TfrmContract card(AOwner, AContainer);
        const bool ok = card.ShowModal() == mrOk && card.ResultRecord();
        if (!ok && AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        return ok;
    } catch (...) {
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
}

void RegisterContractCardClasses()
{
    RegisterAllClientsClasses();
    TbvxClassRegistry::RegisterClass(QStringLiteral("TfrmContract"), &TfrmContract::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         TbuDatabase *db = CurrentDatabase();
                                         TbuDataContainer *c = db ? db->FindContainer(u"client_contracts"_qs) : nullptr;
                                         // A card created by class name has nobody to begin an
                                         // edit for it, so one must already be pending in
                                         // client_contracts; otherwise the creation is refused
                                         // with a message.
                                         if (!c || c->UserEditMode() == uemNone)
                                             throw Exception(u"Договор не редактируется"_qs);
                                         return std::make_unique<TfrmContract>(Parent, c);
                                     });
    RegisterContractCopyClasses();
    TbvxClassRegistry::Register<TframeClientContractsTemp>();
}
