// The selection tree of the client hierarchy: its widgets, levels and loading (see the header).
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
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kList = QStringLiteral("cs_list_temp");
// The letters of the "tp" column, one per kind of row. The constructor makes one filter for each,
// and BuildLevels looks its filters up by the same letters, so a new tree level needs its letter
// here too.
const QChar kKinds[] = {u'C', u'D', u'G', u'S', u'A'};

// Null when there is no current database or it has no such container, so callers test the result
// before they use it as a source of rows.
TbuDataContainer *DMContainer(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(Name) : nullptr;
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

} // namespace

// ======================================================================== the frame

TframeSelectServiceSP::TframeSelectServiceSP(QWidget *AOwner) : QWidget(AOwner)
{
    // The name is also part of the settings key that Section builds; changing it would lose the
    // users' stored filters.
    setObjectName(QStringLiteral("frameSelectServiceSP"));
    Beep = [] { QApplication::beep(); };
    TbuDataContainer *src = DMContainer(kList);
    if (!src)
        throw EbvxException(u"Нет описания списка объектов выбора (cs_list_temp)"_qs);
    // Three clones of one description: the query in UpdateTree fills FContainerSelected, while the
    // level filters and the tree read FContainerFiltered. The suffixes keep the clones' names
    // apart.
    FContainerSelected = src->CreateClone(QString(), u"_selected"_qs, ccoIndexes, QString());
    FContainer = src->CreateClone(QString(), u"_all"_qs, ccoIndexes, QString());
    FContainer->SetOptions(FContainer->Options() | tfuLocal);
    // Held as a raw pointer because SetContainer may put another container here; the destructor
    // deletes it only when FreeContainer is set.
    FContainerFiltered = src->CreateClone(QString(), u"_filtered"_qs, ccoIndexes, QString()).release();
    FContainerFiltered->SetOptions(FContainerFiltered->Options() | tfuLocal);
    // Dictionaries the tree looks things up in while it paints, such as the colours of client
    // types and states. One that the database does not describe is skipped, and the rows then keep
    // their usual colour.
    for (const char *name : {"client_state_types", "company_info", "client_types"})
        if (TbuDataContainer *c = DMContainer(QString::fromLatin1(name)))
            c->SQLCheckUp(true, false);
    for (QChar kind : kKinds) {
        auto f = std::make_unique<TbuCustomRecordsFilter>(FContainerFiltered, false);
        // The letter is captured by value, so each filter keeps its own kind after the loop has
        // moved on. RowAccepted decides for every level, with the kind as its second argument.
        f->SetOnAccept([this, kind](TbuRecord R, bool &Accept) { Accept = RowAccepted(R, kind); });
        FFilters[kind] = std::move(f);
    }
    BuildUi();
}

TframeSelectServiceSP::~TframeSelectServiceSP()
{
    // The order matters: the node managers inside the proxy hold plain pointers to the filters,
    // and the filters were built over FContainerFiltered. Each is released before what it points
    // to.
    FProxy.reset();
    FFilters.clear();
    if (FreeContainer)
        delete FContainerFiltered;
}

void TframeSelectServiceSP::SetContainer(TbuDataContainer *V)
{
    FContainerFiltered = V;
}

// The settings key is the name of the nearest enclosing window plus the frame's own, so each host
// dialog keeps its own filters. In a window named "frmX" it is "frmX\frameSelectServiceSP"; with
// no window, or an unnamed one, the frame's name alone.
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

