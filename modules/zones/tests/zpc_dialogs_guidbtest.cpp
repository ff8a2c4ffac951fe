// The zones manager's period of several links, the copy of zones from another scheme, the
// deletion of zones with their sub-zones (refused while tariff tables use them), and the way from
// a link to the linked row in the other mode's manager, over the demo scheme; the zone schemes'
// list.
#include "billing/auto_rebill.h"
#include "zones/zpc_dialogs.h"
#include "zones/zpc_man.h"
#include "zones/zone_schemes_dlg.h"
#include "zones/data/zone_routines.h"

#include "client_objects_dm.h"
#include "references/reference_browser.h"
#include "references/reference_frame.h"

#include "containers/container_database.h"
#include "containers/data_container.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Each test runs against a private home and a freshly started data module. Message boxes never
// open: the handler put in here stores their text in Asked and returns Answer. Error texts reach
// Errors only where a test ties OnError to it. Tests written with this fixture share one demo
// database, so rows they add or change have to be put back by the test itself.
class ZPCDialogsGui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        // The call hands back the handler that was in place, and TearDown restores it from FOld. A
        // test may therefore put in handlers of its own, even ones that capture its locals,
        // without restoring anything.
        FOld = SetMessageBoxHandler([this](TMessageBoxRequest &R) {
            Asked << R.Text;
            return Answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(FOld);
        // Managers opened through ShowZPCMan with no parent, or left as raw pointers by Zones(),
        // belong to no test variable, so they are found here among the top-level widgets and
        // closed.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmZPCMan *>(w))
                w->close();
        // Closing a window that deletes itself on close only posts the deletion, and no event loop
        // runs here to deliver it. The posted deletions are carried out by hand, and before
        // StopDM, because the windows work on the data module's connection.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        objtest::StopDM();
    }
    // Opens a zones manager on the scheme with the given caption. A caption that is not in the box
    // gives index -1, which leaves no scheme chosen. The caller either holds the window in a
    // unique_ptr or leaves it to TearDown. A window held by a unique_ptr must not be closed with
    // its posted deletion then carried out, or it would be deleted twice.
    TfrmZPCMan *Zones(const QString &AScheme)
    {
        auto *w = new TfrmZPCMan(mmZones, CurrentDBConnection());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->cmbZoneGroup->setCurrentIndex(w->cmbZoneGroup->findText(AScheme));
        w->OnError = [this](const QString &M) { Errors << M; };
        return w;
    }
    // The re-billing start, when a change marked calls: not set, the change kept.
    static bool NoRebill(QDialog *D)
    {
        // True stands for accepting the dialog and false for cancelling it. Any dialog other than
        // the re-billing start is cancelled, so this can serve as a whole OnDialog hook or as the
        // last branch of one that handles its own dialog first.
        if (auto *r = qobject_cast<TframeAutoRebillBegin *>(D)) {
            r->rbNone->setChecked(true);
            return true;
        }
        return false;
    }
    QTemporaryDir home;
    QStringList Asked, Errors;
    // Read at the time of each box, so a test can change it between two calls; answers that differ
    // within one call need a handler of the test's own.
    int Answer = IDOK;
    TMessageBoxHandler FOld;
};

// Reads one value through a connection made here rather than through CurrentDBConnection(), so
// what the application wrote but did not commit does not show. That is what lets the tests take
// the result as really saved.
QString Q(const char *Sql)
{
    auto c = bvxtest::connectTestDb();
    return QString::fromStdString(bvxtest::scalar(c.get(), Sql));
}

// Runs one or more statements, separated by semicolons, past the application. Windows already open
// are not told of the change, so rows a window is to show are written before it loads them.
void X(const char *Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// A null QDate stands for an open side of the period, matching a null begin_dt or end_dt in the
// table.
TZoneLink Link(qint64 Id, const QDate &B, const QDate &E)
{
    TZoneLink l;
    l.Id = Id;
    l.Begin = B;
    l.End = E;
    return l;
}

} // namespace

// Three links with one begin and different ends: the begin shows, the end is empty; only the
// date changed is written into each, a change taken back writes nothing.
TEST_F(ZPCDialogsGui, TheCommonDateShowsAndOnlyTheChangedOneIsWritten)
{
    const QDate b(2026, 1, 1);
    TfrmZPC d({Link(1, b, QDate(2026, 6, 30)), Link(2, b, QDate()), Link(3, b, QDate(2026, 12, 31))});
    EXPECT_EQ(d.windowTitle(), u"Период связи (3)"_qs);
    EXPECT_EQ(d.chkBegin->checkState(), Qt::Checked);
    EXPECT_EQ(d.edBeginDt->date(), b);
    // The box has three states: checked for one common date, unchecked when all the links are open
    // on that side, and partially checked when they differ. Here the ends are 30 June, none and 31
    // December, so they differ.
    EXPECT_EQ(d.chkEnd->checkState(), Qt::PartiallyChecked) << "the ends differ";
    EXPECT_EQ(d.edEndDt->text().trimmed(), QString()) << "a differing date shows empty";
    EXPECT_TRUE(d.ChangedLinks().isEmpty());

    d.edBeginDt->setDate(QDate(2026, 3, 1));
    EXPECT_TRUE(d.Changed(TfrmZPC::fBegin));
    EXPECT_FALSE(d.lblBeginMark->isHidden()) << "the change is marked";
    EXPECT_FALSE(d.Changed(TfrmZPC::fEnd));
    // Each link comes back whole, with the changed side replaced and the other side taken from
    // that link. Link 1 turns from 1 January..30 June into 1 March..30 June, while link 2 keeps
    // its open end.
    const QList<TZoneLink> out = d.ChangedLinks();
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].Begin, QDate(2026, 3, 1));
    EXPECT_EQ(out[0].End, QDate(2026, 6, 30));
    EXPECT_EQ(out[1].End, QDate()) << "an open end stays open";
    EXPECT_EQ(out[2].End, QDate(2026, 12, 31));

    // An end before a start is refused; a begin moved past one link's end too.
    d.edBeginDt->setDate(QDate(2026, 7, 1));
    // The check is made link by link: 1 July lies after link 1's end of 30 June, though link 2 is
    // open and link 3 runs to 31 December. One link in the wrong order is enough to disable OK.
    EXPECT_FALSE(d.btnOk->isEnabled()) << "link 1 would end before it starts";
    // Undo puts back the value loaded at the start, so the field no longer counts as changed: the
    // mark goes, OK is enabled again and no link is left to write.
    d.Undo(TfrmZPC::fBegin);
    EXPECT_TRUE(d.lblBeginMark->isHidden());
    EXPECT_EQ(d.edBeginDt->date(), b);
    EXPECT_TRUE(d.btnOk->isEnabled());
    EXPECT_TRUE(d.ChangedLinks().isEmpty()) << "the change taken back writes nothing";

    // Setting the differing end gives every link that end; opening it opens them all.
    d.chkEnd->setCheckState(Qt::Checked);
    // None of the three links ended on this date, so all three are reported, and each keeps the
    // common begin.
    d.edEndDt->setDate(QDate(2027, 1, 31));
    ASSERT_EQ(d.ChangedLinks().size(), 3);
    for (const TZoneLink &l : d.ChangedLinks()) {
        EXPECT_EQ(l.Begin, b);
        EXPECT_EQ(l.End, QDate(2027, 1, 31));
    }
    // An unchecked end means no end at all. What is reported is decided for each link by comparing
    // it with its loaded value, not by the field alone, so link 2, which had no end from the
    // start, drops out of the list.
    d.chkEnd->setCheckState(Qt::Unchecked);
    const QList<TZoneLink> open = d.ChangedLinks();
    ASSERT_EQ(open.size(), 2) << "link 2 is open already";
    EXPECT_EQ(open[0].Id, 1);
    EXPECT_EQ(open[1].Id, 3);
}

