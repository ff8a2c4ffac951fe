// Pointer-sized handlers: plain pointers, reference-counted texts and owned objects.
#include "base/phisical_fields.h"

#include "base/cell_text_p.h"
#include "base/natural_compare.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

#include <limits>

using namespace cells_detail;

// ================================================================ TphPointerBase

void *TphPointerBase::RawPointer(const void *PValue) { return Load<void *>(PValue); }
// Overwrites the slot without releasing what it held. A type that owns its target has to release
// the old one first, as TphPointerData::Copy does through DestroyValue.
void TphPointerBase::SetRawPointer(void *PValue, void *Value) { Store(PValue, Value); }

bool TphPointerBase::IsNull(const void *PValue) const { return RawPointer(PValue) == nullptr; }
void TphPointerBase::SetNull(void *PValue) const { SetRawPointer(PValue, nullptr); }

int TphPointerBase::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions) const
{
    const quintptr a = quintptr(RawPointer(PValue1)), b = quintptr(RawPointer(PValue2));
    // Gives 1, 0 or -1 with the addresses taken as unsigned numbers: 0x10 against 0x20 is 0 - 1 =
    // -1. Subtracting the addresses instead could wrap or overflow an int.
    return (a > b) - (a < b);
}

bool TphPointerBase::IsEqual(const void *PValue1, const void *PValue2) const
{
    return Compare(PValue1, PValue2, coCaseSensitive) == 0;
}

bool TphPointerBase::IsZero(const void *PValue) const { return IsNull(PValue); }
void *TphPointerBase::GetAsPointer(const void *PValue) const { return RawPointer(PValue); }
void TphPointerBase::SetAsPointer(void *PValue, void *Value) const { SetRawPointer(PValue, Value); }
// An address means nothing once it has left the process, so at this level both stream calls throw.
// Types whose target has a stored form replace them, as TphString does.
void TphPointerBase::LoadFromStream(void *, QIODevice &) const { throw EAbstractError(); }
void TphPointerBase::SaveToStream(const void *, QIODevice &) const { throw EAbstractError(); }

// ================================================================ TphPointer

const TphPointer &TphPointer::Instance()
{
    // Built on the first call and just once, even if several threads arrive together, because C++
    // guards the initialisation of local statics.
    static const TphPointer instance;
    return instance;
}

// Owns nothing: forgetting the address is all there is to destroy.
void TphPointer::DestroyValue(void *PValue) const { SetRawPointer(PValue, nullptr); }
void TphPointer::Copy(void *PValueDst, const void *PValueSrc) const { SetRawPointer(PValueDst, RawPointer(PValueSrc)); }

QString TphPointer::GetNotNullDisplayString(const void *PValue, const QString &) const
{
    // The address 0x1A2B shows as $00001A2B. Eight digits are a minimum: rightJustified pads but
    // does not cut, so a longer 64-bit address keeps its digits.
    return u'$' + QString::number(quintptr(RawPointer(PValue)), 16).toUpper().rightJustified(8, u'0');
}

QVariant TphPointer::GetAsVariant(const void *PValue) const { return QVariant(qulonglong(quintptr(RawPointer(PValue)))); }

QString TphPointer::GetAsString(const void *PValue) const
{
    return IsNull(PValue) ? QString() : GetNotNullDisplayString(PValue, QString());
}

// A variant that does not convert to a number gives 0 from toULongLong, so it sets the slot to
// null without an error.
void TphPointer::SetAsVariant(void *PValue, const QVariant &Value) const
{
    SetRawPointer(PValue, reinterpret_cast<void *>(quintptr(Value.toULongLong())));
}

// ================================================================ TphPointerData

void TphPointerData::SetNull(void *PValue) const { DestroyValue(PValue); }

