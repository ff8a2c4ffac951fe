-- The journals of an account's services as the accounts tab opens them: the operations of the
-- services an account pays for (soper) and the combined journal of the account (aoper), in which
-- the account's own operations carry the balance after them and the service operations the
-- balance at their moment. Codes of the service operations are prefixed 's', so that they never
-- meet the account's codes (a periodic charge 'P' is no payment 'P').

create or replace view aoper as
select 'j' || j.joper_id as aoper_id, j.account_id, j.joper_id, null::bigint as soper_id, null::bigint as service_id,
       j.oper_type::varchar as oper_type, coalesce(t.name, j.oper_type::varchar) as oper_name, j.oper_dt, j.amount as qty_sum,
       sum(j.amount) over (partition by j.account_id order by j.oper_dt, j.joper_id) as balance,
       j.remark, j.bill_id, j.payment_doc_id
  from joper j
  left join oper_types t on t.oper_type = j.oper_type
union all
select 's' || s.soper_id, aser.account_id, null, s.soper_id, s.service_id,
       's' || s.oper_kind, case s.oper_kind when 'P' then 'Абонентская плата' else s.oper_kind::varchar end,
       s.oper_dt, s.amount,
       (select coalesce(sum(j.amount), 0) from joper j where j.account_id = aser.account_id and j.oper_dt <= s.oper_dt),
       st.name, s.bill_id, null
  from soper s
  join accounts_services aser on aser.service_id = s.service_id
  join services sv on sv.service_id = s.service_id
  left join service_types st on st.service_type_id = sv.service_type_id;
