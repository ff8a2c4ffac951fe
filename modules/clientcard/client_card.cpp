// The client card (see the header).
#include "clientcard/client_card.h"
#include "clientcard/client_templates.h"
#include "shell/notification_panes.h"
#include "ui/card_save.h"

#include "clientcard/contact_person.h"
#include "clientcard/data/client_card_routines.h"
#include "clientcard/data/client_lookups.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/staff_access.h"
#include "clientcard/staff_picker.h"
#include "clientcard/web_users.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "ground/exceptions.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/address_dialog.h"
#include "ui/data_wrappers.h"
#include "addresses/address.h"
#include "addresses/address_services.h"
#include "containers/record_sets.h"
#include "ui/message_dialog.h"
#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/entity_params.h"

#include <QAction>
#include <QButtonGroup>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Used when SaveData finds a transaction already open, as the card's pages may have written in it.
// Rolling back to this point undoes the card's own save and keeps what was written before it. The
// savepoint name must stay the same in both strings.
const char kSavepoint[] = "savepoint bvx_client_card";
const char kRollbackSavepoint[] = "rollback to savepoint bvx_client_card";

TbuDBConnection *Conn()
{
    return CurrentDBConnection();
}

void Run(const QString &Sql)
{
    // The cast gives the null a pointer type, which settles which form of Execute is called. These
    // statements carry no parameters.
    Conn()->Execute(Sql, {}, static_cast<TbuBindVariables *>(nullptr));
}

// A filtered lookup list asks its filter again, then the combo shows the new list.
void Refilter(TComboBoxWrapper *W)
{
    // A null wrapper is accepted, so callers need not test whether their combo was bound.
    if (!W)
        return;
    // The filter is rebuilt before the combo rereads its list; the other way round the combo would
    // show rows picked by the old condition. A list without a filter is just reread.
    if (auto *f = dynamic_cast<TbuCustomRecordsFilter *>(W->Records()))
        f->FullReindex();
    W->UpdateLookupRecords();
}

QLabel *BoldLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The container must already be in UserInsert or UserEdit when the card is made, because the mode
// and both records are taken from it here. The calls at the end depend on their order: BuildUi
// makes the controls, CreateBindings ties them to fields, ApplyRights walks those bindings, and
// LoadRecord fills them. Pages that need a client id wait for showEvent.
TfrmClient::TfrmClient(QWidget *AOwner, TbuDataContainer *AContainer) : TswDataFormDialogPC(AOwner), FContainer(AContainer)
{
    setObjectName(QStringLiteral("frmClient"));
    setWindowTitle(QStringLiteral("Клиент"));
    FRecord = FContainer->UserNewRecord();
    FIsNew = FContainer->UserEditMode() == uemInsert;
    // The row being edited, or null for a new client. Cancel returns to it, and a failed save uses
    // it to restart the edit.
    FEditSource = FIsNew ? nullptr : FContainer->UserOrigRecord();
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel | dbApply, QString(), QString(), QString());
    // Removes every connection from the button to this card before the card's own is made, so one
    // click runs btnApplyClick and no inherited handling besides.
    disconnect(btnApply, nullptr, this, nullptr);
    connect(btnApply, &QPushButton::clicked, this, [this] { GuardedCall([this] { btnApplyClick(); }); });
    BuildUi();
    // A new client takes the own base.
    TbuField *app = FContainer->FieldByName(u"app"_qs);
    // These defaults go into the record, not the controls, so LoadRecord shows them like stored
    // values. A value the caller has already put there stays.
    if (FIsNew && app->IsNull(FRecord))
        app->SetAsChar(FRecord, QChar(kOwnBaseCode));
    TbuField *begin = FContainer->FieldByName(u"begin_dt"_qs);
    // The cast through qint64 cuts off a time of day: 45000.75 would be stored as 45000.
    if (FIsNew && begin->IsNull(FRecord))
        begin->SetAsDateTime(FRecord, double(qint64(WorkDate())));
    if (FIsNew && TClientLookups::UsingPaymentScheme())
        FContainer->FieldByName(u"payment_scheme"_qs)->SetAsInteger(FRecord, 1);
    CreateBindings();
    ApplyRights();
    LoadRecord();
}

TfrmClient::~TfrmClient()
{
    // The base's destructor hides the form, and the focus leaving the code field would call back
    // into this card, already gone.
    for (QObject *sender : {static_cast<QObject *>(edCode), static_cast<QObject *>(edPrevClient),
                            static_cast<QObject *>(PageControl)})
        if (sender)
            sender->disconnect(this);
}

