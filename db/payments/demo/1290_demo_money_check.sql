-- The demo's money holds together, or the demo does not load: every document has its client and
-- equals its lines, its paid sum is what its payments and settlements gave it, every payment's
-- rest is what its links left, and every balance equals its journal.
do $$
declare
  v_faults text;
begin
  select string_agg(f, E'\n') into v_faults
    from (select format('документ %s: сумма %s, строки %s', b.bill_id, b.total_sum,
                        coalesce((select sum(e.amount) from brovix.doc_entries e where e.bill_id = b.bill_id), 0)) f
            from brovix.bills b
           where b.total_sum <> coalesce((select sum(e.amount) from brovix.doc_entries e where e.bill_id = b.bill_id), 0)
          union all
          select format('документ %s без клиента', b.bill_id) from brovix.bills b where b.client_id is null
          union all
          select format('документ %s: оплачено %s, связи и зачёты %s', b.bill_id, b.payed_sum, x.paid)
            from brovix.bills b
            cross join lateral (select coalesce((select sum(l.link_sum) from brovix.payment_bill_links l where l.bill_id = b.bill_id), 0)
                                       + coalesce((select sum(s.settle_sum) from brovix.bill_settlements s where s.bill_id = b.bill_id), 0)
                                       - coalesce((select sum(s.settle_sum) from brovix.bill_settlements s
                                                    where s.credit_bill_id = b.bill_id), 0) paid) x
           where b.payed_sum <> x.paid
          union all
          select format('платёж %s: остаток %s, по связям %s', p.payment_doc_id, p.rest_payment_sum, x.rest)
            from brovix.payment_docs p
            cross join lateral (select case when p.cancel_dt is not null then 0 else
                                  p.payment_sum + p.nds_sum
                                  - coalesce((select sum(l.link_sum) from brovix.payment_bill_links l
                                               where l.payment_doc_id = p.payment_doc_id), 0)
                                  - coalesce((select sum(c.payment_sum + c.nds_sum) from brovix.payment_docs c
                                               where c.parent_payment_doc_id = p.payment_doc_id), 0) end rest) x
           where p.rest_payment_sum <> x.rest
          union all
          select format('балансовый счёт %s: остаток %s, журнал %s', a.account_id, a.balance, j.s)
            from brovix.accounts a
            cross join lateral (select coalesce(sum(o.amount), 0) s from brovix.joper o where o.account_id = a.account_id) j
           where a.balance <> j.s
           order by 1) q;
  if v_faults is not null then
    raise exception E'Деньги демонстрационной базы не сходятся:\n%', v_faults;
  end if;
end
$$;
