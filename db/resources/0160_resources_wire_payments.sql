-- qty_sum and amount are one sum under two names: whichever was written fills the other.
create or replace function bvx_joper_sum_sync()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    new.amount := coalesce(new.amount, new.qty_sum);
    new.qty_sum := coalesce(new.qty_sum, new.amount);
  elsif new.qty_sum is distinct from old.qty_sum then
    new.amount := new.qty_sum;
  elsif new.amount is distinct from old.amount then
    new.qty_sum := new.amount;
  end if;
  return new;
end
$$;
drop trigger if exists joper_sum_sync_t on joper;
create or replace trigger joper_sum_sync_t before insert or update of amount, qty_sum on joper
  for each row execute function bvx_joper_sum_sync();
drop trigger if exists joper_balance_t on joper;

-- What the resource card's account page shows of an account.
create or replace view account_info_for_wire as
select a.account_id, a.client_id, c.code, a.name, a.balance as qty_units, a.currency,
       (select count(*) from client_wires w where w.account_id = a.account_id) as wires_qty
  from accounts a left join clients c on c.client_id = a.client_id;

-- The right to enter such payments (verb "create").
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Платежи на счет ресурса', 'wires_add_payment', 'C', 'Ресурсы'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'wires_add_payment');
