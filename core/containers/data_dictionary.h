#pragma once
// The view data dictionary: what the database says about some of its views (key column, numbering
// function, apply procedure, captions, and per column caption, hint and flags). Read through the
// containers k4_dd_views and k4_dd_columns of the data module's container database.

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"

#include <memory>

class EbvxDataDictionary : public EbvxException
{
public:
    using EbvxException::EbvxException;
    [[noreturn]] static void Error(const QString &AMessage);
    [[noreturn]] static void ViewNotExists(const QString &AViewName);
};

class TbvxDataDictionary
{
public:
    TbvxDataDictionary() = delete;

    // The container database that holds k4_dd_views and k4_dd_columns (the data module's).
    static TbuDatabase *DataBase();
    static void SetDataBase(TbuDatabase *ADatabase);
    static TbuDataContainer *Views();
    static TbuDataContainer *Columns();

    static bool FindView(const QString &AViewName, TbuRecord &ARecord);
    static bool FindView(TbuDataContainer *AContainer, TbuRecord &ARecord);
    static bool FindViewWithSeq(TbuDataContainer *AContainer, TbuRecord &ARecord);
    static void GetView(const QString &AViewName, TbuRecord &ARecord);
    static void GetView(TbuDataContainer *AContainer, TbuRecord &ARecord);
    static bool ViewExists(const QString &AViewName);
    static bool ViewExists(TbuDataContainer *AContainer);
    static bool IsApplyProcExists(TbuRecord ARecord);
    static void CallApplyProc(TbuDataContainer *AContainer, TbuDBQueryOptions AOptions);
    static std::unique_ptr<TbuDataContainer> CreateViewContainer(const QString &AViewName, bool AllowAutoDescribe);
    static void MergeViewContainer(TbuDataContainer *AContainer);

    // A field of a dictionary record ("view_name", "uk_column", "seq_func", "apply_proc", ...).
    static QString ViewText(TbuRecord ARecord, const char *AFieldName);
};
