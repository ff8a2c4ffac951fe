// The choice of a service template over the test database: the groups offered as parents or as
// the target, the checks of OK, the period taken from the template and given back, and the
// services a template adds to a group in the data module's transaction.
#include "srv_group_fixture.h"
#include "session/session.h"

#include "packages/srv_template_services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimer>
#include <QTreeWidget>

using namespace sgtest;

namespace {

// Drives the template choice through its real widgets and compares the outcome with the fixture's
// groups and the test database. Dialog builds and shows a window that a test sets up by hand; Ok
// then reopens it modally, presses OK and turns the outcome into a string, where empty means
// accepted. Two tests call the free functions, which open their own dialog and block. These queue
// a zero timer beforehand that finds the visible dialog among the top-level widgets and presses
// its buttons.
class SelectSrvTemplate : public SrvGroupsTest
{
protected:
    std::unique_ptr<TfrmSelectSrvTemplate> Dialog(qint64 Contract, qint64 OnlyServicesInto = 0)
    {
        auto d = std::make_unique<TfrmSelectSrvTemplate>();
        d->SetContractId(Contract);
        d->preLoad(groups);
        // Zero leaves the dialog in its group-creation mode; a positive id switches it to adding
        // services into that group.
        if (OnlyServicesInto > 0)
            d->SetCreateOnlyServices(OnlyServicesInto);
        d->show();
        QApplication::processEvents();
        return d;
    }
    // Closes with OK; the first message shown, empty when it closed.
    static QString Ok(TfrmSelectSrvTemplate &D)
    {
        Answers a({mrOk});
        // Queued before ShowModal blocks, so the click runs inside the modal event loop.
        QTimer::singleShot(0, &D, [&] {
            D.btnOk->click();
            // Still visible after the click means OK was refused. The second timer cancels the
            // dialog, otherwise ShowModal would never return and the test would hang.
            if (D.isVisible())
                QTimer::singleShot(0, &D, [&] { D.btnCancel->click(); });
        });
        // Dialog already showed the window modelessly; it is hidden first so that ShowModal opens
        // it afresh.
        D.hide();
        const int r = D.ShowModal();
        // A refusal without any message gives "cancelled", so it can't be mistaken for the empty
        // string of a success.
        return r == mrOk ? QString() : a.Shown().value(0, u"cancelled"_qs);
    }
};

TEST_F(SelectSrvTemplate, GroupCreationOffersTheContractsGroupsAndABlankTopLevel)
{
    auto d = Dialog(9301);
    QStringList offered;
    for (int i = 0; i < d->cbParentGroup->count(); ++i)
        offered << d->cbParentGroup->itemText(i);
    EXPECT_EQ(offered, (QStringList{QString(), u"Офис"_qs, u"Склад"_qs}));
    EXPECT_EQ(d->TntLabel3->text(), u"Родительская группа:"_qs);
    ASSERT_TRUE(d->SelectTemplate(9301));
    // Index 0 is the blank item here, which has to come back as group id 0.
    d->cbParentGroup->setCurrentIndex(0);
    EXPECT_EQ(Ok(*d), QString());
    EXPECT_EQ(d->ServiceGroupId(), 0) << "a top-level group";
    EXPECT_EQ(d->TemplID, 9301);
}

TEST_F(SelectSrvTemplate, AddingServicesPreselectsTheCallersGroupAmongAllLoaded)
{
    auto d = Dialog(0, 9303);
    EXPECT_EQ(d->TntLabel3->text(), u"Группа услуг:"_qs);
    EXPECT_EQ(d->cbParentGroup->currentText(), u"Филиал"_qs);
    EXPECT_EQ(d->cbParentGroup->findText(QString()), -1) << "no blank item";
    // With no blank item, index 0 is a real group, so the id expected below is that item's own
    // data.
    d->cbParentGroup->setCurrentIndex(0);
    ASSERT_TRUE(d->SelectTemplate(9301));
    EXPECT_EQ(Ok(*d), QString());
    EXPECT_EQ(d->ServiceGroupId(), d->cbParentGroup->itemData(0).toLongLong()) << "the first group of the list";
}

TEST_F(SelectSrvTemplate, OkChecksTheTemplateAndThePeriod)
{
    struct Case { const char *name; qint64 templ; QDate from, to; const char *error; };
    // A null error means that OK must close the dialog. An invalid end date means that the end
    // field is left as the dialog opened it.
    const Case cases[] = {
        {"a template with only a package", 9302, QDate(2026, 1, 1), QDate(), nullptr},
        {"an empty end date", 9301, QDate(2026, 1, 1), QDate(), nullptr},
        {"end before start", 9301, QDate(2026, 5, 1), QDate(2026, 4, 1), "Неверный диапазон дат"},
        {"a template without anything", 9303, QDate(2026, 1, 1), QDate(), "В шаблоне отсутствуют услуги!"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // A new dialog for each row keeps the dates and the choice of one case out of the next.
        auto d = Dialog(9301);
        ASSERT_TRUE(d->SelectTemplate(row.templ));
        d->edDate1->setDate(row.from);
        if (row.to.isValid())
            d->edDate2->setDate(row.to);
        EXPECT_EQ(Ok(*d), row.error ? QString::fromUtf8(row.error) : QString());
    }
    auto none = Dialog(9301);
    // Removes any preselected template, so that OK meets an empty choice.
    none->vstTree->setCurrentItem(nullptr);
    EXPECT_EQ(Ok(*none), u"Выберите шаблон"_qs);
}

TEST_F(SelectSrvTemplate, ThePeriodByTemplateRestoresTheTypedDatesWhenUnchecked)
{
    auto d = Dialog(9301);
    ASSERT_TRUE(d->SelectTemplate(9301));
    // The typed start, 15 February, gives way to the template's 1 March to 31 December on the
    // first click and must return on the second, together with the empty end.
    d->edDate1->setDate(QDate(2026, 2, 15));
    d->chbPeriodByTemplate->click();
    EXPECT_EQ(d->edDate1->date(), QDate(2026, 3, 1));
    EXPECT_EQ(d->edDate2->date(), QDate(2026, 12, 31));
    d->chbPeriodByTemplate->click();
    EXPECT_EQ(d->edDate1->date(), QDate(2026, 2, 15));
    EXPECT_EQ(DateEditValue(d->edDate2), 0) << "the end was empty";
}

TEST_F(SelectSrvTemplate, CancelLeavesTheRecordAsItWas)
{
    TSelectSrvTemplateParams p;
    p.ContractId = 9301;
    p.SrvGroups = groups;
    // A recognisable start value: after the cancel it must still be 46000, and TemplID must still
    // be 0.
    p.Date1 = 46000;
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmSelectSrvTemplate *>(w); d && d->isVisible())
                d->btnCancel->click();
    });
    EXPECT_FALSE(SelectServiceTemplate(nullptr, p));
    EXPECT_EQ(p.TemplID, 0);
    EXPECT_EQ(p.Date1, 46000);
}

