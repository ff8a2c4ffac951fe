// The client list frame: its controls and settings, the search run and the result tree.
#include "clientcard/client_list_frame.h"

#include "clientcard/client_info_frame.h"
#include "clientcard/data/client_list_routines.h"
#include "clientcard/ext_search_dialog.h"
#include "clientcard/data/goto_object.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/global_config.h"
#include "base/wait_cursor.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "session/features.h"
#include "session/permissions.h"
#include "base/db_metainfo.h"
#include "ui/class_registry.h"
#include "ui/colors.h"
#include "ui/image_list.h"
#include "ui/data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// This is the settings section that ConfigChanged reads. The state the frame saves for itself goes
// to the section named by Section().
const QString kSetup = QStringLiteral("setup");

// Enter in the search box runs the search and goes no further.
class TEnterFilter : public QObject
{
public:
    // The callback is stored and run on each Enter press, so it may refer to members that are
    // created after the filter, as long as they exist by the first key press.
    TEnterFilter(QObject *Parent, std::function<void()> OnEnter) : QObject(Parent), FOnEnter(std::move(OnEnter)) {}
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(E)->key();
            // Qt reports the main Enter key and the one on the keypad as two different codes; both
            // start the search.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FOnEnter();
                // Returning true ends the delivery of the key. Since the filter sits on both the
                // combo box and its line edit, a key let through here could reach the second one
                // and run the search again.
                return true;
            }
        }
        return QObject::eventFilter(Watched, E);
    }

private:
    std::function<void()> FOnEnter;
};

// The row code is case-sensitive: 'S' and 's', or 'A' and 'a', are different kinds with different
// icons. An unknown code gives an empty name, and SetupUi still stores an icon for it, so the
// later icons keep their positions in FIcons.
QString ThemeIconName(QChar RowCode)
{
    switch (RowCode.unicode()) {
    case 'C': return QStringLiteral("user-identity");
    case 'E': return QStringLiteral("document-export");
    case 'A': return QStringLiteral("go-home");
    case 'M': return QStringLiteral("system-users");
    case 'T': return QStringLiteral("x-office-document");
    case 'S': return QStringLiteral("network-workgroup");
    case 's': return QStringLiteral("preferences-system");
    case 'N': return QStringLiteral("contact-new");
    case 'F': return QStringLiteral("call-start");
    case 'R': return QStringLiteral("document-properties");
    case 'a': return QStringLiteral("accessories-calculator");
    case 'B': return QStringLiteral("x-office-spreadsheet");
    case 'W': return QStringLiteral("network-wired");
    case 'w': return QStringLiteral("preferences-other");
    case 't': return QStringLiteral("mail-message-new");
    case 'c': return QStringLiteral("applications-internet");
    default: return QString();
    }
}

// "*" and "?" of the search in the found rows as a whole-text pattern.
bool WildcardMatch(const QString &Pattern, const QString &Text)
{
    // The pattern is translated character by character; everything except the two wildcards is
    // escaped, so a dot or bracket in a client's name matches only itself. For example "a.b*"
    // becomes "a\.b.*", which matches "A.B 12" but not "xa.b", because the expression is anchored
    // at both ends.
    QString re;
    for (QChar ch : Pattern)
        re += ch == u'*' ? QStringLiteral(".*") : ch == u'?' ? QStringLiteral(".") : QRegularExpression::escape(QString(ch));
    // DotMatchesEverythingOption lets "*" and "?" run over line breaks too, so a name of several
    // lines can still match as a whole.
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return rx.match(Text).hasMatch();
}

} // namespace

TframeClientList::TframeClientList(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameClientList"));
    // The controls come first and the timer after them. The tree's change handler uses the timer,
    // so nothing in SetupUi may select a node.
    SetupUi();
    FChangeTimer = new QTimer(this);
    // A single-shot timer restarted by TreeChange gives one notification for a run of quick moves.
    // The interval set here holds until ConfigChanged picks the delay from the settings.
    FChangeTimer->setSingleShot(true);
    FChangeTimer->setInterval(400);
    connect(FChangeTimer, &QTimer::timeout, this, [this] { FlushChange(); });
}

TframeClientList::~TframeClientList() = default;

// The frame's settings are kept under the section name its host gave it; without one they fall
// back to the object name, so unnamed frames of this class share one set of settings.
QString TframeClientList::Section() const
{
    return SectionName().isEmpty() ? objectName() : SectionName();
}

