/*
 * Shows who created and changed a record and lists the logged changes of its fields or parameters.
 * The two factories decide whether there is anything to show, then configure a TframeChangeInfo in
 * a fixed order. On load the frame works out the table names and the record key; on refresh it
 * builds the query from those, from the logged columns cached per schema and table, and from the
 * chosen period. Rows of a record's history are then decoded on the client through the entity's
 * fields, whereas for parameters the query itself returns the readable texts.
 */
#include "parameters/change_info.h"

#include "base/db_connection.h"
#include "base/db_metainfo.h"
#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"
#include "parameters/custom_params.h"
#include "session/change_client_sql.h"
#include "session/session.h"
#include "ui/application.h"
#include "ui/data_module.h"
#include "ui/period_selector.h"
#include "ui/ui_texts.h"

#include <QRegularExpression>

#include <cmath>

#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Builds one caption-and-value row and hands the label and the edit back through the reference
// arguments. Both are children of the returned panel, which belongs to Parent, so the caller
// deletes none of them.
QWidget *MakeInfoPanel(QWidget *Parent, const char *Name, QLabel *&ALabel, QLineEdit *&AEdit, const char *LabelName,
                       const char *EditName)
{
    auto *p = new QWidget(Parent);
    p->setObjectName(QString::fromLatin1(Name));
    auto *row = new QHBoxLayout(p);
    row->setContentsMargins(4, 2, 4, 2);
    ALabel = new QLabel(p);
    ALabel->setObjectName(QString::fromLatin1(LabelName));
    QFont f = ALabel->font();
    f.setBold(true);
    ALabel->setFont(f);
    ALabel->setMinimumWidth(80);
    AEdit = new QLineEdit(p);
    AEdit->setObjectName(QString::fromLatin1(EditName));
    AEdit->setReadOnly(true);
    AEdit->setFrame(false);
    row->addWidget(ALabel);
    row->addWidget(AEdit, 1);
    return p;
}

// Fields the container lacks and empty values are skipped, so a single value comes back without
// the separator. An empty result is what makes DoLoadData hide the panel.
QString Joined(TbuDataContainer *C, TbuRecord R, const char *A, const char *B)
{
    QStringList parts;
    for (const char *n : {A, B})
        if (TbuField *f = C->FindField(QString::fromLatin1(n))) {
            const QString t = f->AsDisplay(R);
            if (!t.isEmpty())
                parts << t;
        }
    return parts.join(QStringLiteral("     "));
}

TbuDataContainer *LoggedTables()
{
    TbuDataContainer *c = ParamsContainer(QStringLiteral("lg_tables_usage"));
    // The list of logged tables is read on first use only; later calls reuse the loaded records
    // for as long as the flag stays set.
    if (!c->State().testFlag(csuExternalLoaded))
        c->SQLCheckUp(true, false);
    return c;
}

} // namespace

// Tells whether the log covers the container's table. Without a container or a parameters database
// the answer is no.
bool IsTableLogged(TbuDataContainer *AContainer)
{
    if (!AContainer || !ParamsDatabase())
        return false;
    // The reference name wins unless it is empty or "*", in which case the root name is used.
    // DoLoadData makes the same choice, so the test here and the history query look for the same
    // table.
    const QString name = AContainer->RefName().isEmpty() || AContainer->RefName() == QLatin1String("*")
        ? AContainer->RootName().toUpper()
        : AContainer->RefName().toUpper();
    TbuDataContainer *c = LoggedTables();
    TbuField *t = c->FieldByName(u"table_name");
    for (TbuRecord r : *c->Records()) {
        // The name is upper-cased but the listed value is compared as it stands. For a container
        // named "clients", a listed CLIENTS or CLIENTS_TBL is a match.
        const QString v = t->AsString(r);
        if (v == name || v == name + QStringLiteral("_TBL"))
            return true;
    }
    return false;
}