// Makes the controls without any data. The object names matter: CreateBindings finds the labels by
// name, and UpdateAddressActions reads an action's address kind and operation out of its name.
void TfrmClient::BuildUi()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    static_cast<QVBoxLayout *>(tsMain->layout())->addLayout(grid);
    int row = 0;
    auto label = [&](const QString &name) {
        auto *l = new QLabel(tsMain);
        l->setObjectName(name);
        return l;
    };
    // Adds a label and one or two controls as the next grid row and returns the label. The lambda
    // shares the row counter by reference, so rows added directly must advance it themselves, as
    // the row++ calls do.
    auto addRow = [&](const QString &lblName, QWidget *w, QWidget *w2 = nullptr) {
        QLabel *l = label(lblName);
        grid->addWidget(l, row, 0);
        if (w2) {
            auto *h = new QHBoxLayout;
            h->addWidget(w, 1);
            h->addWidget(w2, 1);
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(w, row, 1);
        }
        ++row;
        return l;
    };
    auto edit = [&](const char *name) {
        auto *e = new QLineEdit(tsMain);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto combo = [&](const char *name) {
        auto *c = new QComboBox(tsMain);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(260);
        return c;
    };
    auto check = [&](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, tsMain);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto date = [&](const char *name) {
        auto *d = new QDateEdit(tsMain);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        return d;
    };
    edCode = edit("edCode");
    edName = edit("edName");
    addRow(u"lblCode"_qs, edCode);
    addRow(u"lblName"_qs, edName);
    cbPhysical = check("cbPhysical", u"Физическое лицо"_qs);
    grid->addWidget(cbPhysical, row++, 1);
    cmbKnownBuilding = combo("cmbKnownBuilding");
    addRow(u"lblKnownBuilding"_qs, cmbKnownBuilding);
    edExportCode = edit("edExportCode");
    addRow(u"lblExportCode"_qs, edExportCode);
    edBeginDt = date("edBeginDt");
    edEndDt = date("edEndDt");
    addRow(u"lblBeginDt"_qs, edBeginDt, edEndDt);
    cbClientForm = combo("cbClientForm");
    addRow(u"lblClientForm"_qs, cbClientForm);
    cbClientType = combo("cbClientType");
    addRow(u"lblClientType"_qs, cbClientType);
    cbManager = combo("cbManager");
    addRow(u"lblManager"_qs, cbManager);
    cbResident = check("cbResident", u"Резидент"_qs);
    cbPublic = check("cbPublic", u"Факт согласия публ. сведений"_qs);
    {
        auto *h = new QHBoxLayout;
        h->addWidget(cbResident);
        h->addWidget(cbPublic);
        h->addStretch(1);
        grid->addLayout(h, row++, 1);
    }
    cbCountry = combo("cbCountry");
    addRow(u"lblCountry"_qs, cbCountry);
    cbState = combo("cbState");
    addRow(u"lblState"_qs, cbState);
    cbActivity = combo("cbActivity");
    addRow(u"lblActivity"_qs, cbActivity);
    edPrevClient = combo("edPrevClient");
    // The previous client has no wrapper in CreateBindings; the card fills, checks and saves this
    // combo itself, so the label text is set here too.
    addRow(u"lblPrevClient"_qs, edPrevClient)->setText(u"Предыдущий клиент:"_qs);
    cbCompany = combo("cbCompany");
    addRow(u"lblCompany"_qs, cbCompany);
    cbCompanyInfo = combo("cbCompanyInfo");
    addRow(u"lblCompanyInfo"_qs, cbCompanyInfo);
    memRemark = new QPlainTextEdit(tsMain);
    memRemark->setObjectName(u"memRemark"_qs);
    memRemark->setMinimumHeight(60);
    addRow(u"lblRemark"_qs, memRemark);
    // At this point row - 1 is the remark's row, which takes the spare height. Moving this line
    // below another row would stretch that one instead.
    grid->setRowStretch(row - 1, 1);
    pnlPaymentScheme = new QWidget(tsMain);
    pnlPaymentScheme->setObjectName(u"pnlPaymentScheme"_qs);
    {
        auto *h = new QHBoxLayout(pnlPaymentScheme);
        h->setContentsMargins(0, 0, 0, 0);
        auto *l = new QLabel(pnlPaymentScheme);
        l->setObjectName(u"lblPaymentScheme"_qs);
        cbPaymentScheme = new QComboBox(pnlPaymentScheme);
        cbPaymentScheme->setObjectName(u"cbPaymentScheme"_qs);
        h->addWidget(l);
        h->addWidget(cbPaymentScheme, 1);
    }
    // The panel holds both label and combo and spans the two columns, so hiding the one widget
    // removes the whole line when payment schemes are not in use.
    grid->addWidget(pnlPaymentScheme, row++, 0, 1, 2);
    pnlBrovixClient = new QWidget(tsMain);
    pnlBrovixClient->setObjectName(u"pnlBrovixClient"_qs);
    {
        auto *h = new QHBoxLayout(pnlBrovixClient);
        h->setContentsMargins(0, 0, 0, 0);
        cbBrovixClient = new QCheckBox(u"Клиент Brovix"_qs, pnlBrovixClient);
        cbBrovixClient->setObjectName(u"cbBrovixClient"_qs);
        h->addWidget(cbBrovixClient);
    }
    grid->addWidget(pnlBrovixClient, row++, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        GuardedCall([this] {
            if (PageControl->currentWidget() == tsAddresses)
                UpdateAddressActions(); // the copied address may have changed meanwhile
        });
    });
    // editingFinished comes on Enter as well as on loss of focus, and losing focus can happen
    // while the form is closing, which is why the destructor cuts this connection.
    connect(edCode, &QLineEdit::editingFinished, this, [this] { GuardedCall([this] { edCodeExit(); }); });
    // activated is sent for a user's choice and not for setCurrentIndex. LoadRecord and the reset
    // inside edPrevClientChange can therefore set the combo without starting the check again.
    connect(edPrevClient, &QComboBox::activated, this, [this] { GuardedCall([this] { edPrevClientChange(); }); });

    // Addresses: the formatted texts, read-only, with the edit, clear, copy and paste actions.
    tsAddresses = new QWidget(PageControl);
    tsAddresses->setObjectName(u"tsAddresses"_qs);
    {
        auto *v = new QVBoxLayout(tsAddresses);
        // The kind is the key of an address throughout the card: it forms the label and action
        // names, selects the memo member below, and is turned into a column name by AddressColumn.
        // A new kind has to be added in those places and in the arrays of LoadAddresses.
        const struct { const char *kind, *memo, *caption; } kinds[] = {
            {"LegalAddress", "mmLegalAddress", "Адрес регистрации (Юридический адрес):"},
            {"PostalAddress", "mmPostalAddress", "Почтовый адрес (Фактический адрес):"},
            {"DeliveryAddress", "mmDeliveryAddress", "Адрес доставки:"}};
        for (const auto &k : kinds) {
            auto *lbl = BoldLabel(QString::fromUtf8(k.caption), tsAddresses);
            lbl->setObjectName(u"lbl"_qs + QString::fromLatin1(k.kind));
            v->addWidget(lbl);
            auto *h = new QHBoxLayout;
            auto *m = new QPlainTextEdit(tsAddresses);
            m->setObjectName(QString::fromLatin1(k.memo));
            m->setReadOnly(true);
            m->setMaximumHeight(64);
            h->addWidget(m, 1);
            auto *buttons = new QVBoxLayout;
            const QString kind = QString::fromLatin1(k.kind);
            const std::pair<const char *, const char *> acts[] = {{"Edit", "Редактировать адрес"}, {"Delete", "Очистить адрес"},
                                                                  {"Copy", "Копировать адрес"}, {"Paste", "Вставить адрес"}};
            for (const auto &[act, hint] : acts) {
                auto *a = new QAction(QString::fromUtf8(hint), this);
                // Gives names such as acLegalAddressEdit. UpdateAddressActions takes them apart
                // again, so the pattern of "ac", kind and operation must not change on one side
                // alone.
                a->setObjectName(u"ac"_qs + kind + QString::fromLatin1(act));
                a->setToolTip(QString::fromUtf8(hint));
                auto *b = new QToolButton(tsAddresses);
                // The button follows its default action, so enabling or disabling the action in
                // UpdateAddressActions is enough.
                b->setDefaultAction(a);
                b->setToolButtonStyle(Qt::ToolButtonTextOnly);
                b->setMinimumWidth(150);
                buttons->addWidget(b);
                const QString what = QString::fromLatin1(act);
                connect(a, &QAction::triggered, this, [this, kind, what] { GuardedCall([&] { AddressAction(kind, what); }); });
                FAddressActions << a;
            }
            buttons->addStretch(1);
            h->addLayout(buttons);
            v->addLayout(h);
            (kind == u"LegalAddress"_qs ? mmLegalAddress : kind == u"PostalAddress"_qs ? mmPostalAddress : mmDeliveryAddress) = m;
        }
        v->addStretch(1);
    }
    PageControl->addTab(tsAddresses, u"Адреса"_qs);
    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(u"tsEntityParams"_qs);
    PageControl->setTabVisible(PageControl->addTab(tsEntityParams, u"Доп. параметры"_qs), false);

    tsClientGroups = new QWidget(PageControl);
    tsClientGroups->setObjectName(u"tsClientGroups"_qs);
    {
        auto *v = new QVBoxLayout(tsClientGroups);
        auto *lbl = BoldLabel(u"Основная группа:"_qs, tsClientGroups);
        lbl->setObjectName(u"lblDefGroup"_qs);
        v->addWidget(lbl);
        cbDefGroup = new QComboBox(tsClientGroups);
        cbDefGroup->setObjectName(u"cbDefGroup"_qs);
        v->addWidget(cbDefGroup);
        v->addStretch(1);
    }
    PageControl->addTab(tsClientGroups, u"Группы"_qs);
    tsClassifiers = new QWidget(PageControl);
    tsClassifiers->setObjectName(u"tsClassifiers"_qs);
    // The page starts hidden; CreateParameterPages shows it if the classifier editor reports that
    // it has something to offer.
    PageControl->setTabVisible(PageControl->addTab(tsClassifiers, u"Классификатор"_qs), false);

    // Must run inside BuildUi: it creates FAccess and its radio buttons, which ApplyRights and
    // LoadRecord use right after the bindings are made.
    BuildPeoplePages();
    resize(700, 640);
}