// The agent 7495 lies in a zone of each agent scheme, one link without a begin: the codes manager
// gives both one end in one change; the begins stay each link's own, and Cancel writes nothing.
TEST_F(ZPCDialogsGui, TheEndOfACodesLinksInSeveralZonesIsSetAtOnce)
{
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes, 4301);
    w->OnError = [this](const QString &M) { Errors << M; };
    ASSERT_EQ(w->CurrentMasterId(), 4301);
    ASSERT_EQ(w->tvDetail->topLevelItemCount(), 2);
    w->tvDetail->selectAll();
    EXPECT_TRUE(w->btnPeriod->isEnabled());
    // Puts all links of the code into one string, zone:begin..end in zone order, with a dash for a
    // null date. The text 1:2026-01-01..- 8:-..- reads as zone 1 from 1 January without an end and
    // zone 8 open on both sides.
    const char *kLinks = "select string_agg(zpc_id || ':' || coalesce(to_char(begin_dt, 'YYYY-MM-DD'), '-') || '..' "
                         "|| coalesce(to_char(end_dt, 'YYYY-MM-DD'), '-'), ' ' order by zpc_id) "
                         "from zones_phone_codes where phone_code_id = 4301";
    const QString before = Q(kLinks);
    ASSERT_EQ(before, u"1:2026-01-01..- 8:-..-"_qs);

    int shown = 0;
    // The hook takes the place of running the dialog: it gets the dialog ready filled, changes its
    // fields, and its result counts as OK or Cancel. Here the end is set and then cancelled, so
    // the comparison with the earlier string shows that edits in the dialog alone reach no row.
    w->OnDialog = [&](QDialog *D) {
        if (auto *p = qobject_cast<TfrmZPC *>(D)) {
            ++shown;
            // One link begins on 1 January and the other has no begin, which counts as differing.
            // Both ends are null, which counts as agreeing, so that box is plainly unchecked.
            EXPECT_EQ(p->chkBegin->checkState(), Qt::PartiallyChecked);
            EXPECT_EQ(p->chkEnd->checkState(), Qt::Unchecked) << "all ends are open";
            p->chkEnd->setCheckState(Qt::Checked);
            p->edEndDt->setDate(QDate(2027, 12, 31));
            return false;
        }
        return NoRebill(D);
    };
    w->EditLinkPeriod();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Q(kLinks), before) << "Cancel writes nothing";

    w->tvDetail->selectAll();
    w->OnDialog = [&](QDialog *D) {
        if (auto *p = qobject_cast<TfrmZPC *>(D)) {
            p->chkEnd->setCheckState(Qt::Checked);
            p->edEndDt->setDate(QDate(2027, 12, 31));
            return true;
        }
        return NoRebill(D);
    };
    w->EditLinkPeriod();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // A transaction left open on the shared connection would reach into whatever runs on it next,
    // so the tests check after a change that it was ended.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(Q(kLinks), u"1:2026-01-01..2027-12-31 8:-..2027-12-31"_qs);
    // Both ends were null before the change, so this brings the demo links back to their first
    // state for the other tests.
    X("update zones_phone_codes set end_dt = null where phone_code_id = 4301");
}

