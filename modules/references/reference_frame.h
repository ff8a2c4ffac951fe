#pragma once
// The reference frame: the rows of one reference container in a grid, created, viewed, edited,
// deleted and refreshed through the record editor the metadata names for the container (the
// generated editor where it names none). Three references behave on their own: the feature
// settings of virtual operators, the links of service types to resource types and the zone
// schemes; any other row is deleted only after two questions.

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <QPointer>

#include <functional>
#include <memory>

class TbuDBConnection;

struct TReferenceWriter;

class TframeReference : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeReference(QObject *AOwner = nullptr);

    bool CanInsert = true;
    bool CanEdit = true;
    bool CanDelete = true;

    // Builds the form used for New and Edit; empty: the form the metadata names.
    std::function<std::unique_ptr<TBaseForm>(QWidget *AOwner)> EditFormClass;

    bool Allow(TAllowVerb Verb) override;

    void acNewExecute(TbvxAction *Sender);
    void acEditExecute();
    void acViewExecute();
    void acDeleteExecute();

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    // The edit hook, run after the user insert or edit of the container was started; Handled
    // false: the generated editor opens.
    virtual void EditRecordByForm(TbuRecord ARecord, bool &Handled, bool &Confirmed);
    virtual void DeleteRecordHook(TbuRecord ARecord, bool &Handled, bool &Deleted);

private:
    void swDataFrameInit();
    // New (AId 0) and Edit through the container's writer; the rows are reloaded after a save.
    void WriteByWriter(const TReferenceWriter &W, qint64 AId);
    bool FMaskHooked = false;
};

// Feature settings of virtual operators: the feature chooser offers only shared features that
// are on, and only while the user works for the main company.
class TVoperFeaturesEdit
{
public:
    static void CheckEdit(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool &Handled,
                          bool &Result);
    // The accept rule of the feature chooser (a record of client_side_features).
    static bool AcceptFeature(TbuDataContainer *AFeatures, TbuRecord ARecord);
};

// Links of service types to resource types: enabling a link offers to create the links of
// the existing services and resources.
class TServiceTypesWireTypesEdit
{
public:
    static void CheckEdit(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool &Handled,
                          bool &Result);
};

// Zone schemes: a scheme with zones is deleted only after the user agreed to lose them.
class TZoneGroupsEdit
{
public:
    static void CheckDelete(QObject *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, bool &Handled,
                            bool &Result);
};

// What two of the rules above ask of the modules above this one: the links of a service type's
// services to the resources of a resource type, and the number of zones a scheme holds. Set with
// the service type form's classes at start; unset, no links are offered and a scheme is deleted
// after the one question.
struct TReferenceRuleHooks
{
    std::function<void(TbuDBConnection *ADB, qint64 AServiceTypeId, const QString &AWireType)> CreateServiceWiresLinks;
    std::function<qint64(TbuDBConnection *ADB, qint64 AZoneGroupId)> ZoneCount;
};
TReferenceRuleHooks &ReferenceRuleHooks();

// A reference whose table only server routines may write: the module that owns the table
// registers its editor and its delete, and the frame calls them instead of writing the rows.
struct TReferenceWriter
{
    // The row's key field.
    QString KeyField;
    // AId 0: a new row. Returns the id saved, 0 when nothing was.
    std::function<qint64(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AId)> Edit;
    // True when the row is gone.
    std::function<bool(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AId)> Delete;
};
void RegisterReferenceWriter(const QString &AContainer, const TReferenceWriter &AWriter);
// The writer registered for the container (by name), null without one.
const TReferenceWriter *FindReferenceWriter(const TbuDataContainer *AContainer);

// Opens the container's rows in a window of their own (one per container), on ARecord when given.
QPointer<TswDataForm> ShowReference(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord = nullptr);