// Ties the controls to the fields of the container, so that loading, saving, required checks and
// read-only state can be handled for the whole list at once. The lists offered for manager and
// branch get filters that read the card's current state each time they are rebuilt.
void TfrmClient::CreateBindings()
{
    // The card's captions where the metadata gives none.
    const std::pair<const char *, const char *> captions[] = {
        {"code", "Кр. наименование"}, {"name", "Оф. наименование"}, {"physical", "Физическое лицо"},
        {"export_code", "Код экспорта"}, {"begin_dt", "Период действия с"}, {"end_dt", "по"},
        {"$client_form", "Орг.-правовая форма"}, {"$client_type", "Тип клиента"}, {"$manager_name", "Менеджер"},
        {"resident", "Резидент"}, {"can_use_info", "Факт согласия публ. сведений"},
        {"$country_name", "Нац. принадлежность"}, {"$state_name", "Состояние"}, {"$activity_name", "Род деятельности"},
        {"prev_client_id", "Предыдущий клиент"}, {"$company", "Компания"}, {"$company_info", "Филиал/реквизиты"},
        {"remark", "Примечание"}, {"$payment_scheme", "Схема платежей клиента"}, {"known_building_name", "Объект"},
        {"$client_group", "Основная группа"}};
    // A field missing from the container is skipped, and a caption counts as missing when it is
    // empty or merely repeats the field's name.
    for (const auto &[field, caption] : captions)
        if (TbuField *f = FContainer->FindField(QString::fromLatin1(field)))
            if (f->Caption().isEmpty() || f->Caption() == f->Name())
                f->SetCaption(QString::fromUtf8(caption));
    FWrappers = std::make_unique<TWrapperList>(FContainer);
    auto lbl = [this](const char *name) { return findChild<QLabel *>(QString::fromLatin1(name)); };
    FWrappers->CreateWrapper(u"code"_qs, edCode, lbl("lblCode"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"name"_qs, edName, lbl("lblName"));
    FWrappers->CreateWrapper(u"physical"_qs, cbPhysical);
    FWrappers->CreateWrapper(u"known_building_name"_qs, cmbKnownBuilding, lbl("lblKnownBuilding"));
    FWrappers->CreateWrapper(u"export_code"_qs, edExportCode, lbl("lblExportCode"));
    FWrappers->CreateWrapper(u"begin_dt"_qs, edBeginDt, lbl("lblBeginDt"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"end_dt"_qs, edEndDt);
    FWrappers->CreateWrapper(u"$client_form"_qs, cbClientForm, lbl("lblClientForm"));
    FWrappers->CreateWrapper(u"$client_type"_qs, cbClientType, lbl("lblClientType"));
    FwrManager = FWrappers->CreateWrapperWithFilter(u"$manager_name"_qs, cbManager, lbl("lblManager"),
                                                    [this](TbuRecord R, bool &Accept) {
                                                        // Once the access list is known, only staff on it (or the
                                                        // current manager) are offered.
                                                        const QList<qint64> access = AccessList();
                                                        // Returning without touching Accept leaves the row's
                                                        // acceptance as it came, so an empty access list
                                                        // means no restriction. With staff 3 and 8 on the
                                                        // list and 5 as the current manager, 3, 5 and 8 are
                                                        // offered; keeping 5 lets an existing choice remain
                                                        // visible.
                                                        if (!FClientPagesShown || access.isEmpty())
                                                            return;
                                                        TbuDataContainer *p = CurrentDatabase()->FindContainer(u"personal"_qs);
                                                        const qint64 id = p->FieldByName(u"personal_id"_qs)->AsInt64(R);
                                                        TbuField *m = FContainer->FieldByName(u"manager_id"_qs);
                                                        Accept = access.contains(id) || (!m->IsNull(FRecord) && m->AsInt64(FRecord) == id);
                                                    });
    FWrappers->CreateWrapper(u"resident"_qs, cbResident);
    FWrappers->CreateWrapper(u"can_use_info"_qs, cbPublic);
    FWrappers->CreateWrapper(u"$country_name"_qs, cbCountry, lbl("lblCountry"));
    FWrappers->CreateWrapper(u"$state_name"_qs, cbState, lbl("lblState"))->SetIsRequired(true);
    FWrappers->CreateWrapper(u"$activity_name"_qs, cbActivity, lbl("lblActivity"));
    FWrappers->CreateWrapper(u"$company"_qs, cbCompany, lbl("lblCompany"));
    // This signal also comes when the program changes the combo, so loading a record runs
    // RefilterBranches too. It stops early there because LoadRecord has already set FCompanyId to
    // the loaded company.
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this] { GuardedCall([this] { RefilterBranches(); }); });
    FwrCompanyInfo = FWrappers->CreateWrapperWithFilter(u"$company_info"_qs, cbCompanyInfo, lbl("lblCompanyInfo"),
                                                        [this](TbuRecord R, bool &Accept) {
                                                            TbuDataContainer *ci = CurrentDatabase()->FindContainer(u"company_info"_qs);
                                                            TbuField *f = ci->FieldByName(u"company_id"_qs);
                                                            // Without a chosen company every branch passes, and
                                                            // a branch without a company passes for all of them.
                                                            // With FCompanyId 7, rows of company 7 and rows with
                                                            // no company are listed, while a row of company 9 is
                                                            // not.
                                                            Accept = FCompanyId == 0 || f->IsNull(R) || f->AsInt64(R) == FCompanyId;
                                                        });
    FWrappers->CreateWrapper(u"remark"_qs, memRemark, lbl("lblRemark"));
    if (TClientLookups::UsingPaymentScheme())
        FWrappers->CreateWrapper(u"$payment_scheme"_qs, cbPaymentScheme, findChild<QLabel *>(u"lblPaymentScheme"_qs));
    else
        pnlPaymentScheme->hide();
    // The cast gives null if the wrapper is of another kind, so FwrDefGroup is tested before use
    // in ApplyRights.
    FwrDefGroup = dynamic_cast<TComboBoxWrapper *>(FWrappers->CreateWrapper(u"$client_group"_qs, cbDefGroup));
    // The choices must be in the combo before LoadRecord looks up the stored previous client among
    // them.
    FillPrevClients();
}

