// The property grid over a record of a small container built from metadata text: which fields
// get rows, what may be edited, and the keys of the grid and of its editor.
#include "shell/property_grid.h"

#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xml_text_reader.h"

#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

namespace {

const char kScheme[] = R"~(<?xml version="1.0" encoding="UTF-8"?>
<database-definition version="1.0"><scheme>
  <container name="kinds" options="local">
    <field name="kind_id" type="integer" options="primarykey"/>
    <field name="name" type="string"/>
  </container>
  <container name="args" options="local">
    <field name="id" type="integer" options="primarykey,notvisible"/>
    <field name="host" type="string" caption="Адрес" maxsize="16"/>
    <field name="port" type="integer" caption="Порт"/>
    <field name="secure" type="bool" caption="Защищённое соединение"/>
    <field name="hidden" type="string" caption="Скрытое"><view:form visible="0"/></field>
    <field name="fixed" type="string" caption="Постоянное"><view:form readonly="1"/></field>
    <field name="renamed" type="string" caption="Старое имя"><view:form caption="Новое имя"/></field>
    <field name="kind_id" type="integer" caption="Вид (код)"/>
    <field name="$kind" type="string" caption="Вид" lk_lcont="kinds" lk_key="kind_id" lk_lkey="kind_id" lk_lres="name"/>
  </container>
</scheme><preload-data>
  <container-data container="kinds"><rec>1,"Основной"</rec></container-data>
  <container-data container="args"><rec>1,"10.0.0.1",161,0,"h","f","r",1</rec></container-data>
</preload-data></database-definition>)~";

struct TframeTVRecordEditGrid : ::testing::Test
{
    TbuDatabase db;
    std::unique_ptr<TbuXMLDocument> doc;
    TbuDataContainer *c = nullptr;
    TbuRecord rec = nullptr;
    std::unique_ptr<TframeTVRecordEdit> grid;

    void SetUp() override
    {
        doc = ParseXMLText(QByteArray(kScheme), false);
        RegisterStdCalcFields(&db);
        LoadSchemeDefinition(doc.get(), &db, true, false, QString());
        LoadPreloadedData(doc.get(), &db, QString());
        c = db.GetContainer(QStringLiteral("args"));
        ASSERT_EQ(c->Records()->RecordCount(), 1);
        rec = c->Records()->At(0);
        grid = std::make_unique<TframeTVRecordEdit>();
        grid->resize(400, 260);
        grid->SetContainer(c);
        grid->SetRecord(rec);
        grid->show();
        grid->Perform(WM_TVRE_ACTIVATE);
        QApplication::processEvents();
    }
    QTreeWidgetItem *Row(const QString &Caption)
    {
        for (int i = 0; i < grid->vstData->topLevelItemCount(); ++i)
            if (grid->vstData->topLevelItem(i)->text(0) == Caption)
                return grid->vstData->topLevelItem(i);
        return nullptr;
    }
    void Focus(const QString &Caption)
    {
        QTreeWidgetItem *r = Row(Caption);
        ASSERT_TRUE(r) << Caption.toStdString();
        grid->vstData->setCurrentItem(r);
        QApplication::processEvents(); // the posted start of the edit runs
    }
    void Key(QWidget *W, int K)
    {
        QTest::keyClick(W, Qt::Key(K));
        QApplication::processEvents();
    }
};

TEST_F(TframeTVRecordEditGrid, RowsFollowTheFormViewOfTheFields)
{
    QStringList captions;
    for (int i = 0; i < grid->vstData->topLevelItemCount(); ++i)
        captions << grid->vstData->topLevelItem(i)->text(0);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Адрес"), QStringLiteral("Порт"), QStringLiteral("Защищённое соединение"),
                                     QStringLiteral("Постоянное"), QStringLiteral("Новое имя"), QStringLiteral("Вид (код)"),
                                     QStringLiteral("Вид")}))
        << "notvisible and visible=0 have no row; the form caption replaces the field's";
    struct Case
    {
        const char *caption;
        bool editable, asText;
    };
    const Case cases[] = {{"Адрес", true, true},       {"Защищённое соединение", true, false}, {"Постоянное", false, false},
                          {"Новое имя", true, true},   {"Вид", false, false}};
    for (const Case &row : cases) {
        SCOPED_TRACE(row.caption);
        bool asText = false;
        EXPECT_EQ(grid->CanEditCell(Row(QString::fromUtf8(row.caption)), 1, &asText), row.editable);
        if (row.editable) {
            EXPECT_EQ(asText, row.asText);
        }
        EXPECT_FALSE(grid->CanEditCell(Row(QString::fromUtf8(row.caption)), 0)) << "only the value column";
    }
    EXPECT_EQ(Row(QStringLiteral("Вид"))->text(1), QStringLiteral("Основной")) << "a lookup shows its display text";
}

