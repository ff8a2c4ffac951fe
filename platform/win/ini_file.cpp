#include "win/ini_file.h"

#include "win/locked_file.h"
#include "win/value_text.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <functional>

namespace {

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Parsed
{
    LineKind kind = LineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // key value, trimmed, quotes removed
};

Parsed parseLine(const QString &line)
{
    Parsed p;
    const QString t = line.trimmed();
    if (t.isEmpty()) {
        p.kind = LineKind::Blank;
    } else if (t.startsWith(QLatin1Char(';'))) {
        p.kind = LineKind::Comment;
    } else if (t.startsWith(QLatin1Char('['))) {
        p.kind = LineKind::Section;
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    } else {
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return p; // Other: no key
        p.kind = LineKind::Key;
        p.name = t.left(eq).trimmed();
        QString v = t.mid(eq + 1).trimmed();
        if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
            && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        p.value = v;
    }
    return p;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

struct TIniFile::Text
{
    enum class Encoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };
    QStringList lines;
    QString eol = QStringLiteral("\n");
    Encoding encoding = Encoding::Utf8;

    static Text decode(const QByteArray &bytes)
    {
        Text t;
        QString s;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            t.encoding = Encoding::Utf8Bom;
            s = QString::fromUtf8(bytes.mid(3));
        } else if (bytes.startsWith("\xFF\xFE")) {
            t.encoding = Encoding::Utf16LE;
            s = QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
        } else if (bytes.startsWith("\xFE\xFF")) {
            t.encoding = Encoding::Utf16BE;
            s = QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
        } else {
            s = QString::fromUtf8(bytes);
        }
        if (s.contains(QLatin1String("\r\n")))
            t.eol = QStringLiteral("\r\n");
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.lines = s.split(QLatin1Char('\n'));
        if (!t.lines.isEmpty() && t.lines.back().isEmpty())
            t.lines.removeLast(); // the file's last line break
        return t;
    }

    QByteArray encode() const
    {
        QString s = lines.join(eol);
        if (!lines.isEmpty())
            s += eol;
        switch (encoding) {
        case Encoding::Utf8Bom:
            return QByteArray("\xEF\xBB\xBF") + s.toUtf8();
        case Encoding::Utf16LE:
            return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE)(s));
        case Encoding::Utf16BE:
            return QByteArray("\xFE\xFF") + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(s));
        case Encoding::Utf8:
            break;
        }
        return s.toUtf8();
    }

    // Header line of the first section of that name, or -1.
    int findSection(const QString &section) const
    {
        for (int i = 0; i < lines.size(); ++i) {
            const Parsed p = parseLine(lines[i]);
            if (p.kind == LineKind::Section && sameName(p.name, section))
                return i;
        }
        return -1;
    }

    // Lines of the body after the header at `header`: [header + 1, end).
    int sectionEnd(int header) const
    {
        int i = header + 1;
        while (i < lines.size() && parseLine(lines[i]).kind != LineKind::Section)
            ++i;
        return i;
    }

    int findKey(const QString &section, const QString &ident, Parsed *found = nullptr) const
    {
        const int header = findSection(section);
        if (header < 0)
            return -1;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            const Parsed p = parseLine(lines[i]);
            if (p.kind == LineKind::Key && sameName(p.name, ident)) {
                if (found)
                    *found = p;
                return i;
            }
        }
        return -1;
    }
};

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {}

TIniFile::Text TIniFile::load() const
{
    QFile f(m_fileName);
    if (m_fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return Text();
    return Text::decode(f.readAll());
}

void TIniFile::update(const std::function<bool(Text &)> &change)
{
    QString error;
    const bool ok = bvxwin::UpdateFileLocked(
        m_fileName,
        [&](QByteArray &content, bool) {
            Text t = Text::decode(content);
            if (!change(t))
                return false;
            content = t.encode();
            return true;
        },
        &error);
    if (!ok)
        throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(m_fileName, error));
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    Parsed p;
    return load().findKey(section, ident, &p) < 0 ? def : p.value;
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    int v = def;
    return bvxwin::TextToInteger(ReadString(section, ident, QString()), v) ? v : def;
}

