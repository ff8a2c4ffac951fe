// The container viewer over a container database of its own: the list of containers with
// their counts, the records of the chosen one, opening it from a focused grid and over a modal
// dialog.
#include "shell/container_viewer.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// One container for each state the viewer tells apart: loaded, local, loaded but empty, due for
// reloading and never loaded. The tests compare against these exact record counts and states, so a
// change here changes their expectations too.
struct Db
{
    // D comes first because the initialisers below call it, and members are initialised in the
    // order of declaration. The flag matters as well: over a default-constructed database the
    // viewer's list stays empty, which a later test checks.
    TbuDatabase D{nullptr, true};
    TbuDataContainer *Clients = D.CreateContainer(QStringLiteral("clients"), QStringLiteral("clients"));
    TbuDataContainer *Local = D.CreateContainer(QStringLiteral("local_marks"), QString());
    TbuDataContainer *Empty = D.CreateContainer(QStringLiteral("tariffs"), QStringLiteral("tariff_plans"));
    TbuDataContainer *Stale = D.CreateContainer(QStringLiteral("zones"), QStringLiteral("zones"));
    TbuDataContainer *Never = D.CreateContainer(QStringLiteral("phones"), QStringLiteral("phones"));
    Db()
    {
        for (TbuDataContainer *c : {Clients, Local, Empty, Stale, Never}) {
            // The value lists given to AddRecord below follow this order of fields. The hidden
            // third field is there to show that the viewer gives a column even to fields that are
            // not visible.
            c->CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
            c->CreateField("name", fkData, ftuString);
            c->CreateField("secret_note", fkData, ftuString)->SetVisible(false);
        }
        const char *names[] = {"Иванов", "Петров", "Сидоров"};
        for (int i = 0; i < 3; ++i)
            Clients->AddRecord({QVariant(qint64(i + 1)), QString::fromUtf8(names[i]), QStringLiteral("n%1").arg(i)});
        Local->AddRecord({QVariant(qint64(1)), QStringLiteral("метка"), QString()});
        Stale->AddRecord({QVariant(qint64(9)), QStringLiteral("Зона 9"), QString()});
        Stale->AddRecord({QVariant(qint64(8)), QStringLiteral("Зона 8"), QString()});
        Clients->SetState(TbuContainerStates(csuExternalLoaded));
        Empty->SetState(TbuContainerStates(csuExternalLoaded));
        // Both states are set together, so the red expected for this container shows that the
        // refresh mark wins over the blue of a loaded one.
        Stale->SetState(TbuContainerStates(csuExternalLoaded) | csuNeedRefresh);
    }
};

class Viewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
        SetViewDatabase(&db.D);
    }
    void TearDown() override
    {
        if (form)
            form->close();
        // A deleteLater waits for an event loop, and none runs between tests. Delivering the
        // deferred deletes here destroys a closed form while db still exists, since the fixture's
        // members go only after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetViewDatabase(nullptr);
        FreeGlobalConfig();
    }
    TframeViewDataBase *Open()
    {
        // The QPointer turns null by itself when the form is deleted, so TearDown can test it even
        // after a test has closed the form. A null result here means that there is no form or that
        // its frame is of another class, hence the assertion after each call.
        form = ShowViewDatabase(nullptr);
        return form ? qobject_cast<TframeViewDataBase *>(form->Frame()) : nullptr;
    }
    // The text beside the name of a container in the list.
    static QString CountText(TframeViewDataBase *V, TbuDataContainer *C)
    {
        // Choosing the container is a side effect the caller relies on: the checks that follow
        // this call look at the records list of the container chosen here. A missing node gives a
        // marker text instead of an empty string, which would pass for the never loaded container.
        V->SetContainer(C);
        TswVSTWrapper *w = V->fraContainers->Wrapper();
        PVirtualNode n = w->NodeOfRecord(V->fraContainers->CurrentRecord());
        const TColumnIndex col = w->GetColumn(V->fraContainers->Container()->FieldByName(u"name"));
        return n ? V->fraContainers->vstData->StaticText(n, col) : QStringLiteral("<no node>");
    }

    QTemporaryDir home;
    Db db;
    QPointer<TswDataForm> form;
};

