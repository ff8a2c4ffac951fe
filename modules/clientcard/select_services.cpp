// The selection tree of the client hierarchy and its pickers (see the header).
#include "clientcard/select_services.h"

#include "clientcard/client_group_combo.h"
#include "clientcard/contracts_list_routines.h"

#include "base/wait_cursor.h"
#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/progress_manager.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ground/exceptions.h"
#include "ui/application.h"
#include "ui/colors.h"
#include "ui/combo_proxy.h"
#include "ui/data_module.h"
#include "ui/node_managers.h"
#include "ui/tree_proxy.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kList = QStringLiteral("cs_list_temp");
const QChar kKinds[] = {u'C', u'D', u'G', u'S', u'A'};

TbuDataContainer *DMContainer(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(Name) : nullptr;
}

// The letter of a row kind by tree level tag (accounts carry the Mode value as their tag).
QChar LetterOfTag(int Tag)
{
    switch (Tag) {
    case smClient:
        return u'C';
    case smContract:
        return u'D';
    case smSrvGroup:
        return u'G';
    case smService:
        return u'S';
    default:
        return u'A';
    }
}

// The parent kind of a row kind ('C' has none).
QChar ParentKind(QChar Kind)
{
    switch (Kind.unicode()) {
    case u'D':
    case u'A':
        return u'C';
    case u'G':
        return u'D';
    case u'S':
        return u'G';
    default:
        return QChar();
    }
}

// A mask with "*" and "?" over the whole text, ignoring case.
bool MaskMatches(const QString &Mask, const QString &Text)
{
    const QString pattern = QRegularExpression::wildcardToRegularExpression(Mask, QRegularExpression::UnanchoredWildcardConversion);
    const QRegularExpression re(u"\\A(?:"_qs + pattern + u")\\z"_qs,
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(Text).hasMatch();
}

template <class T>
T *Make(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

QLabel *Label(QWidget *Parent, const char *Name, const QString &Text)
{
    auto *l = Make<QLabel>(Parent, Name);
    l->setText(Text);
    return l;
}

// Locates by the row kind and one more key field.
bool Locate2(TbuRecordSet *Set, const QString &Fields, QChar Kind, const QVariant &Value, TbuRecord &Found)
{
    const QVariant values[2] = {QVariant(QString(Kind)), Value};
    Found = nullptr;
    return Set->Locate(Fields, TbuValues(values, 2), Found);
}

} // namespace

// ======================================================================== the frame

TframeSelectServiceSP::TframeSelectServiceSP(QWidget *AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("frameSelectServiceSP"));
    Beep = [] { QApplication::beep(); };
    TbuDataContainer *src = DMContainer(kList);
    if (!src)
        throw EbvxException(u"Нет описания списка объектов выбора (cs_list_temp)"_qs);
    FContainerSelected = src->CreateClone(QString(), u"_selected"_qs, ccoIndexes, QString());
    FContainer = src->CreateClone(QString(), u"_all"_qs, ccoIndexes, QString());
    FContainer->SetOptions(FContainer->Options() | tfuLocal);
    FContainerFiltered = src->CreateClone(QString(), u"_filtered"_qs, ccoIndexes, QString()).release();
    FContainerFiltered->SetOptions(FContainerFiltered->Options() | tfuLocal);
    for (const char *name : {"client_state_types", "company_info", "client_types"})
        if (TbuDataContainer *c = DMContainer(QString::fromLatin1(name)))
            c->SQLCheckUp(true, false);
    for (QChar kind : kKinds) {
        auto f = std::make_unique<TbuCustomRecordsFilter>(FContainerFiltered, false);
        f->SetOnAccept([this, kind](TbuRecord R, bool &Accept) { Accept = RowAccepted(R, kind); });
        FFilters[kind] = std::move(f);
    }
    BuildUi();
}

TframeSelectServiceSP::~TframeSelectServiceSP()
{
    FProxy.reset();
    FFilters.clear();
    if (FreeContainer)
        delete FContainerFiltered;
}

void TframeSelectServiceSP::SetContainer(TbuDataContainer *V)
{
    FContainerFiltered = V;
}

QString TframeSelectServiceSP::Section() const
{
    QString owner;
    for (QObject *p = parent(); p; p = p->parent())
        if (auto *w = qobject_cast<QWidget *>(p); w && w->isWindow()) {
            owner = w->objectName();
            break;
        }
    return owner.isEmpty() ? objectName() : owner + u'\\' + objectName();
}

