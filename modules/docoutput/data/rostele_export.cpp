// The differential subscriber file and its export register (see the header).
#include "docoutput/data/rostele_export.h"

#include "docoutput/data/raw_columns.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QAnyStringView>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSaveFile>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

namespace {

// ---- The small element tree whose text form is the file ---------------------------------------

struct TNode
{
    // Element and attribute names are written as they stand; only values and texts pass through
    // Escape, so a name must already be valid XML.
    QByteArray Name;
    // Kept as a list because the attributes are written in the order they were added; a repeated
    // name is not noticed here.
    std::vector<std::pair<QByteArray, QByteArray>> Attrs;
    QByteArray Text;
    // Held by pointer so that a node keeps its address while the vector grows: BuildRosteleFile
    // keeps plain pointers to sections, subscribers and groups while it goes on adding nodes.
    std::vector<std::unique_ptr<TNode>> Children;

    // The returned pointer is not owned by the caller and lives as long as this parent does.
    TNode *Add(const QByteArray &AName, const QByteArray &AText = {})
    {
        auto n = std::make_unique<TNode>();
        n->Name = AName;
        n->Text = AText;
        Children.push_back(std::move(n));
        return Children.back().get();
    }
    void Attr(const QByteArray &AName, const QByteArray &AValue) { Attrs.emplace_back(AName, AValue); }
};

// Works on text already in the code page. Windows-1251 has one byte per character, so a byte equal
// to one of these five signs is that sign and never a part of another letter.
void Escape(QByteArray &AOut, const QByteArray &AText)
{
    for (char c : AText) {
        switch (c) {
        case '"': AOut += "&quot;"; break;
        case '&': AOut += "&amp;"; break;
        case '\'': AOut += "&apos;"; break;
        case '<': AOut += "&lt;"; break;
        case '>': AOut += "&gt;"; break;
        default: AOut += c;
        }
    }
}

// A node whose text was made already (ATexts) is put in as that text.
void WriteNode(QByteArray &AOut, const TNode &ANode, int ADepth, const QHash<const TNode *, QByteArray> *ATexts = nullptr)
{
    // Two blanks per level, so a text made beforehand fits its place only if it was made at the
    // depth where it will stand.
    const QByteArray indent(2 * ADepth, ' ');
    AOut += indent;
    AOut += '<';
    AOut += ANode.Name;
    for (const auto &[name, value] : ANode.Attrs) {
        AOut += ' ';
        AOut += name;
        AOut += "=\"";
        Escape(AOut, value);
        AOut += '"';
    }
    // An empty value still leaves its element in the file, in the short form: an empty kpp becomes
    // <kpp/>.
    if (ANode.Text.isEmpty() && ANode.Children.empty()) {
        AOut += "/>\r\n";
        return;
    }
    AOut += '>';
    // A text stays on one line with its tags, since blanks or line ends added around it would
    // become part of the value. The builder gives a node either a text or children, not both.
    if (!ANode.Text.isEmpty())
        Escape(AOut, ANode.Text);
    else
        AOut += "\r\n";
    for (const auto &c : ANode.Children) {
        // Without ATexts the iterator is only a placeholder; the test of ATexts in the next line
        // comes first, so it is not compared then.
        const auto made = ATexts ? ATexts->constFind(c.get()) : QHash<const TNode *, QByteArray>::const_iterator();
        if (ATexts && made != ATexts->cend())
            AOut += *made;
        else
            WriteNode(AOut, *c, ADepth + 1, ATexts);
    }
    if (!ANode.Children.empty())
        AOut += indent;
    AOut += "</";
    AOut += ANode.Name;
    AOut += ">\r\n";
}

// The texts of the file in its code page; a subscriber whose texts lose characters is reported once.
class TEncoder
{
public:
    // Keeps a reference to the list, which must therefore outlive the encoder.
    explicit TEncoder(QStringList &AMessages) : FMessages(AMessages) {}
    QByteArray operator()(const QString &AText, qint64 ASubscriber)
    {
        // Plain ASCII (numbers, codes, most of a file) is the same in the code page.
        const bool ascii = std::all_of(AText.cbegin(), AText.cend(), [](QChar C) { return C.unicode() < 0x80; });
        if (ascii)
            return AText.toLatin1();
        QByteArray b = ToAnsi(AText);
        // The loss is found by converting back and comparing. Once a subscriber is reported, the
        // costly way back is spared for the rest of its texts.
        if (!FReported.contains(ASubscriber) && FromAnsi(b) != AText) {
            FReported.insert(ASubscriber);
            FMessages << QStringLiteral("Абонент %1: символы, которых нет в кодировке windows-1251, заменены на \"?\"")
                             .arg(ASubscriber);
        }
        return b;
    }

private:
    QStringList &FMessages;
    QSet<qint64> FReported;
};

// Sorted keys searched near where the last search ended: the file walks both snapshots in key
// order, so that a search mostly steps a row or two along instead of halving the whole.
class TKeys
{
public:
    // Must be ascending before the first search; equal keys may stand side by side. SortByKey
    // fills it.
    std::vector<qint64> Keys;

