// The service-input templates over the demo database: a template is made in the editor (a group,
// a sub-group, a service with its plan), saved, reopened and copied; a group is removed with what
// hangs below it; the dialogs refuse what is missing.
#include "packages/service_templates.h"

#include "client_search_fixture.h"
#include "base/global_config.h"
#include "shots.h"
#include "packages/discount_func_params.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Drives the template editor, its group and service dialogs and the template list against the demo
// database. The tests compare three views of the same data: the widgets, the editor's in-memory
// Content(), and the stored rows. Changes enter through Answer, which fills a modal dialog, or
// through direct calls such as AddGroup and SetPlan, and they stay in memory until accept() writes
// them. HeaderId() then gives the key for the SQL checks made over db, and a second editor built
// on that id shows that loading gives back what was saved. Visual checks need show() first, and a
// node must be current before anything is added below it.
class ServiceTemplateScreens : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        db = bvxtest::connectTestDb();
        bvxtest::ActAsAdministrator(db.get());
        DemoDatabaseTest::SetUp();
    }
    void TearDown() override
    {
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    // Returns a single value as text, so queries over several rows or columns fold them into one
    // string with string_agg and '|'. Nullable columns need coalesce there, since in SQL a null
    // operand makes the whole concatenation null.
    std::string q(const std::string &Sql) { return bvxtest::scalar(db.get(), Sql); }
    // Runs Answer on the modal dialog the action opens, then triggers the action.
    template <typename D>
    static void Answer(QAction *A, std::function<void(D *)> Fill)
    {
        bool seen = false;
        // Must be queued before trigger(): the dialog is modal, so trigger() comes back only after
        // it closes, and this callback runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            // A fatal assertion returns from the lambda only, not from the test; it keeps Fill
            // from being called with a null dialog.
            ASSERT_NE(d, nullptr);
            seen = true;
            Fill(d);
            // A dialog that refused its accept() is still open here. Without the reject() its
            // event loop would go on and trigger() would not return.
            if (d->isVisible())
                d->reject();
        });
        A->trigger();
        // Fails the test when the action opened no dialog; otherwise the expectations inside Fill
        // would be skipped unnoticed.
        EXPECT_TRUE(seen);
    }

    bvxtest::PGconnPtr db;
};

// Gives -1 when the text is not listed, so callers test presence with >= 0 and absence with < 0.
// Passing -1 on to setCurrentIndex clears the selection.
int IndexOf(QComboBox *C, const QString &Text)
{
    return C->findText(Text);
}

