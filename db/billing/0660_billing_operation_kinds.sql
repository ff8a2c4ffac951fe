-- A storno names the operation it reverses and the document that billed it; a reversed
-- operation names its storno and the day it was made.
create or replace function bvx_money.oper_storno_note(a_storno_of bigint, a_storned_by bigint)
returns varchar
language sql stable
as $$
  select case
           when a_storno_of is not null then
             ('Сторно операции № ' || a_storno_of
              || coalesce(', документ ' || (select bvx_bill_fmt.bill_name(coalesce(o.bill_id, e.bill_id))
                                              from brovix.soper o
                                              left join brovix.doc_entries e on e.doc_entry_id = o.bill_entry_id
                                             where o.soper_id = a_storno_of), ''))::varchar
           when a_storned_by is not null then
             ('Сторнирована операцией № ' || a_storned_by
              || coalesce(' от ' || (select to_char(s.create_dt, 'DD.MM.YYYY') from brovix.soper s
                                      where s.soper_id = a_storned_by), ''))::varchar
         end
$$;
revoke execute on function bvx_money.oper_name(char, char, bigint), bvx_money.oper_subtype_name(char, char),
  bvx_money.oper_storno_note(bigint, bigint) from public;
grant execute on function bvx_money.oper_name(char, char, bigint), bvx_money.oper_subtype_name(char, char),
  bvx_money.oper_storno_note(bigint, bigint) to brovix_staff;

-- The journals of an account's services as the accounts tab opens them: the operations of the
-- services an account pays for (soper) and the combined journal of the account (aoper), in which
-- the account's own operations carry the balance after them and the service operations the
-- balance at their moment. Codes of the service operations are prefixed 's', so that they never
-- meet the account's codes (a periodic charge 'P' is no payment 'P'). Here and not with the
-- account journal's objects, because it reads the storno columns and the names above.
create or replace view aoper as
select 'j' || j.joper_id as aoper_id, j.account_id, j.joper_id, null::bigint as soper_id, null::bigint as service_id,
       j.oper_type::varchar as oper_type, coalesce(t.name, j.oper_type::varchar) as oper_name, j.oper_dt, j.amount as qty_sum,
       sum(j.amount) over (partition by j.account_id order by j.oper_dt, j.joper_id) as balance,
       j.remark, j.bill_id, j.payment_doc_id,
       null::timestamp(0) as date_from, null::timestamp(0) as date_to, null::numeric as value_sum, null::bigint as cnt_sum,
       null::varchar as storno_note
  from joper j
  left join oper_types t on t.oper_type = j.oper_type
union all
select 's' || s.soper_id, aser.account_id, null, s.soper_id, s.service_id,
       's' || s.oper_kind, bvx_money.oper_name(s.oper_kind, s.oper_subtype, s.storno_of),
       s.oper_dt, s.amount,
       (select coalesce(sum(j.amount), 0) from joper j where j.account_id = aser.account_id and j.oper_dt <= s.oper_dt),
       st.name, s.bill_id, null,
       s.date_from, s.date_to, s.value_sum, s.cnt_sum, bvx_money.oper_storno_note(s.storno_of, s.storned_by)
  from soper s
  join accounts_services aser on aser.service_id = s.service_id
  join services sv on sv.service_id = s.service_id
  left join service_types st on st.service_type_id = sv.service_type_id;
