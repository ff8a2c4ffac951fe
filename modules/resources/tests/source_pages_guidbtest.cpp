// The source card's pages over the demo data: parameters, classifiers and history saved in the
// card's one transaction, its pool links and access-list templates, and the IP pools window with
// its editor and picker; each change checked from a second connection.
#include "resources/source_card_form.h"

#include "client_search_fixture.h"
#include "resources/ip_pool_names.h"
#include "message_boxes.h"
#include "next_modal.h"
#include "shots.h"

#include "parameters/change_info.h"
#include "parameters/classifiers.h"
#include "parameters/custom_params.h"
#include "parameters/entity_params.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using bvxtest::OnNextModal;

// Two connections run through these tests: the forms work on Db(), while pg prepares data and
// reads results. What pg sees of a form's work has therefore been committed, and a change still
// inside the form's transaction would not pass the checks.
class SourcePages : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Each test edits the same demo sources and classifiers: it begins from the template.
        bvxtest::renewTestDatabase();
        // The database is renewed first and pg connects last, so both the base fixture and the
        // second connection work on the fresh copy.
        DemoDatabaseTest::SetUp();
        pg = bvxtest::connectTestDb();
    }
    TbuDBConnection *Db() { return dm->DBConnection(); }
    // Returns the first value of the query as text, which is why counts and ids are compared with
    // strings.
    std::string Committed(const std::string &ASql) { return bvxtest::scalar(pg.get(), ASql); }
    void Sql(const std::string &ASql) { bvxtest::exec(pg.get(), ASql); }
    // False both for a page that does not exist and for one whose tab is hidden. findChild
    // searches all descendants, so indexOf then tells whether the widget found is really a page of
    // this control.
    static bool HasPage(TfrmSource &F, const char *AName)
    {
        QWidget *page = F.PageControl->findChild<QWidget *>(QString::fromLatin1(AName));
        const int i = page ? F.PageControl->indexOf(page) : -1;
        return i >= 0 && F.PageControl->isTabVisible(i);
    }
    // The iterator goes depth first, a parent before its children, so the list shows the order of
    // the tree: a network is followed by the networks inside it. Collapsed branches are included.
    static QStringList Texts(QTreeWidget *ATree, int AColumn)
    {
        QStringList texts;
        for (QTreeWidgetItemIterator it(ATree); *it; ++it)
            texts << (*it)->text(AColumn);
        return texts;
    }
    decltype(bvxtest::connectTestDb()) pg;
};

