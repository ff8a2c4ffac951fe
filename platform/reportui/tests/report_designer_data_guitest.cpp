// The designer's data components: the catalogue the program registers (order, images, flags,
// hints, event prototypes), a component dropped into a template, its inspector with the hints,
// the TableName list without the private clones, the editor a double click opens, and what
// renaming, removing and pasting a component do to the others.
#include "reportui/report_component_inspector.h"
#include "reportui/report_designer.h"
#include "report/report_catalogue.h"
#include "shots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct THooks
{
    THooks()
    {
        TrDesigner::TableNamesHook() = [] {
            return QStringList{QStringLiteral("clients"), QStringLiteral("frx_clients"), QStringLiteral("FRX_rates"), QStringLiteral("bills")};
        };
        TrDesigner::FieldsHook() = [](const TrDataSetDef &D) {
            return D.Props.value(QStringLiteral("TableName")) == QLatin1String("clients") ? QStringList{"client_id", "name"} : QStringList{};
        };
    }
    ~THooks()
    {
        TrDesigner::TableNamesHook() = {};
        TrDesigner::FieldsHook() = {};
        TrDesigner::EditComponentHook() = {};
    }
};

TrTemplate WithComponents()
{
    return TrTemplate::FromXml(R"(<report name="Клиенты">
      <dataset name="Clients" class="TbvxContainer"><prop name="TableName">clients</prop></dataset>
      <dataset name="Bills" class="TbvxContainerEx"><prop name="TableName">bills</prop><prop name="Master">Clients</prop>
        <prop name="MasterFKFields">client_id</prop></dataset>
      <dataset name="Q" class="TbvxQuery"><prop name="SQLSelect">select 1 as x from dual</prop></dataset>
      <band kind="master" name="M" height="5" dataset="Clients"/>
      <band kind="detail" name="D" height="5" dataset="Bills" master="M"/>
      <band kind="master" name="MQ" height="5" dataset="Q"/>
    </report>)");
}

QStringList TopItems(QTreeWidget *T)
{
    QStringList out;
    for (int i = 0; i < T->topLevelItemCount(); ++i)
        out << T->topLevelItem(i)->text(0);
    return out;
}

} // namespace

TEST(ReportCatalogue, TheDataComponentsAreRegisteredInOrderWithTheirImagesFlagsAndTexts)
{
    auto names = [] {
        QStringList out;
        for (const TrObjectClass &c : ObjectCatalogue())
            out << c.ClassName;
        return out;
    };
    const QStringList order = {"TbvxContainer", "TbvxContainerEx", "TbvxQuery", "TbvxSinglePassQuery", "TbvxCommand"};
    EXPECT_EQ(names(), order);
    const struct
    {
        const char *Class;
        int Image, Flags;
        const char *Description;
    } expected[] = {
        {"TbvxContainer", 38, 0, "Контейнер (TbvxContainer)"},
        {"TbvxContainerEx", 39, 0, "Контейнер с условием (TbvxContainerEx)"},
        {"TbvxQuery", 41, 0, "Запрос (TbvxQuery)"},
        {"TbvxSinglePassQuery", 49, 0, "Однопроходной запрос (TbvxSinglePassQuery)"},
        {"TbvxCommand", 40, 1, "TbvxCommand"},
    };
    for (const auto &e : expected) {
        const TrObjectClass *c = FindObjectClass(e.Class);
        ASSERT_TRUE(c) << e.Class;
        EXPECT_EQ(c->ImageIndex, e.Image) << e.Class;
        EXPECT_EQ(c->Flags, e.Flags) << e.Class;
        EXPECT_EQ(c->Description, QString::fromUtf8(e.Description));
    }
    EXPECT_FALSE(FindObjectClass("TbvxCustomContainer")) << "the base class is not registered";
    EXPECT_EQ(PropertyHint("ForceRefresh"), "Выполнять запрос к БД при каждом открытии данных. Флаг используется, если CheckUp = True");
    EXPECT_EQ(PropertyHint("Filters"), "Список простых фильтров. Одна строка - один фильтр в формате: <имя поля>=значение");
    EXPECT_EQ(ResourceString("TfrxCreateFieldsEvent"),
              "PascalScript=(Sender: TbvxQuery);\r\nC++Script=(TbvxQuery Sender)\r\nBasicScript=(Sender)\r\nJScript=(Sender)");
    EXPECT_TRUE(ResourceString("TfrxGetFieldTypeEvent").startsWith("PascalScript=(Sender: TbvxCustomContainer; const FieldName: string; "
                                                                   "var FieldType: TfrxFieldType);\r\nC++Script="));
    EXPECT_EQ(ResourceString("TfrxGetFieldTypeEvent").count("\r\n"), 3);
    // Undone at program end and done again at the next start, in the same order.
    UnregisterDataComponents();
    EXPECT_TRUE(ObjectCatalogue().isEmpty());
    EXPECT_TRUE(PropertyHint("SortMode").isEmpty());
    RegisterDataComponents();
    EXPECT_EQ(names(), order);
    EXPECT_EQ(PropertyHint("SortMode"), "Режим сортировки");
}

