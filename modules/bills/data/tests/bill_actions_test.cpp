// Which commands of the document window may run for a focused document and a selection, and the
// creation protocol page and the date a state mark proposes.
#include "bills/data/bill_actions.h"
#include "bills/data/bill_edit.h"
#include "bills/data/bill_making.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using B = TBillSearch::TBill;

// The type id 201 equals the InvoiceTypeId that For sets, so these documents count as invoices. A
// non-zero AStornoOf makes the document a storno of that bill, while the code STORNED in ACodes
// marks one that was itself storned.
B Doc(qint64 AId, QStringList ACodes = {}, qint64 AStornoOf = 0, bool AManual = false)
{
    B b;
    b.Id = AId;
    b.DocTypeId = 201;
    b.DocTypeCode = QStringLiteral("INVOICE");
    b.StateCodes = ACodes;
    b.StornoBillId = AStornoOf;
    b.IsManual = AManual;
    return b;
}

// A command counts only when it is both enabled and visible. The sort is needed because QHash
// iterates in no fixed order, and the result is compared with a fixed list.
QStringList EnabledOf(const QHash<QString, TBillActions::TState> &AStates)
{
    QStringList out;
    for (auto it = AStates.constBegin(); it != AStates.constEnd(); ++it)
        if (it->Enabled && it->Visible)
            out << it.key();
    out.sort();
    return out;
}

// With no selection given, the focused document is the selection; with a null ARec there are no
// rows and nothing is selected. The input holds pointers, so the documents must outlive it. Rights
// keep their defaults, and a test changes them afterwards.
TBillActions::TInput For(const B *ARec, QList<const B *> ASelected = {})
{
    TBillActions::TInput in;
    in.Rec = ARec;
    in.HasRows = ARec != nullptr;
    in.Selected = ASelected.isEmpty() && ARec ? QList<const B *>{ARec} : ASelected;
    in.InvoiceTypeId = 201;
    in.CorrTypeId = 209;
    in.StornoFeature = true;
    return in;
}

} // namespace

TEST(BillActions, AnEmptyListOffersOnlyWhatNeedsNoDocument)
{
    TBillActions::TInput in = For(nullptr);
    // Granted so that a missing right is not what keeps acUnregisterBills out of the list: it is
    // absent because there is no document.
    in.Rights.Unreg = true;
    // The names stand in sorted order, as EnabledOf returns them; a new command has to be added at
    // its sorted place.
    EXPECT_EQ(EnabledOf(TBillActions::Apply(in)),
              QStringList({"acContractInfo2", "acImportBills", "acNewBill", "acNumerators", "acRefresh",
                           "acReportParams", "acResetFilter", "acSetup", "acTotal", "tbiSendBills"}));
}

TEST(BillActions, StornoDocumentsAndStornedOnesLoseTheirCommandsByTheRules)
{
    // Document 3 is the storno of document 2, so the pair shows both sides of one cancellation.
    const B plain = Doc(1), storned = Doc(2, {"STORNED"}), storno = Doc(3, {}, 2), manual = Doc(4, {}, 0, true);
    struct Row
    {
        // Whether the action is expected to be enabled when the plain, the storned or the storno
        // document is focused and is the whole selection.
        const char *action;
        bool plain, storned, storno;
    } rows[] = {
        {"acEditBill", true, false, false},      {"acDuplicate", true, false, false},
        {"acNumerateBills", true, false, false}, {"acRebill", true, false, false},
        {"acMakeDuplicate", true, false, false}, {"acSendToClient", true, false, false},
        {"acClientReceived", true, false, false}, {"acCorrBill", true, false, false},
        // Deleting stays open for a storned document, not for a storno document; registering
        // the other way round.
        {"acDelBill", true, true, false},        {"acRegisterBills", true, false, true},
        {"acReplaceStornedBills", false, true, false}, {"acViewLog", true, true, true},
        {"acViewBill", true, true, true},
    };
    // Each row is checked with three separate inputs; the trace names the action when one of them
    // fails.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.action);
        EXPECT_EQ(TBillActions::Apply(For(&plain)).value(QLatin1String(r.action)).Enabled, r.plain);
        EXPECT_EQ(TBillActions::Apply(For(&storned)).value(QLatin1String(r.action)).Enabled, r.storned);
        EXPECT_EQ(TBillActions::Apply(For(&storno)).value(QLatin1String(r.action)).Enabled, r.storno);
    }
    // A manual document has no creation protocol.
    EXPECT_FALSE(TBillActions::Apply(For(&manual)).value(QStringLiteral("acViewLog")).Enabled);
    EXPECT_FALSE(TBillActions::Apply(For(&manual)).value(QStringLiteral("acByServices")).Enabled);
}