TframeChangeInfo::TframeChangeInfo(QObject *AOwner) : TswDataFrameWrapper(AOwner)
{
    setObjectName(QStringLiteral("frameChangeInfo"));
    SetUseTools(false);
    auto *column = qobject_cast<QVBoxLayout *>(layout());
    pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(QStringLiteral("pnlHeader"));
    auto *hl = new QHBoxLayout(pnlHeader);
    hl->setContentsMargins(4, 2, 4, 2);
    lblHeader = new QLabel(pnlHeader);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    hl->addWidget(lblHeader);
    pnlHeader->hide();
    pnlOnwer = MakeInfoPanel(this, "pnlOnwer", lbOwner, edOwner, "lbOwner", "edOwner");
    pnlChanger = MakeInfoPanel(this, "pnlChanger", lbChanger, edChanger, "lbChanger", "edChanger");
    lbOwner->setText(QStringLiteral("Создано:"));
    lbChanger->setText(QStringLiteral("Изменено:"));
    // The panels go above whatever the base class already put in its layout, in the order header,
    // creator, changer.
    if (column) {
        column->insertWidget(0, pnlHeader);
        column->insertWidget(1, pnlOnwer);
        column->insertWidget(2, pnlChanger);
    }
    setMinimumSize(0, 0);
}

TframeChangeInfo::~TframeChangeInfo() = default;

void TframeChangeInfo::Preload(TbuDataContainer *AEntityContainer, TbuRecord AEntityRecord)
{
    FEntityContainer = AEntityContainer;
    // Without a record the container's UserNewRecord is used, which is what the parameters factory
    // relies on when it passes null. With no container either, the record stays null and
    // DoLoadData hides both panels.
    FEntityRecord = AEntityRecord ? AEntityRecord : (AEntityContainer ? AEntityContainer->UserNewRecord() : nullptr);
}

QString TframeChangeInfo::Header() const
{
    return lblHeader->text();
}

void TframeChangeInfo::SetHeader(const QString &V)
{
    // An unchanged text returns early; otherwise the panel is shown for a non-empty header and
    // hidden for an empty one.
    if (V == lblHeader->text())
        return;
    lblHeader->setText(V);
    QFont f = lblHeader->font();
    f.setBold(true);
    lblHeader->setFont(f);
    pnlHeader->setVisible(!V.isEmpty());
}

void TframeChangeInfo::DoInit()
{
    // The frame works on its own clone, so the captions, bind variables and records set here do
    // not land in the container that ParamsContainer returns.
    SetContainerAsClone(ParamsContainer(QStringLiteral("lg_history")), QString(), QStringLiteral("_frame"), ccoIndexes);
    TswDataFrameWrapper::DoInit();
    // The options are read here once to choose captions, so hoParams has to be set before Init, as
    // both factories do.
    const bool params = FHistoryOptions.testFlag(hoParams);
    if (TbuField *f = Container()->FindField(u"field_name_out"))
        f->SetCaption(params ? QStringLiteral("Параметр") : QStringLiteral("Поле"));
    if (tbData) {
        tbData->setVisible(true);
        auto *label = new QLabel(QStringLiteral(" За период "), tbData);
        tbData->addWidget(label);
        FTBPeriod = new TswTBPeriod(tbData);
        // Made with the tool bar as parent, then handed to the frame, which destroys it from now
        // on.
        FTBPeriod->setParent(this);
        FTBPeriod->SetPeriod(pdYear);
        // A period change before the first load only stores the period; the query runs once there
        // is loaded data to replace.
        FTBPeriod->OnChange = [this](TswTBPeriod *) { GuardedCall([this] { if (DataLoaded()) Refresh(); }); };
        lblField = new QLabel(params ? QStringLiteral("Параметр:") : QStringLiteral("Поле:"), tbData);
        lblField->setObjectName(QStringLiteral("lblField"));
        lblField->hide();
    }
    AllowActions({acView, acRefresh}, true);
    SetDefaultAction(acView);
}