    // The first position whose key is not below AKey.
    size_t LowerBound(qint64 AKey) const
    {
        // Example: keys 10, 20, 30, 40, 50, last position 1, wanted 45. The steps pass 20 and 30
        // and stop at 50, leaving position 3 to be searched; 40 is below 45, so the answer is 4.
        // When all keys are lower, the answer is the number of keys.
        const size_t n = Keys.size();
        size_t lo = std::min(FAt, n), hi = lo;
        // The key just before the last position is not below the wanted one, so the answer lies
        // further back: the whole part before that position is searched by halves.
        if (lo > 0 && Keys[lo - 1] >= AKey) {
            lo = 0;
        } else {
            // The stride doubles, so a distant key is reached in few steps too. All before lo is
            // known to be below AKey, and hi is either the end or a key not below it, so the
            // answer lies from lo to hi inclusive.
            for (size_t step = 1; hi < n && Keys[hi] < AKey; step *= 2) {
                lo = hi + 1;
                hi = std::min(n, hi + step);
            }
        }
        FAt = size_t(std::lower_bound(Keys.begin() + qsizetype(lo), Keys.begin() + qsizetype(hi), AKey) - Keys.begin());
        return FAt;
    }

private:
    // A search moves this even through a const object, so one object must not be searched by two
    // threads at once.
    mutable size_t FAt = 0;
};

// The rows in key order (as they are read; others are sorted) with their keys beside them.
template <class T>
void SortByKey(std::vector<std::pair<qint64, const T *>> &ARows, TKeys &AKeys, std::vector<const T *> &AOut)
{
    // Compares keys alone. Together with the stable sort this leaves rows of one key in their old
    // order, on which both "the last counts" and the order of a subscriber's phones depend.
    const auto less = [](const auto &A, const auto &B) { return A.first < B.first; };
    if (!std::is_sorted(ARows.begin(), ARows.end(), less))
        std::stable_sort(ARows.begin(), ARows.end(), less);
    AKeys.Keys.reserve(ARows.size());
    AOut.reserve(ARows.size());
    for (const auto &[key, row] : ARows) {
        AKeys.Keys.push_back(key);
        AOut.push_back(row);
    }
}

// The rows of a snapshot by their key. Of rows with one key the last counts.
template <class T, class TKey>
class TByKey
{
public:
    // The rows are pointed to, not copied, so the list must stay alive and unchanged as long as
    // this object is used.
    TByKey(const QList<T> &ARows, TKey AKey)
    {
        std::vector<std::pair<qint64, const T *>> all;
        all.reserve(size_t(ARows.size()));
        for (const T &r : ARows)
            all.emplace_back(AKey(&r), &r);
        SortByKey(all, FKeys, FRows);
    }
    const T *Find(qint64 AKey) const
    {
        // LowerBound gives the first of equal keys, and the walk below goes on to the last. With
        // keys 5, 7, 7, 9 a search for 7 starts at position 1 and returns the row at 2. An absent
        // key gives nullptr.
        size_t at = FKeys.LowerBound(AKey);
        if (at >= FRows.size() || FKeys.Keys[at] != AKey)
            return nullptr;
        while (at + 1 < FRows.size() && FKeys.Keys[at + 1] == AKey)
            ++at;
        return FRows[at];
    }

private:
    TKeys FKeys;
    std::vector<const T *> FRows;
};

// The phones of each subscriber in the snapshot's order, found by the subscriber's id.
class TPhonesOf
{
public:
    explicit TPhonesOf(const QList<TRostelePhone> &APhones)
    {
        std::vector<std::pair<qint64, const TRostelePhone *>> all;
        all.reserve(size_t(APhones.size()));
        for (const TRostelePhone &p : APhones)
            all.emplace_back(p.ClientId, &p);
        SortByKey(all, FKeys, FPhones);
    }
    std::span<const TRostelePhone *const> Of(qint64 AClientId) const
    {
        // For a subscriber without phones both ends stay equal and the span is empty. The span
        // looks into FPhones, so it is good only while this object lives.
        const size_t from = FKeys.LowerBound(AClientId);
        size_t to = from;
        while (to < FPhones.size() && FKeys.Keys[to] == AClientId)
            ++to;
        return {FPhones.data() + from, to - from};
    }

private:
    TKeys FKeys;
    std::vector<const TRostelePhone *> FPhones;
};

// The address groups share their leaf names, so the column carries the group as a prefix: group
// "legal_address" with leaf "city" is read from legal_address_city.
QList<TRosteleField> AddressFields(const QString &AGroup)
{
    QList<TRosteleField> out;
    for (const char *leaf : {"post_index", "region", "district", "city", "settle_area", "street", "house",
                             "building", "flat", "add_info"})
        out << TRosteleField{AGroup, QLatin1String(leaf), AGroup + u'_' + QLatin1String(leaf), TRosteleField::Text};
    return out;
}

// The columns come in the order of AFields, and the loader reads them by position; a field must
// not be left out here, or all later values would shift.
QString SelectList(const QList<TRosteleField> &AFields)
{
    QStringList cols;
    for (const TRosteleField &f : AFields) {
        // Integers and texts are read alike, as the database's own text. Only a date needs a fixed
        // pattern, so that the file does not depend on the server's date style.
        switch (f.Kind) {
        case TRosteleField::Integer: cols << f.Column + QLatin1String("::text"); break;
        case TRosteleField::Date: cols << QStringLiteral("to_char(%1, 'DD.MM.YYYY')").arg(f.Column); break;
        case TRosteleField::Text: cols << f.Column + QLatin1String("::text"); break;
        }
    }
    return cols.join(QLatin1String(", "));
}

// ValueAt returns a reference, so the empty value for a missing position needs an object that
// outlives the call.
const QString kNone;

inline const QString &ValueAt(const QStringList &AValues, qsizetype A)
{
    return A < AValues.size() ? AValues.at(A) : kNone;
}

// A raw UTF-8 value (empty for null) against a value read before, without making a string.
bool SameText(std::string_view AValue, const QString &AText)
{
    if (AValue.empty())
        return AText.isEmpty();
    return QAnyStringView::equal(QUtf8StringView(AValue.data(), qsizetype(AValue.size())), AText);
}

// AWork must return a value, as the result is stored before the commit; work with nothing to
// return gives back a dummy. The commit is inside the try, so its failure leads to the rollback as
// well.
template <class F>
auto Committed(TbuDBConnection *ADB, F &&AWork)
{
    try {
        auto r = AWork();
        ADB->Commit();
        return r;
    } catch (...) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}

// A failed query is rethrown with AFailure in front and the original message after a carriage
// return, so that the user learns which setting could not be read.
QString ReadParam(TbuDBConnection *ADB, const QString &ACode, const QString &AFailure)
{
    try {
        return ADB->Select(QStringLiteral("select get_global_param(:1)"), QVariantList{ACode}).toString();
    } catch (const Exception &e) {
        throw EbvxException(AFailure + u'\r' + e.Message());
    }
}

} // namespace

