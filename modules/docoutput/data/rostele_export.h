#pragma once
// The national operator's differential subscriber file and its export register. An export keeps a
// snapshot of the subscribers and phones under its number; its file is the difference between
// that snapshot and the one of the export before it, as windows-1251 XML stamped with an MD5 of
// its change sections. Rows are read ordered by their keys, so the same snapshots always give the
// same bytes and the same check sum.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;
class QIODevice;

// An exported field: its place in the file (Group empty for a plain element) and its column.
struct TRosteleField
{
    enum TKind { Text, Integer, Date };
    QString Group, Leaf, Column;
    TKind Kind = Text;
};
// The exported fields in the order they are written.
const QList<TRosteleField> &RosteleSubscriberFields();
const QList<TRosteleField> &RostelePhoneFields();

// Values are the fields' texts in field order: integers in decimal, dates "dd.mm.yyyy", null "".
struct TRosteleSubscriber
{
    qint64 Id = 0;
    QStringList Values;
};
struct TRostelePhone
{
    qint64 WireId = 0, ClientId = 0;
    QString Number;
    QStringList Values;
};
// Subscribers ordered by Id, phones by WireId.
struct TRosteleSnapshot
{
    QList<TRosteleSubscriber> Subscribers;
    QList<TRostelePhone> Phones;
};

struct TRosteleHeader
{
    qint64 FileNumber = 0;
    QString Keyword, SendFrom;
    QDateTime CreationDt;
};

struct TRosteleFile
{
    QByteArray Bytes;
    QString CheckSum;
    QStringList Messages;
};

// The file of Current against Baseline (an empty baseline puts everything into "insert").
TRosteleFile BuildRosteleFile(const TRosteleSnapshot &ACurrent, const TRosteleSnapshot &ABaseline,
                              const TRosteleHeader &AHeader);
// MD5 of the whole contents of a device, 32 lower-case hexadecimal digits.
QString StreamMD5Hex(QIODevice &ADevice);

// ---- Database ------------------------------------------------------------------------------------

struct TRosteleExport
{
    qint64 ExpId = 0;
    QDateTime ExpDt;
    // "N: dd.mm.yyyy hh:nn:ss"
    QString Display() const;
};

// The snapshot of an export; a number without rows gives an empty one. With AShareWith (the
// other snapshot of a comparison) a value equal to that one's of the same subscriber or phone is
// the same string.
TRosteleSnapshot LoadRosteleSnapshot(TbuDBConnection *ADB, qint64 AExpId, const TRosteleSnapshot *AShareWith = nullptr);
// The register, newest first.
QList<TRosteleExport> RosteleExports(TbuDBConnection *ADB);
TRosteleExport RosteleExportRow(TbuDBConnection *ADB, qint64 AExpId);
// The highest export number below AExpId, -1 when there is none.
qint64 RosteleBaseline(TbuDBConnection *ADB, qint64 AExpId);
// Records a new export under the counter's number with its snapshots, committed; on failure
// nothing of it stays and the session's transaction is rolled back.
TRosteleExport NewRosteleExport(TbuDBConnection *ADB);
// Deletes an export with its snapshots in one commit; the newest one gives its number back.
void DeleteRosteleExport(TbuDBConnection *ADB, qint64 AExpId);

// What a run needs before the file is chosen: the operator's prefix, keyword and sender, each
// failing with the dialog's message.
struct TRosteleSettings
{
    QString Prefix, Keyword, SendFrom;
};
TRosteleSettings ReadRosteleSettings(TbuDBConnection *ADB);
// "<prefix><N>.dat"
QString RosteleFileName(const QString &APrefix, qint64 AExpId);

// Writes the file of export AExp against baseline ABaseline to AFileName (replaced only once the
// new file is complete); returns the messages of the run.
QStringList WriteExportFile(TbuDBConnection *ADB, const TRosteleExport &AExp, qint64 ABaseline,
                            const TRosteleSettings &ASettings, const QString &AFileName);
// The result page of a run, every outside text escaped.
QString RosteleResultPage(const QString &AFileName, const QStringList &AMessages);
