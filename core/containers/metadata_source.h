#pragma once
// Where the program's metadata document comes from: the data module's dictionary step calls
// LoadMetadataDocument once before connecting and keeps the document for the program's life.
//
// In this order:
// 1. with UseXml and a file "app.xml" in the metadata folder: that text document, comments dropped;
// 2. else a file named like the executable with the extension ".xmb" in the metadata folder whose
//    file age (DOS date-time, two-second resolution, local time) is strictly greater than the
//    executable's: that binary document;
// 3. else the binary document of the embedded resource.
// Each choice first sends "load dictionary from <path>" or "load dictionary from resource".
//
// The override documents replace the program's SQL, so they are looked for only in the program's
// installation folder (the executable's own folder) or in a folder an explicit setting names,
// never relative to the current folder: both paths must be absolute.

#include "base/xml_document.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

struct TMetadataSourceOptions
{
    // The settings "debug"/"usexml".
    bool UseXml = false;
    // Whether a newer "<program>.xmb" beside the program replaces the embedded resource.
    bool UseOverrideFile = true;
    // The executable's absolute path; empty: QCoreApplication::applicationFilePath().
    QString ExecutablePath;
    // An absolute folder an explicit setting names for the override files; empty: the
    // executable's folder.
    QString MetadataFolder;
    // The data module's GetMetadataResourceName.
    QString ResourceName = QStringLiteral("BROVIX_XMB");
    // Opens the embedded resource of that name; nil when there is none. Empty: the Qt resource
    // ":/<name>".
    std::function<std::unique_ptr<QIODevice>(const QString &Name)> ResourceLoader;
    // Receives the debug lines; may be empty.
    std::function<void(const QString &Line)> Debug;
};

// Reads the document from the source the rules above choose; the caller owns it. The readers'
// errors pass through; a missing resource raises "Resource <name> not found"; a relative
// executable path or metadata folder raises before anything is read.
std::unique_ptr<TbuXMLDocument> LoadMetadataDocument(const TMetadataSourceOptions &Options);

// The Qt resource ":/<Name>", or nil when there is none.
std::unique_ptr<QIODevice> OpenQtResource(const QString &Name);