TEST_F(ServiceTemplateScreens, AGroupASubGroupAndAServiceAreSavedReopenedAndCopied)
{
    // Id 0 starts a new template, a stored id opens that template, and a third argument, used
    // further down, names the template to copy.
    TfrmServiceWizard w(nullptr, 0);
    w.show();
    EXPECT_EQ(w.edName->text(), u"Новый шаблон"_qs);
    // A service has to belong to a group, so the action stays disabled while the tree has none.
    EXPECT_FALSE(w.acAddService->isEnabled());
    // The spaces around the name are deliberate: the stored name is compared without them below.
    w.edName->setText(u"  Офис на Ленина "_qs);
    w.edRemark->setText(u"телефон и линии"_qs);

    // The name follows the class until one of the user's own is typed; then it stays.
    Answer<TfrmTmplSgName>(w.acAddGroup, [](TfrmTmplSgName *d) {
        d->edServiceClass->setCurrentIndex(IndexOf(d->edServiceClass, u"Интернет"_qs));
        EXPECT_EQ(d->edName->text(), u"Интернет"_qs);
        d->edServiceClass->setCurrentIndex(IndexOf(d->edServiceClass, u"Телефония"_qs));
        EXPECT_EQ(d->edName->text(), u"Телефония"_qs);
        d->edName->setText(u"Городская"_qs);
        // Switching away and back would end with the name "Телефония" if it still followed the
        // class, so this round trip shows that the typed name has cut the link.
        d->edServiceClass->setCurrentIndex(IndexOf(d->edServiceClass, u"Интернет"_qs));
        d->edServiceClass->setCurrentIndex(IndexOf(d->edServiceClass, u"Телефония"_qs));
        EXPECT_EQ(d->edName->text(), u"Городская"_qs);
        d->accept();
    });
    ASSERT_EQ(w.Content().Groups.size(), 1);
    const qint64 top = w.Content().Groups[0].Id;
    EXPECT_EQ(w.Content().Groups[0].ServiceClass, u"T"_qs);
    ASSERT_TRUE(w.acAddSubGroup->isEnabled());

    TTmplGroupName sub;
    sub.Name = u"Линии"_qs;
    sub.ServiceClass = u"T"_qs;
    // The true nests the new group under the current node. That is the group just added through
    // the dialog, which became current without a SetCurrent call.
    const qint64 subId = w.AddGroup(sub, true);
    EXPECT_EQ(w.Content().Groups[1].ParentId, top);
    ASSERT_NE(w.GroupNode(subId), nullptr);
    EXPECT_EQ(w.GroupNode(subId)->parent(), w.GroupNode(top));

    // "Добавление услуги" offers the types of the group's class and refuses an empty type.
    w.SetCurrent(w.GroupNode(top));
    Answer<TfrmTmplDetail>(w.acAddService, [](TfrmTmplDetail *d) {
        EXPECT_GE(IndexOf(d->edServiceType, u"Местная связь"_qs), 0);
        EXPECT_LT(IndexOf(d->edServiceType, u"Доступ в Интернет"_qs), 0);
        // The first accept() has no type chosen: the dialog must stay open and show its message.
        // The same dialog then takes a type and closes on the second accept().
        d->accept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->lblError->text(), u"Укажите \"Тип услуги\""_qs);
        d->edServiceType->setCurrentIndex(IndexOf(d->edServiceType, u"Местная связь"_qs));
        d->accept();
    });
    ASSERT_EQ(w.Content().Services.size(), 1);
    QTreeWidgetItem *svc = w.ServiceNode(0);
    ASSERT_NE(svc, nullptr);
    EXPECT_EQ(svc->parent(), w.GroupNode(top));
    EXPECT_EQ(svc->text(1), u"(выбрать план)"_qs);
    // The first argument is the service's index in Content().Services, and 4301 is what later
    // comes back as plan_group_id. The existing node is relabelled in place, so svc is still the
    // right pointer afterwards.
    w.SetPlan(0, 4301, 0);
    EXPECT_EQ(svc->text(1), u"Агентские тарифы (RUB)"_qs);
    // The check box in column 0 is the service's active flag: unticking it changes Content() at
    // once and is stored as is_active 0.
    svc->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(w.Content().Services[0].IsActive);
    bvxtest::SaveShot(&w, QStringLiteral("service_templates_wizard"));

    // Nothing is written before OK.
    EXPECT_EQ(q("select count(*) from tmpl_headers where name = 'Офис на Ленина'"), "0");
    // Called directly rather than through exec(), so result() is what tells a save from a refusal;
    // on failure the error label is printed.
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted) << w.lblError->text().toStdString();
    const qint64 id = w.HeaderId();
    const std::string sid = std::to_string(id);
    EXPECT_EQ(q("select name || '|' || note from tmpl_headers where tmpl_header_id = " + sid),
              "Офис на Ленина|телефон и линии");
    // The left self-join puts each group's parent name after '<'. A top group has no parent row,
    // so coalesce gives "Городская<-", while the sub-group reads "Линии<Городская".
    EXPECT_EQ(q("select string_agg(s.name || '<' || coalesce(p.name, '-'), ',' order by s.name) from tmpl_sg_names s "
                "left join tmpl_sg_names p on p.tmpl_sg_name_id = s.par_tmpl_sg_name_id where s.tmpl_header_id = " + sid),
              "Городская<-,Линии<Городская");
    EXPECT_EQ(q("select d.service_type_id || '|' || d.plan_group_id || '|' || d.is_active || '|' || n.name "
                "from tmpl_details d join tmpl_sg_names n using (tmpl_sg_name_id) where n.tmpl_header_id = " + sid),
              "202|4301|0|Городская");

    // Reopened, the editor shows what was saved.
    {
        TfrmServiceWizard again(nullptr, id);
        EXPECT_EQ(again.edName->text(), u"Офис на Ленина"_qs);
        ASSERT_EQ(again.Content().Groups.size(), 2);
        ASSERT_EQ(again.Content().Services.size(), 1);
        QTreeWidgetItem *s = again.ServiceNode(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->checkState(0), Qt::Unchecked);
        EXPECT_EQ(s->text(0), u"Местная связь"_qs);
        EXPECT_EQ(s->parent()->text(0), u"Городская"_qs);
        // Position 1 because the service is loaded as the first child of "Городская" and the
        // sub-group comes after it.
        EXPECT_EQ(again.vstTree->topLevelItem(0)->child(1)->text(0), u"Линии"_qs);
    }

    // A copy: new group ids with the same nesting, the service under the copied group.
    TfrmServiceWizard copy(nullptr, 0, id);
    EXPECT_EQ(copy.edName->text(), u"Офис на Ленина (копия)"_qs);
    // Saved without any edit, so whatever the checks below find was carried over by the copying
    // itself.
    copy.accept();
    ASSERT_EQ(copy.result(), QDialog::Accepted) << copy.lblError->text().toStdString();
    const std::string cid = std::to_string(copy.HeaderId());
    EXPECT_NE(cid, sid);
    EXPECT_EQ(q("select string_agg(s.name || '<' || coalesce(p.name, '-'), ',' order by s.name) from tmpl_sg_names s "
                "left join tmpl_sg_names p on p.tmpl_sg_name_id = s.par_tmpl_sg_name_id where s.tmpl_header_id = " + cid),
              "Городская<-,Линии<Городская");
    EXPECT_EQ(q("select count(*) from tmpl_sg_names s join tmpl_sg_names o on o.tmpl_sg_name_id = s.tmpl_sg_name_id "
                "where s.tmpl_header_id = " + cid + " and o.tmpl_header_id = " + sid),
              "0");
    // The header is reached through the service's own group. Getting cid back shows that the
    // copied service hangs under a copied group and not under the source's, and 4301 that its plan
    // came along.
    EXPECT_EQ(q("select n.tmpl_header_id || '|' || d.plan_group_id from tmpl_details d join tmpl_sg_names n "
                "using (tmpl_sg_name_id) where n.tmpl_header_id = " + cid),
              cid + "|4301");

    // The list shows both with the names of their classes.
    TframeServiceTemplates frame(nullptr);
    frame.Init();
    frame.Open();
    const int row = frame.RowOfId(id);
    // Fatal because the row is used as an index into Rows() next; a template that is not listed
    // gives a negative row.
    ASSERT_GE(row, 0);
    EXPECT_EQ(frame.Rows()[row].ServiceClasses, u"Телефония"_qs);
    EXPECT_GE(frame.RowOfId(copy.HeaderId()), 0);
    frame.SetCurrentRow(row);
    frame.resize(640, 300);
    frame.show();
    bvxtest::SaveShot(&frame, QStringLiteral("service_templates"));
}

