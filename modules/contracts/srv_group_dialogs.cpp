// The small service group dialogs (see the header).
#include "contracts/srv_group_dialogs.h"

#include "clientcard/contracts_list_routines.h"
#include "contracts/data/srv_group_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ground/exceptions.h"
#include "session/work_date.h"
#include "ui/application.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"
#include "ui/data_wrappers.h"
#include "session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Builds two modal dialogs over TswDataFormDialog: a check list for picking service groups or
// contracts, and a form that applies a subscription type to one group from a date. The check list
// works on the caller's request by reference, reading it while the rows are loaded and writing the
// choice back only when it closes with OK. The subscription form gets its group id before it is
// shown, fills its fields on the first show and saves while it closes. Other code reaches the
// dialogs through replaceable function hooks, SelectClientEntities and
// TServiceGroupRoutines::AbonementDialog.
const QDateTime kNoDate(QDate(1899, 12, 30), QTime(0, 0));

// The dialog's body takes the place of the stretch above the button strip.
void PutBody(QWidget *Client, QWidget *Body)
{
    // The cast is unchecked, so the client area must have a QVBoxLayout whose item 0 is the
    // stretch. takeAt passes ownership of that item to the caller, hence the delete. A second call
    // on the same dialog would delete only the layout item of the first body and leave its widget
    // behind, so call it once.
    auto *v = static_cast<QVBoxLayout *>(Client->layout());
    delete v->takeAt(0);
    v->insertWidget(0, Body, 1);
}

// Only marks the field for the eye; TfrmApplyAbonement::Apply does the checking.
QLabel *RequiredMark(QWidget *Parent)
{
    auto *l = new QLabel(QStringLiteral("*"), Parent);
    l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    l->setToolTip(QStringLiteral("Поле является обязательным для заполнения"));
    return l;
}

} // namespace

// ---------------------------------------------------------------- choice of client objects

std::function<bool(QWidget *, TEntitySelectRequest &)> SelectClientEntities = ShowClientEntitySelector;

namespace {

class TfrmSelectClientEntity : public TswDataFormDialog
{
public:
    // The request is kept by reference, so it must outlive the dialog. Fill runs before the
    // signals are connected and after the headings are set, because the headings decide the number
    // of columns.
    TfrmSelectClientEntity(QWidget *AOwner, TEntitySelectRequest &ARequest) : TswDataFormDialog(AOwner), FRequest(ARequest)
    {
        setObjectName(QStringLiteral("frmSelectClientEntity"));
        const bool groups = ARequest.Target == sceServiceGroups;
        setWindowTitle(groups ? QStringLiteral("Выбор групп услуг") : QStringLiteral("Выбор договоров"));
        SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
        resize(620, 460);
        auto *body = new QWidget(FClient);
        auto *v = new QVBoxLayout(body);
        edFilter = new QLineEdit(body);
        edFilter->setObjectName(QStringLiteral("edFilter"));
        edFilter->setPlaceholderText(QStringLiteral("Фильтр"));
        v->addWidget(edFilter);
        tvData = new QTreeWidget(body);
        tvData->setObjectName(QStringLiteral("tvData"));
        tvData->setRootIsDecorated(false);
        // The texts of each row are placed by position, so their order in Entities must match
        // these headings: three columns for groups, two for contracts.
        tvData->setHeaderLabels(groups ? QStringList{QStringLiteral("Клиент"), QStringLiteral("Договор"), QStringLiteral("Группа услуг")}
                                       : QStringList{QStringLiteral("Клиент"), QStringLiteral("Договор")});
        v->addWidget(tvData, 1);
        PutBody(FClient, body);
        Fill();
        // The filter only hides rows. A row checked earlier and then filtered out keeps its check
        // mark and is still returned on OK.
        connect(edFilter, &QLineEdit::textChanged, this, [this](const QString &T) {
            for (int i = 0; i < tvData->topLevelItemCount(); ++i) {
                QTreeWidgetItem *it = tvData->topLevelItem(i);
                bool match = T.isEmpty();
                for (int c = 0; c < tvData->columnCount() && !match; ++c)
                    match = it->text(c).contains(T, Qt::CaseInsensitive);
                it->setHidden(!match);
            }
        });
        // Makes the check boxes act like radio buttons in single choice. If A is checked and the
        // user checks B, the loop unchecks A, and FFilling makes the signals raised by the loop
        // return at once. Unchecking B afterwards is allowed and leaves nothing chosen.
        connect(tvData, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *It, int) {
            if (FFilling || FRequest.MultiSelect || It->checkState(0) != Qt::Checked)
                return;
            FFilling = true;
            for (int i = 0; i < tvData->topLevelItemCount(); ++i)
                if (tvData->topLevelItem(i) != It)
                    tvData->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            FFilling = false;
        });
    }