void TframeSelectServiceSP::BuildUi()
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    pnlFilters = Make<QWidget>(this, "pnlFilters");
    auto *grid = new QGridLayout(pnlFilters);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    v->addWidget(pnlFilters);
    int row = 0;
    cbGroups = Make<QComboBox>(pnlFilters, "cbGroups");
    cbGroupFilter = Make<QComboBox>(pnlFilters, "cbGroupFilter");
    cbGroupFilter->addItems({u"Все"_qs, u"Основная"_qs, u"Дополнительная"_qs});
    grid->addWidget(Label(pnlFilters, "lblGroups", u"Группа клиентов:"_qs), row, 0);
    grid->addWidget(cbGroups, row, 1);
    grid->addWidget(Label(pnlFilters, "lblGroupFilter", u"Фильтр вхождения в группу:"_qs), row, 2);
    grid->addWidget(cbGroupFilter, row++, 3);
    cbCompany = Make<QComboBox>(pnlFilters, "cbCompany");
    grid->addWidget(Label(pnlFilters, "lblCompany", u"Компания:"_qs), row, 0);
    grid->addWidget(cbCompany, row, 1);
    cmbApp = Make<QComboBox>(pnlFilters, "cmbApp");
    cmbApp->addItems({u"Клиенты Brovix"_qs, u"Клиенты ZQV"_qs});
    grid->addWidget(cmbApp, row, 2);
    {
        auto *names = Make<QWidget>(pnlFilters, "pnlNames");
        auto *h = new QHBoxLayout(names);
        h->setContentsMargins(0, 0, 0, 0);
        sbShortName = Make<QToolButton>(names, "sbShortName");
        sbShortName->setText(u"Кратко"_qs);
        sbShortName->setToolTip(u"Показывать короткое имя клиента"_qs);
        sbFullName = Make<QToolButton>(names, "sbFullName");
        sbFullName->setText(u"Полностью"_qs);
        sbFullName->setToolTip(u"Показывать полное имя клиента"_qs);
        for (QToolButton *b : {sbShortName, sbFullName}) {
            b->setCheckable(true);
            b->setAutoExclusive(true);
            h->addWidget(b);
        }
        sbShortName->setChecked(true);
        h->addStretch();
        grid->addWidget(names, row++, 3);
    }
    pnlActiveFilter = Make<QWidget>(pnlFilters, "pnlActiveFilter");
    {
        auto *h = new QHBoxLayout(pnlActiveFilter);
        h->setContentsMargins(0, 0, 0, 0);
        sbActiveServices = Make<QToolButton>(pnlActiveFilter, "sbActiveServices");
        sbActiveServices->setText(u"Активные"_qs);
        sbActiveServices->setToolTip(u"Показать только активные услуги"_qs);
        sbActiveServices->setCheckable(true);
        edDateFrom = Make<QDateEdit>(pnlActiveFilter, "edDateFrom");
        edDateTo = Make<QDateEdit>(pnlActiveFilter, "edDateTo");
        for (QDateEdit *e : {edDateFrom, edDateTo}) {
            e->setCalendarPopup(true);
            e->setDisplayFormat(u"dd.MM.yyyy"_qs);
            e->setSpecialValueText(u" "_qs);
            e->setMinimumDate(QDate(1900, 1, 1));
            e->setDate(e->minimumDate());
        }
        chbCurrentDate = Make<QCheckBox>(pnlActiveFilter, "chbCurrentDate");
        chbCurrentDate->setText(u"текущая"_qs);
        h->addWidget(sbActiveServices);
        h->addWidget(Label(pnlActiveFilter, "lblPeriod", u"с"_qs));
        h->addWidget(edDateFrom);
        h->addWidget(Label(pnlActiveFilter, "lblPeriodTo", u"по"_qs));
        h->addWidget(edDateTo);
        h->addWidget(chbCurrentDate);
        h->addStretch();
    }
    grid->addWidget(pnlActiveFilter, row++, 0, 1, 4);
    pnlType = Make<QWidget>(pnlFilters, "pnlType");
    {
        auto *h = new QHBoxLayout(pnlType);
        h->setContentsMargins(0, 0, 0, 0);
        lblType = Label(pnlType, "lblType", QString());
        cbType = Make<QComboBox>(pnlType, "cbType");
        h->addWidget(lblType);
        h->addWidget(cbType, 1);
    }
    pnlState = Make<QWidget>(pnlFilters, "pnlState");
    {
        auto *h = new QHBoxLayout(pnlState);
        h->setContentsMargins(0, 0, 0, 0);
        lblState = Label(pnlState, "lblState", QString());
        cbState = Make<QComboBox>(pnlState, "cbState");
        h->addWidget(lblState);
        h->addWidget(cbState, 1);
    }
    grid->addWidget(pnlType, row, 0, 1, 2);
    grid->addWidget(pnlState, row++, 2, 1, 2);
    cbNotificationsLink = Make<QComboBox>(pnlFilters, "cbNotificationsLink");
    cbNotificationsLink->addItems({u"(не учитывать)"_qs, u"имеет оповещения"_qs, u"не имеет оповещений"_qs});
    grid->addWidget(cbNotificationsLink, row++, 0, 1, 2);
    {
        auto *search = Make<QWidget>(pnlFilters, "pnlSearch");
        auto *h = new QHBoxLayout(search);
        h->setContentsMargins(0, 0, 0, 0);
        btSearchMode = Make<QToolButton>(search, "btSearchMode");
        btSearchMode->setPopupMode(QToolButton::InstantPopup);
        pmSearchMode = new QMenu(btSearchMode);
        const QStringList kinds{u"По клиенту"_qs, u"По договору"_qs, u"По группе услуг"_qs, u"По услуге"_qs};
        for (int i = 0; i < kinds.size(); ++i) {
            QAction *a = pmSearchMode->addAction(kinds[i]);
            connect(a, &QAction::triggered, this, [this, i, text = kinds[i]] {
                FSearchMode = i;
                btSearchMode->setText(text);
            });
        }
        btSearchMode->setMenu(pmSearchMode);
        edSearch = Make<QLineEdit>(search, "edSearch");
        edSearch->setPlaceholderText(u"Поиск (Enter)"_qs);
        edSearch->installEventFilter(this);
        btShowSelectedOnly = Make<QToolButton>(search, "btShowSelectedOnly");
        btShowSelectedOnly->setText(u"Показать выбранные"_qs);
        btShowSelectedOnly->setCheckable(true);
        h->addWidget(btSearchMode);
        h->addWidget(edSearch, 1);
        h->addWidget(btShowSelectedOnly);
        grid->addWidget(search, row++, 0, 1, 4);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    vstTree = new TVirtualStringTree(this);
    vstTree->setObjectName(u"vstTree"_qs);
    vstTree->setFont(QApplication::font());
    vstTree->Header().Columns().Add().Text = u"Имя"_qs;
    vstTree->Header().Columns().Add().Text = u"Валюта"_qs;
    vstTree->Header().Columns()[0].SetWidth(420);
    vstTree->Header().Columns()[1].SetWidth(80);
    vstTree->SetMiscOptions(vstTree->MiscOptions() | toCheckSupport);
    vstTree->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(vstTree, 1);

    pnlSelection = Make<QWidget>(this, "pnlSelection");
    {
        auto *h = new QHBoxLayout(pnlSelection);
        h->setContentsMargins(0, 0, 0, 0);
        btSelection = Make<QToolButton>(pnlSelection, "btSelection");
        btSelection->setText(u"Выделение"_qs);
        btSelection->setPopupMode(QToolButton::InstantPopup);
        pmSelection = new QMenu(btSelection);
        const QStringList ops{u"Выделить все"_qs, u"Снять выделение"_qs, u"Инвертировать"_qs, u"Выделить по маске поиска"_qs};
        for (int i = 0; i < ops.size(); ++i)
            connect(pmSelection->addAction(ops[i]), &QAction::triggered, this,
                    [this, i] { GuardedCall([this, i] { CheckOperation(i); }); });
        btSelection->setMenu(pmSelection);
        lblCount = Label(pnlSelection, "lblCount", u"Выделено: 0"_qs);
        chbFlushSelection = Make<QCheckBox>(pnlSelection, "chbFlushSelection");
        chbFlushSelection->setText(u"Сбрасывать выделение при смене фильтра"_qs);
        chbFlushSelection->setChecked(true);
        cbFuncName = Make<QComboBox>(pnlSelection, "cbFuncName");
        cbFuncName->addItems({u"И"_qs, u"ИЛИ"_qs});
        cbFuncName->setToolTip(u"Объединение отмеченного при смене фильтра"_qs);
        h->addWidget(btSelection);
        h->addWidget(lblCount);
        h->addStretch();
        h->addWidget(chbFlushSelection);
        h->addWidget(Label(pnlSelection, "lblFuncName", u"Функция:"_qs));
        h->addWidget(cbFuncName);
    }
    v->addWidget(pnlSelection);
    connect(vstTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { pmSelection->popup(vstTree->viewport()->mapToGlobal(P)); });

    // The filters.
    connect(cbGroupFilter, &QComboBox::currentIndexChanged, this, [this](int) {
        GuardedCall([this] {
            if (FInitialized)
                FilterChanged(false, FActiveServicesOnly);
        });
    });
    connect(cbCompany, &QComboBox::currentIndexChanged, this, [this](int) {
        GuardedCall([this] {
            if (!FprCompanyInfos)
                return;
            const QVariant v = FprCompanyInfos->AsVariant();
            FCompanyInfoID = v.isValid() && !v.isNull() ? v.toLongLong() : 0;
            if (FInitialized)
                FilterChanged(false, FActiveServicesOnly);
        });
    });
    connect(cbNotificationsLink, &QComboBox::currentIndexChanged, this, [this](int I) {
        GuardedCall([this, I] {
            FNotificationsLinkMode = I;
            if (FInitialized)
                FilterChanged(true, true);
        });
    });
    for (QComboBox *c : {cbType, cbState})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            GuardedCall([this] {
                if (FInitialized)
                    FilterChanged(true, true);
            });
        });
    connect(sbActiveServices, &QToolButton::toggled, this, [this](bool On) {
        GuardedCall([this, On] {
            FActiveServicesOnly = On;
            DateChanged(false);
        });
    });
    for (QDateEdit *e : {edDateFrom, edDateTo})
        connect(e, &QDateEdit::dateChanged, this, [this](const QDate &) { GuardedCall([this] { DateChanged(true); }); });
    connect(chbCurrentDate, &QCheckBox::toggled, this, [this](bool On) {
        GuardedCall([this, On] {
            edDateFrom->setEnabled(!On);
            edDateTo->setEnabled(!On);
            if (On) {
                const QSignalBlocker a(edDateFrom), b(edDateTo);
                edDateTo->setDate(edDateTo->minimumDate());
                if (DM)
                    edDateFrom->setDate(DateTimeToQDateTime(DM->WorkDate()).date());
            }
            DateChanged(true);
        });
    });
    for (QToolButton *b : {sbShortName, sbFullName})
        connect(b, &QToolButton::toggled, this, [this](bool) {
            FClientNameMode = sbFullName->isChecked() ? cnmFull : cnmShort;
            vstTree->Invalidate();
        });
    connect(cmbApp, &QComboBox::currentIndexChanged, this, [this](int I) {
        GuardedCall([this, I] {
            const bool foreign = I == 1;
            if (foreign == FForeignClientOnly)
                return;
            if (!FInitialized) {
                FForeignClientOnly = foreign;
                return;
            }
            SaveCheckedIDs(&FSavedIds[FForeignClientOnly ? 1 : 0], Mode);
            FForeignClientOnly = foreign;
            UpdateTree(false, GetCurrentNode().Record);
            RestoreCheckedIDs(&FSavedIds[FForeignClientOnly ? 1 : 0], Mode);
            ApplyShowSelectedOnly();
        });
    });
    connect(btShowSelectedOnly, &QToolButton::toggled, this, [this](bool On) { GuardedCall([this, On] { SetShowSelectedOnly(On); }); });
}