TEST_F(SelectSrvTemplate, ATemplatesServicesAreAddedToTheGroupAsRealRows)
{
    // The template's lines name no plan: the services take the default currency.
    Param("currency_def_for_srv", "RUB");
    // Collects the messages shown during the call; the test expects none.
    Answers a({mrOk});
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmSelectSrvTemplate *>(w); d && d->isVisible()) {
                d->SelectTemplate(9301);
                // Set after the template is chosen; this is the start date that the query below
                // expects in both services.
                d->edDate1->setDate(QDate(2026, 4, 1));
                d->btnOk->click();
            }
    });
    EXPECT_TRUE(NewServicesByTemplate(nullptr, groups, 9302, 9303));
    EXPECT_TRUE(a.Shown().isEmpty()) << a.Shown().value(0).toStdString();
    // Put back before the remaining checks. The checks above are EXPECTs, which don't end the test
    // when they fail, so the parameter is reset in that case too.
    Param("currency_def_for_srv", "");
    // The cast drops the time of day and the ordering fixes the sequence, so two rows compare as
    // one stable string.
    EXPECT_EQ(Q("select string_agg(service_type_id || '@' || begin_dt::pg_catalog.date, ',' order by service_type_id) "
                "from services where service_group_id = 9303"),
              "9301@2026-04-01,9302@2026-04-01");
    // The call must not leave its transaction open on the shared connection.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(SelectSrvTemplate, TemplateChoiceShot)
{
    auto d = Dialog(9301);
    d->SelectTemplate(9301);
    // Lets the selection be painted before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(d.get(), u"srv_template_select"_qs);
}

} // namespace