// The order of this list rules three things at once: the columns of the select, the positions in a
// subscriber's Values and the order of the elements in the file. A new entry also needs its column
// in rostelecom_exp_clients. Fields of one group stand together; an empty group puts the element
// directly under the subscriber.
const QList<TRosteleField> &RosteleSubscriberFields()
{
    static const QList<TRosteleField> fields = [] {
        using K = TRosteleField;
        QList<TRosteleField> f;
        auto plain = [&](const char *name, K::TKind kind) {
            f << TRosteleField{QString(), QLatin1String(name), QLatin1String(name), kind};
        };
        plain("subscriber_name", K::Text);
        plain("legal_entity", K::Integer);
        plain("category", K::Integer);
        plain("inn", K::Text);
        plain("kpp", K::Text);
        plain("okpo", K::Text);
        plain("okved", K::Text);
        plain("contract_number", K::Text);
        plain("contract_date", K::Date);
        // Unlike the addresses, the bank fields are read from columns without the group's name in
        // front.
        const QString bank = QStringLiteral("bank_account");
        f << TRosteleField{bank, QStringLiteral("bank_code"), QStringLiteral("bank_code"), K::Integer};
        for (const char *leaf : {"bank_name", "branch_bank_name", "treasury_name", "treasury_account", "corr_account",
                                 "settl_account"})
            f << TRosteleField{bank, QLatin1String(leaf), QLatin1String(leaf), K::Text};
        f << AddressFields(QStringLiteral("legal_address")) << AddressFields(QStringLiteral("location_address"))
          << AddressFields(QStringLiteral("bill_address"));
        return f;
    }();
    return fields;
}