bool TframeSelectServiceSP::eventFilter(QObject *Watched, QEvent *Event)
{
    // Enter in the search box searches and is not the host dialog's OK.
    if (Watched == edSearch && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            GuardedCall([this] { Search(); });
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TframeSelectServiceSP::keyPressEvent(QKeyEvent *Event)
{
    QWidget::keyPressEvent(Event);
}

qintptr TframeSelectServiceSP::Perform(int Msg)
{
    switch (Msg) {
    case WM_SELECT_REFRESH:
        DoRefresh();
        break;
    case WM_SELECT_ACTIVATE:
        DoActivate();
        break;
    case WM_SELECT_DEACTIVATE:
        DoDeactivate();
        break;
    case WM_SELECT_REPAINT:
        vstTree->Invalidate();
        break;
    case WM_SELECT_RELOAD:
        FContainer->Clear();
        FReconnect = true;
        DoRefresh();
        break;
    default:
        return 0;
    }
    return 1;
}

void TframeSelectServiceSP::DoRefresh()
{
    if (TbuDataContainer *c = DMContainer(u"company_info"_qs))
        c->SQLCheckUp(true, true);
    UpdateTree(true);
    if (FActiveServicesOnly)
        VisibilityPass();
}

void TframeSelectServiceSP::DoActivate()
{
    if (FInitialized)
        return;
    TWaitCursorGuard restore;
    const bool multi = Options & soMultiSelect;
    pnlSelection->setVisible(multi);
    btShowSelectedOnly->setVisible(multi);
    FSearchMode = 0;
    btSearchMode->setText(u"По клиенту"_qs);
    Recount();
    FprGroups = std::make_unique<TClientGroupSelectorCombo>(cbGroups, StrictClientGroupId ? QString() : u"( все )"_qs);
    FprGroups->OnChange = [this](TClientGroupSelectorCombo *) {
        GuardedCall([this] {
            FFilterGroupID = FprGroups->ClientGroupId();
            LoadGroupMembers();
            if (FInitialized)
                FilterChanged(false, FActiveServicesOnly);
        });
    };
    if (TbuDataContainer *infos = DMContainer(u"company_info"_qs))
        FprCompanyInfos = std::make_unique<TComboBoxProxy>(cbCompany, infos->Records(), u"code"_qs, u"company_info_id"_qs,
                                                           false, QVariant(u"( все )"_qs), QString(), nullptr);
    if (Mode == smContract) {
        if (TbuDataContainer *t = DMContainer(u"contract_types"_qs)) {
            t->SQLCheckUp(true, false);
            FprType = std::make_unique<TComboBoxProxy>(cbType, t->Records(), u"name"_qs, u"contract_type_id"_qs, false,
                                                       QVariant(u"( все )"_qs), QString(), nullptr);
        }
        if (TbuDataContainer *s = DMContainer(u"contract_state_types"_qs)) {
            s->SQLCheckUp(true, false);
            FprState = std::make_unique<TComboBoxProxy>(cbState, s->Records(), u"name"_qs, u"contract_state_id"_qs, false,
                                                        QVariant(u"( все )"_qs), QString(), nullptr);
        }
    } else if (Mode == smAllAccount) {
        if (TbuDataContainer *t = DMContainer(u"account_types"_qs)) {
            t->SQLCheckUp(true, false);
            FprType = std::make_unique<TComboBoxProxy>(cbType, t->Records(), u"name"_qs, u"account_type"_qs, false,
                                                       QVariant(u"( все )"_qs), QString(), nullptr);
        }
    }
    BuildLevels();
    ReadSettings();
    UpdateTree(true);
    if (ClientGroupID > 0)
        FprGroups->SetClientGroupId(ClientGroupID);
    for (TComboBoxProxy *p : {FprCompanyInfos.get(), FprType.get(), FprState.get()})
        if (p) {
            const QSignalBlocker b(p->ComboBox());
            p->SetAsVariant(QVariant());
        }
    if (FActiveServicesOnly || FClientSelectMode != csmDefault)
        VisibilityPass();
    const bool active = Mode <= smService;
    pnlActiveFilter->setVisible(active);
    cbNotificationsLink->setVisible(FClientSelectMode == csmNotifications);
    pnlType->setVisible(Mode == smContract || Mode == smAllAccount);
    pnlState->setVisible(Mode == smContract);
    if (Mode == smContract) {
        lblType->setText(u"Тип договора:"_qs);
        cbType->setToolTip(u"Тип договора"_qs);
        lblState->setText(u"Состояние договора:"_qs);
        cbState->setToolTip(u"Состояние договора"_qs);
    } else if (Mode == smAllAccount) {
        lblType->setText(u"Тип бал. счета:"_qs);
        cbType->setToolTip(u"Тип бал. счета"_qs);
    }
    FInitialized = true;
    if (ClientGroupID > 0) {
        FFilterGroupID = ClientGroupID;
        LoadGroupMembers();
        FilterChanged(false, FActiveServicesOnly);
    }
}

void TframeSelectServiceSP::ReadSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = Section();
    const bool foreign = cfg->ReadBoolean(s, u"zqv_clients_only"_qs, false);
    cmbApp->setCurrentIndex(foreign ? 1 : 0);
    FForeignClientOnly = foreign;
    FActiveServicesOnly = cfg->ReadBoolean(s, u"active_services_only"_qs, false);
    {
        const QSignalBlocker b(sbActiveServices);
        sbActiveServices->setChecked(FActiveServicesOnly);
    }
    (cfg->ReadInteger(s, u"full_name"_qs, 0) == 1 ? sbFullName : sbShortName)->setChecked(true);
    chbFlushSelection->setChecked(cfg->ReadBoolean(s, u"chbFlushSelection"_qs, true));
    const int func = cfg->ReadInteger(s, u"cbFuncName"_qs, 0);
    cbFuncName->setCurrentIndex(func >= 0 && func < cbFuncName->count() ? func : 0);
    {
        const QSignalBlocker a(edDateFrom), b(edDateTo);
        const QDate from = QDate::fromString(cfg->ReadString(s, u"period_from"_qs, QString()), Qt::ISODate);
        const QDate to = QDate::fromString(cfg->ReadString(s, u"period_to"_qs, QString()), Qt::ISODate);
        edDateFrom->setDate(from.isValid() ? from : edDateFrom->minimumDate());
        edDateTo->setDate(to.isValid() ? to : edDateTo->minimumDate());
    }
    {
        const QSignalBlocker b(chbCurrentDate);
        chbCurrentDate->setChecked(cfg->ReadBoolean(s, u"chbCurrentDate"_qs, true));
    }
    edDateFrom->setEnabled(!chbCurrentDate->isChecked());
    edDateTo->setEnabled(!chbCurrentDate->isChecked());
    if (chbCurrentDate->isChecked() && DM) {
        const QSignalBlocker a(edDateFrom), b(edDateTo);
        edDateTo->setDate(edDateTo->minimumDate());
        edDateFrom->setDate(DateTimeToQDateTime(DM->WorkDate()).date());
    }
    const int groupFilter = cfg->ReadInteger(s, u"cbGroupFilter"_qs, 0);
    const QSignalBlocker g(cbGroupFilter);
    cbGroupFilter->setCurrentIndex(groupFilter >= 0 && groupFilter < 3 ? groupFilter : 0);
}

void TframeSelectServiceSP::DoDeactivate()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = Section();
    cfg->WriteBoolean(s, u"zqv_clients_only"_qs, FForeignClientOnly);
    cfg->WriteBoolean(s, u"active_services_only"_qs, FActiveServicesOnly);
    cfg->WriteInteger(s, u"full_name"_qs, FClientNameMode == cnmFull ? 1 : 0);
    cfg->WriteBoolean(s, u"chbFlushSelection"_qs, chbFlushSelection->isChecked());
    cfg->WriteInteger(s, u"cbFuncName"_qs, cbFuncName->currentIndex());
    auto date = [](QDateEdit *E) { return E->date() == E->minimumDate() ? QString() : E->date().toString(Qt::ISODate); };
    cfg->WriteString(s, u"period_from"_qs, date(edDateFrom));
    cfg->WriteString(s, u"period_to"_qs, date(edDateTo));
    cfg->WriteBoolean(s, u"chbCurrentDate"_qs, chbCurrentDate->isChecked());
    cfg->WriteInteger(s, u"cbGroupFilter"_qs, cbGroupFilter->currentIndex());
}

