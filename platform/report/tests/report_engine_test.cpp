// The template model and the prepared page model: bands, groups, details, totals, typed
// variables, page overflow, two passes, stop and the roll-back of a failed document in a pack.

#include "ground/exceptions.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "qt_printers.h"

#include <gtest/gtest.h>
#include <functional>
#include <limits>

#include <QBuffer>

namespace {

TrTemplate Bills()
{
    return TrTemplate::FromXml(R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="Счета" version="1.0">
  <page width="210" height="297" left="10" top="10" right="10" bottom="10"/>
  <variable name="Title" type="string">Счета клиентов</variable>
  <band kind="title" name="Title" height="10"><text name="t" x="0" y="0" w="190" h="8">[Title]</text></band>
  <band kind="page-header" name="PH" height="6"><text name="ph" x="0" y="0" w="190" h="5">Шапка</text></band>
  <band kind="group-header" name="GH" height="6" condition="Bills.client"><text name="g" x="0" y="0" w="100" h="5">Клиент [Bills.client]</text></band>
  <band kind="master" name="M" height="5" dataset="Bills">
    <text name="no" x="0" y="0" w="20" h="5">[Bills.bill_no]</text>
    <text name="sum" x="100" y="0" w="40" h="5" format="n2">[Bills.amount]</text>
  </band>
  <band kind="detail" name="D" height="5" dataset="Lines" master="M" link="bill_no=bill_no">
    <text name="ln" x="10" y="0" w="80" h="5">[Lines.service]</text>
  </band>
  <band kind="group-footer" name="GF" height="6"><text name="gs" x="0" y="0" w="100" h="5">Итого [SUM(Bills.amount)] из [COUNT()]</text></band>
  <band kind="summary" name="S" height="6"><text name="s" x="0" y="0" w="100" h="5" format="n2">[SUM(Bills.amount)]</text></band>
  <band kind="page-footer" name="PF" height="6"><text name="pf" x="0" y="0" w="190" h="5">Стр. [Page]</text></band>
</report>)");
}

std::shared_ptr<TrMemoryDataSet> BillRows(int N = 3)
{
    auto ds = std::make_shared<TrMemoryDataSet>(QStringLiteral("Bills"),
                                                QStringList{QStringLiteral("bill_no"), QStringLiteral("client"), QStringLiteral("amount")});
    const char *amounts[] = {"0.10", "0.20", "1234567.05"};
    for (int i = 0; i < N; ++i)
        ds->AddRow({qint64(i + 1), i < 2 ? QStringLiteral("Иванов") : QStringLiteral("O'Brien"),
                    QVariant::fromValue(TrDecimal::Parse(QLatin1String(amounts[i % 3])))});
    return ds;
}

std::shared_ptr<TrMemoryDataSet> LineRows()
{
    auto ds = std::make_shared<TrMemoryDataSet>(QStringLiteral("Lines"), QStringList{QStringLiteral("bill_no"), QStringLiteral("service")});
    ds->AddRow({qint64(1), QStringLiteral("Телефон")});
    ds->AddRow({qint64(1), QStringLiteral("Интернет")});
    ds->AddRow({qint64(3), QStringLiteral("ТВ")});
    return ds;
}

TEST(ReportDecimal, ExactArithmeticAndFormats)
{
    // 0.1 + 0.2 is 0.3, and ids past 2^53 keep their digits.
    EXPECT_EQ((TrDecimal::Parse("0.1") + TrDecimal::Parse("0.2")).ToString(), "0.3");
    EXPECT_EQ((TrDecimal::Parse("9007199254740993") + TrDecimal(0)).ToString(), "9007199254740993");
    EXPECT_EQ(TrDecimal::Parse("2.345").ToFixed(2), "2.35");
    EXPECT_EQ(TrDecimal::Parse("-2.345").ToFixed(2), "-2.35");
    EXPECT_EQ((TrDecimal(10) / TrDecimal(4)).ToString(), "2.5");
    EXPECT_EQ(FormatValue(QVariant::fromValue(TrDecimal::Parse("1234567.5")), "n2"), QString::fromUtf8("1\u00a0234\u00a0567,50"));
    TrDecimal d;
    EXPECT_FALSE(TrDecimal::TryParse("1e5", d));
    EXPECT_THROW(TrDecimal(1) / TrDecimal(0), EConvertError);
}

// A product whose mantissa passes 128 bits is out of the range, never the bits that are left
// (2^64 * 2^64 left 0); the last is a report text's expression that the fuzzer found.
TEST(ReportDecimal, ProductsBeyondTheMantissaAreOutOfRange)
{
    EXPECT_EQ((TrDecimal::Parse("999999999999999") * TrDecimal::Parse("1000000000000000")).ToString(),
              "999999999999999000000000000000");
    for (const auto &[a, b] : {std::pair{"18446744073709551616", "18446744073709551616"},
                               std::pair{"-18446744073709551616", "18446744073709551616"},
                               std::pair{"1000000000000000", "1000000000000000"},
                               std::pair{"00000005725953976217283242", "33333333333333333333333333.33"}})
        EXPECT_THROW(TrDecimal::Parse(QLatin1String(a)) * TrDecimal::Parse(QLatin1String(b)), EConvertError)
            << a << " * " << b;
}

// A long whole beside a long fraction: brought to the fraction's places the whole passes 128 bits
// (a report template's sum the fuzzer found); the sum is out of the range and the comparison
// still orders them.
TEST(ReportDecimal, ALongWholeBesideALongFractionIsComparedAndItsSumRefused)
{
    const TrDecimal whole = TrDecimal::Parse("900000000000000000000000000000");
    const TrDecimal tiny = TrDecimal::Parse("0.000000000001");
    EXPECT_THROW(whole + tiny, EConvertError);
    EXPECT_THROW(tiny - whole, EConvertError);
    EXPECT_EQ(whole.Compare(tiny), 1);
    EXPECT_EQ(tiny.Compare(whole), -1);
    EXPECT_EQ((-whole).Compare(tiny), -1);
    EXPECT_EQ(tiny.Compare(-whole), 1);
    EXPECT_EQ((-tiny).Compare(whole), -1);
    EXPECT_EQ((TrDecimal::Parse("100000000000000000") + tiny).ToString(), "100000000000000000.000000000001");
}

// A quotient in the range comes out though the dividend times 10^12 passes 128 bits; one past the
// range is refused (the product and quotient of a report text the fuzzer found).
TEST(ReportDecimal, QuotientsOfLongDividendsAreExact)
{
    EXPECT_EQ((TrDecimal::Parse("150000000000000000000000000000") / TrDecimal::Parse("100000000000000000000")).ToString(),
              "1500000000");
    EXPECT_EQ((TrDecimal::Parse("100000000000000000000000000000") / TrDecimal::Parse("300000000000000000000")).ToString(),
              "333333333.333333333333");
    const TrDecimal p = TrDecimal::Parse("333333333333333") * TrDecimal::Parse("333333333333333");
    EXPECT_THROW(p / TrDecimal::Parse("33333333333"), EConvertError);
}

// More places than a value of 28 or more digits has overflowed the 128-bit mantissa and printed
// other digits; the places asked for are zeros written out.
TEST(ReportDecimal, PlacesBeyondTheMantissaAreZeros)
{
    struct Case
    {
        const char *value;
        int places;
        const char *text;
    } cases[] = {
        {"123456789012345678901234567890", 12, "123456789012345678901234567890.000000000000"},
        {"-9876543210987654321098765432.1", 40, "-9876543210987654321098765432.100000000000"},
        {"7", 2, "7.00"},
        {"0.5", 3, "0.500"},
        {"-0.004", 2, "0.00"},
        {"2.5", 0, "3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TrDecimal::Parse(c.value).ToFixed(c.places), c.text) << c.value;
    EXPECT_EQ(FormatValue(QVariant::fromValue(TrDecimal::Parse("1234567890123456789012345678")), "n40"),
              QString::fromUtf8("1\u00a0234\u00a0567\u00a0890\u00a0123\u00a0456\u00a0789\u00a0012\u00a0345\u00a0678,000000000000"));
}

TEST(ReportTemplate, XmlRoundTripKeepsTypesAndGeometry)
{
    TrTemplate t = Bills();
    t.SetVariable("BillId", qint64(9007199254740993));
    t.SetVariable("Amount", QVariant::fromValue(TrDecimal::Parse("10.05")));
    t.SetVariable("Name", QStringLiteral("O'Brien ]['x'"));
    const TrTemplate back = TrTemplate::FromXml(t.ToXml());
    EXPECT_EQ(back.Name, QStringLiteral("Счета"));
    EXPECT_EQ(back.Bands.size(), t.Bands.size());
    EXPECT_EQ(back.Variable("BillId").toLongLong(), 9007199254740993LL);
    EXPECT_EQ(back.Variable("Amount").value<TrDecimal>().ToString(), "10.05");
    EXPECT_EQ(back.Variable("Name").toString(), QStringLiteral("O'Brien ]['x'"));
    const TrBand *d = back.FindBand("D");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Link, "bill_no=bill_no");
    EXPECT_EQ(d->Objects[0].Rect, QRectF(10, 0, 80, 5));
    EXPECT_EQ(back.ToXml(), t.ToXml());
    // Empty bytes are an empty template; garbage is refused with a message.
    EXPECT_TRUE(TrTemplate::FromXml(QByteArray()).Bands.isEmpty());
    EXPECT_THROW(TrTemplate::FromXml("<notareport/>"), EbvxException);
}

TEST(ReportPrepare, BandsGroupsDetailsAndTotals)
{
    TrEngine e(Bills());
    e.AddDataSet(BillRows());
    e.AddDataSet(LineRows());
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    ASSERT_EQ(pages.Count(), 1);
    const QStringList texts = pages.Page(0).Texts();
    const QStringList expected = {
        "Счета клиентов", "Шапка", "Клиент Иванов", "1", "0,10", "Телефон", "Интернет", "2", "0,20",
        "Итого 0.3 из 2", "Клиент O'Brien", "3", QString::fromUtf8("1\u00a0234\u00a0567,05"), "ТВ",
        "Итого 1234567.05 из 1", QString::fromUtf8("1\u00a0234\u00a0567,35"), "Стр. 1"};
    EXPECT_EQ(texts, expected);
    // Geometry: the title at the top margin, the page header under it, bands stacked in mm.
    const TrPreparedPage &p = pages.Page(0);
    auto rect = [&](const QString &text) {
        for (const TrPreparedObject &o : p.Objects)
            if (o.Text == text)
                return o.Rect;
        return QRectF();
    };
    EXPECT_EQ(rect("Счета клиентов"), QRectF(10, 10, 190, 8));
    EXPECT_EQ(rect("Шапка"), QRectF(10, 20, 190, 5));
    EXPECT_EQ(rect("Клиент Иванов"), QRectF(10, 26, 100, 5));
    EXPECT_EQ(rect("0,10"), QRectF(110, 32, 40, 5));
    EXPECT_EQ(rect("Стр. 1"), QRectF(10, 281, 190, 5));
}

TEST(ReportPrepare, TextValuesAreDataNeverScript)
{
    // A name with apostrophes and brackets is printed as it is and never evaluated.
    TrTemplate t = TrTemplate::FromXml(R"(<report name="x"><variable name="Who" type="string"/>
      <band kind="title" name="T" height="5"><text x="0" y="0" w="50" h="5">Кому: [Who]</text></band></report>)");
    TrEngine e(t);
    for (const QString &who : {QStringLiteral("O'Brien"), QStringLiteral("'); [Page] + ('"), QStringLiteral("[SUM(x)]")}) {
        e.SetVariable("Who", who);
        TrPreparedPages pages;
        ASSERT_TRUE(e.Prepare(pages));
        EXPECT_EQ(pages.Page(0).Texts().value(0), "Кому: " + who);
    }
    // A template's own literal follows the rule of doubled apostrophes.
    EXPECT_EQ(e.Evaluate("'O''Brien' + 1").toString(), "O'Brien1");
    EXPECT_THROW(e.Evaluate("Missing + 1"), EbvxException);
    EXPECT_THROW(e.Evaluate("(1 + 2"), EbvxException);
}

TEST(ReportPrepare, OverflowRepeatsHeadersAndTwoPassesCountPages)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="long" double-pass="true">
      <page width="100" height="60" left="5" top="5" right="5" bottom="5"/>
      <band kind="page-header" name="PH" height="5"><text x="0" y="0" w="50" h="5">Шапка</text></band>
      <band kind="master" name="M" height="10" dataset="Bills"><text x="0" y="0" w="50" h="5">[Bills.bill_no]</text></band>
      <band kind="page-footer" name="PF" height="5"><text x="0" y="0" w="50" h="5">[Page] из [TotalPages]</text></band>
    </report>)");
    TrEngine e(t);
    e.AddDataSet(BillRows(10));
    QList<std::pair<TrProgressType, int>> progress;
    e.OnProgress = [&](TrProgressType type, int page) {
        progress.append({type, page});
        return true;
    };
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    // 60 - 5 - 5 - 5 (footer) - 5 (header) = 40 mm: four rows a page.
    ASSERT_EQ(pages.Count(), 3);
    EXPECT_EQ(pages.Page(0).Texts(), QStringList({"Шапка", "1", "2", "3", "4", "1 из 3"}));
    EXPECT_EQ(pages.Page(2).Texts(), QStringList({"Шапка", "9", "10", "3 из 3"}));
    ASSERT_EQ(progress.size(), 6);
    EXPECT_EQ(progress[0].first, TrProgressType::Running);
    EXPECT_EQ(progress[5], std::make_pair(TrProgressType::Numbering, 3));
    EXPECT_EQ(ProgressText(TrProgressType::Numbering, 3), "Нумеруется страница 3");
}

