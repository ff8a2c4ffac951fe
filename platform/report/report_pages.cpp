// The pages a run prepares: their texts, their file form (fp3 of the suite) and the progress
// texts of a run; and the engine's data set held in memory.
#include "report/report_engine.h"

#include "ground/exceptions.h"

#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

// An unknown field, a row out of range and a row shorter than the field list all give an invalid
// QVariant instead of an error.
QVariant TrMemoryDataSet::Value(int Row, const QString &Field) const
{
    const qsizetype c = m_fields.indexOf(Field);
    if (c < 0 || Row < 0 || Row >= m_rows.size())
        return QVariant();
    return m_rows.at(Row).value(c);
}

// Gives the texts in reading order, top to bottom and then left to right, whatever order the
// objects were added in. It sorts pointers, so no object is copied.
QStringList TrPreparedPage::Texts() const
{
    QList<const TrPreparedObject *> texts;
    for (const TrPreparedObject &o : Objects)
        if (o.Kind == TrObjectKind::Text)
            texts.append(&o);
    std::stable_sort(texts.begin(), texts.end(), [](const TrPreparedObject *a, const TrPreparedObject *b) {
        // Tops no more than 0.5 apart count as one line: texts at 10.0 and 10.3 are ordered by x,
        // while at 10.0 and 10.6 the upper one comes first.
        if (std::abs(a->Rect.y() - b->Rect.y()) > 0.5)
            return a->Rect.y() < b->Rect.y();
        return a->Rect.x() < b->Rect.x();
    });
    QStringList out;
    for (const TrPreparedObject *o : texts)
        out << o->Text;
    return out;
}

namespace {

// Serves both the temporary file and saved reports. Order and types must match the reading
// operator field by field; the enum and the count go out as qint32 to fix their width.
QDataStream &operator<<(QDataStream &S, const TrPreparedPage &P)
{
    S << P.Width << P.Height << qint32(P.Objects.size());
    for (const TrPreparedObject &o : P.Objects)
        S << qint32(o.Kind) << o.Name << o.Rect << o.Text << o.FontFamily << o.FontSize << o.Bold << qint32(o.Align) << o.Frame
          << o.LineWidth << o.Picture;
    return S;
}

// No page of a stored file is larger than this, nor does any of its objects reach further, in mm:
// beyond it the file is damaged, and its sizes would overflow what paints them.
constexpr double kMaxMeasure = 100000;

// NaN fails both comparisons and so is refused along with values that are too large.
bool Measure(double V) { return V >= -kMaxMeasure && V <= kMaxMeasure; }

QDataStream &operator>>(QDataStream &S, TrPreparedPage &P)
{
    qint32 n = 0;
    S >> P.Width >> P.Height >> n;
    P.Objects.clear();
    // A count read from a stored file is not trusted for the allocation.
    if (n < 0) {
        S.setStatus(QDataStream::ReadCorruptData);
        return S;
    }
    // Reserves room for at most 4096 objects; a larger count grows the list only as objects are
    // really read.
    P.Objects.reserve(std::min(n, qint32(4096)));
    // The stream's status ends the loop, so a false count of a million stops at the end of the
    // data.
    for (qint32 i = 0; i < n && S.status() == QDataStream::Ok; ++i) {
        TrPreparedObject o;
        qint32 kind = 0, align = 0;
        S >> kind >> o.Name >> o.Rect >> o.Text >> o.FontFamily >> o.FontSize >> o.Bold >> align >> o.Frame >> o.LineWidth >> o.Picture;
        o.Kind = TrObjectKind(kind);
        o.Align = align;
        // The size tests are written as "not within range" so that NaN is refused too. A bad
        // object only marks the stream as corrupt; callers must check the status before they use
        // the page.
        if (kind < int(TrObjectKind::Text) || kind > int(TrObjectKind::Barcode) || !Measure(o.Rect.x()) || !Measure(o.Rect.y())
            || !Measure(o.Rect.width()) || !Measure(o.Rect.height()) || !(o.FontSize >= 0 && o.FontSize <= 1000)
            || !(o.LineWidth >= 0 && o.LineWidth <= 1000))
            S.setStatus(QDataStream::ReadCorruptData);
        P.Objects.append(std::move(o));
    }
    if (!(P.Width > 0 && P.Width <= kMaxMeasure && P.Height > 0 && P.Height <= kMaxMeasure))
        S.setStatus(QDataStream::ReadCorruptData);
    return S;
}

} // namespace

// The first pages lie in memory and the rest in the temporary file. A spilled page is returned
// from a single cached copy, so asking for another spilled page overwrites what the earlier
// reference shows.
const TrPreparedPage &TrPreparedPages::Page(int Index) const
{
    if (Index < m_pages.size())
        return m_pages.at(Index);
    // Spilled pages are numbered after those in memory: with 10 in memory, index 12 is k = 2, the
    // third offset.
    const int k = Index - int(m_pages.size());
    if (k < 0 || k >= m_offsets.size())
        throw EListError(QStringLiteral("Страница %1 вне отчёта").arg(Index + 1));
    if (m_cachedIndex != Index) {
        m_spill->seek(m_offsets.at(k));
        QDataStream in(m_spill.get());
        in >> m_cached;
        if (in.status() != QDataStream::Ok)
            throw EbvxException(QStringLiteral("Страница %1 не читается из временного файла").arg(Index + 1));
        m_cachedIndex = Index;
    }
    return m_cached;
}

