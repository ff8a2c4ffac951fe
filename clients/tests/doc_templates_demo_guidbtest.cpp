// Document templates over the demo database, as the demo operator: groups and templates kept,
// bodies loaded from and saved to files byte for byte, a file that is not UTF-8 text refused,
// an empty text stored as an empty body, and the parameter codes put at the selection. Shot.
#include "data_module.h"

#include "billpacks/doc_templates_window.h"
#include "clientcard/client_templates.h"
#include "parameters/entity_params.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeWidget>

namespace {

using OperatorDM = bvxtest::TOperatorDM<TDM>;

class DocTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        su = bvxtest::connectTestDb();
        Sql("delete from doc_templates where doc_template_id <> 9501; delete from doc_templ_params; update doc_templates set report_id = null where doc_template_id = 9501; delete from doc_template_groups where "
            "doc_template_group_id not in (9501, 9502)");
        dm = std::make_unique<OperatorDM>();
        DM = dm.get();
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDYES;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        if (dm) {
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    std::string Q(const std::string &S) { return bvxtest::scalar(su.get(), S); }
    void Sql(const std::string &S) { bvxtest::exec(su.get(), S); }
    static QTreeWidgetItem *Group(TfrmDocTemplates &W, const QString &Name)
    {
        const auto found = W.tvGroups->findItems(Name, Qt::MatchRecursive | Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    QTemporaryDir home;
    bvxtest::PGconnPtr su;
    std::unique_ptr<OperatorDM> dm;
    TMessageBoxHandler oldHandler;
};

} // namespace

TEST(DocTemplateTexts, FiltersAndParameterInsertion)
{
    EXPECT_EQ(TDocTemplatesData::FileFilter(QString()), QStringLiteral("Все файлы (*.*)"));
    EXPECT_EQ(TDocTemplatesData::FileFilter(QStringLiteral("tex")), QStringLiteral("Файлы TEX (*.tex);;Все файлы (*.*)"));
    const struct
    {
        const char *Selected, *Proposed, *Inserted;
    } cases[] = {{"<bill_num>", "bill_num", "<client_name>"}, {"bill_num", "bill_num", "client_name"},
                 {"", "", "<client_name>"}, {"<bill_num", "bill_num", "<client_name"}};
    for (const auto &c : cases) {
        EXPECT_EQ(TDocTemplatesData::ParamOfSelection(QString::fromUtf8(c.Selected)), QString::fromUtf8(c.Proposed));
        EXPECT_EQ(TDocTemplatesData::ParamInsertion(QString::fromUtf8(c.Selected), QStringLiteral("client_name")),
                  QString::fromUtf8(c.Inserted))
            << c.Selected;
    }
    EXPECT_TRUE(TDocTemplatesData::IsUtf8Text(QStringLiteral("Счёт").toUtf8()));
    EXPECT_FALSE(TDocTemplatesData::IsUtf8Text(QByteArray("\xd1\xe5\xf2", 3)));
    EXPECT_FALSE(TDocTemplatesData::IsUtf8Text(QByteArray("a\0b", 3)));
}

TEST_F(DocTemplates, GroupsAndTemplatesAreKeptAndAGroupCannotGoBelowItselfShot)
{
    TfrmDocTemplates w;
    w.show();
    ASSERT_NE(Group(w, QStringLiteral("Счета")), nullptr);
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    ASSERT_EQ(w.vstTemplates->rowCount(), 1);
    EXPECT_EQ(w.vstTemplates->item(0, 0)->text(), QStringLiteral("Счёт TeX (старый)"));

    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Корпоративные клиенты")));
    EXPECT_EQ(w.vstTemplates->rowCount(), 0);
    EXPECT_FALSE(w.btnEditDoc->isEnabled());
    w.ShowTemplate = [](TfrmDocTemplate &D) {
        D.edName->setText(QStringLiteral("Акт сверки"));
        D.edExt->setText(QStringLiteral(".rtf"));
        return true;
    };
    w.btnNew->click();
    ASSERT_EQ(w.vstTemplates->rowCount(), 1);
    EXPECT_EQ(Q("select name || ' ' || ext || ' ' || doc_template_group_id from doc_templates where name = 'Акт сверки'"),
              "Акт сверки rtf 9502");
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("billpacks_doc_templates"));

    // "Счета" may not move under its own child.
    bvxtest::Boxes::seen.clear();
    EXPECT_THROW(TDocTemplatesData::SaveGroup(dm->DBConnection(), {9501, 9502, QStringLiteral("Счета")}), Exception);
    EXPECT_EQ(Q("select coalesce(parent_id, 0) from doc_template_groups where doc_template_group_id = 9501"), "0");
}

TEST_F(DocTemplates, BodiesTravelByteForByteAndANonUtf8FileIsRefused)
{
    TfrmDocTemplates w;
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    ASSERT_EQ(w.CurrentTemplateID(), 9501);
    const QByteArray body = QStringLiteral("\\documentclass{article}\r\nСчёт № <bill_num>\n\tконец\n").toUtf8();
    const QString in = home.filePath(QStringLiteral("in.tex")), out = home.filePath(QStringLiteral("out.tex"));
    {
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body);
    }
    QString proposed, filter;
    w.OpenFileName = [&](const QString &, const QString &F, const QString &P) {
        filter = F;
        proposed = P;
        return in;
    };
    w.SaveFileName = [&](const QString &, const QString &, const QString &) { return out; };
    w.btnLoad->click();
    EXPECT_EQ(proposed, QStringLiteral("Счёт TeX (старый).tex"));
    EXPECT_EQ(filter, QStringLiteral("Файлы TEX (*.tex);;Все файлы (*.*)"));
    w.btnSave->click();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);

    // A file in another code page would lose its letters: refused, the body stays.
    {
        QFile bad(in);
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bad.write("\xd1\xf7\xb8\xf2");
    }
    bvxtest::Boxes::seen.clear();
    w.btnLoad->click();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("UTF-8")));
    EXPECT_EQ(TDocTemplatesData::Body(dm->DBConnection(), 9501), body);
}

