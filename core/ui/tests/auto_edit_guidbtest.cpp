// The generated record editor over the test database: the rows of a container with every kind
// of field, OK posting the record, Cancel discarding it, and a failing save that keeps the
// dialog open with the pending edit intact (inside a transaction of the caller: to a savepoint).
// Also the record-edit frame's actions and the pictures for `make shots`.
#include "ui/auto_edit.h"
#include "ui/address_dialog.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_wrappers.h"
#include "ui/wrapper_edit_frame.h"

#include "message_boxes.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The typed null passes no bind values, so values are written straight into the text. Nothing is
// committed here, so callers call Commit themselves when the change must outlive a rollback.
void Sql(TbuDBConnection &c, const QString &Text)
{
    c.Execute(Text, {}, static_cast<TbuBindVariables *>(nullptr));
}

// Where is pasted into the statement as it stands, and the default `true` counts the whole table.
// The query runs on the test's own connection, so it also sees rows of a transaction that is still
// open.
qint64 Count(TbuDBConnection &c, const QString &Where = QStringLiteral("true"))
{
    return c.Select(QStringLiteral("select count(*) from ae_items where ") + Where,
                    static_cast<TbuBindVariables *>(nullptr))
        .toLongLong();
}

// Runs F on the open modal editor once the event loop turns.
template <class F>
void WhenEditorOpen(F &&f)
{
    // A modal call blocks the test, so this must be called before the dialog is opened: the zero
    // timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [f = std::forward<F>(f)]() mutable {
        // The first visible editor found is taken, so a test should have one open at a time.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmAutoEdit *>(w); form && form->isVisible()) {
                // A test whose save unexpectedly fails must not hang in the open dialog.
                QTimer::singleShot(20000, form, [form] {
                    // The form is the timer's context object, so Qt drops the timer if the dialog
                    // is destroyed before the 20 seconds are over. Otherwise the click on Cancel
                    // ends the modal loop and the test goes on to its checks.
                    ADD_FAILURE() << "the editor was still open";
                    form->btnCancel->click();
                });
                f(form);
                return;
            }
        // Without this failure a callback that did not run would go unnoticed, and the checks
        // inside it with it.
        ADD_FAILURE() << "no editor open";
    });
}

// Returns null when either the object name or the class does not match, which is how the tests
// prove that a row is absent. The names are a prefix for the kind of editor plus the field name:
// field `name` gives `edName`, `active` gives `chkActive`.
template <class T>
T *Child(QWidget *form, const char *name)
{
    return form->findChild<T *>(QString::fromLatin1(name));
}

