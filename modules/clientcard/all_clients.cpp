// The all-clients list and the client choosers (see the header).
#include "clientcard/all_clients.h"

#include "shell/client_choosers.h"

#include "clientcard/client_card.h"
#include "clientcard/client_group_combo.h"
#include "clientcard/data/client_search.h"
#include "clientcard/contracts_list_routines.h"
#include "clientcard/data/all_clients_routines.h"
#include "clientcard/data/report_lookups.h"
#include "clientcard/search_entity_editors.h"
#include "shell/main_form_requests.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "parameters/extra_columns.h"
#include "session/permissions.h"
#include "session/read_route.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/data_form.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shows the clients in a filtered, searchable list and offers the same frame as a dialog for
// choosing one or several of them. The filter widgets are gathered by CurrentFilter, turned into a
// condition with bind variables, and DoRefresh runs it into a clone of the clients container.
// DoInit has to prepare that clone and fill the combos before DoLoadState can restore the saved
// choices. FSelectFirst, FListedIDs and FReloadingListed steer single refreshes and are reset
// afterwards, while FLoadingState keeps restored filters from starting searches. The functions at
// the end wrap the frame for other modules and install themselves as the shared choosers.
const int kMaxHistory = 100;
// The entry for no restriction stands at index 0 of the combos filled here, and GetFilterID relies
// on that position.
const QString kAll = QStringLiteral(" ( все )");
const QString kSearchLabel = QStringLiteral(" Строка поиска: ");
// The frame's own "search now" request (the form library's WM_USER + 1).
const QEvent::Type kSearchEvent = QEvent::Type(QEvent::User + 1);

// Gives null both without a current database and for an unknown name, so callers test one pointer
// for either case.
TbuDataContainer *Named(const QString &Name)
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->FindContainer(Name) : nullptr;
}

// The table of a container when it exists in the connected schema, else the fallback's.
QString TableOf(const QString &Preferred, const QString &Fallback)
{
    // A usable preferred container gives its RefName; if that is empty or "*", its own name serves
    // as the table name. With a clients_tbl container that has no RefName the result is
    // "clients_tbl".
    TbuDataContainer *c = Named(Preferred);
    if (c && !c->IsIgnored() && !c->RefName().isEmpty() && c->RefName() != u"*"_qs)
        return c->RefName();
    if (c && !c->IsIgnored())
        return Preferred;
    // Reached when the preferred container is absent or ignored. Even without a fallback container
    // the fallback name comes back, so the condition builder gets a table name in either case.
    TbuDataContainer *f = Named(Fallback);
    return f && !f->RefName().isEmpty() && f->RefName() != u"*"_qs ? f->RefName() : Fallback;
}

// Turns Enter, on the main keys or the keypad, into a call of the given function. The object
// belongs to the Parent passed in and is deleted with it.
class TEnterFilter : public QObject
{
public:
    TEnterFilter(QObject *Parent, std::function<void()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(E)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                GuardedCall(FOnEnter);
                // Returning true ends the key press here, so it does not travel on to the edit
                // field or to a dialog whose default button would react to Enter.
                return true;
            }
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    std::function<void()> FOnEnter;
};

// Sets the minimum width to the widest item text plus 36 pixels, but at least 48. A widest text of
// 100 gives 136; one of 5 gives 41 and is raised to 48, as is an empty combo.
void FitComboToItems(QComboBox *C)
{
    const QFontMetrics fm(C->font());
    int w = 0;
    for (int i = 0; i < C->count(); ++i)
        w = std::max(w, fm.horizontalAdvance(C->itemText(i)));
    const int halfInch = 48;
    C->setMinimumWidth(std::max(halfInch, w + 36));
}

} // namespace

// ---------------------------------------------------------------- the frame

TframeClients::TframeClients(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameClients"));
    SetImageIndex(223);
    BuildUi();
}

TframeClients::~TframeClients() = default;