TEST(ReportPrepare, StopAndFailureTakeTheDocumentsPagesBackOut)
{
    TrTemplate t = Bills();
    TrPreparedPages pack;
    {
        TrEngine ok(t);
        ok.AddDataSet(BillRows());
        ok.AddDataSet(LineRows());
        ASSERT_TRUE(ok.Prepare(pack, true));
        ASSERT_TRUE(ok.Prepare(pack, true));
    }
    ASSERT_EQ(pack.Count(), 2);
    // A document whose data is missing fails in its middle: its pages leave the pack.
    TrEngine broken(t);
    broken.AddDataSet(BillRows());
    EXPECT_THROW(broken.Prepare(pack, true), EbvxException);
    EXPECT_EQ(pack.Count(), 2);
    // A stopped run shows nothing and adds nothing.
    TrEngine stopped(t);
    stopped.AddDataSet(BillRows());
    stopped.AddDataSet(LineRows());
    stopped.OnProgress = [](TrProgressType, int) { return false; };
    EXPECT_FALSE(stopped.Prepare(pack, true));
    EXPECT_TRUE(stopped.Terminated());
    EXPECT_EQ(pack.Count(), 2);
    EXPECT_EQ(pack.Find("O'Brien"), 0);
    EXPECT_EQ(pack.Find("O'Brien", 1), 1);
}

