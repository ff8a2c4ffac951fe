drop trigger if exists billing_stat_reg_dt_t on billing_stat;
create or replace trigger billing_stat_reg_dt_t before insert or update on billing_stat
  for each row execute function bvx_billing_stat_reg_dt();

-- Rows counted before keep their month as the best known time.
update billing_stat set first_reg_dt = call_dt, last_reg_dt = call_dt where first_reg_dt is null;

create or replace function get_soper_remark(a_soper_id bigint)
returns varchar
language sql
stable
as $$
  select remark from soper where soper_id = a_soper_id
$$;
grant execute on function get_soper_remark(bigint) to brovix_staff;

-- The service journal's routines that the screens call (the operations tab of the accounts).
create schema if not exists bvx_soper authorization brovix_owner;
grant usage on schema bvx_soper to brovix_staff;

-- The registration period of the calls behind an operation: the first and last registration of
-- the usage records of its service in the operation's period (from the month it starts in to
-- its end or, without one, to the operation's date), one time when both are equal.
create or replace function bvx_soper.call_reg_period(a_soper_id bigint)
returns varchar
language sql
stable
as $$
  select case when min(b.first_reg_dt) is null then null
              when min(b.first_reg_dt) = max(b.last_reg_dt) then to_char(min(b.first_reg_dt), 'dd.mm.yy hh24:mi:ss')
              else to_char(min(b.first_reg_dt), 'dd.mm.yy hh24:mi:ss') || ' - '
                   || to_char(max(b.last_reg_dt), 'dd.mm.yy hh24:mi:ss') end
    from soper o
    join billing_stat b on b.service_id = o.service_id
                       and b.call_dt >= date_trunc('month', coalesce(o.date_from, o.oper_dt))
                       and b.call_dt <= greatest(coalesce(o.date_to, o.oper_dt), o.oper_dt)
   where o.soper_id = a_soper_id and b.call_qty <> 0
$$;
grant execute on function bvx_soper.call_reg_period(bigint) to brovix_staff;

-- Deleting operations of the service journal. An operation may go when it is a test one, when
-- its service is not priced by tariffs (accounting type 'T' or none) and no bill entry was made
-- of it, and, for a tariff service, when no calls were registered for it or it was neither
-- charged nor measured and is in no bill entry. The whole call is refused when one of the
-- operations may not go, so that a batch is deleted entirely or not at all; the right is
-- "delete" on soper.
create or replace function bvx_soper.delete_ops(a_soper_ids bigint[])
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('soper', 'D');
  perform 1 from soper where soper_id = any(a_soper_ids) order by soper_id for update;
  if exists (select 1
               from soper o
               join services s on s.service_id = o.service_id
               join service_types st on st.service_type_id = s.service_type_id
               cross join lateral (select coalesce(nullif(trim(st.accounting_type), ''), 'T') = 'T' tariff) k
              where o.soper_id = any(a_soper_ids)
                and not ((o.bill_entry_id is null and (not k.tariff or (o.amount = 0 and coalesce(o.value_sum, 0) = 0)))
                         or o.oper_subtype is not distinct from 't'
                         or (k.tariff and bvx_soper.call_reg_period(o.soper_id) is null))) then
    perform raise_application_error(-20512, 'Операция вошла в документ или по ней зарегистрированы звонки: её нельзя удалить');
  end if;
  delete from soper where soper_id = any(a_soper_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_soper.delete_ops(bigint[]) from public;
grant execute on function bvx_soper.delete_ops(bigint[]) to brovix_staff;