void TframeChangeInfo::DoLoadData()
{
    if (FEntityContainer && FEntityRecord) {
        const QString owner = Joined(FEntityContainer, FEntityRecord, "create_dt", "$owner");
        edOwner->setText(owner);
        pnlOnwer->setVisible(!owner.isEmpty());
        const QString changer = Joined(FEntityContainer, FEntityRecord, "changed", "$changer");
        edChanger->setText(changer);
        pnlChanger->setVisible(!changer.isEmpty());
    } else {
        pnlOnwer->hide();
        pnlChanger->hide();
    }
    if (FEntityContainer) {
        const QString ref = FEntityContainer->RefName().isEmpty() || FEntityContainer->RefName() == QLatin1String("*")
            ? FEntityContainer->RootName()
            : FEntityContainer->RefName();
        // Both possible names are kept: for "clients" these are CLIENTS and CLIENTS_TBL. They are
        // set before the base load because DoRefresh builds no history query while the first one
        // is empty.
        FTableName1 = ref.toUpper();
        FTableName2 = FTableName1 + QStringLiteral("_TBL");
    }
    // A key given through SetPrimaryKey wins. A key worked out here is kept as well, so later
    // loads do not compute it again.
    if (FEntityContainer && FEntityRecord && FPrimaryKey.isEmpty())
        FPrimaryKey = HistoryKeyOf(FEntityContainer, FEntityRecord);
    TswDataFrameWrapper::DoLoadData();
}

void TframeChangeInfo::DoLoadState()
{
    TswDataFrameWrapper::DoLoadState();
    // The period selector exists only when the frame has a tool bar, here as in DoSaveState.
    if (FTBPeriod)
        FTBPeriod->LoadState(SectionName(), QStringLiteral("period"));
}

void TframeChangeInfo::DoSaveState()
{
    TswDataFrameWrapper::DoSaveState();
    if (FTBPeriod)
        FTBPeriod->SaveState(SectionName(), QStringLiteral("period"));
}

// Builds the text that is compared with pk_ids in the log: the key values in key order, joined by
// "|", with date and time types written as 14 digits. A key of 15 and 5 March 2024 14:07:09 gives
// "15|20240305140709". Row id fields are left out, so a container keyed by rowid alone gives an
// empty key.
QString TframeChangeInfo::HistoryKeyOf(TbuDataContainer *AContainer, TbuRecord ARecord)
{
    QStringList parts;
    for (TbuField *f : AContainer->PKFields()) {
        if (f->RefName().compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            continue;
        const TbuDataType t = f->DataType();
        if (t == ftuDate || t == ftuTime || t == ftuDateTime) {
            const QDateTime dt = DateTimeToQDateTime(f->AsDatetime(ARecord));
            parts << dt.toString(QStringLiteral("yyyyMMddHHmmss"));
        } else {
            parts << f->AsString(ARecord);
        }
    }
    return parts.join(u'|');
}

// Rewrites a logged date as dd.MM.yyyy, with the time added unless it is midnight. Text that is
// not recognised as a date comes back unchanged, so nothing logged is lost from view.
QString TframeChangeInfo::DateValueText(const QString &AValue)
{
    if (AValue.isEmpty())
        return AValue;
    QDateTime dt;
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy.MM.dd HH:mm:ss", "yyyy.MM.dd", "dd.MM.yyyy HH:mm:ss",
                            "dd.MM.yyyy"}) {
        // A format has to fit the whole text, so a value with a time is not taken for a bare date
        // and cut short.
        dt = QDateTime::fromString(AValue, QString::fromLatin1(fmt));
        if (dt.isValid())
            break;
    }
    if (!dt.isValid()) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // What is left may be a run of digits, year first. Fewer than 8 digits cannot hold a full
        // date, so a short number is shown as it is.
        if (AValue.size() < 8 || !digits.match(AValue).hasMatch())
            return AValue;
        const QDate d(AValue.mid(0, 4).toInt(), AValue.mid(4, 2).toInt(), AValue.mid(6, 2).toInt());
        QTime t(0, 0);
        // Hours and minutes need 12 digits and seconds need 14: "202403051407" becomes "05.03.2024
        // 14:07:00", while "20240305" keeps midnight and becomes "05.03.2024".
        if (AValue.size() >= 12)
            t = QTime(AValue.mid(8, 2).toInt(), AValue.mid(10, 2).toInt(), AValue.size() >= 14 ? AValue.mid(12, 2).toInt() : 0);
        // QDate and QTime accept impossible parts but report them as invalid, so "20241345" with
        // month 13 is returned untouched.
        if (!d.isValid() || !t.isValid())
            return AValue;
        dt = QDateTime(d, t);
    }
    QString s = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (dt.time() != QTime(0, 0))
        s += u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
    return s;
}

