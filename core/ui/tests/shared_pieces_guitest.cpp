// The cached clock, the component duplicator, the shared word tables and the class registry.
#include "base/cached_clock.h"
#include "base/progress_manager.h"
#include "ui/actions.h"
#include "ui/class_registry.h"
#include "ui/common_types.h"
#include "ui/duplicator.h"
#include "ui/progress_form.h"
#include "ui/ui_texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// Replaces the tick counter and the clock with functions of the fixture, so time moves only when a
// test changes the tick. The sources are global and the functions capture this fixture, so
// TearDown must take them out before it is destroyed.
class CachedClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCachedClockSources([this] { return tick; }, [this] {
            // Each read adds its own number in milliseconds, so a returned time tells which read
            // it came from: the third one ends in 3 ms.
            ++reads;
            return QDateTime(QDate(2026, 12, 19), QTime(10, 0)).addMSecs(reads);
        });
    }
    void TearDown() override { SetCachedClockSources({}, {}); }
    quint32 tick = 1000;
    int reads = 0;
};

// The result is true when the kept time was used and false when the clock was read. The first read
// is at tick 1000; 1050 and 1200 are answered from it, 1251 is 251 later and reads again.
TEST_F(CachedClock, ReadsTheClockAtMostOncePer200ms)
{
    QDateTime first, second, third;
    EXPECT_FALSE(GetCachedLocalTime(first));
    tick += 50;
    EXPECT_TRUE(GetCachedLocalTime(second));
    EXPECT_EQ(second, first);
    tick += 150; // 200 after the read: still cached
    EXPECT_TRUE(GetCachedLocalTime(second));
    tick += 51;
    EXPECT_FALSE(GetCachedLocalTime(third));
    EXPECT_NE(third, first);
    EXPECT_EQ(reads, 2);
    // A counter that wrapped reads the clock again.
    tick = 5;
    // The tick fell from 1251 to 5. As a quint32 difference that is 4294966050, far more than 200,
    // so a counter that starts over cannot freeze the time.
    EXPECT_FALSE(GetCachedLocalTime(third));
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(CachedDate(), QDateTime(QDate(2026, 12, 19), QTime(0, 0)));
    // The tick has not moved since the third read, so both calls are answered from it; a further
    // read would give 4 here.
    EXPECT_EQ(CachedNow().time().msec(), 3);
}

TEST(Duplicator, CopiesATreeUnderFreshNamesAndMovesItsReferences)
{
    QWidget form;
    form.setObjectName("frmOwner");
    auto *panel = new QWidget(&form);
    panel->setObjectName("Panel1");
    panel->setMinimumWidth(77);
    auto *row = new QHBoxLayout(panel);
    auto *label = new QLabel("Имя:", panel);
    label->setObjectName("Label1");
    auto *edit = new QLineEdit("текст", panel);
    edit->setObjectName("Edit1");
    edit->setMaxLength(12);
    // A reference from one child to another: the copied label must point to the copied edit, not
    // to the original.
    label->setBuddy(edit);
    row->addWidget(label);
    row->addWidget(edit, 1);

    TDuplicator duplicator;
    QObject *copy = duplicator.Duplicate(panel, &form, &form);
    ASSERT_TRUE(copy);
    // The number is appended to the whole name, digits included: Panel1 gives Panel11, and the
    // next copy Panel12.
    EXPECT_EQ(copy->objectName(), "Panel11");
    EXPECT_EQ(copy->parent(), &form);
    auto *copiedEdit = copy->findChild<QLineEdit *>("Edit11");
    auto *copiedLabel = copy->findChild<QLabel *>("Label11");
    ASSERT_TRUE(copiedEdit && copiedLabel);
    EXPECT_EQ(copiedEdit->text(), "текст");
    EXPECT_EQ(copiedEdit->maxLength(), 12);
    EXPECT_EQ(static_cast<QWidget *>(copy)->minimumWidth(), 77);
    EXPECT_EQ(copiedLabel->buddy(), copiedEdit);
    EXPECT_EQ(label->buddy(), edit);
    ASSERT_TRUE(static_cast<QWidget *>(copy)->layout());
    EXPECT_EQ(static_cast<QWidget *>(copy)->layout()->count(), 2);
    // The pairs of old and new names come sorted by name, not in the order of the tree.
    EXPECT_EQ(duplicator.RefNames(), (QStringList{"Edit1=Edit11", "Label1=Label11", "Panel1=Panel11"}));

    // A second clone takes the next free number.
    QObject *again = CloneComponent(panel);
    // Panel11 is still a child of the form, so its name is taken.
    EXPECT_EQ(again->objectName(), "Panel12");

    // Not a widget: the same owner and no parent widget.
    auto *act = new TbvxAction("actSave", "Сохранить", &form);
    QObject *actCopy = CloneComponent(act);
    EXPECT_EQ(actCopy->objectName(), "actSave1");
    EXPECT_EQ(actCopy->parent(), &form);
    EXPECT_EQ(static_cast<QAction *>(actCopy)->text(), "Сохранить");
}

