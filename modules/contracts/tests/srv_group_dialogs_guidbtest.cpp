// The small service group dialogs over the test database: a subscription applied to a group
// (its required fields, the package links it leaves), the groups pane's extra commands that open
// it and reset the web logins, and the names of a template's groups by service class.
#include "srv_group_fixture.h"

#include "contracts/service_groups_frame.h"
#include "contracts/srv_group_card.h"
#include "contracts/srv_group_dialogs.h"
#include "packages/srv_template_services.h"

#include "containers/container_database.h"
#include "session/global_params.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

using namespace sgtest;

namespace {

// Drives the dialogs and the groups pane through their widgets and actions, then compares the
// outcome with rows read back by SQL. A modal call does not return until its window closes, so
// each click is queued with a zero timer beforehand and runs inside the modal loop. Message boxes
// are answered by an Answers object that lives for the block it serves. The rows a test changes
// are its own or the fixture's, told apart by ids from 9301 up.
class SrvGroupDialogs : public SrvGroupsTest
{
};

TEST_F(SrvGroupDialogs, ASubscriptionNeedsItsTypeAndLinksItsPackageFromTheDate)
{
    // Two adjoining links of one package, so a single start date meets both outcomes: 2026-07-01
    // falls inside the first link, which must be shortened, and before the second, which must go.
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
        // Runs once ShowModal has started its loop. Cancel is queued separately because a refused
        // OK leaves the dialog open, and without a second click ShowModal would never return.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.btnOk->click();
            EXPECT_TRUE(dlg.isVisible()) << "stays open";
            QTimer::singleShot(0, &dlg, [&] { dlg.btnCancel->click(); });
        });
        // The dialog is already on screen as a modeless window. Qt applies a change of modality
        // only to a window that was hidden first, hence the hide before each ShowModal.
        dlg.hide();
        EXPECT_EQ(dlg.ShowModal(), mrCancel);
        ASSERT_FALSE(a.Shown().isEmpty());
        EXPECT_TRUE(a.Shown().first().contains(u"Тип абонемента"_qs)) << a.Shown().first().toStdString();
    }
    // The refused OK must not have touched the links: both seeded rows are still there.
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

// Returns the texts a user could pick, without separators and hidden actions. A menu that is not
// found gives an empty list, so a check that a text is absent proves something only beside a check
// that another text is present.
QStringList MenuTexts(QWidget *Host, const QString &MenuName)
{
    QStringList out;
    if (auto *m = Host->findChild<QMenu *>(MenuName))
        for (QAction *a : m->actions())
            if (!a->isSeparator() && a->isVisible())
                out << a->text();
    return out;
}

