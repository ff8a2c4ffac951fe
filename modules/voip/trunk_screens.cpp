// The partner operators' SIP trunks on screen (see the header).
#include "voip/trunk_screens.h"

#include "clientcard/all_clients.h"

#include "base/db_connection.h"
#include "parameters/extra_columns.h"
#include "ui/data_module.h"
#include "ui/actions.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/message_dialog.h"
#include "ui/ui_texts.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The connection is asked for at each use and not stored, so a screen works with whatever
// connection is current at that moment.
TbuDBConnection *DB()
{
    return CurrentDBConnection();
}

const QString kDtShown = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// An invalid date gives an empty text, so a trunk without an end date shows an empty cell.
QString Shown(const QDateTime &D)
{
    return D.isValid() ? D.toString(kDtShown) : QString();
}

// A caption and an editor with a "..." button beside it.
QWidget *WithButton(QWidget *Parent, QLineEdit *Edit, QPushButton *&Button)
{
    // The box becomes the parent of Edit, which is why the callers may create that editor without
    // a parent. Button is an output: it is created here, and the caller must connect it after this
    // returns.
    auto *box = new QWidget(Parent);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    Edit->setParent(box);
    h->addWidget(Edit, 1);
    Button = new QPushButton(QStringLiteral("..."), box);
    Button->setFixedWidth(28);
    h->addWidget(Button);
    return box;
}

} // namespace

// Gives access to the one client chooser that the card and the wizard share. The reference lets a
// caller replace it for the whole process, as the tests do. Id goes in as the present client and
// comes out as the chosen one; the result false means cancelled, and callers then ignore Id and
// Name.
std::function<bool(QWidget *, qint64 &, QString &, qint64)> &ZntrsChooseClient()
{
    static std::function<bool(QWidget *, qint64 &, QString &, qint64)> choose =
        [](QWidget *Owner, qint64 &Id, QString &Name, qint64 Group) { return ChooseClient(Owner, Id, Name, Group, false); };
    return choose;
}

// ================================================================ trunk settings

TZntrsTrunkParams::TZntrsTrunkParams(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameTrunkParams"));
    // The layout installs itself on this widget. Load() gets it back through layout() with a
    // static cast, so it has to remain a QFormLayout.
    new QFormLayout(this);
}

// Builds one editor per setting. FParams and FEditors run in parallel, editor i belonging to
// setting i, and Changed() and Editor() rely on that. Loading again discards what was typed.
void TZntrsTrunkParams::Load(const QList<TTrunkParam> &Params)
{
    auto *form = static_cast<QFormLayout *>(layout());
    // removeRow deletes the label and the editor of the row, so the pointers in FEditors are dead
    // from here until the clear() that follows.
    while (form->rowCount() > 0)
        form->removeRow(0);
    FEditors.clear();
    FParams = Params;
    for (const TTrunkParam &p : FParams) {
        auto *ed = new QLineEdit(this);
        ed->setObjectName(QStringLiteral("ed_") + p.Code);
        // The value of a secret setting is not put into its editor. The placeholder tells whether
        // one is stored, and an empty field later means "leave it as it is".
        if (p.IsSecret) {
            ed->setEchoMode(QLineEdit::Password);
            ed->setPlaceholderText(p.HasValue ? QStringLiteral("задан; введите новый, чтобы сменить")
                                              : QStringLiteral("не задан"));
        } else {
            ed->setText(p.Value);
        }
        form->addRow(p.Name + u':', ed);
        FEditors.append(ed);
    }
}

// Returns the settings to be stored, with the typed value in Value. A secret counts as changed
// when something was typed; others when the text differs from the loaded value. A loaded "600"
// left alone is skipped, "300" is returned, and an emptied field is returned with an empty value.
// FParams keeps the loaded values, so a second call after a refused save gives the same list.
QList<TTrunkParam> TZntrsTrunkParams::Changed() const
{
    QList<TTrunkParam> list;
    for (int i = 0; i < FParams.size(); ++i) {
        TTrunkParam p = FParams.at(i);
        const QString v = FEditors.at(i)->text();
        if (p.IsSecret ? v.isEmpty() : v == p.Value)
            continue;
        p.Value = v;
        list.append(p);
    }
    return list;
}

// Finds the editor by the setting's code; null when the code was not in the last Load(). The
// pointer is good until the next Load().
QLineEdit *TZntrsTrunkParams::Editor(const QString &Code) const
{
    for (int i = 0; i < FParams.size(); ++i)
        if (FParams.at(i).Code == Code)
            return FEditors.at(i);
    return nullptr;
}

// ================================================================ codec list

std::function<bool(QWidget *, const QList<TCodec> &, qint64 &)> &TframeZntrsWireCodecs::ChooseCodec()
{
    // The usual chooser, a list dialog. It is a static inside the function, so it exists from the
    // first call on and an assignment from outside lasts until the next one.
    static std::function<bool(QWidget *, const QList<TCodec> &, qint64 &)> choose =
        [](QWidget *Owner, const QList<TCodec> &Offered, qint64 &Chosen) {
            QStringList names;
            for (const TCodec &c : Offered)
                names << c.Name;
            bool ok = false;
            const QString name = QInputDialog::getItem(Owner, QStringLiteral("Кодеки"), QStringLiteral("Кодек:"), names, 0,
                                                       false, &ok);
            // The dialog returns a text, so the id is found by position: names was filled in the
            // order of Offered, and the same index serves both.
            const qsizetype at = names.indexOf(name);
            if (!ok || at < 0)
                return false;
            Chosen = Offered.at(at).CodecId;
            return true;
        };
    return choose;
}