double TIniFile::ReadFloat(const QString &section, const QString &ident, double def) const
{
    double v = def;
    return bvxwin::TextToFloat(ReadString(section, ident, QString()), v) ? v : def;
}

QDateTime TIniFile::ReadDateTime(const QString &section, const QString &ident, const QDateTime &def) const
{
    const QString text = ReadString(section, ident, QString());
    QDateTime v;
    return !text.isEmpty() && bvxwin::TextToDateTime(text, v) ? v : def;
}

QByteArray TIniFile::ReadBinary(const QString &section, const QString &ident) const
{
    const QString text = ReadString(section, ident, QString());
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        bool ok = false;
        const uint b = text.mid(i, 2).toUInt(&ok, 16);
        if (!ok || text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))
            break;
        out.append(char(b));
    }
    return out;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return load().findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return load().findKey(section, ident) >= 0;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> out;
    const Text t = load();
    const int header = t.findSection(section);
    if (header < 0)
        return out;
    const int end = t.sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Parsed p = parseLine(t.lines[i]);
        if (p.kind != LineKind::Key)
            continue;
        const bool seen = std::any_of(out.cbegin(), out.cend(), [&](const auto &kv) { return sameName(kv.first, p.name); });
        if (!seen)
            out.append({p.name, p.value});
    }
    return out;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    for (const auto &kv : ReadSectionValues(section))
        names << kv.first;
    return names;
}

void TIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    QString v = value;
    v.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    update([&](Text &t) {
        Parsed p;
        const int at = t.findKey(section, ident, &p);
        if (at >= 0) {
            const QString line = p.name + QLatin1Char('=') + v;
            if (t.lines[at] == line)
                return false;
            t.lines[at] = line;
            return true;
        }
        const QString line = ident + QLatin1Char('=') + v;
        const int header = t.findSection(section);
        if (header < 0) {
            if (!t.lines.isEmpty() && !t.lines.back().trimmed().isEmpty())
                t.lines << QString();
            t.lines << QLatin1Char('[') + section + QLatin1Char(']') << line;
            return true;
        }
        // After the last key or comment of the section, before the blank lines that part it from the next.
        int pos = t.sectionEnd(header);
        while (pos > header + 1 && t.lines[pos - 1].trimmed().isEmpty())
            --pos;
        t.lines.insert(pos, line);
        return true;
    });
}

void TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    WriteString(section, ident, bvxwin::FloatToText(value));
}

void TIniFile::WriteDateTime(const QString &section, const QString &ident, const QDateTime &value)
{
    WriteString(section, ident, bvxwin::DateTimeToText(value));
}

void TIniFile::WriteBinary(const QString &section, const QString &ident, const QByteArray &value)
{
    WriteString(section, ident, QString::fromLatin1(value.toHex().toUpper()));
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    // Nothing to do needs no lock, nor a writable folder.
    if (!ValueExists(section, ident))
        return;
    update([&](Text &t) {
        const int header = t.findSection(section);
        if (header < 0)
            return false;
        bool changed = false;
        // Every line of the key in the section, so that no later duplicate comes to light.
        for (int i = t.sectionEnd(header) - 1; i > header; --i) {
            const Parsed p = parseLine(t.lines[i]);
            if (p.kind == LineKind::Key && sameName(p.name, ident)) {
                t.lines.removeAt(i);
                changed = true;
            }
        }
        return changed;
    });
}

void TIniFile::EraseSection(const QString &section)
{
    if (!SectionExists(section))
        return;
    update([&](Text &t) {
        bool changed = false;
        for (int header = t.findSection(section); header >= 0; header = t.findSection(section)) {
            const int end = t.sectionEnd(header);
            t.lines.erase(t.lines.begin() + header, t.lines.begin() + end);
            changed = true;
        }
        return changed;
    });
}