TEST(BillActions, MarksLookAtTheWholeSelectionNotOnlyTheFocusedDocument)
{
    const B plain = Doc(1), storned = Doc(2, {"STORNED"});
    // The plain document has the focus and the storned one is only selected with it. That is
    // enough to close sending and registering, while editing follows the focus and stays open.
    const auto s = TBillActions::Apply(For(&plain, {&plain, &storned}));
    EXPECT_FALSE(s.value(QStringLiteral("acSendToClient")).Enabled);
    EXPECT_FALSE(s.value(QStringLiteral("acRegisterBills")).Enabled);
    EXPECT_TRUE(s.value(QStringLiteral("acEditBill")).Enabled);
    // The predicate tells the two documents apart, so one of them is left.
    EXPECT_EQ(TBillActions::Narrow({plain, storned}, &TBillActions::IsStornoAffected).size(), 1);
}

TEST(BillActions, RightsSwitchesAndSchemaDecide)
{
    const B plain = Doc(1);
    // Starts from an input in which editing, registering, deleting and correcting are all open for
    // a plain document, as the table above shows, so each closing below comes from a value changed
    // here. CorrTypeId -1 means there is no correction type.
    TBillActions::TInput in = For(&plain);
    in.Rights.Edit = false;
    in.Rights.Delete = false;
    in.CorrTypeId = -1;
    auto s = TBillActions::Apply(in);
    EXPECT_FALSE(s.value(QStringLiteral("acEditBill")).Enabled);
    EXPECT_FALSE(s.value(QStringLiteral("acRegisterBills")).Enabled);
    EXPECT_FALSE(s.value(QStringLiteral("acDelBill")).Enabled);
    EXPECT_FALSE(s.value(QStringLiteral("acCorrBill")).Enabled);
    EXPECT_FALSE(s.value(QStringLiteral("acUnregisterBills")).Enabled); // denied unless granted
    EXPECT_FALSE(s.value(QStringLiteral("seNumCopies")).Visible);
    // No table of mailing options: the single button, not the drop-down.
    EXPECT_FALSE(s.value(QStringLiteral("acSendBillsJT")).Visible);
    EXPECT_TRUE(s.value(QStringLiteral("tbiSendBills")).Visible);
    // One document that cannot be returned closes both return marks.
    B ret = Doc(5);
    // Doc leaves this flag at its default, so in the mixed selection the plain document is the one
    // that closes the marks.
    ret.CanBeReturned = true;
    in = For(&ret, {&ret, &plain});
    EXPECT_FALSE(TBillActions::Apply(in).value(QStringLiteral("acMarkReturned")).Enabled);
    in = For(&ret, {&ret});
    EXPECT_TRUE(TBillActions::Apply(in).value(QStringLiteral("acUnmarkReturned")).Enabled);
}