TEST_F(SrvGroupDialogs, ThePanesExtraMenuAppliesASubscriptionAndResetsTheLoginsOfItsKind)
{
    RegisterSrvGroupClasses();
    // The four logins differ in what they hang on: group 9301 itself, a wire of that group, a wire
    // of group 9303, and the contract alone. sgd_group and sgd_contract share contract 9301, so a
    // reset that selected by contract would change both and be noticed.
    Sql(R"(
insert into wire_types (wire_type, name) values ('9', 'Номер') on conflict do nothing;
insert into wire_type_states (state_id, name) values ('9', 'Включён') on conflict do nothing;
insert into sources (source_id, name, service_class) values (9301, 'АТС-СГ', 'T') on conflict do nothing;
insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id) values
  (9301, 9301, '5559301', 9301, '9', '9'), (9302, 9303, '5559302', 9301, '9', '9');
insert into www_users (login, password, contract_id, service_group_id, wire_id) values
  ('sgd_group', 'old', 9301, 9301, null), ('sgd_wire', 'old', null, null, 9301),
  ('sgd_other_wire', 'old', null, null, 9302), ('sgd_contract', 'old', 9301, null, null);
delete from global_params where param_code = 'www_users_password_on_reset';
insert into global_params (param_code, value) values ('www_users_password_on_reset', 'Reset-1');
)");
    // Has to follow the insert above: the md5 comparisons below count on Reset-1 being the value
    // in force.
    TbvxGlobalParams::Reset();
    TbuDataContainer *contracts = CurrentDatabase()->FindContainer(u"client_contracts"_qs);
    contracts->SQLCheckUp(true, true, u"cc.client_id = 9301"_qs);
    TbuRecord contract = nullptr;
    contracts->Locate(contracts->FieldByName(u"contract_id"_qs), QVariant(9301), contract);
    // The pane over the contract with group 9301 current.
    auto open = [&](QWidget &Host, bool ReadOnly) {
        Host.resize(800, 400);
        auto *p = new TframeSrvGroups(&Host);
        TswDataFrame::PlaceOn(p, &Host);
        p->SetReadOnly(ReadOnly);
        p->SetClientId(9301);
        p->Init();
        p->Open();
        p->SetContractsRecords(contracts, {contract});
        p->Refresh();
        Host.show();
        QApplication::processEvents();
        TbuRecord g = nullptr;
        p->Container()->Locate(p->Container()->FieldByName(u"service_group_id"_qs), QVariant(9301), g);
        // A group that was not found is not selected; the check on Current() after the call then
        // reports it.
        if (g)
            p->SetSelectedRecordList({g});
        QApplication::processEvents();
        p->UpdateActions();
        return p;
    };
    QWidget host;
    TframeSrvGroups *pane = open(host, false);
    ASSERT_NE(pane->Current(), nullptr);

    const QStringList toolbar = MenuTexts(&host, u"tbiAdditional"_qs), popup = MenuTexts(&host, u"pmiAdditional"_qs);
    const QString subscription = u"Применить абонемент"_qs, wires = u"Сброс пароля www-пользователей ресурсов группы услуг"_qs,
                  own = u"Сброс пароля www-пользователей"_qs;
    EXPECT_TRUE(toolbar.contains(subscription) && toolbar.contains(wires) && toolbar.contains(own)) << toolbar.join(u" | "_qs).toStdString();
    EXPECT_TRUE(popup.contains(subscription) && popup.contains(wires)) << popup.join(u" | "_qs).toStdString();
    EXPECT_FALSE(popup.contains(own)) << "the row popup goes without the group's own logins";
    EXPECT_LT(toolbar.indexOf(u"Тарифные зоны..."_qs), 0) << "never shown";
    // popup() returns at once, unlike exec(), so the menu can be pictured and hidden from here
    // without a timer.
    if (auto *more = host.findChild<QMenu *>(u"tbiAdditional"_qs)) {
        more->popup(QPoint(0, 0));
        QApplication::processEvents();
        bvxtest::SaveShot(more, u"srv_groups_pane_more"_qs);
        more->hide();
    }

    // The subscription: the dialog opens for the current group, and its OK links the package.
    ASSERT_TRUE(pane->acApplyAbon->isEnabled());
    // The action creates the dialog itself, so the test has no pointer to it and looks it up among
    // the visible top-level windows. The timer must be queued before trigger(), which does not
    // return while the dialog is open.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmApplyAbonement *>(w); d && d->isVisible()) {
                d->cmbAbonementType->setCurrentIndex(d->cmbAbonementType->findText(u"Годовой"_qs));
                d->edDate->setDate(QDate(2026, 9, 1));
                d->btnOk->click();
            }
    });
    pane->acApplyAbon->trigger();
    QApplication::processEvents();
    // Group 9302 is included in the query so that a link written to the neighbouring group would
    // show up as a second entry.
    EXPECT_EQ(Q("select string_agg(service_group_id || ':' || tariff_package_id || ':' || begin_dt::pg_catalog.date, ' ') "
                "from service_group_packages where service_group_id in (9301, 9302)"),
              "9301:9301:2026-09-01");

    // Each reset reaches only the logins of its own kind, after its question.
    auto reset = [&](TbvxAction *A) {
        // Setting every test login back to 'old' first makes the returned list name only those
        // this one action changed. The backslash keeps the underscore literal, since LIKE
        // otherwise takes it for any single character. No match gives an empty string instead of
        // null.
        Answers a({mrOk});
        Sql("update www_users set password = 'old' where login like 'sgd\\_%'");
        EXPECT_TRUE(A->isEnabled());
        A->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed";
        return Q("select coalesce(string_agg(login, ',' order by login), '') from www_users where login like 'sgd\\_%' "
                 "and password = md5('Reset-1')");
    };
    // sgd_other_wire must stay out, as its wire belongs to group 9303.
    EXPECT_EQ(reset(pane->acWWWResetWiresPassword), "sgd_wire");
    EXPECT_EQ(reset(pane->acWWWResetPassword), "sgd_group");
    EXPECT_TRUE(pane->acApplyAbon->isVisible() && pane->acWWWResetPassword->isVisible());
    pane->Done();
    QWidget roHost;
    // A second pane over the same contract record, differing only in its read-only flag; the
    // actions must be hidden there, not merely disabled.
    TframeSrvGroups *ro = open(roHost, true);
    for (TbvxAction *a : {ro->acApplyAbon, ro->acWWWResetWiresPassword, ro->acWWWResetPassword})
        EXPECT_FALSE(a->isVisible()) << a->text().toStdString() << " in the read-only pane";
    ro->Done();
}