TEST_F(TframeTVRecordEditGrid, EnterTogglesABooleanAndOpensTheEditorOfText)
{
    Focus(QStringLiteral("Защищённое соединение"));
    EXPECT_FALSE(grid->IsEditing()) << "a Boolean row opens no editor";
    TbuField *secure = c->FieldByName(u"secure");
    Key(grid->vstData, Qt::Key_Return);
    EXPECT_TRUE(secure->GetAsBool(rec));
    EXPECT_FALSE(grid->IsEditing());
    Key(grid->vstData, Qt::Key_Return);
    EXPECT_FALSE(secure->GetAsBool(rec));

    // Focus on a text row starts the editor; Enter in it stores the value.
    Focus(QStringLiteral("Адрес"));
    ASSERT_TRUE(grid->IsEditing());
    QLineEdit *edit = grid->EditLink()->Edit();
    EXPECT_EQ(edit->text(), QStringLiteral("10.0.0.1")) << "the stored value";
    EXPECT_EQ(edit->maxLength(), 16);
    edit->setText(QStringLiteral("10.0.0.2"));
    Key(edit, Qt::Key_Return);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(c->FieldByName(u"host")->GetAsString(rec), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(Row(QStringLiteral("Адрес"))->text(1), QStringLiteral("10.0.0.2"));

    // Enter on the grid opens the editor again (posted), Escape in it keeps the value.
    Key(grid->vstData, Qt::Key_Return);
    ASSERT_TRUE(grid->IsEditing());
    grid->EditLink()->Edit()->setText(QStringLiteral("junk"));
    Key(grid->EditLink()->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(grid->IsEditing());
    EXPECT_EQ(c->FieldByName(u"host")->GetAsString(rec), QStringLiteral("10.0.0.2"));
}

TEST_F(TframeTVRecordEditGrid, MovingOnEndsTheEditAndSaveValuesWritesIt)
{
    Focus(QStringLiteral("Порт"));
    ASSERT_TRUE(grid->IsEditing());
    grid->EditLink()->Edit()->setText(QStringLiteral("162"));
    Key(grid->EditLink()->Edit(), Qt::Key_Down);
    EXPECT_EQ(c->FieldByName(u"port")->GetAsInt64(rec), 162) << "the grid moved on and ended the edit";
    EXPECT_EQ(grid->vstData->currentItem(), Row(QStringLiteral("Защищённое соединение")));

    Focus(QStringLiteral("Новое имя"));
    ASSERT_TRUE(grid->IsEditing());
    grid->EditLink()->Edit()->setText(QStringLiteral("r2"));
    grid->SaveValues();
    EXPECT_EQ(c->FieldByName(u"renamed")->GetAsString(rec), QStringLiteral("r2"));
}

TEST_F(TframeTVRecordEditGrid, ANotConvertibleTextLeavesTheValue)
{
    Focus(QStringLiteral("Порт"));
    ASSERT_TRUE(grid->IsEditing());
    grid->EditLink()->Edit()->setText(QStringLiteral("порт"));
    EXPECT_ANY_THROW(grid->SaveValues());
    EXPECT_EQ(c->FieldByName(u"port")->GetAsInt64(rec), 161);
    EXPECT_FALSE(grid->IsEditing());
}

TEST_F(TframeTVRecordEditGrid, WithoutARecordOrReadOnlyNothingIsEdited)
{
    grid->SetReadOnly(true);
    Focus(QStringLiteral("Адрес"));
    EXPECT_FALSE(grid->IsEditing());
    Focus(QStringLiteral("Защищённое соединение"));
    Key(grid->vstData, Qt::Key_Return);
    EXPECT_FALSE(c->FieldByName(u"secure")->GetAsBool(rec)) << "Enter does nothing";

    grid->SetReadOnly(false);
    grid->SetRecord(nullptr);
    for (int i = 0; i < grid->vstData->topLevelItemCount(); ++i)
        EXPECT_TRUE(grid->vstData->topLevelItem(i)->text(1).isEmpty());
    Focus(QStringLiteral("Адрес"));
    EXPECT_FALSE(grid->IsEditing());
}

TEST_F(TframeTVRecordEditGrid, ARefreshBeforeThePostedEditStartsNothingStale)
{
    // The edit start is posted; the rows are rebuilt before it runs.
    grid->vstData->setCurrentItem(Row(QStringLiteral("Адрес")));
    grid->Perform(WM_TVRE_REFRESH);
    QApplication::processEvents();
    EXPECT_FALSE(grid->IsEditing()) << "the row it named is gone";
    Focus(QStringLiteral("Порт"));
    EXPECT_TRUE(grid->IsEditing()) << "a row of the new set still edits";
}

TEST_F(TframeTVRecordEditGrid, PropertyGridShot)
{
    Focus(QStringLiteral("Адрес"));
    QApplication::processEvents();
    bvxtest::SaveShot(grid.get(), QStringLiteral("property_grid"));
}

} // namespace