void TframeClientList::SetupUi()
{
    // The icon theme must be ready before the first QIcon::fromTheme call below, since the icons
    // are looked up while the controls are built.
    if (QIcon::themeName().isEmpty())
        InitIconTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    // The icons go in the order of SearchKinds(), and they are later taken by the number of the
    // kind and by the position of the row code. The list of kinds must therefore run in the order
    // of the kind numbers, from zero.
    for (const TSearchKindInfo &k : SearchKinds())
        FIcons.push_back(QIcon::fromTheme(ThemeIconName(k.RowCode)));

    auto *tbEditClient = new QToolBar(this);
    tbEditClient->setObjectName(QStringLiteral("tbEditClient"));
    tbEditClient->setIconSize(QSize(16, 16));
    tbEditClient->setToolButtonStyle(Qt::ToolButtonIconOnly);
    acShortName = new TbvxAction(QStringLiteral("acShortName"), QStringLiteral("Показывать краткое название клиента"), this);
    acFullName = new TbvxAction(QStringLiteral("acFullName"), QStringLiteral("Показывать полное название клиента"), this);
    for (TbvxAction *a : {acShortName, acFullName}) {
        a->SetCategory(QStringLiteral("View"));
        a->setCheckable(true);
        // The two name actions work as a pair: both ticks are set from the sender, so clicking the
        // ticked one leaves it ticked and exactly one stays on.
        a->OnExecute = [this](TbvxAction *Sender) {
            acShortName->setChecked(Sender == acShortName);
            acFullName->setChecked(Sender == acFullName);
            // Node captions depend on the chosen name, which the tree builder also receives as a
            // callback, so the tree is rebuilt around the focused record. Fire is false because
            // the current client stays the same and the host needs no immediate notice.
            if (vstSearch->TotalCount() > 0)
                RebuildTree(FprSearch->NodeRecord(vstSearch->FocusedNode()), false);
        };
    }
    acFullName->setChecked(true);
    acShortName->setIcon(QIcon::fromTheme(QStringLiteral("format-text-italic")));
    acFullName->setIcon(QIcon::fromTheme(QStringLiteral("format-text-bold")));
    tbiHierarchy = new TbvxAction(QStringLiteral("tbiHierarchy"), QStringLiteral("Иерархия"), this);
    tbiHierarchy->setToolTip(QStringLiteral("Иерархия клиентов"));
    tbiHierarchy->setCheckable(true);
    tbiHierarchy->setIcon(QIcon::fromTheme(QStringLiteral("view-list-tree")));
    // The hierarchy tick is an input of the query as well as of the tree, so switching it repeats
    // the search instead of just rebuilding the nodes.
    tbiHierarchy->OnExecute = [this](TbvxAction *) { DoSearch(); };
    // The commands get a row of their own: with the search and filter buttons they would not
    // fit the list's width.
    auto *tbCommands = new QToolBar(this);
    tbCommands->setObjectName(QStringLiteral("tbClientCommands"));
    tbCommands->setIconSize(QSize(16, 16));
    tbCommands->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SetupCommands(tbCommands);
    layout->addWidget(tbCommands);
    tbEditClient->addAction(acShortName);
    tbEditClient->addAction(acFullName);
    tbEditClient->addAction(tbiHierarchy);

    tbxSearch = new QToolButton(this);
    tbxSearch->setObjectName(QStringLiteral("tbxSearch"));
    tbxSearch->setText(QStringLiteral("Поиск"));
    tbxSearch->setPopupMode(QToolButton::InstantPopup);
    tbxSearch->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbxSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    auto *kindsMenu = new QMenu(tbxSearch);
    tbxExtSearch = kindsMenu->addAction(QStringLiteral("Расширенный поиск..."));
    tbxExtSearch->setObjectName(QStringLiteral("tbxExtSearch"));
    connect(tbxExtSearch, &QAction::triggered, this, [this] { ExtSearch(); });
    kindsMenu->addSeparator();
    for (const TSearchKindInfo &k : SearchKinds()) {
        auto *a = new TbvxAction(QString::fromLatin1(k.ActionName), QString::fromUtf8(k.Caption), this);
        a->SetCategory(QStringLiteral("Search"));
        // The tag is the kind's number plus one, which keeps the first kind apart from a tag of
        // zero.
        a->SetTag(k.Kind + 1);
        a->setCheckable(true);
        // A kind is a tick the next search reads: the click toggles it and does nothing more.
        a->SetAutoCheck(true);
        a->OnExecute = [](TbvxAction *) {};
        a->setIcon(FIcons.at(size_t(k.Kind)));
        a->SetDisableIfNoHandler(false);
        // The kinds shape the database query, which a search in the found rows does not run, so
        // they are disabled while that option is ticked and until the data is loaded.
        a->OnUpdate = [this](TbvxAction *Sender) { Sender->setEnabled(DataLoaded() && !cbSearchInFound->isChecked()); };
        // FKindActions is indexed by the kind's number; KindAction lookups and UpdateActions rely
        // on each kind having its action here.
        FKindActions.at(size_t(k.Kind)) = a;
        kindsMenu->addAction(a);
        if (k.Kind == sfParam)
            kindsMenu->addSeparator();
    }
    // Searching by client is the starting choice; DoLoadState uses the same default when the
    // settings hold no value for the kind.
    KindAction(sfClient)->setChecked(true);
    tbxSearch->setMenu(kindsMenu);
    tbEditClient->addWidget(tbxSearch);

    auto *tbGroupsMenu = new QToolButton(this);
    tbGroupsMenu->setObjectName(QStringLiteral("tbxGroups"));
    tbGroupsMenu->setText(QStringLiteral("Фильтры"));
    tbGroupsMenu->setToolTip(QStringLiteral("Группы клиентов"));
    tbGroupsMenu->setPopupMode(QToolButton::InstantPopup);
    tbGroupsMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbGroupsMenu->setIcon(QIcon::fromTheme(QStringLiteral("view-filter")));
    auto *filtersMenu = new QMenu(tbGroupsMenu);
    tbxGroupFilter = new TbvxAction(QStringLiteral("tbxGroupFilter"), QStringLiteral("Фильтр"), this);
    tbxGroupFilter->setToolTip(QStringLiteral("Фильтр вхождения в группу"));
    tbxCompanyFilter = new TbvxAction(QStringLiteral("tbxCompanyFilter"), QStringLiteral("Компании"), this);
    tbxClientStateFilter = new TbvxAction(QStringLiteral("tbxClientStateFilter"), QStringLiteral("Состояние"), this);
    tbxClientTypeFilter = new TbvxAction(QStringLiteral("tbxClientTypeFilter"), QStringLiteral("Тип"), this);
    for (TbvxAction *a : {tbxGroupFilter, tbxCompanyFilter, tbxClientStateFilter, tbxClientTypeFilter}) {
        a->setCheckable(true);
        a->SetAutoCheck(true);
        a->SetDisableIfNoHandler(false);
        filtersMenu->addAction(a);
    }
    // Showing or hiding the membership filter changes whether RunSearch applies it. With the first
    // item ("Все") selected the result would be the same, so the search is repeated just for the
    // other items.
    tbxGroupFilter->OnExecute = [this](TbvxAction *) {
        UpdateFilterControls();
        if (cbGroupFilter->currentIndex() != 0)
            FilterChanged(false);
    };
    // These three switches show or hide their combo boxes without starting a search; the change
    // takes effect in the next one, because RunSearch skips the filter of a hidden box.
    for (TbvxAction *a : {tbxCompanyFilter, tbxClientStateFilter, tbxClientTypeFilter})
        a->OnExecute = [this](TbvxAction *) { UpdateFilterControls(); };
    tbGroupsMenu->setMenu(filtersMenu);
    tbEditClient->addWidget(tbGroupsMenu);
    layout->addWidget(tbEditClient);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(2);
    edSearch = new QComboBox(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setEditable(true);
    edSearch->setMaxVisibleItems(32);
    // Qt must not add typed text to the list itself: MoveToHistory keeps the order, removes
    // duplicates and limits the length.
    edSearch->setInsertPolicy(QComboBox::NoInsert);
    edSearch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    edSearch->setToolTip(QStringLiteral("Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                                        "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во "
                                        "символов.\r\n\r\nДля строго поиска укажите символ \\ в конце строки.\r\n\r\n"
                                        "Поиск осуществляется без учёта регистра."));
    // The line edit has the combo box as its focus proxy: typed keys reach the combo box, which
    // hands them on to the line edit past its event filters. The filter watches both.
    auto *enterFilter = new TEnterFilter(this, [this] { acDoSearch->Execute(); });
    // The filter goes on both widgets because a key may arrive at either, depending on which of
    // them gets it first.
    edSearch->installEventFilter(enterFilter);
    edSearch->lineEdit()->installEventFilter(enterFilter);
    acDoSearch = new TbvxAction(QStringLiteral("acDoSearch"), QStringLiteral("Найти"), this);
    acDoSearch->SetCategory(QStringLiteral("Search"));
    acDoSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    acDoSearch->OnExecute = [this](TbvxAction *) { DoSearch(); };
    acClearSearch = new TbvxAction(QStringLiteral("acClearSearch"), QStringLiteral("Очистить строку поиска"), this);
    acClearSearch->SetCategory(QStringLiteral("Search"));
    acClearSearch->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    // Clearing empties the text and leaves both the history and the found rows as they are.
    acClearSearch->OnExecute = [this](TbvxAction *) { edSearch->setEditText(QString()); };
    auto *btnFind = new QToolButton(this);
    btnFind->setDefaultAction(acDoSearch);
    btnFind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *btnClear = new QToolButton(this);
    btnClear->setDefaultAction(acClearSearch);
    searchRow->addWidget(edSearch, 1);
    searchRow->addWidget(btnClear);
    searchRow->addWidget(btnFind);
    layout->addLayout(searchRow);

    auto *optionsRow = new QHBoxLayout;
    cbSearchInFound = new QCheckBox(QStringLiteral("Искать в найденном"), this);
    cbSearchInFound->setObjectName(QStringLiteral("cbSearchInFound"));
    chbNotClearResult = new QCheckBox(QStringLiteral("Не очищать результат"), this);
    chbNotClearResult->setObjectName(QStringLiteral("chbNotClearResult"));
    acFindNext = new TbvxAction(QStringLiteral("acFindNext"), QString(), this);
    acFindNext->setToolTip(QStringLiteral("Найти следующий объект"));
    acFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    acFindNext->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
    acFindPrev = new TbvxAction(QStringLiteral("acFindPrev"), QString(), this);
    acFindPrev->setToolTip(QStringLiteral("Найти предыдущий объект"));
    // Both actions share one handler, which takes tag 0 as forward. Only the backward action gets
    // a tag, so the other relies on its default being 0.
    acFindPrev->SetTag(1);
    acFindPrev->setShortcut(QKeySequence(Qt::Key_F2));
    acFindPrev->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
    for (TbvxAction *a : {acFindNext, acFindPrev}) {
        a->SetCategory(QStringLiteral("Search"));
        a->OnExecute = [this](TbvxAction *Sender) { FindMarked(Sender->Tag() == 0); };
        a->OnUpdate = [this](TbvxAction *Sender) {
            // Stepping makes sense only among marked rows, so the actions need a filled result,
            // the "search in found" tick and a non-blank text. FtbSearch is tested first because
            // the update may run before DoInit has looked the container up.
            const bool on = FtbSearch && FtbSearch->Records()->RecordCount() > 0 && cbSearchInFound->isChecked()
                            && !edSearch->currentText().trimmed().isEmpty();
            Sender->setEnabled(on);
            Sender->setVisible(on);
        };
        // A Qt shortcut works only for an action that belongs to some widget; adding it to the
        // frame ties F3 and F2 to the frame itself as well as to the buttons.
        addAction(a);
    }
    auto *sbFindNext = new QToolButton(this);
    sbFindNext->setObjectName(QStringLiteral("sbFindNext"));
    sbFindNext->setDefaultAction(acFindNext);
    auto *sbFindPrev = new QToolButton(this);
    sbFindPrev->setObjectName(QStringLiteral("sbFindPrev"));
    sbFindPrev->setDefaultAction(acFindPrev);
    // The buttons show only while their actions do.
    for (auto [button, action] : {std::pair{sbFindNext, acFindNext}, std::pair{sbFindPrev, acFindPrev}}) {
        button->setVisible(false);
        // The button is the context of the connection, so Qt drops the connection when the button
        // is destroyed and the lambda does not outlive it.
        connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
    }
    // The tick switches the meaning of the search box, so the kinds and the step buttons are
    // refreshed at once instead of at the next search.
    connect(cbSearchInFound, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    // Each option shows its whole text: side by side they do not fit the list's width.
    for (QCheckBox *option : {cbSearchInFound, chbNotClearResult})
        option->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    optionsRow->addWidget(cbSearchInFound);
    optionsRow->addStretch(1);
    optionsRow->addWidget(sbFindPrev);
    optionsRow->addWidget(sbFindNext);
    layout->addLayout(optionsRow);
    layout->addWidget(chbNotClearResult);

    // Each call appends its box to the layout at once, so the order of the calls below is the
    // order of the boxes on the screen.
    const auto combo = [this, layout](const QString &Name, const QString &Hint) {
        auto *c = new QComboBox(this);
        c->setObjectName(Name);
        c->setToolTip(Hint);
        c->setMaxVisibleItems(32);
        c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(c);
        return c;
    };
    cbGroups = combo(QStringLiteral("cbGroups"), QStringLiteral("Фильтр по группам клиентов"));
    auto *groupFilterRow = new QHBoxLayout;
    lbGroupFilter = new QLabel(QStringLiteral(" Фильтр вхождения в группу "), this);
    cbGroupFilter = new QComboBox(this);
    cbGroupFilter->setObjectName(QStringLiteral("cbGroupFilter"));
    // The order of the items matters: RunSearch passes the index itself to the query builder, 0
    // for all, 1 for the main group and 2 for an additional one.
    cbGroupFilter->addItems({QStringLiteral("Все"), QStringLiteral("Основная"), QStringLiteral("Дополнительная")});
    groupFilterRow->addWidget(lbGroupFilter);
    groupFilterRow->addWidget(cbGroupFilter, 1);
    layout->addLayout(groupFilterRow);
    cbCompany = combo(QStringLiteral("cbCompany"), QStringLiteral("Фильтр по компании"));
    cbClientState = combo(QStringLiteral("cbClientState"), QStringLiteral("Фильтр по состоянию"));
    cbClientType = combo(QStringLiteral("cbClientType"), QStringLiteral("Фильтр по типу"));
    cbKnownBuilding = combo(QStringLiteral("cbKnownBuilding"), QStringLiteral("Фильтр по объекту"));
    cbCustomFilter = combo(QStringLiteral("cbCustomFilter"), QStringLiteral("Дополнительный фильтр"));

    // The group, company, state and type filters honour "Не очищать результат"; the object
    // and custom filters replace the result.
    for (QComboBox *c : {cbGroups, cbGroupFilter, cbCompany, cbClientState, cbClientType})
        connect(c, &QComboBox::activated, this, [this] { FilterChanged(false); });
    // Qt emits activated for a choice made by the user, not for a change made by code. That lets
    // FillCombo clear and refill the boxes without starting a search.
    for (QComboBox *c : {cbKnownBuilding, cbCustomFilter})
        connect(c, &QComboBox::activated, this, [this] { FilterChanged(true); });

    vstSearch = new TVirtualStringTree(this);
    vstSearch->setObjectName(QStringLiteral("vstSearch"));
    layout->addWidget(vstSearch, 1);
    // The tree's handlers and the filter visibility are set up last, since they use the tree, the
    // actions and the boxes created above.
    SetupTree();
    UpdateFilterControls();
}

void TframeClientList::SetupTree()
{
    // The tree builder maps nodes to records of the search container. The handlers below ask it
    // for the record of a node and do nothing when there is none.
    FprSearch = std::make_unique<TSearchResultTree>(vstSearch);
    // The tree gets a pointer to the member list, not a list of its own, so FIcons has to live as
    // long as the tree and keep its order.
    vstSearch->SetImages(&FIcons);
    // Static text is the second, separately painted part of a node's caption; OnGetText uses it
    // for the period of an object.
    vstSearch->SetStringOptions(vstSearch->StringOptions() | toShowStaticText);
    vstSearch->SetSelectionOptions(vstSearch->SelectionOptions() | toFullRowSelect);
    TVirtualTreeColumn &col = vstSearch->Header().Columns().Add();
    col.SetText(QStringLiteral("Клиент"));
    col.SetWidth(300);
    vstSearch->Header().SetAutoSizeIndex(0);
    vstSearch->Header().SetOptions(vstSearch->Header().Options() | hoAutoResize);
    vstSearch->OnGetText = [this](PVirtualNode Node, TColumnIndex, TVSTTextType Type, QString &Text) {
        TbuRecord r = FprSearch->NodeRecord(Node);
        if (!r)
            return;
        if (Type == ttNormal) {
            Text = NodeText(Node);
            return;
        }
        // The period is shown for object rows that have dates. Bit 2 of the state, set by
        // AcceptObjectRow, says that at least one date is filled; bit 1 says that today is outside
        // the period.
        if (FprSearch->IsClientNode(Node) || !(FflState->AsInteger(r) & 2))
            return;
        // Active and expired periods have separate settings. With state 3, for example, the row is
        // expired and its dates appear only if FShowInactiveDt is on; with state 2 FShowActiveDt
        // decides.
        const bool inactive = FflState->AsInteger(r) & 1;
        if ((inactive && FShowInactiveDt) || (!inactive && FShowActiveDt))
            Text = QStringLiteral("(%1 - %2)").arg(FflBeginDt->AsDisplay(r), FflEndDt->AsDisplay(r));
    };
    vstSearch->OnGetImageIndex = [this](PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool &, int &Index) {
        // Client nodes carry no picture, and neither do further columns or the state image slot;
        // leaving the index untouched means no icon from here.
        if (Column > 0 || Kind == ikState || FprSearch->IsClientNode(Node))
            return;
        TbuRecord r = FprSearch->NodeRecord(Node);
        if (!r)
            return;
        const QChar code = FflType->AsChar(r);
        // The position of the code in this string is used directly as an index into FIcons, so the
        // string and SearchKinds() must list the kinds in the same order.
        const QString codes = SearchRowCodes();
        // Contacts of contact persons share the contacts' picture.
        const int i = code == u'G' ? int(sfContact) : codes.indexOf(code);
        // An unknown row code gives -1; the index is then left alone instead of being pointed at a
        // wrong picture.
        if (i >= 0)
            Index = i;
    };
    vstSearch->OnPaintText = [this](QPainter &P, PVirtualNode Node, TColumnIndex, TVSTTextType Type) {
        TbuRecord r = FprSearch->NodeRecord(Node);
        if (!r)
            return;
        // Bold is used only when the result mixes highlighted and plain rows, which
        // UpdateNeedHighLight has worked out beforehand; bold on every row would tell nothing.
        if (FNeedHighLight && FflHighlight->AsBool(r)) {
            QFont f = P.font();
            f.setBold(true);
            P.setFont(f);
        }
        // The focused row keeps the pen the tree has set, because grey or a client colour could be
        // unreadable on the selection background. Its bold font is already applied at this point.
        if (Node == vstSearch->FocusedNode())
            return;
        bool grey;
        // A non-client row with nodes below it is greyed by its client as a whole: it turns grey
        // when the client has no active object left. A row without children goes by its own
        // expired bit.
        if (vstSearch->HasChildren(Node) && FflType->AsChar(r) != u'C')
            grey = !ClientHasActiveObject(FflClientID->AsInt64(r));
        else
            grey = !FprSearch->IsClientNode(Node) && (FflState->AsInteger(r) & 1);
        // A client node is decided here, over the result above, because its record is the first
        // row of that client and need not be of type 'C'. With children it is grey when none of
        // them is active; without children it is not greyed at all.
        if (FprSearch->IsClientNode(Node) && vstSearch->HasChildren(Node))
            grey = !ClientHasActiveObject(FflClientID->AsInt64(r));
        // Grey wins over the other colours, with a lighter shade for the period. For an active row
        // the period is blue, and the caption takes the client's type or state colour if there is
        // one.
        if (grey)
            P.setPen(Type == ttNormal ? QColor(Qt::gray) : QColor(0xC0, 0xC0, 0xC0));
        else if (Type == ttStatic)
            P.setPen(QColor(Qt::blue));
        else if (QColor c = ClientColor(r); c.isValid())
            P.setPen(c);
    };
    // The mark of a found row takes precedence over the usual background of a client node, so a
    // matching client is as visible as a matching object.
    vstSearch->OnBeforeItemErase = [this](QPainter &, PVirtualNode Node, QRect, QColor &Color, TItemEraseAction &Action) {
        TbuRecord r = FprSearch->NodeRecord(Node);
        if (r && DataLoaded() && FflIsFnd->AsBool(r)) {
            Color = QColor(219, 242, 230);
            Action = eaColor;
        } else if (FprSearch->IsClientNode(Node)) {
            Color = QApplication::palette().color(QPalette::ToolTipBase);
            Action = eaColor;
        }
    };
    vstSearch->OnChange = [this](PVirtualNode Node) { TreeChange(Node); };
    vstSearch->OnDblClick = [this] { TreeDblClick(); };
}

// ---- lifecycle ----

void TframeClientList::DoInit()
{
    // The group id stays at -1 until DoLoadData sets it to 0, the value for all groups.
    FClientGroupID = -1;
    FtbSearch = DM->Database()->FindContainer(QStringLiteral("search_result"));
    // All drawing and searching works on this container, so its absence stops the initialisation
    // here, before the field lookups below would use it.
    if (!FtbSearch)
        throw EbvxException(QStringLiteral("Нет контейнера search_result"));
    // The field pointers are looked up once and reused for every node and row. The tree's handlers
    // read them without a check, so no rows may be in the tree before this has run.
    FflClientID = FtbSearch->FieldByName(u"client_id");
    FflType = FtbSearch->FieldByName(u"tbl");
    FflId = FtbSearch->FieldByName(u"id");
    FflName = FtbSearch->FieldByName(u"name");
    FflState = FtbSearch->FieldByName(u"_state_");
    FflClState = FtbSearch->FieldByName(u"cstate_id");
    FflClType = FtbSearch->FieldByName(u"ctype_id");
    FflBeginDt = FtbSearch->FieldByName(u"begin_dt");
    FflEndDt = FtbSearch->FieldByName(u"end_dt");
    FflApp = FtbSearch->FieldByName(u"app");
    FflHighlight = FtbSearch->FieldByName(u"highlight");
    FflIsFnd = FtbSearch->FieldByName(u"is_fnd");
    // The extended hint describes the search by id with a trailing dot. RunSearch passes the same
    // debug flag to CheckSearchString, so the hint and the parser depend on one condition.
    if (DM->DebugEnabled())
        edSearch->setToolTip(QStringLiteral("Строка поиска.\r\n\r\nСтрока поиска может содержать символы подстановки:\r\n"
                                            "  ? - заменяет один любой символ;\r\n  * - заменяет произвольное кол-во "
                                            "символов.\r\n\r\nДля строго поиска укажите символ \"\\\" в конце строки.\r\n"
                                            "Для поиска по ID укажите символ \".\" в конце строки.\r\n\r\n"
                                            "Поиск осуществляется без учёта регистра."));
    // Complaints are searched only by those who may see them.
    KindAction(sfComplaint)->setVisible(TbvxPermissions::Allow(QStringLiteral("complaints"), avView, QString(), true));
    // Web users need both the view right and a database function. When no metadata is available
    // the function cannot be checked and the right alone decides.
    bool www = TbvxPermissions::Allow(QStringLiteral("www_users"), avView, QString(), true);
    if (www && DM->DBMetainfo())
        www = DM->DBMetainfo()->IsFunctionExists(QStringLiteral("bvx_get.client_by_any_link"));
    // Visibility is more than looks here: IsShown takes a kind into the search only when it is
    // both visible and ticked, so a hidden kind stays out even if the saved settings tick it.
    KindAction(sfWWWUser)->setVisible(www);
    TswDataFrame::DoInit();
}

// The first item carries the id 0 and means "no restriction"; the choices follow with their own
// ids, which ComboId reads back. Clearing first makes the method fit for repeated loads, and the
// selection returns to the first item each time.
void TframeClientList::FillCombo(QComboBox *Combo, const QString &AllCaption, TClientListRoutines::TFilterKind Kind)
{
    Combo->clear();
    Combo->addItem(AllCaption, QVariant::fromValue<qlonglong>(0));
    for (const TClientListRoutines::TChoice &c : TClientListRoutines::FilterChoices(Kind))
        Combo->addItem(c.Name, QVariant::fromValue<qlonglong>(c.Id));
    Combo->setCurrentIndex(0);
}

void TframeClientList::DoLoadData()
{
    // The settings are read before the lists and colours are filled, so what follows already works
    // with the current options.
    ConfigChanged();
    FillCombo(cbGroups, QStringLiteral(" ( Все группы )"), TClientListRoutines::fkGroups);
    FillCombo(cbCompany, QStringLiteral(" ( Все компании )"), TClientListRoutines::fkCompanies);
    FillCombo(cbClientState, QStringLiteral(" ( Все состояния )"), TClientListRoutines::fkClientStates);
    FillCombo(cbClientType, QStringLiteral(" ( Все типы )"), TClientListRoutines::fkClientTypes);
    FillCombo(cbKnownBuilding, QStringLiteral(" ( Все объекты )"), TClientListRoutines::fkKnownBuildings);
    FillCombo(cbCustomFilter, QStringLiteral(" ( Все )"), TClientListRoutines::fkCustomFilters);
    // Both colour tables are emptied first, so a colour removed since the last load does not
    // linger. The loop then converts the stored values to QColor once, and painting just looks
    // them up by type or state id.
    FTypeColors.clear();
    FStateColors.clear();
    const TClientListRoutines::TRowColours colours = TClientListRoutines::RowColours();
    for (const auto &[from, to] : {std::pair{&colours.Types, &FTypeColors}, std::pair{&colours.States, &FStateColors}})
        for (auto it = from->cbegin(); it != from->cend(); ++it)
            to->insert(it.key(), ColorToQColor(TColor(it.value())));
    FClientGroupID = 0;
    // A non-zero company id means the user is bound to one company. UpdateFilterControls tests
    // this visibility, so hiding the switch also hides the company box and takes its filter out of
    // the search.
    tbxCompanyFilter->setVisible(TbvxSecure::GetCompanyID() == 0);
    TswDataFrame::DoLoadData();
    // This runs after the lists are filled, because the object and custom filters show only when
    // they hold more than their first item.
    UpdateFilterControls();
}

void TframeClientList::DoLoadState()
{
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = Section();
    QStringList history;
    cfg->ReadStrings(s, QStringLiteral("search_items"), history);
    edSearch->clear();
    // The saved history is cut to MaxHistoryLines on reading too, so a longer list left in the
    // settings does not come back.
    edSearch->addItems(history.mid(0, MaxHistoryLines));
    // Qt selects the first item when items are added to an empty combo box, which would put the
    // last search into the edit line; the text is therefore reset afterwards.
    edSearch->setEditText(QString());
    // One stored flag drives both name actions, so the pair cannot be restored with both or
    // neither ticked.
    const bool full = cfg->ReadBoolean(s, QStringLiteral("full_name"), true);
    acFullName->setChecked(full);
    acShortName->setChecked(!full);
    tbxGroupFilter->setChecked(cfg->ReadBoolean(s, QStringLiteral("group_filter"), false));
    tbxCompanyFilter->setChecked(cfg->ReadBoolean(s, QStringLiteral("company_filter"), false));
    tbxClientStateFilter->setChecked(cfg->ReadBoolean(s, QStringLiteral("client_state_filter"), false));
    tbxClientTypeFilter->setChecked(cfg->ReadBoolean(s, QStringLiteral("client_type_filter"), false));
    // Each kind is stored under a key of its own. With no saved value the client kind is ticked
    // and the rest are not.
    for (const TSearchKindInfo &k : SearchKinds())
        KindAction(k.Kind)->setChecked(cfg->ReadBoolean(s, QString::fromLatin1(k.SettingsKey), k.Kind == sfClient));
    tbiHierarchy->setChecked(cfg->ReadBoolean(s, QStringLiteral("hierarchy"), false));
    chbNotClearResult->setChecked(cfg->ReadBoolean(s, QStringLiteral("chbNotClearResult"), false));
    TswDataFrame::DoLoadState();
    // The ticks just restored decide which filter boxes are shown, so the visibility is worked out
    // again after them.
    UpdateFilterControls();
}

void TframeClientList::DoSaveState()
{
    TGlobalConfig *cfg = GlobalConfig();
    const QString s = Section();
    QStringList history;
    // The history is saved in the order of the box, the latest search first, so the limit cuts off
    // the oldest entries.
    for (int i = 0; i < edSearch->count() && i < MaxHistoryLines; ++i)
        history << edSearch->itemText(i);
    cfg->WriteStrings(s, QStringLiteral("search_items"), history);
    cfg->WriteBoolean(s, QStringLiteral("full_name"), acFullName->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("group_filter"), tbxGroupFilter->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("company_filter"), tbxCompanyFilter->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("client_state_filter"), tbxClientStateFilter->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("client_type_filter"), tbxClientTypeFilter->isChecked());
    for (const TSearchKindInfo &k : SearchKinds())
        cfg->WriteBoolean(s, QString::fromLatin1(k.SettingsKey), KindAction(k.Kind)->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("hierarchy"), tbiHierarchy->isChecked());
    cfg->WriteBoolean(s, QStringLiteral("chbNotClearResult"), chbNotClearResult->isChecked());
    TswDataFrame::DoSaveState();
}

void TframeClientList::DoDone()
{
    // The timer stops first: a selection change still waiting would otherwise fire after the tree
    // and its records are gone.
    FChangeTimer->stop();
    // The tree goes before the two record lists it was built from, so no node outlasts its list.
    FprSearch->Clear();
    FrsClients.clear();
    FrsOther.clear();
    TswDataFrame::DoDone();
}

void TframeClientList::resizeEvent(QResizeEvent *E)
{
    TswDataFrame::resizeEvent(E);
}

// ---- settings and controls ----

void TframeClientList::ConfigChanged()
{
    TGlobalConfig *cfg = GlobalConfig();
    FShowActiveDt = cfg->ReadBoolean(kSetup, QStringLiteral("srch_show_act_dt"), true);
    FShowInactiveDt = cfg->ReadBoolean(kSetup, QStringLiteral("srch_show_inact_dt"), true);
    FShowInactive = cfg->ReadBoolean(kSetup, QStringLiteral("srch_show_inact"), true);
    // Zero turns this rule off; AcceptClientRow hides clients of the given state only for an id
    // above zero.
    FInvClientStateID = cfg->ReadInteger(kSetup, QStringLiteral("inv_client_state_id"), 0);
    FForeignClientOnly = cfg->ReadBoolean(kSetup, QStringLiteral("zqv_clients_only"), false);
    FShowAllClients = cfg->ReadBoolean(kSetup, QStringLiteral("show_all_clients"), false);
    // With the delay off the interval is 1 ms, not 0. At 0 TreeChange would notify the host from
    // inside the tree's own event, while 1 ms lets that event finish first.
    SetChangeDelay(cfg->ReadBoolean(kSetup, QStringLiteral("srch_use_delay"), true) ? 400 : 1);
    // The options decide which rows are accepted, so a filled tree is rebuilt from the rows
    // already loaded, without a new query. The focused record is passed on to keep the position.
    if (vstSearch->TotalCount() > 0)
        RebuildTree(FprSearch->NodeRecord(vstSearch->FocusedNode()), true);
}

int TframeClientList::ChangeDelay() const
{
    return FChangeTimer->interval();
}

void TframeClientList::SetChangeDelay(int Ms)
{
    FChangeTimer->setInterval(Ms);
}

// Showing and hiding a box also switches its filter, since RunSearch reads a filter only from a
// box that is not hidden. Any change to these conditions therefore changes the search result as
// well as the layout.
void TframeClientList::UpdateFilterControls()
{
    const bool f = tbxGroupFilter->isChecked();
    lbGroupFilter->setVisible(f);
    cbGroupFilter->setVisible(f);
    // A user bound to one company does not choose companies.
    cbCompany->setVisible(tbxCompanyFilter->isVisible() && tbxCompanyFilter->isChecked());
    cbClientState->setVisible(tbxClientStateFilter->isChecked());
    cbClientType->setVisible(tbxClientTypeFilter->isChecked());
    // A single item is just the "all" entry, which leaves nothing to choose.
    cbKnownBuilding->setVisible(cbKnownBuilding->count() > 1);
    cbCustomFilter->setVisible(cbCustomFilter->count() > 1);
}

void TframeClientList::UpdateActions()
{
    // The kinds are refreshed before the address kind is handled below, because its visibility
    // depends on the enabled state this loop has just set.
    for (TbvxAction *a : FKindActions)
        a->Update();
    acFindNext->Update();
    acFindPrev->Update();
    // The address kind hides while searching in the found rows.
    const bool addressRights = TbvxPermissions::Allow(QStringLiteral("client_addresses"), avView, QString(), true);
    // The enabled state set by the action's own update is reused here, so the address kind appears
    // only with loaded data, outside the search in the found rows and with the view right.
    KindAction(sfAddress)->setVisible(KindAction(sfAddress)->isEnabled() && addressRights);
}

bool TframeClientList::IsShown(const TbvxAction *Action) const
{
    return Action->isVisible() && Action->isChecked();
}

// An empty box has no current item and gives 0, the same as its "all" entry, so callers need no
// separate case.
qint64 TframeClientList::ComboId(QComboBox *Combo) const
{
    return Combo->currentIndex() < 0 ? 0 : Combo->currentData().toLongLong();
}

// With the tick set the new rows are added to the ones already found; empty options make the fill
// start afresh.
TSQLQueryOptions TframeClientList::NotClearOptions() const
{
    return chbNotClearResult->isChecked() ? TSQLQueryOptions(sqoAppend | sqoCheckPrimary) : TSQLQueryOptions();
}

void TframeClientList::FilterChanged(bool Replace)
{
    if (!DataLoaded() || FInSearch)
        return;
    // The group id is taken over here, when the user picks a filter. A search started from the
    // text box goes on with this stored value.
    FClientGroupID = ComboId(cbGroups);
    RunSearch(Replace ? TSQLQueryOptions() : NotClearOptions());
}

TSearchEnvironment TframeClientList::MakeEnvironment()
{
    // A table name is filled in only when its container exists and is not ignored; otherwise it
    // stays empty. The environment is made anew for each search, so it follows the current rights.
    TSearchEnvironment env;
    TbuDatabase *db = DM->Database();
    TbuDataContainer *clientsTbl = db->FindContainer(QStringLiteral("clients_tbl"));
    if (clientsTbl && clientsTbl->IsNotIgnored())
        env.ClientsTable = clientsTbl->SQLName();
    TbuDataContainer *belongsTbl = db->FindContainer(QStringLiteral("clients_groups_belongs_tbl"));
    if (belongsTbl && belongsTbl->IsNotIgnored())
        env.GroupsBelongsTable = belongsTbl->SQLName();
    TbuDataContainer *clients = db->FindContainer(QStringLiteral("clients"));
    env.ViewLegalAddress = TbvxPermissions::Allow(clients, avView, QStringLiteral("legal_address"), true);
    env.ViewPostalAddress = TbvxPermissions::Allow(clients, avView, QStringLiteral("postal_address"), true);
    // The delivery address needs more than the right: the clients container must also have the
    // field, which is checked before the right is asked.
    env.ViewDeliveryAddress = clients && clients->FindField(u"delivery_address_str")
                              && TbvxPermissions::Allow(clients, avView, QStringLiteral("delivery_address"), true);
    env.ViewPinCodes = TbvxPermissions::Allow(QStringLiteral("pincodes"), avView, QString(), true);
    TbuDataContainer *www = db->FindContainer(QStringLiteral("www_users"));
    env.WWWUserIdField = www && www->FindField(u"www_user_id");
    env.CustomFilterCondition = &TClientListRoutines::CustomFilterCondition;
    return env;
}

// ---- the search ----

void TframeClientList::MoveToHistory(const QString &Text)
{
    // The comparison is of the whole text and case-sensitive, so "Abc" and "abc" are two entries.
    // Repeating an old search moves it to the top: with "a, b, c" in the list, searching for "b"
    // gives "b, a, c".
    int at = edSearch->findText(Text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (at >= 0)
        edSearch->removeItem(at);
    edSearch->insertItem(0, Text);
    while (edSearch->count() > MaxHistoryLines)
        edSearch->removeItem(edSearch->count() - 1);
    edSearch->setCurrentIndex(0);
    // Removing and inserting items can change the edit line, so the text is set again at the end.
    edSearch->setEditText(Text);
}

void TframeClientList::DoSearch()
{
    TWaitCursorGuard busy;
    const QString text = edSearch->currentText().trimmed();
    if (!text.isEmpty())
        MoveToHistory(text);
    // The two modes differ in what they touch: one marks rows already in the tree, the other
    // queries the database and refills the container.
    if (cbSearchInFound->isChecked())
        SearchInFound();
    else
        RunSearch(NotClearOptions());
}

void TframeClientList::RunSearch(TSQLQueryOptions FillOptions)
{
    if (!DataLoaded())
        return;
    TSearchHelper helper;
    helper.Env = MakeEnvironment();
    // The helper asks back for each kind, and the answer is taken from the menu at that moment:
    // the kind must be both ticked and visible.
    helper.OnCanAction = [this](TbvxSearchFlags Kind) { return IsShown(KindAction(Kind)); };
    // Rebuilding the tree loses the scroll position, so it is remembered here and put back after
    // the load, or after a failed load before the error goes on to the caller.
    const int offset = vstSearch->OffsetY();
    QString text = edSearch->currentText().trimmed();
    if (text.isEmpty()) {
        // Blank text with no group chosen would ask for the whole client base, so nothing is run
        // and the present result stays. With a group chosen the blank text becomes "*", which
        // lists the whole group.
        if (ComboId(cbGroups) <= 0)
            return;
        text = QStringLiteral("*");
    }
    helper.CheckSearchString(text, DM->DebugEnabled());
    // isHidden is used instead of isVisible because it tells whether the box itself was hidden;
    // isVisible would also be false while the whole frame is not on the screen. The index -1 means
    // that the membership filter is off.
    helper.MakeFilterByGroupsDef(FClientGroupID, !cbGroupFilter->isHidden() ? cbGroupFilter->currentIndex() : -1);
    helper.MakeFilterByCompany(ComboId(cbCompany), !cbCompany->isHidden());
    helper.MakeFilterByClientState(ComboId(cbClientState), !cbClientState->isHidden());
    helper.MakeFilterByClientType(ComboId(cbClientType), !cbClientType->isHidden());
    helper.MakeFilterByKnownBuilding(ComboId(cbKnownBuilding), !cbKnownBuilding->isHidden());
    helper.MakeFilterByCustomFilter(ComboId(cbCustomFilter), !cbCustomFilter->isHidden());
    // The filters have to be set before this call, which builds the query from them, the text and
    // the ticked kinds. PrepareQuery then follows only when a query has come out.
    helper.CheckAll(text, tbiHierarchy->isChecked());
    if (helper.Query.isEmpty()) {
        // No kind took part: the search goes by client name.
        KindAction(sfClient)->setChecked(true);
        KindAction(sfClient)->setVisible(true);
        RunSearch(FillOptions);
        return;
    }
    helper.PrepareQuery();
    try {
        LoadSearchResult(helper.TempQuery, helper.Query, FillOptions, helper.BindVariables());
    } catch (...) {
        vstSearch->SetOffsetY(offset);
        throw;
    }
    vstSearch->SetOffsetY(offset);
    // Putting back the old offset may leave the selected row out of view, so it is scrolled to
    // afterwards.
    if (PVirtualNode sel = vstSearch->GetFirstSelected())
        vstSearch->ScrollIntoView(sel, false);
    // This reads the rows just loaded, so it has to follow the load.
    UpdateNeedHighLight();
    // A single client found is opened without a click: the first visible node is selected and
    // published at once. The delay is set to 0 for that time so that the selection does not leave
    // a timer running, and the previous value is put back afterwards.
    if (ClientsCount() == 1) {
        const int delay = ChangeDelay();
        SetChangeDelay(0);
        PVirtualNode node = vstSearch->GetFirstVisible();
        vstSearch->ClearSelection();
        vstSearch->SetFocusedNode(node);
        vstSearch->SetSelected(node, true);
        FlushChange();
        SetChangeDelay(delay);
    } else if (!vstSearch->FocusedNode()) {
        // With nothing focused the host is told so, with a null record and the id 0; otherwise it
        // would go on showing the client of the previous search.
        vstSearch->SetFocusedNode(nullptr);
        FClientID = 0;
        if (OnClickOrDblClickRecord)
            OnClickOrDblClickRecord(nullptr, false);
        if (OnClickOrDblClick)
            OnClickOrDblClick(0, false);
    }
    if (OnAfterSearch)
        OnAfterSearch();
}

void TframeClientList::UpdateNeedHighLight()
{
    // Each row is compared with the first one, and a single difference is enough. Flags 1, 1, 0
    // turn the bold on; 1, 1, 1 or 0, 0 leave it off. An empty result leaves it off too.
    bool first = true, last = false;
    FNeedHighLight = false;
    for (TbuRecord r : *FtbSearch->Records()) {
        const bool h = FflHighlight->AsBool(r);
        if (first)
            last = h, first = false;
        else if (h != last)
            FNeedHighLight = true;
    }
}

void TframeClientList::LoadSearchResult(const QString &TempQuery, const QString &Query, TSQLQueryOptions FillOptions,
                                        TbuBindVariables *BindVariables)
{
    if (Query.isEmpty())
        return;
    TWaitCursorGuard busy;
    // The query is opened before anything is cleared, so if it fails with an exception the old
    // tree and its rows are still intact.
    std::unique_ptr<TbuDBRecords> rows = TClientListRoutines::OpenSearchResult(TempQuery, Query, BindVariables);
    // The nodes and both lists refer to records of the container, so they are dropped before the
    // fill can replace those records.
    FprSearch->Clear();
    FrsClients.clear();
    FrsOther.clear();
    FtbSearch->SQLFillContainer(rows.get(), FillOptions);
    rows.reset();
    TbuRecord found = nullptr;
    // The position is restored by row type and id, which name the very row that was last current.
    // If that row is gone, any row of the same client will do.
    if (FHasBookmark) {
        const QVariantList key{QVariant(QString(FBookmarkTbl)), QVariant(FBookmarkId)};
        if (!FtbSearch->Locate(QStringLiteral("tbl;id"), TbuValues(key.data(), size_t(key.size())), found)
            && !FtbSearch->Locate(FflClientID, QVariant::fromValue<qlonglong>(FBookmarkClientId), found))
            found = nullptr;
    }
    // Without the old row there is no current client any more; a later selection sets a new one.
    if (!found)
        FClientID = 0;
    RebuildTree(found, true);
}

bool TframeClientList::AcceptClientRow(TbuRecord R)
{
    const qint64 id = FflClientID->AsInt64(R);
    // The client being located gets past all the filters below, so that going to a client by id
    // finds it whatever the settings hide.
    if (FLocateClientID != 0 && id == FLocateClientID)
        return true;
    if (!FShowAllClients) {
        const QChar app = FflApp->IsNull(R) ? QChar() : FflApp->AsChar(R);
        // A row counts as own when its application code is missing, blank or equal to
        // OwnBaseAppCode.
        const bool own = app.isNull() || app == u' ' || app == OwnBaseAppCode;
        // The flag picks one side: off, it drops the foreign clients; on, it drops the own ones.
        // With FShowAllClients the whole test is skipped and both sides stay.
        if (own == FForeignClientOnly)
            return false;
    }
    if (FInvClientStateID > 0 && !FflClState->IsNull(R) && FflClState->AsInt64(R) == FInvClientStateID)
        return false;
    return true;
}

// Besides filtering, this writes the computed state into the record, and the captions, the colours
// and ClientHasActiveObject all read it. It must therefore run over the rows before the tree is
// built or painted.
bool TframeClientList::AcceptObjectRow(TbuRecord R)
{
    if (FflType->AsChar(R) == u'C')
        return false;
    // The state is 0 without any dates, 2 inside the period and 3 outside it. A row without dates
    // thus has the expired bit clear and counts as active.
    int state = 0;
    if (!FflBeginDt->IsNull(R) || !FflEndDt->IsNull(R)) {
        // A missing date is passed as 0, so a period open on one side is still checked by the date
        // it has.
        const TDateTime b = FflBeginDt->IsNull(R) ? 0 : FflBeginDt->AsDatetime(R);
        const TDateTime e = FflEndDt->IsNull(R) ? 0 : FflEndDt->AsDatetime(R);
        state = DM->IsNowInRange(b, e) ? 2 : 3;
    }
    FflState->SetAsInteger(R, state);
    // Only the expired state can be hidden, and only when the setting says so.
    return state != 3 || FShowInactive;
}

QString TframeClientList::ClientDisplay(TbuRecord R)
{
    return acFullName->isChecked() ? FtbSearch->FieldByName(u"client_name")->AsString(R)
                                   : FtbSearch->FieldByName(u"client_code")->AsString(R);
}

QString TframeClientList::NodeText(PVirtualNode Node)
{
    TbuRecord r = FprSearch->NodeRecord(Node);
    if (!r)
        return QString();
    return FprSearch->IsClientNode(Node) ? ClientDisplay(r) : FflName->AsString(r);
}

void TframeClientList::RebuildTree(TbuRecord Record, bool Fire)
{
    FrsClients.clear();
    FrsOther.clear();
    QSet<qint64> seen;
    // The first row of each client, in the order of the index on client_id.
    std::vector<TbuRecord> rows(FtbSearch->Records()->begin(), FtbSearch->Records()->end());
    // The sort has to be stable: among the rows of one client it keeps the container's order, so
    // the row taken for the client node is the first one loaded.
    std::stable_sort(rows.begin(), rows.end(),
                     [this](TbuRecord A, TbuRecord B) { return FflClientID->AsInt64(A) < FflClientID->AsInt64(B); });
    for (TbuRecord r : rows) {
        const qint64 id = FflClientID->AsInt64(r);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        // The id is marked as seen before the test, so a client is judged by its first row alone.
        // If that row is refused, later rows of the same client do not bring it in.
        if (AcceptClientRow(r))
            FrsClients.push_back(r);
    }
    // Objects keep the container's order and are not reduced to one for each client.
    for (TbuRecord r : *FtbSearch->Records())
        if (AcceptObjectRow(r))
            FrsOther.push_back(r);
    FprSearch->Build(FtbSearch, FrsClients, FrsOther, tbiHierarchy->isChecked(),
                     [this](TbuRecord R) { return ClientDisplay(R); });
    UpdateActions();
    if (Record) {
        // The exact row is tried first and then the node of its client, which covers a row that
        // the present filters leave out. If neither exists the selection is left as it is.
        PVirtualNode node = FprSearch->FindNode(Record);
        if (!node)
            node = FprSearch->FindClientNode(FflClientID->AsInt64(Record));
        if (node) {
            vstSearch->ClearSelection();
            vstSearch->SetFocusedNode(node);
            vstSearch->SetSelected(node, true);
            vstSearch->ScrollIntoView(node, false);
        }
    }
    // Fire publishes the focused row at once instead of after the delay, for callers whose rebuild
    // may have changed the current client.
    if (Fire && vstSearch->FocusedNode())
        FlushChange();
}

bool TframeClientList::ClientHasActiveObject(qint64 ClientID)
{
    // The search runs over FrsOther, the rows that passed AcceptObjectRow, and goes through the
    // list for each client painted. A row without dates counts as active, since its expired bit is
    // clear.
    for (TbuRecord r : FrsOther)
        if (FflClientID->AsInt64(r) == ClientID && !(FflState->AsInteger(r) & 1))
            return true;
    return false;
}

QColor TframeClientList::ClientColor(TbuRecord R)
{
    // The colour of the client's type comes first and the state's colour is the fallback; an
    // invalid colour tells the painter to keep the default pen.
    if (!FflClType->IsNull(R))
        if (QColor c = FTypeColors.value(FflClType->AsInt64(R)); c.isValid())
            return c;
    if (!FflClState->IsNull(R))
        return FStateColors.value(FflClState->AsInt64(R));
    return QColor();
}

void TframeClientList::TreeChange(PVirtualNode)
{
    // Starting a running Qt timer restarts it. Walking over five rows with pauses of 100 ms
    // therefore gives one notice, 400 ms after the last row. An interval of 0 skips the timer and
    // publishes inside this call, which RunSearch uses for a single client.
    FChangePending = true;
    if (FChangeTimer->interval() <= 0)
        FlushChange();
    else
        FChangeTimer->start();
}

// This sets the text without starting a search; the caller runs it separately.
void TframeClientList::SetSearchText(const QString &AText) { edSearch->setEditText(AText); }

void TframeClientList::FocusResults()
{
    if (vstSearch && vstSearch->isEnabled() && vstSearch->isVisible())
        vstSearch->setFocus();
}

void TframeClientList::FlushChange()
{
    // Stopping the timer first keeps a pending change from being published a second time after
    // this one.
    FChangeTimer->stop();
    FChangePending = false;
    PublishCurrent();
}

void TframeClientList::PublishCurrent()
{
    TbuRecord r = FprSearch->NodeRecord(vstSearch->FocusedNode());
    // With no record under the focus nothing is sent, and both the bookmark and the current client
    // keep their last values.
    if (!r)
        return;
    // The type, id and client of the row are remembered as values, not as a record, because the
    // next search may replace the records. LoadSearchResult uses them to find the row again.
    FBookmarkTbl = FflType->AsChar(r);
    FBookmarkId = FflId->AsString(r);
    FBookmarkClientId = FflClientID->AsInt64(r);
    FHasBookmark = true;
    // The current client is set before the callbacks run, so a handler that asks the frame for it
    // gets the new one.
    FClientID = FBookmarkClientId;
    if (OnClickOrDblClickRecord)
        OnClickOrDblClickRecord(r, false);
    if (OnClickOrDblClick)
        OnClickOrDblClick(FClientID, false);
}

void TframeClientList::TreeDblClick()
{
    PVirtualNode node = vstSearch->FocusedNode();
    TbuRecord r = FprSearch->NodeRecord(node);
    if (!r)
        return;
    FClientID = FflClientID->AsInt64(r);
    // The flag tells the host that an object was opened rather than the client itself; it needs
    // both an object node and a row that is not of type 'C'.
    const bool objectClick = !FprSearch->IsClientNode(node) && FflType->AsChar(r) != u'C';
    if (OnClickOrDblClickRecord)
        OnClickOrDblClickRecord(r, objectClick);
    if (OnClickOrDblClick)
        OnClickOrDblClick(FClientID, objectClick);
    // A client row opens the card (for viewing without the edit right); the rights are asked
    // now, not at the last idle update.
    if (FflType->AsChar(r) == u'C' && acEditClient) {
        EditActionsUpdate();
        acEditClient->Execute();
    }
}

void TframeClientList::SearchInFound()
{
    QString text = edSearch->currentText().trimmed();
    // Runs of stars are folded into one, which matches the same texts with a simpler pattern.
    text.replace(QRegularExpression(QStringLiteral("\\*+")), QStringLiteral("*"));
    // Text without wildcards is looked for anywhere in the caption: "abc" becomes "*abc*". As soon
    // as the user types a wildcard, the pattern is taken as written and must fit the whole
    // caption.
    if (!text.isEmpty() && !text.contains(u'*') && !text.contains(u'?'))
        text = u'*' + text + u'*';
    // Blank text leaves the earlier marks in place, and the step below just moves on to the next
    // of them.
    if (!text.isEmpty()) {
        TWaitCursorGuard busy;
        FClientID = 0;
        vstSearch->BeginUpdate();
        // A node is marked when its text matches or a node below it is marked.
        std::function<bool(PVirtualNode)> mark = [&](PVirtualNode Node) -> bool {
            bool below = false;
            // The recursive call stands on the left of the "or" on purpose: the other way round,
            // the first marked child would stop the evaluation and its siblings would keep their
            // old marks.
            for (PVirtualNode c = vstSearch->GetFirstChild(Node); c; c = vstSearch->GetNextSibling(c))
                below = mark(c) || below;
            const bool hit = below || WildcardMatch(text, NodeText(Node));
            // The mark is written for misses as well as hits, which clears what an earlier search
            // left on the row.
            if (TbuRecord r = FprSearch->NodeRecord(Node))
                FflIsFnd->SetAsBool(r, hit);
            return hit;
        };
        // A null parent stands for the invisible root, so this loop covers the top-level nodes and
        // the recursion the rest.
        for (PVirtualNode n = vstSearch->GetFirstChild(nullptr); n; n = vstSearch->GetNextSibling(n))
            mark(n);
        vstSearch->EndUpdate();
    }
    vstSearch->Invalidate();
    // The step starts from the node after the focused one, so repeating the same search moves on
    // to the next match.
    FindMarked(true);
    UpdateActions();
    if (OnAfterSearch)
        OnAfterSearch();
}

void TframeClientList::FindMarked(bool Forward)
{
    PVirtualNode node = vstSearch->FocusedNode();
    for (;;) {
        // With nothing focused the walk begins at the first node, or at the last one when going
        // backwards. It does not wrap round: at the end it beeps and leaves the focus and
        // selection unchanged.
        node = Forward ? (node ? vstSearch->GetNext(node) : vstSearch->GetFirst())
                       : (node ? vstSearch->GetPrevious(node) : vstSearch->GetLast());
        if (!node) {
            QApplication::beep();
            return;
        }
        TbuRecord r = FprSearch->NodeRecord(node);
        if (r && FflIsFnd->AsBool(r))
            break;
    }
    // The selection is cleared and set inside one update, so the tree is redrawn once; the
    // scrolling follows after the update has ended.
    vstSearch->BeginUpdate();
    vstSearch->ClearSelection();
    vstSearch->SetFocusedNode(node);
    vstSearch->SetSelected(node, true);
    vstSearch->EndUpdate();
    vstSearch->ScrollIntoView(node, false);
}