// Runs from the constructor, before DoInit has set up the container. It therefore makes only
// actions and widgets; the combos stay empty until FillFilterCombos, and handlers that need data
// test DataLoaded or a null pointer first.
void TframeClients::BuildUi()
{
    // Creates an action owned by the frame, stores it in the given member and also in FActions, so
    // that new actions made through it are listed there too.
    auto act = [this](TbvxAction *&A, const char *Name, const QString &Caption) {
        A = new TbvxAction(QString::fromLatin1(Name), Caption, this);
        A->SetCategory(QStringLiteral("Clients"));
        FActions.push_back(A);
    };
    act(acGoToClient, "acGoToClient", u"Перейти к клиенту"_qs);
    acGoToClient->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return));
    acGoToClient->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acGoToClientExecute(); }); };
    // Visibility follows the mode set by SetCanGoToClient, while enabling also needs a current
    // row.
    acGoToClient->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(FCanGoToClient);
        A->setEnabled(FCanGoToClient && CurrentRecord());
    };
    act(acFind, "acFind", u"Найти"_qs);
    // The button stays enabled, but a search before the first load does nothing. Enter in the
    // search field obeys the same test.
    acFind->OnExecute = [this](TbvxAction *) { GuardedCall([this] { if (DataLoaded()) Refresh(); }); };
    acFind->OnUpdate = [](TbvxAction *A) { A->setEnabled(true); };
    act(acAutoSearch, "acAutoSearch", u"Авто поиск"_qs);
    acAutoSearch->setToolTip(u"Искать сразу при смене фильтров (группа, тип...)"_qs);
    act(acDontClearResults, "acDontClearResults", u"Не очищать результат"_qs);
    acDontClearResults->setToolTip(u"Не очищать результат"_qs);
    act(acShowHierarchy, "acShowHierarchy", u"Иерархия"_qs);
    for (TbvxAction *a : {acAutoSearch, acDontClearResults, acShowHierarchy}) {
        a->setCheckable(true);
        a->SetAutoCheck(true);
        // The first two toggles have no OnExecute; their state is read when it is needed. Without
        // this call an action lacking a handler would be disabled.
        a->SetDisableIfNoHandler(false);
    }
    acShowHierarchy->OnExecute = [this](TbvxAction *) { GuardedCall([this] { ApplyHierarchy(); }); };
    // The tree needs the parent key, so the toggle is offered only when prev_client_id exists and
    // is not ignored. ApplyHierarchy repeats the test, because the tick may be restored from the
    // settings where the field is missing.
    acShowHierarchy->OnUpdate = [this](TbvxAction *A) {
        TbuDataContainer *c = Container();
        TbuField *f = c ? c->FindField(u"prev_client_id"_qs) : nullptr;
        const bool on = f && !f->IsIgnored();
        A->setVisible(on);
        A->setEnabled(on);
    };
    act(acClearSearchString, "acClearSearchString", u"Очистить"_qs);
    acClearSearchString->setToolTip(u"Очистить строку поиска"_qs);
    // Empties only the edit field; the history and the listed rows stay, and no search is started.
    acClearSearchString->OnExecute = [this](TbvxAction *) { cmbSearchString->setEditText(QString()); };
    // The extra-columns helper made at init gives it its caption and shows it when there is
    // something to choose.
    act(acAddColumns, "acAddColumns", u"Дополнительные столбцы..."_qs);
    acAddColumns->setToolTip(u"Добавить столбцы параметров и классификаторов"_qs);
    acAddColumns->setVisible(false);
    acAddColumns->setEnabled(false);
    // The current client goes to the archive with what depends on it; archived clients come
    // back from the list of operations. Offered where the group operations are plugged in.
    act(acRestore, "acRestore", u"Восстановить"_qs);
    act(acArchive, "acArchive", u"Архивировать"_qs);
    acArchive->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            TbuRecord r = CurrentRecord();
            // The current row alone is passed on, as a list of one id and one name. The list is
            // read again only when Archive reports that something was done.
            if (r && TArchiveRoutines::Archive(this, u"clients"_qs, u"client_id"_qs,
                                               TArchiveRoutines::Ids(Container(), {r}, u"client_id"_qs), u"клиентов"_qs,
                                               TArchiveRoutines::Names(Container(), {r}, u"name"_qs)))
                Refresh();
        });
    };
    acArchive->OnUpdate = [this](TbvxAction *A) {
        A->setVisible(TArchiveRoutines::ArchiveOffered());
        // DataLoaded comes first in the condition, so the container and the current record are not
        // asked for before there is data.
        A->setEnabled(DataLoaded() && TArchiveRoutines::AllowArchive(u"clients"_qs, TArchiveRoutines::Ids(Container(),
                                                                     {CurrentRecord()}, u"client_id"_qs)));
    };
    acRestore->OnExecute = [this](TbvxAction *) {
        GuardedCall([this] {
            // Restoring does not depend on the current row, and the list may not be loaded yet; in
            // that case there is nothing to read again.
            if (TArchiveRoutines::Restore(this, u"clients"_qs) && DataLoaded())
                Refresh();
        });
    };
    acRestore->OnUpdate = [](TbvxAction *A) {
        A->setVisible(TArchiveRoutines::RestoreOffered());
        A->setEnabled(TArchiveRoutines::AllowRestore());
    };
    // Both update handlers are run once by hand so that the actions have the right visibility
    // before they go into the menus below.
    for (TbvxAction *a : {acRestore, acArchive})
        a->OnUpdate(a);

    auto *v = qobject_cast<QVBoxLayout *>(layout());
    auto bar = [this](const char *Name) {
        auto *t = new QToolBar(this);
        t->setObjectName(QString::fromLatin1(Name));
        t->setMovable(false);
        t->setFloatable(false);
        t->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return t;
    };
    tbData2 = bar("tbData2");
    tbData2->addAction(acGoToClient);
    tbData2->addSeparator();
    {
        auto *m = new QMenu(this);
        m->addAction(acNew);
        m->addAction(acRestore);
        auto *b = new QToolButton(tbData2);
        b->setDefaultAction(acNew);
        b->setMenu(m);
        // With this mode a click on the button runs its default action and only the arrow opens
        // the menu, so creating stays one click away with restoring behind it.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        tbData2->addWidget(b);
    }
    tbData2->addAction(acEdit);
    {
        auto *m = new QMenu(this);
        m->addAction(acDelete);
        m->addAction(acArchive);
        auto *b = new QToolButton(tbData2);
        b->setDefaultAction(acDelete);
        b->setMenu(m);
        b->setPopupMode(QToolButton::MenuButtonPopup);
        tbData2->addWidget(b);
    }
    tbData2->addSeparator();
    tbData2->addAction(acRefresh);
    tbData2->addSeparator();
    tbData2->addAction(acAddColumns);

    tbClientsFilter = bar("tbClientsFilter");
    tbClientsFilter->addAction(acAutoSearch);
    auto combo = [this](QToolBar *T, const char *Name) {
        auto *c = new QComboBox(T);
        c->setObjectName(QString::fromLatin1(Name));
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    auto label = [](QToolBar *T, const QString &Text, const char *Name = nullptr) {
        auto *l = new QLabel(Text, T);
        if (Name)
            l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    lblClientGroup = label(tbClientsFilter, u"Группа клиентов:"_qs, "lblClientGroup");
    cmbClientGroup = combo(tbClientsFilter, "cmbClientGroup");
    // addWidget returns the action that carries the widget in the toolbar. DoInit hides the label
    // and the combo through these actions.
    tbClientsFilter->addWidget(lblClientGroup)->setObjectName(u"tbiClientGroupLabel"_qs);
    tbClientsFilter->addWidget(cmbClientGroup)->setObjectName(u"tbiClientGroup"_qs);
    auto *lblForm = label(tbClientsFilter, u" Форма:"_qs, "lblClientForm");
    lblForm->setToolTip(u"Правовая форма"_qs);
    tbClientsFilter->addWidget(lblForm);
    cmbClientForm = combo(tbClientsFilter, "cmbClientForm");
    tbClientsFilter->addWidget(cmbClientForm);
    tbClientsFilter->addWidget(label(tbClientsFilter, u" Тип клиента:"_qs, "lblClientType"));
    cmbClientType = combo(tbClientsFilter, "cmbClientType");
    tbClientsFilter->addWidget(cmbClientType);
    tbClientsFilter->addWidget(label(tbClientsFilter, u" Состояние:"_qs, "lblClientState"));
    cmbClientState = combo(tbClientsFilter, "cmbClientState");
    tbClientsFilter->addWidget(cmbClientState);
    cmbClientApp = combo(tbClientsFilter, "cmbClientApp");
    tbClientsFilter->addWidget(cmbClientApp);
    tbClientsFilter->addAction(acShowHierarchy);

    tbSearch = bar("tbSearch");
    tbSearch->addAction(acDontClearResults);
    spiSearch1 = tbSearch->addSeparator();
    spiSearch1->setObjectName(u"spiSearch1"_qs);
    lblSearchString = label(tbSearch, kSearchLabel, "lblSearchString");
    tbSearch->addWidget(lblSearchString);
    cmbSearchString = combo(tbSearch, "cmbSearchString");
    cmbSearchString->setEditable(true);
    // Otherwise Qt would add typed text to the list on Enter. MoveToHistory manages the entries
    // instead, with its own order and limit.
    cmbSearchString->setInsertPolicy(QComboBox::NoInsert);
    // The width comes from the minimum length of 24 characters, so a long history entry cannot
    // stretch the toolbar.
    cmbSearchString->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbSearchString->setMinimumContentsLength(24);
    cmbSearchString->setToolTip(
        u"Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n? - заменяет один любой символ;\r\n"
        "* - заменяет произвольное кол-во символов.\r\n\r\nДля строго поиска укажите символ \\ в конце строки.\r\n"
        "Поиск осуществляется без учёта регистра по названиям и адресам клиентов, и/либо по названию договора клиента."_qs);
    // Enter can arrive at the combo or at its line edit, so both are watched. Whichever filter
    // sees the key first consumes it, which keeps one press from searching twice.
    cmbSearchString->installEventFilter(new TEnterFilter(this, [this] { if (DataLoaded()) Refresh(); }));
    if (cmbSearchString->lineEdit())
        cmbSearchString->lineEdit()->installEventFilter(new TEnterFilter(this, [this] { if (DataLoaded()) Refresh(); }));
    tbSearch->addWidget(cmbSearchString);
    tbSearch->addAction(acClearSearchString);
    tbSearch->addAction(acFind);
    // The bars are placed above what the layout already holds, in this order. The cast gives null
    // for any other kind of layout, and then nothing is inserted.
    if (v) {
        v->insertWidget(0, tbData2);
        v->insertWidget(1, tbClientsFilter);
        v->insertWidget(2, tbSearch);
    }
    // The activated signal comes only from a choice by the user, so setting an index in code does
    // not start a search. The group combo is missing here because its selector reports changes
    // through OnChange, connected in DoInit.
    for (QComboBox *c : {cmbClientForm, cmbClientType, cmbClientState, cmbClientApp})
        connect(c, &QComboBox::activated, this, [this] { GuardedCall([this] { FilterChanged(); }); });
}

QList<QAction *> TframeClients::NameFilterItems() const
{
    return FNameFilterItems;
}

// Takes ids separated by commas and lists those clients. The ids serve one refresh: DoRefresh
// copies them into its filter and clears the member.
void TframeClients::SelectFirst(const QString &IDs)
{
    FSelectFirst = IDs;
    Refresh();
}

// Decides what plain Enter does. When true, going to the client becomes the default action and
// editing moves to Ctrl+Enter; when false, editing takes Enter back. An unchanged value returns
// early, which is why DoInit sets up the editing default itself.
void TframeClients::SetCanGoToClient(bool Value)
{
    if (Value == FCanGoToClient)
        return;
    FCanGoToClient = Value;
    if (Value) {
        SetDefaultAction(acGoToClient);
        acEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    } else {
        SetDefaultAction(acEdit);
        acEdit->setShortcut(QKeySequence(Qt::Key_Return));
    }
}

// Gives -1 both for the entry at index 0 and for index -1, where nothing is chosen yet. Zero is a
// real answer: legal persons stand at index 2 of the form combo with the value 0.
int TframeClients::GetFilterID(QComboBox *Combo) const
{
    if (!Combo || Combo->currentIndex() <= 0)
        return -1;
    return Combo->currentData().toInt();
}

// Acts only while nothing is chosen, so a filter set earlier by a caller is not overwritten by the
// saved one. A negative id, or one no longer in the list, selects index 0: a saved type 12 that
// has since been removed ends as no restriction.
void TframeClients::SetFilterByID(QComboBox *Combo, int ID)
{
    if (!Combo || Combo->currentIndex() >= 0 || Combo->count() == 0)
        return;
    int index = 0;
    if (ID >= 0) {
        const int found = Combo->findData(ID);
        index = found >= 0 ? found : 0;
    }
    Combo->setCurrentIndex(index);
}

// Prepares the data side in a fixed order: address rights are marked on the source container, the
// frame's clone is made from it, and only then are fields looked up, since the rows belong to the
// clone.
void TframeClients::DoInit()
{
    AllowActions({acNew, acEdit, acDelete}, !ReadOnly());
    AllowActions({acRefresh, acGoToClient}, true);
    TbuDataContainer *clients = Named(u"clients"_qs);
    if (!clients)
        throw Exception(u"Нет контейнера клиентов"_qs);
    // Address columns the user may not see are neither selected nor shown.
    const bool addresses = TbvxPermissions::Allow(u"client_addresses"_qs, avView, QString(), true);
    // An address kind needs both the general right to addresses and the right to that kind. If
    // either is refused, its _str and _fmt fields are marked ignored, here before the clone is
    // taken. CurrentFilter looks at the _str fields again to report which addresses are left out.
    for (const char *kind : {"legal_address", "postal_address", "delivery_address"}) {
        const QString k = QString::fromLatin1(kind);
        if (addresses && TbvxPermissions::Allow(u"clients"_qs, avView, k, true))
            continue;
        for (const QString &suffix : {u"_str"_qs, u"_fmt"_qs})
            if (TbuField *f = clients->FindField(k + suffix))
                f->SetOptions(f->Options() | ffuIgnored);
    }
    SetContainerAsClone(clients, QString(), u"_all"_qs, ccoIndexes);
    // The list's conditions name the clients "c".
    if (Container()->Alias().isEmpty())
        Container()->SetAlias(u"c"_qs);
    // The list shows the client's names, addresses and kind; keys and raw values stay hidden.
    {
        const std::pair<const char *, const char *> shown[] = {
            {"code", "Кр. наименование"}, {"name", "Оф. наименование"}, {"$client_type", "Тип клиента"},
            {"$state_name", "Состояние"}, {"$client_group", "Группа клиентов"}, {"physical", "Физ. лицо"},
            {"legal_address_fmt", "Юридический адрес"}, {"postal_address_fmt", "Почтовый адрес"},
            {"delivery_address_fmt", "Адрес доставки"}, {"$period", "Период"}};
        TbuDataContainer *c = Container();
        for (int i = 0; i < c->Fields()->Count(); ++i) {
            TbuField *f = c->Fields()->At(i);
            // Fields that belong to another container keep their options and captions.
            if (f->Container() != c)
                continue;
            // A field missing from the table above is hidden from the user. One that is in it
            // takes the caption given there only if it has none or merely repeats its name, so a
            // caption set elsewhere wins.
            const auto it = std::find_if(std::begin(shown), std::end(shown),
                                         [f](const auto &p) { return f->Name() == QString::fromLatin1(p.first); });
            if (it == std::end(shown))
                f->SetOptions(f->Options() | ffuUserNotVisible);
            else if (f->Caption().isEmpty() || f->Caption() == f->Name())
                f->SetCaption(QString::fromUtf8(it->second));
        }
    }
    FflClientID = Container()->FieldByName(u"client_id"_qs);
    FflClientName = Container()->FieldByName(u"name"_qs);
    // AutoFree takes over the helper from the unique_ptr, so the member is a plain pointer that
    // must not be deleted here. DoDone sets it to null.
    FChildFields = AutoFree(std::make_unique<TChildFieldsHelper>(this, Container(), acAddColumns));
    FChildFields->OnRefresh = [this](TChildFieldsHelper *) { ReloadListed(); };
    // A change of the columns empties the container: the listed ids are taken before it.
    {
        // The handler is read after the helper has been made with this action and is then called
        // from inside the new one. Wrapping it any earlier would miss a handler the helper sets.
        const TbvxAction::TActionEvent choose = acAddColumns->OnExecute;
        acAddColumns->OnExecute = [this, choose](TbvxAction *A) {
            GuardedCall([&] {
                FListedIDs = ListedIDs();
                TbuRecord r = CurrentRecord();
                // Zero stands for no current row; ReloadListed moves the cursor only for ids above
                // zero.
                FCurrentBeforeChoice = r ? FflClientID->AsInt64(r) : 0;
                // The destructor forgets the ids even if the choice throws. A helper refresh
                // outside such a choice then finds an empty list and becomes an ordinary search.
                struct TEnd
                {
                    TframeClients *F;
                    ~TEnd()
                    {
                        F->FListedIDs.clear();
                        F->FCurrentBeforeChoice = 0;
                    }
                } end{this};
                if (choose)
                    choose(A);
            });
        };
    }
    FprClientGroup = new TClientGroupSelectorCombo(cmbClientGroup, kAll);
    FprClientGroup->AdjustComboboxWidth(3, 1.5);
    FprClientGroup->OnChange = [this](TClientGroupSelectorCombo *) { FilterChanged(); };
    // The group label and combo are shown only when the base has at least one client group; a
    // missing container counts as having none.
    bool groups = false;
    if (TbuDataContainer *g = Named(u"client_groups"_qs)) {
        g->SQLCheckUp(true, false);
        groups = g->Records()->RecordCount() > 0;
    }
    // A widget inside a toolbar is shown or hidden through its action, so the actions are searched
    // for the two that carry the label and the combo.
    for (QAction *a : tbClientsFilter->actions())
        if (QWidget *w = tbClientsFilter->widgetForAction(a); w == cmbClientGroup || w == lblClientGroup)
            a->setVisible(groups);
    // SetFilterByID does nothing on an empty combo, so the lists must be filled before DoLoadState
    // restores the saved choices.
    FillFilterCombos();
    TswDataFrameWrapper::DoInit();
    // Assigned after the base DoInit, so these handlers are the ones in force whatever the base
    // has set.
    acNew->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acNewExecute(); }); };
    acEdit->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acEditExecute(); }); };
    acDelete->OnExecute = [this](TbvxAction *) { GuardedCall([this] { acDeleteExecute(); }); };
    if (!FCanGoToClient) {
        SetDefaultAction(acEdit);
        acEdit->setShortcut(QKeySequence(Qt::Key_Return));
    }
    pmData->addAction(acGoToClient);
    pmData->addSeparator();
    pmData->addAction(acAddColumns);
    if (MultiSelect()) {
        // The earlier update handler is kept and run first, because it decides whether selecting
        // is allowed at all. The limit can then only disable: 1000 selected rows still pass, 1001
        // do not.
        auto base = acSelect->OnUpdate;
        acSelect->OnUpdate = [this, base](TbvxAction *A) {
            if (base)
                base(A);
            if (A->isEnabled() && SelectedRecords().size() > 1000)
                A->setEnabled(false);
        };
    }
}