// The phone's number is not in this list: it is read separately and written as an attribute. As
// with the subscribers, the order here is that of the columns, the values and the elements.
const QList<TRosteleField> &RostelePhoneFields()
{
    static const QList<TRosteleField> fields = {
        {QString(), QStringLiteral("device"), QStringLiteral("device"), TRosteleField::Integer},
        {QString(), QStringLiteral("price_plan"), QStringLiteral("price_plan"), TRosteleField::Integer},
        {QString(), QStringLiteral("ldservice"), QStringLiteral("ldservice"), TRosteleField::Integer},
        {QString(), QStringLiteral("company_code"), QStringLiteral("company_code"), TRosteleField::Text},
        {QString(), QStringLiteral("vat_free"), QStringLiteral("vat_free"), TRosteleField::Integer},
    };
    return fields;
}

// Works on the two snapshots alone, without the database. A subscriber found only in ACurrent goes
// to "insert", one found only in ABaseline to "delete", and one found in both is compared field by
// field and phone by phone. With an empty baseline everyone is inserted.
TRosteleFile BuildRosteleFile(const TRosteleSnapshot &ACurrent, const TRosteleSnapshot &ABaseline,
                              const TRosteleHeader &AHeader)
{
    TRosteleFile out;
    TEncoder enc(out.Messages);
    const QList<TRosteleField> &subFields = RosteleSubscriberFields();
    const QList<TRosteleField> &phoneFields = RostelePhoneFields();

    const auto subId = [](const TRosteleSubscriber *S) { return S->Id; };
    const auto wireId = [](const TRostelePhone *P) { return P->WireId; };
    const TByKey<TRosteleSubscriber, decltype(subId)> baseSubs(ABaseline.Subscribers, subId), curSubs(ACurrent.Subscribers, subId);
    const TByKey<TRostelePhone, decltype(wireId)> basePhones(ABaseline.Phones, wireId), curPhones(ACurrent.Phones, wireId);
    const TPhonesOf basePhonesOf(ABaseline.Phones), curPhonesOf(ACurrent.Phones);

    TNode root;
    root.Name = "main";
    const QByteArray created = AHeader.CreationDt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    root.Attr("version", "1.0");
    root.Attr("file_number", QByteArray::number(AHeader.FileNumber));
    // The header belongs to no subscriber, so 0 stands in for the id; characters lost in either
    // header text are reported once, under that number.
    root.Attr("keyword", enc(AHeader.Keyword, 0));
    root.Attr("send_from", enc(AHeader.SendFrom, 0));
    root.Attr("creation_date", created);

    TNode *insertSec = nullptr, *updateSec = nullptr, *deleteSec = nullptr;
    // A section comes into being at its first use, so an unused one is absent from the file, and
    // the sections stand in the order in which they were first needed.
    auto section = [&](TNode *&ASec, const char *AName) {
        if (!ASec) {
            ASec = root.Add(AName);
            ASec->Attr("oper_date", created);
        }
        return ASec;
    };
    auto subscriberOf = [](TNode *ASec, qint64 AId) {
        TNode *s = ASec->Add("subscriber");
        s->Attr("subscriber_id", QByteArray::number(AId));
        return s;
    };
    // Writes every phone field, the empty ones too; value(i) gives an empty text if the list is
    // shorter than the fields.
    auto fullPhone = [&](TNode *AParent, const TRostelePhone &P) {
        TNode *ph = AParent->Add("phone");
        ph->Attr("phone_number", enc(P.Number, P.ClientId));
        for (int i = 0; i < phoneFields.size(); ++i)
            ph->Add(phoneFields[i].Leaf.toLatin1(), enc(P.Values.value(i), P.ClientId));
    };
    auto numberOnly = [&](TNode *AParent, const TRostelePhone &P) {
        AParent->Add("phone")->Attr("phone_number", enc(P.Number, P.ClientId));
    };

    for (const TRosteleSubscriber &S : ACurrent.Subscribers) {
        const std::span<const TRostelePhone *const> phones = curPhonesOf.Of(S.Id);
        const TRosteleSubscriber *B = baseSubs.Find(S.Id);
        if (!B) {
            TNode *sub = subscriberOf(section(insertSec, "insert"), S.Id);
            // Made anew for each subscriber. A group's element is created at its first field and
            // found here by the following ones, so that each group appears once.
            QHash<QString, TNode *> groups;
            for (int i = 0; i < subFields.size(); ++i) {
                const TRosteleField &f = subFields[i];
                TNode *parent = sub;
                if (!f.Group.isEmpty()) {
                    TNode *&g = groups[f.Group];
                    if (!g)
                        g = sub->Add(f.Group.toLatin1());
                    parent = g;
                }
                parent->Add(f.Leaf.toLatin1(), enc(S.Values.value(i), S.Id));
            }
            for (const TRostelePhone *W : phones)
                fullPhone(sub, *W);
            continue;
        }

        // Both nodes are made only when something is to be put into them, so an unchanged
        // subscriber leaves no trace. One with a replaced phone appears under "update" and under
        // "delete".
        TNode *updSub = nullptr, *delSub = nullptr;
        auto upd = [&] { return updSub ? updSub : (updSub = subscriberOf(section(updateSec, "update"), S.Id)); };
        auto del = [&] { return delSub ? delSub : (delSub = subscriberOf(section(deleteSec, "delete"), S.Id)); };
        QHash<QString, TNode *> groups;
        // One list for both: read alike, nothing changed.
        const bool sameList = S.Values.constData() == B->Values.constData() && S.Values.size() == B->Values.size();
        for (int i = 0; i < subFields.size() && !sameList; ++i) {
            const TRosteleField &f = subFields[i];
            // References, not copies: the values of every subscriber are compared.
            const QString &c = ValueAt(S.Values, i), &b = ValueAt(B->Values, i);
            // Once a group has a changed field, its later fields are written too, even if equal,
            // unless empty on both sides. Example: the city is the same, the street has changed,
            // the house is still 5: the group holds the street with its old and new value and the
            // house with 5 and 5, but not the city.
            const bool groupOpen = !f.Group.isEmpty() && groups.contains(f.Group);
            // The loader lets equal values of both snapshots share one string, so the cheap test
            // of sharing mostly settles it before the characters are compared.
            const bool same = c.isSharedWith(b) || c == b;
            if ((same && !groupOpen) || (c.isEmpty() && b.isEmpty()))
                continue;
            TNode *parent = upd();
            if (!f.Group.isEmpty()) {
                TNode *&g = groups[f.Group];
                if (!g)
                    g = parent->Add(f.Group.toLatin1());
                parent = g;
            }
            // The leaf itself has no text, only the two children. A value that was cleared shows
            // as an empty "new".
            TNode *leaf = parent->Add(f.Leaf.toLatin1());
            leaf->Add("old", enc(b, S.Id));
            leaf->Add("new", enc(c, S.Id));
        }
        // Phones are matched by WireId, not by number, so a changed number is seen as a change of
        // the same phone. Even a new price_plan alone gives both a "delete" with the old number
        // and a full phone under "update".
        for (const TRostelePhone *W : phones) {
            const TRostelePhone *V = basePhones.Find(W->WireId);
            // A phone that came from another subscriber is new here; its old owner lists it as removed.
            if (!V || V->ClientId != S.Id) {
                fullPhone(upd(), *W);
            } else if (V->Values != W->Values || V->Number != W->Number) {
                // The register knows the phone by its number: the old one goes, the phone comes anew.
                numberOnly(del(), *V);
                fullPhone(upd(), *W);
            }
        }
        // Example: a phone moves from subscriber 7 to 9, both in the two snapshots. The loop above
        // writes it in full under "update" for 9; this one finds its owner is no longer 7 and
        // lists its number under "delete" for 7.
        for (const TRostelePhone *V : basePhonesOf.Of(S.Id)) {
            const TRostelePhone *W = curPhones.Find(V->WireId);
            if (!W || W->ClientId != S.Id)
                numberOnly(del(), *V);
        }
    }
    // A subscriber that is gone is named by its id alone, without a list of its phones.
    for (const TRosteleSubscriber &B : ABaseline.Subscribers)
        if (!curSubs.Find(B.Id))
            subscriberOf(section(deleteSec, "delete"), B.Id);

    // This is a notice, not a failure: the file is still built, with a root that has no sections.
    if (!insertSec && !updateSec && !deleteSec)
        out.Messages.prepend(QStringLiteral("Нет новых данных для выгрузки"));

    // Each section's text is made once: the sum takes them in its order, the file in the root's.
    QHash<const TNode *, QByteArray> texts;
    // The sum covers the sections' bytes with their indents and line ends, but neither the XML
    // declaration nor the root's tag, which must carry the sum itself. Without sections it is the
    // MD5 of no data.
    QCryptographicHash sum(QCryptographicHash::Md5);
    // The order insert, delete, update is fixed here and may differ from the order in the file, so
    // hashing the finished file from top to bottom would not give the same sum.
    for (TNode *sec : {insertSec, deleteSec, updateSec})
        if (sec) {
            // The reference is used up within this pass; the next insertion into the hash may move
            // its entries.
            QByteArray &t = texts[sec];
            // Depth 1 is the one WriteNode would use for the root's children, so the text can be
            // put in unchanged.
            WriteNode(t, *sec, 1);
            sum.addData(t);
        }
    out.CheckSum = QString::fromLatin1(sum.result().toHex());
    // Can be set only now that the sections' texts exist, and so becomes the root's last
    // attribute.
    root.Attr("check_sum", out.CheckSum.toLatin1());

    out.Bytes = "<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\" ?>\r\n";
    // The 256 bytes are room for the root's own tags. If they are too few the array simply grows.
    qsizetype size = out.Bytes.size() + 256;
    for (const QByteArray &t : std::as_const(texts))
        size += t.size();
    out.Bytes.reserve(size);
    WriteNode(out.Bytes, root, 0, &texts);
    return out;
}

