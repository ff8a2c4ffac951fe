-- Deletes a plan with its rates; one that documents name is refused.
create or replace function bvx_payment_plan.delete_plan(a_payment_plan_id bigint)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('payment_plans', 'D');
  if exists (select 1 from bills b where b.payment_plan_id = a_payment_plan_id) then
    perform raise_application_error(-20976, 'По условию оплаты выставлены документы: удаление невозможно');
  end if;
  delete from payment_plan_classifiers where payment_plan_id = a_payment_plan_id;
  delete from payment_plans where payment_plan_id = a_payment_plan_id;
  if not found then
    perform raise_application_error(-20973, 'Условие оплаты не найдено: его удалили');
  end if;
end
$$;
