// The agent-fee commands of the service groups pane (see the header).
#include "billing/agent_fees_actions.h"
#include "billing/agent_fees.h"

#include "contracts/contracts_child.h"

#include "ui/actions.h"
#include "ui/application.h"

#include <QMenu>
#include <QPointer>

// Adds four commands to the menu of the service groups pane: count and view, each for traffic and
// for tariff. One table drives them all, and its Count flag and Mode select both the
// TCountAgentFees call made on execute and the permission check made on update. The handlers read
// the pane's current record when they run, so they follow the selection.
void AddAgentFeesActions(TframeContractsChild *AFrame, QMenu *AMenu)
{
    struct Item
    {
        const char *Name, *Caption, *Hint;
        bool Count;
        TAgencyFeesMode Mode;
    };
    const Item items[] = {
        {"acCountAgencyFeesTraffic", "Доп. тарификация -> Выбрать трафик...",
         "Тарификация клиентского трафика по текущим тарифным планам", true, afmSrvGrTraffic},
        {"acAgencyFeesTraffic", "Расчитанный трафик", "Расчитанный трафик по текущему тарифу...", false, afmSrvGrTraffic},
        {"acCountAgencyFeesTariff", "Доп. тарификация -> Выбрать тариф...",
         "Тарификация текущего трафика по клиентским тарифным планам", true, afmSrvGrTariff},
        {"acAgencyFeesTariff", "Расчитанный тариф", "Расчитанный тариф по текущему трафику...", false, afmSrvGrTariff},
    };
    AMenu->addSeparator();
    // The handlers may outlive the pane; the guarded pointer lets them notice that it is gone.
    QPointer<TframeContractsChild> frame(AFrame);
    for (const Item &it : items) {
        // Names are plain ASCII, but captions and hints hold Cyrillic and must be decoded as
        // UTF-8.
        auto *a = new TbvxAction(QString::fromLatin1(it.Name), QString::fromUtf8(it.Caption), AFrame);
        a->setToolTip(QString::fromUtf8(it.Hint));
        // Copied because the handlers run after the table and the loop variable are gone.
        const bool count = it.Count;
        const TAgencyFeesMode mode = it.Mode;
        a->OnExecute = [frame, count, mode](TbvxAction *) {
            GuardedCall([&] {
                if (!frame)
                    return;
                if (count)
                    TCountAgentFees::CountAgentFees(frame, frame->Container(), frame->Current(), mode);
                else
                    TCountAgentFees::ShowAgentFees(frame, frame->Container(), frame->Current(), mode, 0, {});
            });
        };
        a->OnUpdate = [frame, count, mode](TbvxAction *Self) {
            // Stays false for a destroyed pane, a hidden action or a count in a read-only pane,
            // which leaves the command disabled.
            bool on = false;
            // A read-only pane (a picker) only shows counted rows; it starts no count.
            if (frame && Self->isVisible() && !(count && frame->ReadOnly())) {
                TbuRecord r = frame->Current();
                if (count && mode == afmSrvGrTraffic)
                    on = TCountAgentFees::AllowCountAgencyFeesTraffic(frame->Container(), r);
                else if (count)
                    on = TCountAgentFees::AllowCountAgencyFeesTariff(frame->Container(), r);
                else
                    on = TCountAgentFees::AllowAgencyFees(frame->Container(), r, mode);
            }
            Self->setEnabled(on);
        };
        // QMenu does not take ownership of an action added this way.
        AMenu->addAction(a);
    }
}

// Only stores the function's address; the actions are created when the hook is called with a pane
// and its menu.
void PlugAgentFeesActions() { AddAgentFeesActionsHook = &AddAgentFeesActions; }
