// Value-calculation methods and their operators (see the header).
#include "packages/discount_methods.h"

#include "base/global_config.h"
#include "session/permissions.h"
#include "session/session.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// Lets a user browse, edit and pick calculation methods in a tree of type, method and operator
// rows, with a card dialog for a method and another for an operator. Rows and their records are
// loaded together by RebuildMethodTree; an item carries only kind, id and type letter in column 0,
// and the record is looked up by id in the cached lists. Cards work on copies, check and save to
// the database themselves, and on success the tree is reloaded and the saved row focused. The
// current service class and the optional type filter decide which methods appear, so both must be
// set before a method can be focused.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kKindRole = Qt::UserRole + 2;
constexpr int kTypeRole = Qt::UserRole + 3;
const QColor kTypeBand(255, 255, 225); // clInfoBk
const QColor kMethodBand(255, 255, 204);
// Used both as the object name and as part of the key under which the last service class is read
// and saved; a new text here would lose the saved choice.
const QString kWindowName = QStringLiteral("frmDiscountMethods");

TbuDBConnection *Db()
{
    return CurrentDBConnection();
}

// Reduces a database error to one line for the user: the first line only, and of that the part
// after the severity prefix. "ERROR: bad value" followed by a context line becomes "bad value".
QString ErrorText(const std::exception &E)
{
    QString s = QString::fromUtf8(E.what()).section(QLatin1Char('\n'), 0, 0).trimmed();
    for (const QString &p : {QStringLiteral("ERROR:"), QStringLiteral("ОШИБКА:")})
        if (const int i = s.indexOf(p); i >= 0)
            s = s.mid(i + p.size()).trimmed();
    return s;
}

// The letter is what items, combos and records carry; the caption is for display. The order here
// is the order in the card's combo, while the tree sorts a copy by caption.
const QList<QPair<QChar, QString>> &MethodTypes()
{
    static const QList<QPair<QChar, QString>> t = {
        {u'V', QStringLiteral("По значению")}, {u'S', QStringLiteral("По статистике")}, {u'Q', QStringLiteral("По стоимости")}};
    return t;
}

// The methods rate every charge that uses them: no right set means no right.
bool Allowed(TAllowVerb Verb)
{
    return TbvxPermissions::Allow(QStringLiteral("discount_methods"), Verb, QString(), false);
}

