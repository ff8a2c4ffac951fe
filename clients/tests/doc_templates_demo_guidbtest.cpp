// Document templates over the demo database, as the demo operator: groups and templates kept,
// bodies loaded from and saved to files byte for byte in any code page, edited as their text
// and saved back in their own code page and line ends, an empty text stored as an empty body,
// and the parameter codes put at the selection. Shot.
#include "data_module.h"

#include "billpacks/doc_templates_window.h"
#include "clientcard/client_templates.h"
#include "clientcard/client_templates_editor.h"
#include "parameters/entity_params.h"

#include "base/global_config.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/permissions.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "operator_dm.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeWidget>

namespace {

using OperatorDM = bvxtest::TOperatorDM<TDM>;

// Each test gets its own data module over the same database. Nothing is deleted afterwards: SetUp
// clears what an earlier test left, so a test may rely on template 9501 and groups 9501 and 9502
// but has to set the body it needs.
class DocTemplates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        su = bvxtest::connectTestDb();
        // Runs before the data module connects, so the windows start from one known template
        // without a report link or stored parameters. The body of 9501 is left as it is.
        Sql("delete from doc_templates where doc_template_id <> 9501; delete from doc_templ_params; update doc_templates set report_id = null where doc_template_id = 9501; delete from doc_template_groups where "
            "doc_template_group_id not in (9501, 9502)");
        dm = std::make_unique<OperatorDM>();
        // DM is a plain pointer to the object that dm owns, set before the calls below so that
        // code reaching the module through the global finds this one.
        DM = dm.get();
        // The order matters: configuration first, then the connection object and the dictionary,
        // then the connection itself, and AfterConnect once there is a session.
        dm->InitConfig();
        dm->CreateConnection();
        dm->LoadDictionary();
        ASSERT_TRUE(dm->ConnectToDatabase());
        dm->AfterConnect();
        TbvxGlobalParams::Reset();
        TbvxFeatures::Reset();
        // Message boxes are recorded in Boxes::seen and answered with IDYES instead of waiting for
        // a user. The previous handler is kept for TearDown.
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        bvxtest::Boxes::answer = IDYES;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(oldHandler);
        // dm is null when SetUp stopped before creating it; GoogleTest runs TearDown even then.
        if (dm) {
            // A test that failed halfway may leave a transaction open, which is rolled back while
            // the connection still exists.
            if (dm->DBConnection() && dm->DBConnection()->InTransaction())
                dm->DBConnection()->Rollback();
            dm->FreeDictionary();
            dm->FreeConnection();
            dm.reset();
        }
        FreeGlobalConfig();
    }
    // Q and Sql go through su and not the data module's connection, so Q confirms that a window's
    // change was committed.
    std::string Q(const std::string &S) { return bvxtest::scalar(su.get(), S); }
    void Sql(const std::string &S) { bvxtest::exec(su.get(), S); }
    // Looks at any depth of the tree for the exact name. It returns null when there is no such
    // group and the first match when there are several.
    static QTreeWidgetItem *Group(TfrmDocTemplates &W, const QString &Name)
    {
        const auto found = W.tvGroups->findItems(Name, Qt::MatchRecursive | Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Declared before dm, so the directory is destroyed after the data module even if TearDown did
    // not release it.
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
    // Angle brackets are handled one by one: each one found at an end of the selection is kept, so
    // the unclosed "<bill_num" proposes bill_num and becomes "<client_name" without a closing
    // bracket. An empty selection has nothing to follow and gets both brackets.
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
    // 0xD1 opens a two-byte UTF-8 sequence, but 0xE5 is no continuation byte, so the sequence is
    // invalid.
    EXPECT_FALSE(TDocTemplatesData::IsUtf8Text(QByteArray("\xd1\xe5\xf2", 3)));
    // A zero byte is valid UTF-8, yet it makes the body count as no text.
    EXPECT_FALSE(TDocTemplatesData::IsUtf8Text(QByteArray("a\0b", 3)));
}

TEST_F(DocTemplates, GroupsAndTemplatesAreKeptAndAGroupCannotGoBelowItselfShot)
{
    TfrmDocTemplates w;
    w.show();
    ASSERT_NE(Group(w, QStringLiteral("Счета")), nullptr);
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    // An assertion and not an expectation, because the next line reads the cell of the first row.
    ASSERT_EQ(w.vstTemplates->rowCount(), 1);
    EXPECT_EQ(w.vstTemplates->item(0, 0)->text(), QStringLiteral("Счёт TeX (старый)"));

    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Корпоративные клиенты")));
    EXPECT_EQ(w.vstTemplates->rowCount(), 0);
    EXPECT_FALSE(w.btnEditDoc->isEnabled());
    // ShowTemplate stands in for the modal dialog: it fills the fields and returns true for OK.
    // The extension is typed with its dot to show that it is stored without one, as "rtf".
    w.ShowTemplate = [](TfrmDocTemplate &D) {
        D.edName->setText(QStringLiteral("Акт сверки"));
        D.edExt->setText(QStringLiteral(".rtf"));
        return true;
    };
    w.btnNew->click();
    ASSERT_EQ(w.vstTemplates->rowCount(), 1);
    // The new template lands in group 9502, the one selected in the tree when the button was
    // clicked.
    EXPECT_EQ(Q("select name || ' ' || ext || ' ' || doc_template_group_id from doc_templates where name = 'Акт сверки'"),
              "Акт сверки rtf 9502");
    QApplication::processEvents();
    bvxtest::SaveShot(&w, QStringLiteral("billpacks_doc_templates"));

    // "Счета" may not move under its own child.
    bvxtest::Boxes::seen.clear();
    // The arguments are the group, its new parent and its name. Group 9502 lies below 9501, so the
    // move would close a loop and cut both off from the root.
    EXPECT_THROW(TDocTemplatesData::SaveGroup(dm->DBConnection(), {9501, 9502, QStringLiteral("Счета")}), Exception);
    EXPECT_EQ(Q("select coalesce(parent_id, 0) from doc_template_groups where doc_template_group_id = 9501"), "0");
}

TEST_F(DocTemplates, BodiesTravelByteForByteInAnyCodePage)
{
    TfrmDocTemplates w;
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    // Selecting the group also makes its first template current, and the load and save buttons
    // below work on that one.
    ASSERT_EQ(w.CurrentTemplateID(), 9501);
    const QString in = home.filePath(QStringLiteral("in.tex")), out = home.filePath(QStringLiteral("out.tex"));
    QString proposed, filter;
    // The hook replaces the file dialog and keeps the filter and the file name it was offered,
    // which are checked after the loop.
    w.OpenFileName = [&](const QString &, const QString &F, const QString &P) {
        filter = F;
        proposed = P;
        return in;
    };
    w.SaveFileName = [&](const QString &, const QString &, const QString &) { return out; };
    // UTF-8, the ANSI code page (CP1251: "Счёт"), UTF-16 with its mark, and bytes that are no text.
    const QByteArray bodies[] = {QStringLiteral("\\documentclass{article}\r\nСчёт № <bill_num>\n\tконец\n").toUtf8(),
                                 QByteArray("\xd1\xf7\xb8\xf2 <bill_num>\r\n"),
                                 QByteArray("\xff\xfe\x21\x04\x0a\x00", 6), QByteArray("a\0\x98" "b", 4)};
    // The last literal is split before "b" because a hex escape takes every hex digit that
    // follows, and \x98b would be a single escape.
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toHex().toStdString());
        {
            // The file lives in a block of its own: its destructor flushes and closes it before
            // the load button reads it.
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(body);
        }
        bvxtest::Boxes::seen.clear();
        w.btnLoad->click();
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_EQ(TDocTemplatesData::Body(dm->DBConnection(), 9501), body);
        // length of a bytea counts bytes, so a body cut at its zero byte would show here: the last
        // one must give 4.
        EXPECT_EQ(Q("select length(body) from doc_templates where doc_template_id = 9501"), std::to_string(body.size()));
        // Removed first, so that a save that writes nothing cannot pass on the file of the
        // previous body.
        QFile::remove(out);
        w.btnSave->click();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), body);
    }
    // The proposed name is the template's name with its stored extension added.
    EXPECT_EQ(proposed, QStringLiteral("Счёт TeX (старый).tex"));
    EXPECT_EQ(filter, QStringLiteral("Файлы TEX (*.tex);;Все файлы (*.*)"));
}