    void Fill()
    {
        FFilling = true;
        const bool groups = FRequest.Target == sceServiceGroups;
        for (const TSrvGroupCardRoutines::TEntityRow &row :
             TSrvGroupCardRoutines(CurrentDBConnection()).Entities(groups, FRequest.ServiceClass, FRequest.ExtraCondition)) {
            auto *it = new QTreeWidgetItem(tvData);
            const qint64 id = row.Id;
            it->setData(0, Qt::UserRole, id);
            for (int c = 1; c <= row.Texts.size(); ++c)
                it->setText(c - 1, row.Texts[c - 1]);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // Ids from the request that match no loaded row get no item here, so they drop out of
            // the list when OK rebuilds it.
            it->setCheckState(0, FRequest.Checked.contains(id) ? Qt::Checked : Qt::Unchecked);
        }
        for (int c = 0; c < tvData->columnCount(); ++c) {
            tvData->resizeColumnToContents(c);
            tvData->setColumnWidth(c, tvData->columnWidth(c) + (c == 0 ? 28 : 12)); // room for the check box
        }
        FFilling = false;
    }

protected:
    void DoClose(TCloseAction &Action) override
    {
        // After any other result the request keeps the caller's values. OK with nothing checked is
        // a valid answer and gives an empty list and an empty name.
        if (ModalResult() == mrOk) {
            FRequest.Checked.clear();
            FRequest.CheckedName.clear();
            for (int i = 0; i < tvData->topLevelItemCount(); ++i) {
                QTreeWidgetItem *it = tvData->topLevelItem(i);
                if (it->checkState(0) != Qt::Checked)
                    continue;
                // The name comes from the first checked row in list order: cells A, B and C become
                // "A / B / C". Later rows add only their ids.
                if (FRequest.Checked.isEmpty()) {
                    QStringList parts;
                    for (int c = 0; c < tvData->columnCount(); ++c)
                        parts << it->text(c);
                    FRequest.CheckedName = parts.join(u" / "_qs);
                }
                FRequest.Checked << it->data(0, Qt::UserRole).toLongLong();
            }
        }
        TswDataFormDialog::DoClose(Action);
    }

private:
    TEntitySelectRequest &FRequest;
    QLineEdit *edFilter = nullptr;
    QTreeWidget *tvData = nullptr;
    // True while the code itself changes items, so that itemChanged is not taken for a click of
    // the user.
    bool FFilling = false;
};

} // namespace

bool ShowClientEntitySelector(QWidget *AOwner, TEntitySelectRequest &ARequest)
{
    TfrmSelectClientEntity dlg(AOwner, ARequest);
    return dlg.ShowModal() == mrOk;
}

// ---------------------------------------------------------------- subscription

TfrmApplyAbonement::TfrmApplyAbonement(QWidget *AOwner) : TswDataFormDialog(AOwner)
{
    setObjectName(QStringLiteral("frmApplyAbonement"));
    setWindowTitle(QStringLiteral("Применить Абонемент"));
    SetDialogButtons(TswDlgButtons(dbOk) | dbCancel, QString(), QString(), QString());
    auto *body = new QWidget(FClient);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(10, 10, 10, 6);
    lblAbonementType = new QLabel(body);
    lblAbonementType->setObjectName(QStringLiteral("lblAbonementType"));
    lblDate = new QLabel(body);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    cmbAbonementType = new QComboBox(body);
    cmbAbonementType->setObjectName(QStringLiteral("cmbAbonementType"));
    cmbAbonementType->setMaxVisibleItems(16);
    edDate = new QDateEdit(body);
    edDate->setObjectName(QStringLiteral("edDate"));
    // The field must be able to hold no date, which Apply reads as 0 and refuses.
    PrepareNullableDateEdit(edDate);
    g->addWidget(lblAbonementType, 0, 0);
    g->addWidget(RequiredMark(body), 0, 1);
    g->addWidget(cmbAbonementType, 0, 2);
    g->addWidget(lblDate, 1, 0);
    g->addWidget(RequiredMark(body), 1, 1);
    g->addWidget(edDate, 1, 2);
    g->setColumnStretch(2, 1);
    PutBody(FClient, body);
    setMinimumWidth(320);
    resize(360, 120);
    // Pins the height only; the width can still be changed down to the minimum of 320.
    setFixedHeight(120);
}

