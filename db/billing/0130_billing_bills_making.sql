create schema if not exists bvx_make_bill authorization brovix_owner;
grant usage on schema bvx_make_bill to brovix_staff;

create index if not exists soper_bill_entry_ix on soper (bill_entry_id);
create index if not exists soper_bill_ix on soper (bill_id);

-- Removes a document and everything hung on it, and frees its charges for the next run: the
-- charges it billed, its journal operation, entries, states and links. Refuses a locked one.
create or replace procedure bvx_make_bill.drop_bill(a_bill_id bigint)
language plpgsql
as $$
declare
  v_reason varchar;
begin
  perform 1 from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  v_reason := bvx_bill_locked_reason(a_bill_id);
  if v_reason is not null then
    perform raise_application_error(-20541, v_reason || ': удаление и перевыставление невозможны');
  end if;
  update soper set bill_entry_id = null, bill_id = null
   where bill_id = a_bill_id or bill_entry_id in (select doc_entry_id from doc_entries where bill_id = a_bill_id);
  delete from joper where bill_id = a_bill_id;
  delete from bills where bill_id = a_bill_id;
end
$$;

-- Deletes a document that is neither paid nor cancelled; its charges are billed again by the next run.
create or replace procedure bvx_make_bill.delete_bill(a_bill_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bills', 'D');
  call bvx_make_bill.drop_bill(a_bill_id);
end
$$;