void TframeChangeInfo::DoRefresh()
{
    // Until DoLoadData has set a table name there is nothing to filter by, so only the base
    // refresh runs.
    if (FTableName1.isEmpty()) {
        TswDataFrameWrapper::DoRefresh();
        return;
    }
    TbuDataContainer *c = Container();
    // The variables added below differ from branch to branch, so those of the previous refresh are
    // dropped first.
    c->ClearBindVars();
    QString schema = QStringLiteral("BROVIX");
    // The session's current schema, when known, replaces the default. It is also part of the cache
    // key in LoadLoggedColumns, so a change of schema reloads the columns.
    if (DM && DM->Connection() && !DM->Connection()->SessionInfo().CurrentSchema.isEmpty())
        schema = DM->Connection()->SessionInfo().CurrentSchema.toUpper();
    LoadLoggedColumns(schema);
    // The four lists run in parallel: the n-th entries of all four describe the same logged
    // column, and the query's unnest puts them back together as rows.
    c->BindVariables()->Add(QStringLiteral("lg_fields"), FLgFields);
    c->BindVariables()->Add(QStringLiteral("lg_tables"), FLgTables);
    c->BindVariables()->Add(QStringLiteral("lg_columns"), FLgColumns);
    c->BindVariables()->Add(QStringLiteral("lg_types"), FLgTypes);
    const bool params = FHistoryOptions.testFlag(hoParams);
    const TChangeClientSql &clients = ChangeClientSql();
    QString q;
    if (!params && !FPrimaryKey.isEmpty() && !clients.RecordHistory.isEmpty()) {
        // One record's history: the routine keeps its plan per session and works the client out
        // once per table, not once per history row.
        c->BindVariables()->Add(QStringLiteral("pk_ids"), FPrimaryKey);
        // The "WHERE true" lets the period conditions at the end be appended as "and ..." here
        // just as in the other branch.
        q = QStringLiteral("SELECT h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, h.session_id,\n"
                           "       h.personal_id, h.client, h.table_name, h.field_name, h.data_type, h.remark\n"
                           "  FROM ")
            + clients.RecordHistory + QStringLiteral(" h\n WHERE true\n");
    } else {
        q = QStringLiteral("SELECT\n"
                           "       h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, h.session_id, h.personal_id,\n");
        // With no client expression the column is still selected, as null, so the result keeps a
        // client column.
        if (!clients.ClientOf) {
            q += QStringLiteral("       null::varchar client,\n");
        } else if (params && !FPrimaryKey.isEmpty()) {
            // The parameters' rows all carry the entity's key first: its client is worked out once per table.
            c->BindVariables()->Add(QStringLiteral("client_key"), FPrimaryKey);
            // The WITH clause has to precede the SELECT already in q, so q is rebuilt around it
            // instead of extended. The table list repeats a name for each of its logged columns,
            // hence the distinct.
            q = QStringLiteral("WITH cl AS MATERIALIZED (\n  select t.table_name, ")
                + clients.ClientOf(QStringLiteral(":client_key"), QStringLiteral("t.table_name"))
                + QStringLiteral(" client\n    from (select distinct unnest(string_to_array(:lg_tables, ','))) t(table_name))\n")
                + q + QStringLiteral("       (select cl.client from cl where cl.table_name = c.table_name) client,\n");
        } else {
            // Here the client is worked out from the key of each history row, as there is no
            // single entity key to start from.
            q += QStringLiteral("       ") + clients.ClientOf(QStringLiteral("h.pk_ids"), QStringLiteral("c.table_name"))
                + QStringLiteral(" client,\n");
        }
        q += QStringLiteral("       c.table_name,\n");
        if (!params) {
            // Only parameter and contact rows have a description (as the record's routine gives it).
            q += QStringLiteral("       c.column_name field_name,\n"
                                "       c.data_type,\n"
                                "       case when h.table_field_name like '%PARAMS.%' or h.table_field_name like '%CONTACTS.%'\n"
                                "            then get_lg_info(h.pk_ids, :lg_fields) end::varchar remark\n");
        } else {
            // For global parameters the whole log key is the parameter code. Otherwise the
            // entity's key comes first and the code second: "15|RATE" belongs to parameter RATE of
            // entity 15.
            const QString K = FTableName1 == QLatin1String("GLOBAL_PARAMS") ? QStringLiteral("h.pk_ids")
                                                                            : QStringLiteral("list_elem(h.pk_ids, 2, '|')");
            TbuDBMetainfo *meta = DM ? DM->DBMetainfo() : nullptr;
            // bvx_fmt.param_h is used when the database has it, else bvx_fmt.param; both are
            // called with the parameter code and the raw value.
            const QString Fn = meta && meta->IsFunctionExists(QStringLiteral("bvx_fmt.param_h")) ? QStringLiteral("bvx_fmt.param_h")
                                                                                                  : QStringLiteral("bvx_fmt.param");
            q += QStringLiteral("       get_lg_info(h.pk_ids, h.table_field_name) remark,\n");
            q += QStringLiteral("       ") + K + QStringLiteral(" field_name,\n");
            q += QStringLiteral("       (select pt.name from parameter_types pt where pt.param_code = ") + K
                + QStringLiteral(") field_name_out,\n");
            // The readable texts are produced by the query itself, which is why Decode is skipped
            // for parameters.
            q += QStringLiteral("       ") + Fn + u'(' + K + QStringLiteral(", h.pre_value) pre_value_out,\n");
            q += QStringLiteral("       ") + Fn + u'(' + K + QStringLiteral(", h.new_value) new_value_out\n");
        }
        // The tables' columns are read once (LoadLoggedColumns), so the history rows are found by
        // their plain indexed key (table_field_name, pk_ids) without reading the catalogue each time.
        q += QStringLiteral("  FROM unnest(string_to_array(:lg_fields, ','), string_to_array(:lg_tables, ','),\n"
                            "              string_to_array(:lg_columns, ','), string_to_array(:lg_types, ','))\n"
                            "         c(table_field_name, table_name, column_name, data_type),\n"
                            "       lg_history h\n"
                            " WHERE h.table_field_name = c.table_field_name\n");
        // Reached for a record only when no RecordHistory routine is configured; the exact key
        // then selects its rows.
        if (!params && !FPrimaryKey.isEmpty()) {
            c->BindVariables()->Add(QStringLiteral("pk_ids"), FPrimaryKey);
            q += QStringLiteral("   and h.pk_ids = :pk_ids\n");
        } else if (!params) {
            // A record without a key has no history of its own: never the whole table's.
            q += QStringLiteral("   and false\n");
        } else if (!FPrimaryKey.isEmpty()) {
            // The key is text: its own "_" and "%" must not act as patterns.
            QString Key = FPrimaryKey;
            // The backslash is escaped first, otherwise those added for "%" and "_" would be
            // doubled. Key "A_1" becomes "A\_1", and the "|%" added next makes key 15 match
            // "15|RATE" but not "150|RATE".
            Key.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
            c->BindVariables()->Add(QStringLiteral("pk_mask"), Key + QStringLiteral("|%"));
            q += QStringLiteral("   and h.pk_ids like :pk_mask\n");
        } else {
            // With no entity key the log keys are taken as parameter codes, limited to codes whose
            // category is assigned to this table.
            q += QStringLiteral("   and h.pk_ids in (\n"
                                "         select pt.param_code\n"
                                "           from category_type_tables ctt,\n"
                                "                parameter_categories pc,\n"
                                "                parameter_types pt\n"
                                "          where upper(ctt.table_name) = :params_table\n"
                                "            and pc.category_type = ctt.category_type\n"
                                "            and pt.param_category_id = pc.param_category_id\n"
                                "       )\n");
            c->BindVariables()->Add(QStringLiteral("params_table"), FTableName1.toUpper());
        }
    }
    if (FTBPeriod) {
        TDateTime a = 0, b = 0;
        FTBPeriod->GetPeriod(a, b);
        // An open end is no condition at all, and a day ends where the next begins: no stand-in
        // dates that a row could lie beyond.
        const QString at = c->FieldByName(u"date_change")->SQLName();
        // Zero stands for an open end, so a period without a start adds no lower bound.
        if (a != 0) {
            c->BindVariables()->Add(ftuDateTime, QStringLiteral("date_change_from"), btIn)->SetAsDatetime(a);
            q += QStringLiteral("   and %1 >= :date_change_from\n").arg(at);
        }
        if (b != 0) {
            // A TDateTime counts days, so rounding down and adding one gives the next midnight:
            // 45000.75 becomes 45001. Together with "<" this keeps the whole last day, whatever
            // its time part.
            c->BindVariables()->Add(ftuDateTime, QStringLiteral("date_change_to"), btIn)->SetAsDatetime(std::floor(b) + 1);
            q += QStringLiteral("   and %1 < :date_change_to\n").arg(at);
        }
    }
    FLastQuery = q;
    {
        // Loading and decoding share one update guard, and the inner block ends it before the base
        // refresh and the rebuilding of nodes.
        TbuUpdateGuard guard(c);
        c->SQLCheckUpLookup();
        c->SQLSelectRecords(q);
        // Only a record's own history needs its names and values translated on the client.
        if (!params)
            Decode();
    }
    TswDataFrameWrapper::DoRefresh();
    if (Wrapper()) {
        Wrapper()->MakeNodes();
        // The column is widened to fit a full date and time plus 16 pixels; a width that is
        // already larger is kept.
        if (TVirtualTreeColumn *col = Wrapper()->FindColumn(QStringLiteral("date_change")))
            col->SetWidth(qMax(col->Width(), fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16));
    }
}