void TframeSelectServiceSP::LoadGroupMembers()
{
    FGroupMembers.clear();
    if (FFilterGroupID <= 0)
        return;
    FGroupMembers = TServiceChoiceRoutines::GroupMembers(CurrentDBConnection(), FFilterGroupID);
}

void TframeSelectServiceSP::BuildLevels()
{
    const bool accounts = Mode > smService;
    const bool multi = Options & soMultiSelect;
    auto level = [&](QChar Kind, int Tag, bool Top, const QString &Names) {
        auto m = std::make_unique<TbuSimpleContainerNode>(vstTree, FFilters[Kind].get(), u"id"_qs,
                                                          Top ? QString() : u"parent_id"_qs, QString(), Names, u"name"_qs);
        m->SetTag(Tag);
        m->SetCheckChildren(true);
        if (multi)
            m->SetCheckType(ctTriStateCheckBox);
        return m;
    };
    auto clients = level(u'C', smClient, true, u"name"_qs);
    clients->SetBandColor(quint32(clInfoBk));
    clients->SetSpanColumns(true);
    if (accounts) {
        clients->SetChilds(level(u'A', Mode, false, u"name;currency"_qs));
    } else if (Mode >= smContract) {
        auto contracts = level(u'D', smContract, false, u"name"_qs);
        contracts->SetSpanColumns(true);
        if (Mode >= smSrvGroup) {
            auto groups = level(u'G', smSrvGroup, false, u"name"_qs);
            groups->SetSpanColumns(true);
            if (Mode >= smService)
                groups->SetChilds(level(u'S', smService, false, u"name;currency"_qs));
            contracts->SetChilds(std::move(groups));
        }
        clients->SetChilds(std::move(contracts));
    }
    TbuNodeManager *clientLevel = clients.get();
    clientLevel->OnGetText = [this](TVirtualStringTree *, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                                    QString &CellText) { CellText = Column <= 0 ? NodeText(Node) : QString(); };
    FProxy = std::make_unique<TbuTreeProxy>(vstTree, std::move(clients));
    const bool twoColumns = Mode == smService || accounts;
    vstTree->Header().Columns()[1].SetVisible(twoColumns);
    TVTHeaderOptions h = vstTree->Header().Options();
    vstTree->Header().SetOptions(twoColumns ? h | hoVisible : h & ~TVTHeaderOptions(hoVisible));
    if (!twoColumns)
        vstTree->Header().SetAutoSizeIndex(0);
    // Children made later under a checked node take its check.
    vstTree->OnExpanded = [this](PVirtualNode Node) { GuardedCall([this, Node] { MakeChecksFollowParent(Node); }); };
    vstTree->OnChecked = [this](PVirtualNode) {
        if (!FDisableCheckUpdate)
            Recount();
    };
    vstTree->OnPaintText = [this](QPainter &Canvas, PVirtualNode Node, TColumnIndex, TVSTTextType) {
        if (Node == vstTree->FocusedNode())
            return;
        TbuRecord r = NodeRecord(Node);
        if (!r)
            return;
        TbuDataContainer *c = FContainerFiltered;
        const QChar kind = c->FieldByName(u"tp"_qs)->AsChar(r);
        TbuField *active = c->FieldByName(u"is_active"_qs);
        const qint64 isActive = active->IsNull(r) ? 0 : active->AsInt64(r);
        if ((kind == u'D' || kind == u'G' || kind == u'S') && isActive <= 0) {
            Canvas.setPen(QColor(Qt::gray));
            return;
        }
        if (kind != u'C')
            return;
        TbuField *type = c->FieldByName(u"type_id"_qs);
        if (TbuDataContainer *types = DMContainer(u"client_types"_qs); types && !type->IsNull(r)) {
            TbuRecord t = nullptr;
            if (types->Records()->Locate(types->FieldByName(u"client_type_id"_qs), type->GetAsVariant(r), t)) {
                TbuField *color = types->FieldByName(u"color"_qs);
                if (!color->IsNull(t)) {
                    Canvas.setPen(ColorToQColor(TColor(color->AsInt64(t))));
                    return;
                }
            }
        }
        TbuField *state = c->FieldByName(u"state_id"_qs);
        if (TbuDataContainer *states = DMContainer(u"client_state_types"_qs); states && !state->IsNull(r)) {
            TbuRecord t = nullptr;
            if (states->Records()->Locate(states->FieldByName(u"client_state_id"_qs), state->GetAsVariant(r), t)) {
                TbuField *color = states->FieldByName(u"color"_qs);
                if (color && !color->IsNull(t))
                    Canvas.setPen(ColorToQColor(TColor(color->AsInt64(t))));
            }
        }
    };
}

