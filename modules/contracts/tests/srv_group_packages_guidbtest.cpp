// The packages page of the service group card over the test database: rows added, changed and
// removed in the frame's buffer reach the database only with the card's OK (Cancel leaves it as
// it was), the server marks the rows that cross, a crossing is confirmed or taken back, and the
// row dialog's package control, end date and package-group filter.
#include "srv_group_fixture.h"

#include "contracts/srv_group_card.h"
#include "packages/srv_group_packages.h"

#include "containers/container_buffer.h"
#include "containers/record_sets.h"
#include "session/session.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace sgtest;

namespace {

// Writes rows as they were stored before the server refused crossing periods.
const char *const kLegacy = "alter table service_group_packages disable trigger service_group_packages_cross_check; ";
// Must run in the same statement string as kLegacy, after the inserts. Otherwise the trigger would
// stay disabled for the table and later inserts would go unchecked.
const char *const kLegacyEnd = "alter table service_group_packages enable trigger service_group_packages_cross_check";


// One package period, used both as a scripted dialog answer and as a row to store. An invalid End
// means the period is open. TRow{} has Package 0, which the script takes as Cancel.
struct TRow
{
    qint64 Package;
    QDateTime Begin, End;
};

// Without a time the result is midnight at the start of the day. D(2026, 1, 31) therefore leaves
// out nearly all of January 31, and a period covering the whole day needs 23, 59, 59.
QDateTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// Replaces the user at both levels of the page: Answer scripts the row dialog the frame opens, and
// inside it the package chooser. Rows then reads the frame's buffer and Stored the database, so a
// test can tell work still pending from work saved.
class TframeServiceGroupPackagesTest : public SrvGroupsTest
{
protected:
    void SetUp() override
    {
        SrvGroupsTest::SetUp();
        // 9305 shares the service type 9302 with 9301; 9306 names only the accounting type of
        // both; 9302 has no details at all.
        Sql("insert into tariff_packages (tariff_package_id, name) values (9305, 'Порт+'), (9306, 'Все А');"
            "insert into tariff_package_details (tariff_package_detail_id, tariff_package_id, service_type_id, "
            "accounting_type, _currency) values (9305, 9305, 9302, 'A', 'RUB'), (9306, 9306, null, 'A', 'RUB');");
        // SelectTarPack is shared by the whole program and Answer replaces it with a lambda that
        // captures this fixture. The old one is kept and put back in TearDown; otherwise a later
        // test could call into a destroyed object.
        OldChooser = SelectTarPack;
    }
    void TearDown() override
    {
        SelectTarPack = OldChooser;
        SrvGroupsTest::TearDown();
    }

    // The group is put in edit before the card is built over it. The caller ends that edit, with
    // SaveData or, after Cancel, with groups->UserCancel().
    std::unique_ptr<TfrmServiceGroup> EditCard(qint64 Id)
    {
        groups->UserEdit(Group(Id));
        auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
        card->show();
        QApplication::processEvents();
        return card;
    }

    // The dialog answers every add or change: it chooses the row's package and dates, then OK
    // (or Cancel when Row.Package is 0).
    void Answer(TframeServiceGroupPackages *Frame, QList<TRow> Rows)
    {
        // ShowDialog may be copied, so the rows sit behind a shared pointer and each call takes
        // the next one whichever copy runs. Once they are used up, a further call gets TRow{} and
        // cancels. Calling Answer again replaces the whole script.
        auto queue = std::make_shared<QList<TRow>>(std::move(Rows));
        Frame->ShowDialog = [this, queue](TframeServiceGroupPackages *Sender, qint64 Zone) {
            const TRow row = queue->isEmpty() ? TRow{} : queue->takeFirst();
            TfrmTarPackInSrvGroup dlg(Sender);
            dlg.Preload(Sender->Buffer(), Zone);
            // Queued before ShowModal so that it runs in the dialog's own loop. With dlg as the
            // context object the timer cannot fire after the dialog is gone, and row is copied
            // because the outer call owns the original.
            QTimer::singleShot(0, &dlg, [&dlg, row, this] {
                if (row.Package == 0) {
                    dlg.btnCancel->click();
                    return;
                }
                // Installed just before Choose(), which asks it for a package. Returning true
                // stands for a choice made, and the mode received is kept so a test can check what
                // the dialog asked for.
                SelectTarPack = [row, this](QWidget *, TSelTarPackRec &R) {
                    LastMode = R.AModeRec;
                    R.ATarPackId = row.Package;
                    return true;
                };
                dlg.PackageControl()->Choose();
                dlg.edBeginDt->setDateTime(row.Begin);
                // The field's minimum value stands for "no end": a row answered with an empty End
                // shows up as "9301 01.01-", with nothing after the dash.
                dlg.edEndDt->setDateTime(row.End.isValid() ? row.End : dlg.edEndDt->minimumDateTime());
                dlg.btnOk->click();
            });
            // The modal result goes back to the frame, as it would from the real dialog.
            return dlg.ShowModal();
        };
    }