// The outline: one heading per group, on the page the group starts; a failed document of a
// pack takes its headings out with its pages; a pack nests each document's headings under it.
TEST(ReportPrepare, GroupHeadingsFormTheOutlineAndLeaveWithAFailedDocument)
{
    TrTemplate t = Bills();
    TrPreparedPages pack;
    {
        TrEngine e(t);
        e.AddDataSet(BillRows());
        e.AddDataSet(LineRows());
        ASSERT_TRUE(e.Prepare(pack, true));
        pack.NestOutline(0, QStringLiteral("Документ 1"), 0);
    }
    {
        TrEngine e(t);
        e.AddDataSet(BillRows());
        e.AddDataSet(LineRows());
        const int from = int(pack.Outline().size()), base = pack.Count();
        ASSERT_TRUE(e.Prepare(pack, true));
        pack.NestOutline(from, QStringLiteral("Документ 2"), base);
    }
    QStringList got;
    for (const TrOutlineItem &o : pack.Outline())
        got << QStringLiteral("%1:%2:%3").arg(o.Level).arg(o.Text).arg(o.Page);
    EXPECT_EQ(got, QStringList({"0:Документ 1:0", "1:Клиент Иванов:0", "1:Клиент O'Brien:0", "0:Документ 2:1",
                                "1:Клиент Иванов:1", "1:Клиент O'Brien:1"}));
    TrEngine broken(t);
    broken.AddDataSet(BillRows());
    EXPECT_THROW(broken.Prepare(pack, true), EbvxException);
    EXPECT_EQ(pack.Outline().size(), 6) << "a failed document leaves no heading";
    pack.Truncate(1);
    EXPECT_EQ(pack.Outline().size(), 3);
    // Overflow: a group that starts on page 2 points there.
    TrTemplate small = Bills();
    small.PageHeight = 60;
    TrEngine e(small);
    e.AddDataSet(BillRows());
    e.AddDataSet(LineRows());
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    ASSERT_GT(pages.Count(), 1);
    ASSERT_EQ(pages.Outline().size(), 2);
    const TrOutlineItem second = pages.Outline().at(1);
    EXPECT_EQ(second.Text, "Клиент O'Brien");
    EXPECT_TRUE(pages.Page(second.Page).Texts().contains("Клиент O'Brien"));
}

