// The resource list's extra columns of custom parameters and classifiers over the demo data and
// the program's data module: the values its own select reads, the choice through its action,
// the choice kept in the frame's settings, and a parameter whose code and name are hostile text.
#include "resources/wires_list.h"

#include "client_search_fixture.h"

#include "parameters/extra_columns.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "shots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTreeWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// A code that would end the statement if it were spliced into it, and a name with markup.
const char *const kHostileCode = "X'); delete from client_wires; --";
// Has to equal the name that SeedOnce inserts between its $n$ quotes, because the test compares it
// with a column caption. The caption is expected with the tags as plain characters, while the
// tooltip is expected with them escaped.
const QString kHostileName = QStringLiteral("Порт <b>'x'</b>");

// Rows of source 329 for the tests below. They are not removed afterwards, so a test that changes
// them has to put them back.
void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    // Set before the inserts, so a seed that fails halfway is not run a second time by the next
    // test.
    done = true;
    auto c = bvxtest::connectTestDb();
    // The dollar quotes let the code and the name keep their apostrophes without doubling them.
    // col-1 gets the port Gi0/7, the value 12 under the hostile code and classifier 39012; col-2
    // gets only classifier 39013; col-3 gets nothing. A resource with all values, one with some
    // and one with none are therefore in the same list.
    exec(c.get(), R"(
insert into sources (source_id, name, service_class) values (329, 'АТС Колонки', 'T');
insert into client_wires (name, source_id, wire_type, state_id, begin_dt) values
  ('col-1', 329, 'P', 'A', '2026-01-01'), ('col-2', 329, 'P', 'A', '2026-01-01'), ('col-3', 329, 'P', 'A', '2026-01-01');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select $c$X'); delete from client_wires; --$c$, param_category_id, $n$Порт <b>'x'</b>$n$, 'I', 90
  from parameter_categories where code = 'DEMO_WIRE';
insert into client_wire_params (wire_id, param_code, value)
select wire_id, 'WIRE_PORT', 'Gi0/7' from client_wires where name = 'col-1';
insert into client_wire_params (wire_id, param_code, value)
select wire_id, $c$X'); delete from client_wires; --$c$, '12' from client_wires where name = 'col-1';
insert into client_wire_classifiers (wire_id, classifier_id)
select wire_id, case name when 'col-1' then 39012 else 39013 end from client_wires where name in ('col-1', 'col-2');
)");
}

// The base class supplies dm, the data module whose connection Open hands to the frame.
class WiresListColumns : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        // Seeds through a connection of its own, separate from the one the frame reads with.
        SeedOnce();
        DemoDatabaseTest::SetUp();
    }
    // Prepares a list but does not read its rows: a test calls Refresh when it wants them, and one
    // test relies on Rows being empty until then.
    void Open(TframeClientWires &F, TClientWiresOptions Options = cwoCanChangeCustomParams)
    {
        F.SetCWOptions(Options);
        F.Init(dm->DBConnection());
        F.SetSourceID(329);
        F.SetCWDisplayMode(cwdAll);
        F.LoadData();
    }
    // The column name the choices give a parameter code or a classifier group.
    static QString Choice(TbuDataContainer *C, const char *Field, const QVariant &V)
    {
        // Both sides are compared as text, so one search serves a string code and a numeric id
        // such as 39011.
        for (TbuRecord R : *C->Records())
            if (C->FieldByName(QString::fromLatin1(Field))->AsString(R) == V.toString())
                return C->FieldByName(u"child_field_name"_qs)->AsString(R);
        // An absent code or group gives an empty string. The first test asserts that the names are
        // not empty before using them, since an empty choice means no column at all.
        return QString();
    }
    static QString Param(TframeClientWires &F, const QString &Code)
    {
        return Choice(F.ChildFields()->CustomParamsChoices(), "param_code", Code);
    }
    static QString Group(TframeClientWires &F, qint64 Id)
    {
        return Choice(F.ChildFields()->ClassifiersChoices(), "classifier_id", Id);
    }
    static QStringList ExtraCaptions(TframeClientWires &F)
    {
        QStringList out;
        // Columns 0 to 8 are the list's own and the chosen ones start at 9. With nothing chosen
        // the loop does not run and the result is an empty list.
        for (int c = 9; c < F.vstData->columnCount(); ++c)
            out << F.vstData->headerItem()->text(c);
        return out;
    }
    static QStringList ExtraTexts(TframeClientWires &F, const QString &Name)
    {
        QStringList out;
        // Rows are matched by the name in column 0. A resource without a value yields an empty
        // string for that column, so col-2 with the port alone gives a list of one empty text, not
        // an empty list.
        for (QTreeWidgetItemIterator it(F.vstData); *it; ++it)
            if ((*it)->text(0) == Name)
                for (int c = 9; c < F.vstData->columnCount(); ++c)
                    out << (*it)->text(c);
        return out;
    }
};

