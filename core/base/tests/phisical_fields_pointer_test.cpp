// Pointer-sized cell handlers: texts, owned objects and streams, plain pointers, and cells as SQL text.
#include <gtest/gtest.h>

#include "base/phisical_fields.h"
#include "cell_test_support.h"

#include <QBuffer>
#include <QObject>

#include <algorithm>
#include <vector>

namespace {

// Kept at namespace scope so that lambdas without a capture, such as the sort predicate and the
// setters in ConversionsOfText, can use it.
const TphString &S = TphString::Instance();

// Counts how many of these are alive, to see that owned objects are freed exactly once.
class Tracked : public QObject
{
public:
    static int alive;
    Tracked() { ++alive; }
    ~Tracked() override { --alive; }
};
int Tracked::alive = 0;

// An in-memory stream, the counterpart of TrackedDevice: a blob cell copies the bytes of a buffer
// but shares a device of another kind.
class TrackedBuffer : public QBuffer
{
public:
    static int alive;
    TrackedBuffer() { ++alive; }
    ~TrackedBuffer() override { --alive; }
};
int TrackedBuffer::alive = 0;

// A stream that is not in memory: cells share it instead of copying.
class TrackedDevice : public QIODevice
{
public:
    static int alive;
    TrackedDevice() { ++alive; }
    ~TrackedDevice() override { --alive; }

protected:
    // QIODevice leaves both functions pure virtual, so they have to exist. No data is kept: the
    // test compares the device's address and counts its lifetime.
    qint64 readData(char *, qint64) override { return 0; }
    qint64 writeData(const char *, qint64 n) override { return n; }
};
int TrackedDevice::alive = 0;

}  // namespace

TEST(StringCell, EmptyTextIsNull)
{
    TestCell empty(S), text(S);
    S.SetAsString(text, QStringLiteral("a"));
    // QString("") is empty but not a null QString, while QString() below is both. The cell makes
    // no difference between them: either one makes it null.
    S.SetAsString(empty, QString(""));
    EXPECT_TRUE(S.IsNull(empty));
    EXPECT_TRUE(VarIsNull(S.GetAsVariant(empty)));
    EXPECT_EQ(ValueToSQLText(empty, &S), QStringLiteral("null"));
    EXPECT_LT(S.Compare(empty, text), 0);
    EXPECT_GT(S.Compare(text, empty), 0);
    S.SetAsString(text, QString());
    EXPECT_TRUE(S.IsNull(text));
    EXPECT_EQ(S.Compare(empty, text), 0);
}

TEST(StringCell, CopySharesTheTextAndEachCellReleasesItsOwn)
{
    // This cell lives on the heap so that it can be destroyed in the middle of the test, while b
    // and c still hold the same text.
    auto a = std::make_unique<TestCell>(S);
    TestCell b(S), c(S);
    S.SetAsString(*a, QStringLiteral("Абонентская плата"));
    S.Copy(b, *a);
    EXPECT_EQ(TphString::View(b).data(), TphString::View(*a).data());  // no characters copied
    EXPECT_EQ(S.GetAsPointer(b), S.GetAsPointer(*a));
    S.SetAsPointer(c, S.GetAsPointer(b));  // the raw reference shares too
    a.reset();                             // frees its reference only
    EXPECT_EQ(S.GetAsString(b), QStringLiteral("Абонентская плата"));
    S.SetNull(b);
    EXPECT_EQ(S.GetAsString(c), QStringLiteral("Абонентская плата"));
    // By now c is the only owner of the text, since a is gone and b is null. A self-copy that
    // released the old value before taking the new one would free the very text it is about to
    // keep.
    S.Copy(c, c);
    S.Copy(b, c);
    S.SetAsString(c, QStringLiteral("другое"));  // replacing one does not touch the other
    EXPECT_EQ(S.GetAsString(b), QStringLiteral("Абонентская плата"));
}