QString TframeSelectServiceSP::NodeText(PVirtualNode Node)
{
    TbuRecord r = NodeRecord(Node);
    if (!r)
        return QString();
    TbuDataContainer *c = FContainerFiltered;
    const bool full = NodeKind(Node) == smClient && FClientNameMode == cnmFull;
    TbuField *f = c->FieldByName(full ? u"full_name"_qs : u"name"_qs);
    return f->IsNull(r) ? QString() : f->AsString(r);
}

TbuRecord TframeSelectServiceSP::NodeRecord(PVirtualNode Node) const
{
    return FProxy && Node ? FProxy->GetNodeRecord(Node) : nullptr;
}

TClientSelectObject TframeSelectServiceSP::NodeKind(PVirtualNode Node) const
{
    TbuNodeManager *m = FProxy && Node ? FProxy->GetNodeManager(Node) : nullptr;
    return m ? TClientSelectObject(m->Tag()) : TClientSelectObject(-1);
}

qint64 TframeSelectServiceSP::NodeId(PVirtualNode Node) const
{
    TbuRecord r = NodeRecord(Node);
    return r ? FContainerFiltered->FieldByName(u"id"_qs)->AsInt64(r) : 0;
}

QChar TframeSelectServiceSP::KindLetter(TClientSelectObject Kind) const
{
    return LetterOfTag(Kind);
}

QVariantList TframeSelectServiceSP::BuildArguments() const
{
    const bool negate = CheckSrvGroupParam.startsWith(u'~');
    const QString param = negate ? CheckSrvGroupParam.mid(1) : CheckSrvGroupParam;
    QVariant type, state;
    if (FprType) {
        const QVariant v = FprType->AsVariant();
        if (v.isValid() && !v.isNull() && (Mode == smContract || Mode == smAllAccount))
            type = v.toString();
    }
    if (FprState && Mode == smContract) {
        const QVariant v = FprState->AsVariant();
        if (v.isValid() && !v.isNull())
            state = v.toLongLong();
    }
    return {qint64(Mode) + 1,
            ServiceClasses,
            AccountingTypes,
            param,
            qint64(negate ? 1 : 0),
            ServiceGroupType != 0 ? QVariant(qint64(ServiceGroupType)) : QVariant(),
            qint64(Options & soEmptyServiceGroupsAllowed ? 1 : 0),
            qint64(Options & soEmptyContractsAllowed ? 1 : 0),
            qint64(Options & soEmptyClientsAllowed ? 1 : 0),
            QVariant(),
            type,
            state};
}

QString TframeSelectServiceSP::BuildSelect(QVariantMap &Binds) const
{
    // The period: "текущая" is the work date with no end whatever the editors show.
    const bool current = chbCurrentDate->isChecked();
    auto dateOf = [](QDateEdit *E) {
        return E->date() == E->minimumDate() ? QVariant() : QVariant(QDateTime(E->date(), QTime(0, 0)));
    };
    TServiceChoiceQuery q;
    q.Mode = Mode;
    q.DateFrom = current ? QVariant(DM ? DateTimeToQDateTime(DM->WorkDate()) : QDateTime::currentDateTime())
                         : dateOf(edDateFrom);
    q.DateTo = current ? QVariant() : dateOf(edDateTo);
    q.ClientId = ClientID;
    q.ContractId = ContractID;
    q.ContractCondition = ContractCondition;
    q.Currency = Currency;
    q.NotAccountId = NotAccountId;
    if (FNotificationsLinkMode != 0 && NotificationLinkCondition)
        q.ObjectCondition = NotificationLinkCondition(Mode, FNotificationsLinkMode);
    return TServiceChoiceRoutines::Select(DMContainer(kList), q, Binds);
}

void TframeSelectServiceSP::UpdateTree(bool Reselect, TbuRecord SelectRecord)
{
    if (!FProxy)
        return;
    TWaitCursorGuard wait;
    vstTree->BeginUpdate();
    FDisableCheckUpdate = true;
    struct Done
    {
        TframeSelectServiceSP *F;
        ~Done()
        {
            F->vstTree->EndUpdate();
            F->FDisableCheckUpdate = false;
            F->FReconnect = false;
        }
    } done{this};
    QList<qint64> saved;
    if (!FReconnect)
        SaveCheckedIDs(&saved, Mode);
    // The clients whose nodes show a check survive the group and company tests under "ИЛИ".
    FCheckedClients.clear();
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        if (NodeKind(n) == smClient && vstTree->CheckState(n) != csUncheckedNormal)
            FCheckedClients.insert(NodeId(n));
    if (Reselect) {
        TbuDBConnection *db = CurrentDBConnection();
        // No commit first: inside a card the list is one more statement of the card's work.
        const bool wasOpen = db->InTransaction() || db->InWriteTransaction();
        TServiceChoiceRoutines::BuildList(db, BuildArguments());
        QVariantMap binds;
        const QString sql = BuildSelect(binds);
        TbuBindVariables *vars = FContainerSelected->BindVariables();
        vars->Clear();
        for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
            const QVariant &value = it.value();
            TbuDataType type = value.typeId() == QMetaType::QDateTime || it.key().startsWith(u"date_")
                                   ? ftuDateTime
                                   : value.typeId() == QMetaType::QString ? ftuString : ftuInt64;
            TbuBindVariable *b = vars->Add(type, it.key(), btIn);
            if (value.isValid() && !value.isNull())
                b->SetAsVariant(value);
            else
                b->SetNull();
        }
        FContainerSelected->SQLSelectRecords(sql);
        // The list is the session's own: nothing is left pending for an unrelated commit.
        if (!wasOpen && (db->InTransaction() || db->InWriteTransaction()))
            db->Commit();
        FilterContainer();
        FProxy->ClearTree();
    }
    RebuildFilters();
    if (!Reselect)
        FProxy->ClearTree();
    QElapsedTimer timer;
    timer.start();
    FProxy->InitTree(false);
    PrgsDebugLine(QStringLiteral("InitTree: %1 ticks").arg(timer.elapsed()));
    FLastHit = nullptr;
    if (!chbFlushSelection->isChecked() && !FReconnect)
        RestoreCheckedIDs(&saved, Mode);
    Recount();
    if (SelectRecord)
        FProxy->SetCurrentRecord(SelectRecord);
}