void TframeClients::FillFilterCombos()
{
    // The unrestricted entry carries -1 because 0 already means legal persons. The other combos
    // use 0 for it, which is not one of the values CurrentFilter passes on as a restriction.
    cmbClientForm->clear();
    cmbClientForm->addItem(kAll, -1);
    cmbClientForm->addItem(u"Физ. лица"_qs, 1);
    cmbClientForm->addItem(u"Юр. лица"_qs, 0);
    // Loads a lookup container and lists its names with their ids. If the container is absent or
    // ignored, the combo keeps just the unrestricted entry and remains usable.
    auto fill = [](QComboBox *C, const QString &Cont, const QString &Id) {
        C->clear();
        C->addItem(kAll, 0);
        TbuDataContainer *c = Named(Cont);
        if (!c || c->IsIgnored())
            return;
        c->SQLCheckUp(true, false);
        TbuField *id = c->FieldByName(Id), *name = c->FieldByName(u"name"_qs);
        QList<std::pair<QString, int>> items;
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            items.append({name->AsString(c->Records()->At(i)), int(id->AsInt64(c->Records()->At(i)))});
        // Names are ordered by plain QString comparison, not by the rules of a locale. The stable
        // sort leaves equal names in record order.
        std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[text, value] : items)
            C->addItem(text, value);
    };
    fill(cmbClientType, u"client_types"_qs, u"client_type_id"_qs);
    fill(cmbClientState, u"client_state_types"_qs, u"client_state_id"_qs);
    cmbClientApp->clear();
    cmbClientApp->addItem(kAll, 0);
    // Application codes are single characters, stored here as numbers; CurrentFilter turns the
    // number back into a character.
    cmbClientApp->addItem(u"Клиенты Brovix"_qs, int(OwnBaseAppCode.unicode()));
    cmbClientApp->addItem(u"Клиенты ZQV"_qs, int(SecondBaseAppCode.unicode()));
    // Nothing chosen until the state (or a caller) chooses.
    for (QComboBox *c : {cmbClientForm, cmbClientType, cmbClientState, cmbClientApp}) {
        // Qt selects index 0 when the first item is added, so the choice is reset by hand.
        // SetFilterByID recognises an untouched combo by this -1.
        c->setCurrentIndex(-1);
        FitComboToItems(c);
    }
}