// The zones of "Москва и область" into the agent traffic scheme: the tree and links come along
// with new ids; a choice is needed, and the class box keeps to the window's class.
TEST_F(ZPCDialogsGui, TheZonesOfAnotherSchemeAreCopiedWithTheirTreeAndLinks)
{
    std::unique_ptr<TfrmZPCMan> w(Zones(u"Агентская схема трафика"_qs));
    ASSERT_TRUE(w->btnCopyZones->isEnabled());
    QStringList offered;
    QString dest;
    // The hook presses the dialog's own Copy() instead of OK, first without a source and then with
    // one. The result of the second call is returned, so the manager goes on as after a successful
    // copy. Dialogs of other types fall through to NoRebill.
    w->OnDialog = [&](QDialog *D) {
        auto *d = qobject_cast<TfrmCopyZonesFrom *>(D);
        if (!d)
            return NoRebill(D);
        for (int i = 0; i < d->cbZoneGroup->count(); ++i)
            offered << d->cbZoneGroup->itemText(i);
        dest = d->cmdDestZoneGroup->currentText();
        EXPECT_FALSE(d->cmdDestZoneGroup->isEnabled());
        EXPECT_FALSE(d->chbCurrentSrvClass->isHidden()) << "the window keeps to telephony";
        EXPECT_EQ(d->lblSrvClass->text(), u"Телефония"_qs);
        // No source chosen: refused, the dialog stays.
        EXPECT_FALSE(d->Copy());
        d->cbZoneGroup->setCurrentIndex(d->cbZoneGroup->findText(u"Москва и область"_qs));
        d->chbCurrentSrvClass->setChecked(true);
        return d->Copy();
    };
    w->CopyZonesFrom();
    // Exactly one message is expected: the refused first attempt, reported through the manager's
    // OnError. The second attempt must add none.
    EXPECT_EQ(Errors, (QStringList{u"Выберите схему зон"_qs}));
    EXPECT_EQ(dest, u"Агентская схема трафика"_qs);
    EXPECT_EQ(offered.first(), u"( основная )"_qs);
    EXPECT_FALSE(offered.contains(u"Агентская схема трафика"_qs)) << "not into itself";
    EXPECT_TRUE(offered.contains(u"Интернет-трафик"_qs));
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    // Russia with its three children, the children under the copy of their parent.
    EXPECT_EQ(Q("select string_agg(c.zone_name || '<' || coalesce(p.zone_name, '-'), ',' order by c.zone_name) "
                "from zones c left join zones p on p.zone_id = c.par_zone_id "
                "where c.zone_group_id = 4302 and c.zone_id not in (4303, 4304)"),
              u"Мобильные МТС<Россия,Москва<Россия,Россия<-,Санкт-Петербург<Россия"_qs);
    // The query above compares names only, and the source's zones carry the same names, so a copy
    // hanging under a zone of the source scheme would pass it. This one looks at the parents' ids:
    // each copy with a parent must have it inside scheme 4302. Zones 4303 and 4304 are left out
    // because they were in the scheme before the copy.
    EXPECT_EQ(Q("select count(*) from zones p where p.zone_group_id = 4302 and p.zone_id not in (4303, 4304) "
                "and p.par_zone_id is not null and p.par_zone_id not in "
                "(select zone_id from zones where zone_group_id = 4302)"),
              u"0"_qs)
        << "no copy hangs under the source's zones";
    EXPECT_EQ(Q("select string_agg(p.full_phone_code, ',' order by p.full_phone_code) from zones_phone_codes l "
                "join zones z on z.zone_id = l.zone_id join phone_codes p on p.phone_code_id = l.phone_code_id "
                "where z.zone_group_id = 4302 and z.zone_id not in (4303, 4304)"),
              u"7,7495,74957,7812,7916"_qs);
    QStringList names;
    for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
        names << (*it)->text(0);
    EXPECT_TRUE(names.contains(u"Санкт-Петербург"_qs)) << "the list shows the copies";
    // The links go before the zones they refer to. Zones 4303 and 4304 belong to the demo scheme
    // and stay.
    X("delete from zones_phone_codes where zone_id in (select zone_id from zones where zone_group_id = 4302 "
      "and zone_id not in (4303, 4304)); "
      "delete from zones where zone_group_id = 4302 and zone_id not in (4303, 4304)");
}

// Zones of another class are not copied with the class box on; from "( основная )" the database
// is asked with no source and refuses.
TEST_F(ZPCDialogsGui, TheClassBoxLimitsTheCopyAndTheMainItemHasNoScheme)
{
    TfrmCopyZonesFrom d(CurrentDBConnection());
    d.Preload(4302, u"T"_qs);
    d.OnError = [this](const QString &M) { Errors << M; };
    d.cbZoneGroup->setCurrentIndex(d.cbZoneGroup->findText(u"Интернет-трафик"_qs));
    d.chbCurrentSrvClass->setChecked(true);
    // A copy that finds no zone of the chosen class still succeeds. The scheme keeps its two demo
    // zones, and no error is added.
    ASSERT_TRUE(d.Copy());
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 4302"), u"2"_qs) << "internet zones are not telephony";
    d.cbZoneGroup->setCurrentIndex(0);
    // The first item is a real choice in the box, but it stands for no scheme, so its id is 0 and
    // the copy fails with the same text as when nothing is chosen.
    EXPECT_EQ(d.SourceId(), 0);
    EXPECT_FALSE(d.Copy());
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains(u"Выберите схему зон"_qs)) << Errors[0].toStdString();

    // Without a class there is no class box and every zone goes.
    TfrmCopyZonesFrom all(CurrentDBConnection());
    // With no class given the box is hidden, and checking it from code has no effect: the two
    // internet zones are copied, which makes four with the two demo zones. A hidden box must not
    // limit the copy.
    all.Preload(4302, QString());
    EXPECT_TRUE(all.chbCurrentSrvClass->isHidden());
    all.chbCurrentSrvClass->setChecked(true);
    all.cbZoneGroup->setCurrentIndex(all.cbZoneGroup->findText(u"Интернет-трафик"_qs));
    ASSERT_TRUE(all.Copy());
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 4302"), u"4"_qs);
    X("delete from zones_phone_codes where zone_id in (select zone_id from zones where zone_group_id = 4302 "
      "and zone_id not in (4303, 4304)); "
      "delete from zones where zone_group_id = 4302 and zone_id not in (4303, 4304)");
}