QLabel *MakeError(QWidget *Parent)
{
    auto *l = new QLabel(Parent);
    l->setObjectName(QStringLiteral("lbError"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #b00000"));
    l->hide();
    return l;
}

void ShowError(QLabel *L, const QString &Text)
{
    L->setText(Text);
    L->setVisible(!Text.isEmpty());
}

// Data that the combo does not offer selects item 0. In the combos that start with a blank item
// this means "nothing chosen"; in the type combo it means the first type.
void SetCombo(QComboBox *C, const QVariant &Data)
{
    const int i = C->findData(Data);
    C->setCurrentIndex(i >= 0 ? i : 0);
}

// A blank item gives a null QChar, which the records use for "not set".
QChar ComboLetter(const QComboBox *C)
{
    const QString s = C->currentData().toString();
    return s.isEmpty() ? QChar() : s.at(0);
}

// The item must already belong to the tree: Qt ignores the spanning call for an item without a
// view.
void Band(QTreeWidgetItem *I, const QColor &C)
{
    for (int c = 0; c < 7; ++c)
        I->setBackground(c, C);
    I->setFirstColumnSpanned(true);
}

} // namespace

// Puts the sign after the lower bound and DetailToText puts it before the upper one, so the two
// columns read as a range around x: "100 <=" and "< 500" mean 100 <= x < 500.
QString DetailFromText(const TDiscDetail &D)
{
    return D.From + (D.FromExclusive ? QStringLiteral(" <") : QStringLiteral(" <="));
}

QString DetailToText(const TDiscDetail &D)
{
    return (D.ToExclusive ? QStringLiteral("< ") : QStringLiteral("<= ")) + D.To;
}

// ---- TfrmDiscountMethods ------------------------------------------------------------------

TfrmDiscountMethods::TfrmDiscountMethods(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("Методы расчёта значений"));
    setSizeGripEnabled(true);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    ClassMenu = new QMenu(QStringLiteral("Классы услуг"), this);
    ClassMenu->setObjectName(QStringLiteral("pmServiceClasses"));
    smiServiceClass = new QToolButton(bar);
    smiServiceClass->setObjectName(QStringLiteral("smiServiceClass"));
    smiServiceClass->setPopupMode(QToolButton::InstantPopup);
    smiServiceClass->setToolButtonStyle(Qt::ToolButtonTextOnly);
    smiServiceClass->setMenu(ClassMenu);
    bar->addWidget(smiServiceClass);
    bar->addSeparator();
    acNewMethod = bar->addAction(QStringLiteral("Новый алгоритм"));
    acNewMethod->setObjectName(QStringLiteral("acNewMethod"));
    acNewMethod->setToolTip(QStringLiteral("Создать новый алгоритм расчета"));
    acNewDetail = bar->addAction(QStringLiteral("Новый оператор"));
    acNewDetail->setObjectName(QStringLiteral("acNewDetail"));
    acNewDetail->setToolTip(QStringLiteral("Добавить оператор в алгоритм"));
    acEdit = bar->addAction(QStringLiteral("Изменить"));
    acEdit->setObjectName(QStringLiteral("acEdit"));
    acEdit->setToolTip(QStringLiteral("Изменить"));
    acDelete = bar->addAction(QStringLiteral("Удалить"));
    acDelete->setObjectName(QStringLiteral("acDelete"));
    acDelete->setToolTip(QStringLiteral("Удалить"));
    v->addWidget(bar);

    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("vstMethods"));
    FTree->setHeaderLabels({QStringLiteral("Название/Функция"), QStringLiteral("Значение от"), QStringLiteral("Значение до"),
                            QStringLiteral("Аргумент функции (B)"), QStringLiteral("Приоритет"), QStringLiteral("Примечание"),
                            QStringLiteral("Формула")});
    const int widths[] = {240, 85, 85, 140, 75, 110, 120};
    for (int c = 0; c < 7; ++c)
        FTree->setColumnWidth(c, widths[c]);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(FTree, 1);
    auto *popup = new QMenu(this);
    popup->addMenu(ClassMenu);
    popup->addAction(acNewMethod);
    popup->addAction(acNewDetail);
    popup->addAction(acEdit);
    popup->addAction(acDelete);
    popup->setDefaultAction(acEdit);
    // The point comes in viewport coordinates, so it is mapped through the viewport and not the
    // tree, whose header would shift the menu.
    connect(FTree, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &P) { popup->popup(FTree->viewport()->mapToGlobal(P)); });

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *bl = new QHBoxLayout(pnlButtons);
    bl->addStretch(1);
    acSelect = new QAction(QStringLiteral("Выбрать"), this);
    acSelect->setObjectName(QStringLiteral("acSelect"));
    auto *choose = new QPushButton(QStringLiteral("Выбрать"), pnlButtons);
    choose->setObjectName(QStringLiteral("btnSelect"));
    choose->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), pnlButtons);
    close->setObjectName(QStringLiteral("btnClose"));
    bl->addWidget(choose);
    bl->addWidget(close);
    v->addWidget(pnlButtons);
    StatusBar = new QStatusBar(this);
    v->addWidget(StatusBar);
    // A push button does not follow an action by itself, so its enabled state is copied on each
    // change. The connection must exist before SetSelectMode below, whose UpdateActions call
    // disables the action and thereby the button.
    connect(acSelect, &QAction::changed, choose, [this, choose] { choose->setEnabled(acSelect->isEnabled()); });
    connect(choose, &QPushButton::clicked, acSelect, &QAction::trigger);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    connect(acNewMethod, &QAction::triggered, this, [this] { CreateMethod(); });
    connect(acNewDetail, &QAction::triggered, this, [this] { CreateDetail(); });
    connect(acEdit, &QAction::triggered, this, [this] { EditNode(); });
    connect(acDelete, &QAction::triggered, this, [this] { DeleteNode(); });
    connect(acSelect, &QAction::triggered, this, [this] { Choose(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *I) {
        // Only a row without children opens its card this way, because a double click on a parent
        // row already expands or collapses it.
        if (I && I->childCount() == 0 && acEdit->isEnabled())
            EditNode();
    });
    // Must come after the actions, the tree, the button panel and the status bar have been
    // created, since it and UpdateActions touch all of them.
    SetSelectMode(false);
    resize(820, 480);

    const QString saved = GlobalReadString(QStringLiteral("ServiceClass"), kWindowName, QString());
    // Fills the tree even if no class gets chosen next, for example without a connection or when
    // the saved class is no longer offered. When a class is chosen, the menu call rebuilds the
    // tree again for it.
    RebuildMethodTree();
    FillServiceClassMenu(saved.isEmpty() ? QChar() : saved.at(0));
}

// Saves the class for the next window. No class is written as an empty text, which the constructor
// reads as a null letter and so takes the first class offered.
TfrmDiscountMethods::~TfrmDiscountMethods()
{
    if (TGlobalConfig *c = GlobalConfig())
        c->WriteString(QStringLiteral("ServiceClass"), kWindowName,
                       FCurrentSrvClass.isNull() ? QString() : QString(FCurrentSrvClass));
}

// Selection mode shows the buttons in place of the status bar. UpdateActions has to follow,
// because acSelect depends on the flag.
void TfrmDiscountMethods::SetSelectMode(bool On)
{
    FSelectMode = On;
    pnlButtons->setVisible(On);
    StatusBar->setVisible(!On);
    UpdateActions();
}

