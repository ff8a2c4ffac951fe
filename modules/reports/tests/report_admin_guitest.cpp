// Template administration without a database: the properties dialog of a new and of an existing
// template, the designer's editors of the data components (the container list, the SQL text
// dialog and its Esc, the texts it starts with) and a data component's page in the designer.

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "reports/report_component_editors.h"
#include "reports/report_properties.h"
#include "reportui/report_designer.h"
#include "shots.h"
#include "private_home.h"
#include "base/global_config.h"
#include "ui/data_module.h"
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Returned by value, so a test may change its copy before building a dialog. The expectations
// below repeat these literals (17 for the id, 4182 for the size), so a value changed here must be
// changed there too.
TReportProps SomeProps()
{
    TReportProps p;
    p.ReportID = 17;
    p.Name = QStringLiteral("Счёт на оплату");
    p.Remark = QStringLiteral("Для физических лиц");
    p.StateCh = QStringLiteral("A");
    p.Version = QStringLiteral("1.0");
    p.RawSize = 4182;
    p.OwnerName = QStringLiteral("Иванова А.");
    p.ChangerName = QStringLiteral("Петров С.");
    p.CreatedDt = QDateTime(QDate(2026, 3, 2), QTime(10, 15));
    p.ChangedDt = QDateTime(QDate(2026, 11, 20), QTime(16, 40, 5));
    return p;
}

// The order matters: a new template is expected to start on "I", and the save test picks "I"
// through index 0.
const QList<TReportState> kStates{{QStringLiteral("I"), QStringLiteral("В работе")},
                                  {QStringLiteral("A"), QStringLiteral("Утверждён")}};

TEST(ReportProperties, ANewTemplateShowsNeitherItsAuthorsNorItsVersion)
{
    // The third argument marks a template that has no row yet. The combo is then expected on the
    // first entry of kStates.
    TfrmReport fresh(TReportProps{}, kStates, true);
    // A child widget reports isVisible() as false until its window is shown. Without show() the
    // two checks for hidden panels would pass whatever the dialog did, and their counterparts for
    // the stored template would fail.
    fresh.show();
    EXPECT_FALSE(fresh.pnlOwn->isVisible());
    EXPECT_FALSE(fresh.pnlVersion->isVisible());
    EXPECT_EQ(fresh.cmbState->currentData().toString(), QStringLiteral("I"));

    TfrmReport old(SomeProps(), kStates, false);
    old.show();
    EXPECT_TRUE(old.pnlOwn->isVisible());
    EXPECT_TRUE(old.pnlVersion->isVisible());
    EXPECT_EQ(old.edRawSize->text(), QStringLiteral("4182"));
    EXPECT_TRUE(old.edOwner->isReadOnly());
    EXPECT_EQ(old.cmbState->currentText(), QStringLiteral("Утверждён"));
}

// In debug mode the dialog names the row it edits; otherwise nothing technical shows.
TEST(ReportProperties, DebugModeShowsTheKeyOfTheEditedRow)
{
    // QTemporaryDir deletes its directory when it is destroyed, which happens on leaving the test,
    // after FreeGlobalConfig() has run.
    QTemporaryDir home;
    bvxtest::UsePrivateHome(home);
    TGlobalConfig &cfg = CreateGlobalConfig(QStringLiteral("Brovix/ReportPropertiesTest"));
    struct TestModule : TbvxDataModule
    {
        QString GetRegistryKey() override { return QStringLiteral("Brovix/ReportPropertiesTest"); }
        QString GetAppName() override { return QStringLiteral("bxTest"); }
    } dm;
    // DM is a global pointer and here it points at a local object. It is cleared before the test
    // returns; the dialogs of the loop are already destroyed by then.
    DM = &dm;
    // The level is written before each dialog is built, so each pass gets a dialog created under
    // its own setting. The label's text is the same in both passes, "reports: report_id = 17";
    // only its visibility follows the level.
    for (const int level : {1, 0}) {
        SCOPED_TRACE(level);
        cfg.WriteInteger(QStringLiteral("debug"), QStringLiteral("debug"), level);
        TfrmReport old(SomeProps(), kStates, false);
        old.show();
        EXPECT_EQ(old.lblInfo->isVisible(), level > 0);
        EXPECT_EQ(old.lblInfo->text(), QStringLiteral("reports: report_id = %1").arg(SomeProps().ReportID));
    }
    DM = nullptr;
    FreeGlobalConfig();
}