TEST_F(WiresListColumns, ChosenColumnsShowTheValuesOfEachResource)
{
    TframeClientWires frame;
    Open(frame);
    ASSERT_NE(frame.ChildFields(), nullptr);
    EXPECT_TRUE(frame.acAddColumns->isVisible());
    EXPECT_EQ(frame.acAddColumns->text(), u"Дополнительные столбцы..."_qs);
    const QString port = Param(frame, u"WIRE_PORT"_qs), hostile = Param(frame, QString::fromUtf8(kHostileCode));
    const QString link = Group(frame, 39011);
    ASSERT_FALSE(port.isEmpty());
    ASSERT_FALSE(hostile.isEmpty());
    ASSERT_FALSE(link.isEmpty());
    // Each case gives comma-separated column names for parameters and for classifier groups. The
    // third puts the hostile column before the port, and the captions are expected in that order
    // with the classifier after both parameters.
    const struct {
        const char *what;
        QString params, groups;
        QStringList captions, first, second;
    } cases[] = {
        {"parameter", port, {}, {u"Порт коммутатора"_qs}, {u"Gi0/7"_qs}, {QString()}},
        {"classifier", {}, link, {u"Тип подключения"_qs}, {u"Оптика"_qs}, {u"Медь"_qs}},
        {"hostile code and name", hostile + u',' + port, link, {kHostileName, u"Порт коммутатора"_qs, u"Тип подключения"_qs},
         {u"12"_qs, u"Gi0/7"_qs, u"Оптика"_qs}, {QString(), QString(), u"Медь"_qs}},
        {"none", {}, {}, {}, {}, {}},
    };
    frame.Refresh();
    for (const auto &k : cases) {
        // With true as the third argument the cell texts are checked at once, with no Refresh
        // here. The calls that pass false are followed by a Refresh or by a new frame.
        frame.ChildFields()->ApplyChoices(k.params, k.groups, true, false);
        EXPECT_EQ(ExtraCaptions(frame), k.captions) << k.what;
        EXPECT_EQ(ExtraTexts(frame, u"col-1"_qs), k.first) << k.what;
        EXPECT_EQ(ExtraTexts(frame, u"col-2"_qs), k.second) << k.what;
        // An extra column must neither drop col-3, which has no values, nor repeat a resource, so
        // the count stays at three in every case.
        EXPECT_EQ(frame.Rows().size(), 3) << k.what;
    }
    // The hostile code reached the database as a value: nothing else ran.
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires where source_id = 329"), "3");
    // Numbers sit on the right; the hint names the parameter as text, not as markup.
    frame.ChildFields()->ApplyChoices(hostile, {}, true, false);
    for (QTreeWidgetItemIterator it(frame.vstData); *it; ++it)
        if ((*it)->text(0) == u"col-1"_qs) {
            // The parameter was seeded with value type I, and it is the only column chosen here,
            // so it sits at index 9.
            EXPECT_TRUE((*it)->textAlignment(9) & Qt::AlignRight);
        }
    // Qt shows a tooltip that looks like rich text as markup, so the name has to arrive escaped:
    // the tag must be present as entities and absent as a tag.
    const QString hint = frame.vstData->headerItem()->toolTip(9);
    EXPECT_TRUE(hint.contains(u"Доп. параметр: Порт &lt;b&gt;"_qs)) << hint.toStdString();
    EXPECT_FALSE(hint.contains(u"<b>"_qs)) << hint.toStdString();
}