    // Package and period of every buffer row, with "!" for a crossing row, in begin order.
    static QStringList Rows(TframeServiceGroupPackages *Frame)
    {
        // Reads the buffer alone, so unsaved work is included. A period from January 1 to March 31
        // that crosses another reads "9301 01.01-31.03!". The year is left out, so rows of
        // different years can look alike.
        TswContainerBuffer *b = Frame->Buffer();
        QStringList out;
        for (TbuRecord r : *b->Records()) {
            const QDateTime begin = DateTimeToQDateTime(b->FieldByName(u"begin_dt"_qs)->AsDatetime(r));
            TbuField *end = b->FieldByName(u"end_dt"_qs);
            out << QStringLiteral("%1 %2-%3%4")
                       .arg(b->FieldByName(u"tariff_package_id"_qs)->AsInt64(r))
                       .arg(begin.toString(u"dd.MM"_qs),
                            end->IsNull(r) ? QString() : DateTimeToQDateTime(end->AsDatetime(r)).toString(u"dd.MM"_qs),
                            Frame->IsCrossed(r) ? u"!"_qs : QString());
        }
        // The sort is by text, so the package id counts first and the begin after it: "9301
        // 01.02-" comes before "9302 01.01-". Expected lists have to be written in that order.
        out.sort();
        return out;
    }

    // Asks the database directly, past the buffer. Rows come by begin, then package, the end with
    // its time, as in "9301 01.01-31.03 23:59:59". An open end leaves a bare dash and a group
    // without rows gives an empty string.
    static std::string Stored(qint64 Group)
    {
        return Q("select coalesce(string_agg(tariff_package_id || ' ' || to_char(begin_dt, 'DD.MM') || '-' || "
                 "coalesce(to_char(end_dt, 'DD.MM HH24:MI:SS'), ''), ', ' order by begin_dt, tariff_package_id), '') "
                 "from service_group_packages where service_group_id = "
                 + std::to_string(Group));
    }