TEST_F(DocTemplates, TheEditorSavesItsTextAndPutsCodesAtTheSelection)
{
    Sql("update doc_templates set body = 'Счёт № <bill_num> от bill_date' where doc_template_id = 9501");
    TfrmDocTemplates w;
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    QString shownCaption;
    QStringList proposed;
    w.ShowText = [&](TfrmDocTemplateText &D) {
        shownCaption = D.windowTitle();
        D.PickParam = [&](QString &Code) {
            proposed << Code;
            Code = QStringLiteral("client_name");
            return true;
        };
        QTextCursor c = D.edText->textCursor();
        const QString text = D.edText->toPlainText();
        c.setPosition(int(text.indexOf(u'<')));
        c.setPosition(int(text.indexOf(u'>')) + 1, QTextCursor::KeepAnchor);
        D.edText->setTextCursor(c);
        D.btnInsert->click();
        c = D.edText->textCursor();
        c.setPosition(int(D.edText->toPlainText().indexOf(QStringLiteral("bill_date"))));
        c.setPosition(int(D.edText->toPlainText().size()), QTextCursor::KeepAnchor);
        D.edText->setTextCursor(c);
        D.btnInsert->click();
        c.movePosition(QTextCursor::End);
        D.edText->setTextCursor(c);
        D.btnInsert->click();
        D.btnSave->click();
        // An empty text is an empty body.
        D.edText->clear();
    };
    w.btnEditDoc->click();
    EXPECT_EQ(shownCaption, QStringLiteral("Редактирование шаблона: Счёт TeX (старый)"));
    EXPECT_EQ(proposed, (QStringList{QStringLiteral("bill_num"), QStringLiteral("bill_date"), QString()}));
    EXPECT_EQ(Q("select body from doc_templates where doc_template_id = 9501"),
              "Счёт № <client_name> от client_name<client_name>");
    w.ShowText = [](TfrmDocTemplateText &D) {
        D.edText->clear();
        D.btnSave->click();
    };
    w.btnEditDoc->click();
    EXPECT_EQ(Q("select coalesce(body, 'null') from doc_templates where doc_template_id = 9501"), "");
}

TEST_F(DocTemplates, ATemplateLinksToAReportTemplateAndKeepsItsAdditionalParameters)
{
    const std::string report = Q("select min(report_id) from reports");
    const std::string reportName = Q("select name from reports where report_id = " + report);
    const auto oldSelect = SelectReportTemplate();
    SelectReportTemplate() = [&](QWidget *, qint64 &Id, QString &Name) {
        Id = std::stoll(report);
        Name = QString::fromStdString(reportName);
        return true;
    };
    TfrmDocTemplates w;
    w.show();
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    ASSERT_EQ(w.vstTemplates->rowCount(), 1);
    w.vstTemplates->setCurrentCell(0, 0);
    ASSERT_TRUE(w.btnParams->isEnabled());
    // The parameters action opens on its page; a value is stored with the template's link.
    w.ShowTemplate = [&](TfrmDocTemplate &D) {
        EXPECT_TRUE(D.HasParamsPage());
        EXPECT_EQ(D.pcMain->currentWidget(), D.tsParams);
        D.btnLink->click();
        EXPECT_EQ(D.edReport->text().toStdString(), reportName);
        EXPECT_TRUE(D.EntityParams()->SetParamValue(QStringLiteral("TPL_SIGN_CITY"), QStringLiteral("Москва")));
        D.accept();
        return D.result() == QDialog::Accepted;
    };
    w.btnParams->click();
    EXPECT_EQ(Q("select report_id from doc_templates where doc_template_id = 9501"), report);
    EXPECT_EQ(Q("select string_agg(param_code || '=' || value, ',') from doc_templ_params where doc_template_id = 9501"),
              "TPL_SIGN_CITY=Москва");

    // Unlinking clears the link and keeps the stored value.
    w.vstTemplates->setCurrentCell(0, 0);
    w.ShowTemplate = [&](TfrmDocTemplate &D) {
        EXPECT_EQ(D.pcMain->currentIndex(), 0);
        EXPECT_EQ(D.edReport->text().toStdString(), reportName);
        D.btnUnlink->click();
        EXPECT_TRUE(D.edReport->text().isEmpty());
        return true;
    };
    w.btnEdit->click();
    EXPECT_EQ(Q("select coalesce(report_id::text, 'none') from doc_templates where doc_template_id = 9501"), "none");
    EXPECT_EQ(Q("select count(*) from doc_templ_params where doc_template_id = 9501"), "1");
    SelectReportTemplate() = oldSelect;
}
