// The small service group dialogs over the test database: a subscription applied to a group
// (its required fields, the package links it leaves), and the names of a template's groups by
// service class.
#include "srv_group_fixture.h"

#include "contracts/srv_group_dialogs.h"
#include "packages/srv_template_services.h"

#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

using namespace sgtest;

namespace {

class SrvGroupDialogs : public SrvGroupsTest
{
};

TEST_F(SrvGroupDialogs, ASubscriptionNeedsItsTypeAndLinksItsPackageFromTheDate)
{
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
        "(9301, 9302, '2026-01-01', '2026-07-31 23:59:59'), (9301, 9302, '2026-08-01', null)");
    TfrmApplyAbonement dlg;
    dlg.Preload(9301);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.lblAbonementType->text(), u"Тип абонемента"_qs);
    EXPECT_EQ(dlg.cmbAbonementType->currentIndex(), -1) << "no choice at first";
    EXPECT_EQ(dlg.edDate->date(), QDate::currentDate()) << "the work date";
    // OK without a type: the required-field error, the dialog stays open.
    {
        Answers a({mrOk});
        QTimer::singleShot(0, &dlg, [&] {
            dlg.btnOk->click();
            EXPECT_TRUE(dlg.isVisible()) << "stays open";
            QTimer::singleShot(0, &dlg, [&] { dlg.btnCancel->click(); });
        });
        dlg.hide();
        EXPECT_EQ(dlg.ShowModal(), mrCancel);
        ASSERT_FALSE(a.Shown().isEmpty());
        EXPECT_TRUE(a.Shown().first().contains(u"Тип абонемента"_qs)) << a.Shown().first().toStdString();
    }
    EXPECT_EQ(Q("select count(*) from service_group_packages where service_group_id = 9301"), "2");
    dlg.cmbAbonementType->setCurrentIndex(dlg.cmbAbonementType->findText(u"Годовой"_qs));
    dlg.edDate->setDate(QDate(2026, 7, 1));
    QTimer::singleShot(0, &dlg, [&] { dlg.btnOk->click(); });
    dlg.hide();
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed";
    // The running link ends the day before, the later one goes, the type's package follows.
    EXPECT_EQ(Q("select string_agg(tariff_package_id || ':' || begin_dt::pg_catalog.date || '-' || coalesce(end_dt::pg_catalog.date::text, ''), ' ' "
                "order by begin_dt) from service_group_packages where service_group_id = 9301"),
              "9302:2026-01-01-2026-06-30 9301:2026-07-01-");
}

TEST_F(SrvGroupDialogs, GroupNamesComeOnePerClassAndKeepWhatWasChosenBefore)
{
    TfrmSetServiceGroupName::TNameList names;
    {
        TfrmSetServiceGroupName dlg;
        dlg.SetTemplHeaderID(9301);
        dlg.show();
        QApplication::processEvents();
        ASSERT_EQ(dlg.Edits().size(), 2) << "the template's lines have the classes T and I";
        EXPECT_EQ(dlg.Edits()[0]->text(), u"Телефония"_qs);
        EXPECT_EQ(dlg.Labels()[0]->text(), u"Имя группы услуг для класса \r\n\"Телефония\""_qs);
        dlg.Edits()[0]->setText(u"Городские номера"_qs);
        dlg.Edits()[1]->setText(u"   "_qs);
        emit dlg.Edits()[1]->editingFinished();
        EXPECT_EQ(dlg.Edits()[1]->text(), u"Интернет"_qs) << "a blank name takes the previous one back";
        dlg.Edits()[1]->setText(QString());
        QTimer::singleShot(0, &dlg, [&] { dlg.btnOk->click(); });
        dlg.hide();
        ASSERT_EQ(dlg.ShowModal(), mrOk);
        names = dlg.SrvGroupNameStringList();
    }
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], qMakePair(u"Городские номера"_qs, QChar(u'T')));
    EXPECT_EQ(names[1], qMakePair(u"Интернет"_qs, QChar(u'I'))) << "a cleared name keeps the previous one";
    TfrmSetServiceGroupName again;
    again.SetTemplHeaderID(9301);
    again.SrvGroupNameStringList() = names;
    again.show();
    QApplication::processEvents();
    ASSERT_EQ(again.Edits().size(), 2) << "no second row for a class named before";
    EXPECT_EQ(again.Labels()[0]->text(), u"Имя группы услуг для класса \r\n\"Городские номера\""_qs);
}

TEST_F(SrvGroupDialogs, DialogsShot)
{
    TfrmApplyAbonement apply;
    apply.Preload(9301);
    apply.show();
    QApplication::processEvents();
    apply.cmbAbonementType->setCurrentIndex(0);
    bvxtest::SaveShot(&apply, u"srv_group_apply_abonement"_qs);
    TfrmSetServiceGroupName names;
    names.SetTemplHeaderID(9301);
    names.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&names, u"srv_group_set_names"_qs);
    TEntitySelectRequest r;
    r.Target = sceServiceGroups;
    r.ServiceClass = QChar(u'T');
    r.Checked = {9304};
    std::unique_ptr<QWidget> host;
    // The choice of client objects, shown the way the dialogs open it.
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmSelectClientEntity"_qs && w->isVisible()) {
                bvxtest::SaveShot(w, u"srv_group_select_entities"_qs);
                w->close();
            }
    });
    ShowClientEntitySelector(nullptr, r);
}

} // namespace
