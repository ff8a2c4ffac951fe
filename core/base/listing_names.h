#pragma once
// Folder and file names of call listings, built from masks with placeholders in braces:
// {CC} client code, {GN} service group name, {DD} {DM} {DY} (also {D1x}) the period's start,
// {D2D} {D2M} {D2Y} its end, {T} the listing type. Letters may be of either case. Every value
// is made fit for one file name ("~" for characters a name cannot hold, a name of dots alone
// becomes "~"), so that no value can add or climb a folder level.

#include <QDate>
#include <QString>

struct TListingNameArgs
{
    QString ClientCode;   // empty when the client is unknown
    QString GroupName;
    QDate D1;
    QDate D2;
    QString ListingType;
};

// The mask expanded; an index above 0 appends "_[index]".
QString ExpandListingMask(const QString &AMask, const TListingNameArgs &AArgs, int AIndex);
// The file name (without extension) of one listing: the expanded file mask, or the group's name
// when there is no mask, made valid; an index above 0 appends "_[index]" once.
QString ListingFileName(const QString &AFileMask, const TListingNameArgs &AArgs, int AIndex);
// The folder of a listing: an absolute folder mask as it stands, a relative one under ABaseDir;
// ends with "/".
QString ListingFolder(const QString &ADirMask, const QString &ABaseDir, const TListingNameArgs &AArgs);
// A value fit to be one file name.
QString ListingNamePart(const QString &AValue);
