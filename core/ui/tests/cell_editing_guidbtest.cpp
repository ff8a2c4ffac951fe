// In-place editing over the test database: Tab, Shift+Tab and Enter move from cell to cell and
// post each changed value; a post the database refuses leaves the record and the database as
// they were; a failed check-box post takes the tick back; an error after a post that went
// through does not pretend the database kept the old value. Also the picture of an open editor.
#include "ui/cell_editing.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

// Fixture with a grid over a three-row table. The helpers drive the grid as a user would, while Db
// reads the table directly, so a test can compare the cell, the record and the database.
class EditGrid : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *name = nullptr, *qty = nullptr, *active = nullptr, *note = nullptr;
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TGridVSTEditWrapper> W;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        // The grid's settings section is kept in memory, so nothing is carried from one test to
        // the next. It is set up before the wrapper is made.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        // The last check refuses an active item with no stock. Row 2 has qty 0, so ticking it is a
        // post that is bound to fail.
        bvxtest::execute(*conn, QStringLiteral("create temp table ce_items (id bigint primary key, name text not null, "
                                               "qty integer check (qty >= 0), active boolean, note text, "
                                               "check (not (active and qty = 0)))"));
        bvxtest::execute(*conn, QStringLiteral("insert into ce_items values (1, 'Кабель', 5, false, null), "
                                               "(2, 'Розетка', 0, false, 'на складе'), (3, 'Стойка', 2, true, null)"));
        conn->Commit();
        c = db.CreateContainer(QStringLiteral("ce_items"), QStringLiteral("CE_ITEMS"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        qty = c->CreateField(QStringLiteral("qty"), fkData, ftuInteger, {}, QStringLiteral("qty"));
        active = c->CreateField(QStringLiteral("active"), fkData, ftuBoolean, {}, QStringLiteral("active"));
        note = c->CreateField(QStringLiteral("note"), fkData, ftuWideString, {}, QStringLiteral("note"));
        name->SetCaption(QStringLiteral("Наименование"));
        qty->SetCaption(QStringLiteral("Количество"));
        active->SetCaption(QStringLiteral("Действует"));
        note->SetCaption(QStringLiteral("Примечание"));
        c->SQLAutoSelectRecords(QString());
        T = std::make_unique<TVirtualStringTree>();
        T->resize(640, 220);
        W = std::make_unique<TGridVSTEditWrapper>(nullptr, T.get());
        W->SetRecords(c->Records());
        // Sorting by key fixes the row order 1, 2, 3 that the tests of Tab and Enter count on.
        W->SortByFields(QStringLiteral("id"), TbuAutoSortMode::asAscending, false);
    }
    void TearDown() override
    {
        // The wrapper works on the tree, so it goes first, then the tree, and the connection is
        // cleaned up after both.
        W.reset();
        T.reset();
        conn->Rollback();
        bvxtest::execute(*conn, QStringLiteral("drop table if exists ce_items"));
        conn->Commit();
        FreeGlobalConfig();
    }
    // A key can queue a move that queues more events in turn, so one pass is not enough to reach
    // the end state.
    static void Settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // The record is looked up by key at each call, so the tests do not hold on to one across a
    // post. The result is null when the key is gone.
    TbuRecord Rec(qint64 Id)
    {
        TbuRecord R = nullptr;
        c->Records()->Locate(id, Id, R);
        return R;
    }
    TColumnIndex Col(const char *Field) { return W->FindColumn(QString::fromLatin1(Field))->Index(); }
    QString Db(const QString &Sql) { return conn->Select(Sql, static_cast<TbuBindVariables *>(nullptr)).toString(); }
    // Focuses the cell before opening it and returns false when the grid refuses to edit it, which
    // the tests of editable fields use.
    bool Edit(qint64 Id, const char *Field)
    {
        W->SetCurrentRecord(Rec(Id));
        T->SetFocusedColumn(Col(Field));
        return T->EditNode(T->FocusedNode(), T->FocusedColumn());
    }
    // Null while no cell is being edited. Type and Key send to this control without asking, so
    // they need an open editor, and Type needs one that is a line edit.
    QWidget *Control()
    {
        auto *L = dynamic_cast<TswVSTEditLink *>(T->EditLink());
        return L && L->Editor() ? L->Editor()->Editor() : nullptr;
    }
    void Type(const QString &Text) { qobject_cast<QLineEdit *>(Control())->setText(Text); }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier)
    {
        QKeyEvent E(QEvent::KeyPress, K, M);
        QApplication::sendEvent(Control(), &E);
        Settle();
    }
    // Where the focus is: "id:field", with "*" while an editor is open.
    QString At()
    {
        // Examples: `1:qty*` is an open editor on record 1, `3:qty` is the bare focus, and `-`
        // stands for no current record.
        TbuRecord R = W->CurrentRecord();
        return (R ? QString::number(id->GetAsInt64(R)) : QStringLiteral("-")) + u':' +
               (W->GetDataField(T->FocusedColumn()) ? W->GetDataField(T->FocusedColumn())->Name() : QString()) +
               (T->IsEditing() ? QStringLiteral("*") : QString());
    }
};

} // namespace