// Refills the class menu and picks a class: a null AClass takes the first one, otherwise the one
// with that code. With classes T and D, null picks T and 'D' picks D; a letter not in the menu
// picks nothing, and the current class and tree stay as they are.
void TfrmDiscountMethods::FillServiceClassMenu(QChar AClass)
{
    // Clearing the menu deletes its own actions but not the group, which belongs to the dialog;
    // without the loop below every refill would leave one more group behind.
    ClassMenu->clear();
    for (QActionGroup *g : findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly))
        delete g;
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    QAction *chosen = nullptr;
    if (TbuDBConnection *db = Db())
        for (const TDiscChoice &c : TDiscountMethodRoutines::ServiceClassesUsing(db, QStringLiteral("TARIFF_PLANS"))) {
            QAction *a = ClassMenu->addAction(c.Name);
            a->setCheckable(true);
            a->setData(c.Code);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, a] { SelectClassItem(a); });
            if ((AClass.isNull() && !chosen) || (!AClass.isNull() && c.Code == QString(AClass)))
                chosen = a;
        }
    if (chosen)
        SelectClassItem(chosen);
    else if (smiServiceClass->text().isEmpty())
        smiServiceClass->setText(QStringLiteral("Классы услуг"));
}

// Makes a class current and reloads the tree for it. Checking the item emits toggled, not
// triggered, so the connection made in FillServiceClassMenu does not call this again.
void TfrmDiscountMethods::SelectClassItem(QAction *Item)
{
    smiServiceClass->setText(Item->text());
    Item->setChecked(true);
    const QString c = Item->data().toString();
    FCurrentSrvClass = c.isEmpty() ? QChar() : c.at(0);
    RebuildMethodTree();
}

// Reloads both lists and builds the tree anew, then puts the focus back on the same node if it
// still exists. Pointers obtained from MethodOf, DetailOf or FocusedMethod and item pointers are
// invalid afterwards, so callers must take what they need before calling it.
void TfrmDiscountMethods::RebuildMethodTree()
{
    // The focus is remembered as values, since clear() deletes the items themselves.
    const TNodeKind keepKind = CurrentKind();
    const qint64 keepId = CurrentId();
    const QChar keepType = FocusedType();
    FTree->clear();
    FMethods.clear();
    FDetails.clear();
    if (TbuDBConnection *db = Db()) {
        try {
            FMethods = TDiscountMethodRoutines::Methods(db);
            FDetails = TDiscountMethodRoutines::Details(db);
        } catch (const std::exception &e) {
            // A failed load still leaves a usable tree: if reading the operators fails, the
            // methods already read are shown without them; if reading the methods fails, only the
            // type rows appear.
            Report(ErrorText(e));
        }
    }
    QList<QPair<QChar, QString>> types = MethodTypes();
    // Sorts a local copy, because MethodTypes returns a shared constant list.
    std::sort(types.begin(), types.end(), [](const auto &A, const auto &B) { return A.second < B.second; });
    for (const auto &t : types) {
        if (!DiscMethTypesFilter.isNull() && t.first != DiscMethTypesFilter)
            continue;
        auto *ti = new QTreeWidgetItem(FTree, {t.second});
        ti->setData(0, kKindRole, int(nkType));
        ti->setData(0, kTypeRole, QString(t.first));
        Band(ti, kTypeBand);
        QList<const TDiscMethod *> methods;
        // A method without a service class is shown under every class. With class 'T' current, the
        // tree takes methods of class 'T' and those with none; with no class current, only those
        // with none.
        for (const TDiscMethod &m : FMethods)
            if (m.Type == t.first && (m.ServiceClass.isNull() || m.ServiceClass == FCurrentSrvClass))
                methods << &m;
        // The user function's name separates methods of equal name; full ties keep the order in
        // which the database returned them. The pointers stay valid here because FMethods is not
        // changed during the loops.
        std::stable_sort(methods.begin(), methods.end(), [](const TDiscMethod *A, const TDiscMethod *B) {
            return A->Name != B->Name ? A->Name < B->Name : A->UFuncName < B->UFuncName;
        });
        for (const TDiscMethod *m : methods) {
            auto *mi = new QTreeWidgetItem(ti, {m->Name, m->UFuncName});
            mi->setData(0, kKindRole, int(nkMethod));
            mi->setData(0, kIdRole, m->Id);
            // Methods and operators repeat the type letter of their branch, so that FocusedType
            // can read it from the focused row without climbing to the top.
            mi->setData(0, kTypeRole, QString(t.first));
            for (int c = 0; c < 7; ++c)
                mi->setBackground(c, kMethodBand);
            // Blue text marks a method that has a user function, whose name stands in the second
            // column.
            if (!m->UFuncName.isEmpty())
                for (int c = 0; c < 7; ++c)
                    mi->setForeground(c, QColor(Qt::blue));
            QList<const TDiscDetail *> details;
            for (const TDiscDetail &d : FDetails)
                if (d.MethodId == m->Id)
                    details << &d;
            // Operators are listed by rising priority; those with equal priority keep the order
            // they were loaded in.
            std::stable_sort(details.begin(), details.end(),
                             [](const TDiscDetail *A, const TDiscDetail *B) { return A->Priority < B->Priority; });
            for (const TDiscDetail *d : details) {
                auto *di = new QTreeWidgetItem(mi, {d->FuncName, DetailFromText(*d), DetailToText(*d), d->BValue,
                                                    QString::number(d->Priority), d->FuncRemark, d->Expression});
                di->setData(0, kKindRole, int(nkDetail));
                di->setData(0, kIdRole, d->Id);
                di->setData(0, kTypeRole, QString(t.first));
                for (int c = 1; c < 5; ++c)
                    di->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            }
        }
    }
    FTree->expandAll();
    // Type rows have no id and are found by their letter; methods and operators are found by kind
    // and id. If the node is gone or hidden by the filter, the first row is taken below.
    if (keepKind == nkType) {
        for (int i = 0; i < FTree->topLevelItemCount(); ++i)
            if (FTree->topLevelItem(i)->data(0, kTypeRole).toString() == QString(keepType))
                FTree->setCurrentItem(FTree->topLevelItem(i));
    } else if (keepId > 0) {
        Focus(keepKind, keepId);
    }
    if (!FTree->currentItem() && FTree->topLevelItemCount() > 0)
        FTree->setCurrentItem(FTree->topLevelItem(0));
    UpdateActions();
}

