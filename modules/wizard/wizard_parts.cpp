// The client wizards' shared parts (see the header).
#include "wizard/wizard_parts.h"

#include "clientcard/contact_person.h"

#include "addresses/address.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/field_marks.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

namespace wizardparts {

namespace {
// Builds, fills and reads the widgets shared by the client wizards, and works out their page
// numbers. Nothing is kept here between calls: widgets, actions and the loaded flag belong to the
// caller and often come in by reference. Combo boxes carry ids as item data, and Chosen reads both
// an empty item and no selection as 0. AddPage has to come before the page builders, which add to
// the sheet's layout. OpenPersons and ClosePersons work as a pair on one flag.
const QString kNoContract = QStringLiteral("( создать новый договор )");
}

void FillCombo(QComboBox *Combo, const QList<TWizardChoice> &Items, bool WithEmpty)
{
    // Clearing the list and adding the first item both move the current index, so without the
    // blocker the slots would run on a half-filled list.
    const QSignalBlocker block(Combo);
    Combo->clear();
    if (WithEmpty)
        Combo->addItem(QString(), QVariant());
    for (const TWizardChoice &c : Items)
        Combo->addItem(c.Name, c.Key);
}

void FillComboNoneChosen(QComboBox *Combo, const QList<TWizardChoice> &Items, bool WithEmpty)
{
    FillCombo(Combo, Items, WithEmpty);
    // The blocker inside FillCombo ended with that call, so changing the index here needs another.
    const QSignalBlocker block(Combo);
    // The -1 undoes the combo box's own choice of the first item, which would otherwise look like
    // the user's.
    Combo->setCurrentIndex(WithEmpty ? 0 : -1);
}

void Select(QComboBox *Combo, qint64 Id)
{
    const QSignalBlocker block(Combo);
    const int i = Id > 0 ? Combo->findData(QVariant(Id)) : -1;
    // An unknown id falls back to the first item only if that item is the empty one, told by its
    // null data. With the items empty, 5 and 7, id 7 gives index 2 and id 9 gives 0; with only 5
    // and 7, id 9 gives -1.
    Combo->setCurrentIndex(i >= 0 ? i : (Combo->count() > 0 && Combo->itemData(0).isNull() ? 0 : -1));
}

qint64 Chosen(const QComboBox *Combo)
{
    return Combo->currentIndex() >= 0 ? Combo->currentData().toLongLong() : 0;
}

QString Shown(const QString &Stored)
{
    if (Stored.isEmpty())
        return {};
    const QString s = TbvxAddress::Format(Stored);
    // Text that formats to nothing but blanks is shown as stored, so the user still sees that
    // there is an address.
    return s.trimmed().isEmpty() ? Stored : s;
}

QString FieldText(TbuDataContainer *C, TbuRecord R, const char *Field)
{
    TbuField *f = C->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull(R) ? f->AsString(R).trimmed() : QString();
}

TbuDBConnection *Connection()
{
    TbuDatabase *db = CurrentDatabase();
    return db ? db->DBConnection() : nullptr;
}

QWidget *AddPage(QTabWidget *Pages, QWidget *Sheet, const char *Name)
{
    // A sheet passed in must already have a layout, since the margins are set through it; a new
    // one gets its layout here and an untitled tab.
    if (!Sheet) {
        Sheet = Make<QWidget>(Pages, Name);
        new QVBoxLayout(Sheet);
        Pages->addTab(Sheet, QString());
    }
    Sheet->setObjectName(QString::fromLatin1(Name));
    Sheet->layout()->setContentsMargins(10, 6, 10, 6);
    return Sheet;
}

QLabel *AddHeading(QTabWidget *Pages)
{
    auto *l = new QLabel(Pages->parentWidget());
    l->setObjectName(u"lblHello"_qs);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setBold(true);
    l->setFont(f);
    if (auto *v = qobject_cast<QBoxLayout *>(Pages->parentWidget()->layout()))
        v->insertWidget(v->indexOf(Pages), l);
    return l;
}

QHBoxLayout *PickerRow(QWidget *Parent, QLineEdit *&E, QToolButton *&B, const char *EName, const char *BName,
                       const QString &AHint)
{
    // The row has no parent yet, so the caller must add it to a layout; the line and the button
    // already belong to Parent.
    auto *row = new QHBoxLayout;
    E = Make<QLineEdit>(Parent, EName);
    E->setReadOnly(true);
    B = Make<QToolButton>(Parent, BName);
    B->setText(QStringLiteral("..."));
    B->setToolTip(AHint);
    row->addWidget(E, 1);
    row->addWidget(B);
    return row;
}

void BuildConfirmationPage(QWidget *Sheet)
{
    // The cast is unchecked, so the sheet must have a vertical layout, as AddPage gives a new one.
    auto *v3 = static_cast<QVBoxLayout *>(Sheet->layout());
    auto *done = new QLabel(QStringLiteral("Основные параметры заполнены"), Sheet);
    QFont bf = done->font();
    bf.setBold(true);
    done->setFont(bf);
    v3->addWidget(done);
    for (const char *line : {"Чтобы сохранить клиента в БД и завершить ввод - нажмите [OK]",
                             "Чтобы сохранить клиента в БД и продолжить - нажмите [Дальше >>]",
                             "Чтобы отменить создание клиента - нажмите [Отмена]"})
        v3->addWidget(new QLabel(QString::fromUtf8(line), Sheet));
    v3->addStretch(1);
}

TframeClientPersons *BuildPersonsPage(QWidget *Owner, QWidget *Sheet)
{
    auto *persons = new TframeClientPersons(Owner);
    TswDataFrame::PlaceOn(persons, Sheet);
    persons->SetAutoOptions({});
    return persons;
}

void BuildContractPage(QWidget *Sheet, QComboBox *&Contracts, QLabel *&NewHint, QLabel *&StateHint)
{
    auto *v5 = static_cast<QVBoxLayout *>(Sheet->layout());
    v5->addWidget(new QLabel(QStringLiteral("Выберите договор из списка:"), Sheet));
    Contracts = Make<QComboBox>(Sheet, "cmbContracts");
    v5->addWidget(Contracts);
    NewHint = new QLabel(QStringLiteral("Нажмите [Дальше >>] для создания нового договора"), Sheet);
    NewHint->setObjectName(u"Label4"_qs);
    StateHint = new QLabel(QStringLiteral("Новый договор можно создать только для клиентов,\nимеющих состояние \"Текущий\""),
                           Sheet);
    StateHint->setObjectName(u"Label6"_qs);
    v5->addWidget(NewHint);
    v5->addWidget(StateHint);
    v5->addStretch(1);
}

void FillGroups(QComboBox *Main, QListWidget *Others, const QList<TWizardChoice> &Groups)
{
    FillCombo(Main, Groups, true);
    Others->clear();
    // The list takes every group, including the one chosen as main. Its signals are not blocked,
    // so a connected itemChanged slot would run during the filling.
    for (const TWizardChoice &g : Groups) {
        auto *item = new QListWidgetItem(g.Name, Others);
        item->setData(Qt::UserRole, g.Key);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A check box is drawn only once the item has a check state, so the user-checkable flag
        // alone would not show one.
        item->setCheckState(Qt::Unchecked);
    }
}

void FillContractChoices(QComboBox *Combo, const QList<TWizardChoice> &Contracts, qint64 Current)
{
    const QSignalBlocker block(Combo);
    Combo->clear();
    for (const TWizardChoice &c : Contracts)
        Combo->addItem(c.Name, c.Key);
    // The key 0 makes Chosen return 0 for this entry, the same as for no contract at all.
    if (Contracts.isEmpty())
        Combo->addItem(kNoContract, QVariant(qint64(0)));
    const int i = Combo->findData(QVariant(Current));
    // A contract that is not in the list gives the first entry: with contracts 12 and 15, Current
    // 15 selects index 1 and 99 selects index 0.
    Combo->setCurrentIndex(Current > 0 && i >= 0 ? i : 0);
}

QString ContractName(const QList<TWizardChoice> &Contracts, qint64 Id)
{
    QString name = QStringLiteral("Договор не выбран!");
    // An Id of 0 or less keeps the default text, even if an item carries the same key.
    for (const TWizardChoice &c : Contracts)
        if (c.Key.toLongLong() == Id && Id > 0)
            name = c.Name;
    return name;
}

void BuildNavigation(QWidget *Owner, QWidget *Bottom, QPushButton *Ok, QPushButton *Cancel, const TNavigation &N)
{
    const auto action = [Owner](const QString &AText, const char *AName) {
        auto *a = new QAction(AText, Owner);
        a->setObjectName(QString::fromLatin1(AName));
        return a;
    };
    // The assignments reach the wizard's members through the references in N. The local pointers
    // are what the lambda below captures by value.
    QAction *back = N.Back = action(QStringLiteral("<< Назад"), "acBack");
    QAction *forward = N.Forward = action(QStringLiteral("Дальше >>"), "acFrwrd");
    QAction *ok = N.Ok = action(QStringLiteral("OK"), "acOk");
    QAction *cancel = N.Cancel = action(QStringLiteral("Отмена"), "acCancel");
    QPushButton *backButton = N.BackButton = Make<QPushButton>(Bottom, "btnBack");
    QPushButton *forwardButton = N.ForwardButton = Make<QPushButton>(Bottom, "btnFrwrd");
    backButton->setText(back->text());
    forwardButton->setText(forward->text());
    // The buttons are placed only if the second item of the bottom layout is a horizontal row;
    // they then stand before whatever the row already holds.
    if (auto *strip = qobject_cast<QVBoxLayout *>(Bottom->layout()))
        if (auto *row = qobject_cast<QHBoxLayout *>(strip->itemAt(1) ? strip->itemAt(1)->layout() : nullptr)) {
            backButton->setMinimumWidth(90);
            forwardButton->setMinimumWidth(90);
            row->insertWidget(0, backButton);
            row->insertSpacing(1, 6);
            row->insertWidget(2, forwardButton);
        }
    QObject::connect(backButton, &QPushButton::clicked, back, &QAction::trigger);
    QObject::connect(forwardButton, &QPushButton::clicked, forward, &QAction::trigger);
    // OK and Cancel run the other way from Back and Forward: the action clicks the button, and a
    // disabled button ignores the click.
    QObject::connect(ok, &QAction::triggered, Ok, &QPushButton::click);
    QObject::connect(cancel, &QAction::triggered, Cancel, &QPushButton::click);
    // A change to one action refreshes all four buttons, but nothing is copied before the first
    // change, so the initial states come from the widgets themselves.
    for (QAction *a : {back, forward, ok, cancel})
        QObject::connect(a, &QAction::changed, Owner, [=] {
            backButton->setEnabled(back->isEnabled());
            forwardButton->setEnabled(forward->isEnabled());
            Ok->setEnabled(ok->isEnabled());
            Cancel->setEnabled(cancel->isEnabled());
        });
}

int PageNumber(const QTabWidget *Pages, const QWidget *const (&Sheets)[6])
{
    for (int i = 0; i < 6; ++i)
        if (Pages->currentWidget() == Sheets[i])
            return i + 1;
    return 0;
}

int BackPage(int Page)
{
    // From page 4 the step back would be 3, so it becomes 2; page 5 gives 4, and page 1 gives 0.
    const int p = Page - 1 == 3 ? 2 : Page - 1;
    return p < 1 ? 0 : p;
}

void OpenPersons(TframeClientPersons *Persons, qint64 AClientId, bool &Loaded)
{
    if (Loaded)
        return;
    Persons->Init();
    Persons->Preload(AClientId);
    Persons->Open();
    Persons->Refresh();
    // The flag is set last, so if a step throws it stays false and the next call starts again from
    // Init.
    Loaded = true;
}

void ClosePersons(TframeClientPersons *Persons, bool &Loaded)
{
    if (!Loaded)
        return;
    Persons->Close();
    Persons->Done();
    Loaded = false;
}

void ReleaseWizard(QList<QLabel *> &Marks, TframeClientPersons *Persons)
{
    for (QLabel *&m : Marks)
        RemoveRequiredMark(m);
    // No flag is passed in here, so the frame itself is asked whether it has data to close.
    if (Persons && Persons->DataLoaded()) {
        Persons->Close();
        Persons->Done();
    }
}

bool FinishedGuarded(const std::function<void()> &Finish)
{
    bool failed = false;
    GuardedCall([&] {
        try {
            Finish();
        } catch (...) {
            // The failure is noted and thrown on, because GuardedCall needs the exception to show
            // it and the caller needs the result.
            failed = true;
            throw;
        }
    });
    return !failed;
}

void RequireOnPage(QTabWidget *Pages, QWidget *AControl, const QString &ACaption, const std::function<void()> &PageEntered)
{
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->widget(i)->isAncestorOf(AControl)) {
            // The page is brought up before the focus is set, as a control on a hidden page cannot
            // take it yet. PageEntered lets the wizard do its own work for the new page.
            Pages->setCurrentIndex(i);
            PageEntered();
        }
    AControl->setFocus();
    throw EbvxException(QStringLiteral("Укажите \"%1\"").arg(ACaption));
}

} // namespace wizardparts
