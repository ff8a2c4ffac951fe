-- The due date and the disconnection date of a document, from the payment and disconnection
-- delays of its payment plan counted from the document's date. pay_due_dt is the last day to
-- pay: the document is overdue from the day after. disconnect_dt is the last day before the
-- client may be cut off: an unpaid document is a disconnection candidate from the day after.
-- A document without a plan, of a plan without the delay, or a storno document has none.

alter table bills
  add column if not exists pay_due_dt    pg_catalog.date,
  add column if not exists disconnect_dt pg_catalog.date;
create index if not exists bills_disconnect_ix on bills (disconnect_dt)
  where disconnect_dt is not null and storno_bill_id is null;

-- Documents made before the dates existed get them from their plans, once: a document that has
-- either date keeps it.
update bills b
   set pay_due_dt = d.pay_due_dt, disconnect_dt = d.disconnect_dt
  from bills x cross join lateral bvx_payment_plan.due_dates(x.payment_plan_id, x.bill_date) d
 where x.bill_id = b.bill_id and b.payment_plan_id is not null and b.storno_bill_id is null
   and b.pay_due_dt is null and b.disconnect_dt is null
   and (d.pay_due_dt is not null or d.disconnect_dt is not null);