// Reads the logged columns of both table names and keeps them as comma-joined lists. They are read
// again only when the schema or a table name changes, not when the period does.
void TframeChangeInfo::LoadLoggedColumns(const QString &Schema)
{
    const QString Of = Schema + u'|' + FTableName1 + u'|' + FTableName2;
    if (Of == FColumnsOf)
        return;
    QStringList Fields, Tables, Columns, Types;
    TbuDBConnection *Conn = Container()->Database() ? Container()->Database()->DBConnection() : nullptr;
    if (Conn) {
        auto R = Conn->Select(QStringLiteral("select table_field_name, table_name, column_name, data_type "
                                             "from bvx_lg_columns(:1, :2, :3)"),
                              {}, QVariantList{Schema, FTableName1, FTableName2});
        for (; !R->Eof(); R->Next()) {
            // The names travel as comma-joined lists: a name with a comma could not be told apart.
            if (R->GetAsString(0).contains(u','))
                continue;
            Fields << R->GetAsString(0);
            Tables << R->GetAsString(1);
            Columns << R->GetAsString(2);
            Types << R->GetAsString(3);
        }
    }
    FLgFields = Fields.join(u',');
    FLgTables = Tables.join(u',');
    FLgColumns = Columns.join(u',');
    FLgTypes = Types.join(u',');
    // The key is stored last, so if an exception interrupts the reading, the next refresh does not
    // take the lists as loaded.
    FColumnsOf = Of;
}