TEST(StringCell, CaseAndEquality)
{
    TestCell lower(S), upper(S);
    S.SetAsString(lower, QStringLiteral("abc"));
    S.SetAsString(upper, QStringLiteral("ABC"));
    EXPECT_EQ(S.Compare(lower, upper), 0);
    EXPECT_NE(S.Compare(lower, upper, coCaseSensitive), 0);
    // Compare ignores case by default but IsEqual does not, so a Compare of 0 does not mean that
    // IsEqual holds.
    EXPECT_FALSE(S.IsEqual(lower, upper));
    S.SetAsString(upper, QStringLiteral("abc"));
    EXPECT_TRUE(S.IsEqual(lower, upper));
}

TEST(StringCell, RussianTextSortsByCollation)
{
    const QStringList words = {QStringLiteral("яблоко"), QStringLiteral("Ёлка"), QStringLiteral("жук"),
                               QStringLiteral("ель"),    QStringLiteral("Арбуз"), QStringLiteral("арбуз"),
                               QStringLiteral("Zebra"),  QStringLiteral("ёж"),   QStringLiteral("дом")};
    // The cells are held by pointer, so sorting moves the pointers and leaves each cell and its
    // text reference where it is.
    std::vector<std::unique_ptr<TestCell>> cells;
    for (const QString &w : words) {
        cells.push_back(std::make_unique<TestCell>(S));
        S.SetAsString(*cells.back(), w);
    }
    // Арбуз and арбуз compare equal, so only a stable sort is sure to keep them in input order.
    // With std::sort the expected string below could fail although Compare is right.
    std::stable_sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) { return S.Compare(*a, *b) < 0; });
    QStringList sorted;
    for (const auto &c : cells)
        sorted << S.GetAsString(*c);
    // ё sorts with е (not after я), case is ignored, Cyrillic before Latin in Russian order
    EXPECT_EQ(sorted.join(u' '), QStringLiteral("Арбуз арбуз дом ёж Ёлка ель жук яблоко Zebra"));

    TestCell a(S), b(S);
    S.SetAsString(a, QStringLiteral("ЁЛКА"));
    S.SetAsString(b, QStringLiteral("ёлка"));
    EXPECT_EQ(S.Compare(a, b), 0);
    EXPECT_NE(S.Compare(a, b, coCaseSensitive), 0);
}