TfrmApplyAbonement::~TfrmApplyAbonement() = default;

void TfrmApplyAbonement::showEvent(QShowEvent *Event)
{
    TswDataFormDialog::showEvent(Event);
    // Qt sends a show event each time the window is shown, and a second fill would throw away the
    // user's choice. The flag is set before loading, so a failed load is not repeated either.
    if (FShown)
        return;
    FShown = true;
    // Qt does not support exceptions that leave an event handler, so the loading and its throw for
    // a missing container stay inside GuardedCall.
    GuardedCall([this] {
        lblAbonementType->setText(QStringLiteral("Тип абонемента"));
        lblDate->setText(QStringLiteral("Дата"));
        TbuDataContainer *types = CurrentDatabase()->FindContainer(u"abonement_types"_qs);
        if (!types)
            throw EbvxException(QStringLiteral("Нет контейнера abonement_types"));
        types->SQLCheckUp(true, false);
        types->Records()->Sort(u"name"_qs, TbuAutoSortMode::asAscending);
        // AutoFree takes over the proxy and the field is a plain pointer to it. The field stays
        // null if loading failed before this point, which is why Apply tests it.
        FprAbonementType = AutoFree(std::make_unique<TComboBoxProxy>(cmbAbonementType, types->Records(), u"name"_qs,
                                                                     u"abonement_type_id"_qs, false),
                                    afDestroy);
        // No type is preselected, so OK without a choice is refused instead of applying the first
        // type in the list.
        cmbAbonementType->setCurrentIndex(-1);
        SetDateEditValue(edDate, WorkDate());
    });
}

// Both fields are checked before the write. No return follows RaiseFieldRequired, so the checks
// hold only because that call leaves by an exception.
void TfrmApplyAbonement::Apply()
{
    const QVariant type = FprAbonementType ? FprAbonementType->AsVariant() : QVariant();
    if (!type.isValid() || type.isNull())
        RaiseFieldRequired(QStringLiteral("Тип абонемента"), cmbAbonementType);
    const TDateTime date = DateEditValue(edDate);
    if (date == 0)
        RaiseFieldRequired(QStringLiteral("Дата"), edDate);
    TSrvGroupCardRoutines(CurrentDBConnection()).ApplyAbonement(type.toLongLong(), FSGID, date);
}

void TfrmApplyAbonement::DoClose(TCloseAction &Action)
{
    TswDataFormDialog::DoClose(Action);
    // The base class runs first and may keep the dialog open by setting caNone; nothing is written
    // then, nor on Cancel. Action goes on to SaveOnClose together with the write.
    if (Action != caNone && ModalResult() == mrOk)
        SaveOnClose([this] { Apply(); }, Action);
}

bool ShowApplyAbonement(QWidget *AOwner, qint64 AServiceGroupId)
{
    TfrmApplyAbonement dlg(AOwner);
    // Must come before ShowModal: Apply uses this id, and without it the group id would still be
    // 0.
    dlg.Preload(AServiceGroupId);
    return dlg.ShowModal() == mrOk;
}

void RegisterSrvGroupDialogClasses()
{
    TbvxClassRegistry::Register<TfrmApplyAbonement>(QStringLiteral("TfrmApplyAbonement"));
    // Gives the service group routines their way to open this dialog, so this function has to run
    // before they use the hook.
    TServiceGroupRoutines::AbonementDialog = ShowApplyAbonement;
}

#include "moc_srv_group_dialogs.cpp"
