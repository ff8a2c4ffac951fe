-- The journal of balance-account operations of all clients. The operations of a period are read
-- by date; the accounts are narrowed by the filter in the same query, so that it can run in
-- parallel (a list of ids in a session's temporary table bars that, and filling it with every
-- account of a big operator was itself the dearest step).

create index if not exists joper_oper_dt_ix on joper (oper_dt, joper_id);

drop procedure if exists bvx_debtors.fill_journal_accounts(varchar, bigint, varchar, bigint);

-- Accounts of visible categories only; a_type_mode 0 any type, 1 none set, 2 a_account_type; a
-- client group takes its subgroups and the clients that belong to any of them as an additional
-- group. A null bound leaves that end of the period open.
create or replace function bvx_debtors.journal_rows(a_from timestamp, a_to timestamp, a_account_cat varchar,
                                                    a_type_mode bigint, a_account_type varchar, a_client_group_id bigint)
returns table (joper_id bigint, account_id bigint, client_id bigint, oper_dt text, client_code text,
               account_name text, oper_type text, oper_type_name text, amount text, currency text, remark text)
language plpgsql stable
-- No work_mem of its own: with room to sort a month whole in memory the planner takes one
-- process for it, and the parallel read and sort of the session's work_mem is twice as fast.
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_groups bigint[];
  v_sql text := 'select j.joper_id, j.account_id, a.client_id, to_char(j.oper_dt, ''YYYYMMDDHH24MISS''), c.code::text,
       a.name::text, j.oper_type::text,
       coalesce(ot.name, case when j.bill_id is not null then ''Начисление'' when j.payment_doc_id is not null then ''Платёж'' end)::text,
       j.amount::text, a.currency::text, j.remark::text
  from joper j
  join accounts a on a.account_id = j.account_id
  join account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0
  join clients c on c.client_id = a.client_id
  left join oper_types ot on ot.oper_type = j.oper_type
 where true';
begin
  if a_type_mode is not null and a_type_mode not in (0, 1, 2) then
    perform raise_application_error(-20001, format('Неизвестный отбор по типу счета: %s', a_type_mode));
  end if;
  if a_client_group_id is not null then
    with recursive g (client_group_id) as (
      select a_client_group_id
      union
      select cg.client_group_id from client_groups cg join g on cg.par_group_id = g.client_group_id
    ) select array_agg(g.client_group_id) into v_groups from g;
    v_sql := v_sql || ' and (c.client_group_id = any ($6) or exists (select 1 from clients_groups_belongs b
                                 where b.client_id = a.client_id and b.client_group_id = any ($6)))';
  end if;
  -- Only the conditions in force are written, so that each plan is made for them.
  if a_from is not null then
    v_sql := v_sql || ' and j.oper_dt >= $1';
  end if;
  if a_to is not null then
    v_sql := v_sql || ' and j.oper_dt < $2';
  end if;
  if a_account_cat is not null then
    v_sql := v_sql || ' and a.account_cat = $3';
  end if;
  if a_type_mode = 1 then
    v_sql := v_sql || ' and a.account_type is null';
  elsif a_type_mode = 2 then
    v_sql := v_sql || ' and a.account_type = $4';
  end if;
  return query execute v_sql || ' order by j.oper_dt, j.joper_id'
    using a_from, a_to, a_account_cat, a_account_type, a_type_mode, v_groups;
end
$$;

grant execute on function bvx_debtors.journal_rows(timestamp, timestamp, varchar, bigint, varchar, bigint) to brovix_staff;
