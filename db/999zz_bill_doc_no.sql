-- The grouping index of a document: the document editor sets it, and the payment plan of a
-- document is that of its index (a plan of the same srv_doc_no before one of none).

-- The plan a document of a type, service group and grouping index (0 or null: none) is made by:
-- as plan_for of three, among the plans of that index or of none, one of the index first.
create or replace function bvx_payment_plan.plan_for(a_doc_type_id bigint, a_service_group_id bigint,
                                                     a_bill_group_id bigint, a_doc_no bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.payment_plan_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join payment_plans p on p.doc_type_id = a_doc_type_id and p.skip_generation = 0
   where sg.service_group_id = a_service_group_id
     and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
     and (p.service_class is null or p.service_class = sg.service_class)
     and (coalesce(p.srv_doc_no, 0) = 0 or p.srv_doc_no = coalesce(a_doc_no, 0))
     and (p.service_group_id = sg.service_group_id
          or (p.service_group_id is null and p.contract_id = sg.contract_id)
          or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
          or (p.contract_id is null and p.client_group_id is null))
   order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                 when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
            p.service_class nulls last, coalesce(p.srv_doc_no, 0) = 0, p.payment_plan_id
   limit 1
$$;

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
