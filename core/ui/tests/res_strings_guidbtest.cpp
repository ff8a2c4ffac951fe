// The program's localisable strings read from the test database: a stored value replaces the
// default, an absent or empty one leaves it, a program's own section wins over the shared one and
// another program's never shows; forms, frames and the tools window ask through it.
#include "ui/res_strings.h"

#include "base/global_config.h"
#include "base/ora_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/data_form.h"
#include "ui/data_frame.h"
#include "ui/field_conditions.h"
#include "ui/tools_panel.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"

#include "private_home.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

// Each test runs against three tables that Put fills: groups hold the section names, objects the
// keys of a group, values one text per object and language. The loaded strings are static in
// TbvxResStrings and the rows are committed, so neither goes away with the fixture object;
// TearDown has to undo both.
class ResStrings : public ::testing::Test
{
protected:
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();

    // One stored text: group, key, language code of langs, value.
    void Put(const QString &Group, const QString &Key, const QString &Lang, const QString &Value)
    {
        // Adds the group only when its code is not there yet, so Put may be called many times for
        // one section. The bound code is given a name in the inner select because the statement
        // needs it twice, once to insert and once to look for.
        conn->Execute(QStringLiteral("insert into lang_obj_groups (code) select g from (select cast(:1 as varchar) g) x "
                                     "where not exists (select 1 from lang_obj_groups where code = x.g)"),
                      QVariantList{Group}, {});
        // Finds the group by its code, so it must run after the group insert; the same key may
        // exist under two groups, as "Both" does.
        conn->Execute(QStringLiteral("insert into lang_objs (lang_obj_group_id, code) "
                                     "select g.lang_obj_group_id, x.k from lang_obj_groups g, "
                                     "(select cast(:1 as varchar) gc, cast(:2 as varchar) k) x where g.code = x.gc "
                                     "and not exists (select 1 from lang_objs o where o.lang_obj_group_id = "
                                     "g.lang_obj_group_id and o.code = x.k)"),
                      QVariantList{Group, Key}, {});
        // There is no duplicate check here, unlike the two inserts above, so put a group, key and
        // language together only once per test. The language is joined by its code: an unknown
        // code matches no row of langs and nothing is inserted, without an error.
        conn->Execute(QStringLiteral("insert into lang_obj_values (lang_obj_id, lang_id, value) "
                                     "select o.lang_obj_id, l.lang_id, x.v from lang_objs o "
                                     "join lang_obj_groups g on g.lang_obj_group_id = o.lang_obj_group_id, langs l, "
                                     "(select cast(:1 as varchar) gc, cast(:2 as varchar) k, cast(:3 as varchar) lc, "
                                     "cast(:4 as varchar) v) x "
                                     "where g.code = x.gc and o.code = x.k and l.code = x.lc"),
                      QVariantList{Group, Key, Lang, Value}, {});
    }
    void SetUp() override
    {
        Put(QStringLiteral("frmCard"), QStringLiteral("Title"), QStringLiteral("Russian"), QStringLiteral("Карточка"));
        Put(QStringLiteral("frmCard"), QStringLiteral("Title"), QStringLiteral("English"), QStringLiteral("Card"));
        // The row exists but holds no text, which is a different case from a key that was never
        // stored; both must end in the default.
        Put(QStringLiteral("frmCard"), QStringLiteral("Blank"), QStringLiteral("Russian"), QString());
        Put(QStringLiteral("frmCard"), QStringLiteral("Both"), QStringLiteral("Russian"), QStringLiteral("общий"));
        // The same key as the line above under a section with the program's prefix, so a load for
        // bxClients finds two candidates and a load for bxPos only the shared one.
        Put(QStringLiteral("bxClients\\frmCard"), QStringLiteral("Both"), QStringLiteral("Russian"),
            QStringLiteral("клиентский"));
        Put(QStringLiteral("bxAdmin\\frmCard"), QStringLiteral("Admin"), QStringLiteral("Russian"),
            QStringLiteral("администратора"));
        // Committed rows survive the rollback in TearDown, which is why they are deleted there by
        // hand.
        conn->Commit();
    }
    void TearDown() override
    {
        TbvxResStrings::Clear();
        // Drops whatever a test left uncommitted, so the deletes start in a new transaction.
        conn->Rollback();
        // Values point to objects and objects to groups, so the rows go in that order. The deletes
        // have no condition: they empty the tables, including rows that Put did not write.
        for (const char *T : {"lang_obj_values", "lang_objs", "lang_obj_groups"})
            bvxtest::execute(*conn, QStringLiteral("delete from ") + QLatin1String(T));
        conn->Commit();
    }
};

} // namespace