// Runs when the card is made and again after each successful Apply. The second run matters for a
// new client: FIsNew is false by then, so the edit right replaces the right to create.
void TfrmClient::ApplyRights()
{
    const bool mayChange = TbvxPermissions::Allow(FContainer, FIsNew ? avNew : avEdit, QString(), true);
    for (int i = 0; i < FWrappers->Count(); ++i) {
        TDataWrapper *w = FWrappers->Items(i);
        const QString f = w->Field()->Name();
        bool ro = !mayChange;
        // State and main group have rights of their own that replace the general one, so a user
        // who may not change the client in general may still be able to change these two, or the
        // reverse.
        if (f == u"$state_name"_qs)
            ro = !TbvxPermissions::Allow(FContainer, avEdit, u"$state"_qs, true);
        else if (f == u"$client_group"_qs)
            ro = !TbvxPermissions::Allow(FContainer, avEdit, u"$client_group"_qs, true);
        else if (f == u"$payment_scheme"_qs)
            ro = !mayChange || !FIsNew;
        // The payment scheme can be set while the client is new; after the first Apply it becomes
        // read-only.
        w->SetIsReadOnly(ro);
    }
    edPrevClient->setEnabled(mayChange);
    // A field required by its metadata stays required in any case. The global setting adds the
    // demand only where the user can fill the field; otherwise a read-only empty group would block
    // every save.
    if (FwrDefGroup)
        FwrDefGroup->SetIsRequired(FContainer->FieldByName(u"client_group_id"_qs)->IsRequired()
                                   || (!FwrDefGroup->IsReadOnly()
                                       && TbvxGlobalParams::GetBoolean(u"G_CLIENT_GROUP_REQUIRED"_qs, false)));
    rbPrivacyClientGroup->setEnabled(mayChange);
    rbPrivacyCustom->setEnabled(mayChange);
    const bool own = OwnBase();
    // isVisibleTo answers as if the card were on screen; isVisible would be false here, since the
    // first call comes from the constructor. Once the panel is hidden below, later calls find it
    // not visible and keep the box disabled, and SaveData ignores a disabled box.
    cbBrovixClient->setEnabled(pnlBrovixClient->isVisibleTo(this) && mayChange && !own);
    if (!cbBrovixClient->isEnabled())
        pnlBrovixClient->hide();
}

// A record without a base code counts as belonging to the own base.
bool TfrmClient::OwnBase() const
{
    TbuField *app = FContainer->FieldByName(u"app"_qs);
    return app->IsNull(FRecord) || app->AsChar(FRecord) == QChar(kOwnBaseCode);
}

// Puts FRecord into the controls, at the start and after each Apply, when FRecord is a new edit
// record. Nothing here may rely on values left from the previous record.
void TfrmClient::LoadRecord()
{
    cbBrovixClient->setChecked(OwnBase());
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    // Set before LoadValues, since loading the company combo calls RefilterBranches, which
    // compares the record's company with this value.
    FCompanyId = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    FWrappers->LoadValues(FRecord);
    // LoadValues may have met a branch list still filtered for another company. The list is
    // therefore rebuilt for this one and the branch loaded a second time, so that the selection
    // comes from the record.
    Refilter(FwrCompanyInfo);
    FwrCompanyInfo->LoadValue(FRecord);
    LoadAddresses();
    UpdateAddressActions();
    TbuField *prev = FContainer->FieldByName(u"prev_client_id"_qs);
    FLoadedPrevClient = prev->IsNull(FRecord) ? 0 : prev->AsInt64(FRecord);
    // findData gives -1 for an id that is not in the list, and qMax turns that into 0, the blank
    // entry. The ids are stored as qint64 on both sides so that the comparison matches.
    edPrevClient->setCurrentIndex(qMax(0, edPrevClient->findData(FLoadedPrevClient)));
    // FAccess works with a record it is given, so it has to be told whenever FRecord is replaced.
    FAccess->SetRecord(FRecord);
    FAccess->SetCustom(FContainer->FieldByName(u"private"_qs)->AsBool(FRecord));
}

void TfrmClient::FillPrevClients()
{
    edPrevClient->clear();
    // The blank entry with id 0 must stay first: index 0 is the fallback when an id is not found,
    // and SaveData writes id 0 as null.
    edPrevClient->addItem(QString(), qint64(0));
    for (const TClientCardRoutines::TClientChoice &c : TClientCardRoutines::PrevClientChoices())
        edPrevClient->addItem(c.Caption, c.Id);
}

void TfrmClient::RefilterBranches()
{
    // The chosen company goes into the edited record, whose company_id the branch filter reads.
    TDataWrapper *w = FWrappers ? FWrappers->WrapperByField(u"$company"_qs) : nullptr;
    // The wrapper can be missing while the bindings are still being made. A read-only company
    // cannot have been changed by the user, so there is nothing to write.
    if (!w || w->IsReadOnly())
        return;
    w->SaveValue(FRecord);
    TbuField *company = FContainer->FieldByName(u"company_id"_qs);
    const qint64 id = company->IsNull(FRecord) ? 0 : company->AsInt64(FRecord);
    // Stops here when the company is unchanged, as during LoadRecord, and so avoids rebuilding the
    // branch list for nothing.
    if (id == FCompanyId)
        return;
    // The filter of the branch combo compares with this member, so it has to be updated before the
    // list is rebuilt.
    FCompanyId = id;
    Refilter(FwrCompanyInfo);
}