// Makes the widgets first and connects the filter signals last. Filling a combo box moves its
// index from -1 to 0 and setting a date changes it, and neither may start a filter pass on a tree
// that has no levels yet.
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
        // Auto-exclusive buttons form a group with the siblings of the same parent, so the two
        // name buttons get a panel of their own.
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
            // The special text is shown in place of the minimum date, so 01.01.1900 serves as "no
            // date" and looks blank. It is a space because an empty string would switch the
            // feature off. BuildSelect, ReadSettings and DoDeactivate rely on the same convention.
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
        // The position in this list becomes FSearchMode, from 0 for the client to 3 for the
        // service, so the order is part of the contract with the search. DoActivate starts at 0
        // and repeats the first caption.
        const QStringList kinds{u"По клиенту"_qs, u"По договору"_qs, u"По группе услуг"_qs, u"По услуге"_qs};
        for (int i = 0; i < kinds.size(); ++i) {
            QAction *a = pmSearchMode->addAction(kinds[i]);
            // The caption is copied into the lambda, as the list is gone by the time the menu is
            // used.
            connect(a, &QAction::triggered, this, [this, i, text = kinds[i]] {
                FSearchMode = i;
                btSearchMode->setText(text);
            });
        }
        btSearchMode->setMenu(pmSearchMode);
        edSearch = Make<QLineEdit>(search, "edSearch");
        edSearch->setPlaceholderText(u"Поиск (Enter)"_qs);
        // Lets eventFilter take Enter before it travels on to the host dialog and presses its
        // default button.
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
        // CheckOperation gets the position in this list, 0 to 3, so items may not be reordered
        // without changing it as well.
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
            // The "( все )" line gives an empty value, kept as 0 for "no company". The id is
            // stored even before activation has finished; only the filter pass waits.
            const QVariant v = FprCompanyInfos->AsVariant();
            FCompanyInfoID = v.isValid() && !v.isNull() ? v.toLongLong() : 0;
            if (FInitialized)
                FilterChanged(false, FActiveServicesOnly);
        });
    });
    // The mode takes part in the query through the condition BuildSelect asks for, so a change
    // shows only once the list is selected again.
    connect(cbNotificationsLink, &QComboBox::currentIndexChanged, this, [this](int I) {
        GuardedCall([this, I] {
            FNotificationsLinkMode = I;
            if (FInitialized)
                FilterChanged(true, true);
        });
    });
    // Type and state are read from their boxes by BuildArguments when the list is built in the
    // database; nothing is kept in a field here, unlike the company.
    for (QComboBox *c : {cbType, cbState})
        connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
            GuardedCall([this] {
                if (FInitialized)
                    FilterChanged(true, true);
            });
        });
    connect(sbActiveServices, &QToolButton::toggled, this, [this](bool On) {
        GuardedCall([this, On] {
            // Stored before the call, so that DateChanged already works with the new state of the
            // button.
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
                // Two dates may change here, and each would start its own DateChanged. They are
                // blocked, and the single call after the block covers both. Unticking the box
                // brings no earlier period back: the editors are enabled with the work date as the
                // start and no end.
                const QSignalBlocker a(edDateFrom), b(edDateTo);
                edDateTo->setDate(edDateTo->minimumDate());
                if (DM)
                    edDateFrom->setDate(DateTimeToQDateTime(DM->WorkDate()).date());
            }
            DateChanged(true);
        });
    });
    // One click toggles both buttons, so this runs twice; that does no harm, as the mode is read
    // from sbFullName and not from the signal's argument. A repaint is enough, because the short
    // and the full name are both columns of the loaded row.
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
            // ReadSettings sets the box before there is a tree, so there are no checks to exchange
            // and only the flag is taken over.
            if (!FInitialized) {
                FForeignClientOnly = foreign;
                return;
            }
            // Each client base has its own slot of checks, 0 for the first item and 1 for the
            // second. Going from 0 to 1 saves the checks into slot 0, rebuilds the tree and
            // applies slot 1. The flag must flip between the saving and the rebuilding, or the
            // checks would land in the wrong slot.
            SaveCheckedIDs(&FSavedIds[FForeignClientOnly ? 1 : 0], Mode);
            FForeignClientOnly = foreign;
            // The list is not read from the database again, as both kinds of client are told apart
            // when the loaded rows are filtered; the current record is passed on so that the
            // cursor can return to it.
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

// The host drives the frame through these messages. 1 means the message was handled, 0 that it is
// unknown here.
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
        // Makes the next UpdateTree neither save nor restore checks, so a reload starts with a
        // clean selection. UpdateTree resets the flag itself when it ends.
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

// Runs its work once; later calls return at once. The order counts: the combo proxies come before
// BuildArguments reads them, BuildLevels before UpdateTree, which does nothing without the proxy,
// and FInitialized goes up near the end, so that signals sent on the way start no filter pass.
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
    // With StrictClientGroupId set the caption for "all groups" is passed empty.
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
    // The type box serves two modes with different dictionaries and keys: contract_type_id for
    // contracts, account_type for accounts. In the other modes FprType and FprState stay null, and
    // BuildArguments then sends empty values.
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
    // Must precede UpdateTree, which fills the proxy made here. The settings are read in between
    // so that the first list already uses the stored period.
    BuildLevels();
    ReadSettings();
    UpdateTree(true);
    if (ClientGroupID > 0)
        FprGroups->SetClientGroupId(ClientGroupID);
    for (TComboBoxProxy *p : {FprCompanyInfos.get(), FprType.get(), FprState.get()})
        if (p) {
            // An empty value selects "( все )". The signals are blocked so that putting the boxes
            // back is not taken for the user's choice.
            const QSignalBlocker b(p->ComboBox());
            p->SetAsVariant(QVariant());
        }
    if (FActiveServicesOnly || FClientSelectMode != csmDefault)
        VisibilityPass();
    // The modes are ordered: client, contract, service group and service come up to smService, the
    // account modes after it. The period and the active button belong to the first four only.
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
    // A group fixed by the host is applied only now, since FilterChanged needs the loaded tree and
    // the members of the group.
    if (ClientGroupID > 0) {
        FFilterGroupID = ClientGroupID;
        LoadGroupMembers();
        FilterChanged(false, FActiveServicesOnly);
    }
}

