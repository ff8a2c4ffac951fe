// The script functions over the rows of a report data set: the ticks of SelectObjects handed back
// as plain keys that the next call preselects again, a cancel that leaves the var arguments as
// they came, the tree of SelectTreeItem with its caption and first display field, the data-set
// view's window (name and caption of the container while open, layout per report, the script's
// double-click handler) and the export object confined to the run's folder; ViewDataSet's empty
// message and ExportDataSet's beep on no rows.
#include "reports/report_script_functions.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "report/report_bindings.h"
#include "report/report_engine.h"
#include "reports/data/report_components.h"
#include "reports/data/report_script_bindings.h"
#include "report/report_library.h"
#include "shell/client_choosers.h"
#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include "shots.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct ScriptFunctions : ::testing::Test
{
    TbuDatabase db;
    TbuDataContainer *items = nullptr, *empty = nullptr;
    // Both hooks are globals shared with the other tests of the process. They are copied when the
    // fixture is constructed, before a test body can replace them, and TearDown puts them back.
    std::function<bool(TScriptRowsDialog &)> keptDialog = ScriptRowsDialogHook;
    std::function<void(TbuRecordSet *, const QString &, const QString &)> keptExport = ScriptExportHook;
    // What the dialog hook was asked, copied on entry. The copy is taken before the hook changes
    // ticks or the current row, so it shows what the function preselected, not the user's answer.
    QList<TScriptRowsDialog> asked;

    void SetUp() override
    {
        RegisterReportsBindings();
        RegisterScriptFunctions();
        items = db.CreateContainer(QStringLiteral("items"), QString());
        // The first element spells out std::pair and the braced ones after it take that type.
        // Fields are created in this order, and AddRecord below gives its values in the same
        // order; "code" alone is the primary key.
        for (const auto &[field, caption] : {std::pair{"code", "Код"}, {"parent", "Входит в"}, {"name", "Наименование"},
                                             {"remark", "Примечание"}})
            items->CreateField(QString::fromLatin1(field), fkData, ftuString, field == std::string_view("code") ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions())
                ->SetCaption(QString::fromUtf8(caption));
        // "b" and "c'd" lie under "a", while "e" is a second root, which gives the tree two
        // levels. The apostrophe in "c'd" makes a key that SQL quoting has to double, so the
        // parsing of quoted keys is really exercised.
        for (const auto &[code, parent, name] : {std::tuple{"a", "", "Альфа"}, {"b", "a", "Бета"}, {"c'd", "a", "Гамма"}, {"e", "", "Эпсилон"}})
            items->AddRecord({QString::fromUtf8(code), QString::fromUtf8(parent), QString::fromUtf8(name), QStringLiteral("пояснение")});
        empty = db.CreateContainer(QStringLiteral("nothing"), QString());
        empty->CreateField(QStringLiteral("code"), fkData, ftuString, ffuPrimaryKey);
    }
    // Answers the next data-set view once it shows: a check, then OK or Cancel.
    static void OnNextView(int AResult, std::function<void(TswDataForm *, TswDataFrameWrapper *)> AWith)
    {
        // A zero timer fires once an event loop runs, here the modal loop of the view. The result
        // and the callback are captured by value because this function has returned by then.
        QTimer::singleShot(0, [AResult, AWith] {
            auto *form = qobject_cast<TswDataForm *>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "the view did not open";
                return;
            }
            AWith(form, static_cast<TswDataFrameWrapper *>(form->Frame()));
            // A callback that closed the form itself keeps its own result. One that left early,
            // for instance through a failed ASSERT, still gets the form closed here, otherwise Run
            // would wait in the modal loop for good.
            if (form->ModalResult() == mrNone)
                form->SetModalResult(AResult);
        });
    }
    // Finds a row by its key with a linear search and gives nullptr when no row has it.
    TbuRecord Row(const char *ACode)
    {
        for (TbuRecord r : *items->Records())
            if (Text(r, items, "code") == QString::fromUtf8(ACode))
                return r;
        return nullptr;
    }
    // GoogleTest calls this after a failed ASSERT too, so a replaced hook, which may refer to
    // locals of the finished test, does not reach the next one.
    void TearDown() override
    {
        ScriptRowsDialogHook = keptDialog;
        ScriptExportHook = keptExport;
    }
    // Handed to the engine on each Run. Once a test sets it, it stays in force for the later Run
    // calls of that test; left empty, the script gets no report id or folder from here.
    std::function<void(TrScriptBindings &)> equip;
    // The script's result as the report's one text.
    QString Run(const QString &AScript)
    {
        TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
  <dataset name="I" class="TbvxContainer"><prop name="TableName">items</prop><prop name="CheckUp">false</prop></dataset>
  <dataset name="N" class="TbvxContainer"><prop name="TableName">nothing</prop><prop name="CheckUp">false</prop></dataset>
  <band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
        // A thrown error becomes ordinary text with the prefix "error: ", so a test compares
        // failures like results. The fallback to e itself covers thrown values that have no
        // message, such as a plain string.
        t.Script = QStringLiteral("var out; try { out = (function() { %1 })(); } catch (e) { out = 'error: ' + (e.message || e); }\n"
                                  "Report.SetVariable('Out', String(out));").arg(AScript);
        TrEngine engine(t);
        engine.OnEquipScript = equip;
        const auto components = CreateComponents(engine.Template(), &db);
        AttachComponents(engine, components);
        TrPreparedPages pages;
        // A report that fails as a whole gives a marker that matches none of the expected texts,
        // so it cannot pass for a script result.
        if (!engine.Prepare(pages))
            return QStringLiteral("<not prepared>");
        return pages.Page(0).Texts().value(0);
    }
    static QString Text(TbuRecord R, TbuDataContainer *C, const char *AField)
    {
        return C->Fields()->FieldByName(QString::fromLatin1(AField))->AsString(R);
    }
};

} // namespace

