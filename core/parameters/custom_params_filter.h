#pragma once
// The tree of the custom parameters of the client entities, grouped by kind and category, in
// which the user enters a value per parameter (a text mask, a yes/no state, a date range or a
// choice from a list). The search frame of client entities turns each parameter with a value
// into a condition of its search. In select mode the same tree offers check boxes instead, and
// the ticked parameters travel as the text CheckedParameters.
//
// A chosen list is kept as the ids of its records (never their addresses), so a value stays
// good across a reload of the list.

#include "parameters/custom_params_filter_data.h"
#include "session/entity_selector_query.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QLabel;
class QLineEdit;
class QToolBar;
class TbuCustomRecordsFilter;
class TbvxAction;
class TfrmMultiselectWrapper;

// The exchange record of the date-range dialog.
struct TDataDate
{
    QString Caption;
    TDateTime dtFrom = 0, dtTo = 0; // 0: open end
};

// The exchange record of the chooser of shown parameters: the panel in select mode as a dialog.
struct TCustomParamsChoice
{
    TSelectClientEntities Entities = 0;
    QString ServiceClasses;
    QString Params; // in and out, the CheckedParameters text
};

class TframeCustomParamsFilter : public TswDataFrameWrapper
{
    Q_OBJECT
public:
    explicit TframeCustomParamsFilter(QObject *AOwner = nullptr);
    ~TframeCustomParamsFilter() override;

    // ---- design
    QToolBar *tbCaption = nullptr;
    QLabel *lblCaption = nullptr;
    QLineEdit *edSearch = nullptr;
    TbvxAction *acSearch = nullptr, *acFilter = nullptr;

    QString GetCaption() override;

    TSelectClientEntities VisibleEntities() const { return FVisibleEntities; }
    void SetVisibleEntities(TSelectClientEntities V);
    QString ServiceClasses() const { return FServiceClasses; }
    void SetServiceClasses(const QString &V) { FServiceClasses = V; }
    // Only while the grid shows check boxes (select mode); empty otherwise.
    QString CheckedParameters();
    void SetCheckedParameters(const QString &V);
    bool InvisibleFilled() const { return FInvisibleFilled; }
    std::function<void(TframeCustomParamsFilter *)> OnChange;
    std::function<void(TframeCustomParamsFilter *)> OnVisibleParamsChanged;
    // Empties every value (no OnChange) and applies the search box again.
    void ClearValues();

    // The conditions of every visible-kind parameter with a value; a chosen list gives the keys
    // of its records (the stored form the parameters tables hold).
    std::vector<TEntityParamCondition> Conditions();
    // The display texts of the records a list-typed row has chosen.
    QStringList ChosenNames(TbuRecord Row);

    // ---- the rows (tests and the host)
    TbuRecord FindRow(const QString &Id);
    QString Value(TbuRecord R);
    void SetValue(TbuRecord R, const QString &V);
    QString DisplayValue(TbuRecord R);
    bool IsRowShown(TbuRecord R);
    bool ReadOnly() const;

    // ---- user actions
    void vstDataDblClick();
    void DoubleClickRow(TbuRecord R);
    void DeleteValue(TbuRecord R);
    void edSearchChange();
    void FindNextMatch(bool Forward);
    // The list of a list-typed row closed with these records ticked.
    void LookupClosed(TbuRecord Row, const std::vector<TbuRecord> &Ticked);
    // The records a list-typed row offers (nil when its container is missing).
    TbuRecordSet *LookupRecords(TbuRecord Row);

    // The date-range dialog; the period frame in a modal dialog unless replaced (tests).
    static std::function<bool(TDataDate &)> EditDateRangeHook;
    // How the drop-down list of a list-typed row is shown; returns whether it was confirmed
    // (tests answer it by ticking records).
    static std::function<bool(TfrmMultiselectWrapper *, const QRect &)> ShowLookupHook;
    static void ChooseParamsCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation,
                                     bool &Accept);
    static void DateCallBack(TswDataFrame *Sender, void *ExtraData, TswFrameCallBackOperation Operation, bool &Accept);

protected:
    bool eventFilter(QObject *O, QEvent *E) override;
    void swDataFrameInit();
    void swDataFrameLoadData();
    void swDataFrameRefresh();
    void swDataFrameDone();

private:
    TbuDataContainer *EnsureSourceContainer();
    void EnsureSelectChecks();
    void FitNameColumn();
    void HideEmptyBranches();
    void ApplyVisibility(bool RunSearch);
    bool NameMatches(TbuRecord R) const;
    void Changed();
    void RepaintRow(TbuRecord R);
    TbuField *F(const char *Name) const;
    QChar CharOf(TbuRecord R, const char *Field) const;
    TbuDataContainer *LookupContainer(TbuRecord Row) const;

    TSelectClientEntities FVisibleEntities = 0;
    QString FServiceClasses;
    QString FLastValue;
    std::unique_ptr<TbuCustomRecordsFilter> FLookupRecords;
    bool FInvisibleFilled = false;
    // Rows hidden by the search box, and branches left empty.
    std::unordered_set<TbuRecord> FSearchHidden, FEmptyHidden;
    bool FDataLoaded = false;
    bool FEmptyFormatSet = false;
    std::vector<QIcon> FChecks;
};