// Kind and id are compared together, so a method and an operator with the same number are not
// confused. When nothing matches, the current row stays and false is returned.
bool TfrmDiscountMethods::Focus(TNodeKind Kind, qint64 Id)
{
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
        if ((*it)->data(0, kKindRole).toInt() == Kind && (*it)->data(0, kIdRole).toLongLong() == Id) {
            FTree->setCurrentItem(*it);
            return true;
        }
    return false;
}

// Kind 0 stands for no current row. DeleteNode relies on this when there is no neighbour to focus.
TfrmDiscountMethods::TNodeKind TfrmDiscountMethods::CurrentKind() const
{
    QTreeWidgetItem *i = FTree ? FTree->currentItem() : nullptr;
    return i ? TNodeKind(i->data(0, kKindRole).toInt()) : TNodeKind(0);
}

// Returns 0 for no row and for a type row, which has no id stored, so a positive id means a method
// or an operator.
qint64 TfrmDiscountMethods::CurrentId() const
{
    QTreeWidgetItem *i = FTree ? FTree->currentItem() : nullptr;
    return i ? i->data(0, kIdRole).toLongLong() : 0;
}

QChar TfrmDiscountMethods::FocusedType() const
{
    QTreeWidgetItem *i = FTree ? FTree->currentItem() : nullptr;
    const QString t = i ? i->data(0, kTypeRole).toString() : QString();
    return t.isEmpty() ? QChar() : t.at(0);
}

// The pointer leads into FMethods and lives only until the next RebuildMethodTree; null means that
// the id is not among the loaded methods.
const TDiscMethod *TfrmDiscountMethods::MethodOf(qint64 Id) const
{
    for (const TDiscMethod &m : FMethods)
        if (m.Id == Id)
            return &m;
    return nullptr;
}

const TDiscDetail *TfrmDiscountMethods::DetailOf(qint64 Id) const
{
    for (const TDiscDetail &d : FDetails)
        if (d.Id == Id)
            return &d;
    return nullptr;
}

// An operator row stands for the method it belongs to, so adding an operator and choosing a method
// work from either row. A type row or no row gives null.
const TDiscMethod *TfrmDiscountMethods::FocusedMethod() const
{
    switch (CurrentKind()) {
    case nkMethod:
        return MethodOf(CurrentId());
    case nkDetail:
        if (const TDiscDetail *d = DetailOf(CurrentId()))
            return MethodOf(d->MethodId);
        return nullptr;
    default:
        return nullptr;
    }
}

// Derives the enabled state of the actions from the focused row, the user's rights and the mode. A
// new method can start from a type row; the other actions need a method or an operator. Choosing
// also needs selection mode and, under a type filter, a row of that type.
void TfrmDiscountMethods::UpdateActions()
{
    // acSelect is the last action the constructor creates, so its presence means that the others
    // and the tree exist too.
    if (!acSelect)
        return;
    const TNodeKind k = CurrentKind();
    const bool node = k == nkMethod || k == nkDetail;
    acNewMethod->setEnabled(FTree->currentItem() != nullptr && Allowed(avNew));
    acNewDetail->setEnabled(node && Allowed(avNew));
    acEdit->setEnabled(node && Allowed(avEdit));
    acDelete->setEnabled(node && Allowed(avDelete));
    acSelect->setEnabled(FSelectMode && node && (DiscMethTypesFilter.isNull() || FocusedType() == DiscMethTypesFilter));
}

