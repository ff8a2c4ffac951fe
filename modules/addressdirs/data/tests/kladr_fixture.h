/*
 * Builds whole DBF images in memory and puts them on disk. WriteFiles pairs each of its three row
 * lists with a column layout from Fields, has Dbf encode them, and hands the bytes to Write.
 * Values are matched to columns by position alone, so the string lists of a test have to follow
 * the order given in Fields.
 */
#pragma once
// Tiny classifier files for the tests: dBASE III tables of character fields in a chosen code page,
// written in the published field order of KLADR.DBF, STREET.DBF and DOMA.DBF.
#include "ground/codepage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace kladrtest {

struct TField
{
    const char *Name;
    int Size;
};

// Levels 0 and 1 pick the first two layouts, any other value the house layout. Only that one has
// KORP, in second place, which moves SOCR and CODE one column to the right.
inline const QList<TField> &Fields(int ALvl)
{
    static const QList<TField> kladr{{"NAME", 40}, {"SOCR", 10}, {"CODE", 13}, {"INDEX", 6},
                                     {"GNINMB", 4}, {"UNO", 4},   {"OCATD", 11}, {"STATUS", 1}};
    static const QList<TField> street{{"NAME", 40}, {"SOCR", 10}, {"CODE", 17}, {"INDEX", 6},
                                      {"GNINMB", 4}, {"UNO", 4},   {"OCATD", 11}};
    static const QList<TField> doma{{"NAME", 40}, {"KORP", 10}, {"SOCR", 10}, {"CODE", 19},
                                    {"INDEX", 6}, {"GNINMB", 4}, {"UNO", 4},  {"OCATD", 11}};
    return ALvl == 0 ? kladr : ALvl == 1 ? street : doma;
}

inline QByteArray Dbf(const QList<TField> &AFields, const QList<QStringList> &ARows, TCodePage ACodePage,
                      const QList<int> &ADeleted = {})
{
    // The fixed header, 32 bytes per field and the closing '\r'. Eight fields give 32 + 256 + 1 =
    // 289, stored low byte first as 33 and 1.
    const int headerLen = 32 + 32 * int(AFields.size()) + 1;
    // Starts at 1 for the deletion mark before the fields; the level 0 layout comes to 1 + 89 = 90
    // bytes.
    int recordLen = 1;
    for (const TField &f : AFields)
        recordLen += f.Size;
    QByteArray out(32, '\0');
    out[0] = 3;
    out[1] = char(126);
    out[2] = 12;
    out[3] = 1;
    const quint32 n = quint32(ARows.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char((n >> (8 * i)) & 0xFF);
    out[8] = char(headerLen & 0xFF);
    out[9] = char(headerLen >> 8);
    out[10] = char(recordLen & 0xFF);
    out[11] = char(recordLen >> 8);
    for (const TField &f : AFields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.Name);
        for (int i = 0; i < name.size(); ++i)
            d[i] = name[i];
        d[11] = 'C';
        d[16] = char(f.Size);
        out += d;
    }
    out += '\r';
    for (int r = 0; r < ARows.size(); ++r) {
        // ADeleted holds row numbers counted from 0. A deleted row keeps its place and still
        // counts in the header's total.
        out += ADeleted.contains(r) ? '*' : ' ';
        for (int i = 0; i < AFields.size(); ++i) {
            // A row shorter than the field list gets blanks for the rest. The text is cut after
            // encoding, since Size counts bytes, and padded so that each record fills exactly
            // recordLen.
            QByteArray v = ToCodePage(i < ARows[r].size() ? ARows[r][i] : QString(), ACodePage).left(AFields[i].Size);
            out += v + QByteArray(AFields[i].Size - v.size(), ' ');
        }
    }
    out += '\x1a';
    return out;
}

inline void Write(const QString &APath, const QByteArray &ABytes)
{
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + APath.toStdString());
    f.write(ABytes);
}

// The three files of a folder; the names as given (the import finds them whatever their case).
inline void WriteFiles(const QString &AFolder, const QList<QStringList> &AKladr, const QList<QStringList> &AStreets,
                       const QList<QStringList> &AHouses, TCodePage ACodePage = TCodePage::Cp866,
                       const QStringList &ANames = {"KLADR.DBF", "STREET.DBF", "DOMA.DBF"})
{
    QDir().mkpath(AFolder);
    Write(QDir(AFolder).filePath(ANames[0]), Dbf(Fields(0), AKladr, ACodePage));
    Write(QDir(AFolder).filePath(ANames[1]), Dbf(Fields(1), AStreets, ACodePage));
    Write(QDir(AFolder).filePath(ANames[2]), Dbf(Fields(2), AHouses, ACodePage));
}

} // namespace kladrtest