TEST_F(WiresListColumns, TheActionAddsColumnsToAnEmptyListAndRereadsAListWithRows)
{
    TframeClientWires frame;
    Open(frame);
    ASSERT_NE(frame.ChildFields(), nullptr);
    const QString port = Param(frame, u"WIRE_PORT"_qs), link = Group(frame, 39011);
    QString answer = port;
    // Stands in for the choice dialog. The captured answer decides what it returns: while it
    // equals port only the parameter is chosen, and once it is link the port stays and the
    // classifier is added.
    frame.ChildFields()->AskChoices = [&](TChildFieldsHelper *, QString &CP, QString &Clf) {
        CP = port;
        Clf = answer == port ? QString() : answer;
        return true;
    };
    // Nothing read yet: the column shows at once, without a select.
    frame.acAddColumns->trigger();
    EXPECT_TRUE(frame.Rows().isEmpty());
    EXPECT_EQ(ExtraCaptions(frame), QStringList{u"Порт коммутатора"_qs});
    frame.Refresh();
    EXPECT_EQ(ExtraTexts(frame, u"col-1"_qs), QStringList{u"Gi0/7"_qs});
    // A list with rows is read again with the new column.
    answer = link;
    // No Refresh follows, so the texts checked below can only come from a read made by the action
    // itself.
    frame.acAddColumns->trigger();
    EXPECT_EQ(ExtraCaptions(frame), (QStringList{u"Порт коммутатора"_qs, u"Тип подключения"_qs}));
    EXPECT_EQ(ExtraTexts(frame, u"col-2"_qs), (QStringList{QString(), u"Медь"_qs}));
}

TEST_F(WiresListColumns, TheChoiceIsKeptInTheFramesSettings)
{
    QString port, link;
    {
        // The frame lives in its own block and is destroyed before the next one opens, so the
        // later frames can learn the choice only from the stored settings.
        TframeClientWires frame;
        Open(frame);
        port = Param(frame, u"WIRE_PORT"_qs);
        link = Group(frame, 39011);
        frame.ChildFields()->ApplyChoices(port, link, false, false);
    }
    {
        // Without the option the list neither offers nor reads the columns, and keeps the choice.
        TframeClientWires frame;
        // These options lack cwoCanChangeCustomParams. The last part of the test then shows that
        // this frame did not overwrite the stored choice with an empty one.
        Open(frame, cwoCanEdit);
        EXPECT_FALSE(frame.acAddColumns->isVisible());
        frame.Refresh();
        EXPECT_TRUE(ExtraCaptions(frame).isEmpty());
    }
    TframeClientWires frame;
    Open(frame);
    // Nothing was applied to this frame; both selections must already be there after Open.
    EXPECT_EQ(frame.ChildFields()->SelectedCustomParams(), port);
    EXPECT_EQ(frame.ChildFields()->SelectedClassifiers(), link);
    EXPECT_EQ(ExtraCaptions(frame), (QStringList{u"Порт коммутатора"_qs, u"Тип подключения"_qs}));
    frame.Refresh();
    EXPECT_EQ(ExtraTexts(frame, u"col-1"_qs), (QStringList{u"Gi0/7"_qs, u"Оптика"_qs}));
}

TEST_F(WiresListColumns, ListWithExtraColumnsShot)
{
    TframeClientWires frame;
    Open(frame, cwoCanCreate | cwoCanEdit | cwoCanDelete | cwoCanChangeFilter | cwoCanChangeCustomParams);
    frame.ChildFields()->ApplyChoices(Param(frame, u"WIRE_PORT"_qs), Group(frame, 39011), false, false);
    frame.Refresh();
    frame.resize(1320, 360);
    frame.show();
    // Lets Qt deliver the pending show, resize and paint events before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&frame, u"wires_list_extra_columns"_qs);
}

} // namespace
