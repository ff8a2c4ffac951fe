#pragma once
// Search templates of the statistics pages: a page's parameters as name=value lines, kept under a
// name per page. The text goes to the database as UTF-16LE; the save is one routine call, so a
// template is written whole or not at all. A template is always found again by its id: nothing
// keeps a loaded record for later.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TbuDBConnection;

struct TSearchTemplate
{
    qint64 Id = 0;
    QString FrameId, Name, Remark, Owner;
    QDateTime Changed;
};

class TSearchTemplates
{
public:
    TSearchTemplates() = delete;

    // The templates of a page, newest change first.
    static QList<TSearchTemplate> List(TbuDBConnection *ADB, const QString &AFrameId);
    // The parameters of a template by id (empty when it is gone).
    static QString Params(TbuDBConnection *ADB, qint64 ATemplateId);
    // Saves (or overwrites by name) in one unit of work; the template's id.
    static qint64 Save(TbuDBConnection *ADB, const QString &AFrameId, const QString &AName, const QString &ARemark,
                       const QString &AParams);
    static void Delete(TbuDBConnection *ADB, qint64 ATemplateId);

    // The next free default name of the page: "Шаблон N".
    static QString DefaultName(const QList<TSearchTemplate> &AExisting);

    // name=value lines: a value may hold "=" (only the first one splits); Value gives the first
    // line of the name (names compare without case), empty when there is none.
    static QString Value(const QString &AParams, const QString &AName);
    static QString Line(const QString &AName, const QString &AValue);

    // UTF-16LE as stored; an odd last byte is ignored.
    static QByteArray ToStored(const QString &AText);
    static QString FromStored(const QByteArray &AData);
};