// Fixture with a fresh table and a container whose fields mirror its columns. The member order
// matters: db is built from conn, so conn must be declared first, and it is then destroyed last.
struct AutoEditDb : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *name = nullptr, *amount = nullptr, *qty = nullptr;

    void SetUp() override
    {
        // The constraints are what the failing saves lean on: `qty >= 0` refuses a negative
        // quantity, and the key is filled by its sequence when an insert leaves it out.
        Sql(*conn, QStringLiteral("create temp table ae_items (id bigserial primary key, name text not null, "
                                  "code char(1), amount numeric(18,4), qty integer check (qty >= 0), rate float8, "
                                  "born date, stamp timestamp, active boolean, note text, color integer, tags text, "
                                  "blob bytea)"));
        // Committed at once, so that a rollback in a test undoes its rows and not the table.
        conn->Commit();
        c = db.CreateContainer(QStringLiteral("ae_items"), QStringLiteral("AE_ITEMS"));
        // The part after the bar names a single record: the editor's title becomes "Позиция
        // (создать)" or "Позиция (редактировать)".
        c->SetCaption(QStringLiteral("Позиции|Позиция"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        id->SetCaption(QStringLiteral("Код"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        name->SetCaption(QStringLiteral("Наименование"));
        // The subtype picks a special editor over the one the data type would give: `memo` leads
        // to memNote, `color` to cpbColor and `list` to btnTags.
        auto add = [&](const char *n, TbuDataType t, const char *caption, const char *sub = "") {
            TbuField *f = c->CreateField(QString::fromLatin1(n), fkData, t, {}, QString::fromLatin1(n));
            f->SetCaption(QString::fromUtf8(caption));
            f->SetSubType(QString::fromLatin1(sub));
            return f;
        };
        add("code", ftuChar, "Буква");
        amount = add("amount", ftuCurrency, "Сумма");
        qty = add("qty", ftuInteger, "Количество");
        add("rate", ftuFloat, "Ставка");
        add("born", ftuDate, "Дата");
        add("stamp", ftuDateTime, "Время записи");
        add("active", ftuBoolean, "Действует");
        add("note", ftuWideString, "Примечание", "memo");
        add("color", ftuInteger, "Цвет", "color");
        add("tags", ftuWideString, "Метки", "list");
        add("blob", ftuBLOB, "Вложение");
        // The key comes from the database: no row to type it into.
        id->SetOptions(id->Options() | ffuNotVisible);
    }
    void TearDown() override
    {
        // The rollback comes first because a test may stop with a transaction open or failed, and
        // PostgreSQL refuses further statements in a failed transaction until it is rolled back.
        conn->Rollback();
        Sql(*conn, QStringLiteral("drop table if exists ae_items"));
        conn->Commit();
    }
};

} // namespace

TEST_F(AutoEditDb, BuildsARowForEveryFieldKind)
{
    // The pending insert has to exist before the form is set up, since UserNewRecord gives the
    // record of the edit in progress and null when there is none.
    c->UserInsert();
    TfrmAutoEdit form;
    form.Set_Container(c);
    form._Record = c->UserNewRecord();
    // Prepare builds the rows from the container, the record and the mode, so these are set before
    // it.
    form.Prepare();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Позиция (создать)"));
    EXPECT_NE(Child<QLineEdit>(&form, "edName"), nullptr);
    ASSERT_NE(Child<QLineEdit>(&form, "edCode"), nullptr);
    EXPECT_EQ(Child<QLineEdit>(&form, "edCode")->width(), AutoEditMetrics().ShortWidth);
    EXPECT_NE(Child<QDoubleSpinBox>(&form, "edAmount"), nullptr);
    // Whole numbers use the same spin box class as money, so a lookup of edQty as a QSpinBox would
    // find nothing.
    EXPECT_NE(Child<QDoubleSpinBox>(&form, "edQty"), nullptr);
    EXPECT_NE(Child<QDateTimeEdit>(&form, "edBorn"), nullptr);
    EXPECT_NE(Child<QDateTimeEdit>(&form, "edStamp"), nullptr);
    EXPECT_NE(Child<QCheckBox>(&form, "chkActive"), nullptr);
    EXPECT_EQ(Child<QLabel>(&form, "lblActive"), nullptr) << "a check box shows its own caption";
    EXPECT_NE(Child<QPlainTextEdit>(&form, "memNote"), nullptr);
    EXPECT_NE(Child<QWidget>(&form, "cpbColor"), nullptr);
    EXPECT_NE(Child<QToolButton>(&form, "btnTags"), nullptr);
    EXPECT_EQ(Child<QWidget>(&form, "pnlBlob"), nullptr) << "large objects get no row";
    EXPECT_EQ(Child<QWidget>(&form, "pnlId"), nullptr) << "a hidden field gets no row";
    // Thirteen fields less the hidden key and the large object leave 11 rows.
    EXPECT_EQ(form.Items().size(), 11u);
    // The form was not run as a dialog, so no button has ended the pending insert; it is dropped
    // by hand.
    c->UserCancel();
}

TEST_F(AutoEditDb, RowsFollowTheMetadataCallbackAndViewMode)
{
    // A callback leaves out every field but two; view mode shows a Boolean as text, OK hidden.
    static const QStringList keep{QStringLiteral("name"), QStringLiteral("active")};
    TbuRecord r = c->CreateRecord();
    name->SetAsString(r, QStringLiteral("Кабель"));
    c->AddRecord(r);
    {
        // UserEdit makes a pending copy of r, and the form gets that copy through UserNewRecord.
        // The block ends the edit and destroys this form before the view form is built over r
        // itself.
        c->UserEdit(r);
        TfrmAutoEdit form;
        form.Set_Container(c);
        form._Record = c->UserNewRecord();
        // `keep` is static, so the lambda can use it without a capture. The callback is called for
        // more than one kind of event, hence the test for pfeBeforeCreateItem; the skip flag is
        // added to Options so that flags already there stay.
        form._OnProcessField = [](PProcessFieldData d, void *) {
            if (d->Event == pfeBeforeCreateItem && !keep.contains(d->Field->Name()))
                d->Options |= eoSkip;
        };
        form.Prepare();
        EXPECT_EQ(form.Items().size(), 2u);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Позиция (редактировать)"));
        c->UserCancel();
    }
    TfrmAutoEdit view;
    view.Set_Container(c);
    // View mode writes nothing, so it takes the container's record directly, with no pending edit.
    view._Record = r;
    view.SetShowMode(asmView);
    view.Prepare();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Текущая запись"));
    EXPECT_EQ(Child<QCheckBox>(&view, "chkActive"), nullptr);
    EXPECT_NE(Child<QLineEdit>(&view, "edActive"), nullptr);
    // isHidden is asked because the form is not shown: isVisible would be false for any of its
    // children, hidden by the editor or not.
    EXPECT_TRUE(view.pnlOk->isHidden());
    EXPECT_EQ(view.btnCancel->text(), QStringLiteral("Закрыть"));
}

TEST_F(AutoEditDb, OkPostsTheRecordAndCancelDiscardsIt)
{
    // While the guard lives, message boxes are answered with OK and collected in Boxes::seen
    // instead of waiting for a user.
    bvxtest::SinkGuard sink(IDOK);
    // The handle r stays good after the post: the key the database gave is read through it below.
    TbuRecord r = c->UserInsert();
    WhenEditorOpen([](TfrmAutoEdit *f) {
        Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Коммутатор"));
        Child<QDoubleSpinBox>(f, "edQty")->setValue(3);
        f->btnOk->click();
    });
    ASSERT_TRUE(ShowRecordEditor(nullptr, c, sqoCommit));
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(c->Records()->RecordCount(), 1);
    EXPECT_GT(id->GetAsInt64(r), 0) << "the posted record carries the database's key";
    // With no transaction of the caller's open, sqoCommit commits the post and leaves none behind.
    EXPECT_FALSE(conn->InTransaction());
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Коммутатор' and qty = 3")), 1);

    c->UserInsert();
    WhenEditorOpen([](TfrmAutoEdit *f) {
        Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Лишнее"));
        f->btnCancel->click();
    });
    EXPECT_FALSE(ShowRecordEditor(nullptr, c, sqoCommit));
    EXPECT_EQ(c->UserEditMode(), uemNone);
    // Still the one record of the first half: the cancelled insert reached neither the container
    // nor the table.
    EXPECT_EQ(c->Records()->RecordCount(), 1);
    EXPECT_EQ(Count(*conn), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
}

// Runs the same refused insert twice, first mending the value and saving again, then giving up.
// The order matters, as the row saved in the first round is part of the counts expected in the
// second.
TEST_F(AutoEditDb, AFailedSaveKeepsTheDialogOpenAndNothingSaved)
{
    bvxtest::SinkGuard sink(IDOK);
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "fixed and saved again" : "cancelled after the failure");
        bvxtest::Boxes::seen.clear();
        bool stillOpen = false;
        TUserEditMode modeAfterFailure = uemNone;
        // Count cannot return -1, so this value would show that the inner callback did not run.
        qint64 rowsAfterFailure = -1;
        c->UserInsert();
        WhenEditorOpen([&](TfrmAutoEdit *f) {
            Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Брак"));
            // A spin box clamps setValue to its range, so the minimum is lowered first; -1 then
            // reaches the database, which refuses it by the check on qty.
            Child<QDoubleSpinBox>(f, "edQty")->setMinimum(-10);
            Child<QDoubleSpinBox>(f, "edQty")->setValue(-1);
            f->btnOk->click();
            // The look at the dialog waits for another turn of the event loop, when the click has
            // been fully dealt with. Had the form been destroyed by then, the timer would be
            // dropped and stillOpen would stay false.
            QTimer::singleShot(0, f, [&, f] {
                stillOpen = f->isVisible();
                modeAfterFailure = c->UserEditMode();
                // This query also proves that the failed insert was rolled back, because
                // PostgreSQL would refuse it in a failed transaction.
                rowsAfterFailure = Count(*conn);
                if (retry) {
                    Child<QDoubleSpinBox>(f, "edQty")->setValue(2);
                    f->btnOk->click();
                } else
                    f->btnCancel->click();
            });
        });
        // The pending insert is not counted among the records. The first round goes from 0 to 1,
        // the second stays at 1.
        const int before = c->Records()->RecordCount();
        const bool ok = ShowRecordEditor(nullptr, c, sqoCommit);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(modeAfterFailure, uemInsert) << "the pending insert is kept for another try";
        // At the moment of failure the table is empty in the first round and holds the row saved
        // by the first in the second.
        EXPECT_EQ(rowsAfterFailure, retry ? 0 : 1);
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QLatin1String("qty"))) << bvxtest::Boxes::seen[0].Text.toStdString();
        EXPECT_EQ(ok, retry) << "Cancel after a failure reports that nothing was saved";
        EXPECT_EQ(c->UserEditMode(), uemNone);
        EXPECT_EQ(c->Records()->RecordCount(), before + (retry ? 1 : 0));
        EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Брак'")), 1);
    }
}