TEST_F(SourcePages, ParametersClassifiersAndTheSourceAreSavedTogetherAndCancelKeepsThem)
{
    // One root classifier with two children. The cancelled card checks 36793 and the saved card
    // 36792, so a leak from the first into the second would show in the stored ids.
    Sql("insert into classifiers (classifier_id, name, disjoint_childs, required) values (36791, 'Назначение', 1, 0);"
        "insert into classifiers (classifier_id, parent_classifier_id, name) values (36792, 36791, 'Доступ'), (36793, 36791, 'Ядро')");
    {
        // The first card lives in its own block and is gone before the second one opens on the
        // same connection.
        TfrmSource f;
        f.Setup(Db(), 202);
        ASSERT_NE(f.EntityParams(), nullptr);
        ASSERT_TRUE(TClassifierLinksEditor::IsInitialized(f.Classifier()));
        EXPECT_TRUE(HasPage(f, "tsEntityParams"));
        EXPECT_TRUE(HasPage(f, "tsClassifiers"));
        EXPECT_TRUE(HasPage(f, "tsHistory"));
        EXPECT_TRUE(HasPage(f, "tsParamsHistory"));
        QString before, now;
        // Unchanged: the stored value on both sides.
        EXPECT_FALSE(TEntityParamsEditor::GetParamValue(f.EntityParams(), QStringLiteral("SRC_LOCATION"), before, now));
        // False means "not changed", not "not found": both values are filled in all the same.
        EXPECT_EQ(before, QStringLiteral("Узел связи, ул. Северная, 1"));
        EXPECT_EQ(now, QStringLiteral("Узел связи, ул. Северная, 1"));

        // Cancel writes nothing of what the pages hold.
        f.edName->setText(QStringLiteral("BRAS Север (отменено)"));
        ASSERT_TRUE(TEntityParamsEditor::SetParamValue(f.EntityParams(), QStringLiteral("SRC_SNMP_COMMUNITY"), QStringLiteral("x")));
        // By now the card holds a pending change of each kind, a source field, a parameter and a
        // classifier, so that reject has to drop all three.
        f.Classifier()->Frame()->CheckClassifier(36793);
        f.reject();
    }
    EXPECT_EQ(Committed("select name from sources where source_id = 202"), "BRAS Север");
    EXPECT_EQ(Committed("select count(*) from source_params where source_id = 202 and param_code = 'SRC_SNMP_COMMUNITY'"), "0");
    EXPECT_EQ(Committed("select count(*) from source_classifiers where source_id = 202"), "0");

    TfrmSource f;
    f.Setup(Db(), 202);
    f.show();
    f.edName->setText(QStringLiteral("BRAS Север-2"));
    ASSERT_TRUE(TEntityParamsEditor::SetParamValue(f.EntityParams(), QStringLiteral("SRC_SNMP_COMMUNITY"), QStringLiteral("north-ro")));
    f.Classifier()->Frame()->CheckClassifier(36792);
    // accept is called directly, without exec, so the outcome is read from result(). The one call
    // has to write the sources row, the parameter and the classifier link, and to end the
    // transaction it opened.
    f.accept();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Committed("select name from sources where source_id = 202"), "BRAS Север-2");
    EXPECT_EQ(Committed("select value from source_params where source_id = 202 and param_code = 'SRC_SNMP_COMMUNITY'"), "north-ro");
    // string_agg lists whatever links there are, so the comparison also shows that the cancelled
    // 36793 was not stored.
    EXPECT_EQ(Committed("select string_agg(classifier_id::text, ',') from source_classifiers where source_id = 202"), "36792");
    // The history page reads what the save logged.
    EXPECT_EQ(Committed("select new_value from lg_history where table_field_name = 'SOURCES.NAME' and pk_ids = '202'"
                        " order by lg_history_id desc limit 1"),
              "BRAS Север-2");
    // The key of a parameter's history row joins source id and parameter code with a bar. A count
    // of one also shows that the cancelled value "x" left no trace in the log.
    EXPECT_EQ(Committed("select count(*) from lg_history where table_field_name = 'SOURCE_PARAMS.VALUE'"
                        " and pk_ids = '202|SRC_SNMP_COMMUNITY'"),
              "1");
}

TEST_F(SourcePages, AFailingParameterWriteLeavesNothingAndKeepsTheDialogOpen)
{
    // Makes the database itself refuse the parameter, at a point the form cannot foresee.
    // PostgreSQL checks the existing rows when the constraint is added, so the refused word must
    // be one that no stored parameter has.
    Sql("alter table source_params add constraint source_params_test_refusal check (value <> 'сбой')");
    // Taken as a baseline because the demo data may already have history for this source; only
    // growth would be wrong.
    const std::string logged = Committed("select count(*) from lg_history where pk_ids = '202'");
    TfrmSource f;
    f.Setup(Db(), 202);
    f.show();
    f.edName->setText(QStringLiteral("BRAS Север-3"));
    // A second changed field of the sources row. If the row were written without the parameter,
    // the check below would read 45 instead of the stored 30.
    f.edMinPeriodAlert->setValue(45);
    ASSERT_TRUE(TEntityParamsEditor::SetParamValue(f.EntityParams(), QStringLiteral("SRC_SNMP_COMMUNITY"), QStringLiteral("сбой")));
    {
        // The guard answers the message boxes in this block with OK and records them in
        // Boxes::seen, so no box waits for a user. The constraint's name in the text shows that
        // the database's own error reaches the user.
        bvxtest::SinkGuard sink(IDOK);
        f.accept();
        EXPECT_TRUE(f.isVisible());
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("source_params_test_refusal")))
            << bvxtest::Boxes::seen[0].Text.toStdString();
    }
    // The dialog is still open, but its transaction must be over: otherwise the source would stay
    // locked while the user corrects the value, and the next save would start inside a failed
    // transaction.
    EXPECT_FALSE(Db()->InTransaction());
    EXPECT_EQ(Committed("select name || '/' || min_period_alert from sources where source_id = 202"), "BRAS Север/30");
    EXPECT_EQ(Committed("select count(*) from source_params where source_id = 202 and param_code = 'SRC_SNMP_COMMUNITY'"), "0");
    EXPECT_EQ(Committed("select count(*) from lg_history where pk_ids = '202'"), logged);
    // What the user typed is still there.
    EXPECT_EQ(f.edName->text(), QStringLiteral("BRAS Север-3"));
    Sql("alter table source_params drop constraint source_params_test_refusal");
}