// Sets up the list without touching the database; Load() does that. The buttons call the execute
// methods under GuardedCall, so the exception that acAddExecute throws when no codec is left
// reaches the user as a message.
TframeZntrsWireCodecs::TframeZntrsWireCodecs(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("frameZntrsWireCodecs"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tbCodecs = new QToolBar(this);
    tbCodecs->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbCodecs->addSeparator();
    acAdd = tbCodecs->addAction(QStringLiteral("Добавить"), this, [this] { GuardedCall([this] { acAddExecute(); }); });
    acDel = tbCodecs->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDelExecute(); }); });
    tbCodecs->addSeparator();
    acMoveUp = tbCodecs->addAction(QStringLiteral("Вверх"), this, [this] { GuardedCall([this] { acMoveUpExecute(); }); });
    acMoveDown = tbCodecs->addAction(QStringLiteral("Вниз"), this, [this] { GuardedCall([this] { acMoveDownExecute(); }); });
    layout->addWidget(tbCodecs);
    tvCodecs = new QTreeWidget(this);
    tvCodecs->setObjectName(QStringLiteral("tvCodecs"));
    tvCodecs->setRootIsDecorated(false);
    tvCodecs->setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Код"), QStringLiteral("RFC ID"),
                               QStringLiteral("Используется сжатие")});
    tvCodecs->headerItem()->setToolTip(3, QStringLiteral("Использует ли кодек сжатие"));
    tvCodecs->header()->resizeSection(0, 130);
    tvCodecs->header()->resizeSection(1, 70);
    tvCodecs->header()->resizeSection(2, 70);
    layout->addWidget(tvCodecs);
    connect(tvCodecs, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // There is no row yet, so deleting and moving start switched off. Adding depends on FLoaded,
    // which Load() sets.
    UpdateActions();
}

// Reads the codecs that can be chosen and the ids that the trunk has; an id of 0 or less starts
// with an empty list. From here on the edits change just FIds, whose order is the priority. They
// are stored when the card passes CodecIds() to the database.
void TframeZntrsWireCodecs::Load(qint64 AWireId)
{
    FCodecs = TTrunkRoutines::Codecs(DB());
    FIds = AWireId > 0 ? TTrunkRoutines::WireCodecs(DB(), AWireId) : QList<qint64>{};
    FLoaded = true;
    Fill(FIds.isEmpty() ? -1 : 0);
}

// Redraws the tree from FIds and makes row Current the current one. An id that is not among
// FCodecs still gets a row, with empty cells, so that a row's index equals its index in FIds; the
// edits below depend on this.
void TframeZntrsWireCodecs::Fill(int Current)
{
    tvCodecs->clear();
    for (qint64 id : FIds) {
        auto *item = new QTreeWidgetItem(tvCodecs);
        for (const TCodec &c : FCodecs)
            if (c.CodecId == id) {
                item->setText(0, c.Name);
                item->setText(1, c.Code);
                item->setText(2, c.RfcId ? QString::number(c.RfcId) : QString());
                item->setText(3, c.UsesCompression ? QStringLiteral("Да") : QStringLiteral("Нет"));
            }
    }
    SetCurrentIndex(Current);
    // Needed besides the signal: going from no current row to no current row emits nothing, as
    // when an empty list is filled.
    UpdateActions();
}

// The row of the current item, or -1 without one. By the rule kept in Fill this is also the index
// into FIds.
int TframeZntrsWireCodecs::CurrentIndex() const
{
    return tvCodecs->currentItem() ? tvCodecs->indexOfTopLevelItem(tvCodecs->currentItem()) : -1;
}

// An index outside the list, such as -1, takes the current row away, and with it go deleting and
// moving.
void TframeZntrsWireCodecs::SetCurrentIndex(int Index)
{
    tvCodecs->setCurrentItem(Index >= 0 && Index < tvCodecs->topLevelItemCount() ? tvCodecs->topLevelItem(Index) : nullptr);
}

// With three codecs, row 0 can move down but not up, row 1 both ways, and row 2 only up, since 2 +
// 1 is not below 3. Without a current row (-1), deleting and both moves are off.
void TframeZntrsWireCodecs::UpdateActions()
{
    const int at = CurrentIndex();
    acAdd->setEnabled(FLoaded);
    acDel->setEnabled(at >= 0);
    acMoveUp->setEnabled(at > 0);
    acMoveDown->setEnabled(at >= 0 && at + 1 < FIds.size());
}

void TframeZntrsWireCodecs::acAddExecute()
{
    QList<TCodec> offered;
    for (const TCodec &c : FCodecs)
        if (!FIds.contains(c.CodecId))
            offered.append(c);
    // This comes before the chooser, so the user is not shown an empty list to choose from.
    if (offered.isEmpty())
        throw Exception(QStringLiteral("Все доступные кодеки уже добавлены"));
    qint64 chosen = 0;
    // A chooser that returns true with an id of 0 or less is treated like a cancelled one, and the
    // list stays as it was.
    if (!ChooseCodec()(this, offered, chosen) || chosen <= 0)
        return;
    // After the current codec, or last; those below move down by one.
    const int at = CurrentIndex() >= 0 ? CurrentIndex() + 1 : int(FIds.size());
    FIds.insert(at, chosen);
    Fill(at);
}