TEST(ReportPrepare, LargePacksSpillPagesToDiskAndReadThemBack)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="pack">
      <variable name="No" type="integer">0</variable>
      <band kind="title" name="T" height="5"><text name="no" x="0" y="0" w="50" h="5">Счёт [No]</text></band></report>)");
    TrPreparedPages pack;
    const int n = TrPreparedPages::MemoryPages + 300;
    for (int i = 1; i <= n; ++i) {
        TrEngine e(t);
        e.SetVariable("No", qint64(i));
        ASSERT_TRUE(e.Prepare(pack, true));
    }
    ASSERT_EQ(pack.Count(), n);
    EXPECT_EQ(pack.PagesOnDisk(), 300);
    EXPECT_EQ(pack.Page(n - 1).Texts(), QStringList({QStringLiteral("Счёт %1").arg(n)}));
    EXPECT_EQ(pack.Page(10).Texts(), QStringList({"Счёт 11"}));
    EXPECT_EQ(pack.Page(n - 1).Objects[0].Rect, QRectF(10, 10, 50, 5));
    EXPECT_EQ(pack.Find(QStringLiteral("Счёт %1").arg(n - 5)), n - 6);
    // A copy shares the spilled pages; taking pages out of the pack leaves the copy whole.
    const TrPreparedPages copy = pack;
    pack.Truncate(n - 100);
    EXPECT_EQ(pack.Count(), n - 100);
    EXPECT_EQ(copy.Page(n - 1).Texts().value(0), QStringLiteral("Счёт %1").arg(n));
    TrEngine e(t);
    e.SetVariable("No", qint64(-1));
    ASSERT_TRUE(e.Prepare(pack, true));
    EXPECT_EQ(pack.Page(n - 100).Texts().value(0), "Счёт -1");
    EXPECT_THROW(pack.Page(n), EListError);
}