TEST_F(ScriptFunctions, SelectObjectsPreselectsTheKeysItGaveAndACancelLeavesTheArgumentsAlone)
{
    // The user adds "e" to what was preselected.
    ScriptRowsDialogHook = [this](TScriptRowsDialog &D) {
        // Recorded before "e" is ticked; the check of the preselection below relies on this order.
        asked << D;
        for (TbuRecord r : *D.Rows)
            if (Text(r, items, "code") == QStringLiteral("e"))
                D.Checked << r;
        return true;
    };
    // The incoming text is untidy on purpose: outer spaces, an empty item between commas and a
    // doubled apostrophe. It must be read as the two keys a and c'd; with the added e the answer
    // is "a,c'd,e" without quotes, and n receives the count 3.
    EXPECT_EQ(Run(QStringLiteral("var v = {value: \" 'a', ,'c''d' \"}, n = {value: 0};"
                                 "var ok = SelectObjects(I, 'code', 'name', v, n, 'Выберите');"
                                 "return ok + '|' + v.value + '|' + n.value;")),
              QStringLiteral("true|a,c'd,e|3"));
    ASSERT_EQ(asked.size(), 1);
    QStringList pre;
    for (TbuRecord r : asked[0].Checked)
        pre << Text(r, items, "code");
    EXPECT_EQ(pre, (QStringList{QStringLiteral("a"), QStringLiteral("c'd")})) << "SQL-quoted keys preselect too";
    EXPECT_EQ(asked[0].Caption, QStringLiteral("Выберите"));

    // Its own answer preselects the same rows again; OK without a change gives the same text.
    asked.clear();
    ScriptRowsDialogHook = [this](TScriptRowsDialog &D) {
        asked << D;
        return true;
    };
    // The text is exactly what the previous call returned, now with a bare apostrophe inside a
    // key. The call also leaves out the caption, which is optional.
    EXPECT_EQ(Run(QStringLiteral("var v = {value: \"a,c'd,e\"}, n = {value: 0};"
                                 "SelectObjects(I, 'code', 'name', v, n); return v.value + '|' + n.value;")),
              QStringLiteral("a,c'd,e|3"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Checked.size(), 3);

    // The ticks are emptied before the cancel, so a function that wrote back regardless would give
    // an empty text and 0 instead of the original "a" and 7.
    ScriptRowsDialogHook = [](TScriptRowsDialog &D) {
        D.Checked.clear();
        return false;
    };
    EXPECT_EQ(Run(QStringLiteral("var v = {value: 'a'}, n = {value: 7};"
                                 "var ok = SelectObjects(I, 'code', 'name', v, n); return ok + '|' + v.value + '|' + n.value;")),
              QStringLiteral("false|a|7"));
    // A field name the data set lacks must raise an error that names it. The arguments have no
    // "value" property here, which must not hide that error.
    const QString unknown = Run(QStringLiteral("var v = {}, n = {}; return SelectObjects(I, 'nosuch', 'name', v, n);"));
    EXPECT_TRUE(unknown.startsWith(QStringLiteral("error: ")) && unknown.contains(QStringLiteral("nosuch")))
        << unknown.toStdString();
}

TEST_F(ScriptFunctions, SelectTreeItemShowsTheRowsAsATreeAndGivesTheFirstDisplayField)
{
    // Moves the current row from the incoming "e" to "b", so the answer cannot be mistaken for the
    // value that was passed in.
    ScriptRowsDialogHook = [this](TScriptRowsDialog &D) {
        asked << D;
        for (TbuRecord r : *D.Rows)
            if (Text(r, items, "code") == QStringLiteral("b"))
                D.Current = r;
        return true;
    };
    // 'name;remark' asks for two display columns, but the name handed back comes from the first
    // alone: "Бета", without the remark. No caption is passed, so the dialog must get the default
    // one checked below.
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 'e'}, name = {value: ''};"
                                 "var ok = SelectTreeItem(I, 'code', 'parent', 'name;remark', id, name);"
                                 "return ok + '|' + id.value + '|' + name.value;")),
              QStringLiteral("true|b|Бета"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Caption, QStringLiteral("Выберите объект"));
    EXPECT_EQ(asked[0].DisplayFields, (QStringList{QStringLiteral("name"), QStringLiteral("remark")}));
    EXPECT_EQ(asked[0].IDField, QStringLiteral("code"));
    ASSERT_NE(asked[0].Current, nullptr);
    EXPECT_EQ(Text(asked[0].Current, items, "code"), QStringLiteral("e")) << "the incoming id is focused";

    // On a cancel even the name stays "x", although the focused row "e" has a name of its own that
    // could have been filled in.
    ScriptRowsDialogHook = [](TScriptRowsDialog &) { return false; };
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 'e'}, name = {value: 'x'};"
                                 "var ok = SelectTreeItem(I, 'code', 'parent', 'name', id, name, 'Свой');"
                                 "return ok + '|' + id.value + '|' + name.value;")),
              QStringLiteral("false|e|x"));
}

