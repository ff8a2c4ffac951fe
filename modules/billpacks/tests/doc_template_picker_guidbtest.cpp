// The parameter picker of the template text editor: the codes of this template or of any, for
// no print code, in code order with their descriptions; the chosen one replaces the selection
// with its brackets, and OK without a row chosen keeps the picker open.
#include "billpacks/doc_templates_window.h"
#include "clientcard/client_templates_editor.h"

#include "client_objects_dm.h"

#include "message_boxes.h"
#include "private_home.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeWidget>

namespace {

// Drives the templates window, its text editor and the parameter picker in one chain, with
// callbacks standing in for the user at each modal step. The fixture stores four parameters whose
// bindings differ by template and print code, and a body with one bracketed parameter. The test's
// click on the edit button runs ShowEditor, whose menu action runs ShowPicker; both finish before
// the click returns. What they saw is kept in locals and checked afterwards.
class DocTemplatePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        c = bvxtest::connectTestDb();
        bvxtest::addSessionUserAsAdministrator(c.get());
        // One parameter for each case: tp_b belongs to template 9501, tp_a to any template,
        // tp_other to 9598, and tp_print to 9501 but under a print code. tp_b goes in before tp_a,
        // so a list in code order can't be mere insertion order. The backslash makes the
        // underscore literal in LIKE, which would otherwise match any character. Deleting first
        // lets the test run again over its own leftovers.
        bvxtest::exec(c.get(),
                      "delete from template_params where templ_param_code like 'tp\\_%';"
                      "insert into template_params (templ_param_code, remark) values "
                      "('tp_b', 'Второй'), ('tp_a', 'Первый'), ('tp_other', 'Чужой'), ('tp_print', 'С кодом печати');"
                      "delete from doc_templates where doc_template_id = 9598;"
                      "insert into doc_templates (doc_template_id, name) values (9598, 'Другой шаблон теста');"
                      "insert into doc_template_params (templ_param_code, doc_template_id, doc_print_code) values "
                      "('tp_b', 9501, null), ('tp_a', null, null), ('tp_other', 9598, null), ('tp_print', 9501, 'BILL');"
                      "update doc_templates set body = convert_to('Счёт <old>', 'UTF8') where doc_template_id = 9501");
        objtest::StartDM();
        sink = std::make_unique<bvxtest::SinkGuard>(IDOK);
    }
    void TearDown() override
    {
        sink.reset();
        objtest::StopDM();
    }
    QTemporaryDir home;
    bvxtest::PGconnPtr c;
    std::unique_ptr<bvxtest::SinkGuard> sink;
};

} // namespace

TEST_F(DocTemplatePicker, ListsTheTemplatesCodesAndPutsTheChosenOneAtTheSelection)
{
    TfrmDocTemplates w;
    const auto groups = w.tvGroups->findItems(QStringLiteral("Счета"), Qt::MatchRecursive | Qt::MatchExactly);
    ASSERT_FALSE(groups.isEmpty());
    w.tvGroups->setCurrentItem(groups.first());
    int row = -1;
    for (int i = 0; i < w.vstTemplates->rowCount(); ++i)
        if (w.vstTemplates->item(i, 0)->text() == u"Счёт TeX (старый)")
            row = i;
    // Stops here when the demo template is not listed; the steps below would otherwise work on no
    // row.
    ASSERT_GE(row, 0);
    w.vstTemplates->selectRow(row);
    QStringList codes, remarks, headers;
    bool stayedOpen = false;
    // Must be set before the edit button is clicked, since the picker opens inside that click. The
    // return value tells the editor whether a parameter was chosen.
    w.ShowPicker = [&](QDialog &D) {
        auto *t = D.findChild<QTableWidget *>(QStringLiteral("vstParams"));
        for (int c = 0; c < t->columnCount(); ++c)
            headers << t->horizontalHeaderItem(c)->text();
        for (int r = 0; r < t->rowCount(); ++r) {
            codes << t->item(r, 0)->text();
            remarks << t->item(r, 1)->text();
        }
        // Clears the current cell so that the first OK comes with no row chosen; the dialog's
        // result then shows whether it was accepted. The same dialog is used again for the second
        // OK, with tp_b selected.
        t->setCurrentCell(-1, -1);
        D.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        stayedOpen = D.result() != QDialog::Accepted;
        t->selectRow(int(codes.indexOf(QStringLiteral("tp_b"))));
        D.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        return D.result() == QDialog::Accepted;
    };
    QString text;
    w.ShowEditor = [&](TfrmDocTemplateEditorW &E) {
        E.show();
        QTextCursor cur = E.mmEditor->textCursor();
        const QString body = E.mmEditor->toPlainText();
        // In "Счёт <old>" the brackets are at 5 and 9, so the selection runs from 5 to 10 and
        // takes in both of them. Leaving one out would double it, as the inserted text brings its
        // own pair.
        cur.setPosition(int(body.indexOf(u'<')));
        cur.setPosition(int(body.indexOf(u'>')) + 1, QTextCursor::KeepAnchor);
        E.mmEditor->setTextCursor(cur);
        for (QAction *a : E.mnEditor->actions())
            if (a->text() == u"Вставить параметр...")
                a->trigger();
        text = E.mmEditor->toPlainText();
        // Drops the modified mark before closing, so the editor does not treat the inserted
        // parameter as an unsaved change.
        E.FModified = false;
        E.close();
    };
    w.btnEditDoc->click();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Параметр шаблона"), QStringLiteral("Описание")}));
    // Other templates' codes and those of a print code are not offered.
    const QStringList own = codes.filter(QStringLiteral("tp_"));
    // The filter leaves out the demo's own codes, so only the four rows of the fixture matter
    // here.
    EXPECT_EQ(own, (QStringList{QStringLiteral("tp_a"), QStringLiteral("tp_b")}));
    // Codes and remarks were filled row by row together, so an index in one fits the other.
    EXPECT_EQ(remarks.at(codes.indexOf(QStringLiteral("tp_a"))), QStringLiteral("Первый"));
    EXPECT_TRUE(stayedOpen) << "OK without a row";
    EXPECT_EQ(text, QStringLiteral("Счёт <tp_b>"));
}