// Reads from the device's present position to its end, so the device must be open and, for the sum
// of a whole file, stand at its start.
QString StreamMD5Hex(QIODevice &ADevice)
{
    QCryptographicHash h(QCryptographicHash::Md5);
    h.addData(&ADevice);
    return QString::fromLatin1(h.result().toHex());
}

// ---- Database ------------------------------------------------------------------------------------

QString TRosteleExport::Display() const
{
    return QStringLiteral("%1: %2").arg(ExpId).arg(ExpDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

// AShareWith may be null; otherwise its rows must be in key order, as this function loads them.
// The strings taken over are reference counted, so either snapshot may be destroyed first.
TRosteleSnapshot LoadRosteleSnapshot(TbuDBConnection *ADB, qint64 AExpId, const TRosteleSnapshot *AShareWith)
{
    // Every value comes as text and is read raw. A value equal to the other snapshot's (most of
    // them: a snapshot differs from the one before in a few rows) is that one's string; else a
    // value repeating from row to row (a city, a bank, a device) is one shared string.
    TRosteleSnapshot snap;
    const QList<TRosteleField> &sf = RosteleSubscriberFields();
    const int ns = int(sf.size());
    // Column 0 is the id and the fields follow from 1. Were the cast id still called
    // subscriber_id, "order by" would take the text and put 10 before 9, and the walk along the
    // other snapshot would miss rows.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select subscriber_id::text id, %1 from rostelecom_exp_clients where exp_id = :1 order by subscriber_id")
            .arg(SelectList(sf)),
        TbuDBQueryOptions(), QVariantList{AExpId});
    // Both snapshots are in key order (the number, not its text: the casts are named otherwise),
    // so the other's row of a key is found by walking along.
    auto value = [](TRawColumns &AColumns, int A, const QStringList *AOther, int AAt) {
        // A is the position in the select, AAt the position in the other row's Values; they differ
        // by the key columns in front.
        const std::string_view v = AColumns.Raw(A);
        if (AOther && AAt < AOther->size()) {
            const QString &o = AOther->at(AAt);
            if (SameText(v, o))
                return o;
        }
        return AColumns.Str(A, v);
    };
    // A row whose values all equal a list read before (the other snapshot's row, a phone's the
    // previous phone's) takes that list itself: no strings are made, and the file sees at once
    // that nothing changed.
    auto sameAll = [](TRawColumns &AColumns, int AFirst, const QStringList *AList, int ACount) {
        if (!AList || AList->size() != ACount)
            return false;
        for (int i = 0; i < ACount; ++i)
            if (!SameText(AColumns.Raw(AFirst + i), AList->at(i)))
                return false;
        return true;
    };
    // The snapshot before is about as large as the one shared with.
    if (AShareWith) {
        snap.Subscribers.reserve(AShareWith->Subscribers.size());
        snap.Phones.reserve(AShareWith->Phones.size());
    }
    {
        // The reader keeps a reference to the records, so it lives in a block of its own that ends
        // before r is given the second query's result.
        TRawColumns c(*r, 1 + ns);
        qsizetype at = 0;
        for (; !r->Eof(); r->Next()) {
            TRosteleSubscriber s{c.Int(0), {}};
            const QStringList *other = nullptr;
            if (AShareWith) {
                const QList<TRosteleSubscriber> &o = AShareWith->Subscribers;
                // The position only moves forward. With other ids 3, 5, 8 and rows 5, 6, 8 it
                // stops at 5 (a match), then at 8 for row 6 (no match), and stays there to match
                // row 8.
                while (at < o.size() && o[at].Id < s.Id)
                    ++at;
                if (at < o.size() && o[at].Id == s.Id)
                    other = &o[at].Values;
            }
            // sameAll is false for a null list, so other is used here only when it was found.
            if (sameAll(c, 1, other, ns)) {
                s.Values = *other;
            } else {
                s.Values.reserve(ns);
                for (int i = 1; i <= ns; ++i)
                    s.Values << value(c, i, other, i - 1);
            }
            snap.Subscribers << std::move(s);
        }
    }
    const QList<TRosteleField> &pf = RostelePhoneFields();
    const int np = int(pf.size());
    r = ADB->Select(QStringLiteral("select wire_id::text id, client_id::text client, phone_number::text phone, %1"
                                   " from rostelecom_exp_wires where exp_id = :1 order by wire_id")
                        .arg(SelectList(pf)),
                    TbuDBQueryOptions(), QVariantList{AExpId});
    // Columns 0 to 2 are the phone's id, its subscriber and its number; the fields begin at 3.
    TRawColumns c(*r, 3 + np);
    qsizetype at = 0;
    for (; !r->Eof(); r->Next()) {
        TRostelePhone p{c.Int(0), c.Int(1), QString(), {}};
        const TRostelePhone *other = nullptr;
        if (AShareWith) {
            const QList<TRostelePhone> &o = AShareWith->Phones;
            while (at < o.size() && o[at].WireId < p.WireId)
                ++at;
            if (at < o.size() && o[at].WireId == p.WireId)
                other = &o[at];
        }
        const std::string_view number = c.Raw(2);
        p.Number = other && SameText(number, other->Number) ? other->Number : c.Str(2, number);
        // A phone new to the other snapshot is compared with the phone read just before it, as
        // neighbours often have equal values; the very first has nothing to compare with. The
        // pointer into snap.Phones is used before the append below, which may move the elements.
        const QStringList *like = other ? &other->Values : snap.Phones.isEmpty() ? nullptr : &snap.Phones.constLast().Values;
        if (sameAll(c, 3, like, np)) {
            p.Values = *like;
        } else {
            p.Values.reserve(np);
            for (int i = 3; i < 3 + np; ++i)
                p.Values << value(c, i, other ? &other->Values : nullptr, i - 3);
        }
        snap.Phones << std::move(p);
    }
    return snap;
}

QList<TRosteleExport> RosteleExports(TbuDBConnection *ADB)
{
    QList<TRosteleExport> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select exp_id, exp_dt from rostelecom_exps order by exp_id desc"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TRosteleExport{r->GetAsInteger(0), r->GetAsVariant(1).toDateTime()};
    return out;
}

// An id without a row is answered with the request to choose an export, so the caller does not get
// an empty one.
TRosteleExport RosteleExportRow(TbuDBConnection *ADB, qint64 AExpId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select exp_id, exp_dt from rostelecom_exps where exp_id = :1"), TbuDBQueryOptions(),
        QVariantList{AExpId});
    if (r->Eof())
        throw EbvxException(QStringLiteral("Выберите выгрузку"));
    return TRosteleExport{r->GetAsInteger(0), r->GetAsVariant(1).toDateTime()};
}