TEST(ReportPrepare, ThePreparedFormatKeepsThePagesAndRefusesOtherBytes)
{
    TrEngine e(Bills());
    e.AddDataSet(BillRows());
    e.AddDataSet(LineRows());
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    TrPreparedPage pic;
    pic.Width = 100;
    TrPreparedObject o;
    o.Kind = TrObjectKind::Picture;
    o.Picture = QByteArray("\x89PNG\0\x01", 7);
    o.Rect = QRectF(1.5, 2, 3, 4);
    pic.Objects << o;
    pages.Append(pic);

    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    pages.SaveToStream(buf);
    buf.seek(0);
    TrPreparedPages back;
    back.LoadFromStream(buf);
    ASSERT_EQ(back.Count(), pages.Count());
    for (int i = 0; i < pages.Count(); ++i)
        EXPECT_EQ(back.Page(i).Texts(), pages.Page(i).Texts()) << i;
    const TrPreparedObject &b = back.Page(back.Count() - 1).Objects.value(0);
    EXPECT_EQ(b.Kind, TrObjectKind::Picture);
    EXPECT_EQ(b.Picture, o.Picture);
    EXPECT_EQ(b.Rect, o.Rect);
    EXPECT_EQ(back.Page(back.Count() - 1).Width, 100);

    // Other bytes, a cut-off file and a corrupt object count are refused and leave no pages.
    const QByteArray whole = buf.data();
    QByteArray corrupt = whole.left(7 + 8 + 16);
    corrupt.append(QByteArray("\xff\xff\xff\xf0", 4));
    for (const QByteArray &bytes : {QByteArray("%PDF-1.4"), QByteArray(), whole.left(whole.size() - 3), corrupt}) {
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TrPreparedPages p = pages;
        EXPECT_THROW(p.LoadFromStream(in), EbvxException) << bytes.size();
        EXPECT_EQ(p.Count(), 0);
    }
}