    std::function<bool(QWidget *, TSelTarPackRec &)> OldChooser;
    // Holds the mode of the latest scripted package choice; a cancelled row does not change it.
    TSelectTarPackModeRec LastMode;
};

TEST_F(TframeServiceGroupPackagesTest, RowsAddedChangedAndDeletedReachTheDatabaseOnlyWithTheCardsOk)
{
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
        "(9302, 9302, '2026-01-01', '2026-01-31 23:59:59'), (9302, 9301, '2026-01-01', null)");
    // Taken before the card opens, as the reference that both the unsaved and the cancelled work
    // are held against.
    const std::string before = Stored(9302);
    // Cancel: every change goes with the card.
    {
        auto card = EditCard(9302);
        TframeServiceGroupPackages *frame = card->frameServiceGroupPackages;
        ASSERT_EQ(Rows(frame), (QStringList{u"9301 01.01-"_qs, u"9302 01.01-31.01"_qs}));
        Answer(frame, {{9302, D(2026, 2, 1), D(2026, 2, 28, 23, 59, 59)}});
        frame->acNewExecute();
        // Whichever row stands first will do here, since only the count is checked: two rows, one
        // added, one deleted, two left.
        frame->SetCurrentRecord(frame->Buffer()->Records()->At(0));
        Answers a({mrOk});
        frame->acDeleteExecute();
        EXPECT_EQ(a.Texts.value(0), u"Вы действительно хотите удалить тарификационный пакет из группы услуг?"_qs);
        EXPECT_EQ(Rows(frame).size(), 2);
        EXPECT_EQ(Stored(9302), before) << "nothing before the card saves";
        QTimer::singleShot(0, card.get(), [&] { card->btnCancel->click(); });
        card->hide();
        EXPECT_EQ(card->ShowModal(), mrCancel);
    }
    // The group's edit is ended here, after the card is gone, so that EditCard can start a new one
    // for the same group.
    groups->UserCancel();
    EXPECT_EQ(Stored(9302), before);
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());

    // OK: the same work is saved in the card's one commit; the open package is ended.
    auto card = EditCard(9302);
    TframeServiceGroupPackages *frame = card->frameServiceGroupPackages;
    Answer(frame, {{9302, D(2026, 2, 1), D(2026, 2, 28, 23, 59, 59)}});
    frame->acNewExecute();
    TbuRecord open = nullptr;
    for (TbuRecord r : *frame->Buffer()->Records())
        if (frame->Buffer()->FieldByName(u"tariff_package_id"_qs)->AsInt64(r) == 9301)
            open = r;
    ASSERT_NE(open, nullptr);
    frame->SetCurrentRecord(open);
    // The first script is used up, so the edit needs its own. Package and begin repeat the stored
    // values, and the only real change is the end, from open to March 31.
    Answer(frame, {{9301, D(2026, 1, 1), D(2026, 3, 31, 23, 59, 59)}});
    frame->acEditExecute();
    // The 9301 period overlaps both 9302 periods, yet no row carries a mark, because package 9302
    // has no details and so covers no service in common.
    EXPECT_EQ(Rows(frame), (QStringList{u"9301 01.01-31.03"_qs, u"9302 01.01-31.01"_qs, u"9302 01.02-28.02"_qs}));
    card->SaveData();
    EXPECT_EQ(Stored(9302), "9301 01.01-31.03 23:59:59, 9302 01.01-31.01 23:59:59, 9302 01.02-28.02 23:59:59");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed once";
}

// A save that fails while the packages are written leaves the stored rows and the group as they
// were and the card in its edit; the next OK writes the delete, the change and the new row once.
TEST_F(TframeServiceGroupPackagesTest, AFailedSaveLeavesThePackagesAndTheRetryWritesThemOnce)
{
    // The trigger refuses inserts of package 9306 only, so the delete and the change are let
    // through and the save fails at the new row. Whatever the save wrote before that point has to
    // be rolled back.
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
        "(9302, 9302, '2026-01-01', '2026-01-31 23:59:59'), (9302, 9301, '2026-01-01', null);"
        "create function sgp_refuse() returns trigger language plpgsql as $$ begin "
        "if new.tariff_package_id = 9306 then raise exception 'пакет запрещён'; end if; return new; end $$;"
        "create trigger sgp_refuse before insert on service_group_packages for each row execute function sgp_refuse();");
    const std::string before = Stored(9302);
    // The card also renames the group, so comparing this name shows whether the group's own row is
    // rolled back together with its packages.
    const std::string name = Q("select name from service_groups where service_group_id = 9302");
    auto card = EditCard(9302);
    TframeServiceGroupPackages *frame = card->frameServiceGroupPackages;
    TswContainerBuffer *b = frame->Buffer();
    // Both returns must have the same type for the lambda's result to be deduced, hence the
    // explicit TbuRecord around nullptr.
    auto rowOf = [&](qint64 Package) {
        for (TbuRecord r : *b->Records())
            if (b->FieldByName(u"tariff_package_id"_qs)->AsInt64(r) == Package)
                return r;
        return TbuRecord(nullptr);
    };
    frame->SetCurrentRecord(rowOf(9302));
    {
        // Limited to the delete, so that this answer is not in place for later messages.
        Answers a({mrOk});
        frame->acDeleteExecute();
    }
    frame->SetCurrentRecord(rowOf(9301));
    Answer(frame, {{9301, D(2026, 1, 1), D(2026, 3, 31, 23, 59, 59)}});
    frame->acEditExecute();
    // The empty End makes the new row open. With it the card holds one delete, one change and one
    // insert.
    Answer(frame, {{9306, D(2026, 4, 1), {}}});
    frame->acNewExecute();
    ASSERT_EQ(Rows(frame), (QStringList{u"9301 01.01-31.03"_qs, u"9306 01.04-"_qs}));
    card->edName->setText(u"Переименованная"_qs);

    EXPECT_ANY_THROW(card->SaveData());
    EXPECT_EQ(Stored(9302), before) << "nothing of the failed save stays";
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 9302"), name);
    EXPECT_EQ(groups->UserEditMode(), uemEdit) << "the card still edits its group";
    EXPECT_EQ(Rows(frame), (QStringList{u"9301 01.01-31.03"_qs, u"9306 01.04-"_qs})) << "the page keeps its work";

    // Only the obstacle is removed; the card and its buffer are used as the failure left them. If
    // the failed save had marked rows as written, the retry would skip them and the stored text
    // would differ.
    Sql("drop trigger sgp_refuse on service_group_packages; drop function sgp_refuse();");
    card->SaveData();
    EXPECT_EQ(Stored(9302), "9301 01.01-31.03 23:59:59, 9306 01.04-");
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 9302"), "Переименованная");
    EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "committed once";
}