void TframeClients::DoLoadData()
{
    // The chosen columns are fields of the container before its first select.
    if (FChildFields)
        FChildFields->LoadState(SectionName());
    TswDataFrameWrapper::DoLoadData();
    if (Wrapper())
        Wrapper()->SetTextColorField(Container()->FindField(u"color"_qs));
}

void TframeClients::DoLoadState()
{
    FLoadingState = true;
    // Lowers the flag on every way out, exceptions included. If it stayed up, FilterChanged would
    // ignore later changes of the filters.
    struct TEnd
    {
        bool &F;
        ~TEnd() { F = false; }
    } end{FLoadingState};
    TswDataFrameWrapper::DoLoadState();
    // The base toolbar gives way to tbData2, which in turn is left out of a read-only frame.
    tbData->hide();
    tbData2->setVisible(!ReadOnly());
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    QStringList history;
    cfg->ReadStrings(s, u"cmbSearchString"_qs, history);
    cmbSearchString->clear();
    cmbSearchString->addItems(history.mid(0, kMaxHistory));
    // Adding entries to an empty combo puts the first of them into the edit field. Clearing it
    // keeps an old search text from restricting the first load.
    cmbSearchString->setEditText(QString());
    acAutoSearch->setChecked(cfg->ReadBoolean(s, u"acAutoSearch"_qs, false));
    acDontClearResults->setChecked(cfg->ReadBoolean(s, u"acDontClearResults"_qs, false));
    acShowHierarchy->setChecked(cfg->ReadBoolean(s, u"acShowHierarchy"_qs, false));
    // Setting the tick in code does not trigger the action, so the tree setting is applied by
    // hand.
    ApplyHierarchy();
    // A group already set, for example by CreateChooser, takes precedence over the saved one. Zero
    // counts as not set and lets the saved group in.
    if (FprClientGroup->ClientGroupId() <= 0)
        FprClientGroup->SetClientGroupId(cfg->ReadInteger(s, u"cmbClientGroup"_qs, 0));
    for (QComboBox *c : {cmbClientForm, cmbClientType, cmbClientState, cmbClientApp})
        SetFilterByID(c, cfg->ReadInteger(s, c->objectName(), -1));
    CreateNameFilterItems(cfg->ReadString(s, u"pmNameFilter"_qs, QString()));
}

