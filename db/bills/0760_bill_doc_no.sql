-- Sets the grouping index of a document (0 or null: none) as the editor saves it, in the editor's
-- unit; a manual document with one service group then follows the plan of that index. Gives the
-- document's id, so that it takes the id save_bill gives.
create or replace function bvx_bill.set_doc_no(a_bill_id bigint, a_doc_no bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_made boolean;
begin
  if a_doc_no < 0 then
    perform raise_application_error(-20712, 'Индекс группировки не может быть отрицательным');
  end if;
  select xmin = pg_current_xact_id()::xid into v_made from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20713, format('Документ %s не найден', a_bill_id));
  end if;
  -- A document made in this transaction (by save_bill) needs the right to make one, else to edit.
  perform bvx_rights.check('bills', case when v_made then 'C' else 'E' end);
  update bills set doc_no = nullif(a_doc_no, 0) where bill_id = a_bill_id returning * into b;
  if b.is_manual = 1 and b.service_group_id is not null then
    update bills
       set payment_plan_id = bvx_payment_plan.plan_for(b.doc_type_id, b.service_group_id, b.bill_group_id, b.doc_no)
     where bill_id = a_bill_id;
  end if;
  return a_bill_id;
end
$$;