// The editor shows a body as its text whatever its code page, and saving writes it back in the
// same code page, mark and line ends; a letter the code page lacks refuses the save, and bytes
// that are no text do not open.
TEST_F(DocTemplates, ABodyIsEditedInItsOwnCodePage)
{
    TfrmDocTemplates w;
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    ASSERT_EQ(w.CurrentTemplateID(), 9501);
    const struct
    {
        const char *Name;
        QByteArray Stored;
        // Shown is the text before typing, with bare line feeds even where the body holds CR LF.
        // Typed is then appended at the end.
        QString Shown, Typed;
        QByteArray Saved; // worked out by hand
        QString Encoding;
    } cases[] = {
        {"CP1251 with CR LF", QByteArray("\xd1\xf7\xb8\xf2 <n>\r\n"), QStringLiteral("Счёт <n>\n"), QStringLiteral("ёж"),
         QByteArray("\xd1\xf7\xb8\xf2 <n>\r\n\xb8\xe6"), QStringLiteral("Кодировка: Windows-1251, строки CR LF")},
        {"UTF-16LE with its mark", QByteArray("\xff\xfe\x16\x04\x0a\x00", 6), QStringLiteral("Ж\n"), QStringLiteral("ё"),
         QByteArray("\xff\xfe\x16\x04\x0a\x00\x51\x04", 8), QStringLiteral("Кодировка: UTF-16LE")},
        {"UTF-8 with its mark", QByteArray("\xef\xbb\xbf" "A\n"), QStringLiteral("A\n"), QStringLiteral("я"),
         QByteArray("\xef\xbb\xbf" "A\n\xd1\x8f"), QStringLiteral("Кодировка: UTF-8 (BOM)")},
        {"UTF-8", QByteArray("A\n"), QStringLiteral("A\n"), QStringLiteral("中"), QByteArray("A\n\xe4\xb8\xad"),
         QStringLiteral("Кодировка: UTF-8")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Stored directly, past the editor, so that the bytes the editor has to recognise are
        // exactly those of the case.
        TDocTemplatesData::SetBody(dm->DBConnection(), 9501, c.Stored);
        QString shown, encoding;
        // Runs in place of the modal editor. What it shows is read before anything is typed, and
        // the save is triggered before closing, so the close finds no unsaved change.
        w.ShowEditor = [&](TfrmDocTemplateEditorW &E) {
            E.show();
            shown = E.mmEditor->toPlainText();
            encoding = E.findChild<QLabel *>(QStringLiteral("lblEncoding"))->text();
            if (c.Encoding.contains(QStringLiteral("1251"))) {
                E.resize(640, 300);
                QApplication::processEvents();
                bvxtest::SaveShot(&E, QStringLiteral("doc_template_body_cp1251"));
            }
            // Typing at the end leaves the original bytes as a prefix of the result. In the first
            // case D1 F7 B8 F2 ... 0D 0A stays and B8 E6, the CP1251 codes of the two typed
            // letters, follows.
            QTextCursor cur = E.mmEditor->textCursor();
            cur.movePosition(QTextCursor::End);
            E.mmEditor->setTextCursor(cur);
            E.mmEditor->insertPlainText(c.Typed);
            E.acSave->trigger();
            E.close();
        };
        bvxtest::Boxes::seen.clear();
        w.btnEditDoc->click();
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(encoding, c.Encoding);
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
        // Compared as hex so that a failure shows the differing bytes instead of unprintable text.
        EXPECT_EQ(TDocTemplatesData::Body(dm->DBConnection(), 9501).toHex(), c.Saved.toHex());
    }

    // "中" has no place in CP1251: the save is refused, the body and the editor keep their texts.
    const QByteArray cp1251("\xd1\xf7\xb8\xf2");
    TDocTemplatesData::SetBody(dm->DBConnection(), 9501, cp1251);
    bool stayed = false;
    w.ShowEditor = [&](TfrmDocTemplateEditorW &E) {
        E.show();
        E.mmEditor->insertPlainText(QStringLiteral("中"));
        E.acSave->trigger();
        // FModified still set means the refused save did not count as done. It is then cleared by
        // hand, so that closing adds no question of its own to the single box counted below.
        stayed = E.FModified;
        E.FModified = false;
        E.close();
    };
    bvxtest::Boxes::seen.clear();
    w.btnEditDoc->click();
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("Windows-1251")));
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("中")));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(TDocTemplatesData::Body(dm->DBConnection(), 9501), cp1251);

    // A body that is no text is kept, not opened.
    TDocTemplatesData::SetBody(dm->DBConnection(), 9501, QByteArray("a\0b", 3));
    // opened stays false unless the editor hook is reached, so the message has to come before any
    // editor is shown.
    bool opened = false;
    w.ShowEditor = [&](TfrmDocTemplateEditorW &) { opened = true; };
    bvxtest::Boxes::seen.clear();
    w.btnEditDoc->click();
    EXPECT_FALSE(opened);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("не является текстом")));
    EXPECT_EQ(TDocTemplatesData::Body(dm->DBConnection(), 9501), QByteArray("a\0b", 3));
}

