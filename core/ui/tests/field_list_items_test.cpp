/*
 * Checks a list that ties named items to the fields of a container, with private items kept apart
 * from the common ones that a user can switch and save. Changes in items travel up to the list,
 * which passes them to its OnChange handler with flags and can hold them back between BeginUpdate
 * and EndUpdate. Init binds items to fields by name, and searches by field rely on that binding.
 * The text form carries the list's own switch and the common items.
 */
#include "ui/field_list_items.h"

#include "containers/data_container.h"
#include "containers/field_lists.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Notice
{
    TFLNotifier *Sender;
    TFLChangeFlags Flags;
};

class Lists : public ::testing::Test
{
protected:
    TbuDataContainer C{nullptr, QStringLiteral("c")};
    TbuField *Name = C.CreateField(QStringLiteral("client_name"), fkData, ftuString);
    TbuField *Date = C.CreateField(QStringLiteral("date_from"), fkData, ftuDate);
    // The list is given the function that creates its items, so it can make them itself when it is
    // asked for a new one or reads a text.
    TFieldListItemsList L{&TFieldListItem::Create};
    std::vector<Notice> Notices;
    void SetUp() override
    {
        // Each notice is stored with its sender and flags. Building items also sends notices, so
        // tests clear the vector just before the step they measure.
        L.OnChange = [this](TFLNotifier *S, TFLChangeFlags F) { Notices.push_back({S, F}); };
    }
    TFieldListItem *Common(const char *Field, bool On = true)
    {
        TFieldListItem *I = L.AddItem();
        I->SetFieldName(QString::fromUtf8(Field));
        I->SetEnabled(On);
        return I;
    }
};

TEST_F(Lists, ItemChangesReachTheOwnerWithTheirFlags)
{
    TFieldListItem *I = Common("client_name", false);
    Notices.clear();
    I->SetEnabled(true);
    ASSERT_EQ(Notices.size(), 1u);
    // The handler sees the list as the sender, although the change was made on the item.
    EXPECT_EQ(Notices[0].Sender, &L);
    EXPECT_EQ(Notices[0].Flags, FLFlags(cfDefault));
    I->SetEnabled(false); // a switched-off item tells that something changed, not what
    EXPECT_EQ(Notices.back().Flags, 0);
    // A bracket in which nothing changed still notifies once, with no flags.
    Notices.clear();
    L.BeginUpdate();
    L.EndUpdate();
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Flags, 0);
    // Flags collect in a bracket and go out once.
    Notices.clear();
    L.BeginUpdate();
    I->SetEnabled(true);
    I->Change(FLFlags(cfSort));
    // Brackets nest: the inner EndUpdate sends nothing, and the outer one sends a single notice
    // with all the flags joined. The cfDefault in it comes from switching the item on.
    L.BeginUpdate();
    I->Change(FLFlags(cfText));
    L.EndUpdate();
    EXPECT_TRUE(Notices.empty());
    L.EndUpdate();
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_EQ(Notices[0].Flags, FLFlags(cfDefault) | FLFlags(cfSort) | FLFlags(cfText));
    EXPECT_EQ(Notices[0].Sender, &L);
}

// The counter stops at 0. If it fell to -1, later brackets would be counted wrongly. The two
// notices are one from the item and one from the list's own switch.
TEST_F(Lists, AnUnmatchedEndUpdateDoesNotMuteLaterNotices)
{
    TFieldListItem *I = Common("client_name");
    L.EndUpdate();
    I->EndUpdate();
    Notices.clear();
    I->SetFieldName(QStringLiteral("date_from"));
    L.SetEnabled(true);
    EXPECT_EQ(Notices.size(), 2u);
    EXPECT_EQ(L.UpdateCounter(), 0);
    EXPECT_EQ(I->UpdateCounter(), 0);
}

TEST_F(Lists, TextFormKeepsCommonItemsOnly)
{
    L.AddPrivate()->SetFieldName(QStringLiteral("client_name"));
    // With private items alone the text is empty; even the line with the list's switch is left
    // out.
    EXPECT_EQ(L.AsText(), QString());
    Common("date_from");
    Common("client_name", false);
    L.SetEnabled(true);
    EXPECT_EQ(L.AsText(), "1\r\n1 date_from\r\n0 client_name\r\n");
    Notices.clear();
    // Reading back the text the list already has changes nothing and sends no notice.
    L.SetAsText(L.AsText());
    EXPECT_TRUE(Notices.empty());
    // Lines at any break; bad numbers count as 0; a line without a blank is a disabled name.
    L.SetAsText(QStringLiteral("x\n1 a b\rz c\r\n1\r\n\r\n"));
    ASSERT_EQ(Notices.size(), 1u);
    EXPECT_FALSE(L.Enabled());
    ASSERT_EQ(L.Count(), 3);
    EXPECT_TRUE(L[0]->Enabled());
    EXPECT_EQ(L[0]->FieldName(), "a b");
    EXPECT_FALSE(L[1]->Enabled());
    EXPECT_EQ(L[1]->FieldName(), "c");
    EXPECT_FALSE(L[2]->Enabled());
    EXPECT_EQ(L[2]->FieldName(), "1");
    // The empty text clears the common items and switches the list off; private items stay.
    L.SetEnabled(true);
    L.SetAsText(QString());
    EXPECT_EQ(L.Count(), 0);
    EXPECT_FALSE(L.Enabled());
    EXPECT_EQ(L.PrivateCount(), 1);
    // Items read back their own text.
    TFieldListItem I;
    I.SetAsString(QStringLiteral("1 client_name"));
    EXPECT_TRUE(I.Enabled());
    EXPECT_EQ(I.AsString(), "1 client_name");
    // An empty text switches the item off but leaves its field name as it was.
    I.SetAsString(QString());
    EXPECT_FALSE(I.Enabled());
    EXPECT_EQ(I.FieldName(), "client_name");
}