// Sizes no page has, read from a damaged file (found by fuzzing: a font of 1e51 points, pages of
// 1e213 mm), were cast into ints when the page was painted; such a file is refused whole.
// Numbers of a template beyond any measure (found by fuzzing: align="1.7e124" was cast into an
// int) read as their defaults, as texts that are no number do; ordinary ones are kept.
// A declared encoding that decodes to what XML cannot carry (a lone surrogate, a control
// character) is refused: written back as UTF-8 such a template did not read again. The last
// case is the start of the document the fuzzer found.
TEST(ReportTemplate, TextsXmlCannotCarryAreRefused)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n";
    for (const char *body : {"<report name=\"+2D0-\"/>", "<report name=\"a\"><script>+AAE-</script></report>",
                             "<report name=\"a\"><band kind=\"master\" name=\"H\"><text name=\"C\">"
                             "[333*333333333+33333333333333333333333333333333/3/33333333333]</text></band></report>"})
        EXPECT_THROW(TrTemplate::FromXml(head + body), EbvxException) << body;
    const TrTemplate t = TrTemplate::FromXml(head + "<report name=\"+BCIENQRBBEI-\"/>");
    EXPECT_EQ(t.Name, QString::fromUtf8("Тест"));
    EXPECT_EQ(TrTemplate::FromXml(t.ToXml()).Name, t.Name);
}

TEST(ReportTemplate, NumbersBeyondAnyMeasureReadAsTheirDefaults)
{
    const TrTemplate t = TrTemplate::FromXml(
        "<report name=\"r\" version=\"1.0\"><page width=\"1e300\" height=\"297\" left=\"nan\" top=\"12\" right=\"10\" bottom=\"12\"/>"
        "<band kind=\"title\" name=\"B\" height=\"20\">"
        "<text name=\"T\" x=\"1e124\" y=\"2.5\" w=\"inf\" h=\"9\" size=\"-1e7\" align=\"1.7e124\" width=\"0.5\">x</text>"
        "<text name=\"U\" x=\"12.5\" y=\"0\" w=\"185\" h=\"9\" size=\"16\" align=\"132\">y</text>"
        "</band></report>");
    EXPECT_EQ(t.PageWidth, 210);
    EXPECT_EQ(t.PageHeight, 297);
    EXPECT_EQ(t.MarginLeft, 10);
    ASSERT_EQ(t.Bands.size(), 1);
    ASSERT_EQ(t.Bands[0].Objects.size(), 2);
    const TrObject &a = t.Bands[0].Objects[0], &b = t.Bands[0].Objects[1];
    EXPECT_EQ(a.Rect, QRectF(0, 2.5, 0, 9));
    EXPECT_EQ(a.FontSize, 10);
    EXPECT_EQ(a.Align, 0);
    EXPECT_EQ(a.LineWidth, 0.5);
    EXPECT_EQ(b.Rect, QRectF(12.5, 0, 185, 9));
    EXPECT_EQ(b.FontSize, 16);
    EXPECT_EQ(b.Align, 132);
}

TEST(ReportPrepare, APreparedFileWithSizesNoPageHasIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::function<void(TrPreparedPage &)> damage[] = {
        [](TrPreparedPage &p) { p.Objects[0].FontSize = 1e51; },
        [&](TrPreparedPage &p) { p.Objects[0].FontSize = nan; },
        [](TrPreparedPage &p) { p.Objects[0].LineWidth = -1; },
        [](TrPreparedPage &p) { p.Objects[0].Rect = QRectF(1e300, 0, 10, 10); },
        [](TrPreparedPage &p) { p.Objects[0].Kind = TrObjectKind(99); },
        [](TrPreparedPage &p) { p.Width = 5.7e213; },
        [&](TrPreparedPage &p) { p.Height = nan; },
        [](TrPreparedPage &p) { p.Width = 0; },
    };
    for (size_t i = 0; i < std::size(damage); ++i) {
        TrPreparedPage page;
        TrPreparedObject o;
        o.Text = QStringLiteral("Итого");
        o.Rect = QRectF(10, 10, 50, 5);
        page.Objects << o;
        TrPreparedPages good;
        good.Append(page);
        damage[i](page);
        TrPreparedPages bad = good;
        bad.Append(page);
        QBuffer buf;
        buf.open(QIODevice::ReadWrite);
        bad.SaveToStream(buf);
        buf.seek(0);
        TrPreparedPages back;
        EXPECT_THROW(back.LoadFromStream(buf), EbvxException) << i;
        EXPECT_EQ(back.Count(), 0) << i;
        QBuffer ok;
        ok.open(QIODevice::ReadWrite);
        good.SaveToStream(ok);
        ok.seek(0);
        back.LoadFromStream(ok);
        EXPECT_EQ(back.Count(), 1) << i;
    }
}