TEST_F(SourcePages, PoolsPageOffersOnlyUnlinkedPoolsAndUnlinksAfterTheQuestion)
{
    TfrmSource f;
    f.Setup(Db(), 202);
    ASSERT_TRUE(HasPage(f, "tsIPPoolNames"));
    // The /24 follows the /16 that contains it, and the unrelated network comes after both.
    EXPECT_EQ(Texts(f.tvIPPools, 0), (QStringList{QStringLiteral("10.20.0.0/16"), QStringLiteral("10.20.1.0/24"),
                                                  QStringLiteral("192.168.10.0/24")}));
    QList<qint64> offered;
    // AddPool leaves the choice to a callback and hands it a predicate telling which pools may be
    // offered. The callback here tries five ids, notes the accepted ones and returns 36703 as the
    // user's choice.
    f.AddPool([&](const std::function<bool(qint64)> &AOffered) {
        for (qint64 id : {36701, 36702, 36703, 36704, 36705})
            if (AOffered(id))
                offered << id;
        return qint64(36703);
    });
    // 36701, 36702 and 36704 are linked to the source already, so two of the five remain.
    EXPECT_EQ(offered, (QList<qint64>{36703, 36705}));
    EXPECT_EQ(Committed("select string_agg(ip_pool_name_id::text, ',' order by ip_pool_name_id) from sources_ip_pool_names"
                        " where source_id = 202"),
              "36701,36702,36703,36704");
    // The new link sits in the tree under its network and is the current one.
    ASSERT_EQ(f.CurrentPoolId(), 36703);
    EXPECT_EQ(f.tvIPPools->currentItem()->parent()->text(0), QStringLiteral("10.20.0.0/16"));

    {
        // No leaves all four links in place: the three from the demo data and the one just added.
        bvxtest::SinkGuard sink(IDNO);
        f.DeletePool();
    }
    EXPECT_EQ(Committed("select count(*) from sources_ip_pool_names where source_id = 202"), "4");
    {
        // The pool added above is still the current one, so this second call asks about the same
        // link and now removes it. The count of one covers this question alone, not the one
        // answered No.
        bvxtest::SinkGuard sink(IDYES);
        f.DeletePool();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Вы действительно хотите удалить запись?"));
    }
    EXPECT_EQ(Committed("select count(*) from sources_ip_pool_names where source_id = 202 and ip_pool_name_id = 36703"), "0");
    EXPECT_EQ(Texts(f.tvIPPools, 1).size(), 3);
}