TEST_F(Lists, BindingFollowsTheFieldsAndComesBackAfterAFieldChange)
{
    TFieldListItem *P = L.AddPrivate();
    P->SetFieldName(QStringLiteral("CLIENT_NAME"));
    TFieldListItem *A = Common("date_from");
    TFieldListItem *B = Common("gone");
    L.SetEnabled(true);
    L.Init(&C);
    EXPECT_EQ(P->Field(), Name);
    EXPECT_EQ(A->Field(), Date);
    // A name that is not in the container leaves the item in the list with a null field.
    EXPECT_EQ(B->Field(), nullptr);
    EXPECT_TRUE(L.PrivateIsActive());
    EXPECT_TRUE(L.CommonIsActive());
    EXPECT_TRUE(L.IsActive());
    // Fields about to change: the list is off meanwhile...
    L.Init(static_cast<TbuFieldList *>(nullptr));
    EXPECT_FALSE(L.Enabled());
    EXPECT_FALSE(L.IsActive());
    // A text taken while the fields are away says the list is off, although binding again will
    // switch it on.
    EXPECT_TRUE(L.AsText().startsWith("0"));
    // ...and on again when bound to the new fields (the user switched it on, not the change).
    L.Init(&C);
    EXPECT_TRUE(L.Enabled());
    EXPECT_TRUE(L.CommonIsActive());
    // The user's own switch wins.
    L.Init(static_cast<TbuFieldList *>(nullptr));
    // Switching off while the fields are away cancels the pending return, so the next Init leaves
    // the list off. IsActive still holds because of the bound private item.
    L.SetEnabled(false);
    L.Init(&C);
    EXPECT_FALSE(L.Enabled());
    EXPECT_FALSE(L.CommonIsActive());
    EXPECT_TRUE(L.IsActive());
    EXPECT_TRUE(L.LastDropped().isEmpty());
}

TEST_F(Lists, FindByFieldLooksWhereAsked)
{
    TFieldListItem *P = L.AddPrivate();
    P->SetFieldName(QStringLiteral("client_name"));
    // Off is added before On, so a plain search finds Off first; foCheckEnabled skips it and goes
    // on to On.
    TFieldListItem *Off = Common("client_name", false);
    TFieldListItem *On = Common("client_name");
    L.Init(&C);
    struct Case
    {
        TFFLIDest Dest;
        TFFLIOptions Options;
        TFieldListItem *Expected;
    } Cases[] = {
        {fdCommonOnly, 0, Off},
        {fdCommonOnly, foCheckEnabled, On},
        {fdPrivateOnly, 0, P},
        {fdCommonThenPrivate, 0, Off},
        {fdPrivateThenCommon, 0, P},
        {fdCommonThenPrivate, foCheckEnabled, On},
    };
    for (const Case &K : Cases)
        EXPECT_EQ(L.FindByField(Name, K.Dest, K.Options), K.Expected) << int(K.Dest) << ' ' << int(K.Options);
    EXPECT_EQ(L.FindByField(Date, fdCommonThenPrivate), nullptr);
}

// One common item is already there, so appending gives two. The private item and the list's switch
// come across too, and the whole copy sends a single notice.
TEST_F(Lists, AssignAppendsCopies)
{
    Common("client_name");
    TFieldListItemsList Src(&TFieldListItem::Create);
    Src.AddItem()->SetFieldName(QStringLiteral("date_from"));
    Src.AddPrivate()->SetFieldName(QStringLiteral("x"));
    Src.SetEnabled(true);
    Notices.clear();
    L.Assign(Src);
    EXPECT_EQ(Notices.size(), 1u);
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L[0]->FieldName(), "client_name");
    EXPECT_EQ(L[1]->FieldName(), "date_from");
    EXPECT_EQ(L.PrivateCount(), 1);
    EXPECT_TRUE(L.PrivateItems(0)->Enabled());
    EXPECT_TRUE(L.Enabled());
    // Copies answer to the list, not to the source.
    Notices.clear();
    L[1]->SetEnabled(true);
    EXPECT_EQ(Notices.size(), 1u);
}

TEST_F(Lists, AFailingHandlerSwitchesTheListOff)
{
    L.SetEnabled(true);
    L.OnChange = [](TFLNotifier *, TFLChangeFlags) { throw std::runtime_error("handler"); };
    // The exception passes through to the caller, but the new item is already in the list, which
    // is why L[0] can be taken out below.
    EXPECT_THROW(Common("client_name"), std::runtime_error);
    EXPECT_FALSE(L.Enabled());
    // Taking an item out unhooks it.
    L.OnChange = nullptr;
    // Extract hands ownership to the caller, and the item's own handler is cleared so that it no
    // longer reports to the list.
    std::unique_ptr<TFieldListItem> Out = L.Extract(L[0]);
    ASSERT_TRUE(Out);
    EXPECT_FALSE(Out->OnChange);
    EXPECT_EQ(L.Count(), 0);
}

} // namespace
