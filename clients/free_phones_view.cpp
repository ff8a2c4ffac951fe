/*
 * Opens the free_phones container in a modal record-set viewer: the rows are read first, then
 * handed to the viewer's callback in one struct passed by address.
 */
#include "free_phones_view.h"

#include "containers/container_database.h"
#include "containers/data_container.h"
#include "ui/data_module.h"
#include "ui/data_form.h"
#include "ui/record_set_view.h"

void ShowFreePhones(QWidget *Owner)
{
    TbuDatabase *db = DM ? DM->Database() : nullptr;
    TbuDataContainer *c = db ? db->FindContainer(QStringLiteral("free_phones")) : nullptr;
    // Without a data module, a database or this container nothing opens, and the user gets no
    // message.
    if (!c)
        return;
    // SQLCheckUp tells whether a lookup was loaded as well, not whether the read succeeded.
    c->SQLCheckUp(true, true);
    TViewRecordSetExtraData extra;
    extra.Caption = QStringLiteral("Бесплатные номера");
    extra.Container = c;
    extra.Records = c->Records();
    extra.AllowedActions = TRecordAction::raCreate | TRecordAction::raEdit | TRecordAction::raDelete | TRecordAction::raView;
    extra.MultiSelect = true;
    extra.CanAutoRefresh = true;
    ShowFramerModal(Owner, TswDataFrameClass::Of<TframeViewRecordSetW>(), dtDialog, {}, {},
                    &TframeViewRecordSetW::ViewRecordSetCallBack, &extra);
}