// The tables are indexed by enum values, so a word added or dropped before a sampled place shows
// up as a wrong text.
TEST(SharedTypes, WordTablesAndOneCancelClass)
{
    EXPECT_EQ(ObjectTypeCodes[otContract], "cc");
    EXPECT_EQ(ObjectTypeNamesPlural[otBill], "Биллинговые счета");
    EXPECT_EQ(ObjectTypeAllOf[otContract], "(Все договора)");
    EXPECT_EQ(SearchObjectCodes[sfWWWUser], "wwwu");
    EXPECT_EQ(SearchObjectCaptions[sfBill], "по платежному документу");
    EXPECT_EQ(PeriodNames[pdAll], swAll);
    // Both spellings of the cancel are one class, so every catch sees every cancel.
    static_assert(std::is_same_v<EProgressCanceled, EProgressCancelled>);
    bool caught = false;
    try {
        // Thrown under one spelling and caught under the other.
        EProgressCancelled::CancelProgress();
    } catch (const EProgressCanceled &) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

// Q_OBJECT gives the class its own meta-object, by which qobject_cast tells it from a plain
// QWidget. As it is declared in a .cpp file, the moc output must be included at the end.
class RegisteredForm : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

TEST(ClassRegistry, MakesRegisteredClassesByNameInAnyCase)
{
    TbvxClassRegistry::Register<RegisteredForm>();
    EXPECT_TRUE(TbvxClassRegistry::IsRegistered("registeredform"));
    // Declared before the pointer to the made form, so the form is deleted first and leaves its
    // parent. The other way round the parent would delete it and the pointer would delete it
    // again.
    QWidget parent;
    std::unique_ptr<QObject> made = TbvxClassRegistry::Create("REGISTEREDFORM", &parent);
    EXPECT_TRUE(qobject_cast<RegisteredForm *>(made.get()));
    EXPECT_EQ(made->parent(), &parent);
    // The class is registered but is not a label; a wrong type raises the same exception as an
    // unknown name.
    EXPECT_THROW(TbvxClassRegistry::CreateAs<QLabel>("RegisteredForm"), EClassNotFound);
    EXPECT_THROW(TbvxClassRegistry::Create("TfrmNowhere"), EClassNotFound);
    // The registry is static, so the class would otherwise stay registered for the tests that
    // follow in this process.
    TbvxClassRegistry::UnregisterClass("RegisteredForm");
    EXPECT_EQ(TbvxClassRegistry::FindClass("RegisteredForm"), nullptr);
}

TEST(Actions, ExecuteUpdateAndTheIdleUpdater)
{
    QWidget window;
    TbvxAction act("actRefresh", "Обновить", &window);
    window.addAction(&act);
    act.SetCategory("Данные");
    act.SetTag(7);
    int executed = 0, updated = 0;
    EXPECT_FALSE(act.Execute()); // no handler
    TActionIdleUpdater::Instance().UpdateActions();
    EXPECT_TRUE(act.isEnabled()); // not shown: not updated
    window.show();
    TActionIdleUpdater::Instance().UpdateActions();
    EXPECT_FALSE(act.isEnabled()); // shown without a handler: disabled

    act.OnExecute = [&](TbvxAction *) { ++executed; };
    act.OnUpdate = [&](TbvxAction *a) {
        ++updated;
        a->setEnabled(true);
    };
    const int rounds = TActionIdleUpdater::Instance().Rounds();
    {
        // The loop waits for the timer: it goes idle, and the updater runs its round.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        // The number of rounds in 300 ms is not fixed, so the checks below ask only for more than
        // before and for at least one update.
        loop.exec();
    }
    EXPECT_GT(TActionIdleUpdater::Instance().Rounds(), rounds);
    EXPECT_GE(updated, 1);
    EXPECT_TRUE(act.isEnabled());
    // QAction ignores a trigger while disabled; it works here because the update handler enabled
    // the action again.
    act.trigger();
    EXPECT_EQ(executed, 1);

    // A handler that raises does not unwind through Qt.
    act.OnExecute = [](TbvxAction *) { throw EAbort("silent"); };
    act.trigger();
    // Without AutoCheck a trigger leaves the checked state to the handler.
    act.OnExecute = nullptr;
    act.SetChecked(true);
    act.trigger();
    EXPECT_TRUE(act.isChecked());
    // With AutoCheck the trigger itself flips the state, even without a handler: checked becomes
    // unchecked.
    act.SetAutoCheck(true);
    act.trigger();
    EXPECT_FALSE(act.isChecked());
}

} // namespace

#include "shared_pieces_guitest.moc"