// Does the part of the set-up that needs a client id. Qt sends a show event each time the window
// appears, so the work is guarded to run once; the flag is set first, and a failure inside does
// not make it run again.
void TfrmClient::showEvent(QShowEvent *Event)
{
    TswDataFormDialogPC::showEvent(Event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    GuardedCall([this] {
        TbuField *idF = FContainer->FieldByName(u"client_id"_qs);
        // A new client gets its id now, before its row exists, so that the parameter and
        // classifier editors can be tied to it. Null and 0 both mean no id yet. A sequence does
        // not take numbers back, so cancelling leaves a gap in the ids.
        if (idF->IsNull(FRecord) || idF->AsInt64(FRecord) == 0)
            idF->SetAsVariant(FRecord, Conn()->GetNextSequence(u"clients_seq"_qs));
        FClientID = idF->AsInt64(FRecord);
        CreateParameterPages();
        ShowPeoplePages();
        // For a new client these pages wait until the first Apply has written its row.
        if (!FIsNew)
            ShowClientPages();
        PageControl->setCurrentWidget(tsMain);
        edCode->setFocus();
    });
}

// Needs FClientID, so it cannot move into the constructor. The editors created here are checked
// and saved by SaveData and reloaded after Apply.
void TfrmClient::CreateParameterPages()
{
    FEntityParams = TEntityParamsEditor::CreateOnTabSheet(this, tsEntityParams, FContainer);
    TEntityParamsEditor::Load(FEntityParams, FClientID);
    FClassifier = TClassifierLinksEditor::CreateFrameForClient(this, tsClassifiers, FClientID);
    PageControl->setTabVisible(PageControl->indexOf(tsClassifiers), TClassifierLinksEditor::Init(FClassifier.get()));
    CreateChangeInfoFrame(this, PageControl, FContainer, FRecord, {}, QString(), true);
    // The page with the change information of the parameters is added only when there is an editor
    // and it has a default container to take the source from.
    if (FEntityParams && FEntityParams->DefaultParamsContainer())
        CreateParamsChangeInfoFrame(this, PageControl, FEntityParams->DefaultParamsContainer()->Source(),
                                    QString::number(FClientID), true);
}

// Opens the pages that need a stored client: from showEvent for an existing one, from
// btnApplyClick once a new one has been saved. Each page appears according to its own permission
// or setting.
void TfrmClient::ShowClientPages()
{
    FClientPagesShown = true;
    // The client's own print templates, written in the card's transaction.
    if (TbvxPermissions::Allow(u"client_doc_lists"_qs, avView, QString(), true)
        || TbvxPermissions::Allow(u"client_docs"_qs, avView, QString(), true)) {
        PageControl->setTabVisible(PageControl->indexOf(tsTemplates), true);
        // Init and Open are for a frame that has not had them yet; a frame already loaded is just
        // refreshed for the current client.
        if (!frameClientTemplates1->Initialized()) {
            frameClientTemplates1->Init();
            frameClientTemplates1->FInHostTransaction = true;
        }
        frameClientTemplates1->SetMode(tmClient);
        frameClientTemplates1->SetId(FClientID);
        if (!frameClientTemplates1->DataLoaded())
            frameClientTemplates1->Open();
        else
            frameClientTemplates1->Refresh();
    }
    if (TframeWWWUsers::Enabled()) {
        PageControl->setTabVisible(PageControl->indexOf(tsWWWUsers), true);
        // The client is handed over before Init and Open, so the first load is already limited to
        // it.
        frameWWWUsers->Preload(wuByClient, FClientID);
        if (!frameWWWUsers->Initialized())
            frameWWWUsers->Init();
        if (!frameWWWUsers->DataLoaded())
            frameWWWUsers->Open();
        else
            frameWWWUsers->Refresh();
    }
    const bool privacy = TbvxPermissions::Allow(u"personal_client_groups"_qs, avView, QString(), true);
    // Without the right to view personal groups the access page is not set up, and SaveData leaves
    // the private field alone as long as that tab is hidden.
    if (privacy)
        FAccess->Setup(FContainer, FRecord, FClientID);
    PageControl->setTabVisible(PageControl->indexOf(tsNotifications), NotificationPaneEnabled(TNotificationPaneKind::Client));
    // Comes last because the manager filter depends on FClientPagesShown and on the access list,
    // which the set-up above may have filled. Rebuilt earlier, the combo would still offer the
    // unrestricted staff.
    Refilter(FwrManager);
}

void TfrmClient::LoadAccessList()
{
    // The record is passed again first, since Apply replaces FRecord and the list must be read for
    // the current one.
    FAccess->SetRecord(FRecord);
    FAccess->Refresh();
}

QList<qint64> TfrmClient::AccessList() const
{
    return FAccess->AccessList();
}

void TfrmClient::AddPersonal(qint64 PersonalId)
{
    FAccess->AddPersonal({PersonalId});
}

void TfrmClient::RemovePersonal(qint64 PersonalId)
{
    FAccess->RemovePersonal({PersonalId});
}

// Builds the pages around frames without opening them: the tabs stay hidden and no data is read
// until ShowPeoplePages or ShowClientPages runs. The order of the addTab calls is the order of the
// tabs.
void TfrmClient::BuildPeoplePages()
{
    tsPersons = new QWidget(PageControl);
    tsPersons->setObjectName(u"tsPersons"_qs);
    {
        auto *v = new QVBoxLayout(tsPersons);
        auto *lbl = BoldLabel(u"Контактные лица клиента:"_qs, tsPersons);
        lbl->setObjectName(u"lblPersons"_qs);
        v->addWidget(lbl);
        auto *host = new QWidget(tsPersons);
        v->addWidget(host, 1);
        frameClientPersons = new TframeClientPersons(this);
        TswDataFrame::PlaceOn(frameClientPersons, host);
        frameClientPersons->SetAutoOptions({});
        // Makes the frame write within the card's transaction instead of committing by itself, so
        // that Cancel can take its rows back together with the rest.
        frameClientPersons->FInHostTransaction = true;
    }
    PageControl->addTab(tsPersons, u"Контактные лица"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsPersons), false);
    tsTemplates = new QWidget(PageControl);
    tsTemplates->setObjectName(u"tsTemplates"_qs);
    {
        auto *v = new QVBoxLayout(tsTemplates);
        v->addWidget(BoldLabel(u"Индивидуальные шаблоны документов:"_qs, tsTemplates));
        auto *host = new QWidget(tsTemplates);
        v->addWidget(host, 1);
        frameClientTemplates1 = new TframeClientTemplates(this);
        TswDataFrame::PlaceOn(frameClientTemplates1, host);
    }
    PageControl->addTab(tsTemplates, u"Шаблоны"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsTemplates), false);
    tsWWWUsers = new QWidget(PageControl);
    tsWWWUsers->setObjectName(u"tsWWWUsers"_qs);
    {
        auto *v = new QVBoxLayout(tsWWWUsers);
        v->setContentsMargins(0, 0, 0, 0);
        auto *host = new QWidget(tsWWWUsers);
        v->addWidget(host, 1);
        frameWWWUsers = new TframeWWWUsers(this);
        TswDataFrame::PlaceOn(frameWWWUsers, host);
        frameWWWUsers->SetAutoOptions({});
        frameWWWUsers->FInHostTransaction = true;
    }
    PageControl->addTab(tsWWWUsers, u"Web-пользователи"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsWWWUsers), false);
    // FAccess makes the access page and its controls; the members set below point to those same
    // controls so that the card can reach them directly.
    FAccess = std::make_unique<TClientStaffAccess>(this, PageControl);
    tsPrivacy = FAccess->tsPrivacy;
    rbPrivacyClientGroup = FAccess->rbPrivacyClientGroup;
    rbPrivacyCustom = FAccess->rbPrivacyCustom;
    framePersonal1 = FAccess->framePersonal1;
    tsNotifications = new QWidget(PageControl);
    tsNotifications->setObjectName(u"tsNotifications"_qs);
    // A layout given a parent widget installs itself there, so the pointer need not be kept.
    new QVBoxLayout(tsNotifications);
    PageControl->addTab(tsNotifications, u"Оповещения"_qs);
    PageControl->setTabVisible(PageControl->indexOf(tsNotifications), false);
    // The client's notifications, made on the first visit of their page; their writes wait for
    // the card's commit.
    OnFirstVisit(PageControl, tsNotifications, [this] {
        // The lambda reads FRecord and FClientID at the moment of the visit. They cannot be passed
        // by value from here, as the id is not known until showEvent.
        FframeNotifications = CreateNotificationPane(TNotificationPaneKind::Client,
                                                     {this, tsNotifications, FContainer, FRecord, FClientID, QString()});
    });
}

