#pragma once
// The enumerations and records that many subsystems share, and the word tables of object kinds
// and search objects. Each type is declared once: the message-box prompt type lives with the
// message boxes and the duration and volume formats with the calculated fields, both below this
// layer, and are only named here.

#include "base/message_sink.h"
#include "containers/calc_fields.h"
#include "session/search_types.h"

#include <QDateTime>
#include <QFlags>
#include <QString>

#include <array>
#include <cstddef>

using TPromptType = TbvxPromptType;
using TbvxDurationOutputFormat = TDurationOutputFormat;
using TbvxVolumeOutputFormat = TVolumeOutputFormat;

enum TResourceType { rtService, rtWire, rtSrvGroup };
Q_DECLARE_FLAGS(TResourceTypes, TResourceType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TResourceTypes)
using TbvxResourceType = TResourceType;

enum TResourceCloseAction { rcaClose, rcaOpen };
enum TPlansViewMode { pvmDefault, pvmByCategories };
enum TbvxObjectType { otClientGroup, otClient, otContract, otAccount, otServiceGroup, otService, otWire, otBill };
enum TAgencyFeesMode { afmSrvGrTraffic, afmSrvGrTariff };
// Bits of a set: a member valued 0 could never be told apart from the empty set.
enum TAgencyFeesViewMode { afvmClearing = 0x1, afvmAsIs = 0x2 };
Q_DECLARE_FLAGS(TAgencyFeesViewModes, TAgencyFeesViewMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAgencyFeesViewModes)
enum TbvxGenericActions { gaInsert, gaEdit, gaDelete };
enum TbvxGenericFormMode { gfmEdit, gfmBrowse };
enum TImportTariffCodesLinesType { itltCodes, itltTariffs };
enum TbvxGenericTrafficSources { gtsTelephony, gtsInternet };
enum TSORMExportVersion { sev10, sev11, sev12, sev20 };
enum TbvxNotificationsLinkMode { nlmNone, nlmHas, nlmHasNot };
enum TLockMode { lmSrvWire, lmSrvGroup };
enum TbvxFileSource { nfsReportForm, nfsFileOnDisc };

struct TQueryParams
{
    QDateTime BeginDate;
    QDateTime EndDate;
    bool IsActive = false;
};

inline constexpr int ObjectTypeCount = otBill + 1;
using TObjectTypeWords = std::array<QString, ObjectTypeCount>;

// The word tables, indexed by the enumerations; filled when the program starts.
extern TObjectTypeWords ObjectTypeCodes;          // "cg", "c", ...
extern TObjectTypeWords ObjectTypeNames;          // singular
extern TObjectTypeWords ObjectTypeNamesCap;       // singular, capitalised
extern TObjectTypeWords ObjectTypeNamesPluralGen; // plural genitive
extern TObjectTypeWords ObjectTypeNamesPluralGenCap;
extern TObjectTypeWords ObjectTypeFilterBy;   // "по клиенту", ...
extern TObjectTypeWords ObjectTypeNamesPlural; // "Клиенты", ...
extern TObjectTypeWords ObjectTypeAllOf;      // "(Все клиенты)", ...
extern std::array<QString, SearchFlagsCount> SearchObjectCodes;
extern std::array<QString, SearchFlagsCount> SearchObjectCaptions;

// Texts of the shared core that the screens of several subsystems show.
extern QString ctTariffPlan, ctServiceType, ctPlanFromGroup, ctGroupHasNoPlans, ctPlanRemovedFromGroup,
    ctPlanRemoved, ctMakeDocuments, ctLoadingProtocol, ctCreatingDocuments, ctName, ctNoCategory,
    ctClientGroupShort, ctRecordsCountFmt, ctSelectedFmt, ctExcludedFmt, ctClear, ctAllChoice, ctNoneChoice,
    ctYes, ctNo;