TEST_F(DocTemplates, TheEditorSavesItsTextAndPutsCodesAtTheSelection)
{
    Sql("update doc_templates set body = convert_to('Счёт № <bill_num> от bill_date', 'UTF8') where doc_template_id = 9501");
    TfrmDocTemplates w;
    w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
    QString shownCaption;
    QStringList proposed;
    // Code arrives as the name taken from the selection and leaves as the user's choice, so
    // proposed collects what each of the three insertions offered.
    w.PickParam = [&](qint64 Id, QString &Code) {
        EXPECT_EQ(Id, 9501);
        proposed << Code;
        Code = QStringLiteral("client_name");
        return true;
    };
    // The menu entry is found by its caption. If it were not there, nothing would be inserted and
    // the list of proposals would come out short.
    const auto insert = [](TfrmDocTemplateEditorW &E) {
        for (QAction *a : E.mnEditor->actions())
            if (a->text() == u"Вставить параметр...")
                a->trigger();
    };
    w.ShowEditor = [&](TfrmDocTemplateEditorW &E) {
        shownCaption = E.windowTitle();
        E.show();
        QPlainTextEdit *ed = E.mmEditor;
        QTextCursor c = ed->textCursor();
        const QString text = ed->toPlainText();
        // The selection takes in both brackets, hence the 1 added to the position of the closing
        // one.
        c.setPosition(int(text.indexOf(u'<')));
        c.setPosition(int(text.indexOf(u'>')) + 1, QTextCursor::KeepAnchor);
        ed->setTextCursor(c);
        insert(E);
        // The first insertion changed the length of the text, so the cursor and the positions are
        // taken anew. The bare word bill_date runs to the end and is replaced by a bare code.
        c = ed->textCursor();
        c.setPosition(int(ed->toPlainText().indexOf(QStringLiteral("bill_date"))));
        c.setPosition(int(ed->toPlainText().size()), QTextCursor::KeepAnchor);
        ed->setTextCursor(c);
        insert(E);
        // Moving without KeepAnchor drops the selection, so the third insertion proposes an empty
        // name and puts the code in brackets.
        c.movePosition(QTextCursor::End);
        ed->setTextCursor(c);
        insert(E);
        E.acSave->trigger();
        E.close();
    };
    w.btnEditDoc->click();
    EXPECT_EQ(shownCaption, QStringLiteral("Редактирование шаблона: Счёт TeX (старый)"));
    EXPECT_EQ(proposed, (QStringList{QStringLiteral("bill_num"), QStringLiteral("bill_date"), QString()}));
    EXPECT_EQ(Q("select convert_from(body, 'UTF8') from doc_templates where doc_template_id = 9501"),
              "Счёт № <client_name> от client_name<client_name>");
    // An empty text is an empty body.
    w.ShowEditor = [](TfrmDocTemplateEditorW &E) {
        E.show();
        E.mmEditor->clear();
        E.acSave->trigger();
        E.close();
    };
    w.btnEditDoc->click();
    // coalesce tells a null body, shown as 'null', from an empty one, whose length is 0.
    EXPECT_EQ(Q("select coalesce(length(body)::text, 'null') from doc_templates where doc_template_id = 9501"), "0");
}

