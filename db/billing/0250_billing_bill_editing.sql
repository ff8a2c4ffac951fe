create schema if not exists bvx_bill_edit authorization brovix_owner;
grant usage on schema bvx_bill_edit to brovix_staff;

-- Deletes the chosen documents. A document with a secondary document that is not chosen stays,
-- unless a_with_refs is 1: then its secondary documents (and theirs) go first. A paid, storno or
-- storned document stops the whole deletion. The ids deleted.
create or replace function bvx_bill_edit.delete_bills(a_bill_ids bigint[], a_with_refs bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_set bigint[];
  v_done bigint[] := '{}';
  v_id bigint;
  v_left boolean := true;
begin
  perform bvx_rights.check('bills', 'D');
  if coalesce(a_with_refs, 0) = 1 then
    with recursive d(bill_id) as (
           select unnest(a_bill_ids)
           union
           select r.bill_id from bill_refs r join d on r.ref_bill_id = d.bill_id)
    select array_agg(distinct d.bill_id) into v_set from d;
  else
    select array_agg(distinct u.id) into v_set from unnest(a_bill_ids) u(id)
     where u.id not in (select bvx_bill.bills_with_children(a_bill_ids));
  end if;
  -- Secondary documents before the ones they were made from.
  while v_left loop
    v_left := false;
    for v_id in select x.id from unnest(coalesce(v_set, '{}')) x(id)
                 where not (x.id = any (v_done))
                   and not exists (select 1 from bill_refs r where r.ref_bill_id = x.id and not (r.bill_id = any (v_done)))
                 order by x.id desc loop
      call bvx_make_bill.drop_bill(v_id);
      v_done := v_done || v_id;
      v_left := true;
    end loop;
  end loop;
  return v_done;
end
$$;