TEST_F(SourcePages, TemplatesAreCreatedRenamedEditedAndGoThroughFiles)
{
    TfrmSource f;
    f.Setup(Db(), 202);
    ASSERT_TRUE(HasPage(f, "tsACLTemplates"));
    EXPECT_EQ(Texts(f.lvACLTemplates, 0), (QStringList{QStringLiteral("Базовый доступ"), QStringLiteral("Блокировка должника")}));
    f.NewTemplate(QStringLiteral("Гостевой"));
    // NewTemplate makes the new row the current one, and the calls below act on the current
    // template. The id is checked before use because each later query is built from it.
    const qint64 id = f.CurrentTemplateId();
    ASSERT_GT(id, 0);
    const std::string key = std::to_string(id);
    EXPECT_EQ(Committed("select source_id || '/' || name from acl_templates where acl_template_id = " + key), "202/Гостевой");
    f.RenameTemplate(QStringLiteral("Гостевой Wi-Fi"));
    EXPECT_EQ(Committed("select name from acl_templates where acl_template_id = " + key), "Гостевой Wi-Fi");

    // The text editor writes the current template's text on save; cancel writes nothing.
    OnNextModal<TfrmTemplateText>(true, [](TfrmTemplateText *T) {
        EXPECT_EQ(T->windowTitle(), QStringLiteral("Редактирование шаблона: Гостевой Wi-Fi"));
        EXPECT_TRUE(T->memText->toPlainText().isEmpty());
        T->memText->setPlainText(QStringLiteral("permit tcp any any eq www\ndeny ip any any"));
    });
    f.EditTemplateText();
    const std::string text = "permit tcp any any eq www\ndeny ip any any";
    EXPECT_EQ(Committed("select data from acl_templates where acl_template_id = " + key), text);
    // The cancelled editor holds "x", so a write on cancel would replace the text that the next
    // line compares.
    OnNextModal<TfrmTemplateText>(false, [](TfrmTemplateText *T) { T->memText->setPlainText(QStringLiteral("x")); });
    f.EditTemplateText();
    EXPECT_EQ(Committed("select data from acl_templates where acl_template_id = " + key), text);

    // To a file in UTF-16 with its mark and back; a file of the system's encoding reads too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("guest.acl"));
    f.SaveTemplateToFile(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The raw bytes are read because the byte order mark is what is tested here: FF FE is the mark
    // of little-endian UTF-16.
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Equal to the original text, so reading has removed the mark and kept the line break.
    EXPECT_EQ(ReadTemplateFile(path), QString::fromStdString(text));
    const QString plain = dir.filePath(QStringLiteral("plain.acl"));
    {
        QFile p(plain);
        ASSERT_TRUE(p.open(QIODevice::WriteOnly));
        // Written without a mark and with CR LF line ends. The Cyrillic word makes the encoding
        // matter, since ASCII alone would read the same in most encodings.
        p.write(QStringLiteral("deny ip host 10.0.0.1 any\r\n! гость\r\n").toLocal8Bit());
    }
    f.LoadTemplateFromFile(plain);
    // Line ends are stored as a single LF, so the two CR LF pairs of the file come back as two LF.
    EXPECT_EQ(Committed("select data from acl_templates where acl_template_id = " + key), "deny ip host 10.0.0.1 any\n! гость\n");

    // A template removed elsewhere: the editor says so and opens nothing.
    Sql("delete from acl_templates where acl_template_id = " + key);
    {
        bvxtest::SinkGuard sink(IDOK);
        // No modal handler is set here, since a message box is all that should appear.
        f.EditTemplateText();
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Запись больше не существует"));
    }
    // The list has dropped the vanished template too and shows the two demo ones again.
    EXPECT_EQ(f.lvACLTemplates->topLevelItemCount(), 2);
}

TEST_F(SourcePages, PoolsWindowCreatesEditsAndDeletesPoolsInItsTree)
{
    TframeIPPoolNames *w = ShowIPPoolNames(nullptr, Db());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ShowIPPoolNames(nullptr, Db()), w) << "one window";
    QTreeWidgetItem *north = w->ItemOf(36701);
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(north->childCount(), 2);

    // An editor without a name refuses and stays open; with one the pool is written and nests.
    OnNextModal<TfrmIPPoolName>(true, [](TfrmIPPoolName *E) {
        {
            // The guard has its own block inside the handler: it covers only the refused accept.
            // The handler itself then goes on to fill the fields, and the accept that follows it
            // finds a name.
            bvxtest::SinkGuard sink(IDOK);
            E->accept();
            EXPECT_TRUE(E->isVisible());
            ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
            EXPECT_EQ(bvxtest::Boxes::seen[0].Text, QStringLiteral("Укажите \"Название\""));
        }
        E->edName->setText(QStringLiteral("Дом 9"));
        E->edSubnetIp->setText(QStringLiteral("10.20.9.0"));
        E->edRouterIp->setText(QStringLiteral("10.20.9.1"));
        E->edMask->setText(QStringLiteral("255.255.255.0"));
        E->edQuarantine->setValue(7);
    });
    w->NewPool(false);
    const std::string id = Committed("select max(ip_pool_name_id) from ip_pool_names where ip_pool_name = 'Дом 9'");
    // The handler did not touch the active box, so the 1 at the end is the editor's default for a
    // new pool.
    EXPECT_EQ(Committed("select subnet_ip || '/' || mask || '/' || quarantine_period || '/' || is_active"
                        " from ip_pool_names where ip_pool_name_id = " + id),
              "10.20.9.0/255.255.255.0/7/1");
    // The new pool must become the current one: the copy, the edit and the deletion below all work
    // on the current pool without naming it.
    ASSERT_EQ(w->CurrentId(), std::stoll(id));
    EXPECT_EQ(w->tvPools->currentItem()->parent(), w->ItemOf(36701));

    // A copy starts from the current pool's values; Cancel writes nothing.
    OnNextModal<TfrmIPPoolName>(false, [](TfrmIPPoolName *E) { EXPECT_EQ(E->edMask->text(), QStringLiteral("255.255.255.0")); });
    w->NewPool(true);
    EXPECT_EQ(Committed("select count(*) from ip_pool_names where ip_pool_name = 'Дом 9'"), "1");

    // Only one box changes, and the editor is accepted straight after. The pool edited is the
    // original, since the cancelled copy did not move the current row.
    OnNextModal<TfrmIPPoolName>(true, [](TfrmIPPoolName *E) { E->chkIsActive->setChecked(false); });
    w->EditPool();
    EXPECT_EQ(Committed("select is_active from ip_pool_names where ip_pool_name_id = " + id), "0");

    {
        bvxtest::SinkGuard sink(IDYES);
        w->DeletePool();
    }
    EXPECT_EQ(Committed("select count(*) from ip_pool_names where ip_pool_name_id = " + id), "0");
    // ItemOf gives null for an id that is not in the tree, so the row has left the window as well
    // as the table.
    EXPECT_EQ(w->ItemOf(std::stoll(id)), nullptr);
    w->close();
}