// Which earlier export to compare with is decided by the database function; only its id comes
// back, for LoadRosteleSnapshot.
qint64 RosteleBaseline(TbuDBConnection *ADB, qint64 AExpId)
{
    return ADB->Select(QStringLiteral("select bvx_rostele.baseline(:1)"), QVariantList{AExpId}).toLongLong();
}

// The new row is read back before the commit, so if that fails the new export is rolled back too.
TRosteleExport NewRosteleExport(TbuDBConnection *ADB)
{
    return Committed(ADB, [&] {
        const qint64 id = ADB->Select(QStringLiteral("select bvx_rostele.new_export()"), QVariantList{}).toLongLong();
        return RosteleExportRow(ADB, id);
    });
}

void DeleteRosteleExport(TbuDBConnection *ADB, qint64 AExpId)
{
    // Refused before any statement is sent, so no rollback is needed for it.
    if (AExpId <= 0)
        throw EbvxException(QStringLiteral("Выберите выгрузку"));
    Committed(ADB, [&] {
        ADB->Select(QStringLiteral("select bvx_rostele.delete_export(:1)"), QVariantList{AExpId});
        return 0;
    });
}

TRosteleSettings ReadRosteleSettings(TbuDBConnection *ADB)
{
    TRosteleSettings s;
    // max() yields a row even if the operator is not there, and coalesce turns its null into an
    // empty text, so a missing operator and a missing prefix end in the same error below.
    s.Prefix = ADB->Select(QStringLiteral("select coalesce(max(bill_prefix), '') from operators where oper_code = :1"),
                           QVariantList{QStringLiteral("ROSTELE")})
                   .toString();
    if (s.Prefix.isEmpty())
        throw EbvxException(QStringLiteral("Не назначен префикс оператора в таблице Operators!"));
    s.Keyword = ReadParam(ADB, QStringLiteral("rostele_keyword"),
                          QStringLiteral("Не удалось считать ключевое слово для выгрузки в РосТелеком"));
    s.SendFrom = ReadParam(ADB, QStringLiteral("rostele_sent_from"),
                           QStringLiteral("Не удалось считать код компании отправителя для выгрузки в РосТелеком"));
    return s;
}