// Fills the readable columns of the loaded history from the entity's own field definitions. A
// column with no matching field is shown under its logged name.
void TframeChangeInfo::Decode()
{
    TbuDataContainer *c = Container();
    TbuField *fname = c->FieldByName(u"field_name");
    TbuField *dtype = c->FieldByName(u"data_type");
    TbuField *out = c->FieldByName(u"field_name_out");
    TbuField *pre = c->FieldByName(u"pre_value");
    TbuField *preOut = c->FieldByName(u"pre_value_out");
    TbuField *neu = c->FieldByName(u"new_value");
    TbuField *neuOut = c->FieldByName(u"new_value_out");
    for (TbuRecord r : *c->Records()) {
        const QString column = fname->AsString(r);
        TbuField *field = nullptr;
        TbuLookupField *lookup = nullptr;
        if (FEntityContainer) {
            // Only real data fields are compared, by their database name; the first match is
            // taken.
            for (TbuField *f : *FEntityContainer->Fields())
                if (f->RefName().compare(column, Qt::CaseInsensitive) == 0 && f->FieldKind() == fkData) {
                    field = f;
                    break;
                }
            // A lookup keyed by that field knows the caption and the text the user sees in place
            // of the raw key, so it is sought once the field is known.
            if (field)
                for (TbuField *f : *FEntityContainer->Fields())
                    if (auto *lk = dynamic_cast<TbuLookupField *>(f);
                        lk && lk->sKeyFields().compare(field->Name(), Qt::CaseInsensitive) == 0) {
                        lookup = lk;
                        break;
                    }
        }
        // The lookup's caption comes first, then the field's, then the bare column name. A change
        // of client_id is thus listed under the caption of the lookup over client_id, if it has
        // one.
        out->SetAsString(r, lookup && !lookup->Caption().isEmpty() ? lookup->Caption()
                            : field && !field->Caption().isEmpty() ? field->Caption()
                                                                   : column);
        // The logged type alone is enough to treat a value as a date, so this also works for a
        // column the entity container does not have.
        const bool isDate = dtype->AsString(r) == QLatin1String("DATE")
            || (field && (field->DataType() == ftuDate || field->DataType() == ftuDateTime));
        // The old and the new value go through the same steps, each into its own output field.
        for (auto [src, dst] : {std::pair{pre, preOut}, std::pair{neu, neuOut}}) {
            QString v = src->AsString(r);
            if (isDate) {
                v = DateValueText(v);
            } else if (!v.isEmpty() && lookup && lookup->LookupContainer()) {
                TbuDataContainer *lc = lookup->LookupContainer();
                TbuRecord found = nullptr;
                // The logged key is replaced by the lookup's result text only when the key field,
                // the record and the result field are all found. Otherwise the raw key stays
                // visible, for instance when the referenced record no longer exists.
                if (TbuField *key = lc->FindField(lookup->sLookupKeyFields()))
                    if (lc->Locate(key, QVariant(v), found) && found)
                        if (TbuField *res = lc->FindField(lookup->sResultField()))
                            v = res->AsString(found);
            }
            dst->SetAsString(r, v);
        }
        c->UpdateRecord(r);
    }
}

