// The operator's service names (see the header).
#include "voip/service_names.h"

#include "voip/data/voip_params.h"

#include "clientcard/web_users.h"

#include "ground/exceptions.h"
#include "session/session.h"
#include "ui/data_form.h"

TswDataForm *ShowZntrsServiceNames(QWidget *AMainWindow)
{
    const qint64 id = TVoipParams::ServiceNamesContract(CurrentDBConnection());
    if (id == 0)
        throw Exception(QStringLiteral("Значение глобального параметра 31.SERVICE_NAMES не определено"));
    // The window keeps its callback and calls it again when it is closed or shown anew, long after
    // this frame is gone: the contract is kept in the callback itself.
    auto callback = [id](TswDataFrame *Sender, void *, TswFrameCallBackOperation Operation, bool &Accept) {
        auto *f = qobject_cast<TframeWWWUsers *>(Sender);
        if (!f)
            return;
        if (Operation == fcboCompare) {
            // Only a window of the same contract's logins is reused.
            Accept = f->FMode == wuByContract && f->FID == id;
        } else if (Operation == fcboPreLoad) {
            f->Preload(wuByContract, id);
            f->FDefUserType = QChar(u'S');
            f->SetFramerCaption(QStringLiteral("Список служебных имён"));
        }
    };
    return ShowFramer(AMainWindow, TswDataFrameClass::Of<TframeWWWUsers>(), dtStatus, doAppWindow, {}, callback, nullptr)
        .Form;
}