// Shows that a refused save undoes its own work and no more, and that sqoCommit does not commit
// when the caller already has a transaction open.
TEST_F(AutoEditDb, AFailedEditInsideTheCallersTransactionUndoesOnlyItself)
{
    bvxtest::SinkGuard sink(IDOK);
    Sql(*conn, QStringLiteral("insert into ae_items (name, qty) values ('Кабель', 5)"));
    // This row is committed, while the next one is left open in the caller's transaction, so the
    // final rollback tells the two apart.
    conn->Commit();
    c->SQLAutoSelectRecords(QString());
    ASSERT_EQ(c->Records()->RecordCount(), 1);
    TbuRecord row = c->Records()->At(0);
    // The caller's own work, not yet committed.
    conn->StartTransaction();
    Sql(*conn, QStringLiteral("insert into ae_items (name, qty) values ('Своё', 1)"));
    bool stillOpen = false;
    c->UserEdit(row);
    WhenEditorOpen([&](TfrmAutoEdit *f) {
        Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Кабель медный"));
        Child<QDoubleSpinBox>(f, "edQty")->setMinimum(-10);
        Child<QDoubleSpinBox>(f, "edQty")->setValue(-3);
        f->btnOk->click();
        QTimer::singleShot(0, f, [&, f] {
            stillOpen = f->isVisible();
            f->btnCancel->click();
        });
    });
    // Trace of qty: the row holds 5, the pending copy gets -3, the database refuses it, Cancel
    // drops the copy and the row still reads 5.
    EXPECT_FALSE(ShowRecordEditor(nullptr, c, sqoCommit));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(name->GetAsString(row), QStringLiteral("Кабель")) << "the source row is as it was";
    EXPECT_EQ(qty->GetAsInteger(row), 5);
    EXPECT_TRUE(conn->InTransaction()) << "the caller's transaction is still open";
    // That this query runs at all shows the failure was undone to a savepoint: without one, the
    // whole transaction would refuse statements.
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Своё'")), 1);
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Кабель' and qty = 5")), 1);

    // The same edit, valid now, goes into the caller's transaction without committing it.
    TbuRecord edited = row;
    WhenEditorOpen([](TfrmAutoEdit *f) {
        Child<QDoubleSpinBox>(f, "edQty")->setValue(7);
        f->btnOk->click();
    });
    // The box of the refused save above is removed, so whatever is listed next belongs to this
    // edit.
    bvxtest::Boxes::seen.clear();
    // Unlike ShowRecordEditor above, this call needs no UserEdit first. It takes the record in
    // `edited` and hands back the posted one in the same variable.
    const bool saved = EditContainerRecord(nullptr, c, edited, sqoCommit);
    // The messages are reported before the assertion, which would otherwise end the test without
    // saying why the save failed.
    for (const auto &b : bvxtest::Boxes::seen)
        ADD_FAILURE() << b.Text.toStdString();
    ASSERT_TRUE(saved);
    EXPECT_EQ(edited, row) << "the posted record is the container's row, not the freed edit copy";
    EXPECT_EQ(qty->GetAsInteger(row), 7);
    EXPECT_TRUE(conn->InTransaction());
    conn->Rollback();
    // The caller's row goes with the rollback, so the successful edit had not committed it.
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Своё'")), 0);
}