TEST_F(SourcePages, PoolPickerReturnsTheChosenIdOfTheOfferedPools)
{
    // The predicate filters the tree before it is built, so 36701 is missing from it rather than
    // hidden.
    TfrmChooseIPPool f(nullptr, Db(), [](qint64 AId) { return AId != 36701; });
    EXPECT_EQ(f.Frame->ItemOf(36701), nullptr);
    // Without its network the pool of 10.20.1.0 stands at the top.
    ASSERT_NE(f.Frame->ItemOf(36702), nullptr);
    EXPECT_EQ(f.Frame->ItemOf(36702)->parent(), nullptr);
    // Accepting takes the current pool as the choice; ChosenId is read after accept for that
    // reason.
    f.Frame->SetCurrentId(36705);
    f.accept();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ChosenId(), 36705);
}

TEST_F(SourcePages, SourcePagesShot)
{
    // The data goes in before Setup, so that the card has classifiers to draw and takes the new
    // name.
    Sql("insert into classifiers (classifier_id, name, disjoint_childs, required) values (36791, 'Назначение', 1, 0);"
        "insert into classifiers (classifier_id, parent_classifier_id, name) values (36792, 36791, 'Доступ'), (36793, 36791, 'Ядро');"
        "update sources set name = 'BRAS Север (Москва)' where source_id = 202");
    TfrmSource f;
    f.Setup(Db(), 202);
    f.show();
    bvxtest::SaveShot(&f, QStringLiteral("source_card_main"));
    for (const char *page : {"tsClassifiers", "tsEntityParams", "tsHistory", "tsIPPoolNames", "tsACLTemplates"}) {
        f.PageControl->setCurrentWidget(f.PageControl->findChild<QWidget *>(QString::fromLatin1(page)));
        // Lets Qt handle the pending layout and paint events of the page just switched to before
        // the picture is taken.
        QApplication::processEvents();
        // mid(2) drops the "ts" prefix: "tsHistory" is saved as "source_card_history".
        bvxtest::SaveShot(&f, QStringLiteral("source_card_") + QString::fromLatin1(page).mid(2).toLower());
    }
    // This dialog is filled by hand, so its picture does not depend on a stored template.
    TfrmTemplateText t;
    t.setWindowTitle(QStringLiteral("Редактирование шаблона: Базовый доступ"));
    t.memText->setPlainText(QStringLiteral("permit udp any any eq domain\npermit tcp any any eq www\ndeny ip any any"));
    t.show();
    bvxtest::SaveShot(&t, QStringLiteral("acl_template_text"));
    TframeIPPoolNames *w = ShowIPPoolNames(nullptr, Db());
    bvxtest::SaveShot(w, QStringLiteral("ip_pool_names"));
    TfrmIPPoolName e;
    e.Setup(Db(), LoadIPPools(Db()).first());
    e.show();
    bvxtest::SaveShot(&e, QStringLiteral("ip_pool_name"));
    // The same filter as in the picker test, which puts a pool whose network is left out at the
    // top of the tree.
    TfrmChooseIPPool c(nullptr, Db(), [](qint64 AId) { return AId != 36701; });
    c.show();
    bvxtest::SaveShot(&c, QStringLiteral("ip_pool_choose"));
    w->close();
}

} // namespace