// A set Question handler answers in place of the message box. Its result is compared with
// QMessageBox::Yes, so it must return that value to confirm.
int TfrmDiscountMethods::Ask(const QString &Text)
{
    if (Question)
        return Question(Text);
    return QMessageBox::question(this, QStringLiteral("Удаление"), Text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
}

// Keeps the text and shows it in the status bar; an empty text clears the previous message. The
// box appears only while the window is visible and no Question handler is set, so a load error
// during construction opens none.
void TfrmDiscountMethods::Report(const QString &Text)
{
    FLastMessage = Text;
    StatusBar->showMessage(Text);
    if (!Question && !Text.isEmpty() && isVisible())
        QMessageBox::warning(this, windowTitle(), Text);
}

// The handler is called before exec(), which does not return until the card is closed.
int TfrmDiscountMethods::Run(QDialog &D)
{
    if (OnCard)
        OnCard(&D);
    return D.exec();
}

// Brings a saved method into view. If its class is the current one, a reload is enough; if a 'T'
// method was saved as 'D' while 'T' is shown, the menu has to switch to 'D' first or the method
// would not be in the tree to focus.
void TfrmDiscountMethods::AfterMethodSaved(const TDiscMethod &M)
{
    if (M.ServiceClass == FCurrentSrvClass)
        RebuildMethodTree();
    else
        FillServiceClassMenu(M.ServiceClass);
    Focus(nkMethod, M.Id);
}

bool TfrmDiscountMethods::CreateMethod()
{
    TDiscMethod m;
    // The new method takes the type of the focused branch, whichever level is focused. With no row
    // the type stays null, and the card then preselects 'V'.
    switch (CurrentKind()) {
    case nkType:
    case nkMethod:
        m.Type = FocusedType();
        break;
    case nkDetail:
        if (!FTree->currentItem()->parent()
            || FTree->currentItem()->parent()->data(0, kKindRole).toInt() != nkMethod)
            return false;
        m.Type = FocusedType();
        break;
    default:
        break;
    }
    m.ServiceClass = FCurrentSrvClass;
    TfrmDiscountMethod card(this, m);
    // Has to be set before the card runs, because the card applies it when it is shown.
    card.CanEditTypeName = CanEditTypeName;
    if (Run(card) != QDialog::Accepted)
        return false;
    AfterMethodSaved(card.Method());
    return true;
}

// Adds an operator to the focused method; from an operator row the new one goes to the same
// method. The method's name and unit are handed to the card before the reload makes the pointer
// invalid.
void TfrmDiscountMethods::CreateDetail()
{
    const TDiscMethod *m = FocusedMethod();
    if (!m)
        return;
    TDiscDetail d;
    d.MethodId = m->Id;
    TfrmDiscountDetail card(this, d, m->Name, m->ValueTypeShortName);
    if (Run(card) != QDialog::Accepted)
        return;
    RebuildMethodTree();
    Focus(nkDetail, card.Detail().Id);
}

// Opens the card that fits the focused row, and does nothing on a type row. For an operator both
// its record and its method must be loaded, since the card shows the method's name and unit.
void TfrmDiscountMethods::EditNode()
{
    if (CurrentKind() == nkMethod) {
        const TDiscMethod *m = MethodOf(CurrentId());
        if (!m)
            return;
        TfrmDiscountMethod card(this, *m);
        card.CanEditTypeName = CanEditTypeName;
        if (Run(card) == QDialog::Accepted)
            AfterMethodSaved(card.Method());
    } else if (CurrentKind() == nkDetail) {
        const TDiscDetail *d = DetailOf(CurrentId());
        const TDiscMethod *m = d ? MethodOf(d->MethodId) : nullptr;
        if (!m)
            return;
        TfrmDiscountDetail card(this, *d, m->Name, m->ValueTypeShortName);
        if (Run(card) != QDialog::Accepted)
            return;
        RebuildMethodTree();
        Focus(nkDetail, card.Detail().Id);
    }
}

void TfrmDiscountMethods::DeleteNode()
{
    const TNodeKind k = CurrentKind();
    QTreeWidgetItem *item = FTree->currentItem();
    if (!item || (k != nkMethod && k != nkDetail))
        return;
    const qint64 id = CurrentId();
    QString text;
    if (k == nkMethod) {
        const TDiscMethod *m = MethodOf(id);
        text = QStringLiteral("Удалить алгоритм \"%1\"?").arg(m ? m->Name : QString());
    } else {
        const TDiscDetail *d = DetailOf(id);
        text = QStringLiteral("Удалить оператор \"%1\"?").arg(d ? d->FuncName : QString());
    }
    // No, Cancel and closing the box all leave the node in place.
    if (Ask(text) != QMessageBox::Yes)
        return;
    // The node to focus afterwards: its next sibling, its previous one, the node above, below.
    QTreeWidgetItem *parent = item->parent();
    const int at = parent ? parent->indexOfChild(item) : FTree->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : FTree->topLevelItemCount();
    const auto sibling = [&](int I) { return parent ? parent->child(I) : FTree->topLevelItem(I); };
    // Of three siblings, deleting the second (at = 1) picks the third and deleting the third (at =
    // 2) picks the second. An only child has no sibling, and the row above it is its parent.
    QTreeWidgetItem *next = at + 1 < count ? sibling(at + 1) : at > 0 ? sibling(at - 1) : nullptr;
    if (!next)
        next = FTree->itemAbove(item);
    if (!next)
        next = FTree->itemBelow(item);
    // The neighbour is kept as kind, id and type letter because the reload deletes its item.
    const TNodeKind nextKind = next ? TNodeKind(next->data(0, kKindRole).toInt()) : TNodeKind(0);
    const qint64 nextId = next ? next->data(0, kIdRole).toLongLong() : 0;
    const QString nextType = next ? next->data(0, kTypeRole).toString() : QString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (k == nkMethod)
            TDiscountMethodRoutines::DeleteMethod(Db(), id);
        else
            TDiscountMethodRoutines::DeleteDetail(Db(), id);
        QApplication::restoreOverrideCursor();
    } catch (const std::exception &e) {
        // The cursor is restored before the report, so that a message box does not come up under a
        // wait cursor. The tree is left untouched, as nothing was deleted.
        QApplication::restoreOverrideCursor();
        Report(ErrorText(e));
        return;
    }
    // Clears the message of an earlier failed attempt.
    Report(QString());
    RebuildMethodTree();
    // The reload cannot find the deleted node and falls back to the first row, so the focus is
    // moved to the chosen neighbour here.
    if (nextKind == nkType) {
        for (int i = 0; i < FTree->topLevelItemCount(); ++i)
            if (FTree->topLevelItem(i)->data(0, kTypeRole).toString() == nextType)
                FTree->setCurrentItem(FTree->topLevelItem(i));
    } else if (nextKind != 0) {
        Focus(nextKind, nextId);
    }
    UpdateActions();
}