TEST_F(AutoEditDb, TheAddressDialogHookOpensTheEditor)
{
    InstallRecordEditorHooks();
    // Asserted before the call below, which needs a hook that has been set.
    ASSERT_TRUE(ShowRecordEditorHook);
    TbuRecord r = c->UserInsert();
    WhenEditorOpen([](TfrmAutoEdit *f) {
        Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Новая область"));
        f->btnOk->click();
    });
    ASSERT_TRUE(ShowRecordEditorHook(nullptr, c, sqoCommit));
    EXPECT_GT(id->GetAsInt64(r), 0);
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Новая область'")), 1);
}

// ---------------------------------------------------------------- the record-edit frame

namespace {

// Stands in for a frame bound to a grid: the current record is a plain member that the test sets
// and the frame's actions read and write through the two overrides.
class EditFrame : public TframeWrapperEdit
{
public:
    using TframeWrapperEdit::TframeWrapperEdit;
    TbuRecord Current = nullptr;

protected:
    TbuRecord DoGetCurrentRecord() override { return Current; }
    void DoSetCurrentRecord(TbuRecord R) override { Current = R; }
};

} // namespace

TEST_F(AutoEditDb, RecordEditFrameNewEditDeleteAndCancel)
{
    bvxtest::SinkGuard sink(IDOK);
    // The key is given by hand, which does not move the sequence, so the row added later gets a
    // key from the sequence's start and does not clash with 5.
    Sql(*conn, QStringLiteral("insert into ae_items (id, name, qty, amount) values (5, 'Роутер', 2, 10.5)"));
    conn->Commit();
    c->SQLAutoSelectRecords(QString());
    QWidget host;
    EditFrame frame(&host);
    frame.SetContainer(c);
    int changes = 0;
    // Counts the changes the frame reports. Cancelled dialogs must leave it alone, so it ends at
    // 2: one new record and one deletion.
    frame.OnChangeRecord = [&](TframeWrapperEdit *) { ++changes; };
    frame.Current = c->Records()->At(0);

    // Delete with no current record asks nothing and changes nothing.
    TbuRecord keep = frame.Current;
    frame.Current = nullptr;
    frame.acDelete->trigger();
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
    EXPECT_EQ(changes, 0);
    frame.Current = keep;

    // New as copy: the key is empty, the rest as in the source; cancelling leaves nothing.
    QString copiedName;
    bool keyEmpty = false;
    WhenEditorOpen([&](TfrmAutoEdit *f) {
        copiedName = Child<QLineEdit>(f, "edName")->text();
        keyEmpty = f->_Container()->FieldByName(u"id")->IsNull(f->_Record);
        f->btnCancel->click();
    });
    frame.acNewAsCopy->trigger();
    EXPECT_EQ(copiedName, QStringLiteral("Роутер"));
    EXPECT_TRUE(keyEmpty);
    EXPECT_EQ(c->UserEditMode(), uemNone) << "Cancel drops the pending insert";
    EXPECT_EQ(c->Records()->RecordCount(), 1);
    EXPECT_EQ(changes, 0);

    // A form of the frame's own that is cancelled: the pending edit is cancelled too.
    frame.EditFormClass = [](QWidget *) {
        // The frame receives ownership of the form. The timer keeps a raw pointer, which stays
        // right because moving the unique_ptr does not move the form, and which is not used once
        // the form is gone.
        auto f = std::make_unique<TBaseForm>();
        QTimer::singleShot(0, f.get(), [p = f.get()] { p->SetModalResult(mrCancel); });
        return f;
    };
    frame.acEdit->trigger();
    EXPECT_EQ(c->UserEditMode(), uemNone);
    EXPECT_EQ(c->UserNewRecord(), nullptr);
    // With no form class set, the frame goes back to the generated editor for the next action.
    frame.EditFormClass = nullptr;

    // New through the generated editor.
    WhenEditorOpen([](TfrmAutoEdit *f) {
        Child<QLineEdit>(f, "edName")->setText(QStringLiteral("Свитч"));
        f->btnOk->click();
    });
    frame.acNew->trigger();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Count(*conn), 2);
    ASSERT_EQ(c->Records()->RecordCount(), 2);
    // The frame's data is not loaded: the new record is the one to go to on Open.
    frame.Current = c->Records()->At(0) == keep ? c->Records()->At(1) : c->Records()->At(0);
    EXPECT_EQ(name->GetAsString(frame.Current), QStringLiteral("Свитч"));

    // Delete asks, and on OK deletes with commit.
    frame.acDelete->trigger();
    // The question about deleting is the first box of the whole test, as the list was not cleared
    // in between.
    EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Count(*conn, QStringLiteral("name = 'Свитч'")), 0);
}