TframeChangeInfo *CreateChangeInfoFrame(QObject *AOwner, QWidget *AParent, TbuDataContainer *AContainer,
                                        TbuRecord AEntityRecord, THistoryOptions AHistoryOptions,
                                        const QString &APrimaryKey, bool ARefreshAfterOpen)
{
    // A record still being inserted has no history yet, so no frame is made; callers must expect
    // null.
    if (!AContainer || AContainer->UserEditMode() == uemInsert || !ParamsDatabase())
        return nullptr;
    // One creator or changer field is enough for a frame, even when the table is not logged, since
    // the panels above the list then have something to show.
    bool has = false;
    for (const char *n : {"owner", "create_dt", "changer", "changed"})
        has = has || AContainer->FindField(QString::fromLatin1(n));
    if (!has && !IsTableLogged(AContainer))
        return nullptr;
    auto *frame = new TframeChangeInfo(AOwner);
    frame->setMinimumSize(0, 0);
    if (AParent) {
        if (auto *tabs = qobject_cast<QTabWidget *>(AParent)) {
            // Made without a parent because addTab gives the page to the tab widget.
            auto *tab = new QWidget;
            tab->setObjectName(QStringLiteral("tsHistory"));
            tabs->addTab(tab, QStringLiteral("Протокол"));
            TswDataFrame::PlaceOn(frame, tab);
        } else {
            TswDataFrame::PlaceOn(frame, AParent);
        }
    }
    // The order matters: DoInit reads the options, so they precede Init. The entity and its key
    // are used only on loading and follow it.
    frame->SetHistoryOptions(AHistoryOptions);
    frame->Init();
    frame->Preload(AContainer, AEntityRecord);
    frame->SetPrimaryKey(APrimaryKey);
    frame->SetOpenOnShow(true);
    frame->SetRefreshAfterOpen(ARefreshAfterOpen);
    return frame;
}