void TframeZntrsWireCodecs::acDelExecute()
{
    const int at = CurrentIndex();
    if (at < 0 || !ConfirmDelete(this))
        return;
    FIds.removeAt(at);
    // The current row stays at the same place or becomes the new last one: after deleting index 2
    // of three, min(2, 1) is 1. After deleting the sole codec, min(0, -1) is -1, which means no
    // current row.
    Fill(std::min(at, int(FIds.size()) - 1));
}

void TframeZntrsWireCodecs::acMoveUpExecute()
{
    // The bounds are tested here as well as in UpdateActions, because the method can also be
    // called without the button, and swapItemsAt needs two valid indexes.
    const int at = CurrentIndex();
    if (at <= 0)
        return;
    FIds.swapItemsAt(at, at - 1);
    Fill(at - 1);
}

void TframeZntrsWireCodecs::acMoveDownExecute()
{
    const int at = CurrentIndex();
    if (at < 0 || at + 1 >= FIds.size())
        return;
    FIds.swapItemsAt(at, at + 1);
    // The current row follows the moved codec, so pressing the button again carries the same codec
    // further down.
    Fill(at + 1);
}

// ================================================================ trunk card

std::function<bool(QWidget *, const QList<QPair<qint64, QString>> &, qint64 &)> &TfrmZntrsTrunk::ChooseServiceGroup()
{
    // Offers the names of the groups and returns the id at the same position, so names has to keep
    // the order of Groups. The reference to this static lets the dialog be replaced.
    static std::function<bool(QWidget *, const QList<QPair<qint64, QString>> &, qint64 &)> choose =
        [](QWidget *Owner, const QList<QPair<qint64, QString>> &Groups, qint64 &Chosen) {
            QStringList names;
            for (const auto &g : Groups)
                names << g.second;
            bool ok = false;
            const QString name =
                QInputDialog::getItem(Owner, QStringLiteral("Группы услуг"), QStringLiteral("Группа услуг:"), names, 0, false, &ok);
            const qsizetype at = names.indexOf(name);
            if (!ok || at < 0)
                return false;
            Chosen = Groups.at(at).first;
            return true;
        };
    return choose;
}