namespace {

// A scheme of its own: a root with two children, the second with a grandchild.
void MakeTree()
{
    // Parents are inserted before the zones that name them. The ids are fixed for the tests to
    // use: 990011 is the root, 990012 and 990013 are its children, and 990014 lies under 990013.
    X("insert into zone_groups (zone_group_id, name, service_class) values (990001, 'Удаляемая схема', 'T'); "
      "insert into zones (zone_id, zone_group_id, zone_name, call_type, service_class) values "
      "(990011, 990001, 'Корень', 'M', 'T'); "
      "insert into zones (zone_id, zone_group_id, par_zone_id, zone_name, call_type, service_class) values "
      "(990012, 990001, 990011, 'Первая', 'M', 'T'), (990013, 990001, 990011, 'Вторая', 'M', 'T'); "
      "insert into zones (zone_id, zone_group_id, par_zone_id, zone_name, call_type, service_class) values "
      "(990014, 990001, 990013, 'Внучка', 'M', 'T')");
}

// Deletes in the order of dependence: tariff rows, plans, then zones from the bottom up (those
// whose parent has a parent, then the other children, then the root), and the scheme last. Rows
// already gone do no harm. Links to codes are not touched here, so a test that adds links to these
// zones removes them first.
void DropTree()
{
    X("delete from tariff_tables where tariff_plan_id between 990101 and 990111; "
      "delete from tariff_plans where tariff_plan_id between 990101 and 990111; "
      "delete from zones where zone_group_id = 990001 and par_zone_id in "
      "(select zone_id from zones where zone_group_id = 990001 and par_zone_id is not null); "
      "delete from zones where zone_group_id = 990001 and par_zone_id is not null; "
      "delete from zones where zone_group_id = 990001; delete from zone_groups where zone_group_id = 990001");
}

// Makes the selection exactly the given zones, at any depth of the tree. The result is false when
// an id is not in the tree. The ids must differ from each other, because the count of items found
// is compared with the length of the list.
bool Select(TfrmZPCMan *W, const QList<qint64> &AIds)
{
    W->tvMaster->clearSelection();
    int n = 0;
    for (QTreeWidgetItemIterator it(W->tvMaster); *it; ++it)
        if (AIds.contains((*it)->data(0, Qt::UserRole).toLongLong())) {
            (*it)->setSelected(true);
            ++n;
        }
    return n == AIds.size();
}

// The list is opened from the manager with its editor, questions and errors all answered by hooks:
// a scheme is added, and the deletion of scheme 4201, which has zones, is refused. A second list,
// made without the manager, then deletes the new, empty scheme.
TEST_F(ZPCDialogsGui, ASchemeIsMadeInTheListAndGoesOnlyWhenEmpty)
{
    TfrmZPCMan *w = Zones(u"Москва и область"_qs);
    QStringList errors;
    w->OnDialog = [&](QDialog *D) {
        auto *list = qobject_cast<TfrmZoneSchemes *>(D);
        if (!list)
            return false;
        EXPECT_EQ(list->CurrentId(), 4201) << "the manager's scheme current";
        list->OnError = [&](const QString &M) { errors << M; };
        list->OnConfirm = [](const QString &) { return true; };
        // Stands for the user in the editor. OK must be disabled until a name is typed, and its
        // state after the fields are filled is returned, so a form that still refuses counts as
        // cancelled.
        list->OnEditor = [](TfrmZoneScheme *E) {
            EXPECT_FALSE(E->btnOk->isEnabled()) << "no name, no scheme";
            E->edName->setText(u"Межгород"_qs);
            E->cmbGrid->setCurrentIndex(E->cmbGrid->findText(u"Единая нумерация"_qs));
            return E->btnOk->isEnabled();
        };
        list->AddScheme();
        // The class is the grid's while the scheme has none of its own.
        const QTreeWidgetItem *i = list->tvSchemes->currentItem();
        // The hook returns a value, and the ASSERT macros can only be used in functions that
        // return void, so a null item is handled by a plain return.
        if (!i)
            return false;
        EXPECT_EQ(QStringList({i->text(0), i->text(1), i->text(3), i->text(4)}),
                  (QStringList{u"Межгород"_qs, u"Единая нумерация"_qs, u"Телефония"_qs, u"0"_qs}));
        list->show();
        QApplication::processEvents();
        bvxtest::SaveShot(list, u"zone_schemes"_qs);
        // A scheme with zones stays.
        EXPECT_TRUE(list->GoToId(4201));
        // The question is answered with yes by the hook, so it is the refusal itself that keeps
        // the scheme. The message is checked, and then the scheme is looked up once more in the
        // list.
        list->DeleteScheme();
        EXPECT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.value(0).contains(u"В схеме есть тарифные зоны: сначала удалите их"_qs))
            << errors.join(u'|').toStdString();
        EXPECT_TRUE(list->GoToId(4201));
        return true;
    };
    w->EditSchemes();
    EXPECT_GE(w->cmbZoneGroup->findText(u"Межгород"_qs), 0) << "offered in the manager at once";
    EXPECT_EQ(w->cmbZoneGroup->currentText(), u"Москва и область"_qs);
    TfrmZoneSchemes list(CurrentDBConnection());
    list.OnConfirm = [](const QString &) { return true; };
    list.OnError = [&](const QString &M) { errors << M; };
    const QTreeWidgetItem *made = nullptr;
    // The id was given when the scheme was saved and is not known here, so the row is found by its
    // name.
    for (int r = 0; r < list.tvSchemes->topLevelItemCount(); ++r)
        if (list.tvSchemes->topLevelItem(r)->text(0) == u"Межгород"_qs)
            made = list.tvSchemes->topLevelItem(r);
    ASSERT_TRUE(made);
    list.tvSchemes->setCurrentItem(const_cast<QTreeWidgetItem *>(made));
    list.DeleteScheme();
    // The list of errors is shared by both dialogs, so one entry means the earlier refusal only:
    // deleting the empty scheme reported nothing.
    EXPECT_EQ(errors.size(), 1);
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from zone_groups where name = 'Межгород'"), "0");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

// The references' zone schemes go through the same editor and the server's routines: the
// frame writes no row itself, a refused delete keeps the scheme, a made one is current.
TEST_F(ZPCDialogsGui, TheSchemesReferenceWritesThroughTheServer)
{
    QStringList errors, questions;
    QString name = u"Межгород"_qs;
    TZoneSchemeHooks hooks;
    // The hook reads the name by reference, so giving that variable a new value before an action
    // decides what the next editor is filled with.
    hooks.OnEditor = [&](TfrmZoneScheme *E) {
        E->edName->setText(name);
        return true;
    };
    hooks.OnConfirm = [&](const QString &Q) {
        questions << Q;
        return true;
    };
    hooks.OnError = [&](const QString &M) { errors << M; };
    // The registration outlives this test while the hooks refer to its locals. That is why an
    // empty writer is registered at the end, which also lets the next test begin with no writer in
    // place.
    RegisterZoneSchemeReference(hooks);
    TbuDataContainer *c = CurrentDatabase()->FindContainer(u"zone_groups"_qs);
    ASSERT_NE(c, nullptr);
    c->SQLCheckUp(true, true);
    QWidget host;
    TframeReference frame(&host);
    frame.SetContainer(c);
    frame.Init();
    frame.Open();
    // Gives 0 when the frame has no current record, so a comparison with a real id fails instead
    // of reading a null record.
    const auto current = [&] {
        TbuRecord r = frame.CurrentRecord();
        return r ? c->FieldByName(u"zone_group_id"_qs)->GetAsInt64(r) : 0;
    };
    // Tries to make the scheme with this id current by walking the loaded records. It is false for
    // a scheme the container no longer holds, which the last step uses to see that the deleted row
    // has left the list.
    const auto go = [&](qint64 AId) {
        for (int i = 0; i < c->Records()->RecordCount(); ++i)
            if (c->FieldByName(u"zone_group_id"_qs)->GetAsInt64(c->Records()->At(i)) == AId)
                frame.SetCurrentRecord(c->Records()->At(i));
        return current() == AId;
    };

    frame.acNewExecute(frame.acNew);
    const QString made = Q("select zone_group_id from zone_groups where name = 'Межгород'");
    ASSERT_FALSE(made.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_EQ(current(), made.toLongLong()) << "the new scheme is current";

    name = u"Межгород и мир"_qs;
    frame.acEditExecute();
    // The row is found by its highest id and the common start of both names, not by the new name,
    // so a rename that did not happen would show the old name in the failure instead of an empty
    // value.
    EXPECT_EQ(Q("select name from zone_groups where zone_group_id = (select max(zone_group_id) from zone_groups "
                "where name like 'Межгород%')"),
              name);

    // Blank names are refused by the server too, and the row stays as it was.
    name = u"   "_qs;
    frame.acEditExecute();
    EXPECT_EQ(Q("select count(*) from zone_groups where name = 'Межгород и мир'"), u"1"_qs);

    ASSERT_TRUE(go(4201));
    // The blank name before this may have left a message of its own. Clearing the list makes the
    // count below speak of the deletion alone.
    errors.clear();
    frame.acDeleteExecute();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.value(0).contains(u"В схеме есть тарифные зоны: сначала удалите их"_qs));
    EXPECT_EQ(Q("select count(*) from zone_groups where zone_group_id = 4201"), u"1"_qs);

    ASSERT_TRUE(go(made.toLongLong()));
    frame.acDeleteExecute();
    // The last question is the one for this scheme, and it carries the name after the rename, so
    // the frame took over the edited row.
    EXPECT_EQ(questions.value(questions.size() - 1), u"Удалить схему зон \"Межгород и мир\"?"_qs);
    EXPECT_EQ(Q("select count(*) from zone_groups where name like 'Межгород%'"), u"0"_qs);
    EXPECT_FALSE(go(made.toLongLong())) << "gone from the list";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    frame.Done();
    RegisterReferenceWriter(u"zone_groups"_qs, {});
}

// The schemes are a reference of the browser, read-only where no writer takes their saves and
// written through it where one does.
TEST_F(ZPCDialogsGui, TheSchemesReferenceIsWritableOnlyThroughItsWriter)
{
    QPointer<TfrmReferences> refs = ShowReferences(nullptr, {});
    ASSERT_TRUE(refs);
    TframeReferences *list = refs->frameReferences;
    // Finds a reference by its table name in the browser's own list, and gives a null record when
    // there is none, which the ASSERT after each call catches.
    const auto find = [list](const QString &AName) {
        for (int i = 0; i < list->Container()->Records()->RecordCount(); ++i)
            if (list->RowValue(list->Container()->Records()->At(i), "name").toString() == AName)
                return list->Container()->Records()->At(i);
        return TbuRecord(nullptr);
    };
    TbuRecord row = find(u"zone_groups"_qs);
    ASSERT_TRUE(row);
    EXPECT_EQ(list->RowValue(row, "caption").toString(), u"Схемы тарифных зон"_qs);
    EXPECT_EQ(list->RowValue(row, "area").toString(), u"Коды направлений и схемы зон"_qs);
    // The code grids beside them, an ordinary reference.
    TbuRecord grids = find(u"phone_code_groups"_qs);
    ASSERT_TRUE(grids);
    EXPECT_EQ(list->RowValue(grids, "caption").toString(), u"Сетки кодов направлений"_qs);
    EXPECT_EQ(list->RowValue(grids, "area").toString(), u"Коды направлений и схемы зон"_qs);
    EXPECT_EQ(list->RowValue(grids, "readonly").toInt(), 0);
    // The pass without a writer has to come first, because a registered writer stays in force
    // until it is replaced. The frame is built anew in each pass, as what it allows is settled
    // when it is set up and opened.
    for (bool writer : {false, true}) {
        if (writer)
            RegisterZoneSchemeReference();
        QWidget host;
        TframeReference frame(&host);
        SetupReferenceFrame(&frame, list, row);
        frame.Init();
        frame.Open();
        EXPECT_EQ(frame.Allow(avNew), writer);
        EXPECT_EQ(frame.Allow(avEdit), writer);
        EXPECT_EQ(frame.Allow(avDelete), writer);
        frame.Done();
    }
    // Takes the writer away again, so that later tests find the reference as this one did.
    RegisterReferenceWriter(u"zone_groups"_qs, {});
    refs->close();
}

} // namespace