TEST_F(EditGrid, TabEnterAndShiftTabMoveAndPostEachChange)
{
    W->SetEditingFields(QStringLiteral("name;qty"));
    ASSERT_TRUE(Edit(1, "name"));
    EXPECT_EQ(At(), QStringLiteral("1:name*"));
    Type(QStringLiteral("Кабель ВВГ"));
    // Tab closes the editor, posts the changed name and opens the next editable cell, all before
    // Key returns, thanks to Settle.
    Key(Qt::Key_Tab);
    EXPECT_EQ(At(), QStringLiteral("1:qty*"));
    EXPECT_EQ(Db("select name from ce_items where id = 1"), QStringLiteral("Кабель ВВГ"));
    EXPECT_FALSE(conn->InTransaction()) << "each post is committed";
    // The last editable cell of a row: Tab skips the check box and note columns to the next row.
    Key(Qt::Key_Tab);
    EXPECT_EQ(At(), QStringLiteral("2:name*"));
    // Qt reports Shift+Tab as Key_Backtab, so this is the key code the editor has to know.
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(At(), QStringLiteral("1:qty*"));
    Type(QStringLiteral("7"));
    Key(Qt::Key_Return);
    EXPECT_EQ(At(), QStringLiteral("2:qty*")) << "Enter goes down the column";
    EXPECT_EQ(Db("select qty from ce_items where id = 1"), QStringLiteral("7"));
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(At(), QStringLiteral("1:qty*"));
    // Combinations with other modifiers do nothing while a cell is edited.
    Key(Qt::Key_Return, Qt::ControlModifier);
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(At(), QStringLiteral("1:qty*"));
    // At the last record Tab ends the edit and stays.
    Key(Qt::Key_Escape);
    ASSERT_TRUE(Edit(3, "qty"));
    // Record 3 is the last row and qty its last editable cell, so there is nowhere to go: the
    // focus stays, without the star.
    Key(Qt::Key_Tab);
    EXPECT_EQ(At(), QStringLiteral("3:qty"));
    EXPECT_EQ(c->UserEditMode(), uemNone);
}

TEST_F(EditGrid, AltF4EndsTheEditAndPostsItsValue)
{
    W->SetEditingFields(QStringLiteral("name;qty"));
    ASSERT_TRUE(Edit(2, "name"));
    Type(QStringLiteral("Розетка"));
    Key(Qt::Key_F4, Qt::AltModifier);
    EXPECT_EQ(At(), QStringLiteral("2:name"));
    EXPECT_EQ(Db("select name from ce_items where id = 2"), QStringLiteral("Розетка"));
    EXPECT_EQ(c->UserEditMode(), uemNone);
}

TEST_F(EditGrid, APostTheDatabaseRefusesLeavesRecordAndDatabaseAsTheyWere)
{
    bvxtest::SinkGuard sink(IDOK);
    ASSERT_TRUE(Edit(1, "qty"));
    // The cell editor is a plain line edit, so -3 is not held back there and fails on the table's
    // check of qty.
    Type(QStringLiteral("-3"));
    Key(Qt::Key_Return);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1) << "the refusal is shown";
    EXPECT_EQ(c->UserEditMode(), uemNone) << "no edit is left pending";
    EXPECT_EQ(qty->GetAsInteger(Rec(1)), 5);
    // The text of the cell is checked apart from the record, because the grid could go on showing
    // the refused value.
    EXPECT_EQ(T->Text(W->NodeOfRecord(Rec(1)), Col("qty")), QStringLiteral("5"));
    EXPECT_EQ(Db("select qty from ce_items where id = 1"), QStringLiteral("5"));
    EXPECT_FALSE(conn->InTransaction());

    // A text that is no number is reported too, not dropped.
    bvxtest::Boxes::seen.clear();
    ASSERT_TRUE(Edit(1, "qty"));
    // This value fails on conversion to a number, before any statement could hold it; the message
    // quotes the text typed.
    Type(QStringLiteral("пять"));
    Key(Qt::Key_Tab);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("пять")));
    EXPECT_EQ(qty->GetAsInteger(Rec(1)), 5);
}