void TframeSelectServiceSP::FilterContainer()
{
    TbuDataContainer *all = FContainer.get();
    TbuField *tp = all->FieldByName(u"tp"_qs), *id = all->FieldByName(u"id"_qs);
    TbuField *visible = all->FieldByName(u"visible"_qs), *parent = all->FieldByName(u"parent_id"_qs);
    auto find = [&](QChar Kind, const QVariant &Id) {
        TbuRecord r = nullptr;
        Locate2(all->Records(), u"tp;id"_qs, Kind, Id, r);
        return r;
    };
    if (!FReconnect) {
        for (int i = 0; i < all->Records()->Count(); ++i)
            visible->SetAsVariant(all->Records()->At(i), 0);
        // Under "ИЛИ" the checked objects stay, with their ancestors and a chain of descendants.
        if (!chbFlushSelection->isChecked() && cbFuncName->currentIndex() == 1) {
            for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
                const TClientSelectObject kind = NodeKind(n);
                if (kind < smClient || kind > smService || !IsChecked(vstTree->CheckState(n)))
                    continue;
                TbuRecord r = find(LetterOfTag(kind), NodeId(n));
                if (!r)
                    continue;
                visible->SetAsVariant(r, 2);
                QChar k = LetterOfTag(kind);
                for (TbuRecord up = r; up && !ParentKind(k).isNull();) {
                    up = find(ParentKind(k), parent->GetAsVariant(up));
                    k = ParentKind(k);
                    if (up)
                        visible->SetAsVariant(up, 2);
                }
                QChar dk = LetterOfTag(kind);
                for (TbuRecord down = r; down;) {
                    QChar next = dk == u'C' ? (Mode > smService ? u'A' : u'D') : dk == u'D' ? u'G' : dk == u'G' ? u'S' : QChar();
                    if (next.isNull())
                        break;
                    TbuRecord child = nullptr;
                    Locate2(all->Records(), u"tp;parent_id"_qs, next, id->GetAsVariant(down), child);
                    if (child)
                        visible->SetAsVariant(child, 2);
                    down = child;
                    dk = next;
                }
            }
        }
    }
    TbuDataContainer *sel = FContainerSelected.get();
    for (int i = 0; i < sel->Records()->Count(); ++i) {
        TbuRecord s = sel->Records()->At(i);
        TbuRecord r = find(sel->FieldByName(u"tp"_qs)->AsChar(s), sel->FieldByName(u"id"_qs)->GetAsVariant(s));
        if (r) {
            visible->SetAsVariant(r, 1);
            for (const char *f : {"state_id", "is_active", "type_id"})
                all->FieldByName(QString::fromLatin1(f))->SetAsVariant(r, sel->FieldByName(QString::fromLatin1(f))->GetAsVariant(s));
            all->UpdateRecord(r);
        } else {
            TbuRecord copy = all->CreateRecord();
            all->CopyRecordFrom(copy, s, true);
            visible->SetAsVariant(copy, 1);
            all->AddRecord(copy);
        }
    }
    Q_UNUSED(tp);
    FContainerFiltered->Clear();
    for (int i = 0; i < all->Records()->Count(); ++i) {
        TbuRecord r = all->Records()->At(i);
        if (visible->AsInt64(r) > 0) {
            TbuRecord copy = FContainerFiltered->CreateRecord();
            FContainerFiltered->CopyRecordFrom(copy, r, true);
            FContainerFiltered->AddRecord(copy);
        }
    }
}

bool TframeSelectServiceSP::CompanyPasses(TbuRecord R) const
{
    if (FCompanyInfoID == 0)
        return true;
    TbuField *f = FContainerFiltered->FieldByName(u"company_info_id"_qs);
    return f->IsNull(R) || f->AsInt64(R) == FCompanyInfoID;
}

// Parents without children of the picked kind go when active-only or a special mode is on and
// the host does not allow empty parents.
bool TframeSelectServiceSP::ChildrenHidden() const
{
    const bool applies = (Mode == smContract && !(Options & soEmptyClientsAllowed))
                         || (Mode == smSrvGroup && !(Options & soEmptyContractsAllowed))
                         || (Mode == smService && !(Options & soEmptyServiceGroupsAllowed))
                         || (Mode == smAllAccount && !(Options & soEmptyClientsAllowed));
    return applies && (FActiveServicesOnly || FClientSelectMode != csmDefault);
}

bool TframeSelectServiceSP::RowAccepted(TbuRecord R, QChar Kind)
{
    TbuDataContainer *c = FContainerFiltered;
    if (c->FieldByName(u"tp"_qs)->AsChar(R) != Kind)
        return false;
    TbuField *active = c->FieldByName(u"is_active"_qs);
    const qint64 isActive = active->IsNull(R) ? 0 : active->AsInt64(R);
    const qint64 id = c->FieldByName(u"id"_qs)->AsInt64(R);
    const QChar child = Kind == u'C' ? (Mode > smService ? u'A' : u'D') : Kind == u'D' ? u'G' : Kind == u'G' ? u'S' : QChar();
    const bool needChildren = ChildrenHidden() && !child.isNull() && KindLetter(Mode) != Kind
                              && !(Mode > smService && Kind == u'A');
    if (needChildren && !FParentsWithChildren[child].contains(id))
        return false;
    switch (Kind.unicode()) {
    case u'C': {
        TbuField *app = c->FieldByName(u"app"_qs);
        const QChar base = app->IsNull(R) ? QChar() : app->AsChar(R);
        const bool foreign = !(base.isNull() || base == u' ' || base == u'P');
        if (foreign != FForeignClientOnly)
            return false;
        bool pass = true;
        if (FFilterGroupID > 0) {
            TbuField *parent = c->FieldByName(u"parent_id"_qs);
            const int filter = cbGroupFilter->currentIndex();
            const bool main = !parent->IsNull(R) && parent->AsInt64(R) == FFilterGroupID && filter != 2;
            const bool extra = FGroupMembers.contains(id) && filter != 1;
            pass = main || extra;
        }
        pass = pass && CompanyPasses(R);
        if (!pass && !chbFlushSelection->isChecked() && cbFuncName->currentIndex() == 1 && FCheckedClients.contains(id))
            pass = true;
        return pass;
    }
    case u'D':
        if (FActiveServicesOnly && isActive <= 0)
            return false;
        if (ContractID != 0 && id != ContractID)
            return false;
        return CompanyPasses(R);
    case u'G':
        return (!FActiveServicesOnly || isActive > 0) && CompanyPasses(R);
    case u'S':
        return !FActiveServicesOnly || isActive > 0;
    default:
        return CompanyPasses(R);
    }
}

void TframeSelectServiceSP::RebuildFilters()
{
    TbuField *parent = FContainerFiltered->FieldByName(u"parent_id"_qs);
    auto rebuild = [&](QChar Kind) {
        TbuCustomRecordsFilter *f = FFilters[Kind].get();
        f->FullReindex();
        QSet<qint64> &parents = FParentsWithChildren[Kind];
        parents.clear();
        for (int i = 0; i < f->RecordCount(); ++i)
            if (!parent->IsNull(f->At(i)))
                parents.insert(parent->AsInt64(f->At(i)));
    };
    if (Mode > smService) {
        rebuild(u'A');
    } else {
        rebuild(u'S');
        rebuild(u'G');
        rebuild(u'D');
    }
    rebuild(u'C');
}

void TframeSelectServiceSP::MakeChecksFollowParent(PVirtualNode Node)
{
    if (!(Options & soMultiSelect) || !IsChecked(vstTree->CheckState(Node)))
        return;
    const bool old = FDisableCheckUpdate;
    FDisableCheckUpdate = true;
    for (PVirtualNode c = vstTree->GetFirstChildNoInit(Node); c; c = vstTree->GetNextSibling(c))
        if (!IsChecked(vstTree->CheckState(c)))
            vstTree->SetCheckState(c, csCheckedNormal);
    FDisableCheckUpdate = old;
    ApplyShowSelectedOnly();
}