void TfrmClient::ShowPeoplePages()
{
    if (!TbvxPermissions::Allow(u"contact_persons"_qs, avView, QString(), true))
        return;
    PageControl->setTabVisible(PageControl->indexOf(tsPersons), true);
    // The frame is initialised and opened once, even if this method is called again.
    if (FPersonsOpened)
        return;
    FPersonsOpened = true;
    frameClientPersons->Init();
    // A new client has no row that persons could refer to, so the frame gets a callback to ask for
    // the client when it needs one. An existing client is handed over directly.
    if (FIsNew)
        frameClientPersons->FOnGetClientId = [this](TframeClientPersons *) { frameClientPersonsGetClientId(); };
    else
        frameClientPersons->Preload(FClientID);
    frameClientPersons->Open();
    frameClientPersons->Refresh();
}

// Answers the persons frame's request for a client by saving the card. The id reaches the frame
// through the Preload in btnApplyClick, not as a result of this method; if the user cancels, the
// frame still has no client.
void TfrmClient::frameClientPersonsGetClientId()
{
    // The callback stays installed after the client has been saved, and from then on it has
    // nothing to do.
    if (!FIsNew)
        return;
    if (ConfirmationDlg(this, u"Эта операция создаст клиента в БД.\r\nПродолжить?"_qs, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    btnApplyClick();
}

namespace {
// Gives the column stem: LegalAddress becomes legal_address. Callers add _str for the stored
// address and _fmt for its readable form, and use the bare stem for the permission check. Any kind
// other than the first two yields delivery_address.
QString AddressColumn(const QString &Kind)
{
    return Kind == u"LegalAddress"_qs ? u"legal_address"_qs : Kind == u"PostalAddress"_qs ? u"postal_address"_qs : u"delivery_address"_qs;
}
} // namespace

// Changes the address in FRecord alone; the database sees it when the card is saved. The stored
// address and its formatted twin are changed together, because LoadAddresses prefers the twin and
// would otherwise show an outdated text.
void TfrmClient::AddressAction(const QString &Kind, const QString &Action)
{
    TbuField *str = FContainer->FieldByName(AddressColumn(Kind) + u"_str"_qs);
    TbuField *fmt = FContainer->FieldByName(AddressColumn(Kind) + u"_fmt"_qs);
    if (Action == u"Edit"_qs) {
        QString value = str->AsString(FRecord);
        // Leaving the dialog without OK keeps both fields as they were.
        if (!EditAddress(this, value, false, true, cbPhysical->isChecked(), false, u"clients."_qs + str->Name()))
            return;
        str->SetAsString(FRecord, value);
        fmt->SetAsString(FRecord, TbvxAddress::FormatDB(value));
    } else if (Action == u"Delete"_qs) {
        str->SetNull(FRecord);
        fmt->SetNull(FRecord);
    } else if (Action == u"Copy"_qs) {
        TbvxAddress::SaveToClipboard(str->AsString(FRecord), fmt->AsString(FRecord));
    } else if (Action == u"Paste"_qs) {
        const QString pasted = TbvxAddress::LoadFromClipboardStr();
        // With nothing to paste the present address is kept, not cleared.
        if (pasted.isEmpty())
            return;
        str->SetAsString(FRecord, pasted);
        fmt->SetAsString(FRecord, TbvxAddress::LoadFromClipboardFmt());
    }
    LoadAddresses();
    // Copying may have made pasting possible, and clearing an address makes copying it impossible,
    // so the actions are checked after each operation.
    UpdateAddressActions();
}

void TfrmClient::LoadAddresses()
{
    // The formatted twin where the record has one; where another program left it empty, the
    // server's text of the stored address, as the client card shows it.
    QPlainTextEdit *const memos[] = {mmLegalAddress, mmPostalAddress, mmDeliveryAddress};
    // The order must match that of the memos above, since both arrays are read with the same
    // index.
    const QString kinds[] = {u"legal_address"_qs, u"postal_address"_qs, u"delivery_address"_qs};
    QStringList stored, shown;
    bool ask = false;
    for (const QString &kind : kinds) {
        TbuField *str = FContainer->FieldByName(kind + u"_str"_qs);
        TbuField *fmt = FContainer->FieldByName(kind + u"_fmt"_qs);
        const QString value = str->IsNull(FRecord) ? QString() : str->AsString(FRecord);
        const QString twin = fmt->IsNull(FRecord) ? QString() : fmt->AsString(FRecord);
        // An address with a twin adds an empty text, so that positions in the answer still match
        // the memos. With a twin for the legal address, a bare stored postal address and no
        // delivery address, the request is empty, postal, empty, and the answer's item 1 goes to
        // the postal memo.
        stored << (twin.isEmpty() ? value : QString());
        shown << twin;
        ask = ask || (twin.isEmpty() && !value.isEmpty());
    }
    // One request covers all three addresses and is left out when no text is missing. In that case
    // the list is empty, and value(i) below gives an empty string for it. The texts are for
    // display; the record is not changed.
    const QStringList texts = ask ? TClientCardRoutines::AddressTexts(stored) : QStringList();
    for (int i = 0; i < 3; ++i)
        memos[i]->setPlainText(shown[i].isEmpty() ? texts.value(i) : shown[i]);
}

// Has to be called again whenever an address, the record or the copied address may have changed,
// because the actions do not watch these themselves.
void TfrmClient::UpdateAddressActions()
{
    const bool view = TbvxPermissions::Allow(u"clients"_qs, avView, QString(), true);
    const bool edit = view && TbvxPermissions::Allow(u"client_addresses"_qs, avEdit, QString(), true);
    const bool del = view && TbvxPermissions::Allow(u"client_addresses"_qs, avDelete, QString(), true);
    // Copying and pasting go through the address exchange store the session supplies.
    const bool exchange = TbvxAddress::Services().Exchange != nullptr;
    // The copied address is read only if there is an exchange store.
    const bool pasteReady = exchange && !TbvxAddress::LoadFromClipboardStr().isEmpty();
    for (QAction *a : FAddressActions) {
        const QString name = a->objectName().mid(2);
        // For acLegalAddressEdit the prefix is already cut, "Address" starts at 5, and 5 + 7 = 12
        // characters give LegalAddress; what remains is Edit. The 7 is the length of "Address".
        const QString kind = name.left(name.indexOf(u"Address"_qs) + 7);
        const QString act = name.mid(kind.size());
        // A right on the particular address column, needed in addition to the general right on
        // addresses for everything but copying.
        const bool k = TbvxPermissions::Allow(u"clients"_qs, avEdit, AddressColumn(kind), true);
        const bool stored = !FContainer->FieldByName(AddressColumn(kind) + u"_str"_qs)->IsNull(FRecord);
        bool on = false;
        if (act == u"Edit"_qs)
            on = edit && k;
        else if (act == u"Delete"_qs)
            on = del && k;
        else if (act == u"Copy"_qs)
            on = exchange && view && stored;
        else
            on = pasteReady && edit && k;
        a->setEnabled(on);
    }
}

// Fills an empty official name with the short one. SaveData calls it as well, because a save may
// start without the focus having left the code field.
void TfrmClient::edCodeExit()
{
    if (edName->text().trimmed().isEmpty())
        edName->setText(edCode->text());
}

void TfrmClient::edPrevClientChange()
{
    const qint64 chosen = edPrevClient->currentData().toLongLong();
    // The blank entry means no previous client, which cannot create a loop.
    if (chosen == 0)
        return;
    // If client 6 names 5 as its predecessor, choosing 6 in the card of 5 would make each the
    // predecessor of the other, so both the client itself and its successors are refused.
    bool dependent = chosen == FClientID;
    if (!dependent) {
        // The successors of this client along prev_client_id; a cycle in the data ends the walk.
        dependent = TClientCardRoutines::IsSelfOrSuccessor(FClientID, chosen);
    }
    if (dependent) {
        // Goes back to the value loaded with the record, not to the last choice: with 12 loaded,
        // then 20 chosen, then a refused 31, the combo shows 12 again.
        edPrevClient->setCurrentIndex(qMax(0, edPrevClient->findData(FLoadedPrevClient)));
        ErrorDlg(this, u"Нельзя выбрать зависимого клиента."_qs, {bvx_mbOK});
    }
}

// Asks the user about similar clients and returns true if there are none or the user goes on; a
// match is a warning, not a ban. The code comes from the control and the postal address from the
// record, where AddressAction keeps it up to date.
bool TfrmClient::DuplicateCheck()
{
    TbuField *paddr = FContainer->FieldByName(u"postal_address_str"_qs);
    const QString postal = paddr->IsNull(FRecord) ? QString() : paddr->AsString(FRecord);
    const TClientCardRoutines::TDuplicates found = TClientCardRoutines::Duplicates(edCode->text().trimmed(), postal);
    const qint64 byCode = found.ByCode, byAddr = found.ByPostalAddress, byInn = found.ByInn;
    if (byCode + byAddr + byInn == 0)
        return true;
    // Only the kinds that were found get a line: counts of 2 by name, 0 by address and 1 by tax
    // number give two lines.
    QString text = u"Найдено клиентов: "_qs;
    if (byCode > 0)
        text += u"\r\n - с таким же именем: "_qs + QString::number(byCode);
    if (byAddr > 0)
        text += u"\r\n - с таким же почтовым адресом: "_qs + QString::number(byAddr);
    if (byInn > 0)
        text += u"\r\n - с таким же ИНН: "_qs + QString::number(byInn);
    text += u"\r\n\r\nПродолжить?"_qs;
    return ConfirmationDlg(this, text, {bvx_mbOK, bvx_mbCancel}) == mrOk;
}

// Runs for both Apply and OK and reports failure by exception. The order is: values into FRecord,
// checks and the question about duplicates, then the transaction. A failed check thus leaves the
// database untouched and the edit still open.
void TfrmClient::SaveData()
{
    // Checks first: nothing is written (and nothing committed) before they pass.
    edCodeExit();
    TbuField *app = FContainer->FieldByName(u"app"_qs);
    // The box is enabled only for a client of another base, so ticking it moves the client to the
    // own base; leaving it clear keeps the code that was there.
    if (cbBrovixClient->isEnabled() && cbBrovixClient->isChecked())
        app->SetAsChar(FRecord, QChar(kOwnBaseCode));
    // When the access page is hidden its radio buttons were not offered to the user, so they must
    // not overwrite the stored value.
    if (PageControl->isTabVisible(PageControl->indexOf(tsPrivacy)))
        FContainer->FieldByName(u"private"_qs)->SetAsBool(FRecord, rbPrivacyCustom->isChecked());
    try {
        FWrappers->SaveValues(FRecord, true);
    } catch (const EFieldRequired &) {
        // Bring the page of the empty field to the front with its control focused.
        if (QWidget *f = QApplication::focusWidget())
            for (QWidget *p = f; p; p = p->parentWidget())
                if (PageControl->indexOf(p) >= 0) {
                    // The walk goes from the focused control up through its parents until one is a
                    // page of the card. Focus is set again after the switch, as changing the page
                    // can move it elsewhere.
                    PageControl->setCurrentWidget(p);
                    f->setFocus();
                    break;
                }
        throw;
    }
    TbuField *prev = FContainer->FieldByName(u"prev_client_id"_qs);
    // This field has no wrapper, so SaveValues did not cover it. Id 0 is the blank entry and is
    // stored as null, never as 0.
    if (const qint64 p = edPrevClient->currentData().toLongLong())
        prev->SetAsVariant(FRecord, p);
    else
        prev->SetNull(FRecord);
    // Asked for new clients only. EAbort ends the save when the user declines, before anything has
    // been written.
    if (FIsNew && !DuplicateCheck())
        throw EAbort();
    TEntityParamsEditor::Check(FEntityParams);
    TClassifierLinksEditor::Check(FClassifier.get());

    // One transaction for the client and what its pages wrote; a failure goes back to here.
    TbuDBConnection *c = Conn();
    // The pages may have begun a transaction with their own writes. A savepoint is set in that
    // case, so a failed save undoes its own part and the user's earlier work on the pages remains.
    const bool nested = c->InTransaction() || c->InWriteTransaction();
    // Mode and entered values are kept before UserPost, which ends the edit. After a failure they
    // let RestartPendingEdit open the edit again with what the user typed.
    const TUserEditMode mode = FContainer->UserEditMode();
    TbuRecord typed = FContainer->CreateRecord(rimNone);
    FContainer->CopyRecordFrom(typed, FRecord, true);
    struct TFree
    {
        TbuDataContainer *C;
        TbuRecord &R;
        // Frees the copy on every way out. The object is declared outside the try block, so the
        // copy still exists while the catch block uses it.
        ~TFree() { C->DestroyRecord(R); }
    } freeTyped{FContainer, typed};
    if (nested)
        Run(QString::fromLatin1(kSavepoint));
    else
        c->StartTransaction();
    // Stays null if UserPost itself throws, which tells the restart below that no posted record
    // came back.
    TbuRecord posted = nullptr;
    try {
        posted = FContainer->UserPost({});
        // The card's pages write in its transaction; the one commit covers them.
        TEntityParamsEditor::Save(FEntityParams, FClientID, false);
        TClassifierLinksEditor::Save(FClassifier.get(), FClientID, false);
        c->Commit();
    } catch (...) {
        // The database is put back first, then the edit is reopened on the restored state, and the
        // templates are reread last so that they show what the database then holds.
        UndoCardSave(c, nested, QString::fromLatin1(kRollbackSavepoint));
        RestartPendingEdit(FContainer, mode, posted, typed, FEditSource, FRecord);
        // No rolled-back template rule stays shown.
        if (frameClientTemplates1->DataLoaded())
            frameClientTemplates1->Refresh();
        throw;
    }
    // Reached only after the commit, so a set FChangedOnDB means that the database really has
    // changed. EditClientCard reports it even if the card is cancelled later.
    FRecord = posted;
    FChangedOnDB = true;
}

// Saves and then carries on with a new edit of the same client, so the card stays usable. The
// button is disabled meanwhile, which prevents a second save from being started, and is enabled
// again after a failed save too.
void TfrmClient::btnApplyClick()
{
    btnApply->setEnabled(false);
    try {
        SaveData();
    } catch (...) {
        btnApply->setEnabled(true);
        throw;
    }
    // A fresh edit of the row as the database holds it.
    TbuRecord fresh = nullptr;
    // If the row is not found, editing goes on from the record SaveData has just posted.
    if (FContainer->SQLFindRecord(QVariant(FClientID), fresh, true))
        FRecord = fresh;
    FEditSource = FRecord;
    // The saved row becomes the source and FRecord the new edit record. Cancel from here on
    // returns to this saved state, not to the one the card was opened with.
    FRecord = FContainer->UserEdit(FEditSource);
    const bool first = FIsNew;
    // Cleared before ApplyRights, which chooses rights by it; the old value is kept in first
    // because the choice of pages below still needs it.
    FIsNew = false;
    ApplyRights();
    LoadRecord();
    TEntityParamsEditor::Reload(FEntityParams);
    TClassifierLinksEditor::Reload(FClassifier.get());
    // The persons frame has its client now; its client-id request is not fired again.
    frameClientPersons->Preload(FClientID);
    // A frame that was never opened, for want of permission, is not refreshed.
    if (frameClientPersons->DataLoaded())
        frameClientPersons->Refresh();
    // The first save of a new client opens the pages that need a stored row. Later saves refresh
    // what is open already.
    if (first || !FClientPagesShown) {
        ShowClientPages();
    } else {
        if (frameWWWUsers->DataLoaded())
            frameWWWUsers->Refresh();
        // The pane does not exist until its page has been visited.
        if (FframeNotifications)
            FframeNotifications->RefreshPane();
        LoadAccessList();
    }
    btnApply->setEnabled(true);
}

void TfrmClient::DoClose(TCloseAction &Action)
{
    TswDataFormDialogPC::DoClose(Action);
    // The base class has refused the closing, so the card stays open and nothing may be saved or
    // rolled back yet.
    if (Action == caNone)
        return;
    if (ModalResult() == mrOk) {
        SaveOnClose([this] { SaveData(); }, Action);
        return;
    }
    // Cancel: nothing of this card stays, the pages' rows included.
    FRecord = FEditSource;
    // FRecord is moved off the edit record first, so the card does not keep pointing at a record
    // whose edit is cancelled here. The mode is tested because the edit may have ended already.
    if (FContainer->UserEditMode() != uemNone)
        FContainer->UserCancel();
    TbuDBConnection *c = Conn();
    // Takes back what the pages wrote since the last commit. What an earlier Apply saved is
    // committed and stays.
    if (c->InTransaction() || c->InWriteTransaction())
        c->Rollback();
}

// Returns the client's row read again after the card closes, or null when no client was created.
// It starts the insert itself, so the container must not be in another edit.
TbuRecord NewClientCard(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AClientGroupId)
{
    TbuRecord r = AContainer->UserInsert();
    try {
        // Set before the card is made, so that the group shows as already chosen. An id of 0 or
        // less means no group is given.
        if (AClientGroupId > 0)
            AContainer->FieldByName(u"client_group_id"_qs)->SetAsVariant(r, AClientGroupId);
        TfrmClient card(AOwner, AContainer);
        card.ShowModal();
        TbuRecord result = card.ResultRecord();
        if (!result)
            return nullptr;
        TbuRecord fresh = nullptr;
        AContainer->SQLFindRecord(QVariant(card.ClientID()), fresh, true);
        return fresh;
    } catch (...) {
        // Without this an exception would leave the container in its insert, though the card that
        // handled it is gone.
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
}

// Returns whether the database was changed, not which button closed the card: Apply followed by
// Cancel still gives true, and the caller should then show the new data.
bool EditClientCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    AContainer->UserEdit(ARecord);
    try {
        TfrmClient card(AOwner, AContainer);
        card.ShowModal();
        if (!card.ChangedOnDB())
            return false;
        TbuRecord fresh = nullptr;
        AContainer->SQLFindRecord(QVariant(card.ClientID()), fresh, true);
        return true;
    } catch (...) {
        if (AContainer->UserEditMode() != uemNone)
            AContainer->UserCancel();
        throw;
    }
}

// Asks first, naming the client by its code, and returns false when the user declines.
bool DeleteClientRecord(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord)
{
    const QString code = AContainer->FieldByName(u"code"_qs)->AsString(ARecord);
    if (MsgBox(AOwner, QStringLiteral("Вы действительно хотите удалить %1?").arg(u"клиента \""_qs + code + u"\""_qs),
               swCaptionConfirm, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    // The deletion commits at once, unlike the edits of the card, which wait for a common commit.
    AContainer->UserDelete(ARecord, TSQLQueryOptions(sqoCommit));
    return true;
}