TEST_F(EditGrid, AnErrorAfterThePostShowsWhatTheDatabaseHolds)
{
    bvxtest::SinkGuard sink(IDOK);
    // OnEndEdit runs after the post has gone through, so this error comes too late to undo
    // anything in the database.
    W->OnEndEdit = [](TGridVSTEditWrapper *) { throw EbvxException(QStringLiteral("после записи")); };
    ASSERT_TRUE(Edit(2, "note"));
    Type(QStringLiteral("в пути"));
    Key(Qt::Key_Return);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(Db("select note from ce_items where id = 2"), QStringLiteral("в пути"));
    // Putting the old value back here would make the grid differ from the table, so the new one
    // stays in the record and in the cell.
    EXPECT_EQ(note->GetAsString(Rec(2)), QStringLiteral("в пути")) << "the record keeps what was written";
    EXPECT_EQ(T->Text(W->NodeOfRecord(Rec(2)), Col("note")), QStringLiteral("в пути"));
}

TEST_F(EditGrid, CheckBoxFieldPostsAndTakesAFailedTickBack)
{
    bvxtest::SinkGuard sink(IDOK);
    W->SetCheckBoxField(QStringLiteral("active"));
    PVirtualNode N1 = W->NodeOfRecord(Rec(1)), N2 = W->NodeOfRecord(Rec(2)), N3 = W->NodeOfRecord(Rec(3));
    EXPECT_EQ(T->CheckType(N1), ctCheckBox);
    EXPECT_EQ(T->CheckState(N3), csCheckedNormal);
    // Setting the state posts at once, with no cell editor involved, so the table can be read on
    // the next line.
    T->SetCheckState(N1, csCheckedNormal);
    // The cast to text makes PostgreSQL return the word `true`, whatever type the driver gives a
    // boolean.
    EXPECT_EQ(Db("select active::text from ce_items where id = 1"), QStringLiteral("true"));
    // Row 2 has no stock: the database refuses to make it active.
    EXPECT_ANY_THROW(T->SetCheckState(N2, csCheckedNormal));
    EXPECT_EQ(T->CheckState(N2), csUncheckedNormal) << "the tick goes back";
    EXPECT_EQ(c->UserEditMode(), uemNone) << "and no edit stays pending";
    EXPECT_FALSE(active->GetAsBool(Rec(2)));
    // The flag that marks a post in progress must be lowered even when the post ends in an
    // exception.
    EXPECT_FALSE(W->PostingRecord());
    // A screen that vetoes the change keeps the tick as the record has it.
    W->OnAfterEdit = [](TGridVSTEditWrapper *, TbuField *, TbuRecord, TbuRecord, bool &Changed) { Changed = false; };
    // N3 starts ticked. The handler refuses the change, so the tick comes back and the row stays
    // active in the table.
    T->SetCheckState(N3, csUncheckedNormal);
    EXPECT_EQ(T->CheckState(N3), csCheckedNormal);
    EXPECT_EQ(Db("select active::text from ce_items where id = 3"), QStringLiteral("true"));
}

TEST_F(EditGrid, EditableFieldsAreNamedExactly)
{
    W->SetEditingFields(QStringLiteral("name"));
    EXPECT_THROW(W->SetEditingFields(QStringLiteral("name;no_such_field")), EFieldNotFound)
        << "an unknown name is refused, not read as every field editable";
    ASSERT_NE(W->EditingFields(), nullptr);
    // The refused call left the earlier list in place: its one entry is still `name`.
    EXPECT_EQ(W->EditingFields()->size(), 1);
    // A column that may be edited cannot be hidden, and with `*` that covers qty too.
    EXPECT_FALSE(W->CanHideColumn(Col("name")));
    EXPECT_TRUE(W->CanHideColumn(Col("qty")));
    EXPECT_FALSE(Edit(1, "qty"));
    W->SetEditingFields(QStringLiteral("*"));
    EXPECT_FALSE(W->CanHideColumn(Col("qty")));
    W->SetEditingFields(QString());
    // A null list means no restriction, as the edit of qty that follows shows.
    EXPECT_EQ(W->EditingFields(), nullptr);
    EXPECT_TRUE(Edit(1, "qty"));
    T->CancelEditNode();
    W->SetReadOnly(true);
    EXPECT_FALSE(Edit(1, "qty"));
}