void TframeSelectServiceSP::CollectDescendants(TbuRecord R, QChar Kind, QList<qint64> &Out)
{
    TbuDataContainer *c = FContainerFiltered;
    const QChar own = c->FieldByName(u"tp"_qs)->AsChar(R);
    const qint64 id = c->FieldByName(u"id"_qs)->AsInt64(R);
    const QChar child = own == u'C' ? (Mode > smService ? u'A' : u'D') : own == u'D' ? u'G' : own == u'G' ? u'S' : QChar();
    if (child.isNull() || !FFilters.count(child))
        return;
    TbuCustomRecordsFilter *f = FFilters[child].get();
    TbuField *parent = c->FieldByName(u"parent_id"_qs);
    for (int i = 0; i < f->RecordCount(); ++i) {
        TbuRecord x = f->At(i);
        if (parent->IsNull(x) || parent->AsInt64(x) != id)
            continue;
        if (child == Kind)
            Out << c->FieldByName(u"id"_qs)->AsInt64(x);
        else
            CollectDescendants(x, Kind, Out);
    }
}

void TframeSelectServiceSP::SaveCheckedIDs(QList<qint64> *List, TClientSelectObject Kind)
{
    if (!List)
        return;
    List->clear();
    if (!FProxy)
        return;
    QSet<qint64> seen;
    auto add = [&](qint64 Id) {
        if (!seen.contains(Id)) {
            seen.insert(Id);
            List->append(Id);
        }
    };
    if (!(Options & soMultiSelect)) {
        PVirtualNode n = vstTree->FocusedNode();
        if (n && NodeKind(n) == Kind)
            add(NodeId(n));
        return;
    }
    const QChar letter = KindLetter(Kind);
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n)) {
        if (!IsChecked(vstTree->CheckState(n)))
            continue;
        const TClientSelectObject kind = NodeKind(n);
        if (kind == Kind) {
            add(NodeId(n));
        } else if (vstTree->HasChildren(n) && !vstTree->GetFirstChildNoInit(n)) {
            // A checked node whose children are not made yet: its rows stand for them.
            QList<qint64> below;
            CollectDescendants(NodeRecord(n), letter, below);
            for (qint64 id : below)
                add(id);
        }
    }
}

void TframeSelectServiceSP::RestoreCheckedIDs(const QList<qint64> *List, TClientSelectObject Kind)
{
    if (!List || List->isEmpty() || !FProxy)
        return;
    vstTree->BeginUpdate();
    const bool old = FDisableCheckUpdate;
    FDisableCheckUpdate = true;
    for (qint64 id : *List) {
        PVirtualNode n = FindNodeByID(id, Kind);
        if (!n)
            continue;
        if (Options & soMultiSelect) {
            vstTree->SetCheckState(n, csCheckedNormal);
        } else {
            vstTree->SetFocusedNode(n);
            vstTree->SetSelected(n, true);
            for (PVirtualNode p = vstTree->NodeParent(n); p; p = vstTree->NodeParent(p))
                vstTree->SetExpanded(p, true);
            vstTree->ScrollIntoView(n, false);
        }
    }
    FDisableCheckUpdate = old;
    vstTree->EndUpdate();
    Recount();
}

PVirtualNode TframeSelectServiceSP::FindNodeByID(qint64 ID, TClientSelectObject Kind)
{
    if (!FProxy)
        return nullptr;
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        if (NodeKind(n) == Kind && NodeId(n) == ID)
            return n;
    // Not made yet: make the path from the client down to it.
    TbuDataContainer *c = FContainerFiltered;
    QChar letter = KindLetter(Kind);
    TbuRecord r = nullptr;
    if (!Locate2(c->Records(), u"tp;id"_qs, letter, QVariant(ID), r))
        return nullptr;
    QList<QPair<QChar, qint64>> path{{letter, ID}};
    for (QChar k = letter; !ParentKind(k).isNull(); k = ParentKind(k)) {
        const QVariant p = c->FieldByName(u"parent_id"_qs)->GetAsVariant(r);
        if (!Locate2(c->Records(), u"tp;id"_qs, ParentKind(k), p, r))
            return nullptr;
        path.prepend({ParentKind(k), c->FieldByName(u"id"_qs)->AsInt64(r)});
    }
    PVirtualNode at = nullptr;
    for (const auto &[kind, id] : path) {
        PVirtualNode found = nullptr;
        for (PVirtualNode n = at ? vstTree->GetFirstChild(at) : vstTree->GetFirstChild(nullptr); n;
             n = vstTree->GetNextSibling(n))
            if (LetterOfTag(NodeKind(n)) == kind && NodeId(n) == id) {
                found = n;
                break;
            }
        if (!found)
            return nullptr;
        if (at)
            MakeChecksFollowParent(at);
        at = found;
    }
    return at;
}

bool TframeSelectServiceSP::GetSelectedID(TClientSelectObject ObjType, qint32 &ID, QString &Name)
{
    ID = 0;
    Name.clear();
    for (PVirtualNode n = vstTree->FocusedNode(); n; n = vstTree->NodeParent(n))
        if (NodeKind(n) == ObjType) {
            ID = qint32(NodeId(n));
            Name = NodeText(n);
            return true;
        }
    return false;
}

TframeSelectServiceSP::TNodeInfo TframeSelectServiceSP::GetCurrentNode()
{
    TNodeInfo info;
    PVirtualNode n = vstTree->FocusedNode();
    if (!n || !FProxy)
        return info;
    info.Level = FProxy->GetNodeManagerLevel(n);
    info.Record = NodeRecord(n);
    return info;
}

void TframeSelectServiceSP::Recount()
{
    int count = 0;
    if (FProxy && (Options & soMultiSelect)) {
        QList<qint64> ids;
        SaveCheckedIDs(&ids, Mode);
        count = int(ids.size());
    }
    FCheckedCount = count;
    lblCount->setText(QStringLiteral("Выделено: %1").arg(count));
}

void TframeSelectServiceSP::VisibilityPass()
{
    // The empty parents already left with the level filters; what remains is "Показать выбранные".
    ApplyShowSelectedOnly();
    vstTree->Invalidate();
}

void TframeSelectServiceSP::SetShowSelectedOnly(bool Down)
{
    if (!(Options & soMultiSelect))
        return;
    FShowSelectedOnly = Down;
    if (Down && FProxy)
        for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n))
            MakeChecksFollowParent(n);
    ApplyShowSelectedOnly();
}

void TframeSelectServiceSP::ApplyShowSelectedOnly()
{
    if (!FProxy)
        return;
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        vstTree->SetVisible(n, !FShowSelectedOnly || vstTree->CheckState(n) != csUncheckedNormal);
    vstTree->Invalidate();
}

void TframeSelectServiceSP::DateChanged(bool Reload)
{
    if (!FInitialized)
        return;
    TbuRecord focused = GetCurrentNode().Record;
    TbuRecord parentRec = nullptr;
    if (PVirtualNode n = vstTree->FocusedNode())
        parentRec = NodeRecord(vstTree->NodeParent(n));
    UpdateTree(Reload, Reload ? nullptr : focused);
    if (!GetCurrentNode().Record && parentRec && !Reload)
        FProxy->SetCurrentRecord(parentRec);
    VisibilityPass();
}

void TframeSelectServiceSP::FilterChanged(bool Reload, bool Pass)
{
    UpdateTree(Reload);
    if (Pass)
        VisibilityPass();
}