// A parent whose children are not all selected: asked once more, and its whole subtree goes;
// with every descendant selected there is no second question; Cancel deletes nothing.
TEST_F(ZPCDialogsGui, DeletingAParentTakesItsWholeSubtreeAfterAskingWhenNotAllWereSelected)
{
    MakeTree();
    std::unique_ptr<TfrmZPCMan> w(Zones(u"Удаляемая схема"_qs));
    // Zone 990013 has the child 990014, which is left unselected, so this deletion needs both
    // questions.
    ASSERT_TRUE(Select(w.get(), {990013}));
    Answer = IDCANCEL;
    w->DeleteZone();
    ASSERT_EQ(Asked.size(), 1) << "Cancel at the first question ends it";
    EXPECT_TRUE(Asked[0].contains(u"выделенные тарифные зоны"_qs)) << Asked[0].toStdString();
    Asked.clear();
    Answer = IDOK;
    // The second question answered with Cancel.
    int n = 0;
    // Counts the boxes to give OK to the first and Cancel to the second. The selection is not made
    // again, as the cancelled attempt before left it as it was.
    SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        Asked << R.Text;
        return ++n == 1 ? IDOK : IDCANCEL;
    });
    w->DeleteZone();
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_EQ(Asked[1], u"Не все дочерние зоны выделены, но они тоже будут удалены.\r\nПродолжить?"_qs);
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 990001"), u"4"_qs);

    SetMessageBoxHandler([this](TMessageBoxRequest &R) {
        Asked << R.Text;
        return IDOK;
    });
    Asked.clear();
    // The deletion changes data that may call for re-billing, so the start dialog, if it comes, is
    // accepted with nothing set.
    w->OnDialog = NoRebill;
    ASSERT_TRUE(Select(w.get(), {990013}));
    w->DeleteZone();
    EXPECT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Q("select string_agg(zone_name, ',' order by zone_id) from zones where zone_group_id = 990001"),
              u"Корень,Первая"_qs);
    QStringList left;
    for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
        left << (*it)->text(0);
    EXPECT_EQ(left, (QStringList{u"Корень"_qs, u"Первая"_qs})) << "the list drops them without a reload";

    // The whole rest selected: one question.
    Asked.clear();
    // The root and its one remaining child are all that is left of the tree, so no unselected
    // descendant is there to ask about.
    ASSERT_TRUE(Select(w.get(), {990011, 990012}));
    w->DeleteZone();
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 990001"), u"0"_qs);
    DropTree();
}