// Copies the whole method into CurrID before closing, so the result does not depend on the cached
// list. An operator row selects its method.
void TfrmDiscountMethods::Choose()
{
    if (!acSelect->isEnabled())
        return;
    if (const TDiscMethod *m = FocusedMethod()) {
        CurrID = *m;
        accept();
    }
}

// Prepares the window for one existing method: type 'S' only, type not editable, class as given.
// Returns false if the method is not in the tree under these filters; otherwise its first operator
// gets the focus, or the method itself if it has none.
bool TfrmDiscountMethods::EditDiscMethods(qint64 AMethodId, QChar AServiceClass)
{
    DiscMethTypesFilter = u'S';
    CanEditTypeName = false;
    // Applies the new type filter even when the class is not in the menu, in which case
    // FillServiceClassMenu does not rebuild the tree.
    RebuildMethodTree();
    // Drops the result of an earlier run of the same window.
    setResult(0);
    FillServiceClassMenu(AServiceClass);
    if (!Focus(nkMethod, AMethodId))
        return false;
    if (FTree->currentItem()->childCount() > 0)
        FTree->setCurrentItem(FTree->currentItem()->child(0));
    return true;
}

// Starts a new method of type 'S' straight from a caller. The 'S' row is focused first because
// CreateMethod takes the type from the focused row and the class from the current menu choice.
// Returns false without the right to create, or if the card is cancelled.
bool TfrmDiscountMethods::NewDiscMethod()
{
    DiscMethTypesFilter = u'S';
    CanEditTypeName = false;
    RebuildMethodTree();
    setResult(0);
    FillServiceClassMenu(u'T');
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        if (FTree->topLevelItem(i)->data(0, kTypeRole).toString() == QStringLiteral("S"))
            FTree->setCurrentItem(FTree->topLevelItem(i));
    return acNewMethod->isEnabled() && CreateMethod();
}

// ---- TfrmDiscountMethod -------------------------------------------------------------------