TEST(ReportProperties, OkStoresTheValuesAndAFailureKeepsTheDialogOpen)
{
    TfrmReport dlg(SomeProps(), kStates, false);
    QStringList errors;
    // Messages are collected in a list, so both their text and their number can be compared.
    dlg.ShowError = [&errors](const QString &M) { errors << M; };
    TReportProps saved;
    int saves = 0;
    // The counter rises before the throw, so refused saves count too. Of the three accept() calls
    // below, the blank name leaves it at 0, the second call makes it 1 and throws, and the third
    // makes it 2 and fills saved.
    dlg.OnSave = [&](const TReportProps &P) {
        if (++saves == 1)
            throw EbvxException(QStringLiteral("Недостаточно прав"));
        saved = P;
    };
    dlg.show();
    // Two blanks rather than an empty string: a name made of spaces must be refused like a missing
    // one.
    dlg.edName->setText(QStringLiteral("  "));
    dlg.accept();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Не указано название шаблона")});
    EXPECT_EQ(saves, 0) << "an empty name is not sent";
    // The blanks at both ends must be gone from the saved record, while the one inside the name
    // stays.
    dlg.edName->setText(QStringLiteral(" Счёт (новый) "));
    dlg.cmbState->setCurrentIndex(0);
    dlg.memRemark->setPlainText(QStringLiteral("Все клиенты"));
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible()) << "the database refused: the dialog stays";
    EXPECT_EQ(errors.last(), QStringLiteral("Недостаточно прав"));
    // Nothing is typed again before this call, so the values checked below also prove that the
    // refused save left the fields as they were.
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(saved.ReportID, 17);
    EXPECT_EQ(saved.Name, QStringLiteral("Счёт (новый)"));
    EXPECT_EQ(saved.StateCh, QStringLiteral("I"));
    EXPECT_EQ(saved.Remark, QStringLiteral("Все клиенты"));
}

// In both lists the first number is the row's own id, which the combos carry as item data. In
// kInfos the second number is the company the requisites belong to, with 0 for shared ones.
const QList<TReportCompany> kCompanies{{1, 1, QStringLiteral("Связьинвест")}, {2, 2, QStringLiteral("Телеком-Юг")}};
// Requisites of company 1, of company 2 and of none.
const QList<TReportCompany> kInfos{{11, 1, QStringLiteral("СИ-Москва")},
                                   {21, 2, QStringLiteral("ТЮ-Краснодар")},
                                   {30, 0, QStringLiteral("Общие")}};

// Keeps the order and the blank first entry, so a comparison with the result also notices a moved
// or missing row.
QStringList Items(QComboBox *C)
{
    QStringList out;
    for (int i = 0; i < C->count(); ++i)
        out << C->itemText(i);
    return out;
}