void TframeClients::CreateNameFilterItems(const QString &Ticked)
{
    // The buttons are rebuilt at each state load, so the old ones are taken off the toolbar and
    // deleted first to avoid duplicates.
    for (QAction *a : FNameFilterItems) {
        tbSearch->removeAction(a);
        delete a;
    }
    FNameFilterItems.clear();
    // Commas on both sides make the search match whole tags: "1,2" becomes ",1,2," and contains
    // ",1,", while ",12," does not.
    const QString stored = u',' + Ticked + u',';
    const struct { int Tag; const char *Caption, *Hint; } items[] = {
        {1, "Клиент", "по клиенту, по адресу клиента"}, {2, "Договор", "по договору"}};
    // The buttons go in front of the search label, whose toolbar action has to be found through
    // its widget. Both are inserted before the same action, so they keep the order of the table.
    // If it were not found, Qt would append them.
    QAction *before = nullptr;
    for (QAction *a : tbSearch->actions())
        if (tbSearch->widgetForAction(a) == lblSearchString)
            before = a;
    for (const auto &it : items) {
        auto *a = new QAction(QString::fromUtf8(it.Caption), this);
        a->setObjectName(u"tbiNameFilter"_qs + QString::number(it.Tag));
        a->setToolTip(QString::fromUtf8(it.Hint));
        a->setCheckable(true);
        a->setData(it.Tag);
        a->setChecked(stored.contains(u',' + QString::number(it.Tag) + u','));
        tbSearch->insertAction(before, a);
        FNameFilterItems << a;
    }
}

