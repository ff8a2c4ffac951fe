// The pages of parameters and classifiers in the generated record editor, over the test database.
#include "params_editor_fixture.h"

// ShowAutoEdit does not return until the editor is closed, so the test queues its clicks
// beforehand and checks the database after the call. The first OK has to be refused and the second
// one accepted.
TEST_F(ClassifierLinksDb, RecordEditorOkChecksThePagesAndSavesThemWithTheRecord)
{
    RegisterParametersClasses();
    // The hook is global and would stay set for the tests that follow. A destructor clears it on
    // every way out of the test, including a failed ASSERT.
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    int step = 0;
    // A zero timer fires once an event loop runs, here the one inside ShowAutoEdit. The lambda may
    // capture locals by reference because the test body is still waiting in that call.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmAutoEdit *>(w); form && form->isVisible()) {
                auto *params = form->findChild<TframeEntityParams *>();
                auto *tree = form->findChild<TframeClassifiers *>();
                ASSERT_TRUE(params && tree);
                // Missing required values keep the editor open and write nothing.
                form->btnOk->click();
                // The value tells three outcomes apart: 1 if the first OK left the editor open, -1
                // if it closed it, and 0 if no editor was ever reached.
                step = form->isVisible() ? 1 : -1;
                params->Editor()->SetParamValue(QStringLiteral("T_REQ"), QStringLiteral("ok"));
                tree->CheckClassifier(9002);
                form->btnOk->click();
                return;
            }
        ADD_FAILURE() << "no editor open";
    });
    const bool ok = ShowAutoEdit(nullptr, clients, nullptr, nullptr, sqoCommit);
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_EQ(Stored("T_REQ"), "ok");
    EXPECT_EQ(Links(), "9002");
}

TEST_F(ClassifierLinksDb, RecordEditorWithPagesShot)
{
    RegisterParametersClasses();
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    {
        // The inner block destroys the form before UserCancel ends the edit that the form's record
        // belongs to.
        TfrmAutoEdit form;
        form.Set_Container(clients);
        form._Record = clients->UserNewRecord();
        form.Prepare();
        form.show();
        form.PageControl->setCurrentWidget(form.tsEntityParams);
        QApplication::processEvents();
        bvxtest::SaveShot(&form, QStringLiteral("auto_edit_with_pages"));
    }
    clients->UserCancel();
}

TEST_F(ClassifierLinksDb, RecordEditorShowsThePagesWhereTheTableHasThem)
{
    RegisterParametersClasses();
    struct Reset
    {
        ~Reset() { AutoEditPagesHook = nullptr; }
    } reset;
    clients->UserEdit(record);
    {
        TfrmAutoEdit form;
        form.Set_Container(clients);
        form._Record = clients->UserNewRecord();
        form.Prepare();
        QStringList tabs;
        // count() includes hidden tabs too, so the visibility of each index has to be asked
        // separately.
        for (int i = 0; i < form.PageControl->count(); ++i)
            if (form.PageControl->isTabVisible(i))
                tabs << form.PageControl->widget(i)->objectName();
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsClassifiers"))) << tabs.join(u',').toStdString();
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsEntityParams")));
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsHistory")));
        EXPECT_TRUE(tabs.contains(QStringLiteral("tsParamsHistory")));
    }
    clients->UserCancel();

    TbuDataContainer *currencies = dm->Database()->GetContainer(QStringLiteral("currencies"));
    currencies->SQLCheckUp();
    // The second half is the counter-case: a table without parameters or classifiers, edited
    // through the same form class.
    TbuRecord cur = currencies->UserInsert();
    {
        TfrmAutoEdit form;
        form.Set_Container(currencies);
        form._Record = cur;
        form.Prepare();
        int visible = 0;
        for (int i = 0; i < form.PageControl->count(); ++i)
            visible += form.PageControl->isTabVisible(i) ? 1 : 0;
        EXPECT_EQ(visible, 1) << "only the main page";
    }
    currencies->UserCancel();
}