TEST(ReportDesignerData, ADroppedComponentJoinsTheDataSetsWithItsDesignerDefaultsAndHintsShot)
{
    THooks hooks;
    TrDesigner d(WithComponents(), QStringLiteral("Клиенты"), false);
    d.show();
    const struct
    {
        const char *Class, *Name;
        bool OpensItself;
    } cases[] = {
        {"TbvxContainer", "bvxContainer1", true},
        {"TbvxContainerEx", "bvxContainerEx1", false},
        {"TbvxQuery", "bvxQuery1", false},
        {"TbvxSinglePassQuery", "bvxSinglePassQuery1", false},
        {"TbvxCommand", "bvxCommand1", true},
    };
    for (const auto &c : cases) {
        d.findChild<QAction *>(QStringLiteral("acAdd_") + c.Class)->trigger();
        const TrDataSetDef &added = d.Template().DataSets.last();
        EXPECT_EQ(added.ClassName, c.Class);
        EXPECT_EQ(added.Name, c.Name);
        // Those that would run their own SQL do not open by themselves until switched on.
        EXPECT_EQ(added.Props.value("OpenDataSource", "True") == "True", c.OpensItself) << c.Class;
        EXPECT_TRUE(TopItems(d.DataTree()).last().startsWith(c.Name)) << "the data tree shows it";
    }
    EXPECT_TRUE(d.Modified());
    EXPECT_GE(d.findChild<QComboBox *>("cbSeriesDataSet")->findText("bvxQuery1"), 0) << "a chart may read the new one";
    // The inspector: published properties, each with its hint.
    TrComponentInspector *ins = d.Inspector(0);
    ASSERT_TRUE(ins);
    for (const char *p : {"TableName", "CheckUp", "CheckUpLookup", "ForceRefresh", "Master", "MasterPKFields", "MasterFKFields", "SortMode",
                          "SortByFields", "Filters", "OnGetFieldType", "Tag", "Description", "IndexTag", "Enabled", "RangeBegin",
                          "RangeEnd", "RangeEndCount", "OnCheckEOF", "OnFirst", "OnNext", "OnPrior", "OnOpen", "OnClose", "FieldAliases"})
        EXPECT_GE(ins->Row(p), 0) << p;
    EXPECT_LT(ins->Row("OnCreateFields"), 0) << "a query's event only";
    EXPECT_GE(d.Inspector(2)->Row("OnCreateFields"), 0);
    // A choice offers its values only.
    QComboBox *range = ins->findChild<QComboBox *>("edProp_RangeEnd");
    ASSERT_TRUE(range);
    EXPECT_EQ(range->currentText(), "reLast");
    QStringList ends;
    for (int i = 0; i < range->count(); ++i)
        ends << range->itemText(i);
    EXPECT_EQ(ends, QStringList({"reLast", "reCurrent", "reCount"}));
    EXPECT_LT(ins->Row("SQLSelect"), 0) << "TbvxContainer has no SQL text";
    EXPECT_LT(d.Inspector(2)->Row("CheckUp"), 0) << "TbvxQuery does not publish CheckUp";
    ins->Grid()->setCurrentCell(ins->Row("MasterFKFields"), 0);
    EXPECT_EQ(ins->Hint(), "Поля вторичного ключа этого контейнера, по которому осуществляется связь с Master-контейнером");
    ins->Grid()->setCurrentCell(ins->Row("SortMode"), 0);
    EXPECT_EQ(ins->Hint(), "Режим сортировки");
    d.findChild<QTabWidget *>("tcData")->setCurrentIndex(0);
    for (QTabWidget *tabs : d.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == "Данные")
                tabs->setCurrentIndex(i);
    bvxtest::SaveShot(&d, QStringLiteral("report_designer_components"));
    EXPECT_EQ(ins->findChild<QComboBox *>("edProp_SortMode")->currentText(), "asAscending") << "the stored default";
    ins->findChild<QComboBox *>("edProp_SortMode")->setCurrentText("asDescending");
    EXPECT_EQ(d.Template().DataSets[0].Props.value("SortMode"), "asDescending");
    // A list typed line by line: each key reaches the template, and the editor stays the one typed in.
    auto *filters = ins->findChild<QPlainTextEdit *>("edProp_Filters");
    ASSERT_TRUE(filters);
    filters->setFocus();
    QTest::keyClicks(filters, "state=A");
    QApplication::processEvents();
    EXPECT_EQ(ins->findChild<QPlainTextEdit *>("edProp_Filters"), filters);
    EXPECT_EQ(d.Template().DataSets[0].Props.value("Filters"), "state=A");
    // The TableName list: the program's containers but no private "frx_" clone (the case counts).
    auto *table = ins->findChild<QComboBox *>("edProp_TableName");
    QStringList listed;
    for (int i = 0; i < table->count(); ++i)
        listed << table->itemText(i);
    EXPECT_TRUE(listed.contains("clients") && listed.contains("bills") && listed.contains("FRX_rates"));
    EXPECT_FALSE(listed.contains("frx_clients"));
    // Choosing a table shows the container's fields in the data tree.
    const int ex = 1;
    d.SetComponentProperty(ex, "TableName", "clients");
    EXPECT_EQ(d.findChild<QComboBox *>("cmbTableName_Bills")->currentText(), "clients") << "the page's list follows";
    QTreeWidgetItem *bills = d.DataTree()->topLevelItem(ex);
    ASSERT_EQ(bills->childCount(), 2);
    EXPECT_EQ(bills->child(1)->text(0), "name");
    // A property the class does not publish is refused, so that the template still loads.
    EXPECT_FALSE(d.SetComponentProperty(0, "SQLSelect", "select 1"));
    EXPECT_FALSE(d.Template().DataSets[0].Props.contains("SQLSelect"));
}