// Builds "Верх" with "Низ" and a service below it, and "Сосед" beside it: three groups. Removing
// "Верх" must take "Низ" and the service along and leave one group. RemoveCurrent takes the
// consent to lose what lies below and returns whether it removed anything.
TEST_F(ServiceTemplateScreens, AGroupGoesOnlyWithWhatHangsBelowItAndABlankNameIsRefused)
{
    TfrmServiceWizard w(nullptr, 0);
    w.edName->setText(u"Удаляемый"_qs);
    TTmplGroupName g;
    g.Name = u"Верх"_qs;
    const qint64 top = w.AddGroup(g, false);
    g.Name = u"Низ"_qs;
    const qint64 low = w.AddGroup(g, true);
    w.SetCurrent(w.GroupNode(low));
    // The service goes under the current node, which is why "Низ" is selected just before.
    w.AddService({202, u"Местная связь"_qs, QLatin1Char('T'), QLatin1Char('T'), QString()});
    g.Name = u"Сосед"_qs;
    w.SetCurrent(nullptr);
    // With nothing current and false passed, "Сосед" becomes a second top-level group, outside the
    // branch that is removed later.
    w.AddGroup(g, false);
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted) << w.lblError->text().toStdString();
    const std::string sid = std::to_string(w.HeaderId());

    TfrmServiceWizard again(nullptr, w.HeaderId());
    // The top group carries a sub-group with a service: not without them.
    QTreeWidgetItem *topNode = nullptr;
    // Looked up by name, so the test does not depend on the order in which top-level groups are
    // loaded.
    for (int i = 0; i < again.vstTree->topLevelItemCount(); ++i)
        if (again.vstTree->topLevelItem(i)->text(0) == u"Верх"_qs)
            topNode = again.vstTree->topLevelItem(i);
    ASSERT_NE(topNode, nullptr);
    again.SetCurrent(topNode);
    // Without consent the call must return false and change nothing: the count stays at 3.
    EXPECT_FALSE(again.RemoveCurrent(false));
    EXPECT_EQ(again.Content().Groups.size(), 3);
    EXPECT_TRUE(again.RemoveCurrent(true));
    EXPECT_EQ(again.Content().Groups.size(), 1);
    EXPECT_TRUE(again.Content().Services.isEmpty());
    // An empty group goes without asking.
    again.SetCurrent(again.vstTree->topLevelItem(0));
    g.Name = u"Пустая"_qs;
    // The added group becomes current, so the next RemoveCurrent acts on "Пустая" and not on
    // "Сосед".
    again.AddGroup(g, true);
    EXPECT_TRUE(again.RemoveCurrent(false));

    // Spaces alone count as an empty name.
    again.edName->setText(u"   "_qs);
    again.accept();
    EXPECT_NE(again.result(), QDialog::Accepted);
    EXPECT_EQ(again.lblError->text(), u"Укажите название"_qs);
    // The editor already holds one group, yet three are still stored: removals reach the database
    // only with an accepted save.
    EXPECT_EQ(q("select count(*) from tmpl_sg_names where tmpl_header_id = " + sid), "3");

    // A refused accept() keeps the pending removals, so correcting the name is enough for the same
    // editor to write them.
    again.edName->setText(u"Удаляемый"_qs);
    again.accept();
    ASSERT_EQ(again.result(), QDialog::Accepted) << again.lblError->text().toStdString();
    EXPECT_EQ(q("select string_agg(name, ',') from tmpl_sg_names where tmpl_header_id = " + sid), "Сосед");
    EXPECT_EQ(q("select count(*) from tmpl_details d join tmpl_sg_names n using (tmpl_sg_name_id) "
                "where n.tmpl_header_id = " + sid),
              "0");
    (void)top;
}