TEST_F(SrvGroupDialogs, GroupNamesComeOnePerClassAndKeepWhatWasChosenBefore)
{
    // Declared outside the block because the names have to outlive the first dialog and be handed
    // to the second.
    TfrmSetServiceGroupName::TNameList names;
    {
        TfrmSetServiceGroupName dlg;
        dlg.SetTemplHeaderID(9301);
        dlg.show();
        QApplication::processEvents();
        // An assertion that stops the test, since the lines below index both edits.
        ASSERT_EQ(dlg.Edits().size(), 2) << "the template's lines have the classes T and I";
        EXPECT_EQ(dlg.Edits()[0]->text(), u"Телефония"_qs);
        EXPECT_EQ(dlg.Labels()[0]->text(), u"Имя группы услуг для класса \r\n\"Телефония\""_qs);
        dlg.Edits()[0]->setText(u"Городские номера"_qs);
        dlg.Edits()[1]->setText(u"   "_qs);
        // In Qt setText does not send editingFinished, so the signal is emitted by hand to run the
        // blank-name handling.
        emit dlg.Edits()[1]->editingFinished();
        EXPECT_EQ(dlg.Edits()[1]->text(), u"Интернет"_qs) << "a blank name takes the previous one back";
        // Cleared this time without the signal, so the previous name can come back only through
        // OK. The check on names[1] covers that second path.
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
    // The earlier names go in before the dialog is shown. They cover T and I, the same classes the
    // template gives, so two rows must remain, and the label now quotes the chosen name instead of
    // "Телефония".
    again.SrvGroupNameStringList() = names;
    again.show();
    QApplication::processEvents();
    ASSERT_EQ(again.Edits().size(), 2) << "no second row for a class named before";
    EXPECT_EQ(again.Labels()[0]->text(), u"Имя группы услуг для класса \r\n\"Городские номера\""_qs);
}

TEST_F(SrvGroupDialogs, DialogsShot)
{
    // Makes pictures only and checks no values.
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
        // The selector is opened by the last call of the test, so this is queued ahead of it. The
        // window is recognised by its object name and closed after the picture.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmSelectClientEntity"_qs && w->isVisible()) {
                bvxtest::SaveShot(w, u"srv_group_select_entities"_qs);
                w->close();
            }
    });
    ShowClientEntitySelector(nullptr, r);
}

} // namespace