// Prefix "RT" and export 15 give "RT15.dat"; no separator is put between them.
QString RosteleFileName(const QString &APrefix, qint64 AExpId)
{
    return APrefix + QString::number(AExpId) + QLatin1String(".dat");
}

QStringList WriteExportFile(TbuDBConnection *ADB, const TRosteleExport &AExp, qint64 ABaseline,
                            const TRosteleSettings &ASettings, const QString &AFileName)
{
    const TRosteleSnapshot current = LoadRosteleSnapshot(ADB, AExp.ExpId);
    // Loaded against the current snapshot so that equal rows share their lists; the comparison in
    // BuildRosteleFile passes over such rows without looking at their fields.
    const TRosteleSnapshot baseline = LoadRosteleSnapshot(ADB, ABaseline, &current);
    // The export's id serves as the file number and its own date as the creation date, so writing
    // the same export again does not change these.
    const TRosteleFile file =
        BuildRosteleFile(current, baseline, TRosteleHeader{AExp.ExpId, ASettings.Keyword, ASettings.SendFrom, AExp.ExpDt});
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed or short
    // write leaves a file already under that name as it was.
    QSaveFile out(AFileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(file.Bytes) != file.Bytes.size() || !out.commit())
        throw EbvxException(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(AFileName, out.errorString()));
    return file.Messages;
}

// All messages are listed under the heading for errors, the notice that there is no new data among
// them. File name and messages are escaped, as they may hold signs that HTML would take for
// markup.
QString RosteleResultPage(const QString &AFileName, const QStringList &AMessages)
{
    QString html = QStringLiteral("<html><head><title>Экспорт завершен.</title></head><body>Экспорт завершен.<HR>"
                                  "Создан файл:<BR>Клиенты: <B>%1</B><BR>")
                       .arg(AFileName.toHtmlEscaped());
    if (!AMessages.isEmpty()) {
        html += QLatin1String("<HR>Ошибки: ");
        for (const QString &m : AMessages)
            html += QLatin1String("<li> ") + m.toHtmlEscaped();
    }
    return html + QLatin1String("</body></html>");
}
