// The bill-making hooks (see the header).
#include "bills/data/bill_making.h"

#include "ground/exceptions.h"

TBillMakingHooks &BillMakingHooks()
{
    static TBillMakingHooks hooks;
    return hooks;
}

const TBillMakingHooks &BillMaking()
{
    const TBillMakingHooks &h = BillMakingHooks();
    // The billing module fills them all in at once.
    if (!h.MakeBills || !h.RemakeBill || !h.CorrectBill || !h.CorrectIfChanged || !h.DeleteBill || !h.DeleteBills
        || !h.SaveBill || !h.BillServices)
        throw EbvxException(QStringLiteral("Операция с документами недоступна: модуль биллинга не подключён"));
    return h;
}