// The group dialog edits the service-group type, the package with its period and the zone scheme;
// the period is open only with a package and dropped without one.
TEST_F(ServiceTemplateScreens, AGroupKeepsItsTypePackagePeriodAndZoneScheme)
{
    // Inserted before the dialog opens so that its list can offer the type; the conflict clause
    // lets the statement pass when the row already exists.
    bvxtest::exec(db.get(), "insert into service_group_types (service_group_type_id, name) "
                            "values (98701, 'Офисная') on conflict do nothing");
    TfrmServiceWizard w(nullptr, 0);
    w.edName->setText(u"Офис с пакетом"_qs);
    Answer<TfrmTmplSgName>(w.acAddGroup, [](TfrmTmplSgName *d) {
        // Choosing the class also names the group "Телефония", as no name is typed here. The query
        // and the node search below rely on that name.
        d->edServiceClass->setCurrentIndex(IndexOf(d->edServiceClass, u"Телефония"_qs));
        EXPECT_TRUE(d->edTpBeginDt->isReadOnly());
        d->edServiceGroupType->setCurrentIndex(IndexOf(d->edServiceGroupType, u"Офисная"_qs));
        d->edTariffPackage->setCurrentIndex(IndexOf(d->edTariffPackage, u"Телефония Стандарт"_qs));
        EXPECT_FALSE(d->edTpBeginDt->isReadOnly());
        EXPECT_FALSE(d->edTpEndDt->isReadOnly());
        // Only the beginning is set. The open end is left out of the node text and is stored as
        // null, shown as '-' in the query.
        d->edTpBeginDt->setDate(QDate(2027, 1, 1));
        d->edZoneGroup->setCurrentIndex(IndexOf(d->edZoneGroup, u"Москва и область"_qs));
        d->accept();
    });
    ASSERT_EQ(w.Content().Groups.size(), 1);
    EXPECT_EQ(w.vstTree->topLevelItem(0)->text(1), u"Телефония, пакет «Телефония Стандарт» с 01.01.2027"_qs);
    // A second group had a period typed, then lost its package: the period goes with it.
    Answer<TfrmTmplSgName>(w.acAddGroup, [](TfrmTmplSgName *d) {
        d->edName->setText(u"Без пакета"_qs);
        d->edTariffPackage->setCurrentIndex(IndexOf(d->edTariffPackage, u"Интернет 100"_qs));
        d->edTpEndDt->setDate(QDate(2027, 6, 30));
        // Entry 0 stands for no package. The end date typed a moment ago must not survive this, so
        // the stored row has '-' for the package and both dates.
        d->edTariffPackage->setCurrentIndex(0);
        EXPECT_TRUE(d->edTpEndDt->isReadOnly());
        d->accept();
    });
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted) << w.lblError->text().toStdString();
    const std::string sid = std::to_string(w.HeaderId());
    // Each nullable column has its own coalesce: one null would make the group's whole string
    // null, and string_agg would then drop the group without a trace. The first 4201 in the
    // expected text is the package, the last one the zone scheme.
    EXPECT_EQ(q("select string_agg(name || '|' || coalesce(service_group_type_id::text, '-') || '|' || "
                "coalesce(tariff_package_id::text, '-') || '|' || coalesce(to_char(tp_begin_dt, 'YYYY-MM-DD'), '-') || "
                "'|' || coalesce(to_char(tp_end_dt, 'YYYY-MM-DD'), '-') || '|' || coalesce(zone_group_id::text, '-'), "
                "',' order by name) from tmpl_sg_names where tmpl_header_id = " + sid),
              "Без пакета|-|-|-|-|-,Телефония|98701|4201|2027-01-01|-|4201");

    // Reopened, the dialog shows what was stored; a change of the package's end is written.
    TfrmServiceWizard again(nullptr, w.HeaderId());
    QTreeWidgetItem *node = nullptr;
    for (int i = 0; i < again.vstTree->topLevelItemCount(); ++i)
        if (again.vstTree->topLevelItem(i)->text(0) == u"Телефония"_qs)
            node = again.vstTree->topLevelItem(i);
    ASSERT_NE(node, nullptr);
    again.SetCurrent(node);
    Answer<TfrmTmplSgName>(again.acEdit, [](TfrmTmplSgName *d) {
        EXPECT_EQ(d->edServiceGroupType->currentText(), u"Офисная"_qs);
        EXPECT_EQ(d->edTariffPackage->currentText(), u"Телефония Стандарт"_qs);
        EXPECT_EQ(d->edTpBeginDt->date(), QDate(2027, 1, 1));
        EXPECT_EQ(d->edZoneGroup->currentText(), u"Москва и область"_qs);
        d->edTpEndDt->setDate(QDate(2027, 12, 31));
        bvxtest::SaveShot(d, QStringLiteral("service_templates_group"));
        d->accept();
    });
    // The node found before the edit is read again: the editor updates its text in place, now
    // adding the "по" part for the new end.
    EXPECT_EQ(node->text(1), u"Телефония, пакет «Телефония Стандарт» с 01.01.2027 по 31.12.2027"_qs);
    again.accept();
    ASSERT_EQ(again.result(), QDialog::Accepted) << again.lblError->text().toStdString();
    EXPECT_EQ(q("select to_char(tp_end_dt, 'YYYY-MM-DD') from tmpl_sg_names where name = 'Телефония' "
                "and tmpl_header_id = " + sid),
              "2027-12-31");
}