// FRow is the card's own copy of the list's row, so a reload of the list cannot pull it away. Ids
// chosen by the buttons are collected in FRow, texts stay in their editors, and done() brings both
// together.
TfrmZntrsTrunk::TfrmZntrsTrunk(QWidget *Parent, const TTrunkRow &Row) : QDialog(Parent), FRow(Row)
{
    setObjectName(QStringLiteral("frmZntrsTrunk"));
    setWindowTitle(QStringLiteral("Транк: ") + (Row.WireName.isEmpty() ? Row.OperName : Row.WireName));
    resize(463, 333);
    // A row with no WireId is an operator that has no trunk yet. Then client and trunk name can
    // still be set; for a stored trunk both are fixed.
    FEditable = Row.WireId <= 0;
    auto *layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl);

    tsMain = new QWidget(PageControl);
    tsMain->setObjectName(QStringLiteral("tsMain"));
    auto *form = new QFormLayout(tsMain);
    edOperCode = new QLineEdit(Row.OperCode, tsMain);
    edOperName = new QLineEdit(Row.OperName, tsMain);
    // Created without a parent: WithButton places it in its box further down, and the box then
    // owns it. The group's editor below is handled the same way.
    edClientName = new QLineEdit(Row.ClientName);
    edClientName->setReadOnly(true);
    edServiceGroupName = new QLineEdit(Row.ServiceGroupName);
    edServiceGroupName->setReadOnly(true);
    edWireName = new QLineEdit(Row.WireName, tsMain);
    edWireName->setReadOnly(!FEditable);
    form->addRow(QStringLiteral("O: Code:"), edOperCode);
    form->addRow(QStringLiteral("O: Name:"), edOperName);
    form->addRow(QStringLiteral("Оператор:"), WithButton(tsMain, edClientName, btnClient));
    form->addRow(QStringLiteral("ГУ:"), WithButton(tsMain, edServiceGroupName, btnServiceGroup));
    form->addRow(QStringLiteral("Транк оператора:"), edWireName);
    btnClient->setEnabled(FEditable);
    connect(btnClient, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseClientClick(); }); });
    connect(btnServiceGroup, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseServiceGroupClick(); }); });
    PageControl->addTab(tsMain, QStringLiteral("Основные"));

    tsEntityParams = new QWidget(PageControl);
    tsEntityParams->setObjectName(QStringLiteral("tsEntityParams"));
    auto *pl = new QVBoxLayout(tsEntityParams);
    Params = new TZntrsTrunkParams(tsEntityParams);
    pl->addWidget(Params);
    pl->addStretch();
    const QList<TTrunkParam> params = TTrunkRoutines::TrunkParams(DB(), Row.WireId);
    // Loaded even when the list is empty, so that done() can call Changed() in either case and
    // gets an empty list. Just the tab is left out.
    Params->Load(params);
    if (!params.isEmpty())
        PageControl->addTab(tsEntityParams, QStringLiteral("Доп. параметры"));

    tsCodecs = new QWidget(PageControl);
    tsCodecs->setObjectName(QStringLiteral("tsCodecs"));
    auto *cl = new QVBoxLayout(tsCodecs);
    cl->setContentsMargins(0, 0, 0, 0);
    WireCodecs = new TframeZntrsWireCodecs(tsCodecs);
    cl->addWidget(WireCodecs);
    WireCodecs->Load(Row.WireId);
    PageControl->addTab(tsCodecs, QStringLiteral("Кодеки"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    // accept() and reject() both lead to done(), with Accepted or Rejected. The saving sits there,
    // so these connections need nothing more.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    edWireName->setFocus();
}

void TfrmZntrsTrunk::ChooseClientClick()
{
    if (!FEditable)
        return;
    qint64 id = FRow.ClientId;
    QString name = FRow.ClientName;
    // A cancelled choice and the choice of the same client both end here, so confirming the
    // present client does not cost the card its service group.
    if (!ZntrsChooseClient()(this, id, name, TTrunkRoutines::OperClientGroup(DB())) || id == FRow.ClientId)
        return;
    // Another client: the service group was the former client's.
    FRow.ClientId = id;
    FRow.ClientName = name;
    FRow.ServiceGroupId = 0;
    FRow.ServiceGroupName.clear();
    edClientName->setText(name);
    edServiceGroupName->clear();
}

void TfrmZntrsTrunk::ChooseServiceGroupClick()
{
    // The groups are looked up by client, so without a client there is nothing to offer. The
    // method returns before the database and the chooser are used.
    if (FRow.ClientId <= 0) {
        QApplication::beep();
        return;
    }
    const auto groups = TTrunkRoutines::ServiceGroups(DB(), FRow.ClientId);
    qint64 id = FRow.ServiceGroupId;
    if (!ChooseServiceGroup()(this, groups, id) || id <= 0)
        return;
    FRow.ServiceGroupId = id;
    // The chooser hands back just an id, so the name for the card is taken from the list that was
    // offered.
    for (const auto &g : groups)
        if (g.first == id)
            FRow.ServiceGroupName = g.second;
    edServiceGroupName->setText(FRow.ServiceGroupName);
}

// Overrides the point through which QDialog's accept() and reject() pass, so a failed save can
// keep the card open. ok becomes true as the last step inside GuardedCall; if anything before it
// throws, the method returns without QDialog::done and the input stays. Any result other than
// Accepted goes straight to closing.
void TfrmZntrsTrunk::done(int R)
{
    if (R == QDialog::Accepted) {
        bool ok = false;
        // One unit: operator, trunk, settings and codecs, or with the message nothing.
        GuardedCall([&] {
            TTrunkCardInput in;
            // The code as loaded goes along with the typed one, so a changed code can be told from
            // the one that is stored. FRow.OperCode takes the new code after the save has
            // succeeded, not before.
            in.OperCodeOld = FRow.OperCode;
            in.OperCode = edOperCode->text().trimmed();
            in.OperName = edOperName->text().trimmed();
            in.ClientId = FRow.ClientId;
            in.ServiceGroupId = FRow.ServiceGroupId;
            in.WireId = FRow.WireId;
            // For a stored trunk the name comes from the row and not from the read-only editor, so
            // it is passed on exactly as loaded, without trimming.
            in.WireName = FEditable ? edWireName->text().trimmed() : FRow.WireName;
            in.Params = Params->Changed();
            in.CodecIds = WireCodecs->CodecIds();
            // The id returned is kept because the list asks the closed card for WireId() in order
            // to go to that row.
            FRow.WireId = TTrunkRoutines::SaveCard(DB(), in);
            FRow.OperCode = in.OperCode;
            ok = true;
        });
        if (!ok)
            return;
    }
    QDialog::done(R);
}

// ================================================================ wizard

TfrmZntrsTrunkWzrd::TfrmZntrsTrunkWzrd(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmZntrsTrunkWzrd"));
    setWindowTitle(QStringLiteral("Создание нового транка"));
    resize(486, 400);
    auto *layout = new QVBoxLayout(this);
    // The page index is the step minus one: 0 the choice, 1 the new operator, 2 the trunk. It
    // follows from the order of the addWidget calls, and Step(), acBackExecute, acFrwrdExecute and
    // EnterStep3 use these numbers, so a page put in between would shift them.
    Pages = new QStackedWidget(this);
    layout->addWidget(Pages, 1);

    auto *step1 = new QWidget(Pages);
    auto *l1 = new QVBoxLayout(step1);
    l1->addWidget(new QLabel(QStringLiteral("Выберите действие:"), step1));
    rbNew = new QRadioButton(QStringLiteral("Создать нового оператора"), step1);
    rbExisting = new QRadioButton(QStringLiteral("Выбрать существующего"), step1);
    l1->addWidget(rbNew);
    l1->addWidget(rbExisting);
    l1->addStretch();
    Pages->addWidget(step1);

    auto *step2 = new QWidget(Pages);
    auto *l2 = new QVBoxLayout(step2);
    auto *f2 = new QFormLayout;
    edCode = new QLineEdit(step2);
    edCode->setObjectName(QStringLiteral("edCode"));
    edName = new QLineEdit(step2);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setToolTip(QStringLiteral("Наименование"));
    edBeginDt = new QDateEdit(QDate::currentDate(), step2);
    edBeginDt->setCalendarPopup(true);
    edBeginDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edBeginDt->setToolTip(QStringLiteral("Дата начала действия"));
    f2->addRow(QStringLiteral("Код оператора:"), edCode);
    f2->addRow(QStringLiteral("Наименование:"), edName);
    f2->addRow(QStringLiteral("Действует с:"), edBeginDt);
    l2->addLayout(f2);
    l2->addStretch();
    auto *hint = new QLabel(QStringLiteral("Нажмите \"Дальше >>\" для создания клиента-оператора"), step2);
    hint->setWordWrap(true);
    l2->addWidget(hint);
    Pages->addWidget(step2);

    auto *step3 = new QWidget(Pages);
    auto *l3 = new QVBoxLayout(step3);
    auto *f3 = new QFormLayout;
    edClientName = new QLineEdit;
    edClientName->setObjectName(QStringLiteral("edClientName"));
    edClientName->setReadOnly(true);
    edWireName = new QLineEdit(step3);
    edWireName->setObjectName(QStringLiteral("edWireName"));
    edWireBegDt = new QDateEdit(QDate::currentDate(), step3);
    edWireBegDt->setCalendarPopup(true);
    edWireBegDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edWireBegDt->setToolTip(QStringLiteral("Дата начала действия"));
    f3->addRow(QStringLiteral("Оператор:"), WithButton(step3, edClientName, btnClient));
    f3->addRow(QStringLiteral("Транк:"), edWireName);
    f3->addRow(QStringLiteral("Действует с:"), edWireBegDt);
    l3->addLayout(f3);
    // Stays empty until EnterStep3 loads the settings.
    Params = new TZntrsTrunkParams(step3);
    l3->addWidget(Params, 1);
    Pages->addWidget(step3);
    connect(btnClient, &QPushButton::clicked, this, [this] { GuardedCall([this] { ChooseClientClick(); }); });

    auto *bar = new QHBoxLayout;
    bar->addStretch();
    btnBack = new QPushButton(QStringLiteral("<< Назад"), this);
    btnFrwrd = new QPushButton(QStringLiteral("Дальше >>"), this);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    for (QPushButton *b : {btnBack, btnFrwrd, btnOk, btnCancel})
        bar->addWidget(b);
    layout->addLayout(bar);
    connect(btnBack, &QPushButton::clicked, this, [this] { GuardedCall([this] { acBackExecute(); }); });
    connect(btnFrwrd, &QPushButton::clicked, this, [this] { GuardedCall([this] { acFrwrdExecute(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { GuardedCall([this] { acOkExecute(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The buttons depend on the step, the radio buttons, the two names and the chosen client.
    // Changes made by the user in a widget arrive through these three connections; methods that
    // change the step or the client call UpdateActions themselves.
    for (QRadioButton *rb : {rbNew, rbExisting})
        connect(rb, &QRadioButton::toggled, this, [this] { UpdateActions(); });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(edWireName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Read once and used twice: as the name offered in step 3 and as the text that UpdateActions
    // does not accept as a name.
    FPrefix = TTrunkRoutines::TrunkPrefix(DB());
    Pages->setCurrentIndex(0);
    UpdateActions();
}

int TfrmZntrsTrunkWzrd::Step() const
{
    return Pages->currentIndex() + 1;
}

// Holds the conditions of the wizard in one place. The forward and OK methods return at once when
// their button is off, so a condition changed here changes what those methods accept too.
void TfrmZntrsTrunkWzrd::UpdateActions()
{
    const int step = Step();
    // Back works from step 2 only. From step 3 there is no way back, but the client button there
    // can still put an existing client in place of the new operator.
    btnBack->setEnabled(step == 2);
    btnFrwrd->setEnabled((step == 1 && (rbNew->isChecked() || rbExisting->isChecked()))
                         || (step == 2 && !edName->text().trimmed().isEmpty()));
    // A name that is only the prefix is no name yet.
    btnOk->setEnabled(step == 3 && edWireName->text() != FPrefix && !edWireName->text().trimmed().isEmpty()
                      && (FState == osNew || FClientId > 0));
    // The default button is the one that Enter presses: OK as soon as it can be used, otherwise
    // forward if that can be. The two are not default at the same time.
    btnOk->setDefault(btnOk->isEnabled());
    btnFrwrd->setDefault(!btnOk->isEnabled() && btnFrwrd->isEnabled());
}

void TfrmZntrsTrunkWzrd::acBackExecute()
{
    if (Step() != 2)
        return;
    Pages->setCurrentIndex(0);
    UpdateActions();
}

void TfrmZntrsTrunkWzrd::acFrwrdExecute()
{
    // The state of the button is the check, for direct calls as well: in step 1 one of the choices
    // must be made, in step 2 the name must have more than blanks.
    if (!btnFrwrd->isEnabled())
        return;
    if (Step() == 1) {
        if (rbNew->isChecked()) {
            Pages->setCurrentIndex(1);
            edCode->setFocus();
            UpdateActions();
        } else {
            EnterStep3(osExisting);
        }
    } else if (Step() == 2) {
        // Shows the trimmed name, the same form in which acOkExecute later sends it. Nothing is
        // stored yet at this point, in spite of the page change.
        edClientName->setText(edName->text().trimmed());
        EnterStep3(osNew);
    }
}

// Settles who the operator is and then shows the trunk's page. The page is changed near the end,
// after the choice and the loading, so a cancelled choice returns with the first page still in
// view.
void TfrmZntrsTrunkWzrd::EnterStep3(TOperatorState State)
{
    if (State == osExisting) {
        const TOperatorState was = FState;
        const qint64 wasClient = FClientId;
        FState = osExisting;
        // Cleared so that the outcome of ChooseClientClick, which returns nothing, can be read
        // from the field: still 0 means that no client was chosen.
        FClientId = 0;
        ChooseClientClick();
        if (FClientId <= 0) {
            // No client chosen: the wizard stays where it was.
            FState = was;
            FClientId = wasClient;
            return;
        }
    } else {
        FState = osNew;
        FClientId = 0;
    }
    edWireName->setText(FPrefix);
    // Load() rebuilds the editors and would drop typed values, so the settings are loaded once in
    // the life of a wizard. The id 0 asks for them without a trunk.
    if (!FParamsLoaded) {
        Params->Load(TTrunkRoutines::TrunkParams(DB(), 0));
        FParamsLoaded = true;
    }
    Pages->setCurrentIndex(2);
    edWireName->setFocus();
    UpdateActions();
}

// Serves both the way from step 1 to step 3 and the button on step 3. A cancelled choice returns
// before any field changes, so on step 3 the former operator, new or existing, stays.
void TfrmZntrsTrunkWzrd::ChooseClientClick()
{
    // The group is read on first need and then kept; 0 means that it has not been read yet.
    if (FDefClientGroup == 0)
        FDefClientGroup = TTrunkRoutines::OperClientGroup(DB());
    qint64 id = FClientId;
    QString name;
    if (!ZntrsChooseClient()(this, id, name, FDefClientGroup) || id <= 0)
        return;
    // A chosen client replaces the new operator of step 2.
    FState = osExisting;
    FClientId = id;
    edClientName->setText(name);
    UpdateActions();
}

// Passes either a new operator with client 0 or no operator with the chosen client. The button's
// state is tested first, so a direct call cannot get past the conditions of UpdateActions.
void TfrmZntrsTrunkWzrd::acOkExecute()
{
    if (!btnOk->isEnabled())
        return;
    std::optional<TNewOperator> op;
    if (FState == osNew)
        op = TNewOperator{edCode->text().trimmed(), edName->text().trimmed(), edBeginDt->date()};
    // A variable of its own, because its value is read again after CreateTrunk and goes into
    // FClientId. The field itself keeps its value if the call throws.
    qint64 client = FState == osNew ? 0 : FClientId;
    // The operator, the trunk and its settings are one unit: a failure leaves nothing and the
    // wizard as it was, so OK tries the whole again.
    FWireId = TTrunkRoutines::CreateTrunk(DB(), op, client, edWireName->text().trimmed(), edWireBegDt->date(),
                                          Params->Changed());
    // Reached only when CreateTrunk has returned. The operator exists now, so the state no longer
    // says "new", and the wizard closes with WireId() set for the list.
    FState = osExisting;
    FClientId = client;
    accept();
}

// ================================================================ trunks list

TframeZntrsTrunks::TframeZntrsTrunks(QObject *AOwner) : TswDataFrame(AOwner)
{
    setObjectName(QStringLiteral("frameZntrsTrunks"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbData = new QToolBar(this);
    tbData->setObjectName(QStringLiteral("tbData"));
    tbData->setToolButtonStyle(Qt::ToolButtonTextOnly);
    acActiveOnly = tbData->addAction(QStringLiteral("Только активные"));
    acActiveOnly->setCheckable(true);
    acActiveOnly->setChecked(true);
    // A change reloads the list whether it comes from the user, from DoLoadState or from GoToID.
    // setChecked with the value already held emits nothing and so loads nothing. The first
    // setChecked stands before this connection, which keeps the constructor from loading.
    connect(acActiveOnly, &QAction::toggled, this, [this] { GuardedCall([this] { Reload(); }); });
    tbData->addSeparator();
    acNew = tbData->addAction(QStringLiteral("Создать"), this, [this] { GuardedCall([this] { acNewExecute(); }); });
    acEdit = tbData->addAction(QStringLiteral("Редактировать"), this, [this] { GuardedCall([this] { acEditExecute(); }); });
    acDelete = tbData->addAction(QStringLiteral("Удалить"), this, [this] { GuardedCall([this] { acDeleteExecute(); }); });
    acRefresh = tbData->addAction(QStringLiteral("Обновить"), this, [this] { GuardedCall([this] { Reload(); }); });
    tbData->addSeparator();
    // Its caption and handler come with the extra columns (DoInit).
    acAddColumns = new TbvxAction(QStringLiteral("acAddColumns"), QStringLiteral("Дополнительные столбцы..."), this);
    acAddColumns->setVisible(false);
    acAddColumns->setEnabled(false);
    tbData->addAction(acAddColumns);
    tbData->addSeparator();
    acUpdateAccSetsOnCGP = tbData->addAction(QStringLiteral("UpdateAccountSettings -> CGP"), this,
                                             [this] { GuardedCall([this] { acUpdateAccSetsOnCGPExecute(); }); });
    layout->addWidget(tbData);

    tvList = new QTreeWidget(this);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setRootIsDecorated(false);
    tvList->setAlternatingRowColors(true);
    tvList->setHeaderLabels({QStringLiteral("Код оператора"), QStringLiteral("Оператор"), QStringLiteral("Транк оператора"),
                             QStringLiteral("Дата начала действия"), QStringLiteral("Дата окончания действия")});
    tvList->header()->resizeSection(1, 170);
    tvList->header()->resizeSection(2, 160);
    tvList->header()->resizeSection(3, 160);
    tvList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(tvList);
    auto *menu = new QMenu(this);
    menu->addActions({acNew, acEdit, acDelete, acRefresh});
    menu->addSeparator();
    menu->addAction(acUpdateAccSetsOnCGP);
    connect(tvList, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &P) { menu->popup(tvList->viewport()->mapToGlobal(P)); });
    connect(tvList, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
    // Double click edits under the same condition as the action, and with the same GuardedCall
    // around it.
    connect(tvList, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (acEdit->isEnabled())
            GuardedCall([this] { acEditExecute(); });
    });
    UpdateActions();
}

QString TframeZntrsTrunks::GetCaption()
{
    return QStringLiteral("Транки");
}

void TframeZntrsTrunks::DoInit()
{
    // Hands the extra columns their action and two callbacks, one to reload the list and one to
    // tell its number of rows. Both look at the frame when they are called, so the number is that
    // of the latest load.
    FChildFields.Create(this, acAddColumns, [this] { Reload(); }, [this] { return int(FRows.size()); });
    TswDataFrame::DoInit();
}

void TframeZntrsTrunks::DoLoadData()
{
    // The trunk settings are always among the columns.
    if (FChildFields.Helper) {
        // The saved choice is read first and the trunk settings are selected on top of it. Both
        // come before Reload, because the query takes its extra columns from FChildFields; a
        // choice made later would not be in the rows.
        FChildFields.Helper->LoadState(SectionName());
        FChildFields.Helper->ForceSelectChoices(QStringLiteral("ZNTRS_TR"));
    }
    Reload();
    TswDataFrame::DoLoadData();
}

void TframeZntrsTrunks::DoRefresh()
{
    Reload();
    TswDataFrame::DoRefresh();
}

void TframeZntrsTrunks::DoLoadState()
{
    TswDataFrame::DoLoadState();
    // The present state of the action is the default value, so without a saved one the list keeps
    // showing active trunks only.
    QSettings s;
    // A changed state reloads the list through the toggle.
    acActiveOnly->setChecked(s.value(SectionName() + QStringLiteral("/acActiveOnly"), acActiveOnly->isChecked()).toBool());
}

void TframeZntrsTrunks::DoSaveState()
{
    QSettings s;
    // Saved under the section and name that DoLoadState reads; 1 and 0 come back through toBool().
    s.setValue(SectionName() + QStringLiteral("/acActiveOnly"), acActiveOnly->isChecked() ? 1 : 0);
    if (FChildFields.Helper)
        FChildFields.Helper->SaveState(SectionName());
    TswDataFrame::DoSaveState();
}

// Reads the trunks anew and rebuilds the tree, so that tree row i shows FRows[i]. Current() and
// GoToID depend on this match, so sorting or filtering in the tree alone would make them return
// the wrong trunk.
void TframeZntrsTrunks::Reload()
{
    // The keys of the current row are copied first, because cur points into FRows and is dead once
    // FRows is assigned below. The row's index would not do: rows may come and go between two
    // loads.
    const TTrunkRow *cur = Current();
    const qint64 wire = cur ? cur->WireId : 0;
    const QString oper = cur ? cur->OperCode : QString();
    FRows = TTrunkRoutines::Trunks(DB(), acActiveOnly->isChecked(), FChildFields.Items());
    tvList->clear();
    constexpr int kBaseColumns = 5;
    // The headers come before the rows: the loop that paints closed trunks gray runs to
    // columnCount(), which by then includes the extra columns.
    FChildFields.SetHeaders(tvList, kBaseColumns);
    // The first row is the fallback when the former one is no longer listed, as after a deletion;
    // an empty list has no row to select.
    int select = FRows.isEmpty() ? -1 : 0;
    for (int i = 0; i < FRows.size(); ++i) {
        const TTrunkRow &r = FRows.at(i);
        // The client's code and name are shown when there are any, otherwise the operator's own,
        // so an operator without a client still has a readable row. The cells of Extra follow the
        // five base columns.
        auto *item = new QTreeWidgetItem(tvList, QStringList{r.ClientCode.isEmpty() ? r.OperCode : r.ClientCode,
                                                             r.ClientName.isEmpty() ? r.OperName : r.ClientName, r.WireName,
                                                             Shown(r.BeginDt), Shown(r.EndDt)}
                                                     + r.Extra);
        if (!r.IsActive)
            for (int c = 0; c < tvList->columnCount(); ++c)
                item->setForeground(c, Qt::gray);
        // A row with a trunk is recognised by its WireId. Operators without a trunk share the id
        // 0, so for them the operator code decides.
        if ((wire > 0 && r.WireId == wire) || (wire == 0 && !oper.isEmpty() && r.WireId == 0 && r.OperCode == oper))
            select = i;
    }
    if (select >= 0)
        tvList->setCurrentItem(tvList->topLevelItem(select));
    // Called in any case, since with an empty list no row is selected above, and editing and
    // deleting have to go off.
    UpdateActions();
}

// Returns a pointer into FRows, or null without a current row. It is good until the next Reload,
// so a caller that reloads must copy what it needs first.
const TTrunkRow *TframeZntrsTrunks::Current() const
{
    if (!tvList || !tvList->currentItem())
        return nullptr;
    const int at = tvList->indexOfTopLevelItem(tvList->currentItem());
    // The upper bound matters while Reload is at work: FRows is already new, the tree still old or
    // half filled, and the signals of the tree can lead here.
    return at >= 0 && at < FRows.size() ? &FRows.at(at) : nullptr;
}

// Makes the trunk's row current and tells whether it was found. As a side effect it may switch
// "only active" off, and that stays off afterwards.
bool TframeZntrsTrunks::GoToID(qint64 WireId)
{
    auto find = [&] {
        for (int i = 0; i < FRows.size(); ++i)
            if (FRows.at(i).WireId == WireId) {
                tvList->setCurrentItem(tvList->topLevelItem(i));
                return true;
            }
        return false;
    };
    if (find())
        return true;
    // Not listed (closed while only the active show): list all.
    if (acActiveOnly->isChecked() && TTrunkRoutines::Trunk(DB(), WireId)) {
        // The toggle runs Reload before setChecked returns, so the second search sees the full
        // list. The trunk was looked up first, so an id that does not exist leaves the filter
        // alone.
        acActiveOnly->setChecked(false);
        return find();
    }
    return false;
}

// An operator without a trunk can be edited, since the card is where it can get one, but there is
// nothing to delete.
void TframeZntrsTrunks::UpdateActions()
{
    const TTrunkRow *r = Current();
    acEdit->setEnabled(r);
    acDelete->setEnabled(r && r->WireId > 0);
}

void TframeZntrsTrunks::acNewExecute()
{
    TfrmZntrsTrunkWzrd wizard(this);
    wizard.exec();
    // Greater than 0 only when the wizard has made a trunk. The list is reloaded after a cancelled
    // wizard too, and the former row then stays current.
    const qint64 id = wizard.WireId();
    Reload();
    if (id > 0)
        GoToID(id);
}

void TframeZntrsTrunks::acEditExecute()
{
    const TTrunkRow *r = Current();
    if (!r)
        return;
    // The card copies the row. r is not used after this, because the Reload below replaces the
    // rows it points into.
    TfrmZntrsTrunk card(this, *r);
    if (card.exec() != QDialog::Accepted)
        return;
    Reload();
    if (card.WireId() > 0)
        GoToID(card.WireId());
}

void TframeZntrsTrunks::acDeleteExecute()
{
    const TTrunkRow *r = Current();
    if (!r || r->WireId <= 0 || !ConfirmDeleteName(this, QStringLiteral("транк")))
        return;
    // Copied because the message boxes below run an event loop, in which a reload could replace
    // the rows that r points into.
    const qint64 id = r->WireId;
    // The database decides and names its reason; the listed flag may be old by now.
    QString reason;
    // Tries to delete and leaves the method on success. An Exception is turned into the offer to
    // close; errors of other types pass through to the GuardedCall around the action.
    try {
        TTrunkRoutines::DeleteTrunk(DB(), id);
        Reload();
        return;
    } catch (const Exception &e) {
        reason = e.Message();
        // The debug message is extra: without DM it is skipped, and the user still sees the reason
        // in the question.
        if (DM)
            DM->DebugMessage(QStringLiteral("Не удалось удалить транк: ") + reason);
    }
    // The reason the database gave is shown with the offer to close instead.
    QString text = QStringLiteral("Транк удалить нельзя, он будет закрыт текущей датой. Продолжить?");
    if (!reason.isEmpty())
        text = reason + QStringLiteral("\r\n") + text;
    // The first OK was for deleting. Closing is a different change, so it needs an OK of its own;
    // with any other answer the trunk stays open and the list as it is.
    if (InformationDlg(this, text, {bvx_mbOK, bvx_mbCancel}) != mrOk)
        return;
    // Runs with the id saved before the questions. After the reload a closed trunk is missing from
    // the list while "only active" is on, and the first row becomes current.
    TTrunkRoutines::CloseTrunk(DB(), id);
    Reload();
}

void TframeZntrsTrunks::acUpdateAccSetsOnCGPExecute()
{
    // The push concerns the trunks as a whole and not the current row, so the action is not tied
    // to a selection; this question is its sole brake.
    if (ConfirmationDlg(this, QStringLiteral("Выбранное действие обновит список ресурсов на оборудовании. Продолжить?"),
                        {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return;
    TTrunkRoutines::PushTrunks(DB());
}

// Ties the class name as text to a factory, so the frame can be created by name. It has to run
// before the first request for that name. The factory returns a unique_ptr, which hands the new
// frame to the caller.
void RegisterVoipClasses()
{
    TbvxClassRegistry::RegisterClass(QStringLiteral("TframeZntrsTrunks"), &TframeZntrsTrunks::staticMetaObject,
                                     [](QWidget *Parent) -> std::unique_ptr<QObject> {
                                         return std::make_unique<TframeZntrsTrunks>(Parent);
                                     });
}
