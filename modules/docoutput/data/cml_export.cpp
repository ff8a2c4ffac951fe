// The chosen payment documents in the exchange XML (see the header).
#include "docoutput/data/cml_export.h"

#include "docoutput/data/raw_columns.h"
#include "docoutput/data/whole_reads.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QSet>
#include <QVariant>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Gives the text form of a PostgreSQL array, which the statements cast with ::bigint[], so a
// single bound parameter carries any number of ids. 5 and 7 give "{5,7}"; an empty list gives
// "{}", which matches no row.
QString Ids(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// A null column becomes a null QString, not merely an empty one. That difference matters where
// isNull() is tested later, as for the unit in Catalog.
QString Str(const TbuDBRecords &R, int A) { return R.IsNull(A) ? QString() : R.GetAsString(A); }
// A day read raw as "YYYY-MM-DD" (a date cast to text in the session's ISO style).
QDate RawDay(const TRawColumns &AColumns, int A)
{
    // An empty value gives an invalid date, which TOut::Day later writes as nothing.
    const std::string_view v = AColumns.Raw(A);
    if (v.empty())
        return QDate();
    const char *t = v.data();
    // The lambda does not check bounds; it may run only after the size test that opens the
    // condition below.
    auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // The size test comes first, so the fixed positions are read only when ten bytes are there.
    // "2024-03-07" gives 2024, 3 and 7 without building a QString, which counts in a bulk read
    // with four dates per row.
    if (v.size() == 10 && t[4] == '-' && t[7] == '-' && digit(0) && digit(1) && digit(2) && digit(3) && digit(5)
        && digit(6) && digit(8) && digit(9))
        return QDate((t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0'),
                     (t[5] - '0') * 10 + (t[6] - '0'), (t[8] - '0') * 10 + (t[9] - '0'));
    // Any other shape, such as a year of five digits, goes to Qt's own parser, which gives an
    // invalid date when it cannot read it.
    return QDate::fromString(QString::fromUtf8(v.data(), qsizetype(v.size())), Qt::ISODate);
}

// One element of the file: attributes in the order written, then its children; a comment
// stands on a line of its own before the element that follows it.
struct TNode
{
    // Comment is tested with isNull(), so null means no comment. A node with a comment and an
    // empty Name is a comment alone.
    QString Name, Comment;
    QList<QPair<QString, QString>> Attrs;
    QList<TNode> Children;
    // Returns the node itself so that calls can be chained. Nothing looks for a name already
    // present; the attributes are written in the order of the calls.
    TNode &Attr(const QString &AName, const QString &AValue)
    {
        Attrs << qMakePair(AName, AValue);
        return *this;
    }
};

// The file's bytes, filled in place. Texts go into windows-1251 piece by piece: the markup between
// the texts is plain ASCII, so that encoding the pieces one by one gives the bytes of the whole.
class TOut
{
public:
    // The buffer's size is its capacity and its content is uninitialized; the bytes up to FLength
    // are the ones that count.
    explicit TOut(qsizetype AReserve) : FBuf(AReserve, Qt::Uninitialized) {}

    // Cuts off the unwritten tail and moves the buffer out. It is meant as the last call: FLength
    // is not set back, so the object no longer matches its buffer.
    QByteArray Take()
    {
        FBuf.truncate(FLength);
        return std::move(FBuf);
    }

    void Ascii(const char *AText, qsizetype ASize)
    {
        // Room has to come before data() is taken, because growing may move the buffer.
        Room(ASize);
        std::memcpy(FBuf.data() + FLength, AText, size_t(ASize));
        FLength += ASize;
    }
    // For string literals: N counts the terminating zero, so N - 1 bytes are written. An array
    // without that zero must go through the form with a size, as Day does.
    template <qsizetype N>
    void Ascii(const char (&AText)[N])
    {
        Ascii(AText, N - 1);
    }
    void Bytes(const QByteArray &A) { Ascii(A.constData(), A.size()); }

    void Text(QStringView AText)
    {
        // windows-1251 has one byte per character, so the count of UTF-16 units is room enough.
        // PutCodePage returns the end of what it wrote, and its distance from the start is the new
        // length.
        Room(AText.size());
        FLength = PutCodePage(FBuf.data() + FLength, AText, TCodePage::Cp1251, &FLost) - FBuf.constData();
    }

    // Characters written as "?" so far, the code page lacking them.
    qsizetype Lost() const { return FLost; }

    void Escaped(const QString &A)
    {
        // Most of the work is avoided for texts without markup characters: one scan finds that
        // out, and the copy with its five replacements is made only when needed.
        const char16_t *p = QStringView(A).utf16();
        bool plain = true;
        for (qsizetype k = 0; k < A.size() && plain; ++k)
            plain = p[k] != u'&' && p[k] != u'<' && p[k] != u'>' && p[k] != u'"' && p[k] != u'\'';
        if (plain) {
            Text(A);
            return;
        }
        QString e = A;
        // The ampersand must be replaced first. "a<b" becomes "a&lt;b"; with "&" done after "<"
        // the entity's own ampersand would be escaped again, giving "a&amp;lt;b".
        e.replace(u'&', QLatin1String("&amp;"))
            .replace(u'<', QLatin1String("&lt;"))
            .replace(u'>', QLatin1String("&gt;"))
            .replace(u'"', QLatin1String("&quot;"))
            .replace(u'\'', QLatin1String("&apos;"));
        Text(e);
    }

    void Indent(int ALevel)
    {
        const qsizetype n = qsizetype(ALevel) * 2;
        Room(n);
        std::memset(FBuf.data() + FLength, ' ', size_t(n));
        FLength += n;
    }

    // A day as "yyyy-MM-dd", nothing for none.
    void Day(const QDate &A)
    {
        // getDate sets the three numbers to 0 for an invalid date, so the range test below catches
        // that case as well.
        int y = 0, m = 0, d = 0;
        A.getDate(&y, &m, &d);
        // The digits below hold exactly four places of year. Years outside 1 to 9999 take Qt's
        // formatting, and an invalid day writes no characters, leaving the attribute empty.
        if (!A.isValid() || y < 1 || y > 9999) {
            Text(A.isValid() ? A.toString(QStringLiteral("yyyy-MM-dd")) : QString());
            return;
        }
        // For 2024 the year's digits come out as 2024 / 1000 = 2, 20 % 10 = 0, 202 % 10 = 2 and
        // 2024 % 10 = 4. The array has no terminating zero, hence the explicit size of 10.
        const char t[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), '-',
                            char('0' + m / 10), char('0' + m % 10), '-', char('0' + d / 10), char('0' + d % 10)};
        Ascii(t, 10);
    }

private:
    void Room(qsizetype ABytes)
    {
        // Grows to double the size or to the need plus 4096 bytes, whichever is more, so that many
        // small writes cause few copies. With 250 of 256 bytes used, a request for 10 gives
        // max(512, 4356) = 4356. Pointers into the buffer taken before this call may no longer
        // hold.
        if (FBuf.size() - FLength < ABytes)
            FBuf.resize(qMax(2 * FBuf.size(), FLength + ABytes + 4096));
    }

    QByteArray FBuf;
    // FLost is a running total for the whole output. Callers read it before and after an element
    // to learn whether that element lost characters.
    qsizetype FLength = 0, FLost = 0;
};


// The bytes of a name in the file's code page, made once.
QByteArray Ansi(const char *AUtf8) { return ToAnsi(QString::fromUtf8(AUtf8)); }

// A comment on a line of its own: "--" may not stand inside it.
void PutComment(TOut &AOut, int ALevel, const QString &AText)
{
    QString c = AText;
    // One pass is not enough for an odd run of dashes: "---" becomes "- --", which still holds a
    // pair, and the second pass gives "- - -".
    while (c.contains(QLatin1String("--")))
        c.replace(QLatin1String("--"), QLatin1String("- -"));
    AOut.Indent(ALevel);
    AOut.Ascii("<!--");
    AOut.Text(c);
    AOut.Ascii("-->\r\n");
}

// An attribute: its name's bytes with the blank before it and '="' after it, then the value.
void PutAttr(TOut &AOut, const QByteArray &AName, const QString &AValue)
{
    // The value is escaped, the name is not: the name's bytes come ready from Ansi, with their
    // markup already in them.
    AOut.Bytes(AName);
    AOut.Escaped(AValue);
    AOut.Ascii("\"");
}

// Writes the node and its subtree by recursion. Element and attribute names go out unescaped, so
// they must be valid XML names; values pass through Escaped.
void Write(const TNode &ANode, int ALevel, TOut &AOut)
{
    if (!ANode.Comment.isNull()) {
        PutComment(AOut, ALevel, ANode.Comment);
        // A node made by Comment() has no name and ends here, without an element after it.
        if (ANode.Name.isEmpty())
            return;
    }
    AOut.Indent(ALevel);
    AOut.Ascii("<");
    AOut.Text(ANode.Name);
    for (const auto &a : ANode.Attrs) {
        AOut.Ascii(" ");
        AOut.Text(a.first);
        AOut.Ascii("=\"");
        AOut.Escaped(a.second);
        AOut.Ascii("\"");
    }
    // A node without children is closed in its own tag; the closing tag further down is written
    // only when children stand between.
    if (ANode.Children.isEmpty()) {
        AOut.Ascii("/>\r\n");
        return;
    }
    AOut.Ascii(">\r\n");
    for (const TNode &c : ANode.Children)
        Write(c, ALevel + 1, AOut);
    AOut.Indent(ALevel);
    AOut.Ascii("</");
    AOut.Text(ANode.Name);
    AOut.Ascii(">\r\n");
}

// Makes a node that holds nothing but a comment, so that it can take its place among the children
// of the head in the order of writing.
TNode Comment(const QString &AText)
{
    TNode n;
    n.Comment = AText;
    return n;
}


// The report line of an element with characters the code page lacks.
QString LostLine(const QString &AKind, const QString &AName)
{
    return QStringLiteral("%1 \"%2\": символы, которых нет в кодировке windows-1251, заменены на \"?\"").arg(AKind, AName);
}

// Gives the first attribute of that name, or a null string when there is none. ReportLost relies
// on this to fall back to another attribute.
QString AttrOf(const TNode &ANode, const QString &AName)
{
    for (const auto &a : ANode.Attrs)
        if (a.first == AName)
            return a.second;
    return QString();
}

// Writes the node into a scratch buffer merely to count the characters lost. That costs a second
// encoding, but ReportLost asks for it only for a catalogue that has already shown a loss.
bool NodeFits(const TNode &ANode)
{
    TOut out(256);
    Write(ANode, 0, out);
    return out.Lost() == 0;
}

// The head's element with such characters by its name, a catalogue by its line types.
void ReportLost(const TNode &ANode, QStringList &AMessages)
{
    if (ANode.Name.isEmpty())
        return; // a comment of the program's own words
    if (ANode.Name == QStringView(u"Каталог")) {
        // The count before the loop tells whether one of the lines explains the loss. If none
        // does, the loss lies in the catalogue's own attributes and the general line below reports
        // the catalogue itself.
        const qsizetype before = AMessages.size();
        for (const TNode &c : ANode.Children)
            if (!NodeFits(c))
                AMessages << LostLine(QStringLiteral("Статья счета"), AttrOf(c, QStringLiteral("Наименование")));
        if (AMessages.size() != before)
            return;
    }
    // A party carries its short code in this attribute, so the code is what the report shows;
    // elements without it, such as a bank, are reported by their name.
    QString name = AttrOf(ANode, QStringLiteral("ОтображаемоеНаименование"));
    if (name.isEmpty())
        name = AttrOf(ANode, QStringLiteral("Наименование"));
    AMessages << LostLine(ANode.Name, name);
}

// One row per exportable document type: the code matched by FindType, the operation written for
// it, and the roles of the own company and the client. These strings are written unescaped, so
// they must stay plain ASCII without markup characters.
struct TDocType
{
    const char *Code, *Operation, *CompanyRole, *ClientRole;
};
const TDocType DocTypes[] = {{"BILL", "PayableBill", "Saler", "Buyer"},
                             {"PREPAID", "PayableBill", "Saler", "Buyer"},
                             {"INVOICE", "Invoice", "Saler", "Buyer"},
                             {"ACT", "Act", "Saler", "Buyer"}};

// The comparison ignores case, so "bill" finds "BILL". A null result means that the type is not
// exportable, which Document turns into an error; the pointer leads into the static table and
// needs no release.
const TDocType *FindType(const QString &ACode)
{
    if (ACode.isEmpty())
        return nullptr;
    for (const TDocType &t : DocTypes)
        if (ACode.compare(QLatin1String(t.Code), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Works on its own copy of the number. "12/3" gives "12~3.xml", and so does "12:3", which is why
// BuildCml compares the finished file names and not the numbers.
QString FileNameOf(QString ANumber)
{
    for (QChar &c : ANumber)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            c = u'~';
    return ANumber + QLatin1String(".xml");
}

// Makes the bytes of one file per call of File and appends what blocks the export to the caller's
// error list. Data, options and that list are held by reference and must outlive the builder.
class TBuilder
{
public:
    TBuilder(const TCmlData &AData, const TCmlOptions &AOptions, QStringList &AErrors)
        : D(AData), O(AOptions), Errors(AErrors)
    {
    }

    // The report lines of the last file: its elements with characters the code page lacks.
    QStringList Messages;

    // The file of the clients and documents: the head (the own company, the clients, their banks
    // and the catalogue) first, then each document written as soon as it is made.
    QByteArray File(const QList<qint64> &AClients, const QList<const TCmlDocument *> &ADocs)
    {
        const QString name = QStringLiteral("КоммерческаяИнформация");
        // The size is a guess of about 1 KB for each document; the buffer grows when that is too
        // little.
        TOut out(4096 + 1024 * ADocs.size());
        out.Ascii("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n<");
        out.Text(name);
        // The catalogue is always there: the root is never empty.
        out.Ascii(">\r\n");
        TNode head;
        // One builder may make many files. Without clearing, the banks of earlier clients would
        // appear again in the next file and the bank numbers would run on.
        Banks.clear();
        Messages.clear();
        // The order of these calls is the order in the file. Banks are collected while the clients
        // are made, so they can be appended only after the loop over the clients.
        Company(head);
        for (qint64 id : AClients)
            Client(head, id);
        head.Children << Banks;
        Catalog(head);
        for (const TNode &c : head.Children) {
            // Comparing the count around each element ties a loss to that element, so the report
            // can name it.
            const qsizetype lost = out.Lost();
            Write(c, 1, out);
            if (out.Lost() != lost)
                ReportLost(c, Messages);
        }
        // Documents bypass the node tree and are written straight into the buffer, so a long
        // choice does not need a tree of its own in memory.
        for (const TCmlDocument *d : ADocs) {
            const qsizetype lost = out.Lost();
            Document(out, *d);
            if (out.Lost() != lost)
                Messages << LostLine(QStringLiteral("Документ"), d->Number);
        }
        out.Ascii("</");
        out.Text(name);
        out.Ascii(">\r\n");
        // The bytes are returned even when errors were added on the way; BuildCml decides by the
        // error list whether they are used.
        return out.Take();
    }

private:
    void Company(TNode &ARoot)
    {
        const TCmlParty &c = D.Company;
        // Without an own company the head lacks that element and the error blocks the file. The
        // rest is still built, so that further errors are reported in the same run.
        if (!c.Found) {
            Errors << QStringLiteral("Не найдена собственная компания по умолчанию");
            return;
        }
        ARoot.Children << Comment(QStringLiteral(" Наша фирма "));
        if (c.ExportCode.isEmpty())
            Errors << QStringLiteral("Не указан Код экспорта для собственной компании");
        ARoot.Children << Party(c);
    }

    static TNode Party(const TCmlParty &AParty)
    {
        // The first three attributes are always written, even when empty; the address, legal
        // address and remark appear only when they have text.
        TNode n;
        n.Name = QStringLiteral("Контрагент");
        n.Attr(QStringLiteral("Идентификатор"), AParty.ExportCode)
            .Attr(QStringLiteral("Наименование"), AParty.Name)
            .Attr(QStringLiteral("ОтображаемоеНаименование"), AParty.Code);
        if (!AParty.PostalAddress.isEmpty())
            n.Attr(QStringLiteral("Адрес"), AParty.PostalAddress);
        if (!AParty.Address.isEmpty())
            n.Attr(QStringLiteral("ЮридическийАдрес"), AParty.Address);
        if (!AParty.Remark.isEmpty())
            n.Attr(QStringLiteral("Комментарий"), AParty.Remark);
        return n;
    }

    void Client(TNode &ARoot, qint64 AId)
    {
        // An id without loaded data adds neither an element nor an error.
        const auto it = D.Clients.constFind(AId);
        if (it == D.Clients.constEnd())
            return;
        const TCmlParty &c = *it;
        QString bankId;
        // A bank element needs the option and both the bank's name and the client's account. The
        // test is for the presence of the parameters, not for text in them.
        if (O.BankProps && c.Bank.contains(QStringLiteral("BANK_NAME")) && c.Bank.contains(QStringLiteral("BANK_R_ACCOUNT"))) {
            // The identifier is made from the count of banks so far, padded to four digits:
            // "Банк0001", then "Банк0002". It is unique within one file only, since File clears
            // the list.
            bankId = QStringLiteral("Банк%1").arg(Banks.size() + 1, 4, 10, QLatin1Char('0'));
            TNode b;
            b.Name = QStringLiteral("Банк");
            b.Attr(QStringLiteral("Идентификатор"), bankId).Attr(QStringLiteral("Наименование"), c.Bank.value(QStringLiteral("BANK_NAME")));
            // The bank's own account number comes from BANK_C_ACCOUNT, while the client's account
            // below comes from BANK_R_ACCOUNT; both use the same attribute name on different
            // elements.
            const QList<QPair<const char *, const char *>> extra{{"Местонахождение", "BANK_CITY"},
                                                                 {"БИК", "BANK_BIK"},
                                                                 {"НомерСчета", "BANK_C_ACCOUNT"},
                                                                 {"Адрес", "BANK_ADDR"}};
            for (const auto &e : extra)
                if (c.Bank.contains(QString::fromLatin1(e.second)))
                    b.Attr(QString::fromUtf8(e.first), c.Bank.value(QString::fromLatin1(e.second)));
            Banks << b;
        }
        if (c.ExportCodeNull)
            Errors << QStringLiteral("Не указан Код экспорта для клиента \"%1\"").arg(c.Code);
        TNode n = Party(c);
        if (!bankId.isEmpty()) {
            // The client's account refers to the bank by the identifier made above, so both must
            // use the same string.
            TNode acc;
            acc.Name = QStringLiteral("РасчетныйСчет");
            acc.Attr(QStringLiteral("Банк"), bankId).Attr(QStringLiteral("НомерСчета"), c.Bank.value(QStringLiteral("BANK_R_ACCOUNT")));
            n.Children << acc;
        }
        ARoot.Children << n;
    }

    void Catalog(TNode &ARoot)
    {
        TNode cat;
        cat.Name = QStringLiteral("Каталог");
        // D.Catalog is also written on each document line, which is how a line refers to this
        // catalogue.
        cat.Attr(QStringLiteral("Идентификатор"), D.Catalog)
            .Attr(QStringLiteral("Наименование"), QStringLiteral("Статьи счетов BROVIX"))
            .Attr(QStringLiteral("Владелец"), D.Company.Found ? D.Company.ExportCode : QString());
        // The items stand in the order of EntryTypeIds. An id without a row in EntryTypes is
        // passed over, and a line of that type then has no goods attribute.
        for (qint64 id : D.EntryTypeIds) {
            const auto it = D.EntryTypes.constFind(id);
            if (it == D.EntryTypes.constEnd())
                continue;
            if (it->ExportCodeNull)
                Errors << QStringLiteral("Не указан Код экспорта для статьи счета \"%1\"").arg(it->Name);
            TNode t;
            t.Name = QStringLiteral("Товар");
            t.Attr(QStringLiteral("Идентификатор"), it->ExportCode)
                .Attr(QStringLiteral("ИдентификаторВКаталоге"), it->ExportCode)
                .Attr(QStringLiteral("Наименование"), it->Name);
            // A null unit leaves the attribute out, while an empty text still writes it.
            if (!it->ValueName.isNull())
                t.Attr(QStringLiteral("Единица"), it->ValueName);
            cat.Children << t;
        }
        ARoot.Children << cat;
    }

    static void Tax(TOut &AOut, int ALevel, const QString &ARate, const QString &ASum, bool AIncluded)
    {
        // The constant pieces are encoded on the first call and reused, since this runs for each
        // line of each document.
        static const QByteArray open = Ansi("<СуммаНалога Налог=\"AVT\""), rate = Ansi(" Ставка=\""),
                                sum = Ansi(" Сумма=\""), included = Ansi(" ВключенВСумму=\"");
        AOut.Indent(ALevel);
        AOut.Bytes(open);
        PutAttr(AOut, rate, ARate);
        PutAttr(AOut, sum, ASum);
        AOut.Bytes(included);
        // Both literals must have the same length, because the conditional then keeps its array
        // type and the literal form of Ascii can take it. Literals of different lengths would
        // decay to pointers and fail to compile.
        AOut.Ascii(AIncluded ? "1\"/>\r\n" : "0\"/>\r\n");
    }

    static void Detail(TOut &AOut, const char *AName, const QString &AValue)
    {
        static const QByteArray open = Ansi("<ДополнительныйРеквизит"), name = Ansi(" Наименование=\""),
                                value = Ansi(" Значение=\"");
        AOut.Indent(2);
        AOut.Bytes(open);
        PutAttr(AOut, name, QString::fromUtf8(AName));
        PutAttr(AOut, value, AValue);
        AOut.Ascii("/>\r\n");
    }

    // ANameAndValue is everything from the opening bracket to the quote that opens the value, so
    // only the day and the closing are added here. An invalid day gives an empty value.
    static void DayDetail(TOut &AOut, const QByteArray &ANameAndValue, const QDate &ADay)
    {
        AOut.Indent(2);
        AOut.Bytes(ANameAndValue);
        AOut.Day(ADay);
        AOut.Ascii("\"/>\r\n");
    }

    // A party of the document, after its comment; a comment of no text is an element of no name,
    // as the tree wrote it.
    static void Party(TOut &AOut, const QString &AComment, const char *ARole, const QString &AParty)
    {
        static const QByteArray open = Ansi("<ПредприятиеВДокументе Роль=\""), party = Ansi(" Контрагент=\"");
        if (AComment.isNull()) {
            AOut.Indent(2);
            AOut.Ascii("</>\r\n");
        } else {
            PutComment(AOut, 2, AComment);
        }
        AOut.Indent(2);
        AOut.Bytes(open);
        AOut.Ascii(ARole, qsizetype(std::strlen(ARole)));
        AOut.Ascii("\"");
        PutAttr(AOut, party, AParty);
        AOut.Ascii("/>\r\n");
    }

    // Writes one document directly: its attributes, additional details, parties, lines and own
    // tax. An error does not stop the writing; it goes to the list, and the caller then drops the
    // bytes.
    void Document(TOut &AOut, const TCmlDocument &ADoc)
    {
        static const QByteArray open = Ansi("<Документ"), operation = Ansi(" ХозОперация=\""), number = Ansi(" Номер=\""),
                                date = Ansi(" Дата=\""), sum = Ansi(" Сумма=\""), remark = Ansi(" Комментарий=\""),
                                currency = Ansi(" Валюта=\""), close = Ansi("</Документ>\r\n"),
                                contractDate = Ansi("<ДополнительныйРеквизит Наименование=\"ДатаДоговора\" Значение=\""),
                                begin = Ansi("<ДополнительныйРеквизит Наименование=\"НачалоПериода\" Значение=\""),
                                end = Ansi("<ДополнительныйРеквизит Наименование=\"КонецПериода\" Значение=\""),
                                item = Ansi("<ТоварнаяПозиция"), catalog = Ansi(" Каталог=\""), goods = Ansi(" Товар=\""),
                                unitAttr = Ansi(" Единица=\""), quantity = Ansi(" Количество=\""), price = Ansi(" Цена=\""),
                                description = Ansi(" Описание=\""), itemClose = Ansi("</ТоварнаяПозиция>\r\n");
        static const QString pieces = QStringLiteral("шт."), ownFirm = QStringLiteral(" Наша фирма "), zero = QStringLiteral("0");
        // The code is trimmed first, so blanks around it do not make a known type unknown.
        const TDocType *type = FindType(ADoc.DocTypeCode.trimmed());
        if (!type)
            Errors << QStringLiteral("Не экспортируемый тип документа \"%1\"").arg(ADoc.DocType);
        if (ADoc.NumberNull)
            Errors << QStringLiteral("Не указан номер документа \"%1\" для \"%2\"").arg(ADoc.DocType, ADoc.ClientCode);
        AOut.Indent(1);
        AOut.Bytes(open);
        if (type) {
            AOut.Bytes(operation);
            AOut.Ascii(type->Operation, qsizetype(std::strlen(type->Operation)));
            AOut.Ascii("\"");
        }
        PutAttr(AOut, number, ADoc.Number);
        AOut.Bytes(date);
        AOut.Day(ADoc.BillDate);
        AOut.Ascii("\"");
        PutAttr(AOut, sum, ADoc.TotalSum);
        if (!ADoc.RemarkNull)
            PutAttr(AOut, remark, ADoc.Remark);
        // A currency without an export code is written under its own code.
        PutAttr(AOut, currency, ADoc.CurrencyExportCode.isEmpty() ? ADoc.Currency : ADoc.CurrencyExportCode);
        // The document's own tax is always there: the element is never empty.
        AOut.Ascii(">\r\n");
        if (O.AdditionalInfo) {
            // The name from the contract's operator parameter takes precedence; the contract's own
            // name stands in when that is empty.
            const QString &contract = ADoc.OperContractName.isEmpty() ? ADoc.ContractName : ADoc.OperContractName;
            QDate day;
            if (!ADoc.OperContractDate.trimmed().isEmpty()) {
                // The parameter is free text, and its first ten characters are read as a day:
                // "05.02.2023 0:00:00" gives 5 February 2023. Text that does not parse leaves the
                // day invalid, and the contract's start date is used instead.
                const QString t = ADoc.OperContractDate.trimmed();
                day = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
            }
            if (!day.isValid())
                day = ADoc.ContractDate;
            Detail(AOut, "Договор", contract);
            DayDetail(AOut, contractDate, day);
            DayDetail(AOut, begin, ADoc.BeginDate);
            DayDetail(AOut, end, ADoc.EndDate);
            if (D.HasLocalContractParam)
                Detail(AOut, "ВнутреннийНомерДоговора", ADoc.LocalContractName);
        }
        // The roles come from the type's row, so without a type no party can be written; the error
        // for it is already in the list.
        if (type) {
            const auto c = D.Clients.constFind(ADoc.ClientId);
            if (c != D.Clients.constEnd())
                Party(AOut, c->Code, type->ClientRole, c->ExportCode);
            if (D.Company.Found)
                Party(AOut, ownFirm, type->CompanyRole, D.Company.ExportCode);
        }
        for (const TCmlLine &l : ADoc.Lines) {
            AOut.Indent(2);
            AOut.Bytes(item);
            PutAttr(AOut, catalog, D.Catalog);
            // A line without an entry type carries the id 0 from LoadCmlData. When the type is not
            // found the line is still written, merely without its goods attribute.
            const auto t = D.EntryTypes.constFind(l.EntryTypeId);
            if (t != D.EntryTypes.constEnd())
                PutAttr(AOut, goods, t->ExportCode);
            const QString unit = l.ValueName.trimmed();
            // The unit is taken from the line, not from the entry type; a blank one becomes "шт.".
            PutAttr(AOut, unitAttr, unit.isEmpty() ? pieces : unit);
            PutAttr(AOut, quantity, l.ValueSum);
            PutAttr(AOut, price, l.Price);
            PutAttr(AOut, sum, l.SumC);
            PutAttr(AOut, description, l.Name);
            AOut.Ascii(">\r\n");
            Tax(AOut, 3, l.NdsRate, l.NdsSumC, ADoc.NdsUsage);
            AOut.Indent(2);
            AOut.Bytes(itemClose);
        }
        // The document's own tax stands after the lines, one level above theirs, with "0" as its
        // rate and the document's tax sum.
        Tax(AOut, 2, zero, ADoc.NdsSum, ADoc.NdsUsage);
        AOut.Indent(1);
        AOut.Bytes(close);
    }

public:
    QList<TNode> Banks;

private:
    const TCmlData &D;
    const TCmlOptions &O;
    QStringList &Errors;
};

} // namespace

// With one common file any error leaves the result without files. With a file per document an
// error drops that document's file, and the others are still made.
TCmlResult BuildCml(const TCmlData &AData, const TCmlOptions &AOptions)
{
    TCmlResult out;
    TBuilder b(AData, AOptions, out.Errors);
    if (!AOptions.OneFilePerDocument) {
        // The pointers lead into AData.Documents, which stays unchanged while the file is made.
        QList<const TCmlDocument *> docs;
        for (const TCmlDocument &d : AData.Documents)
            docs << &d;
        QByteArray bytes = b.File(AData.ClientIds, docs);
        if (out.Errors.isEmpty()) {
            // The common file has an empty name here; only the files per document are named from
            // their numbers.
            out.Files << TCmlFile{QString(), std::move(bytes)};
            out.Messages = b.Messages;
        }
        return out;
    }
    QSet<QString> names;
    for (const TCmlDocument &d : AData.Documents) {
        // The builder appends to this same list, so a count that has grown means that this very
        // document's file was refused. Errors of earlier documents do not count against it.
        const qsizetype before = out.Errors.size();
        QByteArray bytes = b.File({d.ClientId}, {&d});
        if (out.Errors.size() != before)
            continue;
        // Two documents of one number would overwrite each other's file.
        const QString name = FileNameOf(d.Number);
        // The names are compared after the replacement of characters: the numbers "1/2" and "1:2"
        // both give "1~2.xml", and the second is refused.
        if (names.contains(name)) {
            out.Errors << QStringLiteral("Файл \"%1\" уже записан для другого документа").arg(name);
            continue;
        }
        names.insert(name);
        out.Files << TCmlFile{name, std::move(bytes)};
        // A client's line comes once, whatever the number of its files.
        for (const QString &m : b.Messages)
            if (!out.Messages.contains(m))
                out.Messages << m;
    }
    return out;
}

// Reads the same setting as LoadCmlData, but gives an empty text for an unset or blank one where
// LoadCmlData throws.
QString CmlCatalogCode(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select coalesce(trim(get_global_param('C1_BROVIX_CATALOG')), '')"), QVariantList{})
        .toString();
}

// The reads depend on each other: the documents give the clients and the places for the lines, the
// lines give the entry types, and the bank parameters are put into clients already loaded.
// Changing that order would leave the later reads without their ids.
TCmlData LoadCmlData(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    TCmlData data;
    std::unique_ptr<TbuDBRecords> g = ADB->Select(
        QStringLiteral("select coalesce(trim(get_global_param('C1_BROVIX_CATALOG')), ''),"
                       " exists (select 1 from global_params where param_code = 'LOCAL_CONTRACT_NAME')"),
        TbuDBQueryOptions(), QVariantList{});
    data.Catalog = Str(*g, 0);
    // A blank setting counts as unset, because the statement trims it. Throwing here ends the load
    // before the larger reads start.
    if (data.Catalog.isEmpty())
        throw EbvxException(QStringLiteral("В глобальных настройках системы не указан Код каталога услуг Brovix"));
    data.HasLocalContractParam = g->GetAsVariant(1).toBool();
    // The same array parameter serves both bulk reads, of the documents and of their lines.
    const QVariantList ids{Ids(AIds)};

    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select export_code, code, name, address_postal_str, address_str, remark from company_info"
                       " where is_default = 1 order by company_info_id limit 1"),
        TbuDBQueryOptions(), QVariantList{});
    // Without a default company no field is filled here; TBuilder::Company reports the case when
    // Found is false.
    if (!r->Eof()) {
        TCmlParty &c = data.Company;
        c.Found = true;
        c.ExportCodeNull = r->IsNull(0);
        c.ExportCode = Str(*r, 0);
        c.Code = Str(*r, 1);
        c.Name = Str(*r, 2);
        c.PostalAddress = Str(*r, 3);
        c.Address = Str(*r, 4);
        c.Remark = Str(*r, 5);
    }

    // Every value of the two bulk reads comes as text, read raw: dates in the session's ISO style.
    std::unique_ptr<TWholeReads> whole = std::make_unique<TWholeReads>(ADB);
    r = ADB->Select(
        QStringLiteral(
            "select u.n::text, b.bill_id::text, cc.client_id::text, coalesce(dt.code, ''), dt.name, c.code, b.remark,"
            " b.currency,"
            " cur.export_code, trim_scale(b.total_sum)::text, trim_scale(b.nds_sum)::text, b.bill_number,"
            " b.nds_usage::text, b.bill_date::pg_catalog.date::text, b.begin_date::pg_catalog.date::text,"
            " b.end_date::pg_catalog.date::text, cc.ident, cc.begin_dt::pg_catalog.date::text,"
            " case when coalesce(b.oper_code, '') <> '' then pn.value end,"
            " case when coalesce(b.oper_code, '') <> '' then pd.value end, pl.value"
            " from unnest(:1::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id"
            " join doc_types dt on dt.doc_type_id = b.doc_type_id"
            " join client_contracts cc on cc.contract_id = b.contract_id join clients c on c.client_id = cc.client_id"
            " left join currencies cur on cur.currency = b.currency"
            " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
            " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"
            " left join contract_params pl on pl.contract_id = b.contract_id and pl.param_code = 'LOCAL_CONTRACT_NAME'"),
        TbuDBQueryOptions(), ids);
    // The documents come in no order (the server joins them as it likes, which an order would
    // keep it from) and are put at their place in the choice by their ordinal; a document chosen
    // twice counts once, at its first place.
    // The place of each document's first choice is kept while the rows come.
    data.Documents.resize(AIds.size());
    // One flag per chosen place, so that a second row for the same ordinal is ignored and a place
    // without a row can be recognized afterwards.
    std::vector<char> found(size_t(AIds.size()), 0);
    // Maps a document's id to its index in data.Documents. The lines are attached through it
    // later, so it must follow each move of a document.
    QHash<qint64, int> at;
    at.reserve(AIds.size());
    qsizetype rows = 0, twice = 0;
    {
        // The count of 21 and the indexes 0 to 20 below follow the select list above; a column
        // added in its middle shifts all the later ones.
        TRawColumns c(*r, 21);
        for (; !r->Eof(); r->Next()) {
            // The ordinal counts from 1, so document n belongs at index n - 1. A value outside the
            // choice is refused before it is used as an index.
            const qint64 n = c.Int(0);
            if (n < 1 || n > AIds.size() || found[size_t(n - 1)])
                continue;
            found[size_t(n - 1)] = 1;
            ++rows;
            TCmlDocument &d = data.Documents[n - 1];
            d.BillId = c.Int(1);
            // Rows come in any order, so the smallest place must win. For the choice 7, 9, 7 the
            // row of place 3 may come first and store index 2; the row of place 1 then lowers it
            // to 0. The comma expression counts each repeat, whichever place wins.
            const auto first = at.find(d.BillId);
            if (first == at.end())
                at.insert(d.BillId, int(n - 1));
            else if (++twice, *first > n - 1)
                *first = int(n - 1);
            d.ClientId = c.Int(2);
            d.DocTypeCode = c.Str(3);
            d.DocType = c.Str(4);
            d.ClientCode = c.Str(5);
            d.Remark = c.Str(6);
            // The raw read is judged by its text, so a null and an empty remark are treated alike,
            // and so is the number below.
            d.RemarkNull = d.Remark.isEmpty();
            d.Currency = c.Str(7);
            d.CurrencyExportCode = c.Str(8);
            d.TotalSum = c.Str(9);
            d.NdsSum = c.Str(10);
            d.Number = c.Str(11);
            d.NumberNull = d.Number.isEmpty();
            d.NdsUsage = c.Int(12) != 0;
            d.BillDate = RawDay(c, 13);
            d.BeginDate = RawDay(c, 14);
            d.EndDate = RawDay(c, 15);
            d.ContractName = c.Str(16);
            d.ContractDate = RawDay(c, 17);
            d.OperContractName = c.Str(18);
            d.OperContractDate = c.Str(19);
            d.LocalContractName = c.Str(20);
        }
    }
    // Ids that found no document and repeated choices leave no gap (the rest moved up in place).
    if (rows != AIds.size() || twice) {
        // Example: of the choice 5, 6, 5, 8 the document 6 is not found. Index 0 stays, 1 is a
        // gap, 2 is a repeat, and 8 moves from index 3 to 1.
        qsizetype kept = 0;
        for (qsizetype i = 0; i < data.Documents.size(); ++i) {
            if (!found[size_t(i)])
                continue;
            // This is a reference into the map, so the assignment below also corrects the index
            // that the lines will use.
            int &place = at[data.Documents[i].BillId];
            // A repeat is recognized because its index is not the stored place. The place may have
            // been lowered already, but it stays below any later index, so the test still holds.
            if (place != int(i))
                continue;
            place = int(kept);
            // Moves a document only when its place changes, which avoids assigning an element to
            // itself.
            if (kept++ != i)
                data.Documents[kept - 1] = std::move(data.Documents[i]);
        }
        data.Documents.resize(kept);
    }
    // Each client is listed once, in the order of its first document; the common file writes the
    // clients in this order.
    QSet<qint64> seen;
    for (const TCmlDocument &d : std::as_const(data.Documents))
        if (!seen.contains(d.ClientId)) {
            seen.insert(d.ClientId);
            data.ClientIds << d.ClientId;
        }

    // Lines in the document's currency without VAT; a quantity of none or 0 counts as one. A
    // line's rate is its own: 0 for a line without VAT, else the rate of the document's type or
    // the one in force on its date when the sums agree with it (to rounding), else the rate its
    // sums give.
    r = ADB->Select(
        QStringLiteral("with e as (select e.bill_id, e.entry_type_id, e.name, e.value_name, e.sort_order,"
                       " coalesce(e.total_sum_c, e.amount) - coalesce(e.nds_sum_c, e.nds_sum, 0) net,"
                       " coalesce(e.nds_sum_c, e.nds_sum, 0) nds,"
                       " case when coalesce(e.value_sum, 0) = 0 then 1 else e.value_sum end qty, e.doc_entry_id,"
                       " dt.nds_rate type_rate, bvx_bill.get_nds(b.bill_date, b.currency) dated_rate"
                       " from doc_entries e join bills b on b.bill_id = e.bill_id"
                       " join doc_types dt on dt.doc_type_id = b.doc_type_id where e.bill_id = any(:1::bigint[])),"
                       " r as (select e.*, greatest(0.01, abs(net) * 0.005) tol from e)"
                       " select bill_id::text, entry_type_id::text, name, value_name, trim_scale(qty)::text,"
                       " trim_scale(net)::text, trim_scale(nds)::text, trim_scale(round(net / qty, 4))::text,"
                       " trim_scale(case when nds = 0 then 0"
                       " when net = 0 then type_rate"
                       " when abs(net * type_rate / 100 - nds) <= tol then type_rate"
                       " when dated_rate is not null and abs(net * dated_rate / 100 - nds) <= tol then dated_rate"
                       " else round(nds * 100 / net, 2) end)::text from r"
                       " order by bill_id, sort_order nulls last, name, doc_entry_id"),
        TbuDBQueryOptions(), ids);
    // Called once the second bulk statement has been issued, before its rows are walked and before
    // the ordinary reads that follow.
    whole->Restore();
    QSet<qint64> types;
    {
        TRawColumns c(*r, 9);
        // The rows are sorted by document, so the last one found is kept and the map is asked
        // again only when the id changes.
        qint64 lastId = 0;
        TCmlDocument *doc = nullptr;
        for (; !r->Eof(); r->Next()) {
            const qint64 id = c.Int(0);
            if (!doc || id != lastId) {
                const auto i = at.constFind(id);
                // The pointer stays good because data.Documents is not resized while the lines are
                // read.
                doc = i == at.constEnd() ? nullptr : &data.Documents[*i];
                lastId = id;
            }
            // The lines are selected by the chosen ids alone, so they can belong to a document
            // that the joins of the first read left out; such lines are skipped.
            if (!doc)
                continue;
            TCmlLine l;
            const bool typed = !c.Null(1);
            l.EntryTypeId = typed ? c.Int(1) : 0;
            l.Name = c.Str(2);
            l.ValueName = c.Str(3);
            l.ValueSum = c.Str(4);
            l.SumC = c.Str(5);
            l.NdsSumC = c.Str(6);
            // The price is the net sum divided by the quantity, rounded to four places: 100 for 3
            // gives 33.3333. The quantity can't be 0 here, since the statement turns 0 and null
            // into 1.
            l.Price = c.Str(7);
            // Example: for net 200 and tax 36 the tolerance is 200 * 0.005 = 1. A type rate of 20
            // gives 40, which is off by 4; a dated rate of 18 gives 36 and is taken. With tax 14
            // neither fits, and 14 * 100 / 200 gives 7.
            l.NdsRate = c.Str(8);
            // Collects each entry type once, in the order of its first line, which becomes the
            // order of the catalogue.
            if (typed && !types.contains(l.EntryTypeId)) {
                types.insert(l.EntryTypeId);
                data.EntryTypeIds << l.EntryTypeId;
            }
            doc->Lines << std::move(l);
        }
    }
    // When no line has a type, the array is "{}" and the read below gives no rows.
    QStringList typeIds;
    for (qint64 id : data.EntryTypeIds)
        typeIds << QString::number(id);
    r = ADB->Select(QStringLiteral("select bill_entry_type_id, export_code, name, value_name from bill_entry_types"
                                   " where bill_entry_type_id = any(:1::bigint[])"),
                    TbuDBQueryOptions(), QVariantList{u'{' + typeIds.join(u',') + u'}'});
    for (; !r->Eof(); r->Next()) {
        TCmlEntryType t;
        t.ExportCodeNull = r->IsNull(1);
        t.ExportCode = Str(*r, 1);
        t.Name = Str(*r, 2);
        // A null unit stays a null string, by which Catalog decides whether to write the
        // attribute.
        t.ValueName = r->IsNull(3) ? QString() : r->GetAsString(3);
        data.EntryTypes.insert(r->GetAsInteger(0), t);
    }

    // The clients come from the documents actually loaded, so chosen ids that found nothing add
    // none here.
    const QVariantList clients{Ids(data.ClientIds)};
    // The addresses as text: a directory address is stored as its row's id.
    r = ADB->Select(QStringLiteral("select client_id, export_code, code, name, bvx_fmt.address(postal_address_str, null, 0, 0, 0),"
                                   " bvx_fmt.address(legal_address_str, null, 0, 0, 0), remark"
                                   " from clients where client_id = any(:1::bigint[])"),
                    TbuDBQueryOptions(), clients);
    for (; !r->Eof(); r->Next()) {
        TCmlParty c;
        c.Found = true;
        c.ExportCodeNull = r->IsNull(1);
        c.ExportCode = Str(*r, 1);
        c.Code = Str(*r, 2);
        c.Name = Str(*r, 3);
        c.PostalAddress = Str(*r, 4);
        c.Address = Str(*r, 5);
        c.Remark = Str(*r, 6);
        data.Clients.insert(r->GetAsInteger(0), c);
    }
    // The backslash makes the underscore literal; unescaped, it would stand for any single
    // character in a LIKE pattern.
    r = ADB->Select(QStringLiteral("select client_id, param_code, value from client_params"
                                   " where client_id = any(:1::bigint[]) and param_code like 'BANK\\_%'"),
                    TbuDBQueryOptions(), clients);
    for (; !r->Eof(); r->Next()) {
        // The parameters go into the client loaded just before; a row for a client that is not in
        // the map is ignored. A parameter with a null value still adds its key, and Client tests
        // for the key.
        auto c = data.Clients.find(r->GetAsInteger(0));
        if (c != data.Clients.end())
            c->Bank.insert(Str(*r, 1), Str(*r, 2));
    }
    return data;
}

// The errors carry names and numbers from the database, so each is escaped before it goes into the
// page. An empty list gives a page with an empty body.
QString CmlErrorsPage(const QStringList &AErrors)
{
    QString html = QStringLiteral("<html><head><title>Ошибки экспорта</title></head><body>");
    for (const QString &e : AErrors)
        html += QLatin1String("<li> ") + e.toHtmlEscaped();
    return html + QLatin1String("</body></html>");
}