TEST(StringCell, NaturalOrderVariants)
{
    const TphNumericSortString &N = TphNumericSortString::Instance();
    struct Row
    {
        QString a, b;
        int sign;
    };
    // Runs of digits compare as numbers: item2 comes before item10 because 2 < 10, where a plain
    // text order would put the 1 first. If the numbers are equal, the one with more leading zeros
    // goes first, as file007 does. Here ё is a letter between е and ж, so ель 10 < ёлка 2 < жук 1,
    // whereas the plain text handler puts Ёлка before ель. An empty text is null and precedes "0".
    const Row rows[] = {
        {"item2", "item10", -1},     {"file007", "file7", -1}, {"-5", "3", -1},
        {"Item2", "item2", 0},       {"дом 9", "дом 10", -1},  {"Дом 10", "дом 10", 0},
        {"ель 10", "ёлка 2", -1}, {"ёлка 2", "жук 1", -1},     {"", "0", -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE((r.a + QStringLiteral(" vs ") + r.b).toStdString());
        TestCell a(N), b(N);
        N.SetAsString(a, r.a);
        N.SetAsString(b, r.b);
        const int c = N.Compare(a, b);
        // Only the sign of Compare counts, so the result is reduced to -1, 0 or 1: c = -7 gives 0
        // - 1 = -1.
        EXPECT_EQ((c > 0) - (c < 0), r.sign);
    }
    TestCell a(N), b(N);
    N.SetAsString(a, QStringLiteral("Item2"));
    N.SetAsString(b, QStringLiteral("item2"));
    EXPECT_NE(N.Compare(a, b, coCaseSensitive), 0);
    // The cells were made for the narrow handler and are read here through the wide one, which
    // works because both use the same cell layout.
    EXPECT_EQ(TphNumericSortWideString::Instance().Compare(a, b), 0);
}

TEST(StringCell, ConversionsOfText)
{
    TestCell c(S);
    EXPECT_EQ(S.GetAsInt64(c), 0);  // empty text gives the zero value
    EXPECT_EQ(S.GetAsFloat(c), 0.0);
    EXPECT_FALSE(S.GetAsBool(c));
    EXPECT_EQ(S.GetAsChar(c), QChar());
    S.SetAsString(c, QStringLiteral("12a"));
    EXPECT_THROW(S.GetAsInt64(c), EConvertError);
    EXPECT_THROW(S.GetAsFloat(c), EConvertError);
    S.SetAsString(c, QStringLiteral("4294967296"));
    EXPECT_EQ(S.GetAsInt64(c), 4294967296LL);
    EXPECT_THROW(S.GetAsInteger(c), EConvertError);  // does not fit 32 bits
    S.SetAsString(c, QStringLiteral("15.01.2024 10:30"));
    EXPECT_DOUBLE_EQ(S.GetAsDateTime(c), TestDate(2024, 1, 15, 10, 30));
    S.SetAsString(c, QStringLiteral("1.25"));
    // Value counts ten-thousandths of a unit: 1.25 * 10000 = 12500.
    EXPECT_EQ(S.GetAsCurrency(c).Value, 12500);

    struct Row
    {
        std::function<void(void *)> set;
        QString expected;
    };
    // Each setter overwrites the same cell, so the order of rows does not matter. Raw 15000 is 1.5
    // units, true is written as "1", and a date-time at midnight is written without its time part.
    const Row rows[] = {
        {[](void *p) { S.SetAsCurrency(p, Currency::FromRaw(15000)); }, "1.5"},
        {[](void *p) { S.SetAsInt64(p, -9000000000LL); }, "-9000000000"},
        {[](void *p) { S.SetAsInteger(p, 7); }, "7"},
        {[](void *p) { S.SetAsFloat(p, 0.1); }, "0.1"},
        {[](void *p) { S.SetAsBool(p, true); }, "1"},
        {[](void *p) { S.SetAsDateTime(p, TestDate(2024, 1, 15)); }, "15.01.2024"},
        {[](void *p) { S.SetAsDateTime(p, TestDate(2024, 1, 15, 10, 30)); }, "15.01.2024 10:30:00"},
        {[](void *p) { S.SetAsChar(p, u'Я'); }, "Я"},
    };
    for (const Row &r : rows) {
        r.set(c);
        EXPECT_EQ(S.GetAsString(c), r.expected);
    }
    S.SetAsChar(c, QChar());  // code 0 is a one-character text, not null
    EXPECT_FALSE(S.IsNull(c));
    EXPECT_EQ(S.GetAsString(c).size(), 1);
}

TEST(StringCell, StreamForm)
{
    // The second text is null. The target cell starts with "old", so loading a null has to clear
    // it and not merely leave the cell alone.
    for (const QString &text : {QStringLiteral("Привет, мир"), QString()}) {
        TestCell src(TphCLOB::Instance()), dst(TphCLOB::Instance());
        dst.ph->SetAsString(dst, QStringLiteral("old"));
        src.ph->SetAsString(src, text);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        src.ph->SaveToStream(src, buffer);
        // The form is a 4-byte length and then 2 bytes for each UTF-16 unit: the 11 units of the
        // greeting take 4 + 22 = 26 bytes, and a null text takes the 4 bytes alone.
        EXPECT_EQ(buffer.size(), 4 + 2 * text.size());
        buffer.seek(0);
        dst.ph->LoadFromStream(dst, buffer);
        EXPECT_EQ(dst.ph->GetAsString(dst), text);
        EXPECT_EQ(dst.ph->IsNull(dst), text.isEmpty());
    }
    TestCell c(S);
    // Three broken streams: a length with all bits set, a length of 5 followed by just two
    // characters, and a length field cut off after 2 bytes. The sizes are passed explicitly
    // because QByteArray would otherwise stop at the first zero byte.
    for (const QByteArray &bad : {QByteArray("\xff\xff\xff\xff", 4), QByteArray("\x05\0\0\0a\0b\0", 8), QByteArray("\x01\0", 2)}) {
        QBuffer buffer;
        buffer.setData(bad);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_THROW(S.LoadFromStream(c, buffer), EReadError);
    }
}

// Texts live in blocks of their own size: short, long (above the pooled sizes), with surrogates
// and zero characters, and the null text, through every operation of a cell.
TEST(StringCell, TextsOfEverySizeSurviveEveryOperation)
{
    // The last text needs its explicit length of 3, as without it fromUtf16 would stop at the zero
    // character. The emoji takes two UTF-16 units, so lengths count units and not visible
    // characters.
    const QString texts[] = {QString(), QStringLiteral("я"), QStringLiteral("Иванов Иван Иванович 123"),
                             QString(121, QChar(0x0436)), QString(122, u'x'), QString(123, u'y'),
                             QString(5000, QChar(0x0451)) + QStringLiteral("конец"),
                             QString::fromUtf16(u"\U0001F600 смайлик"), QString::fromUtf16(u"a\0b", 3)};
    const TPhisicalFieldClass handlers[] = {&TphString::Instance(), &TphWideString::Instance(), &TphCLOB::Instance(),
                                            &TphNumericSortString::Instance()};
    for (TPhisicalFieldClass ph : handlers)
        for (const QString &t : texts) {
            TestCell a(ph), b(ph), c(ph);
            ph->SetAsString(a, t);
            EXPECT_EQ(ph->IsNull(a), t.isEmpty());
            EXPECT_EQ(ph->GetAsString(a), t);
            EXPECT_EQ(ph->GetDisplayString(a), t);
            EXPECT_EQ(ph->GetAsVariant(a).isNull(), t.isEmpty());
            if (!t.isEmpty()) {
                EXPECT_EQ(ph->GetAsVariant(a).toString(), t);
            }
            ph->Copy(b, a);
            EXPECT_TRUE(ph->IsEqual(a, b));
            EXPECT_EQ(ph->Compare(a, b), 0);
            EXPECT_EQ(ph->Compare(a, b, coCaseSensitive), 0);
            QBuffer stream;
            stream.open(QIODevice::ReadWrite);
            ph->SaveToStream(a, stream);
            stream.seek(0);
            ph->LoadFromStream(c, stream);
            EXPECT_EQ(ph->GetAsString(c), t);
            EXPECT_TRUE(ph->IsEqual(a, c));
            // a text taken from a cell outlives the cell's value
            const QString kept = ph->GetAsString(a);
            ph->SetAsString(a, QStringLiteral("другое"));
            ph->SetNull(b);
            EXPECT_EQ(kept, t);
            EXPECT_EQ(ph->GetAsString(c), t);
            // Before the swap a holds the replacement and c the loaded text; afterwards each has
            // the other's value, and neither is lost.
            ph->Swap(a, c);
            EXPECT_EQ(ph->GetAsString(a), t);
            EXPECT_EQ(ph->GetAsString(c), QStringLiteral("другое"));
        }
}

TEST(PointerCell, AddressWithoutOwnership)
{
    const TphPointer &P = TphPointer::Instance();
    TestCell c(P), d(P);
    EXPECT_TRUE(P.GetDisplayString(c).isEmpty());
    // An empty pointer cell gives the number 0 as its variant and not Null, unlike the other
    // types.
    EXPECT_EQ(P.GetAsVariant(c), QVariant(qulonglong(0)));
    int target = 0;
    P.SetAsPointer(c, &target);
    EXPECT_EQ(P.GetAsPointer(c), &target);
    const QString shown = P.GetDisplayString(c);
    EXPECT_TRUE(shown.startsWith(u'$'));
    // The text is a dollar sign and at least eight upper-case hexadecimal digits; the next check
    // parses the digits back into the address.
    EXPECT_GE(shown.size(), 9);
    EXPECT_EQ(shown.mid(1).toULongLong(nullptr, 16), quintptr(&target));
    EXPECT_EQ(shown, shown.toUpper());
    P.Copy(d, c);
    EXPECT_TRUE(P.IsEqual(c, d));
    P.SetAsVariant(d, QVariant(qulonglong(16)));
    EXPECT_EQ(quintptr(P.GetAsPointer(d)), 16u);
    // Pointers are ordered by address. The value 16 in d is never dereferenced; it is just a
    // number below the address of any local variable.
    EXPECT_GT(P.Compare(c, d), 0);
    EXPECT_THROW(P.GetAsFloat(c), EConvertError);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // A pointer cell has no stream form in either direction. It raises EAbstractError here, not
    // the EConvertError of an unsupported conversion.
    EXPECT_THROW(P.SaveToStream(c, buffer), EAbstractError);
    EXPECT_THROW(P.LoadFromStream(c, buffer), EAbstractError);
    EXPECT_TRUE(ValueToSQLText(c, &P).isEmpty());
}

TEST(ObjectCell, CopiesShareOneObjectFreedOnceByTheLast)
{
    const TphObject &O = TphObject::Instance();
    {
        auto a = std::make_unique<TestCell>(O);
        TestCell b(O), c(O);
        auto *object = new Tracked;
        // The cell takes ownership; the raw pointer is kept in the test just to compare addresses
        // later.
        O.SetAsObject(*a, std::unique_ptr<QObject>(object));
        EXPECT_EQ(Tracked::alive, 1);
        O.Copy(b, *a);
        O.SetAsInt64(c, O.GetAsInt64(*a));  // the raw transfer shares as well
        EXPECT_EQ(O.GetAsObject(b), object);
        EXPECT_EQ(O.GetAsObject(c), object);
        a.reset();
        O.SetNull(b);
        EXPECT_EQ(Tracked::alive, 1);
        EXPECT_EQ(O.GetAsObject(c), object);
        // For a moment both the cell and the unique_ptr claim the object. The setter has to notice
        // that it is the same one and give up the second claim without deleting, or the object
        // would be freed twice.
        O.SetAsObject(c, std::unique_ptr<QObject>(object));  // handing back what it holds changes nothing
        EXPECT_EQ(Tracked::alive, 1);
        // The new object is built before the old one is released, so the count goes 1, 2 and back
        // to 1.
        O.SetAsObject(c, std::make_unique<Tracked>());
        EXPECT_EQ(Tracked::alive, 1);
        // an integer that is no object holder is refused, and the cell keeps what it held
        QObject *held = O.GetAsObject(c);
        EXPECT_THROW(O.SetAsInteger(c, 5), EInvalidCast);
        // The address of held is readable memory but no object holder, so refusing null or very
        // small numbers would not be enough to pass this check.
        EXPECT_THROW(O.SetAsPointer(c, &held), EInvalidCast);
        TestCell text(S);
        S.SetAsString(text, QStringLiteral("x"));
        EXPECT_THROW(O.SetAsPointer(c, S.GetAsPointer(text)), EInvalidCast);  // a text holder is no object
        EXPECT_THROW(S.SetAsPointer(text, O.GetAsPointer(c)), EInvalidCast);
        EXPECT_EQ(O.GetAsObject(c), held);
        // Zero through the raw integer setter is the one number accepted here: it nulls the cell,
        // and as c was the last owner the object dies at once.
        O.SetAsInt64(c, 0);
        EXPECT_TRUE(O.IsNull(c));
        EXPECT_EQ(Tracked::alive, 0);
    }
    // Checked again after the cells are destroyed: a second release of the object would take the
    // count below zero.
    EXPECT_EQ(Tracked::alive, 0);

    TestCell x(O), y(O);
    O.SetAsObject(x, std::make_unique<Tracked>());
    O.SetAsObject(y, std::make_unique<Tracked>());
    // Object cells are never equal here, not even a cell to itself, yet Compare calls two
    // different objects the same. Neither result can tell whether two cells hold one object.
    EXPECT_FALSE(O.IsEqual(x, x));
    EXPECT_EQ(O.Compare(x, y), 0);
    EXPECT_TRUE(VarIsNull(O.GetAsVariant(x)));
    EXPECT_TRUE(O.GetAsString(x).isEmpty());
    EXPECT_EQ(O.GetDisplayString(x), QStringLiteral("object"));
    // Text and variant setters are silently ignored by object cells: nothing is raised, and the
    // object stays, as the check below shows.
    O.SetAsString(x, QStringLiteral("ignored"));
    O.SetAsVariant(x, QVariant(5));
    EXPECT_NE(O.GetAsObject(x), nullptr);
    EXPECT_EQ(O.GetAsFloat(x), 0.0);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    O.SaveToStream(x, buffer);
    EXPECT_EQ(buffer.size(), 0);
}

TEST(BlobCell, StreamsAreOwnedCopiedAndFreed)
{
    const TphBLOB &BL = TphBLOB::Instance();
    {
        TestCell a(BL), b(BL);
        BL.SetAsStream(a, std::make_unique<TrackedBuffer>());
        EXPECT_EQ(TrackedBuffer::alive, 1);
        BL.RecreateStream(a);  // frees the old stream, leaves an empty open one
        EXPECT_EQ(TrackedBuffer::alive, 0);
        QIODevice *s = BL.GetAsStream(a);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->size(), 0);
        EXPECT_TRUE(s->isWritable());
        s->write("hello");

        // a copy has its own bytes: writing to it leaves the source alone
        BL.Copy(b, a);
        QIODevice *copy = BL.GetAsStream(b);
        ASSERT_NE(copy, s);
        // The copy takes over the stream position as well, here 5 after writing "hello". Without
        // the seek below the J would be appended instead of replacing the h.
        EXPECT_EQ(copy->pos(), 5);
        copy->seek(0);
        copy->write("J");
        // The casts hold only as long as RecreateStream and Copy put a QBuffer into the cell.
        EXPECT_EQ(static_cast<QBuffer *>(s)->data(), QByteArray("hello"));
        EXPECT_EQ(static_cast<QBuffer *>(copy)->data(), QByteArray("Jello"));
        BL.SetNull(a);
        EXPECT_TRUE(BL.IsNull(a));
        EXPECT_EQ(BL.GetAsStream(a), nullptr);

        // a stream that is not in memory is shared, and freed with its last cell
        BL.SetAsStream(a, std::make_unique<TrackedDevice>());
        // The copy goes through the BFile handler although both cells were made for BLOB; the two
        // handlers work on the same layout. It also replaces the buffer that b held.
        TphBFile::Instance().Copy(b, a);
        EXPECT_EQ(BL.GetAsStream(b), BL.GetAsStream(a));
        BL.SetNull(a);
        EXPECT_EQ(TrackedDevice::alive, 1);
    }
    EXPECT_EQ(TrackedDevice::alive, 0);

    // The object handler fills a cell that the blob handler then reads. What is inside is no
    // QIODevice, so it has to be refused and not blindly cast.
    TestCell o(BL);
    TphObject::Instance().SetAsObject(o, std::make_unique<Tracked>());
    EXPECT_THROW(BL.GetAsStream(o), EInvalidCast);
}