// The tree's column widths and order outlive the editor.
TEST_F(ServiceTemplateScreens, TheTreeKeepsItsColumnLayout)
{
    // The layout is kept in the global configuration, so the test cannot work without one.
    ASSERT_NE(GlobalConfig(), nullptr);
    {
        TfrmServiceWizard w(nullptr, 0);
        // 355 is the width with no layout stored; a section left over from an earlier run would
        // break this check.
        EXPECT_EQ(w.vstTree->columnWidth(1), 355);
        w.vstTree->setColumnWidth(0, 260);
        // moveSection takes visual positions, while columnWidth goes by logical column. Column 1
        // is now drawn first, yet columnWidth(0) still means the column widened to 260.
        w.vstTree->header()->moveSection(1, 0);
    }
    // Built only after the block above has destroyed the first editor, so the layout must have
    // been stored by then.
    TfrmServiceWizard w(nullptr, 0);
    EXPECT_EQ(w.vstTree->columnWidth(0), 260);
    EXPECT_EQ(w.vstTree->header()->visualIndex(1), 0);
    // Clears the stored layout so that later editors start from the default widths again.
    GlobalConfig()->ClearSection(TfrmServiceWizard::TreeSection());
}

TEST_F(ServiceTemplateScreens, ThePlanColumnNamesWhatTheServiceHolds)
{
    struct Case
    {
        QChar AccountingType;
        qint64 PlanGroupId;
        QString Text;
    } cases[] = {
        {QLatin1Char('T'), 0, u"(выбрать план)"_qs},
        {QLatin1Char('T'), 4301, u"Агентские тарифы (RUB)"_qs},
        {QLatin1Char('T'), 99999999, u"! План не найден"_qs},
        // A type without a plan kind: no plan to show even with a group set.
        {QLatin1Char('#'), 4301, u"(выбрать план)"_qs},
    };
    // PlanText is static and needs no editor, but the names come from the database: 4301 is found
    // there, while 99999999 must give a readable text instead of an empty cell.
    for (const Case &c : cases) {
        TTmplService s;
        s.AccountingType = c.AccountingType;
        s.PlanGroupId = c.PlanGroupId;
        EXPECT_EQ(TfrmServiceWizard::PlanText(s), c.Text) << c.PlanGroupId;
    }
}

