// Classifier links of an entity over the test database: saved, reloaded and required, and the
// extra columns of groups and parameters.
#include "params_editor_fixture.h"

// Drives the classifier editor of one client against a real database: ticks set in the tree frame
// reach client_classifiers through Save, and Links() reads the stored ids back. An editor has to
// pass Init before its frame is asked for or changed. Save takes true where the test opens no
// transaction and false where the test starts and commits one around it. The later tests compare
// the column choices that the helpers build for the clients list, and take a picture of the tree.
TEST_F(ClassifierLinksDb, LinksSavedReloadedAndRequiredRefused)
{
    QWidget host;
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(TClassifierLinksEditor::IsInitialized(editor.get()));
    ASSERT_TRUE(editor->Init());
    TframeClassifiers *f = editor->Frame();
    EXPECT_FALSE(f->IsClassifierVisible(9010)) << "excluded for clients";
    EXPECT_TRUE(f->IsClassifierVisible(9020));

    // The required single-choice group has no value yet.
    EXPECT_THROW(editor->Check(), EFieldRequired);
    // 9002 and 9003 are siblings in the single-choice group, so ticking 9003 unticks 9002 before
    // anything is saved. That is why 9002 is missing from the stored list below.
    f->CheckClassifier(9002);
    f->CheckClassifier(9003);
    EXPECT_FALSE(f->IsClassifierChecked(9002)) << "single choice: the sibling goes";
    f->CheckClassifier(9021);
    f->CheckClassifier(9022);
    EXPECT_TRUE(f->IsClassifierChecked(9021)) << "a free group keeps both";
    EXPECT_NO_THROW(editor->Check());
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9003,9021,9022");

    // Reloaded, the stored links are checked; unchecking one deletes its row.
    auto again = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(again->Init());
    EXPECT_TRUE(again->Frame()->IsClassifierChecked(9003));
    EXPECT_TRUE(again->Frame()->IsClassifierChecked(9022));
    // The second argument false unticks. The rows of 9003 and 9021 must survive this save, so it
    // has to remove one link and not clear the client's whole set.
    again->Frame()->CheckClassifier(9022, false);
    again->Save(client, true);
    EXPECT_EQ(Links(), "9003,9021");

    // Nil editors do nothing.
    TClassifierLinksEditor::Check(nullptr);
    TClassifierLinksEditor::Save(nullptr, client, true);
    EXPECT_FALSE(TClassifierLinksEditor::Init(nullptr));
}

TEST_F(ClassifierLinksDb, SavesFromOneFrameFollowTheStoredLinks)
{
    QWidget host;
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(editor->Init());
    TframeClassifiers *f = editor->Frame();
    TbuDBConnection *db = dm->DBConnection();
    // xmin is PostgreSQL's system column with the id of the transaction that wrote the row
    // version. Deleting and reinserting the same link would leave Links() equal but change xmin,
    // so this shows writes that the ids alone would hide. With no rows the coalesce gives an empty
    // string.
    auto xmin = [&] { return Q(pg.get(), "select coalesce(string_agg(xmin::text, ','), '') from client_classifiers where client_id = " + std::to_string(client)); };

    f->CheckClassifier(9021);
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9021");
    const std::string written = xmin();

    // Unchanged, a second save writes nothing: the link is not inserted again.
    EXPECT_NO_THROW(editor->Save(client, true));
    EXPECT_EQ(xmin(), written);

    // Removed and saved in the card's own transaction, as a card saves it.
    f->CheckClassifier(9021, false);
    // With false the save joins the transaction opened here, so the deletion becomes permanent
    // with this Commit.
    db->StartTransaction();
    editor->Save(client, false);
    db->Commit();
    EXPECT_EQ(Links(), "");
    EXPECT_NO_THROW(editor->Save(client, true));
    EXPECT_EQ(Links(), "");

    // Checked again, it is stored again.
    f->CheckClassifier(9021);
    // The same frame has seen 9021 stored and then deleted. If it still counted the link as
    // stored, this save would write nothing and the list would stay empty.
    editor->Save(client, true);
    EXPECT_EQ(Links(), "9021");
}

TEST_F(ClassifierLinksDb, ExtraColumnChoicesOfGroupsAndParameters)
{
    std::unique_ptr<TbuDataContainer> groups;
    TClassifiersHelper::ValidateChoices(clients, groups);
    QStringList names;
    for (TbuRecord r : *groups->Records()) {
        names << groups->FieldByName(u"name")->AsString(r);
        const qint64 id = groups->FieldByName(u"classifier_id")->AsInt64(r);
        // The name is __cf, the hash of the table and group id as eight zero-padded hex digits,
        // and 00. A hash of 0x1a2b would give __cf00001a2b00. Both sides are upper-cased, so the
        // case of the hex digits does not matter.
        const QString base = QStringLiteral("__cf%1").arg(HashFieldName(QStringLiteral("client_classifiers:%1").arg(id)), 8, 16,
                                                          QLatin1Char('0'));
        EXPECT_EQ(groups->FieldByName(u"child_field_name")->AsString(r).toUpper(), (base + QStringLiteral("00")).toUpper());
        EXPECT_EQ(groups->FieldByName(u"child_field_ref_name")->AsString(r),
                  QStringLiteral("bvx_fmt.client_classifier(%1, %2)").arg(clients->FieldByName(u"client_id")->SQLName()).arg(id))
            << "the server function of client classifiers";
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Отметки"), QStringLiteral("Сегмент")}))
        << "groups only, and not the one excluded for clients";

    std::unique_ptr<TbuDataContainer> params;
    TCustomParamsHelper::ValidateChoices(clients, params);
    // Without this flag an empty container would pass, because the loop's checks would not run at
    // all.
    bool num = false;
    for (TbuRecord r : *params->Records()) {
        const QString code = params->FieldByName(u"param_code")->AsString(r);
        EXPECT_NE(code, QStringLiteral("T_HIDDEN"));
        if (code == QLatin1String("T_NUM")) {
            num = true;
            EXPECT_TRUE(params->FieldByName(u"child_field_name")->AsString(r).startsWith(QLatin1String("__cp")));
        }
    }
    EXPECT_TRUE(num);
}

TEST_F(ClassifierLinksDb, ClassifierTreeFrameShot)
{
    QWidget host;
    host.resize(320, 260);
    auto editor = TClassifierLinksEditor::CreateFrameForClient(nullptr, &host, client);
    ASSERT_TRUE(editor->Init());
    editor->Frame()->CheckClassifier(9002);
    host.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&host, QStringLiteral("classifier_links"));
}
