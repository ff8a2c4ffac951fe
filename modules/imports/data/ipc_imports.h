#pragma once
// Internet-code files as the screens work with them: a file's lines imported in one piece of work
// (an unprocessed file of the same name takes them in place of its old ones), the file's parent
// node, the processing into codes below it and its undoing, the line marks, and the lists of
// files and lines. Every value travels as a bind; every call that writes commits or rolls back.

#include "imports/data/import_files.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

class TbuDBConnection;

class TIpcImports
{
public:
    TIpcImports() = delete;

    // The fields a file may fill; "codes" is required.
    static QList<TImportTargetField> LineFields();
    static QStringList RequiredFields() { return {QStringLiteral("codes")}; }

    struct TImportOutcome
    {
        qint64 FileId = 0;
        bool Replaced = false;
        int Count = 0;
    };
    // The records keyed by LineFields names (plus file_line_no); AFileName may carry its folder.
    static TImportOutcome ImportFile(TbuDBConnection *ADB, const QString &AFileName, const QList<QVariantMap> &ALines);
    static void SetParent(TbuDBConnection *ADB, qint64 AFileId, qint64 APhoneCodeId);
    static void Process(TbuDBConnection *ADB, qint64 AFileId);

    enum class TFileAction { CancelProcess, ClearLinks, ClearLinksAndDelete };
    // Each file in turn, all in one piece of work.
    static void FileAction(TbuDBConnection *ADB, TFileAction AAction, const QList<qint64> &AFileIds);
    static void MarkLines(TbuDBConnection *ADB, bool ASkip, const QList<qint64> &ALineIds);
    // Whether a line in this state may be marked to skip (or, with false, unmarked).
    static bool MayMark(QChar AState, bool ASkip);
    // The text of a line's state when it has no message.
    static QString LineStateText(QChar AState);
    // Only a file not yet processed, or processed with errors, takes a new parent node.
    static bool IsCardReadOnly(QChar AState) { return AState != u' ' && AState != u'E'; }

    struct TPathNode
    {
        int Level = 0;
        qint64 Id = 0;
        QString Name, Code;
    };
    // The node and its ancestors, topmost first.
    static QList<TPathNode> ParentPath(TbuDBConnection *ADB, qint64 APhoneCodeId);
    // The lines of the card's list: an indent of three blanks a level, "• name" and " [code]".
    static QStringList PathLines(const QList<TPathNode> &APath);

    struct TFile
    {
        qint64 Id = 0;
        QChar State = u' ';
        QDateTime CreateDt, ProcessDt;
        QString FileName, ParentName, ProcessMsg;
        qint64 ParentId = 0;
        int Cnt = 0, ErrCnt = 0, SkpCnt = 0, DelCnt = 0;
        bool Actual = false;
    };
    // The files created in [AFrom, ATo] (an invalid bound is open).
    static QList<TFile> Files(TbuDBConnection *ADB, const QDate &AFrom = {}, const QDate &ATo = {});
    static TFile File(TbuDBConnection *ADB, qint64 AFileId);

    struct TLine
    {
        qint64 Id = 0;
        QChar State = u' ';
        QString AreaName, Codes, ProcessMsg;
        QDateTime BeginDt, EndDt;
        int DelCnt = 0;
    };
    // With AHideProcessed only the lines that still wait for processing.
    static QList<TLine> Lines(TbuDBConnection *ADB, qint64 AFileId, bool AHideProcessed = false);
};