TEST(CellSQLText, LiteralsOfEachType)
{
    // Makes a fresh cell with the default handler of the type, lets the callback fill it and
    // returns its SQL text. A callback that does nothing leaves the cell null, which gives "null".
    auto text = [](TbuDataType type, const std::function<void(TPhisicalFieldClass, void *)> &set) {
        TestCell c(DefaultPhisicalClass(type));
        set(c.ph, c);
        return ValueToSQLText(c, c.ph);
    };
    EXPECT_EQ(text(ftuInteger, [](auto, void *) {}), "null");
    EXPECT_EQ(text(ftuInteger, [](auto ph, void *p) { ph->SetAsInteger(p, -42); }), "-42");
    EXPECT_EQ(text(ftuInt64, [](auto ph, void *p) { ph->SetAsInt64(p, 1LL << 40); }), "1099511627776");
    EXPECT_EQ(text(ftuFloat, [](auto ph, void *p) { ph->SetAsFloat(p, 1.5); }), "1.5");
    EXPECT_EQ(text(ftuCurrency, [](auto ph, void *p) { ph->SetAsString(p, "12.34"); }), "12.34");
    EXPECT_EQ(text(ftuString, [](auto ph, void *p) { ph->SetAsString(p, "it's"); }), "'it''s'");
    EXPECT_EQ(text(ftuWideString, [](auto ph, void *p) { ph->SetAsString(p, "a\tb"); }), "'a'||chr(9)||'b'");
    EXPECT_EQ(text(ftuChar, [](auto ph, void *p) { ph->SetAsChar(p, u'x'); }), "'x'");
    EXPECT_EQ(text(ftuBoolean, [](auto ph, void *p) { ph->SetAsBool(p, true); }), "'1'");
    EXPECT_EQ(text(ftuDate, [](auto ph, void *p) { ph->SetAsDateTime(p, TestDate(2024, 1, 15)); }), "'15.01.2024'");
    EXPECT_EQ(text(ftuDateTime, [](auto ph, void *p) { ph->SetAsDateTime(p, TestDate(2024, 1, 15, 8, 0)); }),
              "'15.01.2024 08:00:00'");
    EXPECT_EQ(text(ftuTime, [](auto ph, void *p) { ph->SetAsDateTime(p, 0.5); }), "'12:00:00'");
    // The text has 100 characters, and the marker keeps 64 of them: the 60 x and ABCD. Distinct
    // letters around the cut make a shift by even one character visible.
    const QString hundred = QString(60, u'x') + QStringLiteral("ABCDEFGHIJ") + QString(30, u'y');
    EXPECT_EQ(text(ftuCLOB, [&](auto ph, void *p) { ph->SetAsString(p, hundred); }), "<clob: " + hundred.left(64) + ">");
    EXPECT_EQ(text(ftuBLOB, [](auto, void *p) { TphBLOB::Instance().RecreateStream(p); }), "<blob>");
    EXPECT_EQ(text(ftuBFile, [](auto, void *p) { TphBFile::Instance().RecreateStream(p); }), "<bfile>");
    EXPECT_EQ(text(ftuObject, [](auto, void *p) { TphObject::Instance().SetAsObject(p, std::make_unique<QObject>()); }),
              "<object>");
}

TEST(CellSQLText, QuoteSQLString)
{
    // Control characters become chr(n) joined by ||, with no empty literals around them. Each
    // quote is doubled: a text of two quotes gives four, plus the outer pair, six in all. An empty
    // text gives an empty result, not a pair of quotes.
    const std::pair<QString, QString> rows[] = {
        {"", ""},
        {"abc", "'abc'"},
        {"O'Brien", "'O''Brien'"},
        {"\n", "chr(10)"},
        {"a\tb", "'a'||chr(9)||'b'"},
        {"\r\nx", "chr(13)||chr(10)||'x'"},
        {"Привет", "'Привет'"},
        {"''", "''''''"},
    };
    for (const auto &[in, out] : rows)
        EXPECT_EQ(QuoteSQLString(in), out) << in.toStdString();
}