TEST(ReportProperties, TheRequisitesFollowTheCompanyAndAreSaved)
{
    TReportProps p = SomeProps();
    p.CompanyID = 2;
    p.CompanyInfoID = 21;
    TfrmReport dlg(p, kStates, false);
    dlg.SetCompanies(kCompanies, kInfos, false);
    dlg.show();
    EXPECT_EQ(dlg.cbCompany->currentText(), QStringLiteral("Телеком-Юг"));
    EXPECT_EQ(dlg.cbCompanyInfo->currentText(), QStringLiteral("ТЮ-Краснодар"));
    // For company 2 the list holds the blank entry, row 21 of that company and the shared row 30;
    // row 11 belongs to company 1 and is left out.
    EXPECT_EQ(Items(dlg.cbCompanyInfo), QStringList({"", "ТЮ-Краснодар", "Общие"}));
    // The rows start at the name's left, with its width.
    EXPECT_EQ(dlg.cbCompanyInfo->mapTo(&dlg, QPoint()).x(), dlg.edName->mapTo(&dlg, QPoint()).x());
    // Positions and widths are read after show(), when the layout has been applied. mapTo() brings
    // both fields into the dialog's coordinates, whatever their parents are.
    EXPECT_EQ(dlg.cbCompanyInfo->width(), dlg.edName->width());

    // Another company: its requisites and the shared ones; those of the old company are let go.
    dlg.cbCompany->setCurrentIndex(dlg.cbCompany->findData(qint64(1)));
    EXPECT_EQ(Items(dlg.cbCompanyInfo), QStringList({"", "СИ-Москва", "Общие"}));
    // Row 21 belongs to company 2, so it cannot stay chosen under company 1. toLongLong() gives 0
    // for an entry whose data is 0 and also for one without data.
    EXPECT_EQ(dlg.cbCompanyInfo->currentData().toLongLong(), 0);
    dlg.cbCompanyInfo->setCurrentIndex(dlg.cbCompanyInfo->findData(qint64(11)));
    // No company: every set of requisites, the chosen one kept.
    dlg.cbCompany->setCurrentIndex(0);
    EXPECT_EQ(Items(dlg.cbCompanyInfo), QStringList({"", "СИ-Москва", "ТЮ-Краснодар", "Общие"}));
    EXPECT_EQ(dlg.cbCompanyInfo->currentData().toLongLong(), 11);
    // Row 11 belongs to company 1, so going back from "no company" must keep it; the save below
    // expects the pair 1 and 11.
    dlg.cbCompany->setCurrentIndex(dlg.cbCompany->findData(qint64(1)));

    TReportProps saved;
    dlg.OnSave = [&](const TReportProps &P) { saved = P; };
    dlg.accept();
    EXPECT_EQ(saved.CompanyID, 1);
    EXPECT_EQ(saved.CompanyInfoID, 11);

    // A user bound to one set of requisites changes neither row.
    TfrmReport bound(p, kStates, false);
    // The last argument locks both rows. Props() must still report the loaded requisites, 21, so
    // that saving another field does not clear them.
    bound.SetCompanies(kCompanies, kInfos, true);
    EXPECT_FALSE(bound.cbCompany->isEnabled());
    EXPECT_FALSE(bound.cbCompanyInfo->isEnabled());
    EXPECT_EQ(bound.Props().CompanyInfoID, 21);
}

TEST(ReportProperties, ReportPropertiesShot)
{
    // A company and its requisites are set so that those rows of the picture are filled.
    TReportProps p = SomeProps();
    p.CompanyID = 1;
    p.CompanyInfoID = 11;
    TfrmReport dlg(p, kStates, false);
    dlg.SetCompanies(kCompanies, kInfos, false);
    dlg.show();
    bvxtest::SaveShot(&dlg, QStringLiteral("report_template_properties"));
}

