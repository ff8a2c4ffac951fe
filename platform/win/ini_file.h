#pragma once
// An ini file read and written with the rules of the Windows profile functions:
// - section and key names are compared ignoring letter case;
// - lines whose first non-blank character is ";" are comments, and there are no others
//   ("a=1 ; x" has the value "1 ; x"); lines without "=" inside a section are not keys;
// - the first section of a name, and the first key of a name in it, win; later ones are unseen;
// - names and values are trimmed of blanks, and a value enclosed in a matching pair of double or
//   single quotes loses them; nothing is escaped.
// The file is read again for every call, so writes of other programs show at once. Writes keep
// every other line as it was, run under a lock file and replace the file in one step. Text is
// UTF-8 (a byte-order mark is kept), or UTF-16 when the file starts with its byte-order mark.

#include "ground/exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class EIniFileException : public Exception
{
public:
    using Exception::Exception;
};

class TIniFile
{
public:
    explicit TIniFile(QString fileName);

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &def) const;
    // The default when the key is missing or its text does not convert.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    double ReadFloat(const QString &section, const QString &ident, double def) const;
    QDateTime ReadDateTime(const QString &section, const QString &ident, const QDateTime &def) const;
    // Hexadecimal text, two digits a byte; decoding stops at the first pair that is not one.
    QByteArray ReadBinary(const QString &section, const QString &ident) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString &section) const;
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;

    // Writes raise EIniFileException when the file cannot be saved. A line break in a value
    // would start a new line of the file, so it is written as a blank.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteFloat(const QString &section, const QString &ident, double value);
    void WriteDateTime(const QString &section, const QString &ident, const QDateTime &value);
    void WriteBinary(const QString &section, const QString &ident, const QByteArray &value);
    void DeleteKey(const QString &section, const QString &ident);
    // Removes every section of that name with all its lines.
    void EraseSection(const QString &section);

private:
    struct Text;
    Text load() const;
    void update(const std::function<bool(Text &)> &change);

    QString m_fileName;
};