TEST_F(TframeServiceGroupPackagesTest, TheServerMarksRowsThatOverlapAndCoverTheSameServices)
{
    // The rows to store and the text Rows must give for them. Since Rows sorts by text, the
    // expected entries are in package order even where the rows are stored the other way round, as
    // with 9306 and 9305.
    struct Case
    {
        const char *name;
        QList<TRow> rows;
        QStringList marked;
    };
    // A mark needs both an overlap in time and a common service. The second case ends at 23:59:59
    // on January 31 and goes on at midnight, so the periods only adjoin; the last overlaps
    // completely but 9302 covers nothing.
    const QList<Case> cases = {
        {"same package, overlapping",
         {{9301, D(2026, 1, 1), {}}, {9301, D(2026, 3, 1), D(2026, 3, 31)}},
         {u"9301 01.01-!"_qs, u"9301 01.03-31.03!"_qs}},
        {"same package, one after the other",
         {{9301, D(2026, 1, 1), D(2026, 1, 31, 23, 59, 59)}, {9301, D(2026, 2, 1), {}}},
         {u"9301 01.01-31.01"_qs, u"9301 01.02-"_qs}},
        {"a common service type",
         {{9301, D(2026, 1, 1), {}}, {9305, D(2026, 6, 1), D(2026, 6, 30)}},
         {u"9301 01.01-!"_qs, u"9305 01.06-30.06!"_qs}},
        {"a detail of the accounting type covers its types",
         {{9306, D(2026, 1, 1), D(2026, 12, 31)}, {9305, D(2026, 6, 1), {}}},
         {u"9305 01.06-!"_qs, u"9306 01.01-31.12!"_qs}},
        {"no common service",
         {{9301, D(2026, 1, 1), {}}, {9302, D(2026, 1, 1), {}}},
         {u"9301 01.01-"_qs, u"9302 01.01-"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share group 9303, so each starts by removing the rows of the one before.
        Sql("delete from service_group_packages where service_group_id = 9303");
        // Rows stored before the server refused crossings: the check still marks them.
        for (const TRow &r : c.rows)
            Sql(std::string(kLegacy) + "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values (9303, "
                + std::to_string(r.Package) + ", '" + r.Begin.toString(u"yyyy-MM-dd HH:mm:ss"_qs).toStdString() + "', "
                + (r.End.isValid() ? "'" + r.End.toString(u"yyyy-MM-dd HH:mm:ss"_qs).toStdString() + "'" : std::string("null"))
                + "); " + kLegacyEnd);
        // The frame works without a card here: the group id is given before Init and Open, which
        // load the stored rows. A new frame for each case carries no marks over.
        TframeServiceGroupPackages frame;
        frame.SetServiceGroupID(9303);
        frame.Init();
        frame.Open();
        EXPECT_EQ(Rows(&frame), c.marked);
        EXPECT_FALSE(CurrentDBConnection()->InTransaction()) << "the check leaves no transaction open";
    }
}

TEST_F(TframeServiceGroupPackagesTest, ACrossingIsTakenBackAndADeleteClearsTheMarkOfTheOther)
{
    // A closed period to the end of March. The rows below are placed against it: from March 1 and
    // within February they cross it, from April 1 they do not.
    Sql("insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
        "(9303, 9301, '2026-01-01', '2026-03-31 23:59:59')");
    TframeServiceGroupPackages frame;
    frame.SetServiceGroupID(9303);
    frame.Init();
    frame.Open();
    {
        // The same package again over the period: refused, the new row taken back.
        Answer(&frame, {{9301, D(2026, 3, 1), {}}});
        Answers a({mrOk});
        frame.acNewExecute();
        EXPECT_EQ(a.Texts,
                  QStringList{u"Данный тарификационный пакет пересекается по диапазону с другими. Такой период не сохраняется."_qs});
        EXPECT_EQ(Rows(&frame), QStringList{u"9301 01.01-31.03"_qs});
    }
    {
        // A row after the period, then changed into it: Cancel restores its package and dates.
        Answer(&frame, {{9302, D(2026, 4, 1), {}}, {9305, D(2026, 2, 1), D(2026, 2, 28)}});
        // The add asks nothing, so this one answer is still unused when the edit brings up its
        // question.
        Answers a({mrCancel});
        frame.acNewExecute();
        EXPECT_TRUE(a.Texts.isEmpty()) << "no crossing, no question";
        TbuRecord added = nullptr;
        for (TbuRecord r : *frame.Buffer()->Records())
            if (frame.Buffer()->FieldByName(u"tariff_package_id"_qs)->AsInt64(r) == 9302)
                added = r;
        ASSERT_NE(added, nullptr);
        frame.SetCurrentRecord(added);
        // Takes the second scripted row, package 9305 in February. It crosses 9301 through the
        // service type they share, and Cancel must bring back 9302 with its open period from April
        // 1.
        frame.acEditExecute();
        EXPECT_EQ(a.Texts.size(), 1);
        EXPECT_EQ(Rows(&frame), (QStringList{u"9301 01.01-31.03"_qs, u"9302 01.04-"_qs}));
        // The shown name is a field apart from the package id, so taking the change back has to
        // restore both.
        EXPECT_EQ(frame.Buffer()->FieldByName(u"$tariff_package_name"_qs)->AsString(added), u"Пакет Зоны-2"_qs);
    }
    {
        // Rows stored before the server refused crossings are loaded marked; deleting one clears
        // the other's mark.
        Sql(std::string(kLegacy)
            + "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values "
              "(9303, 9305, '2026-02-01'); "
            + kLegacyEnd);
        // A second frame reads the group afresh from the database. The 9302 row added above exists
        // only in the first frame's buffer, so it does not appear here.
        TframeServiceGroupPackages stored;
        stored.SetServiceGroupID(9303);
        stored.Init();
        stored.Open();
        EXPECT_EQ(Rows(&stored), (QStringList{u"9301 01.01-31.03!"_qs, u"9305 01.02-!"_qs}));
        // A crossing row says so in the hint of its cells; the others show their text.
        for (TbuRecord r : *stored.Buffer()->Records()) {
            // The hint handler is called directly with the row's node and column 1, so no mouse
            // movement is needed. Comparing its ending with IsCrossed ties the hint to the mark
            // itself, and the cell's own text must still come first.
            PVirtualNode node = stored.Wrapper()->NodeOfRecord(r);
            ASSERT_NE(node, nullptr);
            TVTTooltipLineBreakStyle style = hlbDefault;
            QString hint;
            stored.vstData->OnGetHint(node, 1, style, hint);
            EXPECT_EQ(hint.endsWith(u" (диапазон действия данного пакета пересекается с другими пакетами)"_qs),
                      stored.IsCrossed(r))
                << hint.toStdString();
            EXPECT_TRUE(hint.startsWith(stored.vstData->Text(node, 1)));
        }
        for (TbuRecord r : *stored.Buffer()->Records())
            if (stored.Buffer()->FieldByName(u"tariff_package_id"_qs)->AsInt64(r) == 9305)
                stored.SetCurrentRecord(r);
        Answers a({mrOk});
        stored.acDeleteExecute();
        // The remaining row loses its mark although it was not edited, so a delete has to bring
        // the marks of the other rows up to date.
        EXPECT_EQ(Rows(&stored), (QStringList{u"9301 01.01-31.03"_qs}));
    }
}

TEST_F(TframeServiceGroupPackagesTest, ANewGroupsRowsTakeItsIdWhenTheCardSaves)
{
    // The group is only being inserted, so its package row is added before the group is in the
    // database. Stored can be asked only after SaveData, with the id the card then reports.
    TbuRecord r = groups->UserInsert();
    groups->FieldByName(u"contract_id"_qs)->SetAsInt64(r, 9301);
    groups->FieldByName(u"name"_qs)->SetAsString(r, u"С пакетом"_qs);
    groups->FieldByName(u"service_class"_qs)->SetAsString(r, u"T"_qs);
    auto card = std::make_unique<TfrmServiceGroup>(nullptr, groups, nullptr);
    card->show();
    QApplication::processEvents();
    TframeServiceGroupPackages *frame = card->frameServiceGroupPackages;
    EXPECT_TRUE(Rows(frame).isEmpty());
    Answer(frame, {{9301, D(2026, 1, 1), {}}});
    frame->acNewExecute();
    ASSERT_EQ(Rows(frame), QStringList{u"9301 01.01-"_qs});
    card->SaveData();
    EXPECT_EQ(Stored(card->ServiceGroupID()), "9301 01.01-");
}

TEST_F(TframeServiceGroupPackagesTest, TheDialogKeepsToTheZoneSchemeOnlyWhenSchemesServePhoneCodes)
{
    for (const bool phones : {false, true}) {
        SCOPED_TRACE(phones ? "schemes for phone codes" : "no schemes for phone codes");
        Param("use_zone_groups_for_ph_codes", phones ? "1" : "");
        TframeServiceGroupPackages frame;
        frame.SetServiceGroupID(9301);
        frame.SetZoneGroupId(9301);
        frame.Init();
        frame.Open();
        // Adding a row is just the means here: it makes the dialog call the scripted chooser,
        // which records the mode checked below.
        Answer(&frame, {{9301, D(2026, 1, 1), {}}});
        frame.acNewExecute();
        EXPECT_EQ(LastMode.AMode, stpmTarPack);
        EXPECT_EQ(LastMode.ServiceGroupId, 9301);
        EXPECT_EQ(LastMode.StrictZoneGroupId.isValid(), phones);
        // The value is compared only when one is expected, as an invalid QVariant would simply
        // convert to 0.
        if (phones) {
            EXPECT_EQ(LastMode.StrictZoneGroupId.toLongLong(), 9301);
        }
    }
    // The last pass leaves the parameter switched on, so it is cleared again after the loop.
    Param("use_zone_groups_for_ph_codes", "");
}

TEST_F(TframeServiceGroupPackagesTest, TheEndDateFromTheCalendarEndsTheDayAndTheGroupFilterFollowsThePackage)
{
    // Package 9302 is put into package group 9301 and becomes the only row of the service group,
    // so the filter can take just one value.
    Sql("insert into tariff_package_groups (tariff_package_group_id, name) values (9301, 'Офисные');"
        "update tariff_packages set tariff_package_group_id = 9301 where tariff_package_id = 9302;"
        "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt) values (9303, 9302, '2026-01-01')");
    TframeServiceGroupPackages frame;
    frame.SetServiceGroupID(9303);
    frame.Init();
    frame.Open();
    TswContainerBuffer *b = frame.Buffer();
    // The dialog works on the buffer's row under insert or edit, so one has to be started before
    // Preload.
    b->UserInsert();
    TfrmTarPackInSrvGroup dlg(&frame);
    dlg.Preload(b, 0);
    dlg.show();
    QApplication::processEvents();
    // The buffer holds a row: the filter is offered, on by default, and locks the package group
    // of the latest row.
    EXPECT_TRUE(dlg.chbFilter->isEnabled());
    EXPECT_TRUE(dlg.chbFilter->isChecked());
    EXPECT_EQ(dlg.PackageControl()->ModeRec.StrictTarPackGroupId.toLongLong(), 9301);
    // In Qt setChecked does not send clicked, so the handler is called by hand.
    dlg.chbFilter->setChecked(false);
    dlg.chbFilterClick();
    EXPECT_FALSE(dlg.PackageControl()->ModeRec.StrictTarPackGroupId.isValid());

    // Midnight is taken as a date without a time and moved to the last second of that day, so the
    // chosen day still counts. An end of 12:30 is left alone.
    dlg.edEndDt->setDateTime(D(2026, 12, 31));
    dlg.EndDateCalendarClosed();
    EXPECT_EQ(dlg.edEndDt->dateTime(), D(2026, 12, 31, 23, 59, 59));
    dlg.edEndDt->setDateTime(D(2026, 12, 30, 12, 30));
    dlg.EndDateCalendarClosed();
    EXPECT_EQ(dlg.edEndDt->dateTime(), D(2026, 12, 30, 12, 30)) << "a typed time stays";
    dlg.hide();
    // The first dialog was only hidden, so its inserted row is dropped here, before the next
    // insert begins.
    b->UserCancel();

    // No package: OK is refused with the required-field error and the dialog stays open.
    b->UserInsert();
    TfrmTarPackInSrvGroup empty(&frame);
    empty.Preload(b, 0);
    Answers a({mrOk});
    // OK is refused and leaves the dialog open, so a second timer presses Cancel to let ShowModal
    // return.
    QTimer::singleShot(0, &empty, [&] {
        empty.btnOk->click();
        QTimer::singleShot(0, &empty, [&] { empty.btnCancel->click(); });
    });
    EXPECT_EQ(empty.ShowModal(), mrCancel);
    EXPECT_FALSE(a.Shown().isEmpty());
    // The test does not cancel the insert itself this time: leaving the dialog with Cancel must
    // end the edit and remove the row, so that only the stored one is left.
    EXPECT_EQ(b->UserEditMode(), uemNone);
    EXPECT_EQ(b->Records()->Count(), 1);
}

TEST_F(TframeServiceGroupPackagesTest, PackagesPageShot)
{
    // A crossing row stored before the server refused them, to show its mark.
    Sql(std::string(kLegacy)
        + "insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt) values "
          "(9301, 9302, '2025-01-01', '2025-12-31 23:59:59'), (9301, 9301, '2026-01-01', null), "
          "(9301, 9305, '2026-06-01', '2026-08-31 23:59:59'); "
        + kLegacyEnd);
    // The 2026 rows of 9301 and 9305 overlap and share a service type, so they are marked. The
    // 9302 row ends with 2025 and stays plain, which puts both looks in one picture.
    auto card = EditCard(9301);
    card->PageControl->setCurrentWidget(card->tsTariffPackages);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"srv_group_card_package_periods"_qs);
    TframeServiceGroupPackages *frame = card->frameServiceGroupPackages;
    frame->SetCurrentRecord(frame->Buffer()->Records()->At(0));
    // Preload needs a row in edit. The dialog is later hidden rather than closed with a button, so
    // the edit is cancelled by hand at the end.
    frame->Buffer()->UserEdit(frame->CurrentRecord());
    TfrmTarPackInSrvGroup dlg(frame);
    dlg.Preload(frame->Buffer(), 0);
    dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&dlg, u"srv_group_package_dialog"_qs);
    dlg.hide();
    frame->Buffer()->UserCancel();
}

} // namespace