bool TframeSelectServiceSP::Hits(PVirtualNode Node) const
{
    if (NodeKind(Node) != TClientSelectObject(FSearchMode))
        return false;
    const QString text = const_cast<TframeSelectServiceSP *>(this)->NodeText(Node);
    return FByMask ? MaskMatches(FSubstr, text) : text.toUpper().contains(FSubstr.toUpper());
}

bool TframeSelectServiceSP::Search()
{
    const QString text = edSearch->text().trimmed();
    if (text.isEmpty() || FSearchMode < 0 || FSearchMode > 3 || !FProxy)
        return false;
    const bool changed = text != FSubstr || FFirstSearch;
    FSubstr = text;
    FByMask = text.contains(u'*') || text.contains(u'?');
    PVirtualNode start = changed || !FLastHit ? vstTree->GetFirst() : vstTree->GetNext(FLastHit);
    FFirstSearch = false;
    for (PVirtualNode n = start; n; n = vstTree->GetNext(n)) {
        MakeChecksFollowParent(vstTree->NodeParent(n) ? vstTree->NodeParent(n) : n);
        if (!Hits(n))
            continue;
        if (PVirtualNode p = vstTree->NodeParent(n))
            vstTree->SetExpanded(p, true);
        vstTree->ClearSelection();
        vstTree->SetFocusedNode(n);
        vstTree->SetSelected(n, true);
        vstTree->ScrollIntoView(n, true);
        if (vstTree->OnChange)
            vstTree->OnChange(n);
        FLastHit = n;
        return true;
    }
    if (Beep)
        Beep();
    return false;
}

void TframeSelectServiceSP::CheckOperation(int Op)
{
    if (!FProxy || !(Options & soMultiSelect))
        return;
    if (Op == 3) {
        FSubstr = edSearch->text().trimmed();
        FByMask = FSubstr.contains(u'*') || FSubstr.contains(u'?');
        if (FSubstr.isEmpty())
            return;
    }
    vstTree->BeginUpdate();
    FDisableCheckUpdate = true;
    // Every node of the kind takes part, made or not.
    for (PVirtualNode n = vstTree->GetFirst(); n; n = vstTree->GetNext(n)) {
        const bool kind = NodeKind(n) == (Op == 3 ? TClientSelectObject(FSearchMode) : Mode);
        if (!kind)
            continue;
        const bool checked = IsChecked(vstTree->CheckState(n));
        switch (Op) {
        case 0:
            vstTree->SetCheckState(n, csCheckedNormal);
            break;
        case 1:
            vstTree->SetCheckState(n, csUncheckedNormal);
            break;
        case 2:
            vstTree->SetCheckState(n, checked ? csUncheckedNormal : csCheckedNormal);
            break;
        case 3:
            if (Hits(n))
                vstTree->SetCheckState(n, csCheckedNormal);
            break;
        default:
            break;
        }
    }
    FDisableCheckUpdate = false;
    vstTree->EndUpdate();
    Recount();
    ApplyShowSelectedOnly();
}

// ======================================================================== the service picker

TfrmSelectServices::TfrmSelectServices(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectServices"));
    setWindowTitle(u"Выбор услуг"_qs);
    SetSizeable(true);
    frameSelectServiceSP1 = new TframeSelectServiceSP(ClientArea());
    frameSelectServiceSP1->setObjectName(u"frameSelectServiceSP1"_qs);
    frameSelectServiceSP1->setMinimumWidth(640);
    ClientArea()->layout()->addWidget(frameSelectServiceSP1);
    btOK->setDefault(false);
    btOK->setAutoDefault(false);
    resize(640, 575);
}

TfrmSelectServices::~TfrmSelectServices()
{
    frameSelectServiceSP1->Deactivate();
}

void TfrmSelectServices::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        TWaitCursorGuard restore;
        TframeSelectServiceSP *f = frameSelectServiceSP1;
        f->Mode = _Mode;
        f->Options = _Options;
        f->ServiceClasses = _ServiceClasses;
        f->AccountingTypes = _AccountingTypes;
        f->CheckSrvGroupParam = _CheckSrvGroupParam;
        f->ClientGroupID = _ClientGroupID;
        f->ClientID = _ClientId;
        f->ContractID = _ContractId;
        f->StrictClientGroupId = _StrictClientGroupId;
        f->Activate();
        if (_SelectedIDs)
            f->RestoreCheckedIDs(_SelectedIDs, _Mode);
    });
}

void TfrmSelectServices::btOKClick()
{
    if (_SelectedIDs)
        frameSelectServiceSP1->SaveCheckedIDs(_SelectedIDs, _Mode);
    TfrmTNTDialog::btOKClick();
}

// ======================================================================== the group picker

TfrmSelectSrvGroupSP::TfrmSelectSrvGroupSP(QWidget *AOwner) : TfrmTNTDialog(AOwner)
{
    setObjectName(QStringLiteral("frmSelectSrvGroupSP"));
    setWindowTitle(u"Выбор группы услуг"_qs);
    SetSizeable(true);
    frameSelectServiceSP1 = new TframeSelectServiceSP(ClientArea());
    frameSelectServiceSP1->setObjectName(u"frameSelectServiceSP1"_qs);
    ClientArea()->layout()->addWidget(frameSelectServiceSP1);
    btOK->setDefault(false);
    btOK->setAutoDefault(false);
    frameSelectServiceSP1->vstTree->installEventFilter(this);
    resize(640, 575);
}

bool TfrmSelectSrvGroupSP::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == frameSelectServiceSP1->vstTree && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            btOK->click();
            return true;
        }
    }
    return TfrmTNTDialog::eventFilter(Watched, Event);
}

TfrmSelectSrvGroupSP::~TfrmSelectSrvGroupSP()
{
    frameSelectServiceSP1->Deactivate();
}

void TfrmSelectSrvGroupSP::showEvent(QShowEvent *Event)
{
    TfrmTNTDialog::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    GuardedCall([this] {
        TWaitCursorGuard restore;
        TframeSelectServiceSP *f = frameSelectServiceSP1;
        f->Mode = Mode;
        f->ServiceClasses = ServiceClasses;
        f->AccountingTypes = AccountingTypes;
        f->ClientGroupID = ClientGroupID;
        f->StrictClientGroupId = StrictClientGroupId;
        f->Activate();
        if (Mode == smContract)
            setWindowTitle(u"Выбор договора"_qs);
        QList<qint64> one;
        if (SrvGroupID > 0) {
            one << SrvGroupID;
            f->RestoreCheckedIDs(&one, smSrvGroup);
        } else if (ContractID > 0) {
            one << ContractID;
            f->RestoreCheckedIDs(&one, smContract);
        } else if (ClientID > 0) {
            one << ClientID;
            f->RestoreCheckedIDs(&one, smClient);
        }
    });
}

void TfrmSelectSrvGroupSP::btOKClick()
{
    TframeSelectServiceSP *f = frameSelectServiceSP1;
    f->GetSelectedID(smSrvGroup, SrvGroupID, SrvGroupName);
    f->GetSelectedID(smContract, ContractID, ContractName);
    if (!f->GetSelectedID(smClient, ClientID, ClientName)) {
        GuardedCall([] { throw EbvxException(u"Не могу определить клиента"_qs); });
        return;
    }
    TfrmTNTDialog::btOKClick();
}