TEST_F(Viewer, ListsEveryContainerWithCountsColouredByState)
{
    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Datasets"));
    struct Case
    {
        const char *name;
        TbuDataContainer *c;
        const char *count;
        TColor color;
    };
    const Case cases[] = {
        {"loaded sql container", db.Clients, "3", clBlue},
        {"local container", db.Local, "1", TColor(32896)},
        {"loaded empty sql container", db.Empty, "0", clBlue},
        {"marked for reloading", db.Stale, "2", clRed},
        {"never loaded", db.Never, "", clWindowText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CountText(v, c.c), QString::fromLatin1(c.count));
        // The first character decides whether a count is expected: "0" starts with a digit and
        // gives true, while the empty text starts with the terminator and gives false. A loaded
        // empty container therefore shows a zero, and one never loaded shows nothing.
        EXPECT_EQ(TframeViewDataBase::ShowsCount(c.c), *c.count != 0);
        EXPECT_EQ(TframeViewDataBase::CountColor(c.c), c.color);
        // The records list follows the chosen container, hidden fields included.
        EXPECT_EQ(v->Container(), c.c);
        EXPECT_EQ(v->fraRecords->Container(), c.c);
        EXPECT_EQ(v->fraRecords->Wrapper()->RegPrefix(), c.c->RefName().isEmpty() ? c.c->Name() : c.c->RefName());
        EXPECT_TRUE(v->fraRecords->Wrapper()->ShowAllFields());
        EXPECT_NE(v->fraRecords->Wrapper()->GetColumn(c.c->FieldByName(u"secret_note")), NoColumn);
    }
}

TEST_F(Viewer, OpensOnTheContainerAndRecordOfTheFocusedGrid)
{
    QWidget card;
    auto *L = new QVBoxLayout(&card);
    auto *grid = new TswDataFrameWrapper(&card);
    L->addWidget(grid);
    grid->SetRecords(db.Clients->Records());
    grid->Init();
    grid->Open();
    card.show();
    QApplication::setActiveWindow(&card);
    // The record at index 1 is chosen, not the first, so a viewer that simply opened on the first
    // record would fail.
    grid->SetCurrentRecord(db.Clients->Records()->At(1));
    grid->vstData->setFocus();
    // The viewer is to start from the focused grid, so without the focus the checks below would
    // mean nothing; the test stops here instead.
    ASSERT_EQ(QApplication::focusWidget(), grid->vstData);

    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Container(), db.Clients);
    EXPECT_EQ(v->Record(), db.Clients->Records()->At(1));
    grid->Done();
}

TEST_F(Viewer, UsableOverAModalDialogWithoutBelongingToIt)
{
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(form->windowHandle(), nullptr);
    // Qt blocks the input of every window but the modal one and the windows standing on it;
    // test events skip that check, so the window relation itself is what is checked here.
    EXPECT_EQ(form->windowHandle()->transientParent(), modal.windowHandle());
    EXPECT_TRUE(modal.windowHandle()->isAncestorOf(form->windowHandle(), QWindow::IncludeTransients));
    // The link to the dialog exists only between the native windows. A QWidget parent would make
    // the dialog the owner and delete the form along with it.
    EXPECT_EQ(form->parentWidget(), nullptr);
    modal.hide();
}

TEST_F(Viewer, DoubleClickOnADictionaryRowChoosesThatContainer)
{
    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    TbuDataContainer *dict = db.D.DictConts();
    // No container row is current: the records list shows the dictionary itself.
    v->fraContainers->SetCurrentRecord(nullptr);
    v->ShowRecords();
    ASSERT_EQ(v->fraRecords->Container(), dict);
    TbuRecord zones = nullptr;
    // The row is looked up by name, so the test does not depend on the order in which the
    // dictionary lists the containers.
    for (int i = 0; i < dict->Records()->Count(); ++i)
        if (dict->FieldByName(u"name")->GetAsString(dict->Records()->At(i)) == QStringLiteral("zones"))
            zones = dict->Records()->At(i);
    ASSERT_NE(zones, nullptr);
    v->SetRecord(zones);
    // The handler is called directly, so the current record set above decides the outcome and no
    // mouse position is involved.
    v->fraRecords->vstData->OnDblClick();
    EXPECT_EQ(v->Container(), db.Stale);
    EXPECT_EQ(v->fraRecords->Container(), db.Stale);
}

TEST_F(Viewer, WithoutTheDebuggingDictionaryTheListIsEmpty)
{
    TbuDatabase plain;
    plain.CreateContainer(QStringLiteral("clients"), QStringLiteral("clients"));
    SetViewDatabase(&plain);
    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->fraContainers->Container(), nullptr);
    EXPECT_EQ(v->Container(), nullptr);
    EXPECT_EQ(v->Record(), nullptr);
    // The database is local to this test and is destroyed before TearDown runs, so the form is
    // closed and its deferred delete delivered here, while the database still exists.
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Viewer, ContainerViewerShot)
{
    TframeViewDataBase *v = Open();
    ASSERT_NE(v, nullptr);
    form->resize(900, 420);
    v->SetContainer(db.Clients);
    v->UpdateStatus();
    bvxtest::SaveShot(form.data(), QStringLiteral("container_viewer"));
}

} // namespace
