// The script functions over the rows of a report data set: the ticks of SelectObjects handed back
// as plain keys that the next call preselects again, a cancel that leaves the var arguments as
// they came, the tree of SelectTreeItem with its caption and first display field, ViewDataSet's
// empty message and ExportDataSet's beep on no rows.
#include "reports/report_script_functions.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "report/report_bindings.h"
#include "report/report_engine.h"
#include "reports/data/report_components.h"
#include "reports/data/report_script_bindings.h"
#include "shell/client_choosers.h"

#include <gtest/gtest.h>

namespace {

struct ScriptFunctions : ::testing::Test
{
    TbuDatabase db;
    TbuDataContainer *items = nullptr, *empty = nullptr;
    std::function<bool(TScriptRowsDialog &)> keptDialog = ScriptRowsDialogHook;
    std::function<void(TbuRecordSet *, const QString &, const QString &)> keptExport = ScriptExportHook;
    QList<TScriptRowsDialog> asked;

    void SetUp() override
    {
        RegisterReportsBindings();
        RegisterScriptFunctions();
        items = db.CreateContainer(QStringLiteral("items"), QString());
        items->CreateField(QStringLiteral("code"), fkData, ftuString, ffuPrimaryKey);
        items->CreateField(QStringLiteral("parent"), fkData, ftuString);
        items->CreateField(QStringLiteral("name"), fkData, ftuString);
        items->CreateField(QStringLiteral("remark"), fkData, ftuString);
        for (const auto &[code, parent, name] : {std::tuple{"a", "", "Альфа"}, {"b", "a", "Бета"}, {"c'd", "a", "Гамма"}, {"e", "", "Эпсилон"}})
            items->AddRecord({QString::fromUtf8(code), QString::fromUtf8(parent), QString::fromUtf8(name), QStringLiteral("пояснение")});
        empty = db.CreateContainer(QStringLiteral("nothing"), QString());
        empty->CreateField(QStringLiteral("code"), fkData, ftuString, ffuPrimaryKey);
    }
    void TearDown() override
    {
        ScriptRowsDialogHook = keptDialog;
        ScriptExportHook = keptExport;
    }
    // The script's result as the report's one text.
    QString Run(const QString &AScript)
    {
        TrTemplate t = TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="r" version="1.0"><variable name="Out" type="string"></variable>
  <dataset name="I" class="TbvxContainer"><prop name="TableName">items</prop><prop name="CheckUp">false</prop></dataset>
  <dataset name="N" class="TbvxContainer"><prop name="TableName">nothing</prop><prop name="CheckUp">false</prop></dataset>
  <band kind="title" name="T" height="5"><text name="o" x="0" y="0" w="190" h="5">[Out]</text></band></report>)");
        t.Script = QStringLiteral("var out; try { out = (function() { %1 })(); } catch (e) { out = 'error: ' + (e.message || e); }\n"
                                  "Report.SetVariable('Out', String(out));").arg(AScript);
        TrEngine engine(t);
        const auto components = CreateComponents(engine.Template(), &db);
        AttachComponents(engine, components);
        TrPreparedPages pages;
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
        asked << D;
        for (TbuRecord r : *D.Rows)
            if (Text(r, items, "code") == QStringLiteral("e"))
                D.Checked << r;
        return true;
    };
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
    EXPECT_EQ(Run(QStringLiteral("var v = {value: \"a,c'd,e\"}, n = {value: 0};"
                                 "SelectObjects(I, 'code', 'name', v, n); return v.value + '|' + n.value;")),
              QStringLiteral("a,c'd,e|3"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Checked.size(), 3);

    ScriptRowsDialogHook = [](TScriptRowsDialog &D) {
        D.Checked.clear();
        return false;
    };
    EXPECT_EQ(Run(QStringLiteral("var v = {value: 'a'}, n = {value: 7};"
                                 "var ok = SelectObjects(I, 'code', 'name', v, n); return ok + '|' + v.value + '|' + n.value;")),
              QStringLiteral("false|a|7"));
    const QString unknown = Run(QStringLiteral("var v = {}, n = {}; return SelectObjects(I, 'nosuch', 'name', v, n);"));
    EXPECT_TRUE(unknown.startsWith(QStringLiteral("error: ")) && unknown.contains(QStringLiteral("nosuch")))
        << unknown.toStdString();
}

TEST_F(ScriptFunctions, SelectTreeItemShowsTheRowsAsATreeAndGivesTheFirstDisplayField)
{
    ScriptRowsDialogHook = [this](TScriptRowsDialog &D) {
        asked << D;
        for (TbuRecord r : *D.Rows)
            if (Text(r, items, "code") == QStringLiteral("b"))
                D.Current = r;
        return true;
    };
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

    ScriptRowsDialogHook = [](TScriptRowsDialog &) { return false; };
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 'e'}, name = {value: 'x'};"
                                 "var ok = SelectTreeItem(I, 'code', 'parent', 'name', id, name, 'Свой');"
                                 "return ok + '|' + id.value + '|' + name.value;")),
              QStringLiteral("false|e|x"));
}