TEST_F(AutoEditDb, AutoEditShot)
{
    TbuRecord r = c->UserInsert();
    name->SetAsString(r, QStringLiteral("Коммутатор доступа"));
    // The raw currency value counts ten-thousandths: 125000 / 10000 is 12.5, which the money
    // format shows as 12.50.
    amount->SetAsCurrency(r, Currency::FromRaw(125000));
    qty->SetAsInteger(r, 4);
    TfrmAutoEdit form;
    form.Set_Container(c);
    form._Record = r;
    form.Prepare();
    form.show();
    // Lets the layout and the first paint happen; sizes and scroll bar visibility mean nothing
    // before that.
    QApplication::processEvents();
    // All rows show without a scroll bar, and money in the money format.
    EXPECT_FALSE(form.ScrollArea->verticalScrollBar()->isVisible());
    EXPECT_GE(form.ScrollArea->viewport()->height(), form.ScrollBox->minimumHeight());
    EXPECT_EQ(Child<QDoubleSpinBox>(&form, "edAmount")->text(), QStringLiteral("12.50"));
    // The widest editors keep their right margin inside the page.
    QWidget *Wide = Child<QLineEdit>(&form, "edName");
    // The editor's right edge is carried into the coordinates of the scrolled page, as the editor
    // sits in nested parents. At least 4 pixels must stay free to its right.
    const int Right = Wide->mapTo(form.ScrollBox, QPoint(Wide->width(), 0)).x();
    EXPECT_LE(Right, form.ScrollArea->viewport()->width() - 4);
    bvxtest::SaveShot(&form, QStringLiteral("auto_edit"));
    // Hidden before the cancel, because the form's _Record is the pending record that the cancel
    // drops.
    form.hide();
    c->UserCancel();
}

TEST_F(AutoEditDb, RecordEditFrameShot)
{
    Sql(*conn, QStringLiteral("insert into ae_items (name, qty) values ('Роутер', 2)"));
    conn->Commit();
    c->SQLAutoSelectRecords(QString());
    QWidget host;
    EditFrame frame(&host);
    frame.SetContainer(c);
    frame.Current = c->Records()->At(0);
    TfrmAutoEdit view(&host);
    view.Set_Container(c);
    // The view reads the record the frame holds as current, so the picture shows the committed
    // row.
    view._Record = frame.Current;
    view.SetShowMode(asmView);
    view.Prepare();
    view.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&view, QStringLiteral("record_edit_frame_view"));
}