// Zones that tariff tables use are not deleted: the plans are named by name with their rows,
// ten of them and "  ..." past ten.
TEST_F(ZPCDialogsGui, ZonesInTariffTablesAreRefusedWithTheirPlansNamed)
{
    struct TCase
    {
        int Plans;
        bool Dots;
    };
    // The two cases sit on either side of the limit: ten plans are all listed with no dots, and
    // with eleven the last gives way to the dots.
    for (const TCase c : {TCase{10, false}, TCase{11, true}}) {
        SCOPED_TRACE(c.Plans);
        MakeTree();
        // Plans 01..N on the grandchild; plan 01 twice.
        X(QStringLiteral("insert into tariff_plans (tariff_plan_id, name) select 990100 + g, 'План ' || lpad(g::text, 2, '0') "
                         "from generate_series(1, %1) g; "
                         "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id) "
                         "select 990200 + g, 990100 + g, 990014 from generate_series(1, %1) g; "
                         "update tariff_tables set end_dt = '2026-06-30' where tariff_table_id = 990201; "
                         "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, start_dt) "
                         "values (990299, 990101, 990014, '2026-07-01')")
              .arg(c.Plans)
              .toUtf8()
              .constData());
        std::unique_ptr<TfrmZPCMan> w(Zones(u"Удаляемая схема"_qs));
        w->OnDialog = NoRebill;
        // All four zones are selected so that the question about unselected children does not come
        // up, and the second box can only be the refusal.
        ASSERT_TRUE(Select(w.get(), {990011, 990012, 990013, 990014}));
        Asked.clear();
        w->DeleteZone();
        ASSERT_EQ(Asked.size(), 2) << "the delete question, then the refusal";
        const QString m = Asked[1];
        // The number in brackets counts the plan's rows. Plan 01 has two, one up to 30 June and
        // one from 1 July, and each of the others has one. The two-digit numbers make the order by
        // name the same as the order by number.
        EXPECT_TRUE(m.startsWith(u"Удаляемые тарифные зоны указана в таблицах тарификации следующих тарифных планов:"
                                 "\r\n  План 01 (2)\r\n  План 02 (1)"_qs))
            << m.toStdString();
        EXPECT_TRUE(m.contains(u"\r\n  План 10 (1)"_qs));
        EXPECT_FALSE(m.contains(u"План 11"_qs));
        EXPECT_EQ(m.contains(u"\r\n  ...\r\n"_qs), c.Dots) << m.toStdString();
        EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 990001"), u"4"_qs) << "nothing deleted";
        // One row for each plan and the second row of plan 01: 11 rows in the first case and 12 in
        // the second.
        EXPECT_EQ(Q("select count(*) from tariff_tables where zone_id = 990014"), QString::number(c.Plans + 1));
        EXPECT_FALSE(CurrentDBConnection()->InTransaction());
        // The window goes before the rows it shows are deleted, and the next pass opens its own on
        // a new tree.
        w.reset();
        DropTree();
    }
}

// From a link to the linked row: the code's zone opens in the zones manager in its own scheme
// with the code's link current, and back from there to the code.
TEST_F(ZPCDialogsGui, ALinkLeadsToItsZoneAndBackToItsCode)
{
    TfrmZPCMan *codes = ShowZPCMan(nullptr, mmPhoneCodes, 4503);
    ASSERT_EQ(codes->CurrentMasterId(), 4503);
    ASSERT_TRUE(codes->GoToLinkOf(4502, 0));
    EXPECT_EQ(codes->btnGoToLinked->text(), u"Перейти к зоне"_qs);
    codes->GoToLinked();
    TfrmZPCMan *zones = nullptr;
    // GoToLinked returns nothing, so the window it opened is looked for among the top-level ones
    // by type, mode and visibility. The codes manager is of the same type and is told apart by its
    // mode.
    for (QWidget *t : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<TfrmZPCMan *>(t); m && m->Mode() == mmZones && m->isVisible())
            zones = m;
    ASSERT_TRUE(zones);
    EXPECT_EQ(zones->cmbZoneGroup->currentText(), u"Москва и область"_qs);
    EXPECT_EQ(zones->CurrentMasterId(), 4502);
    ASSERT_TRUE(zones->tvDetail->currentItem());
    EXPECT_EQ(zones->tvDetail->currentItem()->text(0), u"74957"_qs);

    // A zone of another scheme than the one shown.
    ShowZPCMan(nullptr, mmZones, 4303, 4301);
    // The result of ShowZPCMan is not used: the checks look at the window found above, so they
    // also prove that an open manager of this mode is taken again and switched to the other
    // scheme.
    EXPECT_EQ(zones->cmbZoneGroup->currentText(), u"Агентская схема трафика"_qs);
    EXPECT_EQ(zones->CurrentMasterId(), 4303);
    ASSERT_TRUE(zones->tvDetail->currentItem());
    EXPECT_EQ(zones->tvDetail->currentItem()->text(0), u"7495"_qs);

    // A zone of a scheme of another class: the class follows.
    ShowZPCMan(nullptr, mmZones, 9892);
    EXPECT_EQ(zones->cmbZoneGroup->currentText(), u"Интернет-трафик"_qs);
    EXPECT_EQ(zones->CurrentMasterId(), 9892);
    // The internet zone was opened without a linked code. Going back to zone 4303 with code 4301
    // makes that link current, which the way back to the code starts from.
    ShowZPCMan(nullptr, mmZones, 4303, 4301);

    EXPECT_EQ(zones->btnGoToLinked->text(), u"Перейти к коду"_qs);
    zones->GoToLinked();
    // The codes manager opened at the start stood on 4503, and the same window is now on 4301,
    // with the link to the zone it was reached from as the current one.
    EXPECT_EQ(codes->CurrentMasterId(), 4301);
    ASSERT_TRUE(codes->tvDetail->currentItem());
    EXPECT_EQ(codes->tvDetail->currentItem()->text(1), u"Москва"_qs);
    EXPECT_EQ(codes->tvDetail->currentItem()->text(0), u"Агентская схема трафика"_qs);
}

