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
        {"Re 7: x", "Re8: x"},      {"Reklama: x", "Re2: x"},      {"RE: x", "Re: RE: x"},
        {"Re", "Re: Re"},           {"", "Re: "},                  {"Re:", "Re2:"},
        {"Вопрос: Re", "Re: Вопрос: Re"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TOlderComplaints::ReplySubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.reply))
            << c.subject;
}