TEST(ReportDesignerData, ADoubleClickOpensTheSqlEditorOfEveryComponentButTheSharedContainer)
{
    THooks hooks;
    QStringList opened;
    TrDesigner::EditComponentHook() = [&opened](QWidget *, TrDataSetDef &D) {
        opened << D.Name;
        D.Props.insert(D.ClassName == "TbvxCommand" ? "Query" : "SQLSelect", "select 2 as x from dual");
        return true;
    };
    TrDesigner d(WithComponents(), QStringLiteral("Клиенты"), false);
    d.show();
    auto doubleClick = [&](int Index) {
        QTreeWidgetItem *item = d.DataTree()->topLevelItem(Index);
        emit d.DataTree()->itemDoubleClicked(item, 0);
    };
    doubleClick(0);
    EXPECT_TRUE(opened.isEmpty()) << "TbvxContainer has no SQL text";
    doubleClick(2);
    EXPECT_EQ(opened, QStringList{"Q"});
    EXPECT_EQ(d.Template().DataSets[2].Props.value("SQLSelect"), "select 2 as x from dual");
    QApplication::processEvents(); // the inspectors show the stored text
    // The SQL property's "..." opens the same dialog.
    d.Inspector(2)->findChild<QPushButton *>("edProp_SQLSelect")->click();
    EXPECT_EQ(opened.size(), 2);
    // Read-only: nothing opens.
    TrDesigner ro(WithComponents(), QStringLiteral("Клиенты"), true);
    EXPECT_FALSE(ro.EditDataSet(2));
    EXPECT_EQ(ro.AddComponent("TbvxQuery"), -1);
    EXPECT_FALSE(ro.SetComponentProperty(0, "SortMode", "asNone"));
}

