// The undo of a failed card save (see the header).
#include "ui/card_save.h"

#include "base/db_connection.h"
#include "containers/record_sets.h"
#include "ui/application.h"

#include <QTabWidget>

#include <exception>
#include <memory>

void UndoCardSave(TbuDBConnection *Connection, bool Nested, const QString &RollbackToSavepoint)
{
    if (!Connection)
        return;
    try {
        if (Nested)
            Connection->Execute(RollbackToSavepoint, {}, static_cast<TbuBindVariables *>(nullptr));
        else if (Connection->InTransaction() || Connection->InWriteTransaction())
            Connection->Rollback();
    } catch (const std::exception &) {
        // The first error is the one the user must see.
    }
}

void RestartPendingEdit(TbuDataContainer *Container, TUserEditMode Mode, TbuRecord Posted, TbuRecord Typed,
                        TbuRecord EditSource, TbuRecord &Record)
{
    if (!Posted && Container->UserEditMode() != uemNone)
        return; // the post never happened: the edit is still pending with its values
    if (Mode == uemInsert) {
        if (Posted && RecordOwner(Posted))
            Container->DeleteRecord(Posted);
        Record = Container->UserInsert();
        Container->CopyRecordFrom(Record, Typed, true);
    } else {
        // The post wrote the rolled-back values into the row in memory: the row is read again,
        // else the next post would find nothing changed and write nothing.
        if (Posted && ContainerHolds(Container, EditSource)) {
            try {
                Container->SQLReselectRecord(EditSource, {});
            } catch (const std::exception &) {
                // The error the user must see is the one that undid the save.
            }
        }
        Record = Container->UserEdit(EditSource);
        Container->CopyRecordFrom(Record, Typed, false);
    }
}

bool ContainerHolds(TbuDataContainer *Container, TbuRecord Record)
{
    for (int i = 0; Record && i < Container->Records()->RecordCount(); ++i)
        if (Container->Records()->At(i) == Record)
            return true;
    return false;
}

void OnFirstVisit(QTabWidget *Pages, QWidget *Page, std::function<void()> Make)
{
    auto made = std::make_shared<bool>(false);
    QObject::connect(Pages, &QTabWidget::currentChanged, Page, [Pages, Page, made, Make](int) {
        if (*made || Pages->currentWidget() != Page)
            return;
        GuardedCall([&] {
            Make();
            *made = true;
        });
    });
}