TfrmDiscountMethod::TfrmDiscountMethod(QWidget *AParent, const TDiscMethod &AMethod) : QDialog(AParent), FMethod(AMethod)
{
    setObjectName(QStringLiteral("frmDiscountMethod"));
    setWindowTitle(QStringLiteral("Методы расчёта значений"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    edName = new QLineEdit(FMethod.Name, this);
    edName->setObjectName(QStringLiteral("edName"));
    f->addRow(QStringLiteral("Название алгоритма:"), edName);
    cbTypeName = new QComboBox(this);
    cbTypeName->setObjectName(QStringLiteral("cbTypeName"));
    for (const auto &t : MethodTypes())
        cbTypeName->addItem(t.second, QString(t.first));
    SetCombo(cbTypeName, QString(FMethod.Type.isNull() ? QChar(u'V') : FMethod.Type));
    f->addRow(QStringLiteral("Тип:"), cbTypeName);
    cbServiceClassName = new QComboBox(this);
    cbServiceClassName->setObjectName(QStringLiteral("cbServiceClassName"));
    // The blank first item means "no class"; the Delete key goes back to it by its index 0.
    cbServiceClassName->addItem(QString(), QString());
    // Tells whether the method's class is covered by the list: true at once for a method without a
    // class, otherwise when one of the codes offered equals it.
    bool own = FMethod.ServiceClass.isNull();
    if (TbuDBConnection *db = Db())
        for (const TDiscChoice &c : TDiscountMethodRoutines::ServiceClassesUsing(db, QStringLiteral("TARIFF_PLANS"))) {
            cbServiceClassName->addItem(c.Name, c.Code);
            own = own || c.Code == QString(FMethod.ServiceClass);
        }
    // A class the method has keeps its item, so that saving does not drop it.
    if (!own)
        cbServiceClassName->addItem(FMethod.ServiceClassName.isEmpty() ? QString(FMethod.ServiceClass) : FMethod.ServiceClassName,
                                    QString(FMethod.ServiceClass));
    SetCombo(cbServiceClassName, FMethod.ServiceClass.isNull() ? QString() : QString(FMethod.ServiceClass));
    f->addRow(QStringLiteral("Класс услуги:"), cbServiceClassName);
    cbValueTypes = new QComboBox(this);
    cbValueTypes->setObjectName(QStringLiteral("cbValueTypes"));
    f->addRow(QStringLiteral("Тип значения:"), cbValueTypes);
    v->addLayout(f);
    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmDiscountMethod::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    // The order matters: the value types depend on the class selected above, and the method's own
    // value type can be selected only once they are filled in. The connection comes last, so that
    // setting the class in the constructor does not refill them.
    FillValueTypes();
    SetCombo(cbValueTypes, FMethod.ValueType.isNull() ? QString() : QString(FMethod.ValueType));
    connect(cbServiceClassName, &QComboBox::currentIndexChanged, this, [this] { FillValueTypes(); });
    cbServiceClassName->installEventFilter(this);
    cbValueTypes->installEventFilter(this);
    edName->setFocus();
    resize(420, sizeHint().height());
}

// Offers the value types of the selected class and keeps the current choice if the new class has
// it too; otherwise the blank item is selected. Signals are blocked so that clearing and refilling
// is not seen as a change by the user.
void TfrmDiscountMethod::FillValueTypes()
{
    const QString keep = cbValueTypes->currentData().toString();
    const QSignalBlocker block(cbValueTypes);
    cbValueTypes->clear();
    cbValueTypes->addItem(QString(), QString());
    if (TbuDBConnection *db = Db())
        for (const QStringList &t : TDiscountMethodRoutines::ValueTypes(db, ComboLetter(cbServiceClassName)))
            cbValueTypes->addItem(t.at(0), t.at(1));
    SetCombo(cbValueTypes, keep);
}

// The flag is read here and not in the constructor because the caller sets it on the finished
// card.
void TfrmDiscountMethod::showEvent(QShowEvent *E)
{
    cbTypeName->setEnabled(CanEditTypeName);
    QDialog::showEvent(E);
}

// Delete empties the class or the value type, whose lists cannot be cleared by typing. Returning
// true keeps the key from the combo itself.
bool TfrmDiscountMethod::eventFilter(QObject *O, QEvent *E)
{
    if (E->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(E)->key() == Qt::Key_Delete) {
        if (O == cbServiceClassName) {
            cbServiceClassName->setCurrentIndex(0);
            return true;
        }
        if (O == cbValueTypes) {
            cbValueTypes->setCurrentIndex(0);
            return true;
        }
    }
    return QDialog::eventFilter(O, E);
}

void TfrmDiscountMethod::accept()
{
    // The edits are gathered in a copy: after a refusal or an error the card stays open and
    // FMethod still holds the last saved state.
    TDiscMethod m = FMethod;
    m.Name = edName->text().trimmed();
    m.Type = ComboLetter(cbTypeName);
    m.ServiceClass = ComboLetter(cbServiceClassName);
    m.ValueType = ComboLetter(cbValueTypes);
    try {
        // A method that the rating could not evaluate is not saved: its user function, its
        // operators' formulas, checked for the type it is about to get.
        const QString wrong = TDiscountMethodRoutines::CheckMethod(Db(), m.Id, m.Type);
        if (!wrong.isEmpty()) {
            ShowError(FError, wrong);
            return;
        }
        // The returned id is stored in the record, so the caller can focus a newly created method
        // through Method().
        m.Id = TDiscountMethodRoutines::SaveMethod(Db(), m);
    } catch (const std::exception &e) {
        ShowError(FError, ErrorText(e));
        return;
    }
    FMethod = m;
    QDialog::accept();
}

// ---- TfrmDiscountDetail -------------------------------------------------------------------

TfrmDiscountDetail::TfrmDiscountDetail(QWidget *AParent, const TDiscDetail &ADetail, const QString &AMethodName,
                                       const QString &AUnit)
    : QDialog(AParent), FDetail(ADetail)
{
    setObjectName(QStringLiteral("frmDiscountDetail"));
    setWindowTitle(QStringLiteral("Операторы расчёта значений"));
    auto *v = new QVBoxLayout(this);
    auto *f = new QFormLayout;
    cbDetailMethod = new QComboBox(this);
    cbDetailMethod->setObjectName(QStringLiteral("cbDetailMethod"));
    cbDetailMethod->addItem(AMethodName);
    cbDetailMethod->setEnabled(false);
    f->addRow(QStringLiteral("Алгоритм:"), cbDetailMethod);
    cbDiscountFunction = new QComboBox(this);
    cbDiscountFunction->setObjectName(QStringLiteral("cbDiscountFunction"));
    cbDiscountFunction->addItem(QString(), QString());
    if (TbuDBConnection *db = Db())
        for (const TDiscChoice &c : TDiscountMethodRoutines::Funcs(db))
            cbDiscountFunction->addItem(c.Name, c.Code);
    SetCombo(cbDiscountFunction, FDetail.Func.isNull() ? QString() : QString(FDetail.Func));
    f->addRow(QStringLiteral("Функция:"), cbDiscountFunction);
    const auto bounds = [this] {
        auto *c = new QComboBox(this);
        // The order is tied to the flags: index 0 is the inclusive bound and index 1 the exclusive
        // one. accept() compares the text with "<", so the captions must stay exact.
        c->addItems({QStringLiteral("<="), QStringLiteral("<")});
        return c;
    };
    const auto unit = [this, &AUnit](const char *Name) {
        auto *e = new QLineEdit(AUnit, this);
        e->setObjectName(QString::fromLatin1(Name));
        e->setReadOnly(true);
        e->setMaximumWidth(80);
        return e;
    };
    // Both rows are laid out to read as a range: value, unit, sign for the lower bound, then sign,
    // unit, value for the upper one.
    auto *fromRow = new QHBoxLayout;
    edValueFrom = new QLineEdit(FDetail.From, this);
    edValueFrom->setObjectName(QStringLiteral("edValueFrom"));
    edValueType = unit("edValueType");
    cbVFNeq = bounds();
    cbVFNeq->setObjectName(QStringLiteral("cbVFNeq"));
    cbVFNeq->setCurrentIndex(FDetail.FromExclusive ? 1 : 0);
    fromRow->addWidget(edValueFrom, 1);
    fromRow->addWidget(edValueType);
    fromRow->addWidget(cbVFNeq);
    f->addRow(QStringLiteral("Значение от:"), fromRow);
    auto *toRow = new QHBoxLayout;
    cbVTNeq = bounds();
    cbVTNeq->setObjectName(QStringLiteral("cbVTNeq"));
    cbVTNeq->setCurrentIndex(FDetail.ToExclusive ? 1 : 0);
    edValueType1 = unit("edValueType1");
    edValueTo = new QLineEdit(FDetail.To, this);
    edValueTo->setObjectName(QStringLiteral("edValueTo"));
    toRow->addWidget(cbVTNeq);
    toRow->addWidget(edValueType1);
    toRow->addWidget(edValueTo, 1);
    f->addRow(QStringLiteral("Значение до:"), toRow);
    edBValue = new QLineEdit(FDetail.BValue, this);
    edBValue->setObjectName(QStringLiteral("edBValue"));
    f->addRow(QStringLiteral("Аргумент функции (B):"), edBValue);
    edPriority = new QLineEdit(QString::number(FDetail.Priority), this);
    edPriority->setObjectName(QStringLiteral("edPriority"));
    edPriority->setValidator(new QIntValidator(edPriority));
    f->addRow(QStringLiteral("Приоритет:"), edPriority);
    edExpression = new QLineEdit(FDetail.Expression, this);
    edExpression->setObjectName(QStringLiteral("edExpression"));
    f->addRow(QStringLiteral("Выражение:"), edExpression);
    v->addLayout(f);
    // What the database makes of the value, the same for every function, formula and user function.
    auto *hint = new QLabel(QStringLiteral("Функция или выражение дают значение из x. В методе «По статистике» это сумма "
                                           "к оплате (не ниже нуля): условная абонентская плата равна ей, а скидка "
                                           "плана скидок равна x минус она. Например, «Скидка в процентах» с B = 10 "
                                           "от 350,00 оставляет к оплате 315,00, скидка 35,00."),
                            this);
    hint->setObjectName(QStringLiteral("lbValueHint"));
    hint->setWordWrap(true);
    v->addWidget(hint);
    FError = MakeError(this);
    v->addWidget(FError);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmDiscountDetail::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    cbDiscountFunction->setFocus();
    resize(460, sizeHint().height());
}

// Reads the fields into a copy, has the formula checked together with B, and saves. A refusal or
// an exception shows its text and leaves the card open with the input kept; FDetail changes only
// after a successful save.
void TfrmDiscountDetail::accept()
{
    TDiscDetail d = FDetail;
    d.Func = ComboLetter(cbDiscountFunction);
    d.From = edValueFrom->text();
    d.To = edValueTo->text();
    d.BValue = edBValue->text();
    // The validator lets the field be emptied while typing; an empty text converts to priority 0.
    d.Priority = edPriority->text().toLongLong();
    d.Expression = edExpression->text();
    d.FromExclusive = cbVFNeq->currentText() == QStringLiteral("<");
    d.ToExclusive = cbVTNeq->currentText() == QStringLiteral("<");
    try {
        const QString wrong = TDiscountMethodRoutines::CheckFormula(Db(), d.MethodId, d.Expression, d.BValue);
        if (!wrong.isEmpty()) {
            ShowError(FError, wrong);
            edExpression->setFocus();
            return;
        }
        // A new operator gets its id here; the tree window uses it to focus the row after the
        // reload.
        d.Id = TDiscountMethodRoutines::SaveDetail(Db(), d);
    } catch (const std::exception &e) {
        ShowError(FError, ErrorText(e));
        return;
    }
    FDetail = d;
    QDialog::accept();
}

#include "moc_discount_methods.cpp"