// Links are removed after one question, and a second one when some are bound to a service group;
// Cancel at either keeps every link.
TEST_F(ZPCDialogsGui, UnlinkingAsksOnceMoreForLinksOfAServiceGroup)
{
    MakeTree();
    // Three codes on one zone, with service groups 0, 1 and 2. Group 0 means bound to none, so the
    // second question must count two links out of three.
    X("insert into zones_phone_codes (phone_code_id, zone_id, service_group_id, begin_dt) values "
      "(4503, 990012, 0, '2026-01-01'), (4504, 990012, 1, '2026-01-01'), (4505, 990012, 2, '2026-01-01')");
    std::unique_ptr<TfrmZPCMan> w(Zones(u"Удаляемая схема"_qs));
    w->OnDialog = NoRebill;
    ASSERT_TRUE(w->GoToId(990012));
    ASSERT_EQ(w->tvDetail->topLevelItemCount(), 3);
    w->tvDetail->selectAll();
    const char *kLeft = "select count(*) from zones_phone_codes where zone_id = 990012";
    // Each pass cancels at a different question, so the number of boxes shown equals the number of
    // the one cancelled. The links stay selected after a Cancel, and the second pass relies on
    // that.
    for (int cancelAt : {1, 2}) {
        int n = 0;
        Asked.clear();
        SetMessageBoxHandler([&](TMessageBoxRequest &R) {
            Asked << R.Text;
            return ++n == cancelAt ? IDCANCEL : IDOK;
        });
        w->Unlink();
        EXPECT_EQ(Asked.size(), cancelAt);
        EXPECT_EQ(Q(kLeft), u"3"_qs);
    }
    // The list is cleared at the start of each pass, so it holds the two questions of the last
    // one, each with its own count.
    EXPECT_EQ(Asked, (QStringList{u"Удалить выделенные связи (3 шт.)?"_qs,
                                   u"Некоторые связи (2 шт.) привязаны к определённой группе услуг. Продолжить?"_qs}));
    // Only the unbound one: one question, and it goes.
    SetMessageBoxHandler([this](TMessageBoxRequest &R) {
        Asked << R.Text;
        return IDOK;
    });
    Asked.clear();
    // Only the link of code 74957, the one with group 0, is selected, so the question about
    // service groups must not appear and two links remain.
    w->tvDetail->clearSelection();
    for (int i = 0; i < w->tvDetail->topLevelItemCount(); ++i)
        if (w->tvDetail->topLevelItem(i)->text(0) == u"74957"_qs)
            w->tvDetail->topLevelItem(i)->setSelected(true);
    w->Unlink();
    EXPECT_EQ(Asked, (QStringList{u"Удалить выделенные связи (1 шт.)?"_qs}));
    EXPECT_EQ(Q(kLeft), u"2"_qs);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // DropTree deletes the zones but not their links, so the remaining two are removed before it.
    X("delete from zones_phone_codes where zone_id = 990012");
    w.reset();
    DropTree();
}