// The choosers a script gets by default, as the user meets them: SelectObjects' list of ticks in
// the order of the shown text with the given keys ticked, OK handing back what is ticked then;
// SelectTreeItem's tree of the rows under their parents with the given row focused, Cancel
// leaving the arguments as they came.
TEST_F(ScriptFunctions, TheDefaultChoosersShowTheTicksAndTheTreeShot)
{
    // The hook as it was before the tests touched it, so the program's own dialogs open here and
    // the timers below play the user.
    ScriptRowsDialogHook = keptDialog;
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *list = d ? d->findChild<QListWidget *>() : nullptr;
        // Without the expected list the dialog is still rejected, since Run would otherwise never
        // return. The second half of this test does the same for the tree.
        if (!list) {
            ADD_FAILURE() << "the list of ticks did not open";
            if (d)
                d->reject();
            return;
        }
        // The caption is expected twice, in the window title and in the first label, hence the two
        // equal entries at the start of the expected list.
        seen << d->windowTitle() << d->findChild<QLabel *>()->text();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            // The state is read before this pass of the loop changes it, so a "+" means that the
            // row was ticked by the incoming keys and not by the test.
            seen << item->text() + (item->checkState() == Qt::Checked ? QStringLiteral("+") : QString());
            if (item->text() == QStringLiteral("Эпсилон"))
                item->setCheckState(Qt::Checked);
            if (item->text() == QStringLiteral("Альфа"))
                item->setCheckState(Qt::Unchecked);
        }
        // Lets the changed ticks be painted before the picture is taken.
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("script_select_objects"));
        d->accept();
    });
    // The keys a and c'd come in ticked, the timer clears Альфа (a) and ticks Эпсилон (e), so
    // "c'd,e" and the count 2 must come out.
    EXPECT_EQ(Run(QStringLiteral("var v = {value: \"'a','c''d'\"}, n = {value: 0};"
                                 "var ok = SelectObjects(I, 'code', 'name', v, n, 'Отметьте позиции');"
                                 "return ok + '|' + v.value + '|' + n.value;")),
              QStringLiteral("true|c'd,e|2"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Отметьте позиции"), QStringLiteral("Отметьте позиции"), QStringLiteral("Альфа+"),
                                 QStringLiteral("Бета"), QStringLiteral("Гамма+"), QStringLiteral("Эпсилон")}));

    seen.clear();
    QTimer::singleShot(0, [&seen] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *tree = d ? d->findChild<QTreeWidget *>() : nullptr;
        if (!tree) {
            ADD_FAILURE() << "the tree did not open";
            if (d)
                d->reject();
            return;
        }
        seen << d->windowTitle() << tree->headerItem()->text(0) + u'/' + tree->headerItem()->text(1);
        // Writes each root with its direct children in brackets, for example "Альфа(Бета,Гамма)".
        // Two levels are enough for these rows; deeper ones would not be seen.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *top = tree->topLevelItem(i);
            QStringList children;
            for (int j = 0; j < top->childCount(); ++j)
                children << top->child(j)->text(0);
            seen << top->text(0) + (children.isEmpty() ? QString() : u'(' + children.join(u',') + u')');
        }
        // The focused row is recorded last. The id passed in is c'd, so it must be Гамма, a child
        // row that has to be found below its parent.
        seen << (tree->currentItem() ? tree->currentItem()->text(0) : QString());
        QApplication::processEvents();
        bvxtest::SaveShot(d, QStringLiteral("script_select_tree_item"));
        d->reject();
    });
    EXPECT_EQ(Run(QStringLiteral("var id = {value: \"c'd\"}, name = {value: 'x'};"
                                 "var ok = SelectTreeItem(I, 'code', 'parent', 'name;remark', id, name, 'Выберите позицию');"
                                 "return ok + '|' + id.value + '|' + name.value;")),
              QStringLiteral("false|c'd|x"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Выберите позицию"), QStringLiteral("Наименование/Примечание"),
                                 QStringLiteral("Альфа(Бета,Гамма)"), QStringLiteral("Эпсилон"), QStringLiteral("Гамма")}));
}