// Called before FInitialized is set. Without a configuration the defaults of BuildUi stay. The
// keys and value forms must match those DoDeactivate writes.
void TframeSelectServiceSP::ReadSettings()
{
    TGlobalConfig *cfg = GlobalConfig();
    if (!cfg)
        return;
    const QString s = Section();
    const bool foreign = cfg->ReadBoolean(s, u"zqv_clients_only"_qs, false);
    cmbApp->setCurrentIndex(foreign ? 1 : 0);
    // Set here as well because the box sends no signal when the stored choice equals the index it
    // already has.
    FForeignClientOnly = foreign;
    FActiveServicesOnly = cfg->ReadBoolean(s, u"active_services_only"_qs, false);
    {
        // The toggled handler would call DateChanged before the period below has been read.
        const QSignalBlocker b(sbActiveServices);
        sbActiveServices->setChecked(FActiveServicesOnly);
    }
    (cfg->ReadInteger(s, u"full_name"_qs, 0) == 1 ? sbFullName : sbShortName)->setChecked(true);
    chbFlushSelection->setChecked(cfg->ReadBoolean(s, u"chbFlushSelection"_qs, true));
    const int func = cfg->ReadInteger(s, u"cbFuncName"_qs, 0);
    // A stored index outside the present items, say 5 with two functions, falls back to 0 instead
    // of leaving the box without a choice.
    cbFuncName->setCurrentIndex(func >= 0 && func < cbFuncName->count() ? func : 0);
    {
        const QSignalBlocker a(edDateFrom), b(edDateTo);
        // A missing or unreadable date parses to an invalid QDate and becomes the minimum date,
        // that is, "no date".
        const QDate from = QDate::fromString(cfg->ReadString(s, u"period_from"_qs, QString()), Qt::ISODate);
        const QDate to = QDate::fromString(cfg->ReadString(s, u"period_to"_qs, QString()), Qt::ISODate);
        edDateFrom->setDate(from.isValid() ? from : edDateFrom->minimumDate());
        edDateTo->setDate(to.isValid() ? to : edDateTo->minimumDate());
    }
    {
        // With the signal blocked its handler does not run, so the lines below repeat its work:
        // they lock the editors and put the work date in place of the stored period.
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
    // The blocker lives to the end of the method and so covers the next line.
    const QSignalBlocker g(cbGroupFilter);
    cbGroupFilter->setCurrentIndex(groupFilter >= 0 && groupFilter < 3 ? groupFilter : 0);
}

// Stores the filters for the next activation under this window's section. The checks themselves
// are not stored.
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
    // A blank date is written as an empty string, others in ISO form: 5 March 2024 becomes
    // "2024-03-05", which does not depend on the display format.
    auto date = [](QDateEdit *E) { return E->date() == E->minimumDate() ? QString() : E->date().toString(Qt::ISODate); };
    cfg->WriteString(s, u"period_from"_qs, date(edDateFrom));
    cfg->WriteString(s, u"period_to"_qs, date(edDateTo));
    cfg->WriteBoolean(s, u"chbCurrentDate"_qs, chbCurrentDate->isChecked());
    cfg->WriteInteger(s, u"cbGroupFilter"_qs, cbGroupFilter->currentIndex());
}

// Any group id of 0 or less means no group filter and leaves the member list empty. FFilterGroupID
// therefore has to be set before the call.
void TframeSelectServiceSP::LoadGroupMembers()
{
    FGroupMembers.clear();
    if (FFilterGroupID <= 0)
        return;
    FGroupMembers = TServiceChoiceRoutines::GroupMembers(CurrentDBConnection(), FFilterGroupID);
}

