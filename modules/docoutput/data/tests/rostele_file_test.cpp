// The differential subscriber file byte for byte: the insert of a first export, the empty file,
// group leaves after a change, changed, moved and removed phones, removed subscribers, escaping,
// and the check sum over insert, delete and update whatever their order in the file.
#include "docoutput/data/rostele_export.h"

#include "ground/codepage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QMap>

namespace {

// Every expected line ends in CRLF, this one included. The tests compare whole files as byte
// arrays, so a lone LF, another indent or a different attribute order already fails them.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\" ?>\r\n";
// These attributes spell out the values of Header(), so the two have to change together. check_sum
// is not among them, because it depends on the sections and Expected() appends it.
const QByteArray kMainAttrs =
    "version=\"1.0\" file_number=\"7\" keyword=\"KW\" send_from=\"7701\" creation_date=\"2026-12-01T09:05:03\"";

// A fixed moment keeps the bytes independent of the clock. It shows up twice in a file: as
// creation_date of main and as oper_date of each section.
TRosteleHeader Header()
{
    // The time 9:05:03 has one-digit parts on purpose to the check: the file must hold 09:05:03,
    // padded with zeros.
    return TRosteleHeader{7, QStringLiteral("KW"), QStringLiteral("7701"), QDateTime(QDate(2026, 12, 1), QTime(9, 5, 3))};
}

// A subscriber by its values keyed "leaf" or "group$leaf"; the rest empty.
TRosteleSubscriber Sub(qint64 AId, const QMap<QString, QString> &AValues)
{
    // Values carries no names, only positions, so it is filled by walking
    // RosteleSubscriberFields() and holds one entry per field. A key that matches no field is
    // passed over silently; a misspelled one shows up only as an empty leaf in the result.
    TRosteleSubscriber s{AId, {}};
    for (const TRosteleField &f : RosteleSubscriberFields())
        s.Values << AValues.value(f.Group.isEmpty() ? f.Leaf : f.Group + u'$' + f.Leaf);
    return s;
}

// device, price_plan, ldservice, company_code, vat_free
TRostelePhone Phone(qint64 AWire, qint64 AClient, const QString &ANumber, const QStringList &AValues)
{
    // AValues goes by position: {"1", "", "3", "RT", "0"} means device 1, no price plan, ldservice
    // 3, company code RT and vat_free 0. An empty string keeps its place, since leaving it out
    // would shift the later values.
    return TRostelePhone{AWire, AClient, ANumber, AValues};
}

// toHex() gives 32 lowercase digits, the form check_sum is compared in.
QByteArray Md5(const QByteArray &A) { return QCryptographicHash::hash(A, QCryptographicHash::Md5).toHex(); }

// The file of one change case: header, the given sections in file order, the sum over the sections
// given in insert, delete, update order.
QByteArray Expected(const QByteArray &ABody, const QByteArray &ASumInput)
{
    // With no sections main closes itself, yet it still carries a check sum, taken over the empty
    // input.
    if (ABody.isEmpty())
        return kDecl + "<main " + kMainAttrs + " check_sum=\"" + Md5(ASumInput) + "\"/>\r\n";
    // Only the bytes of the sections enter the sum; the declaration and both main tags stay
    // outside. ABody and ASumInput hold the same sections but may differ in their order.
    return kDecl + "<main " + kMainAttrs + " check_sum=\"" + Md5(ASumInput) + "\">\r\n" + ABody + "</main>\r\n";
}

// Eight fields are filled and the rest stay empty, so one subscriber shows both forms of a leaf.
// The "0" of legal_entity counts as a value and is written out, unlike an empty string.
const QMap<QString, QString> kAnna = {{QStringLiteral("subscriber_name"), QStringLiteral("Анна")},
                                      {QStringLiteral("legal_entity"), QStringLiteral("0")},
                                      {QStringLiteral("contract_date"), QStringLiteral("01.02.2026")},
                                      {QStringLiteral("bank_account$bank_code"), QStringLiteral("44525")},
                                      {QStringLiteral("legal_address$region"), QStringLiteral("Москва")},
                                      {QStringLiteral("legal_address$city"), QStringLiteral("Москва")},
                                      {QStringLiteral("legal_address$street"), QStringLiteral("Тверская")},
                                      {QStringLiteral("legal_address$house"), QStringLiteral("1")}};

// With an empty base snapshot subscriber 10 is new, and a new subscriber is written in full: empty
// leaves and empty groups appear too, whereas an update leaves out what is empty on both sides.
TEST(RosteleFile, FirstExportPutsEverySubscriberWithItsPhonesIntoInsert)
{
    TRosteleSnapshot cur;
    cur.Subscribers << Sub(10, kAnna);
    cur.Phones << Phone(100, 10, QStringLiteral("4951234567"), {"1", "", "3", "RT", "0"});
    const TRosteleFile f = BuildRosteleFile(cur, {}, Header());

    QByteArray addr;
    // Builds one address group of ten leaves. The order comes from the list in the loop and not
    // from the map, which is sorted by key; a leaf missing from the map becomes a self-closing
    // element.
    auto address = [](const char *AGroup, const QMap<QByteArray, QByteArray> &AVals) {
        QByteArray a = QByteArray("      <") + AGroup + ">\r\n";
        for (const char *leaf : {"post_index", "region", "district", "city", "settle_area", "street", "house",
                                 "building", "flat", "add_info"}) {
            const QByteArray v = AVals.value(leaf);
            a += v.isEmpty() ? QByteArray("        <") + leaf + "/>\r\n"
                             : QByteArray("        <") + leaf + ">" + v + "</" + leaf + ">\r\n";
        }
        return a + "      </" + AGroup + ">\r\n";
    };
    // The literals here are Unicode while the file declares windows-1251, so Cyrillic text has to
    // pass through ToAnsi before the bytes can match.
    const QByteArray moscow = ToAnsi(QStringLiteral("Москва"));
    // Indents grow by two spaces per level: section 2, subscriber 4, field or group 6, leaf of a
    // group 8. The location and bill addresses have no values at all and still appear with ten
    // empty leaves each.
    const QByteArray section =
        "  <insert oper_date=\"2026-12-01T09:05:03\">\r\n"
        "    <subscriber subscriber_id=\"10\">\r\n"
        "      <subscriber_name>" + ToAnsi(QStringLiteral("Анна")) + "</subscriber_name>\r\n"
        "      <legal_entity>0</legal_entity>\r\n"
        "      <category/>\r\n      <inn/>\r\n      <kpp/>\r\n      <okpo/>\r\n      <okved/>\r\n"
        "      <contract_number/>\r\n"
        "      <contract_date>01.02.2026</contract_date>\r\n"
        "      <bank_account>\r\n"
        "        <bank_code>44525</bank_code>\r\n"
        "        <bank_name/>\r\n        <branch_bank_name/>\r\n        <treasury_name/>\r\n"
        "        <treasury_account/>\r\n        <corr_account/>\r\n        <settl_account/>\r\n"
        "      </bank_account>\r\n"
        + address("legal_address", {{"region", moscow}, {"city", moscow},
                                    {"street", ToAnsi(QStringLiteral("Тверская"))}, {"house", "1"}})
        + address("location_address", {}) + address("bill_address", {})
        + "      <phone phone_number=\"4951234567\">\r\n"
          "        <device>1</device>\r\n        <price_plan/>\r\n        <ldservice>3</ldservice>\r\n"
          "        <company_code>RT</company_code>\r\n        <vat_free>0</vat_free>\r\n"
          "      </phone>\r\n"
          "    </subscriber>\r\n"
          "  </insert>\r\n";
    // Insert is the only section, so the body and the input of the sum are the same bytes.
    EXPECT_EQ(f.Bytes, Expected(section, section));
    EXPECT_TRUE(f.Messages.isEmpty());
}

// The same snapshot serves as current state and as base, so no section is opened at all.
TEST(RosteleFile, NoDifferenceGivesTheEmptyMainAndItsMessage)
{
    TRosteleSnapshot s;
    s.Subscribers << Sub(10, kAnna);
    s.Phones << Phone(100, 10, QStringLiteral("4951234567"), {"1", "", "", "", "0"});
    const TRosteleFile f = BuildRosteleFile(s, s, Header());
    EXPECT_EQ(f.Bytes, Expected({}, {}));
    // This is the MD5 of zero bytes, the same value Expected({}, {}) puts into check_sum; the
    // field of the result and the attribute in the file have to agree.
    EXPECT_EQ(f.CheckSum, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(f.Messages, QStringList{QStringLiteral("Нет новых данных для выгрузки")});
}

// Leaves of a group after a changed one are written too, except those empty on both sides; a new
// empty value is a self-closing "new"; a field empty on both sides never appears.
TEST(RosteleFile, GroupLeavesFollowTheirFirstChange)
{
    // In the address only the city changes. The region stands before it and is left out; street
    // and house follow it and are written with equal old and new values; district, settle_area,
    // building, flat and add_info are empty on both sides and do not appear.
    TRosteleSnapshot base, cur;
    base.Subscribers << Sub(10, kAnna);
    QMap<QString, QString> changed = kAnna;
    changed[QStringLiteral("legal_address$city")] = QStringLiteral("Химки");
    // legal_entity goes from "0" to empty, which is a change. It belongs to no group, so it pulls
    // nothing after it: contract_date comes later, is unchanged and stays out of the section.
    changed[QStringLiteral("legal_entity")] = QString();
    cur.Subscribers << Sub(10, changed);
    const TRosteleFile f = BuildRosteleFile(cur, base, Header());
    const QByteArray section =
        "  <update oper_date=\"2026-12-01T09:05:03\">\r\n"
        "    <subscriber subscriber_id=\"10\">\r\n"
        "      <legal_entity>\r\n        <old>0</old>\r\n        <new/>\r\n      </legal_entity>\r\n"
        "      <legal_address>\r\n"
        "        <city>\r\n          <old>" + ToAnsi(QStringLiteral("Москва")) + "</old>\r\n          <new>"
        + ToAnsi(QStringLiteral("Химки")) + "</new>\r\n        </city>\r\n"
        "        <street>\r\n          <old>" + ToAnsi(QStringLiteral("Тверская")) + "</old>\r\n          <new>"
        + ToAnsi(QStringLiteral("Тверская")) + "</new>\r\n        </street>\r\n"
        "        <house>\r\n          <old>1</old>\r\n          <new>1</new>\r\n        </house>\r\n"
        "      </legal_address>\r\n"
        "    </subscriber>\r\n"
        "  </update>\r\n";
    EXPECT_EQ(f.Bytes, Expected(section, section));
}

// A changed phone is removed by number and written in full; a new phone of a kept subscriber goes
// to update; a removed phone is listed by number; a phone that moved is removed from its old owner
// and new with the new one; a removed subscriber is an empty element. The delete section came
// first here, and the sum still takes insert, delete, update.
TEST(RosteleFile, PhoneChangesAndRemovedSubscribers)
{
    // Across the two snapshots subscriber 10 stays and its phones change, 20 stays and loses its
    // phone, 30 disappears and 40 appears.
    TRosteleSnapshot base, cur;
    base.Subscribers << Sub(10, kAnna) << Sub(20, kAnna) << Sub(30, kAnna);
    base.Phones << Phone(100, 10, QStringLiteral("111"), {"1", "", "", "", "0"})
                << Phone(101, 10, QStringLiteral("112"), {"1", "", "", "", "0"})
                << Phone(200, 20, QStringLiteral("222"), {"1", "", "", "", "0"});
    cur.Subscribers << Sub(10, kAnna) << Sub(20, kAnna) << Sub(40, {{QStringLiteral("inn"), QStringLiteral("7")}});
    // Wire 100 changes device and vat_free, wire 101 is gone, wire 102 is new, and wire 200 keeps
    // its number and values but passes from subscriber 20 to 10.
    cur.Phones << Phone(100, 10, QStringLiteral("111"), {"2", "", "", "", "1"})
               << Phone(102, 10, QStringLiteral("113"), {"1", "", "", "", "0"})
               << Phone(200, 10, QStringLiteral("222"), {"1", "", "", "", "0"});
    const TRosteleFile f = BuildRosteleFile(cur, base, Header());

    // A phone written in full has all five leaves; the three in the middle are empty in this test,
    // so only device and vat_free are parameters.
    auto full = [](const char *ANumber, const char *ADevice, const char *AVat) {
        return QByteArray("      <phone phone_number=\"") + ANumber + "\">\r\n        <device>" + ADevice
               + "</device>\r\n        <price_plan/>\r\n        <ldservice/>\r\n        <company_code/>\r\n"
                 "        <vat_free>" + AVat + "</vat_free>\r\n      </phone>\r\n";
    };
    // Subscriber 20 still exists, so its element holds the number it lost, while 30 is gone itself
    // and its element stays empty. Number 111 is listed although wire 100 remains, because a
    // changed phone is deleted and written again.
    const QByteArray del = "  <delete oper_date=\"2026-12-01T09:05:03\">\r\n"
                           "    <subscriber subscriber_id=\"10\">\r\n"
                           "      <phone phone_number=\"111\"/>\r\n"
                           "      <phone phone_number=\"112\"/>\r\n"
                           "    </subscriber>\r\n"
                           "    <subscriber subscriber_id=\"20\">\r\n"
                           "      <phone phone_number=\"222\"/>\r\n"
                           "    </subscriber>\r\n"
                           "    <subscriber subscriber_id=\"30\"/>\r\n"
                           "  </delete>\r\n";
    // Subscriber 20 has no entry here: losing a phone is told by the delete section alone.
    const QByteArray upd = "  <update oper_date=\"2026-12-01T09:05:03\">\r\n"
                           "    <subscriber subscriber_id=\"10\">\r\n"
                           + full("111", "2", "1") + full("113", "1", "0") + full("222", "1", "0")
                           + "    </subscriber>\r\n"
                             "  </update>\r\n";
    // These two checks come before the comparison of the whole file, so that a failure points to
    // the section at fault and prints the actual bytes.
    ASSERT_TRUE(f.Bytes.contains(del)) << f.Bytes.constData();
    ASSERT_TRUE(f.Bytes.contains(upd)) << f.Bytes.constData();
    const qsizetype at = f.Bytes.indexOf("  <insert ");
    // 13 is the length of the closing line: two spaces, nine characters of the tag, CR and LF. The
    // cut thus includes the line end, which is part of the sum.
    const qsizetype end = f.Bytes.indexOf("  </insert>\r\n") + 13;
    // indexOf gives -1 for a missing section, and 0 is impossible because the declaration comes
    // first.
    ASSERT_GT(at, 0);
    const QByteArray ins = f.Bytes.mid(at, end - at);
    // The insert section is cut from the output itself, so the final comparison cannot vouch for
    // its content. This line checks on its own that subscriber 40 is written from its first leaf,
    // even an empty one.
    EXPECT_TRUE(ins.contains("<subscriber subscriber_id=\"40\">\r\n      <subscriber_name/>"));
    // Sections in the order first needed: delete (phone 111 of subscriber 10) before update.
    EXPECT_EQ(f.Bytes, Expected(del + upd + ins, ins + del + upd));
}

// A wire whose number changed is deleted under its old number and written anew under the new one,
// with its values alike or changed.
TEST(RosteleFile, ANewNumberOnTheSameWireDeletesTheOldNumber)
{
    struct Case {
        const char *Name;
        QStringList NewValues;
        const char *Device;
    };
    // In the first case nothing but the number differs, 111 against 112, and that alone must give
    // a delete and an update. In the second the device also goes from 1 to 2, which must add no
    // further entries.
    for (const Case &c : {Case{"values alike", {"1", "", "", "", "0"}, "1"},
                          Case{"values changed", {"2", "", "", "", "0"}, "2"}}) {
        SCOPED_TRACE(c.Name);
        TRosteleSnapshot base, cur;
        base.Subscribers << Sub(10, kAnna);
        base.Phones << Phone(100, 10, QStringLiteral("111"), {"1", "", "", "", "0"});
        cur.Subscribers << Sub(10, kAnna);
        cur.Phones << Phone(100, 10, QStringLiteral("112"), c.NewValues);
        const TRosteleFile f = BuildRosteleFile(cur, base, Header());
        const QByteArray del = "  <delete oper_date=\"2026-12-01T09:05:03\">\r\n"
                               "    <subscriber subscriber_id=\"10\">\r\n"
                               "      <phone phone_number=\"111\"/>\r\n"
                               "    </subscriber>\r\n"
                               "  </delete>\r\n";
        // The first literal is wrapped in a QByteArray because c.Device is a plain pointer, and
        // two char pointers cannot be added.
        const QByteArray upd = QByteArray("  <update oper_date=\"2026-12-01T09:05:03\">\r\n"
                                          "    <subscriber subscriber_id=\"10\">\r\n"
                                          "      <phone phone_number=\"112\">\r\n        <device>")
                               + c.Device
                               + "</device>\r\n        <price_plan/>\r\n        <ldservice/>\r\n"
                                 "        <company_code/>\r\n        <vat_free>0</vat_free>\r\n      </phone>\r\n"
                                 "    </subscriber>\r\n"
                                 "  </update>\r\n";
        EXPECT_EQ(f.Bytes, Expected(del + upd, del + upd)) << f.Bytes.constData();
    }
}

// The new name holds all five characters XML reserves: both quotes, the ampersand and both angle
// brackets. The keyword takes the same kind of text through an attribute of main.
TEST(RosteleFile, OutsideTextIsEscapedAlikeInFileAndSum)
{
    TRosteleSnapshot base, cur;
    base.Subscribers << Sub(5, {{QStringLiteral("subscriber_name"), QStringLiteral("A")}});
    cur.Subscribers << Sub(5, {{QStringLiteral("subscriber_name"), QStringLiteral("\"O'B\" & <Co>")}});
    TRosteleHeader h = Header();
    h.Keyword = QStringLiteral("K&\"");
    const TRosteleFile f = BuildRosteleFile(cur, base, h);
    const QByteArray section = "  <update oper_date=\"2026-12-01T09:05:03\">\r\n"
                               "    <subscriber subscriber_id=\"5\">\r\n"
                               "      <subscriber_name>\r\n        <old>A</old>\r\n"
                               "        <new>&quot;O&apos;B&quot; &amp; &lt;Co&gt;</new>\r\n"
                               "      </subscriber_name>\r\n"
                               "    </subscriber>\r\n"
                               "  </update>\r\n";
    // Expected() writes the keyword KW, so the escaped one is put in afterwards. The check sum
    // needs no correction, since attributes of main are not part of it.
    QByteArray expected = Expected(section, section);
    expected.replace("keyword=\"KW\"", "keyword=\"K&amp;&quot;\"");
    EXPECT_EQ(f.Bytes, expected);
    // The section is hashed again by StreamMD5Hex, reading from a device. Equality with CheckSum
    // shows that the sum is taken over the escaped bytes as they stand in the file. The buffer
    // takes its data before it is opened.
    QBuffer file;
    file.setData(section);
    file.open(QIODevice::ReadOnly);
    EXPECT_EQ(StreamMD5Hex(file), f.CheckSum);
}

// Characters the code page lacks become "?" in the file, and the run says so once per subscriber.
TEST(RosteleFile, CharactersOutsideTheCodePageAreReported)
{
    // Two fields of one subscriber contain characters that get lost, yet a single message is
    // expected. The euro sign does exist in windows-1251, so in the second field only the sum sign
    // is missing from the code page.
    TRosteleSnapshot cur;
    cur.Subscribers << Sub(3, {{QStringLiteral("subscriber_name"), QStringLiteral("Ω-Ω")},
                               {QStringLiteral("inn"), QStringLiteral("€∑")}});
    const TRosteleFile f = BuildRosteleFile(cur, {}, Header());
    EXPECT_TRUE(f.Bytes.contains("<subscriber_name>?-?</subscriber_name>"));
    // An assertion that stops the test, as the next line reads Messages[0] and must not run on an
    // empty list.
    ASSERT_EQ(f.Messages.size(), 1);
    EXPECT_TRUE(f.Messages[0].startsWith(QStringLiteral("Абонент 3:")));
}

// The closing page shows the chosen path and the run's lines as text, never as markup.
TEST(RosteleFile, TheResultPageShowsPathAndLinesAsText)
{
    // The B and li tags are the page's own and must survive, while the same kind of tags inside
    // the path or a line must come out as entities.
    const QString page = RosteleResultPage(QStringLiteral("/tmp/<b>&x.dat"), {QStringLiteral("<img src=x>"), QStringLiteral("a & b")});
    EXPECT_TRUE(page.contains(QStringLiteral("<B>/tmp/&lt;b&gt;&amp;x.dat</B>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<li> &lt;img src=x&gt;<li> a &amp; b"))) << page.toStdString();
    // Without lines the page has no error heading either.
    EXPECT_FALSE(RosteleResultPage(QStringLiteral("f.dat"), {}).contains(QStringLiteral("Ошибки")));
}

} // namespace