void TrPreparedPages::Append(TrPreparedPage APage)
{
    // Once a page has been spilled, later ones must follow it into the file, because Page counts
    // spilled pages after those in memory.
    if (m_pages.size() < MemoryPages && m_offsets.isEmpty()) {
        m_pages.append(std::move(APage));
        return;
    }
    if (!m_spill) {
        // QTemporaryFile replaces the XXXXXX with a unique part and removes the file when it is
        // destroyed.
        m_spill = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/bvx-pages-XXXXXX"));
        if (!m_spill->open())
            throw EbvxException(QStringLiteral("Не удалось создать временный файл страниц отчёта"));
    }
    // Reading in Page moves the file position, so writing has to return to the end first.
    const qint64 at = m_spill->size();
    m_spill->seek(at);
    QDataStream out(m_spill.get());
    out << APage;
    if (out.status() != QDataStream::Ok)
        throw EbvxException(QStringLiteral("Не удалось записать страницу отчёта во временный файл"));
    // Recorded only after the write succeeded, so a failed page is not counted.
    m_offsets.append(at);
}

// Keeps the first ACount pages. With 10 in memory and 5 spilled, 12 keeps two offsets, while 4
// shortens the memory list and drops every offset. The file itself does not shrink.
void TrPreparedPages::Truncate(int ACount)
{
    ACount = std::max(ACount, 0);
    m_outline.erase(std::remove_if(m_outline.begin(), m_outline.end(), [ACount](const TrOutlineItem &I) { return I.Page >= ACount; }),
                    m_outline.end());
    if (ACount < m_pages.size()) {
        m_pages.resize(ACount);
        m_offsets.clear();
    } else if (ACount - m_pages.size() < m_offsets.size()) {
        m_offsets.resize(ACount - m_pages.size());
    }
    // A page appended later may take the index of a dropped one, and the cache would then return
    // the old page.
    m_cachedIndex = -1;
}

void TrPreparedPages::Clear()
{
    m_outline.clear();
    m_pages.clear();
    m_offsets.clear();
    m_spill.reset();
    m_cachedIndex = -1;
}

namespace {
// The length 7 leaves out the terminating zero; LoadFromStream reads exactly this many bytes.
const QByteArray kPreparedMagic("BVXFP3\n", 7);
constexpr qint32 kPreparedVersion = 1;
} // namespace

void TrPreparedPages::SaveToStream(QIODevice &ADevice) const
{
    // Written raw, because QDataStream would put a length before the byte array.
    if (ADevice.write(kPreparedMagic) != kPreparedMagic.size())
        throw EbvxException(QStringLiteral("Не удалось записать подготовленный отчёт: %1").arg(ADevice.errorString()));
    QDataStream out(&ADevice);
    // Pins the encoding of Qt's own types, so a file reads the same under a newer Qt.
    // LoadFromStream has to set the same version.
    out.setVersion(QDataStream::Qt_6_0);
    out << kPreparedVersion << qint32(Count());
    for (int i = 0; i < Count(); ++i)
        out << Page(i);
    if (out.status() != QDataStream::Ok)
        throw EbvxException(QStringLiteral("Не удалось записать подготовленный отчёт: %1").arg(ADevice.errorString()));
}

void TrPreparedPages::LoadFromStream(QIODevice &ADevice)
{
    // The old pages go before the new data is checked, so a refused file leaves the report empty.
    Clear();
    const auto bad = [] { return EbvxException(QStringLiteral("Файл не является подготовленным отчётом")); };
    if (ADevice.read(kPreparedMagic.size()) != kPreparedMagic)
        throw bad();
    QDataStream in(&ADevice);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 version = 0, count = 0;
    in >> version >> count;
    if (in.status() != QDataStream::Ok || version != kPreparedVersion || count < 0)
        throw bad();
    for (qint32 i = 0; i < count; ++i) {
        TrPreparedPage page;
        in >> page;
        if (in.status() != QDataStream::Ok) {
            // Drops the pages read so far; a damaged file does not leave half a report.
            Clear();
            throw bad();
        }
        Append(std::move(page));
    }
}

// Returns the zero-based index of the first page from From on with a matching text object,
// ignoring case, or -1. A negative From starts at the first page.
int TrPreparedPages::Find(const QString &Text, int From) const
{
    for (int i = std::max(From, 0); i < Count(); ++i)
        for (const TrPreparedObject &o : Page(i).Objects)
            if (o.Kind == TrObjectKind::Text && o.Text.contains(Text, Qt::CaseInsensitive))
                return i;
    return -1;
}

QString ProgressText(TrProgressType Type, int Page)
{
    switch (Type) {
    case TrProgressType::Running:
        return QStringLiteral("Формируется страница %1").arg(Page);
    case TrProgressType::Numbering:
        return QStringLiteral("Нумеруется страница %1").arg(Page);
    case TrProgressType::Exporting:
        return QStringLiteral("Экспортируется страница %1").arg(Page);
    case TrProgressType::Printing:
        return QStringLiteral("Печатается страница %1").arg(Page);
    }
    // Reached only by a value outside the listed types; it gives an empty text.
    return QString();
}