TEST_F(ScriptFunctions, ViewingAndExportingNeedRows)
{
    QString exported;
    // Takes the place of the export dialog and notes title, row count and the container's name at
    // that moment. The name has to be read here because it is changed back once the export ends.
    ScriptExportHook = [&](TbuRecordSet *ARows, const QString &ATitle, const QString &) {
        exported = ATitle + u':' + QString::number(ARows->RecordCount()) + u':' + ARows->Container()->Name();
    };
    // An empty data set and a missing one are told apart: the first error carries the caller's
    // header and the "no data" text, the second says that no data set was given.
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(N, 'Пусто');")), QStringLiteral("error: ViewDataSet: Пусто\r\n\r\nНет данных"));
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(null, 'Пусто');")), QStringLiteral("error: ViewDataSet: Набор данных не указан"));
    EXPECT_EQ(empty->Name(), QStringLiteral("nothing")) << "the name is back after the error";
    EXPECT_EQ(Run(QStringLiteral("return ExportDataSet(I, 'Выгрузка');")), QStringLiteral("true"));
    EXPECT_EQ(exported, QStringLiteral("Выгрузка:4:I")) << "the dialog sees the data set's name";
    EXPECT_EQ(items->Name(), QStringLiteral("items"));
    // Cleared so that the text of the successful export cannot pass for a call of the hook on the
    // empty data set.
    exported.clear();
    EXPECT_EQ(Run(QStringLiteral("return ExportDataSet(N, 'Пусто');")), QStringLiteral("false"));
    EXPECT_TRUE(exported.isEmpty()) << "no dialog over no rows";
}