// Builds the chain of levels that Mode calls for. For smService it is client, contract, group,
// service; smContract stops after the second; the account modes hang the accounts straight under
// the client.
void TframeSelectServiceSP::BuildLevels()
{
    const bool accounts = Mode > smService;
    const bool multi = Options & soMultiSelect;
    // All levels read the same container, each through the filter of its letter. Rows below the
    // top are joined to their parent by parent_id = id; the top level has no parent field. The tag
    // is what NodeKind later returns.
    auto level = [&](QChar Kind, int Tag, bool Top, const QString &Names) {
        auto m = std::make_unique<TbuSimpleContainerNode>(vstTree, FFilters[Kind].get(), u"id"_qs,
                                                          Top ? QString() : u"parent_id"_qs, QString(), Names, u"name"_qs);
        m->SetTag(Tag);
        m->SetCheckChildren(true);
        // Check boxes exist only under soMultiSelect; the third state lets a parent show that part
        // of its children is checked.
        if (multi)
            m->SetCheckType(ctTriStateCheckBox);
        return m;
    };
    auto clients = level(u'C', smClient, true, u"name"_qs);
    clients->SetBandColor(quint32(clInfoBk));
    clients->SetSpanColumns(true);
    if (accounts) {
        // The account level carries Mode itself as its tag, so in the account modes, too, the
        // lowest level is the one whose kind equals Mode.
        clients->SetChilds(level(u'A', Mode, false, u"name;currency"_qs));
    } else if (Mode >= smContract) {
        auto contracts = level(u'D', smContract, false, u"name"_qs);
        contracts->SetSpanColumns(true);
        if (Mode >= smSrvGroup) {
            auto groups = level(u'G', smSrvGroup, false, u"name"_qs);
            groups->SetSpanColumns(true);
            if (Mode >= smService)
                groups->SetChilds(level(u'S', smService, false, u"name;currency"_qs));
            // A level is handed over complete: its own children are attached first, because after
            // the move the local pointer is empty.
            contracts->SetChilds(std::move(groups));
        }
        clients->SetChilds(std::move(contracts));
    }
    TbuNodeManager *clientLevel = clients.get();
    // Client lines take their text from NodeText, which knows the short and full forms. Column -1
    // stands for a tree without columns and counts as the first; the currency column stays blank.
    clientLevel->OnGetText = [this](TVirtualStringTree *, PVirtualNode Node, TColumnIndex Column, TVSTTextType,
                                    QString &CellText) { CellText = Column <= 0 ? NodeText(Node) : QString(); };
    FProxy = std::make_unique<TbuTreeProxy>(vstTree, std::move(clients));
    // Only services and accounts have a currency. For the other modes the second column and the
    // header are hidden and the first column takes the whole width.
    const bool twoColumns = Mode == smService || accounts;
    vstTree->Header().Columns()[1].SetVisible(twoColumns);
    TVTHeaderOptions h = vstTree->Header().Options();
    vstTree->Header().SetOptions(twoColumns ? h | hoVisible : h & ~TVTHeaderOptions(hoVisible));
    if (!twoColumns)
        vstTree->Header().SetAutoSizeIndex(0);
    // Children made later under a checked node take its check.
    vstTree->OnExpanded = [this](PVirtualNode Node) { GuardedCall([this, Node] { MakeChecksFollowParent(Node); }); };
    // UpdateTree raises FDisableCheckUpdate while it restores checks and counts once at the end,
    // instead of once per node.
    vstTree->OnChecked = [this](PVirtualNode) {
        if (!FDisableCheckUpdate)
            Recount();
    };
    vstTree->OnPaintText = [this](QPainter &Canvas, PVirtualNode Node, TColumnIndex, TVSTTextType) {
        // The focused line keeps the colour that the tree gives it, so the text stays readable on
        // the selection.
        if (Node == vstTree->FocusedNode())
            return;
        TbuRecord r = NodeRecord(Node);
        if (!r)
            return;
        TbuDataContainer *c = FContainerFiltered;
        const QChar kind = c->FieldByName(u"tp"_qs)->AsChar(r);
        TbuField *active = c->FieldByName(u"is_active"_qs);
        // An empty is_active counts as 0, so a contract, group or service without a value is drawn
        // grey, just like one with 0. Accounts and clients are not greyed.
        const qint64 isActive = active->IsNull(r) ? 0 : active->AsInt64(r);
        if ((kind == u'D' || kind == u'G' || kind == u'S') && isActive <= 0) {
            Canvas.setPen(QColor(Qt::gray));
            return;
        }
        if (kind != u'C')
            return;
        // The colour of the client's type wins over that of its state: the state is looked at only
        // if the type is empty, unknown or has no colour of its own.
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

// The full name applies to clients alone; lower levels show "name" in either mode. An empty field
// or a node without a record gives an empty text.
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

// Without a manager the result is -1, which equals none of the kinds, so callers can compare it
// without testing the node first.
TClientSelectObject TframeSelectServiceSP::NodeKind(PVirtualNode Node) const
{
    TbuNodeManager *m = FProxy && Node ? FProxy->GetNodeManager(Node) : nullptr;
    return m ? TClientSelectObject(m->Tag()) : TClientSelectObject(-1);
}

// 0 for a node without a record; the id is unique only together with the node's kind.
qint64 TframeSelectServiceSP::NodeId(PVirtualNode Node) const
{
    TbuRecord r = NodeRecord(Node);
    return r ? FContainerFiltered->FieldByName(u"id"_qs)->AsInt64(r) : 0;
}

// The values are passed by position to BuildList, so their order and number must stay as they are.
// An empty QVariant stands for "no restriction" in type, state and service group type.
QVariantList TframeSelectServiceSP::BuildArguments() const
{
    // A leading "~" turns the parameter test round: "~ABC" is sent as "ABC" with the flag 1, plain
    // "ABC" as "ABC" with 0.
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
    // The database side numbers the modes from 1, the enumeration here from one less.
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

// Fills Binds along with the returned text; the two belong together, and UpdateTree binds the
// values by name before it runs the query.
QString TframeSelectServiceSP::BuildSelect(QVariantMap &Binds) const
{
    // The period: "текущая" is the work date with no end whatever the editors show.
    const bool current = chbCurrentDate->isChecked();
    auto dateOf = [](QDateEdit *E) {
        return E->date() == E->minimumDate() ? QVariant() : QVariant(QDateTime(E->date(), QTime(0, 0)));
    };
    TServiceChoiceQuery q;
    q.Mode = Mode;
    // Without the data module the system clock stands in for the work date.
    q.DateFrom = current ? QVariant(DM ? DateTimeToQDateTime(DM->WorkDate()) : QDateTime::currentDateTime())
                         : dateOf(edDateFrom);
    q.DateTo = current ? QVariant() : dateOf(edDateTo);
    q.ClientId = ClientID;
    q.ContractId = ContractID;
    q.ContractCondition = ContractCondition;
    q.Currency = Currency;
    q.NotAccountId = NotAccountId;
    // The host supplies this condition. With mode 0, "(не учитывать)", or without a supplier the
    // query gets no extra test.
    if (FNotificationsLinkMode != 0 && NotificationLinkCondition)
        q.ObjectCondition = NotificationLinkCondition(Mode, FNotificationsLinkMode);
    return TServiceChoiceRoutines::Select(DMContainer(kList), q, Binds);
}

// With Reselect the list is built and read from the database again; without it the rows already
// loaded are filtered anew. In both cases the nodes are made afresh, so checks survive only by
// being saved as ids and restored, and SelectRecord is made current at the end.
void TframeSelectServiceSP::UpdateTree(bool Reselect, TbuRecord SelectRecord)
{
    if (!FProxy)
        return;
    TWaitCursorGuard wait;
    vstTree->BeginUpdate();
    FDisableCheckUpdate = true;
    // Restores the flags and the painting on every way out, including an exception from the
    // database, which would otherwise leave the tree frozen.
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
    // Walks the nodes that exist already and creates no new ones. A partly checked client counts
    // as well, since anything but unchecked passes.
    for (PVirtualNode n = vstTree->GetFirstNoInit(); n; n = vstTree->GetNextNoInit(n))
        if (NodeKind(n) == smClient && vstTree->CheckState(n) != csUncheckedNormal)
            FCheckedClients.insert(NodeId(n));
    if (Reselect) {
        TbuDBConnection *db = CurrentDBConnection();
        // No commit first: inside a card the list is one more statement of the card's work.
        const bool wasOpen = db->InTransaction() || db->InWriteTransaction();
        // The build step has to come first: it prepares the session's list that the statement from
        // BuildSelect then reads.
        TServiceChoiceRoutines::BuildList(db, BuildArguments());
        QVariantMap binds;
        const QString sql = BuildSelect(binds);
        TbuBindVariables *vars = FContainerSelected->BindVariables();
        vars->Clear();
        for (auto it = binds.cbegin(); it != binds.cend(); ++it) {
            const QVariant &value = it.value();
            // An empty value has no type of its own, so the name decides: an open end under a
            // "date_" name is bound as an empty date. Without that test it would fall through to
            // the integer type.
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
    // It pointed into the old tree, whose nodes were freed by ClearTree.
    FLastHit = nullptr;
    // The checks return only if the user turned off their reset on a filter change, and not after
    // a reload. Without this step the new nodes simply start unchecked.
    if (!chbFlushSelection->isChecked() && !FReconnect)
        RestoreCheckedIDs(&saved, Mode);
    Recount();
    // Has to wait until InitTree has made the nodes, as the record is looked for in the new tree.
    if (SelectRecord)
        FProxy->SetCurrentRecord(SelectRecord);
}
