// The subject of a reply to an older complaint.
#include "requests/data/older_complaints.h"

#include <gtest/gtest.h>

TEST(OlderComplaintReplySubject, CountsTheRepliesOfAThread)
{
    const struct
    {
        const char *subject, *reply;
    } cases[] = {
        {"Вопрос", "Re: Вопрос"},   {"Re: Вопрос", "Re2: Вопрос"}, {"Re2: Вопрос", "Re3: Вопрос"},
        {"Re 7: x", "Re8: x"},      {"Reklama: x", "Re: Reklama: x"},      {"RE: x", "Re: RE: x"},
        {"Re", "Re: Re"},           {"", "Re: "},                  {"Re:", "Re2:"},
        {"Вопрос: Re", "Re: Вопрос: Re"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOlderComplaints::ReplySubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.reply))
            << c.subject;
}

// What the card lets a user change: by mode, ownership, the "nonowned" edit right, the state's
// read-only flag and the rights on remarks.
TEST(OlderComplaintCardAccess, EditableLockedAndThePages)
{
    using M = TComplaintCardMode;
    TComplaintRights all;
    TComplaintRights noNonOwned = all;
    noNonOwned.NonOwnedEdit = false;
    TComplaintRights noNonOwnedNoRemarks = noNonOwned;
    noNonOwnedNoRemarks.RemarksNew = noNonOwnedNoRemarks.RemarksEdit = noNonOwnedNoRemarks.RemarksDelete = false;
    TComplaintRights noRemarksView = all;
    noRemarksView.RemarksView = false;
    const struct
    {
        const char *what;
        M mode;
        bool owner, readOnlyState;
        TComplaintRights rights;
        bool editable, locked, remarksVisible, remarksReadOnly, filesReadOnly;
    } cases[] = {
        {"own, editing", M::Edit, true, false, all, true, false, true, false, false},
        {"view only", M::View, true, false, all, false, true, true, true, true},
        {"another's with the right", M::Edit, false, false, noNonOwned, false, true, true, false, true},
        {"another's, no remark rights", M::Edit, false, false, noNonOwnedNoRemarks, false, true, true, true, true},
        {"another's with nonowned", M::Edit, false, false, all, true, false, true, false, false},
        // The owner may still move a read-only state's complaint to another state.
        {"own in a read-only state", M::Edit, true, true, all, true, true, true, false, true},
        {"remarks hidden", M::Edit, true, false, noRemarksView, true, false, false, false, false},
        // A new complaint ignores ownership and state; its remarks and files come after it is stored.
        {"new", M::Insert, false, true, noNonOwnedNoRemarks, true, false, false, true, true},
    };
    for (const auto &c : cases) {
        const TComplaintAccess a = TOlderComplaints::Access(c.mode, c.owner, c.readOnlyState, c.rights);
        EXPECT_EQ(a.Editable, c.editable) << c.what;
        EXPECT_EQ(a.Locked, c.locked) << c.what;
        EXPECT_EQ(a.RemarksVisible, c.remarksVisible) << c.what;
        EXPECT_EQ(a.RemarksReadOnly, c.remarksReadOnly) << c.what;
        EXPECT_EQ(a.FilesReadOnly, c.filesReadOnly) << c.what;
    }
}