// A script's own view: the window shows the rows as a tree under the header, the container goes
// by the data set's name and the header while it is open, the window's layout is kept per
// report, and a double click makes the row current and runs the script's handler, which cannot
// open the same view again.
TEST_F(ScriptFunctions, TheDataSetViewRunsTheScriptOnADoubleClickUnderTheReportsLayoutShot)
{
    // The report id 17 reappears in the settings section checked below, followed by the data set's
    // name I. This keeps layouts of different reports and data sets apart.
    equip = [](TrScriptBindings &B) { SetScriptReportID(B, 17); };
    // A caption unlike the view's header, so that both the change while the window is open and the
    // return to the old caption can be seen.
    items->SetCaption(QStringLiteral("Справочник"));
    int shown = 0;
    OnNextView(mrOk, [&](TswDataForm *F, TswDataFrameWrapper *W) {
        ++shown;
        EXPECT_EQ(items->Name(), QStringLiteral("I"));
        EXPECT_EQ(items->Caption(), QStringLiteral("Позиции"));
        EXPECT_TRUE(F->windowTitle().contains(QStringLiteral("Позиции"))) << F->windowTitle().toStdString();
        EXPECT_EQ(F->SectionName(), QStringLiteral("ReportSupport\\UserSettings\\17\\I"));
        EXPECT_EQ(F->LoadSaveOptions(), TswFormLoadSaveOptions(lsoLayout));
        ASSERT_TRUE(W && W->Wrapper());
        // All four rows count as visible, so the children of "a" are shown without the user
        // opening a branch.
        EXPECT_EQ(W->Wrapper()->VisibleRecordCount(), 4);
        EXPECT_EQ(W->DefaultAction(), W->acView);
        // Row and column are set before the action runs because the script's handler reads both:
        // I.Value('code') gives "b" and Sender.FocusedFieldName gives "name".
        W->SetCurrentRecord(Row("b"));
        W->Wrapper()->SetCurrentField(items->Fields()->FieldByName(QStringLiteral("name")));
        ASSERT_EQ(W->CurrentRecord(), Row("b"));
        W->acView->Update();
        // Executes the default action directly in place of a mouse double click; the check above
        // has shown that this is acView.
        EXPECT_TRUE(W->DefaultAction()->Execute());
        bvxtest::SaveShot(F, QStringLiteral("ScriptDataSetViewShot"));
        // Closed by the user's OK, not by the test.
        auto *ok = F->findChild<QPushButton *>(QStringLiteral("btnOk"));
        ASSERT_TRUE(ok && ok->isVisibleTo(F));
        ok->click();
    });
    // The pieces are pushed in the order they happen: "b/name" from the handler, the refusal of
    // the nested Execute, then "idle" because the focused field name is empty once the view has
    // closed. The handler catches the refusal itself, so the outer view goes on and returns true.
    EXPECT_EQ(Run(QStringLiteral(
                  "var seen = [];"
                  "var v = TbvxDataSetView.Create(null); v.DataSet = I; v.Header = 'Позиции';"
                  "v.IDField = 'code'; v.ParentIDField = 'parent';"
                  "v.OnDblClick = function(Sender) {"
                  "  seen.push(I.Value('code') + '/' + Sender.FocusedFieldName);"
                  "  try { Sender.Execute(); } catch (e) { seen.push(e.message); } };"
                  "var r = v.Execute(); seen.push(v.FocusedFieldName === '' ? 'idle' : 'busy'); v.Free();"
                  "return r + '|' + seen.join('|');")),
              QStringLiteral("true|b/name|TbvxDataSetView.Execute: Этот объект уже используется|idle"));
    // Shows that the callback above was reached, and once only, so its checks did run.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(items->Name(), QStringLiteral("items"));
    EXPECT_EQ(items->Caption(), QStringLiteral("Справочник"));

    // Cancel gives false; a handler that fails ends the view with its error, the names put back.
    OnNextView(mrCancel, [](TswDataForm *, TswDataFrameWrapper *) {});
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(I, 'Позиции');")), QStringLiteral("false"));
    OnNextView(mrOk, [&](TswDataForm *, TswDataFrameWrapper *W) {
        W->SetCurrentRecord(Row("e"));
        W->acView->Update();
        W->acView->Execute();
    });
    // The handler's error names the row's code, so "сбой e" shows both that the row chosen in the
    // window was current for the script and that the error reached the caller of Execute.
    const QString failed = Run(QStringLiteral(
        "var v = TbvxDataSetView.Create(); v.DataSet = I; v.OnDblClick = function(S) { throw new Error('сбой ' + I.Value('code')); };"
        "return v.Execute();"));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("error: ")) && failed.contains(QStringLiteral("сбой e"))) << failed.toStdString();
    EXPECT_EQ(items->Name(), QStringLiteral("items"));
    // No timer is set for these two scripts: a missing data set is refused by Execute, and a
    // handler that is no function is refused already on assignment.
    EXPECT_EQ(Run(QStringLiteral("var v = TbvxDataSetView.Create(); return v.Execute();")),
              QStringLiteral("error: TbvxDataSetView.Execute: Набор данных не указан"));
    EXPECT_TRUE(Run(QStringLiteral("var v = TbvxDataSetView.Create(); v.OnDblClick = 'x';")).contains(QStringLiteral("ожидалась процедура")));
}