void TframeClients::DoSaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = SectionName();
    cfg->WriteStrings(s, u"cmbSearchString"_qs, History().mid(0, kMaxHistory));
    cfg->WriteBoolean(s, u"acAutoSearch"_qs, acAutoSearch->isChecked(), false);
    cfg->WriteBoolean(s, u"acDontClearResults"_qs, acDontClearResults->isChecked(), false);
    cfg->WriteBoolean(s, u"acShowHierarchy"_qs, acShowHierarchy->isChecked(), false);
    // Zero is saved when there is no group selector, the same value as the default used on
    // reading.
    cfg->WriteInteger(s, u"cmbClientGroup"_qs, int(FprClientGroup ? FprClientGroup->ClientGroupId() : 0), 0);
    // No choice and the unrestricted entry are both saved as -1, which SetFilterByID reads back as
    // index 0.
    for (QComboBox *c : {cmbClientForm, cmbClientType, cmbClientState, cmbClientApp})
        cfg->WriteInteger(s, c->objectName(), GetFilterID(c), -1);
    QStringList tags;
    for (QAction *a : FNameFilterItems)
        if (a->isChecked())
            tags << QString::number(a->data().toInt());
    cfg->WriteString(s, u"pmNameFilter"_qs, tags.join(u','));
    if (FChildFields)
        FChildFields->SaveState(s);
    TswDataFrameWrapper::DoSaveState();
}

void TframeClients::DoDone()
{
    // Cleared before the base clean-up, so that DoLoadData and DoSaveState, which test this
    // pointer, skip the helper from here on.
    FChildFields = nullptr;
    TswDataFrameWrapper::DoDone();
}

QStringList TframeClients::History() const
{
    QStringList h;
    for (int i = 0; i < cmbSearchString->count(); ++i)
        h << cmbSearchString->itemText(i);
    return h;
}

// Collects the widgets, the pending ids and the table names into one plain structure and changes
// nothing, so DoRefresh can build its condition from a fixed picture of the filters.
TClientsFilter TframeClients::CurrentFilter()
{
    TClientsFilter f;
    f.SelectFirst = FSelectFirst;
    f.ClientGroupId = FprClientGroup ? FprClientGroup->ClientGroupId() : 0;
    f.ClientForm = GetFilterID(cmbClientForm);
    // For type and state no restriction is 0, so the -1 from GetFilterID is raised to it. The form
    // keeps -1, because there 0 selects legal persons.
    f.ClientTypeId = std::max(0, GetFilterID(cmbClientType));
    f.ClientStateId = std::max(0, GetFilterID(cmbClientState));
    const int app = GetFilterID(cmbClientApp);
    if (app > 0)
        f.ClientApp = QChar(char16_t(app));
    f.SearchText = cmbSearchString->currentText();
    for (QAction *a : FNameFilterItems)
        if (a->isChecked())
            f.NameFilterTags << a->data().toInt();
    if (TbuDataContainer *c = Container()) {
        // A field that is not in the container at all counts as ignored, just like one marked so
        // in DoInit.
        auto ignored = [c](const char *n) {
            TbuField *fl = c->FindField(QString::fromLatin1(n));
            return !fl || fl->IsIgnored();
        };
        f.LegalAddressIgnored = ignored("legal_address_str");
        f.PostalAddressIgnored = ignored("postal_address_str");
        f.DeliveryAddressIgnored = ignored("delivery_address_str");
    }
    f.ClientsTable = TableOf(u"clients_tbl"_qs, u"clients"_qs);
    f.BelongsTable = TableOf(u"clients_groups_belongs_tbl"_qs, u"clients_groups_belongs"_qs);
    return f;
}

