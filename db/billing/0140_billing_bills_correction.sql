-- The charges of a document still to be reversed by its storno: those no recount replaced. The
-- caller reads them before the storno and gives them to copy_charges after it.
create or replace function bvx_make_bill.unreplaced_charges(a_bill_id bigint)
returns bigint[]
language plpgsql stable
as $$
begin
  return (select coalesce(array_agg(o.soper_id order by o.soper_id), '{}')
            from soper o where o.bill_id = a_bill_id and o.storned_by is null);
end
$$;

-- Live copies of reversed charges, to be billed again; a copy of a reversal stays one.
create or replace procedure bvx_make_bill.copy_charges(a_soper_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  insert into soper (service_id, oper_dt, oper_kind, oper_subtype, date_from, date_to, amount, value_sum, tvalue_sum,
                     p_tvalue_sum, cnt_sum, wire_id, is_auto, remark, storno_of)
  select o.service_id, o.oper_dt, o.oper_kind, o.oper_subtype, o.date_from, o.date_to, o.amount, o.value_sum,
         o.tvalue_sum, o.p_tvalue_sum, o.cnt_sum, o.wire_id, o.is_auto, o.remark, o.storno_of
    from soper o
   where o.soper_id = any (a_soper_ids) and o.storned_by is not null
   order by o.soper_id;
end
$$;
revoke execute on procedure bvx_make_bill.copy_charges(bigint[]) from public, brovix_staff;