TEST(BillProtocol, RunsShareAColourRepeatedLevelsShowNoPictureAndTextIsEscaped)
{
    // By their first field the rows come as 3, 1, 2 and are expected on the page as 1, 2, 3. Rows
    // 1 and 2 agree in the third field and share a colour; row 3 differs and gets another.
    QList<TBillEdit::TLogRow> rows{{3, 10, 2, u'1', {}, QStringLiteral("Третья")},
                                   {1, 10, 1, u'0', {}, QStringLiteral("Создан <документ>\r\nстрока")},
                                   {2, 10, 1, u'0', {}, QString()}};
    // The function gives picture 7 for level 0 and 8 for other levels, so the src number shows
    // which level a row asked for.
    const QString html = TBillEdit::CreationProtocolHTML(rows, true, [](QChar L) { return L == u'0' ? 7 : 8; });
    // mid(1) drops the page text before the first row, which makes tr[0] the first log row.
    const QStringList tr = html.split(QStringLiteral("<tr>")).mid(1);
    ASSERT_EQ(tr.size(), 3);
    EXPECT_TRUE(tr[0].contains(QStringLiteral("bgcolor=#F0FFF0")));
    EXPECT_TRUE(tr[0].contains(QStringLiteral("src=\"7\"")));
    // Angle brackets are escaped, so logged text cannot open a tag, and the pair \r\n becomes a
    // single line break.
    EXPECT_TRUE(tr[0].contains(QStringLiteral("Создан &lt;документ&gt;<br>строка")));
    EXPECT_TRUE(tr[1].contains(QStringLiteral("bgcolor=#F0FFF0")));
    // This row repeats level 0 of the row above, so its picture cell holds only a space. Its empty
    // text is replaced by a space in the same way.
    EXPECT_TRUE(tr[1].contains(QStringLiteral("<td width=24 bgcolor=#F0FFF0>&nbsp;</td>")));
    EXPECT_TRUE(tr[1].contains(QStringLiteral("<li>&nbsp;")));
    EXPECT_TRUE(tr[2].contains(QStringLiteral("bgcolor=#FFFFF0")));
    EXPECT_TRUE(tr[2].contains(QStringLiteral("src=\"8\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Протокол создания документов</title>")));

    // For an empty log the second argument decides: true raises an exception, false still makes a
    // page.
    EXPECT_THROW(TBillEdit::CreationProtocolHTML({}, true, {}), EbvxException);
    EXPECT_NO_THROW(TBillEdit::CreationProtocolHTML({}, false, {}));
}

TEST(BillStates, TheMarkDialogProposesTheCommonDateElseTheWorkDate)
{
    const QDate work(2026, 12, 28), d1(2026, 12, 1);
    const QDateTime at1(d1, QTime(10, 0)), at2(QDate(2026, 12, 2), QTime(9, 0));
    // Both documents carry the same moment, and only its date is proposed.
    EXPECT_EQ(TBillEdit::ProposedStateDate({1, 2}, {{1, at1}, {2, at1}}, work), d1);
    // Document 3 has no date of its own, so there is no common one and the work date is used;
    // differing dates, as in the next check, end the same way.
    EXPECT_EQ(TBillEdit::ProposedStateDate({1, 2, 3}, {{1, at1}, {2, at1}}, work), work);
    EXPECT_EQ(TBillEdit::ProposedStateDate({1, 2}, {{1, at1}, {2, at2}}, work), work);
}

TEST(BillQuickSearch, MasksMatchTheWholeNumberTextAPartAndTheSearchGoesOn)
{
    const QStringList numbers{QStringLiteral("A-512"), QString(), QStringLiteral("1234"), QStringLiteral("ab12"),
                              QStringLiteral("120")};
    // The last argument is the index after which the search starts, -1 for the beginning. The mask
    // 12* finds "1234" at 2, then "120" at 4, and then -1: the search does not wrap round.
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("12*"), -1), 2);
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("12*"), 2), 4);
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("12*"), 4), -1);
    // Without mask characters a part of the number is enough, so "A-512" at 0 matches.
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("12"), -1), 0);
    // Letter case is ignored: AB12 finds "ab12".
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("AB12"), -1), 3);
    // Each question mark stands for exactly one character, so "120" fits and the longer "1234"
    // does not.
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("?2?"), -1), 4);
    // A blank text finds nothing, not even the empty number at index 1.
    EXPECT_EQ(TBillActions::FindNumber(numbers, QStringLiteral("  "), -1), -1);
    // Characters of a regular expression are plain characters here.
    EXPECT_EQ(TBillActions::FindNumber({QStringLiteral("1x5"), QStringLiteral("1.5")}, QStringLiteral("1.*"), -1), 1);
}

// The documents are made and written by the billing module; a program without it refuses
// those operations instead of reporting them done.
TEST(BillActions, WithoutTheBillingModuleTheDocumentWritesAreRefused)
{
    // A precondition: if some test in this program had registered the hook, the refusals below
    // would prove nothing.
    ASSERT_FALSE(BillMakingHooks().MakeBills);
    EXPECT_THROW(BillMaking(), EbvxException);
    // The connection is null, so the refusal has to come before the database is used.
    EXPECT_THROW(TBillEdit::BillServices(nullptr, 1), EbvxException);
}