// The export object writes the rows without a dialog, only inside the run's folder, and tells
// the name it used.
TEST_F(ScriptFunctions, TheDataSetExportWritesOnlyIntoTheRunsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    equip = [&dir](TrScriptBindings &B) { SetScriptFolder(B, dir.path()); };
    // The operands are evaluated from left to right, so FileName is read after the export. It went
    // in as "out.csv" and comes back as the full path that was written.
    const QString csv = Run(QStringLiteral("var x = TbvxDataSetExport.Create(null); x.DataSet = I; x.FieldNames = 'code;name';"
                                           "x.FileName = 'out.csv'; return x.ExportToCSV(true) + '|' + x.FileName;"));
    // The canonical path is compared because a temporary folder may be reached through a symbolic
    // link, and the plain path would then differ as text.
    EXPECT_EQ(csv, QStringLiteral("true|") + QDir(dir.path()).canonicalPath() + QStringLiteral("/out.csv"));
    QFile f(dir.filePath(QStringLiteral("out.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Five line ends for one line of names and four rows, so the last row is ended by a line break
    // too.
    EXPECT_EQ(bytes.count('\n'), 5) << "the names and four rows: " << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("c'd"));
    EXPECT_FALSE(bytes.contains("remark")) << "only the fields asked for";
    EXPECT_EQ(Run(QStringLiteral("var x = TbvxDataSetExport.Create(); x.DataSet = I; x.FileName = 'out.dbf'; return x.ExportToDBF();")),
              QStringLiteral("true"));
    QFile dbf(dir.filePath(QStringLiteral("out.dbf")));
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    EXPECT_EQ(dbf.read(1), QByteArray("\x03", 1));

    // Why labels the failure message and Error is a part of the expected text. The last script
    // fails on the assignment of the data set and never gets as far as an export.
    const struct
    {
        const char *Why, *Script, *Error;
    } refused[] = {
        {"no data set", "var x = TbvxDataSetExport.Create(); x.FileName = 'a.csv'; return x.ExportToCSV();",
         "ExportToCSV: набор данных не определён"},
        {"no data set, DBF", "var x = TbvxDataSetExport.Create(); x.FileName = 'a.dbf'; return x.ExportToDBF();",
         "ExportToDBF: набор данных не определён"},
        {"a climb out", "var x = TbvxDataSetExport.Create(); x.DataSet = I; x.FileName = '../up.csv'; return x.ExportToCSV();",
         "вне папки отчёта"},
        {"an absolute path", "var x = TbvxDataSetExport.Create(); x.DataSet = I; x.FileName = '/tmp/bvx-export-probe.csv'; return x.ExportToCSV();",
         "вне папки отчёта"},
        {"something else as the data set", "var x = TbvxDataSetExport.Create(); x.DataSet = TbvxMailQueueParams.Create();",
         "TbvxCustomContainer"},
    };
    for (const auto &c : refused) {
        const QString out = Run(QString::fromUtf8(c.Script));
        EXPECT_TRUE(out.startsWith(QStringLiteral("error: ")) && out.contains(QString::fromUtf8(c.Error)))
            << c.Why << ": " << out.toStdString();
    }
    // An error alone would not prove that nothing was written before it, so the two places outside
    // the folder are looked at as well.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("../up.csv"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/bvx-export-probe.csv")));
}

// The client choosers of the program: the var arguments come back only on OK; a program without
// clients says so.
TEST_F(ScriptFunctions, SelectClientAndSelectClientsWriteBackOnlyWhatWasChosen)
{
    // ClientChoosers gives a reference to shared state, and the functions set below capture locals
    // of this test. The old value is put back on the last line and not in TearDown, so the body
    // uses EXPECT throughout; a failing ASSERT would return before that line.
    const TClientChoosers kept = ClientChoosers();
    ClientChoosers() = {};
    EXPECT_TRUE(Run(QStringLiteral("var id = {value: 0}, n = {value: ''}; return SelectClient(id, n);"))
                    .contains(QStringLiteral("Выбор клиента недоступен в этой программе")));
    qint64 seenId = 0, seenGroup = 0;
    bool ok = true;
    // Overwrites id and name even when it is about to return false, so the cancelled case shows
    // that SelectClient itself holds the values back.
    ClientChoosers().ChooseClient = [&](QWidget *, qint64 &AId, QString &AName, qint64 AGroup) {
        seenId = AId;
        seenGroup = AGroup;
        // This is 2^53 + 1, the first whole number a double cannot hold; passed through a script
        // number it would come back ending in 992.
        AId = 9007199254740993LL;
        AName = QStringLiteral("Иванов");
        return ok;
    };
    QString seenIds;
    // Deliberately not the number of ids given, which is three: the script must receive the
    // chooser's own return value and not a count of the list.
    int count = 30;
    ClientChoosers().ChooseClients = [&](QWidget *, QString &AIds, QString &ANames, qint64) {
        seenIds = AIds;
        if (count) {
            AIds = QStringLiteral("1,2,3");
            ANames = QStringLiteral("А,Б,В");
        }
        return count;
    };
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 5}, n = {value: 'x'}; var r = SelectClient(id, n, 7);"
                                 "return r + '|' + id.value + '|' + n.value;")),
              QStringLiteral("true|9007199254740993|Иванов")) << "an id past 2^53 stays exact";
    EXPECT_EQ(seenId, 5);
    EXPECT_EQ(seenGroup, 7);
    // Now the same chooser reports a cancel. The group is left out in this call, which shows that
    // it is optional.
    ok = false;
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 5}, n = {value: 'x'}; var r = SelectClient(id, n);"
                                 "return r + '|' + id.value + '|' + n.value;")),
              QStringLiteral("false|5|x"));
    EXPECT_EQ(Run(QStringLiteral("var ids = {value: '4,5'}, n = {value: ''}; var r = SelectClients(ids, n);"
                                 "return r + '|' + ids.value + '|' + n.value;")),
              QStringLiteral("30|1,2,3|А,Б,В"));
    EXPECT_EQ(seenIds, QStringLiteral("4,5")) << "the clients listed first";
    // Zero means nothing was chosen; the hook then leaves its strings alone, and the script must
    // see "4,5" and "y" as they were.
    count = 0;
    EXPECT_EQ(Run(QStringLiteral("var ids = {value: '4,5'}, n = {value: 'y'}; var r = SelectClients(ids, n);"
                                 "return r + '|' + ids.value + '|' + n.value;")),
              QStringLiteral("0|4,5|y"));
    ClientChoosers() = kept;
}