TEST(ReportDesignerData, RenamingRemovingAndPastingKeepTheReferencesOfTheOthers)
{
    THooks hooks;
    TrDesigner d(WithComponents(), QStringLiteral("Клиенты"), false);
    d.show();
    // A container renamed: its detail's Master follows; its UserName is its own.
    ASSERT_TRUE(d.SetComponentProperty(0, "Name", "Abonents"));
    EXPECT_EQ(d.Template().DataSets[1].Props.value("Master"), "Abonents");
    EXPECT_EQ(d.Template().Bands[0].DataSet, "Abonents") << "the band reads the data set by its report name";
    // A query renamed: its UserName becomes the new name, and its band follows.
    ASSERT_TRUE(d.SetComponentProperty(2, "Name", "Totals"));
    EXPECT_EQ(d.Template().DataSets[2].Props.value("UserName"), "Totals");
    EXPECT_EQ(d.Template().Bands[2].DataSet, "Totals");
    // Names taken or not names are refused, the old one kept.
    EXPECT_FALSE(d.SetComponentProperty(2, "Name", "bills"));
    EXPECT_FALSE(d.SetComponentProperty(2, "Name", "1x"));
    EXPECT_EQ(d.Template().DataSets[2].Name, "Totals");
    EXPECT_FALSE(d.LastError().isEmpty());
    // A UserName another data set bears would read that one's rows: refused.
    EXPECT_FALSE(d.SetComponentProperty(2, "UserName", "BILLS"));
    // A Master must be another container of the report.
    EXPECT_FALSE(d.SetComponentProperty(1, "Master", "Totals2"));

    // Copy and paste: a new name, and the UserName follows it when the original's is taken.
    ASSERT_TRUE(d.CopyDataSet(2));
    const int pasted = d.PasteDataSet();
    ASSERT_EQ(pasted, 3);
    EXPECT_EQ(d.Template().DataSets[3].Name, "Totals1");
    EXPECT_EQ(d.Template().DataSets[3].Props.value("UserName"), "Totals1");
    EXPECT_EQ(d.Template().DataSets[3].Props.value("SQLSelect"), "select 1 as x from dual");

    // The master removed: the detail has no master, and no band reads the removed set.
    ASSERT_TRUE(d.RemoveDataSet(0));
    EXPECT_FALSE(d.Template().DataSets[0].Props.contains("Master"));
    EXPECT_TRUE(d.Template().Bands[0].DataSet.isEmpty());
    EXPECT_EQ(TopItems(d.DataTree()).size(), 3);
    // What is saved loads again with the same data sets.
    TrTemplate saved;
    d.OnSave = [&saved](const TrTemplate &T) {
        saved = T;
        return true;
    };
    ASSERT_TRUE(d.Save());
    const TrTemplate back = TrTemplate::FromXml(saved.ToXml());
    ASSERT_EQ(back.DataSets.size(), 3);
    EXPECT_EQ(back.DataSets[2].Props.value("UserName"), "Totals1");
}