// Key "Both" shows the choice of section: bxClients gets its own text, bxPos the shared one. The
// language is chosen before the default: with English, "Both" has only Russian rows and gives the
// default, not the Russian text, while the unknown "Klingon" is treated like an empty language and
// reads the Russian title.
TEST_F(ResStrings, StoredValuesReplaceDefaultsPerProgramAndLanguage)
{
    struct Case
    {
        // The section is given without a program prefix; the program passed to Load decides which
        // prefixed section counts.
        const char *name, *program, *lang, *section, *key, *expected;
    } cases[] = {
        {"stored value", "bxClients", "", "frmCard", "Title", "Карточка"},
        {"absent key", "bxClients", "", "frmCard", "Missing", "по умолчанию"},
        {"absent section", "bxClients", "", "frmOther", "Title", "по умолчанию"},
        {"an empty value keeps the default", "bxClients", "", "frmCard", "Blank", "по умолчанию"},
        {"the program's own section wins", "bxClients", "", "frmCard", "Both", "клиентский"},
        {"another program uses the shared one", "bxPos", "", "frmCard", "Both", "общий"},
        {"another program's section never shows", "bxClients", "", "frmCard", "Admin", "по умолчанию"},
        {"its own program's section shows", "bxAdmin", "", "frmCard", "Admin", "администратора"},
        {"the chosen language", "bxClients", "English", "frmCard", "Title", "Card"},
        {"no text in the chosen language", "bxClients", "English", "frmCard", "Both", "по умолчанию"},
        {"an unknown language is the first one", "bxClients", "Klingon", "frmCard", "Title", "Карточка"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Loads anew for each case, so a text of the previous program or language must not linger.
        TbvxResStrings::Load(conn.get(), QString::fromUtf8(k.program), QString::fromUtf8(k.lang));
        EXPECT_TRUE(TbvxResStrings::Loaded());
        EXPECT_EQ(TbvxResStrings::Get(QString::fromUtf8(k.section), QString::fromUtf8(k.key),
                                      QStringLiteral("по умолчанию")),
                  QString::fromUtf8(k.expected));
    }
    TbvxResStrings::Clear();
    EXPECT_EQ(TbvxResStrings::Get(QStringLiteral("frmCard"), QStringLiteral("Title"), QStringLiteral("Заголовок")),
              QStringLiteral("Заголовок"))
        << "nothing loaded: the default";
}

// The two-argument ResGet uses the object name as the section, so the name must be set before
// asking. The three-argument one names the section itself, which lets the frame read a text of
// frmCard.
TEST_F(ResStrings, FormsAndFramesAskInTheirOwnSection)
{
    TbvxResStrings::Load(conn.get(), QStringLiteral("bxClients"));
    TswDataForm Form(nullptr);
    Form.setObjectName(QStringLiteral("frmCard"));
    EXPECT_EQ(Form.ResGet(QStringLiteral("Title"), QStringLiteral("x")), QStringLiteral("Карточка"));
    EXPECT_EQ(Form.ResGet(QStringLiteral("Both"), QStringLiteral("x")), QStringLiteral("клиентский"));
    EXPECT_EQ(Form.ResGet(QStringLiteral("frmOther"), QStringLiteral("Title"), QStringLiteral("x")), QStringLiteral("x"));
    TswDataFrame Frame(nullptr);
    Frame.setObjectName(QStringLiteral("frameList"));
    EXPECT_EQ(Frame.ResGet(QStringLiteral("Title"), QStringLiteral("Список")), QStringLiteral("Список"));
    EXPECT_EQ(Frame.ResGet(QStringLiteral("frmCard"), QStringLiteral("Title"), QStringLiteral("x")),
              QStringLiteral("Карточка"));
}

TEST_F(ResStrings, TheToolsWindowsOnOffCommandsShowTheStoredTexts)
{
    // Only one caption and one tooltip are stored, for opposite states, so each state below mixes
    // a stored text with a default.
    Put(QStringLiteral("frmWrapperTools"), QStringLiteral("FilterOn.c"), QStringLiteral("Russian"),
        QStringLiteral("Фильтр: включить"));
    Put(QStringLiteral("frmWrapperTools"), QStringLiteral("FilterOff.h"), QStringLiteral("Russian"),
        QStringLiteral("Снять фильтр со списка"));
    conn->Commit();
    TbvxResStrings::Load(conn.get(), QStringLiteral("bxClients"));
    QTemporaryDir Home;
    bvxtest::UsePrivateHome(Home);
    CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
    TbuDataContainer C(nullptr, QStringLiteral("items"));
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    C.AddRecord({QStringLiteral("первый")});
    {
        // W is declared after Form and so is destroyed before the tree that Form owns; the block
        // also ends both before the configuration is freed.
        QWidget Form;
        auto *L = new QVBoxLayout(&Form);
        auto *T = new TVirtualStringTree(&Form);
        L->addWidget(T);
        TswVSTWrapper W(&Form, T);
        W.SetRecords(C.Records());
        AttachWrapperTools(&W);
        TfrmWrapperTools *TW = GlobalWrapperTools->Tools();
        TW->Prepare(&W);
        T->SetFocusedColumn(W.FindColumn(Name->Name())->Index());
        TW->UpdateAllActions();
        EXPECT_EQ(TW->acFilterOnOff->text(), QStringLiteral("Фильтр: включить"));
        EXPECT_EQ(TW->acFilterOnOff->toolTip(), QStringLiteral("Включить фильтр")) << "absent key: the default";
        EXPECT_EQ(TW->acTotalsOnOff->text(), QStringLiteral("Включить итоги"));
        // Switching the filter on turns the command round: the caption now comes from the default
        // and the tooltip from the stored row.
        W.LocalFilters()->SetEnabled(true);
        TW->UpdateAllActions();
        EXPECT_EQ(TW->acFilterOnOff->text(), QStringLiteral("Выключить фильтр"));
        EXPECT_EQ(TW->acFilterOnOff->toolTip(), QStringLiteral("Снять фильтр со списка"));
        DetachWrapperTools(&W);
    }
    FreeGlobalConfig();
}