// The service dialog: the accounting type of the chosen type, the method with its parameters, the
// precision, the cost and the copy flag; a cost that is no number is refused; what is kept comes
// back when the template is reopened.
TEST_F(ServiceTemplateScreens, AServiceKeepsItsMethodPrecisionCostAndCopyFlag)
{
    TfrmServiceWizard w(nullptr, 0);
    w.edName->setText(u"С методом"_qs);
    TTmplGroupName g;
    g.Name = u"Связь"_qs;
    g.ServiceClass = u"T"_qs;
    // AddGroup returns the new group's id, GroupNode turns it into the tree node, and making that
    // current tells the service dialog which group it adds to.
    w.SetCurrent(w.GroupNode(w.AddGroup(g, false)));
    Answer<TfrmTmplDetail>(w.acAddService, [](TfrmTmplDetail *d) {
        EXPECT_EQ(d->windowTitle(), u"Добавление услуги"_qs);
        // Entry 0 is a real service type: the list starts with nothing selected, unlike the method
        // list, where entry 0 means no method.
        d->edServiceType->setCurrentIndex(0);
        EXPECT_FALSE(d->lblAccountingType->text().isEmpty());
        EXPECT_FALSE(d->edDiscountParams->isEnabled()) << "no parameters without a method";
        d->edDiscountMethod->setCurrentIndex(d->edDiscountMethod->findData(qint64(2)));
        // Catches both failures: findData gives -1 for a missing method, and 0 would be the empty
        // entry.
        ASSERT_GT(d->edDiscountMethod->currentIndex(), 0);
        EXPECT_TRUE(d->edDiscountParams->isEnabled());
        d->edDiscountParams->setText(u"k=2"_qs);
        d->edRoundLen->setValue(1);
        d->edQtySum->setText(u"12,3456"_qs);
        d->chbDoCopy->setChecked(false);
        bvxtest::SaveShot(d, QStringLiteral("service_templates_service"));
        // Five decimals are one too many, so the card stays open. With "12,3456" it closes; the
        // comma is accepted as the decimal sign and the value is kept as 12.3456.
        d->edQtySum->setText(u"12.34567"_qs);
        d->accept();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->lblError->text(), u"Стоимость должна быть числом, не более 4 знаков после запятой"_qs);
        d->edQtySum->setText(u"12,3456"_qs);
        d->accept();
    });
    ASSERT_EQ(w.Content().Services.size(), 1);
    // Only the end of the text is compared, which leaves out what comes before the precision, the
    // cost and the copy mark.
    EXPECT_TRUE(w.ServiceNode(0)->text(1).endsWith(u"; точность 1; стоимость 12.3456; не копировать"_qs))
        << w.ServiceNode(0)->text(1).toStdString();
    w.accept();
    ASSERT_EQ(w.result(), QDialog::Accepted) << w.lblError->text().toStdString();
    const std::string sid = std::to_string(w.HeaderId());
    EXPECT_EQ(q("select d.discount_method_id || '|' || d.discount_method_params || '|' || d.round_len || '|' || d.qty_sum "
                "|| '|' || d.do_copy from tmpl_details d join tmpl_sg_names n using (tmpl_sg_name_id) "
                "where n.tmpl_header_id = " + sid),
              "2|k=2|1|12.3456|0");

    // Reopened, the dialog shows them and keeps the type; taking the method away drops its parameters.
    TfrmServiceWizard again(nullptr, w.HeaderId());
    again.SetCurrent(again.ServiceNode(0));
    ASSERT_TRUE(again.acServiceProps->isEnabled());
    Answer<TfrmTmplDetail>(again.acServiceProps, [](TfrmTmplDetail *d) {
        // The type of an existing service is fixed; the dialog lets only its other properties
        // change.
        EXPECT_FALSE(d->edServiceType->isEnabled());
        EXPECT_EQ(d->edDiscountMethod->currentData().toLongLong(), 2);
        EXPECT_EQ(d->edDiscountParams->text(), u"k=2"_qs);
        EXPECT_EQ(d->edRoundLen->value(), 1);
        EXPECT_FALSE(d->chbDoCopy->isChecked());
        // Only the method is cleared, the parameter text is not touched; the null stored for the
        // parameters shows that they go with the method.
        d->edDiscountMethod->setCurrentIndex(0);
        // The lowest value of the precision box means that none is set: it is stored as null, not
        // as a number.
        d->edRoundLen->setValue(d->edRoundLen->minimum());
        d->chbDoCopy->setChecked(true);
        d->accept();
    });
    again.accept();
    ASSERT_EQ(again.result(), QDialog::Accepted) << again.lblError->text().toStdString();
    // The cost was not edited in this dialog, so 12.3456 must come through the second save
    // unchanged, while the copy flag turns from 0 to 1.
    EXPECT_EQ(q("select coalesce(d.discount_method_id::text, '-') || '|' || coalesce(d.discount_method_params, '-') || '|' "
                "|| coalesce(d.round_len::text, '-') || '|' || d.qty_sum || '|' || d.do_copy from tmpl_details d "
                "join tmpl_sg_names n using (tmpl_sg_name_id) where n.tmpl_header_id = " + sid),
              "-|-|-|12.3456|1");
}