void TframeClients::DoRefresh()
{
    TbuDataContainer *c = Container();
    TbuBindVariables *binds = c->BindVariables();
    // BuildClientsCondition fills the bind variables anew, so values left from the previous search
    // are dropped first.
    binds->Clear();
    const TClientsFilter f = CurrentFilter();
    // The ids are already copied into the filter. Clearing them here, before the question and the
    // query, keeps a cancelled or failed refresh from handing them to the next one.
    FSelectFirst.clear();
    const QString where = BuildClientsCondition(f, *binds);
    // No condition at all would load every client of the base: only on the user's word.
    if (where.isEmpty()
        && ConfirmationDlg(this, u"Не задано ни одного условия поиска: будут загружены все клиенты. Продолжить?"_qs,
                           {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    TSQLQueryOptions options;
    // Kept results are extended by an append with a check of the primary key. The reload after a
    // change of columns switches this off, because its rows have to be read from scratch.
    if (acDontClearResults->isChecked() && !FReloadingListed)
        options = TSQLQueryOptions(sqoAppend) | sqoCheckPrimary;
    // The search only reads: through the read-only route, the container's own connection back
    // afterwards for what is done with the rows.
    const auto read = [c, &where, options](TbuDBConnection *R) {
        // The connection is swapped only for the query and put back on both ways out. Without the
        // catch a failed query would leave the container on the read-only connection.
        TbuDBConnection *own = c->DBConnection();
        c->SetDBConnection(R);
        try {
            c->SQLCheckUp(true, true, where, options);
        } catch (...) {
            c->SetDBConnection(own);
            throw;
        }
        c->SetDBConnection(own);
    };
    // The table names and the condition are tested together, because session tables exist only for
    // the session that filled them; a query using them must run on the container's own connection.
    // The same path serves when RunReadOnly returns false.
    if (ReadsSessionTables(f.ClientsTable + u' ' + f.BelongsTable + u' ' + where) || !RunReadOnly(read))
        read(c->DBConnection());
    TswDataFrameWrapper::DoRefresh();
    // The tree fields are set before the expansion, so that FullExpand works on the finished tree.
    ApplyHierarchy();
    vstData->FullExpand();
    const QString text = cmbSearchString->currentText();
    // A text enters the history only if rows are listed after the search. A refresh by given ids
    // is left out, since the text in the field did not produce its rows.
    if (f.SelectFirst.isEmpty() && c->Records()->RecordCount() > 0 && !text.isEmpty())
        MoveToHistory(text);
}

// Joins the ids in record order, for example "5,8,13", in the form SelectFirst takes. Without rows
// the result is an empty string.
QString TframeClients::ListedIDs()
{
    TbuDataContainer *c = Container();
    QStringList ids;
    if (c && FflClientID)
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            ids << QString::number(FflClientID->AsInt64(c->Records()->At(i)));
    return ids.join(u',');
}

// After a change of the columns the clients listed before it are read again: the same rows
// whatever searches or kept results gave them, and every row with the new values.
void TframeClients::ReloadListed()
{
    if (!DataLoaded())
        return;
    // No ids means that nothing was listed before the choice or that the call did not come from
    // it; an ordinary search is then the right answer.
    if (FListedIDs.isEmpty()) {
        Refresh();
        return;
    }
    const qint64 currentId = FCurrentBeforeChoice;
    FSelectFirst = FListedIDs;
    // Tells DoRefresh to replace the rows even when results are to be kept. The guard below lowers
    // the flag again if Refresh throws.
    FReloadingListed = true;
    struct TEnd
    {
        bool &F;
        ~TEnd() { F = false; }
    } end{FReloadingListed};
    Refresh();
    // Reading the rows again loses the position, so the client that was current before the choice
    // is looked up by its id.
    if (currentId > 0)
        GoToID(currentId);
}

void TframeClients::MoveToHistory(const QString &Text)
{
    // The comparison is exact and case-sensitive: repeating "abc" moves it to the top, while "ABC"
    // is an entry of its own.
    const int at = cmbSearchString->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at >= 0)
        cmbSearchString->removeItem(at);
    cmbSearchString->insertItem(0, Text);
    // Drops the oldest entries from the end once there are more than 100.
    while (cmbSearchString->count() > kMaxHistory)
        cmbSearchString->removeItem(cmbSearchString->count() - 1);
    cmbSearchString->setCurrentIndex(0);
    // Moving entries about can alter the edit field, so the searched text is put back. It is then
    // selected, so that typing replaces it.
    cmbSearchString->setEditText(Text);
    if (cmbSearchString->lineEdit())
        cmbSearchString->lineEdit()->selectAll();
}

// Sets the tree by client and parent key, or clears both names for a flat list. It is called on
// load, on the toggle and after each completed search, and does nothing while there is no view
// wrapper.
void TframeClients::ApplyHierarchy()
{
    TswVSTWrapper *w = Wrapper();
    if (!w)
        return;
    TbuField *prev = Container() ? Container()->FindField(u"prev_client_id"_qs) : nullptr;
    if (acShowHierarchy->isChecked() && prev && !prev->IsIgnored())
        w->SetSelfTreeFields(u"client_id"_qs, u"prev_client_id"_qs, false);
    else
        w->SetSelfTreeFields(QString(), QString(), false);
}

void TframeClients::FilterChanged()
{
    // Changes made while the state is being restored are ignored, as are all changes when
    // automatic search is off.
    if (FLoadingState || !acAutoSearch->isChecked())
        return;
    // With data on screen the search is posted, so it runs after the combo has finished handling
    // the user's choice.
    if (DataLoaded())
        PostRefresh();
    else
        Refresh();
}

void TframeClients::PostRefresh()
{
    // Qt's event queue takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(this, new QEvent(kSearchEvent));
}

bool TframeClients::event(QEvent *E)
{
    if (E->type() == kSearchEvent) {
        GuardedCall([this] { Refresh(); });
        return true;
    }
    return TswDataFrameWrapper::event(E);
}

void TframeClients::acGoToClientExecute()
{
    TbuRecord r = CurrentRecord();
    if (!r)
        return;
    const qint64 id = FflClientID->AsInt64(r);
    // The request goes to the first top-level window that implements TClientsMainFormRequests. The
    // dynamic_cast crosses from QWidget to that interface and gives null for other windows; if
    // none fits, nothing happens.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = dynamic_cast<TClientsMainFormRequests *>(w)) {
            m->GoToObj(TGoToRec{u"c"_qs, QString(), QString(), QString::number(id)});
            return;
        }
}

void TframeClients::acNewExecute()
{
    // The group chosen in the filter is passed to the new card, or 0 without a selector. The base
    // DoRefresh is called directly, so the list is shown anew without repeating the query or the
    // question about an empty filter, and the new record can become current.
    if (TbuRecord r = NewClientCard(this, Container(), FprClientGroup ? FprClientGroup->ClientGroupId() : 0)) {
        TswDataFrameWrapper::DoRefresh();
        SetCurrentRecord(r);
    }
}

void TframeClients::acEditExecute()
{
    // Without a current row nothing opens, and the view is refreshed only if the card reports a
    // change. As with a new client, the query is not run again.
    if (TbuRecord r = CurrentRecord())
        if (EditClientCard(this, Container(), r))
            TswDataFrameWrapper::DoRefresh();
}

void TframeClients::acDeleteExecute()
{
    // The record is deleted through the frame's own container, so refreshing the view is enough
    // when DeleteClientRecord returns true.
    if (TbuRecord r = CurrentRecord())
        if (DeleteClientRecord(this, Container(), r))
            TswDataFrameWrapper::DoRefresh();
}

// ---------------------------------------------------------------- choosers

namespace {

// Carries the wishes of a caller to CreateChooser. A group of -1 leaves the selector alone, 0
// resets it and a positive one also starts a search; a client id of 0 means no row to go to.
struct TChooserSetup
{
    qint64 GroupId = -1;
    qint64 ClientId = 0;
    QString SelectFirst;
    bool Multi = false;
};

std::unique_ptr<TswDataForm> CreateChooser(QWidget *AOwner, TswDlgOptions Options, const TChooserSetup &S)
{
    std::unique_ptr<TswDataForm> form(CreateFramer(AOwner, TswDataFrameClass::Of<TframeClients>(), dtDialog, Options));
    auto *f = static_cast<TframeClients *>(form->Frame());
    // Multiple selection is switched on before any of the refreshes below.
    if (S.Multi)
        f->SetMultiSelect(true);
    if (S.GroupId >= 0 && f->ClientGroupSelector()) {
        f->ClientGroupSelector()->SetClientGroupId(S.GroupId);
        if (S.GroupId > 0)
            f->Refresh();
    }
    // Comes after the group, because SelectFirst refreshes at once and the filter it uses includes
    // the group.
    if (!S.SelectFirst.isEmpty())
        f->SelectFirst(S.SelectFirst);
    // Done last, since an earlier refresh would replace the rows and with them the position.
    if (S.ClientId > 0)
        f->GoToID(S.ClientId);
    return form;
}

} // namespace

// ClientID is read as well as written: on entry it names the row to start on. Both results change
// only after OK with a current row; if false is returned they keep their old values.
bool ChooseClient(QWidget *AOwner, qint64 &ClientID, QString &ClientName, qint64 ClientGroupID, bool AReadOnly)
{
    TswDlgOptions o(doSelectMode);
    if (AReadOnly)
        o |= doReadOnly;
    TChooserSetup s;
    s.GroupId = ClientGroupID;
    s.ClientId = ClientID;
    auto form = CreateChooser(AOwner, o, s);
    auto *f = static_cast<TframeClients *>(form->Frame());
    if (form->ShowModal() != mrOk)
        return false;
    TbuRecord r = f->CurrentRecord();
    if (!r)
        return false;
    ClientID = f->Container()->FieldByName(u"client_id"_qs)->AsInt64(r);
    ClientName = f->Container()->FieldByName(u"name"_qs)->AsString(r);
    return true;
}

// Returns the number of clients chosen. Cancel gives 0 and leaves both strings alone, while OK
// with an empty selection also gives 0 but empties them. The ids passed in are listed first, and
// the frame is read-only whatever the caller wants.
int ChooseClients(QWidget *AOwner, QString &ClientsIDs, QString &ClientsNames, qint64 ClientGroupID)
{
    TChooserSetup s;
    s.GroupId = ClientGroupID;
    s.SelectFirst = ClientsIDs;
    s.Multi = true;
    auto form = CreateChooser(AOwner, TswDlgOptions(doSelectMode) | doReadOnly, s);
    auto *f = static_cast<TframeClients *>(form->Frame());
    if (form->ShowModal() != mrOk)
        return 0;
    // A reference into the frame, valid only while form lives; the ids and names are copied out
    // before it is destroyed.
    const std::vector<TbuRecord> &sel = f->SelectedRecords();
    TbuField *id = f->Container()->FieldByName(u"client_id"_qs), *name = f->Container()->FieldByName(u"name"_qs);
    QStringList ids, names;
    for (size_t i = 0; i < sel.size(); ++i) {
        ids << QString::number(id->AsInt64(sel[i]));
        // Only the names are cut short. With 30 clients chosen there are 30 ids, 25 names and
        // "..." at the end; exactly 25 get no dots.
        if (i < 25)
            names << name->AsString(sel[i]);
    }
    ClientsIDs = ids.join(u',');
    ClientsNames = names.join(u',');
    if (sel.size() > 25)
        ClientsNames += u"..."_qs;
    return int(sel.size());
}

TSelectClientWrapper::TSelectClientWrapper(TWrapperList *AList, const QString &AIDField, const QString &ANameField,
                                           QWidget *ATextEdit, QLabel *AFieldCaptionLabel, QWidget *AButton,
                                           const QString &ANullCaption)
    : TIdNameEditButtonWrapper(AList, AIDField, ANameField, ATextEdit, AFieldCaptionLabel, AButton, ANullCaption),
      Chooser(&ChooseClient)
{
}

// Works on a local id and name, so a cancelled choice leaves the stored value as it was. The
// dialog opens on the present client, without a group and read-only. An empty Chooser counts as no
// choice.
bool TSelectClientWrapper::ChooseValue(QWidget *AOwner)
{
    if (IsReadOnly())
        return false;
    qint64 id = ClientID();
    QString name;
    if (!Chooser || !Chooser(AOwner, id, name, 0, true))
        return false;
    SetClientID(id);
    FNameValue = name;
    return true;
}

// Without a connection or a positive id the name is empty. When ClientName finds nothing it may
// show, a text saying there is no access takes its place.
QString TSelectClientWrapper::LookupName()
{
    TbuDBConnection *c = CurrentDBConnection();
    if (!c || ClientID() <= 0)
        return QString();
    QString name;
    return TAllClientsRoutines::ClientName(ClientID(), name) ? name : u"( нет доступа )"_qs;
}

void ShowAllClients(QWidget *AOwner)
{
    // QPointer turns null if the window is destroyed, so the test below also covers a window that
    // is already gone.
    QPointer<TswDataForm> form = ShowFramerAppWindow(AOwner, TswDataFrameClass::Of<TframeClients>());
    if (form)
        if (auto *f = qobject_cast<TframeClients *>(form->Frame()))
            f->SetCanGoToClient(true);
}

void InstallClientChoosers()
{
    // A lambda is needed because ChooseClient has a fifth parameter; it is fixed to read-only
    // here. ChooseClients already fits and is assigned directly.
    ClientChoosers().ChooseClient = [](QWidget *AOwner, qint64 &AClientID, QString &AClientName, qint64 AGroupID) {
        return ChooseClient(AOwner, AClientID, AClientName, AGroupID, true);
    };
    ClientChoosers().ChooseClients = &ChooseClients;
    // The reports read clients and companies through these as well.
    InstallReportClientLookups();
}

// Registers the frame class, then installs the choosers and the search editors, so one call makes
// everything here available to the rest of the program.
void RegisterAllClientsClasses()
{
    TbvxClassRegistry::Register<TframeClients>();
    InstallClientChoosers();
    RegisterSearchEntityEditors();
}