TEST(ReportComponentEditors, TextsTheEditorStartsWith)
{
    TbuDatabase db;
    TbuDataContainer *bills = db.CreateContainer(QStringLiteral("bills"), QStringLiteral("bills"));
    bills->CreateField(QStringLiteral("bill_id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("bill_id"));
    bills->CreateField(QStringLiteral("total_sum"), fkData, ftuCurrency, {}, QStringLiteral("total_sum"));
    // These two names differ in the case of their prefix, which is what the check of
    // ContainerNames() below turns on.
    db.CreateContainer(QStringLiteral("frx_bills"), QString());
    db.CreateContainer(QStringLiteral("FRX_upper"), QString());

    // Builds a component of the given class. With no properties passed it stands for one just
    // added, whose editor must supply its own starting text.
    auto def = [](const char *Class, QMap<QString, QString> Props = {}) {
        TrDataSetDef d;
        d.Name = QStringLiteral("D");
        d.ClassName = QString::fromLatin1(Class);
        d.Props = std::move(Props);
        return d;
    };
    EXPECT_FALSE(HasComponentEditor(QStringLiteral("TbvxContainer")));
    for (const char *c : {"TbvxContainerEx", "TbvxQuery", "TbvxSinglePassQuery", "TbvxCommand"})
        EXPECT_TRUE(HasComponentEditor(QString::fromLatin1(c))) << c;
    // A command starts with a PL/SQL block and a query with a select skeleton. A component that
    // already has SQLSelect gets that text back instead.
    EXPECT_EQ(ComponentEditorText(def("TbvxCommand"), &db), QStringLiteral("begin\n  -- input command here\nend;"));
    EXPECT_EQ(ComponentEditorText(def("TbvxQuery"), &db), QStringLiteral("select t.*\n  from t"));
    EXPECT_EQ(ComponentEditorText(def("TbvxQuery", {{QStringLiteral("SQLSelect"), QStringLiteral("select 1")}}), &db),
              QStringLiteral("select 1"));
    // There is no SQLSelect here, so the text is derived from the container "bills" and its
    // fields. It is kept to be compared with what OK stores further down.
    const QString dflt = ComponentEditorText(def("TbvxContainerEx", {{QStringLiteral("TableName"), QStringLiteral("bills")}}), &db);
    EXPECT_TRUE(dflt.contains(QStringLiteral("total_sum")) && dflt.contains(QStringLiteral("bills"))) << dflt.toStdString();

    // The clones are left out by their lower-case prefix only.
    EXPECT_EQ(ContainerNames(&db), (QStringList{QStringLiteral("bills"), QStringLiteral("FRX_upper")}));
    // The designer's data tree lists the fields of the container a component names, none else.
    const QStringList fields = ContainerFields(&db, def("TbvxContainer", {{QStringLiteral("TableName"), QStringLiteral("bills")}}));
    EXPECT_TRUE(fields.contains(QStringLiteral("total_sum"))) << fields.join(QLatin1Char(',')).toStdString();
    // An unknown table and a component that names no table both give an empty list rather than an
    // error.
    EXPECT_TRUE(ContainerFields(&db, def("TbvxContainer", {{QStringLiteral("TableName"), QStringLiteral("nothing")}})).isEmpty());
    EXPECT_TRUE(ContainerFields(&db, def("TbvxQuery")).isEmpty());

    // Cancelling a new command's editor leaves its query empty; OK stores the text.
    TrDataSetDef cmd = def("TbvxCommand");
    // The last argument stands in for running the dialog: true means OK, false means Cancel. No
    // window has to be answered by hand.
    EXPECT_FALSE(EditComponent(nullptr, cmd, &db, [](TfrmEditSQL &) { return false; }));
    // The skeleton was merely offered. The key must be absent, not present with an empty value.
    EXPECT_FALSE(cmd.Props.contains(QStringLiteral("Query")));
    TrDataSetDef ex = def("TbvxContainerEx", {{QStringLiteral("TableName"), QStringLiteral("bills")}});
    // OK counts as an edit even when the text was not touched, so the call returns true and the
    // derived select becomes the component's own.
    EXPECT_TRUE(EditComponent(nullptr, ex, &db, [](TfrmEditSQL &) { return true; }));
    EXPECT_EQ(ex.Props.value(QStringLiteral("SQLSelect")), dflt) << "OK without changes stores the default select";
    // The class has no editor, so the result is false although the callback would have answered
    // OK.
    TrDataSetDef shared = def("TbvxContainer");
    EXPECT_FALSE(EditComponent(nullptr, shared, &db, [](TfrmEditSQL &) { return true; })) << "no editor";
}

TEST(ReportComponentEditors, EscAsksOnlyAfterAChange)
{
    {
        TfrmEditSQL dlg(QStringLiteral("select 1\n  from dual"));
        int asked = 0;
        dlg.AskSave = [&asked] { ++asked; return int(QMessageBox::Yes); };
        dlg.show();
        // The key goes to the text field, where the caret stands while typing, and must still
        // close the dialog. As the text is unchanged, the question is skipped.
        QTest::keyClick(dlg.Editor(), Qt::Key_Escape);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    // Answer is what the question returns and Open tells whether the dialog stays. A Result of -1
    // means that the result is not compared.
    struct Case
    {
        int Answer, Result;
        bool Open;
    };
    for (const Case &k : {Case{QMessageBox::Yes, QDialog::Accepted, false}, Case{QMessageBox::No, QDialog::Rejected, false},
                          Case{QMessageBox::Cancel, -1, true}}) {
        TfrmEditSQL dlg(QStringLiteral("select 1"));
        dlg.AskSave = [&k] { return k.Answer; };
        dlg.show();
        // With the caret at the end the typed text is appended, giving "select 1 from t". This
        // typing is the change that makes Esc ask.
        dlg.Editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(dlg.Editor(), QStringLiteral(" from t"));
        QTest::keyClick(dlg.Editor(), Qt::Key_Escape);
        EXPECT_EQ(dlg.isVisible(), k.Open);
        // A dialog that is still open has not been given a result yet, so there is nothing to
        // compare after Cancel.
        if (k.Result >= 0) {
            EXPECT_EQ(dlg.result(), k.Result);
        }
        // Text() holds the edited text after each of the three answers, No included, so a caller
        // must look at the result before using it.
        EXPECT_EQ(dlg.Text(), QStringLiteral("select 1 from t"));
    }
    // The caret position: line first, then column.
    TfrmEditSQL dlg(QStringLiteral("select t.*\n  from t"));
    dlg.Editor()->moveCursor(QTextCursor::End);
    // The second line, "  from t", has 8 characters. Counted from 1, the caret behind the last one
    // is in column 9.
    EXPECT_EQ(dlg.Info()->text(), QStringLiteral("2; 9"));
}

TEST(ReportComponentEditors, ComponentEditorShot)
{
    TfrmEditSQL dlg(QStringLiteral("select b.bill_id, b.bill_number, b.total_sum\n  from bills b\n"
                                   " where b.client_id = :client_id -- the client of the card\n   and b.state_ch <> 'D'"));
    dlg.resize(560, 300);
    dlg.show();
    bvxtest::SaveShot(&dlg, QStringLiteral("report_component_sql_editor"));
}

TEST(ReportComponentEditors, TheDesignerShowsAComponentsPageAndUsesTheHooks)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="r"><dataset name="Bills" class="TbvxContainerEx">
  <prop name="TableName">bills</prop></dataset>
  <band kind="master" name="M" height="5" dataset="Bills"/></report>)");
    // The hooks are static and shared by all designers, so they are set before the designer is
    // built and cleared at the end of the test.
    TrDesigner::TableNamesHook() = [] { return QStringList{QStringLiteral("clients"), QStringLiteral("bills")}; };
    int edits = 0;
    TrDesigner::EditComponentHook() = [&edits](QWidget *, TrDataSetDef &D) {
        ++edits;
        D.Props.insert(QStringLiteral("SQLSelect"), QStringLiteral("select * from bills"));
        return true;
    };
    TrDesigner d(t, QStringLiteral("r"), false);
    // The widget's name ends with the data set's name, so this lookup depends on name="Bills" in
    // the XML above.
    auto *table = d.findChild<QComboBox *>(QStringLiteral("cmbTableName_Bills"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->currentText(), QStringLiteral("bills"));
    auto *button = d.findChild<QPushButton *>(QStringLiteral("btnEditSql_Bills"));
    ASSERT_TRUE(button);
    // The click must reach the hook, which changes the data set in place and returns true. The
    // designer then has to count as modified, with the new text in its template.
    button->click();
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(d.Modified());
    EXPECT_EQ(d.Template().DataSets[0].Props.value(QStringLiteral("SQLSelect")), QStringLiteral("select * from bills"));
    // The choice goes straight into the template; no separate step applies it.
    table->setCurrentText(QStringLiteral("clients"));
    EXPECT_EQ(d.Template().DataSets[0].Props.value(QStringLiteral("TableName")), QStringLiteral("clients"));
    // Read-only: nothing changes.
    TrDesigner ro(t, QStringLiteral("r"), true);
    // The hook is still set and would return true, so the false comes from the read-only mode.
    EXPECT_FALSE(ro.EditDataSet(0));
    TrDesigner::TableNamesHook() = {};
    // The lambda refers to the local counter, so it must not outlive this test.
    TrDesigner::EditComponentHook() = {};
}

} // namespace