// A method with a user function takes its numbered parameters one by one, each a number, and
// keeps them as one text.
TEST_F(ServiceTemplateScreens, AUserFunctionsParametersAreTypedOneByOne)
{
    // The method and its two numbered parameters must exist before the dialog is built, as its
    // method list and parameter fields come from them.
    bvxtest::exec(db.get(), "insert into discount_methods (discount_method_id, name, discount_type, ufunc_name) "
                            "values (98711, 'Скидка по функции', 'Q', 'bvx_tests_discount') on conflict do nothing;"
                            "insert into discount_ufunc_params (discount_method_id, param_no, param_name) "
                            "values (98711, 1, 'Порог'), (98711, 2, 'Процент') on conflict do nothing");
    TfrmTmplDetail d(nullptr, QChar());
    // isVisible() is false for a child of a window that is not shown, so the visibility checks
    // below need this call.
    d.show();
    d.edServiceType->setCurrentIndex(0);
    // Choosing a method that has a user function swaps the free text field for the frame with one
    // field per parameter.
    d.edDiscountMethod->setCurrentIndex(d.edDiscountMethod->findData(qint64(98711)));
    ASSERT_TRUE(d.frameFuncParams->isVisible());
    EXPECT_FALSE(d.edDiscountParams->isVisible());
    // The text is split at ';' by parameter number: 100 goes to parameter 1 and "abc" to parameter
    // 2, which is not a number and makes accept() refuse.
    d.frameFuncParams->SetStringParams(u"100;abc"_qs);
    d.accept();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.lblError->text().isEmpty()) << "a value that is no number is refused";
    d.frameFuncParams->SetStringParams(u"100;2,5"_qs);
    d.accept();
    ASSERT_EQ(d.result(), QDialog::Accepted) << d.lblError->text().toStdString();
    // The parameters are joined again in the same order, with the decimal comma turned into a
    // point: "100;2,5" is kept as "100;2.5".
    EXPECT_EQ(d.Record().DiscountMethodParams, u"100;2.5"_qs);
    // Back to a method without a function: the text again.
    TfrmTmplDetail again(nullptr, QChar(), nullptr);
    again.show();
    again.edDiscountMethod->setCurrentIndex(again.edDiscountMethod->findData(qint64(2)));
    EXPECT_FALSE(again.frameFuncParams->isVisible());
    EXPECT_TRUE(again.edDiscountParams->isVisible());
}

} // namespace