TframeChangeInfo *CreateParamsChangeInfoFrame(QObject *AOwner, QWidget *AParent, TbuDataContainer *AParamsContainer,
                                              const QString &APrimaryKey, bool ARefreshAfterOpen)
{
    // Unlike for a record, the log is the only source here, so a parameters table that is not
    // logged gets no frame.
    if (!AParamsContainer || !ParamsDatabase() || !IsTableLogged(AParamsContainer))
        return nullptr;
    QString name = QStringLiteral("frameChangeInfo");
    // findChild searches the whole tree below the owner, so a frame placed deep inside a tab still
    // counts. Without an owner no name is taken.
    auto taken = [&](const QString &N) { return AOwner && AOwner->findChild<QObject *>(N); };
    if (taken(name)) {
        QString free;
        // The plain name is tried first, then suffixes 1 to 10, so one owner can hold eleven such
        // names. When the record's frame already has the plain name, this one becomes
        // frameChangeInfo_1; when all are taken, a message is shown and null returned.
        for (int i = 1; i <= 10 && free.isEmpty(); ++i)
            if (!taken(QStringLiteral("frameChangeInfo_%1").arg(i)))
                free = QStringLiteral("frameChangeInfo_%1").arg(i);
        if (free.isEmpty()) {
            MsgBox(AOwner, QStringLiteral("Не возможно создать фрейм. Слишком много фрейм-протоколов одной формы-родителя"),
                   QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
            return nullptr;
        }
        name = free;
    }
    auto *frame = new TframeChangeInfo(AOwner);
    // Replaces the fixed name set by the constructor, which would otherwise clash with the frame
    // already there.
    frame->setObjectName(name);
    frame->setMinimumSize(0, 0);
    if (AParent) {
        if (auto *tabs = qobject_cast<QTabWidget *>(AParent)) {
            auto *tab = new QWidget;
            tab->setObjectName(QStringLiteral("tsParamsHistory"));
            // For global parameters this is the main history, so the tab has the plain title;
            // elsewhere the title sets it apart from the record's own history tab.
            const bool global = AParamsContainer->RootName().compare(QLatin1String("global_params"), Qt::CaseInsensitive) == 0;
            tabs->addTab(tab, global ? QStringLiteral("Протокол") : QStringLiteral("Протокол доп. параметров"));
            TswDataFrame::PlaceOn(frame, tab);
        } else {
            TswDataFrame::PlaceOn(frame, AParent);
        }
    }
    // The flag is added to the frame's options before Init, which picks the parameter captions by
    // it.
    frame->SetHistoryOptions(frame->HistoryOptions() | hoParams);
    frame->Init();
    frame->Preload(AParamsContainer, nullptr);
    // The entity's key is given explicitly, because the record loaded with the frame is one of the
    // parameters container, not the entity itself.
    frame->SetPrimaryKey(APrimaryKey);
    frame->SetOpenOnShow(true);
    frame->SetRefreshAfterOpen(ARefreshAfterOpen);
    return frame;
}