// Without the edit right on the templates their bodies, properties and parameters cannot be
// changed; the body can still be saved to a file.
TEST_F(DocTemplates, WithoutTheEditRightABodyIsOnlySavedToAFile)
{
    // The demo's groups hold the right: it is taken from them for the test.
    const auto editRight = [this](const char *APermission) {
        // Changes the edit permission in the database itself, then resets the permissions so that
        // the next check does not use the values read before.
        Sql(std::string("update app_sec set permission = ") + APermission +
            " where verb = 'E' and obj_id in (select obj_id from app_sec_objects where obj_code = 'doc_templates')");
        TbvxPermissions::Reset();
    };
    // Taken away before the window is built, since the window's buttons are checked straight after
    // a group is selected.
    editRight("0");
    {
        TfrmDocTemplates w;
        w.tvGroups->setCurrentItem(Group(w, QStringLiteral("Счета")));
        ASSERT_EQ(w.CurrentTemplateID(), 9501);
        for (QPushButton *b : {w.btnEdit, w.btnEditDoc, w.btnParams, w.btnLoad, w.btnEditGroup})
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
        // Saving to a file reads the body and changes nothing. Creating and deleting stay enabled
        // too, so they do not hang on the edit right.
        for (QPushButton *b : {w.btnSave, w.btnNew, w.btnDelete, w.btnNewGroup})
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    }
    // SetUp does not touch app_sec, so the right has to be given back here for the tests that
    // follow.
    editRight("1");
}

TEST_F(DocTemplates, ATemplateLinksToAReportTemplateAndKeepsItsAdditionalParameters)
{
    const std::string report = Q("select min(report_id) from reports");
    const std::string reportName = Q("select name from reports where report_id = " + report);
    // The accessor returns a reference to a hook shared by the whole process, so the old value is
    // put back at the end of the test.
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
        // The parameters button opens the dialog on its parameters page, while the edit button
        // further down opens the same dialog on page 0.
        EXPECT_EQ(D.pcMain->currentWidget(), D.tsParams);
        D.btnLink->click();
        EXPECT_EQ(D.edReport->text().toStdString(), reportName);
        EXPECT_TRUE(D.EntityParams()->SetParamValue(QStringLiteral("TPL_SIGN_CITY"), QStringLiteral("Москва")));
        D.accept();
        // accept() may be refused by the dialog, so the hook reports success from the result and
        // not unconditionally.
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
        // The name comes from the stored link this time, as nothing has been chosen in this
        // dialog.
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
