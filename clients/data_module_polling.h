#pragma once
// The hardware scripts' placeholders ({name} in a script's command text) and the reply lines of
// a script, for the equipment poll of the clients data module.
//
// A command is built only from a script of the catalogue (protocol_scripts.run_string): every
// value that fills a placeholder is quoted for the shell, so that a source parameter or any other
// value stays one word of the command whatever characters it holds.

#include "containers/data_container.h"

#include <QString>
#include <QStringList>

// The placeholder names of a script in order of first appearance, without repeats.
QStringList ScriptPlaceholders(const QString &AScript);

// Replaces the fields of AParams with one field per placeholder: a copy of the same-named field
// of ASources (tag 0), a field typed by the same-named parameter type of AParamTypes (tag 1), or
// a string field (tag 2).
void CreateScriptParamFields(const QString &AScript, TbuDataContainer *AParams, TbuDataContainer *ASources,
                             TbuDataContainer *AParamTypes);
// Fills AParamRec of AParams from the source record (tag 0), the source's parameters in
// ASourceParams or else the parameter type's default (tag 1); tag 2 fields stay as they are.
void FillScriptParamValues(TbuRecord AParamRec, TbuDataContainer *AParams, TbuRecord ASourceRec,
                           TbuDataContainer *ASources, TbuDataContainer *ASourceParams, TbuDataContainer *AParamTypes);
// The script with each placeholder replaced by the shell-quoted text of the same-named field of
// ARecord (an empty word when the container has no such field).
QString FormatScriptText(const QString &AScript, TbuRecord ARecord, TbuDataContainer *AContainer);

// One word for a POSIX shell: the text in single quotes, each single quote written as '\''.
QString ShellQuote(const QString &AText);

// One reply line of a script: "name|description|unused|state"; the state is -1 when it is
// missing or not a number. The parts are trimmed.
struct TScriptReplyLine
{
    QString Name;
    QString Desc;
    int State = -1;
};
TScriptReplyLine ParseScriptReplyLine(const QString &ALine);

// The state texts the poll writes into the resources' $hardw_state.
QString HardwStateOn();
QString HardwStateOff();
QString HardwStateUnknown();
QString HardwStateError();
