#pragma once
// The dictionary builder: walks the metadata document and creates its containers, fields,
// indexes, lookups, calculated fields, procedure and function wrappers in a container database,
// and fills containers with the document's fixed rows. Everything that describes screens, SQL
// and exports stays in the document, read later through the element node each container and
// field keeps.

#include "containers/container_database.h"

#include <functional>

class TbuXMLDocument;
class TbuXMLNode;

class EDBDictionary : public Exception
{
public:
    using Exception::Exception;
    [[noreturn]] static void RaiseError(const QString &AMessage) { throw EDBDictionary(AMessage); }
};

enum TbuActionMapMode { camAuto, camIn, camOut, camInOut };
enum TbuActionRecType { carDef, carNew, carOld };

// An action of a container as the document declares it; the container actions take it over.
struct TbuActionDefinition
{
    struct TMap
    {
        QString FieldName;
        QString ParamName;
        TbuActionMapMode Mode = camAuto;
        TbuActionRecType RecType = carDef;
    };
    QString Name;
    QString ProcedureName;
    QList<TMap> Maps;
};

// Receives each action the builder reads; without one the actions stay in the document only.
using TOnLoadAction = std::function<void(TbuDataContainer *AContainer, const TbuActionDefinition &AAction)>;
TOnLoadAction &DictionaryActionLoader();

// Follows the build: told of every element the builder starts on, so that a tool can say where
// a build failed. Not needed by the program.
using TOnDictionaryElement = std::function<void(const TbuXMLNode *AElement)>;

// Builds the objects of the scheme with the id ASchemeId (a missing id counts as empty) and then
// resolves every lookup field and prepares every calculated field of the database.
// KeepDOMNodes stores each container's and field's element; CalcAsPlain creates calculated
// fields as plain ones without resolving their kinds.
void LoadSchemeDefinition(TbuXMLDocument *ADocument, TbuDatabase *ADatabase, bool KeepDOMNodes, bool CalcAsPlain,
                          const QString &ASchemeId, const TOnDictionaryElement &OnElement = {});
// Fills containers with the rows of the preload-data element with the id APreloadId.
void LoadPreloadedData(TbuXMLDocument *ADocument, TbuDatabase *ADatabase, const QString &APreloadId,
                       const TOnDictionaryElement &OnElement = {});

// The word converters; each raises EDBDictionary naming an unknown word.
TbuContainerOption StrToContainerOption(const QString &S);
TbuContainerOptions StrToContainerOptions(const QString &S);
TbuFieldOption StrToFieldOption(const QString &S);
TbuFieldOptions StrToFieldOptions(const QString &S);
bool StrToProcOptions(const QString &S); // True: check_param_count
TbuDataType StrToDataType(const QString &S);
TbuBindType StrToParamMode(const QString &S);
TAlignment StrToAlign(const QString &S);
TbuAggregateFunc StrToAggregateFunc(const QString &S);
// These two never raise: an unknown word gives the default.
TbuActionMapMode StrToActionMapMode(const QString &S);
TbuActionRecType StrToActionRecType(const QString &S);