TEST_F(EditGrid, AQueuedMoveFindsItsRecordByKeyOrNothing)
{
    W->SetAutoEdit(true);
    // The key is copied out while the record exists; a pointer to the record could not be used
    // after the deletion below.
    const QVariant Key2 = W->RecordKey(Rec(2));
    W->EditGotoCell(Key2, Col("name"));
    EXPECT_EQ(At(), QStringLiteral("2:name*"));
    T->CancelEditNode();
    W->SetCurrentRecord(Rec(1));
    // The record goes before the queued move arrives: the move finds nothing and does nothing.
    c->UserDelete(Rec(2), sqoCommit);
    W->EditGotoCell(Key2, Col("qty"));
    // Nothing has moved: neither the row nor the column asked for is taken over, and no editor
    // opens.
    EXPECT_EQ(At(), QStringLiteral("1:name"));
    EXPECT_EQ(Db("select count(*) from ce_items"), QStringLiteral("2"));
}

TEST_F(EditGrid, GridWithOpenCellEditorShot)
{
    W->SetCheckBoxField(QStringLiteral("active"));
    T->show();
    ASSERT_TRUE(Edit(2, "note"));
    Type(QStringLiteral("на складе, 2 шт."));
    Settle();
    bvxtest::SaveShot(T.get(), QStringLiteral("cell_editing"));
    // The edit is cancelled, so the text typed for the picture is not posted.
    T->CancelEditNode();
}

TEST_F(EditGrid, DelRecordDeletesInTheDatabaseAndAddRecordLeavesNothingPendingWhenRefused)
{
    W->SetCurrentRecord(Rec(2));
    W->DelRecord();
    // The remaining keys come back as one ordered string, so a single comparison shows which row
    // is gone and that no other is.
    EXPECT_EQ(Db("select string_agg(id::text, ',' order by id) from ce_items"), QStringLiteral("1,3"));
    EXPECT_EQ(id->GetAsInt64(W->CurrentRecord()), 3) << "the nearest record becomes current";
    // The new row has no name, which the table requires: the insert is refused.
    EXPECT_ANY_THROW(W->AddRecord());
    EXPECT_EQ(c->UserEditMode(), uemNone);
    // The wrapper must also let go of the record it had made for the new row, or it would point at
    // one the container has dropped.
    EXPECT_EQ(W->OwnRecord(), nullptr);
    EXPECT_EQ(c->Records()->RecordCount(), 2);
}

TEST_F(EditGrid, ThePostedRowKeepsItsPlaceThoughTheSortWouldMoveIt)
{
    W->SortByFields(QStringLiteral("name"), TbuAutoSortMode::asAscending, false);
    // Walks the nodes in the order of the tree and skips those that stand for no record, so the
    // result is the row order the user sees.
    auto Order = [&] {
        QStringList L;
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (W->GetNodeType(N) == ntRecord)
                L << QString::number(id->GetAsInt64(W->GetNodeRecord(N)));
        return L.join(u',');
    };
    EXPECT_EQ(Order(), QStringLiteral("1,2,3"));
    ASSERT_TRUE(Edit(1, "name"));
    Type(QStringLiteral("Яблоко"));
    Key(Qt::Key_Escape);
    EXPECT_EQ(name->GetAsString(Rec(1)), QStringLiteral("Кабель")) << "Escape writes nothing";
    ASSERT_TRUE(Edit(1, "name"));
    Type(QStringLiteral("Яблоко"));
    Key(Qt::Key_Return);
    EXPECT_EQ(Db("select name from ce_items where id = 1"), QStringLiteral("Яблоко"));
    // By name, "Яблоко" belongs after "Стойка", but the post does not move the row. The sort takes
    // effect when MakeNodes builds the nodes anew, giving 2, 3, 1.
    EXPECT_EQ(Order(), QStringLiteral("1,2,3")) << "the edited row stays where the user is";
    W->MakeNodes();
    EXPECT_EQ(Order(), QStringLiteral("2,3,1"));
}