TEST(ReportPrepare, QueriesTakeTypedParametersFromVariablesAndMasterRows)
{
    TrTemplate t = TrTemplate::FromXml(R"(<report name="q">
      <variable name="ClientID" type="integer">42</variable>
      <dataset name="C" params="ClientID"><sql>select name from clients where client_id = :ClientID</sql></dataset>
      <dataset name="L" params="C.name"><sql>select x from lines where name = :name</sql></dataset>
      <band kind="master" name="M" height="5" dataset="C"><text x="0" y="0" w="50" h="5">[C.name]</text></band>
      <band kind="detail" name="D" height="5" dataset="L" master="M"><text x="0" y="0" w="50" h="5">[L.x]</text></band>
    </report>)");
    TrEngine e(t);
    QList<QVariantMap> calls;
    e.SetQueryRunner([&](const TrDataSetDef &def, const QVariantMap &params) -> std::unique_ptr<TrDataSet> {
        calls.append(params);
        if (def.Name == "C") {
            auto ds = std::make_unique<TrMemoryDataSet>("C", QStringList{"name"});
            ds->AddRow({QStringLiteral("O'Brien")});
            ds->AddRow({QStringLiteral("Петров")});
            return ds;
        }
        auto ds = std::make_unique<TrMemoryDataSet>("L", QStringList{"x"});
        ds->AddRow({params.value("name").toString() + "-1"});
        return ds;
    });
    TrPreparedPages pages;
    ASSERT_TRUE(e.Prepare(pages));
    EXPECT_EQ(pages.Page(0).Texts(), QStringList({"O'Brien", "O'Brien-1", "Петров", "Петров-1"}));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].value("ClientID").typeId(), QMetaType::LongLong);
    EXPECT_EQ(calls[1].value("name").toString(), "O'Brien");
    // Without a runner a template query is refused, not skipped.
    TrEngine none(t);
    TrPreparedPages p2;
    EXPECT_THROW(none.Prepare(p2), EbvxException);
}

// A data set whose parameter is a field of itself, or of a set that takes one of its own, is
// refused with its name instead of opening it again until the stack runs out (a template the
// fuzzer found).
TEST(ReportPrepare, AQueryWhoseParametersComeBackToItselfIsRefused)
{
    for (const char *sets : {R"(<dataset name="A" params="A.y"><sql>select y from a</sql></dataset>)",
                             R"(<dataset name="A" params="B.x"><sql>select y from a</sql></dataset>
                                <dataset name="B" params="A.y"><sql>select x from b</sql></dataset>)"}) {
        TrTemplate t = TrTemplate::FromXml(QStringLiteral(R"(<report name="q">%1
          <band kind="master" name="M" height="5" dataset="A"><text x="0" y="0" w="50" h="5">[A.y]</text></band>
        </report>)").arg(QString::fromUtf8(sets)).toUtf8());
        TrEngine e(t);
        int runs = 0;
        e.SetQueryRunner([&](const TrDataSetDef &def, const QVariantMap &) -> std::unique_ptr<TrDataSet> {
            ++runs;
            return std::make_unique<TrMemoryDataSet>(def.Name, QStringList{"x", "y"});
        });
        TrPreparedPages pages;
        try {
            e.Prepare(pages);
            ADD_FAILURE() << "prepared: " << sets;
        } catch (const EbvxException &x) {
            EXPECT_TRUE(x.Message().contains(QStringLiteral("ссылаются на него самого"))) << x.Message().toStdString();
        }
        EXPECT_EQ(runs, 0) << sets;
    }
}

} // namespace