TEST_F(ScriptFunctions, ViewingAndExportingNeedRows)
{
    QString exported;
    ScriptRowsDialogHook = [this](TScriptRowsDialog &D) {
        asked << D;
        EXPECT_EQ(D.Rows->RecordCount(), 4);
        return D.Kind == TScriptRowsDialog::rdView;
    };
    ScriptExportHook = [&](TbuRecordSet *ARows, const QString &ATitle, const QString &) {
        exported = ATitle + u':' + QString::number(ARows->RecordCount());
    };
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(I, 'Позиции', 'code', 'parent');")), QStringLiteral("true"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Caption, QStringLiteral("Позиции"));
    EXPECT_EQ(asked[0].ParentIDField, QStringLiteral("parent"));
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(N, 'Пусто');")), QStringLiteral("error: ViewDataSet: Пусто\r\n\r\nНет данных"));
    EXPECT_EQ(Run(QStringLiteral("return ViewDataSet(null, 'Пусто');")), QStringLiteral("error: ViewDataSet: Набор данных не указан"));
    EXPECT_EQ(Run(QStringLiteral("return ExportDataSet(I, 'Выгрузка');")), QStringLiteral("true"));
    EXPECT_EQ(exported, QStringLiteral("Выгрузка:4"));
    exported.clear();
    EXPECT_EQ(Run(QStringLiteral("return ExportDataSet(N, 'Пусто');")), QStringLiteral("false"));
    EXPECT_TRUE(exported.isEmpty()) << "no dialog over no rows";
}

// The client choosers of the program: the var arguments come back only on OK; a program without
// clients says so.
TEST_F(ScriptFunctions, SelectClientAndSelectClientsWriteBackOnlyWhatWasChosen)
{
    const TClientChoosers kept = ClientChoosers();
    ClientChoosers() = {};
    EXPECT_TRUE(Run(QStringLiteral("var id = {value: 0}, n = {value: ''}; return SelectClient(id, n);"))
                    .contains(QStringLiteral("Выбор клиента недоступен в этой программе")));
    qint64 seenId = 0, seenGroup = 0;
    bool ok = true;
    ClientChoosers().ChooseClient = [&](QWidget *, qint64 &AId, QString &AName, qint64 AGroup) {
        seenId = AId;
        seenGroup = AGroup;
        AId = 9007199254740993LL;
        AName = QStringLiteral("Иванов");
        return ok;
    };
    QString seenIds;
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
    ok = false;
    EXPECT_EQ(Run(QStringLiteral("var id = {value: 5}, n = {value: 'x'}; var r = SelectClient(id, n);"
                                 "return r + '|' + id.value + '|' + n.value;")),
              QStringLiteral("false|5|x"));
    EXPECT_EQ(Run(QStringLiteral("var ids = {value: '4,5'}, n = {value: ''}; var r = SelectClients(ids, n);"
                                 "return r + '|' + ids.value + '|' + n.value;")),
              QStringLiteral("30|1,2,3|А,Б,В"));
    EXPECT_EQ(seenIds, QStringLiteral("4,5")) << "the clients listed first";
    count = 0;
    EXPECT_EQ(Run(QStringLiteral("var ids = {value: '4,5'}, n = {value: 'y'}; var r = SelectClients(ids, n);"
                                 "return r + '|' + ids.value + '|' + n.value;")),
              QStringLiteral("0|4,5|y"));
    ClientChoosers() = kept;
}