// Settles identity and nulls first, so that CompareData gets two different, non-null holders. Null
// sorts before a value: null against a text is -1, the reverse is 1, and two nulls give 0.
int TphPointerData::Compare(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const
{
    if (PValue1 == PValue2)
        return 0;
    const void *a = RawPointer(PValue1), *b = RawPointer(PValue2);
    if (a == b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return CompareData(PValue1, PValue2, Options);
}

// Shares the holder, not its contents: both slots end up with the same address and the count rises
// by one. Slots that already share a holder return early, with the count untouched.
void TphPointerData::Copy(void *PValueDst, const void *PValueSrc) const
{
    if (PValueDst == PValueSrc)
        return;
    void *holder = RawPointer(PValueSrc);
    if (holder == RawPointer(PValueDst))
        return;
    // The new reference is taken before the old value goes. If AddRefHolder throws, the
    // destination still has its old value, and destroying that value cannot take away the last
    // reference to the new one.
    if (holder)
        AddRefHolder(holder);
    DestroyValue(PValueDst);
    SetRawPointer(PValueDst, holder);
}

// Gives the address of the holder, not of the text or object inside it, and adds no reference. It
// stays valid as long as some slot keeps the holder.
void *TphPointerData::GetAsPointer(const void *PValue) const { return RawPointer(PValue); }

// Value must be null or a holder such as GetAsPointer returns. The slot takes a reference of its
// own and leaves the caller's alone; null empties the slot.
void TphPointerData::SetAsPointer(void *PValue, void *Value) const
{
    if (Value == RawPointer(PValue))
        return;
    if (Value)
        AddRefHolder(Value);
    DestroyValue(PValue);
    SetRawPointer(PValue, Value);
}

// ================================================================ TphString

const TphString &TphString::Instance()
{
    static const TphString instance;
    return instance;
}

QString TphString::Text(const void *PValue) { return View(PValue).toString(); }

// The view points into the holder's text and must not outlive the slot's reference. Text makes an
// independent copy for callers that keep the result.
QStringView TphString::View(const void *PValue)
{
    const CellText *h = TextHolder(PValue);
    return h ? h->View() : QStringView();
}

void TphString::AddRefHolder(void *Holder) const
{
    // The tag is checked before the count is touched, so a holder of another kind ends in
    // EInvalidCast and its memory stays unchanged.
    if (!LooksLikeHolder(Holder, CellTextTag))
        throw EInvalidCast();
    static_cast<CellText *>(Holder)->Ref.ref();
}

void TphString::DestroyValue(void *PValue) const
{
    CellText *h = TextHolder(PValue);
    SetRawPointer(PValue, nullptr);
    ReleaseText(h);
}

bool TphString::IsNull(const void *PValue) const { return TextHolder(PValue) == nullptr; }
void TphString::SetNull(void *PValue) const { DestroyValue(PValue); }

// Matches the characters exactly, with no collation and no case option, so texts that Compare
// ranks as 0 may still be unequal here. A shared holder, or null on both sides, is equal without
// reading any text.
bool TphString::IsEqual(const void *PValue1, const void *PValue2) const
{
    const CellText *a = TextHolder(PValue1), *b = TextHolder(PValue2);
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return a->View() == b->View();
}

int TphString::CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const
{
    return CollateCompare(View(PValue1), View(PValue2), Options.testFlag(coCaseSensitive));
}

// Writes the character count as four little-endian bytes, then two bytes per UTF-16 unit, with no
// terminator. "Abc" takes 4 + 6 = 10 bytes; a null slot writes just the count 0.
void TphString::SaveToStream(const void *PValue, QIODevice &Stream) const
{
    const QStringView text = View(PValue);
    const qint32 count = qint32(text.size());
    const qint32 le = qToLittleEndian(count);
    bool ok = Stream.write(reinterpret_cast<const char *>(&le), 4) == 4;
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (QChar c : text) {
        const quint16 u = qToLittleEndian(quint16(c.unicode()));
        ok = ok && Stream.write(reinterpret_cast<const char *>(&u), 2) == 2;
    }
#else
    ok = ok && Stream.write(reinterpret_cast<const char *>(text.constData()), qint64(count) * 2) == qint64(count) * 2;
#endif
    if (!ok)
        throw Exception(QStringLiteral("Stream write error"));
}

// Reads the layout of SaveToStream. The slot is not touched until the last step, so a negative
// count or a short read throws with the old value still in place.
void TphString::LoadFromStream(void *PValue, QIODevice &Stream) const
{
    qint32 count;
    if (Stream.read(reinterpret_cast<char *>(&count), 4) != 4)
        throw EReadError();
    count = qFromLittleEndian(count);
    if (count < 0)
        throw EReadError();
    QString text;
    // read in slices, so that a damaged count cannot ask for a huge block up front
    constexpr qint32 Slice = 1 << 20;
    qint32 done = 0;
    // A count of 2500000 is read in passes of 1048576, 1048576 and 402848 characters. The text
    // grows just ahead of each read, so a stream that ends early costs at most one slice too much.
    while (done < count) {
        const qint32 n = qMin(Slice, count - done);
        text.resize(done + n);
        if (Stream.read(reinterpret_cast<char *>(text.data() + done), qint64(n) * 2) != qint64(n) * 2)
            throw EReadError();
        done += n;
    }
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (QChar &c : text)
        c = QChar(qFromLittleEndian(quint16(c.unicode())));
#endif
    SetAsString(PValue, text);
}

QString TphString::GetNotNullDisplayString(const void *PValue, const QString &) const { return Text(PValue); }

QVariant TphString::GetAsVariant(const void *PValue) const
{
    return IsNull(PValue) ? VarNull() : QVariant(Text(PValue));
}
QString TphString::GetAsString(const void *PValue) const { return Text(PValue); }

Currency TphString::GetAsCurrency(const void *PValue) const
{
    const QString &t = Text(PValue);
    // Null and empty text read as zero without reaching the converter. The integer, date, float
    // and boolean getters below follow the same rule with their own zero or false.
    return t.isEmpty() ? Currency() : Currency::FromRaw(StrToCurrRaw(t));
}
qint64 TphString::GetAsInt64(const void *PValue) const
{
    const QString &t = Text(PValue);
    return t.isEmpty() ? 0 : StrToInt64(t);
}
TDateTime TphString::GetAsDateTime(const void *PValue) const
{
    const QString &t = Text(PValue);
    return t.isEmpty() ? 0.0 : StrToDateTime(t);
}
double TphString::GetAsFloat(const void *PValue) const
{
    const QString &t = Text(PValue);
    return t.isEmpty() ? 0.0 : StrToFloat(t);
}
bool TphString::GetAsBool(const void *PValue) const
{
    const QString &t = Text(PValue);
    return t.isEmpty() ? false : StrToBoolFunc(t);
}
QChar TphString::GetAsChar(const void *PValue) const
{
    const QStringView t = View(PValue);
    return t.isEmpty() ? QChar() : t[0];
}

void TphString::SetAsString(void *PValue, const QString &Value) const
{
    // An empty string is stored as null, so IsNull is true afterwards. The new holder is made
    // before the old one is released: if that fails, the slot keeps its value.
    CellText *h = Value.isEmpty() ? nullptr : MakeText(Value);
    DestroyValue(PValue);
    SetRawPointer(PValue, h);
}
void TphString::SetAsCurrency(void *PValue, Currency Value) const { SetAsString(PValue, CurrToStr(Value.Value)); }
// Numbers are kept as decimal text, so 0 becomes "0" and the slot is not null afterwards.
void TphString::SetAsInteger(void *PValue, qint32 Value) const { SetAsString(PValue, QString::number(Value)); }
void TphString::SetAsInt64(void *PValue, qint64 Value) const { SetAsString(PValue, QString::number(Value)); }
void TphString::SetAsDateTime(void *PValue, TDateTime Value) const
{
    SetAsString(PValue, DefaultDateTimeText(Value, false, false));
}
void TphString::SetAsFloat(void *PValue, double Value) const { SetAsString(PValue, FloatToStr(Value)); }
void TphString::SetAsBool(void *PValue, bool Value) const { SetAsString(PValue, BoolToStrFunc(Value)); }
void TphString::SetAsChar(void *PValue, QChar Value) const { SetAsString(PValue, QString(Value)); }

// ================================================================ string variants

const TphNumericSortString &TphNumericSortString::Instance()
{
    static const TphNumericSortString instance;
    return instance;
}

int TphNumericSortString::CompareData(const void *PValue1, const void *PValue2, TPhCompareOptions Options) const
{
    return CompareNaturalText(View(PValue1), View(PValue2), Options.testFlag(coCaseSensitive));
}

const TphNumericSortWideString &TphNumericSortWideString::Instance()
{
    static const TphNumericSortWideString instance;
    return instance;
}

const TphWideString &TphWideString::Instance()
{
    static const TphWideString instance;
    return instance;
}

const TphCLOB &TphCLOB::Instance()
{
    static const TphCLOB instance;
    return instance;
}

// ================================================================ TphObject

const TphObject &TphObject::Instance()
{
    static const TphObject instance;
    return instance;
}

void TphObject::AddRefHolder(void *Holder) const
{
    if (!LooksLikeHolder(Holder, CellObjectTag))
        throw EInvalidCast();
    static_cast<CellObject *>(Holder)->Ref.ref();
}

// The pointer is borrowed. The holder stays the owner, so the caller must not delete it, and it
// goes stale once the last slot lets go of the holder.
QObject *TphObject::GetAsObject(const void *PValue) const
{
    const CellObject *h = ObjectHolder(PValue);
    return h ? h->Object.get() : nullptr;
}

// Takes ownership of Value and wraps it in a fresh holder; a null Value empties the slot. Other
// slots that shared the old holder keep the old object and do not see the replacement.
void TphObject::SetAsObject(void *PValue, std::unique_ptr<QObject> Value) const
{
    if (Value && Value.get() == GetAsObject(PValue)) {
        (void)Value.release();  // already ours: a second owner would free it twice
        return;
    }
    CellObject *h = nullptr;
    if (Value) {
        h = new CellObject;
        h->Object = std::move(Value);
    }
    DestroyValue(PValue);
    SetRawPointer(PValue, h);
}

void TphObject::DestroyValue(void *PValue) const
{
    CellObject *h = ObjectHolder(PValue);
    if (!h)
        return;
    // The slot is emptied before the release, because the destructor of the object may run code
    // that looks at this slot.
    SetRawPointer(PValue, nullptr);
    ReleaseObject(h);
}

bool TphObject::IsEqual(const void *, const void *) const { return false; }
int TphObject::CompareData(const void *, const void *, TPhCompareOptions) const { return 0; }
// Load and save both do nothing, so an object takes no bytes and the values after it in a stream
// stay in step.
void TphObject::LoadFromStream(void *, QIODevice &) const {}
void TphObject::SaveToStream(const void *, QIODevice &) const {}
QString TphObject::GetNotNullDisplayString(const void *, const QString &) const { return QStringLiteral("object"); }

QVariant TphObject::GetAsVariant(const void *) const { return VarNull(); }
QString TphObject::GetAsString(const void *) const { return QString(); }
Currency TphObject::GetAsCurrency(const void *) const { return Currency(); }
// The number is the holder's address, not the object's, and carries no reference. It may be handed
// to SetAsInt64 while some slot still keeps that holder.
qint64 TphObject::GetAsInt64(const void *PValue) const { return qint64(quintptr(RawPointer(PValue))); }
TDateTime TphObject::GetAsDateTime(const void *) const { return 0.0; }
double TphObject::GetAsFloat(const void *) const { return 0.0; }
bool TphObject::GetAsBool(const void *) const { return false; }
QChar TphObject::GetAsChar(const void *) const { return QChar(); }

void TphObject::SetAsVariant(void *, const QVariant &) const {}
void TphObject::SetAsString(void *, const QString &) const {}
void TphObject::SetAsCurrency(void *, Currency) const {}
void TphObject::SetAsInt64(void *PValue, qint64 Value) const
{
    // The number has to be 0 or the address of a live holder: 0 empties the slot, a holder gains
    // one reference.
    SetAsPointer(PValue, reinterpret_cast<void *>(quintptr(Value)));
}
void TphObject::SetAsDateTime(void *, TDateTime) const {}
void TphObject::SetAsFloat(void *, double) const {}
void TphObject::SetAsBool(void *, bool) const {}
void TphObject::SetAsChar(void *, QChar) const {}

// ================================================================ TphBLOB

const TphBLOB &TphBLOB::Instance()
{
    static const TphBLOB instance;
    return instance;
}

// An empty slot gives null. The cast can fail because SetAsObject accepts any QObject, not just a
// stream.
QIODevice *TphBLOB::GetAsStream(const void *PValue) const
{
    QObject *o = GetAsObject(PValue);
    if (!o)
        return nullptr;
    QIODevice *device = qobject_cast<QIODevice *>(o);
    if (!device)
        throw EInvalidCast();
    return device;
}

void TphBLOB::SetAsStream(void *PValue, std::unique_ptr<QIODevice> Value) const
{
    SetAsObject(PValue, std::unique_ptr<QObject>(Value.release()));
}

void TphBLOB::RecreateStream(void *PValue) const
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    SetAsStream(PValue, std::move(buffer));
}

void TphBLOB::Copy(void *PValueDst, const void *PValueSrc) const
{
    if (PValueDst == PValueSrc)
        return;
    // bytes in memory are copied (cheaply: the byte array is shared until one side writes);
    // other streams (an open file) are shared by reference count
    auto *source = qobject_cast<QBuffer *>(GetAsObject(PValueSrc));
    // An empty source comes here too, since the cast of null is null; the shared copy then empties
    // the destination.
    if (!source) {
        TphPointerData::Copy(PValueDst, PValueSrc);
        return;
    }
    auto copy = std::make_unique<QBuffer>();
    copy->setData(source->data());
    if (source->isOpen()) {
        // Truncate is masked out because opening a QBuffer with it would clear the bytes just set.
        // The position is restored after opening, as open sets its own, at the end in Append mode.
        // A closed source gives a closed copy.
        copy->open(source->openMode() & ~QIODevice::Truncate);
        copy->seek(source->pos());
    }
    SetAsStream(PValueDst, std::move(copy));
}

const TphBFile &TphBFile::Instance()
{
    static const TphBFile instance;
    return instance;
}