// Codes go with their whole subtrees: the question counts the selected codes, the second one the
// sub-codes that go with them, loaded or not; Cancel keeps them all.
TEST_F(ZPCDialogsGui, DeletingCodesCountsTheSubCodesThatGoWithThem)
{
    TbuDBConnection *db = CurrentDBConnection();
    // A parent of 0 makes a code of the top level, and each sub-code adds its digits to its
    // parent's. The four codes are 8880, 88801, 88802 and 888023, so one search for the start 8880
    // finds them all.
    const qint64 root = TZoneRoutines::AddCode(db, 0, u"8880"_qs, u"Проверка"_qs, u"T"_qs, QString());
    const qint64 a = TZoneRoutines::AddCode(db, root, u"1"_qs, u"Первый"_qs, u"T"_qs, QString());
    const qint64 b = TZoneRoutines::AddCode(db, root, u"2"_qs, u"Второй"_qs, u"T"_qs, QString());
    TZoneRoutines::AddCode(db, b, u"3"_qs, u"Внук"_qs, u"T"_qs, QString());
    const QString kLeft = QStringLiteral("select count(*) from phone_codes where full_phone_code like '8880%'");

    TfrmCodeSelector d(db);
    d.SetSearchText(u"8880\\"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(root));
    QStringList questions;
    bool answer = true;
    // The question is stored before the answer is worked out, so the first gets yes and every
    // later one gets no.
    d.OnConfirm = [&](const QString &Q) {
        questions << Q;
        return answer && questions.size() == 1;
    };
    d.OnError = [this](const QString &M) { Errors << M; };
    d.OnDialog = NoRebill;
    d.DeleteCodes();
    // One code is selected and three go with it: 88801, 88802 and 888023. The count therefore
    // cannot come from the rows on the screen.
    EXPECT_EQ(questions, (QStringList{u"Удалить выделенные коды (1 шт.)?"_qs,
                                       u"Некоторые выделенные коды имеют дочерние коды.\r\nУдаление кодов приведёт к удалению "
                                       "и их дочерних кодов (3 шт.).\r\nПродолжить удаление?"_qs}))
        << "the grandchild is not shown, it is counted";
    EXPECT_EQ(Q(kLeft.toUtf8().constData()), u"4"_qs);

    // In the codes manager: a code and a sub-code selected, the other two go along.
    TfrmZPCMan *w = ShowZPCMan(nullptr, mmPhoneCodes);
    w->OnError = [this](const QString &M) { Errors << M; };
    w->OnDialog = NoRebill;
    w->edSearch->setText(u"8880*"_qs);
    w->smiPCby->setCurrentIndex(w->smiPCby->findData(3));
    w->RefreshMaster();
    w->tvMaster->clearSelection();
    for (QTreeWidgetItemIterator it(w->tvMaster); *it; ++it)
        if (const qint64 id = (*it)->data(0, Qt::UserRole).toLongLong(); id == a || id == root)
            (*it)->setSelected(true);
    // The manager asks through message boxes, which the fixture answers with OK, whereas the
    // selector above asks through its OnConfirm hook.
    Asked.clear();
    w->DeleteCode();
    // Code 88801 is selected itself and is not counted again as a sub-code of 8880, so the second
    // question speaks of two codes, 88802 and 888023.
    EXPECT_EQ(Asked, (QStringList{u"Удалить выделенные коды (2 шт.)?"_qs,
                                   u"Некоторые выделенные коды имеют дочерние коды.\r\nУдаление кодов приведёт к удалению "
                                   "и их дочерних кодов (2 шт.).\r\nПродолжить удаление?"_qs}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    EXPECT_EQ(Q(kLeft.toUtf8().constData()), u"0"_qs);
    EXPECT_FALSE(db->InTransaction());
}

// Codes of a scheme are copied into another scheme or among the common codes, offered first; the
// codes' own scheme is not offered, common codes are offered no "( основная )", and codes of
// different schemes are refused.
TEST_F(ZPCDialogsGui, CodesAreCopiedIntoAnotherSchemeOrAmongTheCommonCodes)
{
    TbuDBConnection *db = CurrentDBConnection();
    const qint64 own = TZoneRoutines::AddCode(db, 0, u"8881"_qs, u"Схемный"_qs, u"T"_qs, QString());
    TZoneRoutines::AddCode(db, own, u"5"_qs, u"Схемный дочерний"_qs, u"T"_qs, QString());
    // The codes were added without a scheme. Both are moved into scheme 4201 before the search, so
    // the selector loads them as codes of that scheme.
    X("update phone_codes set zone_group_id = 4201 where full_phone_code like '8881%'");

    TfrmCodeSelector d(db);
    d.OnError = [this](const QString &M) { Errors << M; };
    d.OnDialog = NoRebill;
    d.SetSearchText(u"8881\\"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(own));
    QStringList offered;
    QString choose = u"( основная )"_qs;
    // The target dialog is known by the combo box inside it, not by its type. The list is copied
    // before the choice is made, and a caption that is not offered gives index -1, which cancels
    // the dialog.
    d.OnDialog = [&](QDialog *D) {
        auto *c = D->findChild<QComboBox *>(u"cmbZoneGroup"_qs);
        if (!c)
            return NoRebill(D);
        offered.clear();
        for (int i = 0; i < c->count(); ++i)
            offered << c->itemText(i);
        c->setCurrentIndex(c->findText(choose));
        return c->currentIndex() >= 0;
    };
    d.CopyCodes();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.first(), u"( основная )"_qs);
    EXPECT_FALSE(offered.contains(u"Москва и область"_qs)) << "not into its own scheme";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    // Each code is shown with its scheme, a dash for none, and the common codes come first. The
    // pair 8881 and 88815 must be there twice, since the copy leaves the codes of scheme 4201 in
    // place.
    EXPECT_EQ(Q("select string_agg(full_phone_code || ':' || coalesce(zone_group_id::text, '-'), ',' "
                "order by zone_group_id nulls first, full_phone_code) from phone_codes where full_phone_code like '8881%'"),
              u"8881:-,88815:-,8881:4201,88815:4201"_qs)
        << "the code and its sub-code, among the common codes";

    // A common code: every scheme, no "( основная )".
    EXPECT_EQ(TZoneRoutines::SchemesOfCodes(db, {4301}), (QList<qint64>{0}));
    // Code 4301 is a common one, for which SchemesOfCodes gives 0. The run is about what the
    // dialog offers, and that is gathered before any choice.
    d.SetSearchText(u"7495\\"_qs);
    d.Search();
    ASSERT_TRUE(d.GoToCode(4301));
    choose = QString();
    d.CopyCodes();
    EXPECT_FALSE(offered.contains(u"( основная )"_qs));
    EXPECT_TRUE(offered.contains(u"Москва и область"_qs));

    // Codes of two schemes at once: refused.
    d.SetSearchText(u"8881*"_qs);
    // After the copy this search finds the same codes both among the common ones and in scheme
    // 4201, so selecting everything mixes two schemes.
    d.Search();
    d.tvCodes->selectAll();
    // The list is filled only when the target dialog opens. Emptied here, it stays empty if the
    // refusal comes before the dialog.
    offered.clear();
    d.CopyCodes();
    EXPECT_TRUE(offered.isEmpty()) << "no target asked for";
    EXPECT_EQ(Errors, (QStringList{u"Выделены коды разных схем зон"_qs}));
    // Sub-codes go before their parents, and the pattern takes in the common copies as well as the
    // codes of the scheme.
    X("delete from phone_codes where full_phone_code like '8881%' and par_phone_code_id is not null; "
      "delete from phone_codes where full_phone_code like '8881%'");
}

// Checks no values: it fills the two dialogs, shows them and saves their pictures. Neither is
// confirmed, so no row is written.
TEST_F(ZPCDialogsGui, DialogsShot)
{
    TfrmCopyZonesFrom copy(CurrentDBConnection());
    copy.Preload(4302, u"T"_qs);
    copy.cbZoneGroup->setCurrentIndex(copy.cbZoneGroup->findText(u"Москва и область"_qs));
    copy.show();
    // Showing a window only queues its layout and painting. The events are run so that the picture
    // has the filled dialog in it.
    QApplication::processEvents();
    bvxtest::SaveShot(&copy, u"zones_copy_from"_qs);
    // One link with a begin and one without, so the picture shows the state for differing dates
    // next to an end that is set for both.
    TfrmZPC period({Link(1, QDate(2026, 1, 1), QDate()), Link(8, QDate(), QDate())});
    period.chkEnd->setCheckState(Qt::Checked);
    period.edEndDt->setDate(QDate(2027, 12, 31));
    period.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&period, u"zones_link_periods"_qs);
}
