-- Whether a client belongs to a group: its main or an additional group is the group or one of
-- its subgroups (a loop of parents ends).
create or replace function is_client_in_group(a_client_id bigint, a_client_group_id bigint)
returns smallint
language sql stable
as $$
  select case when exists (
    with recursive g (client_group_id) as (
      select a_client_group_id
      union
      select cg.client_group_id from brovix.client_groups cg join g on cg.par_group_id = g.client_group_id
    ) cycle client_group_id set is_cycle using path
    select 1 from g
     where not g.is_cycle
       and (exists (select 1 from brovix.clients c
                     where c.client_id = a_client_id and c.client_group_id = g.client_group_id)
            or exists (select 1 from brovix.clients_groups_belongs b
                        where b.client_id = a_client_id and b.client_group_id = g.client_group_id)))
  then 1 else 0 end::smallint
$$;

-- Whether an object's period meets [a_from, a_to] (an open end: no limit). The kind is the
-- selector's letter: G client group, C client, c contract, g service group, s service,
-- w resource, A balance account; groups and accounts have no period.
create or replace function bvx_get.obj_is_active_in(a_kind varchar, a_id bigint, a_from timestamp, a_to timestamp)
returns smallint
language plpgsql stable
as $$
declare
  b timestamp(0);
  e timestamp(0);
  ok boolean := true;
begin
  case a_kind
    when 'G', 'A' then
      return 1;
    when 'C' then
      select c.begin_dt, c.end_dt into b, e from clients c where c.client_id = a_id;
    when 'c' then
      select cc.begin_dt, coalesce(cc.done_dt, cc.end_dt) into b, e from client_contracts cc where cc.contract_id = a_id;
    when 'g' then
      select sg.begin_dt, sg.end_dt into b, e from service_groups sg where sg.service_group_id = a_id;
    when 's' then
      select s.begin_dt, s.end_dt, s.is_active = 1 into b, e, ok from services s where s.service_id = a_id;
    when 'w' then
      select w.begin_dt, w.end_dt into b, e from client_wires w where w.wire_id = a_id;
    else
      perform raise_application_error(-20101, 'Неизвестный вид объекта: ' || coalesce(a_kind, 'null'));
  end case;
  if not found then
    return 0;
  end if;
  return case when coalesce(ok, false)
                   and (a_to is null or b is null or b <= a_to)
                   and (a_from is null or e is null or e >= a_from)
              then 1 else 0 end;
end
$$;

-- Text colours of the selector's rows: grey for what is not active on the work date.
create or replace function bvx_get.client_color(a_id bigint) returns bigint language sql stable as $$
  select case when bvx_get.obj_is_active_in('C', a_id, bvx_session.work_date(), bvx_session.work_date()) = 1
              then 0 else 8421504 end::bigint
$$;
create or replace function bvx_get.contract_color(a_id bigint) returns bigint language sql stable as $$
  select case when bvx_get.obj_is_active_in('c', a_id, bvx_session.work_date(), bvx_session.work_date()) = 1
              then 0 else 8421504 end::bigint
$$;
create or replace function bvx_get.service_group_color(a_id bigint) returns bigint language sql stable as $$
  select case when bvx_get.obj_is_active_in('g', a_id, bvx_session.work_date(), bvx_session.work_date()) = 1
              then 0 else 8421504 end::bigint
$$;
create or replace function bvx_get.service_color(a_id bigint) returns bigint language sql stable as $$
  select case when bvx_get.obj_is_active_in('s', a_id, bvx_session.work_date(), bvx_session.work_date()) = 1
              then 0 else 8421504 end::bigint
$$;
create or replace function bvx_get.wire_color(a_id bigint) returns bigint language sql stable as $$
  select case when bvx_get.obj_is_active_in('w', a_id, bvx_session.work_date(), bvx_session.work_date()) = 1
              then 0 else 8421504 end::bigint
$$;

-- The value of an entity's custom parameter on the work date (several values joined by ", ").
create or replace function get_client_param(a_id bigint, a_code varchar, a_mode bigint)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from client_params p
   where p.client_id = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date())
$$;
create or replace function get_contract_param(a_id bigint, a_code varchar, a_mode bigint)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from contract_params p
   where p.contract_id = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date())
$$;
create or replace function get_sgroup_param(a_id bigint, a_code varchar, a_mode bigint)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from service_group_params p
   where p.service_group_id = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date())
$$;
create or replace function get_service_param(a_id bigint, a_code varchar, a_mode bigint)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from service_params p
   where p.service_id = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date())
$$;
create or replace function get_wire_param_def(a_id bigint, a_code varchar, a_mode bigint)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from client_wire_params p
   where p.wire_id = a_id and p.param_code = a_code
     and (p.begin_date is null or p.begin_date <= bvx_session.work_date())
     and (p.end_date is null or p.end_date >= bvx_session.work_date())
$$;
create or replace function get_account_param(a_id bigint, a_code varchar)
returns varchar language sql stable as $$
  select string_agg(p.value, ', ' order by p.value) from account_params p
   where p.account_id = a_id and p.param_code = a_code
     and (p.begin_dt is null or p.begin_dt <= bvx_session.work_date())
     and (p.end_dt is null or p.end_dt >= bvx_session.work_date())
$$;

do $$
declare
  r record;
begin
  for r in select * from (values
      ('client_group_classifiers', 'client_group_id'),
      ('client_classifiers', 'client_id'),
      ('contract_classifiers', 'contract_id'),
      ('service_group_classifiers', 'service_group_id'),
      ('service_classifiers', 'service_id'),
      ('client_wire_classifiers', 'wire_id')) as t(tbl, key_col) loop
    execute format('create or replace view %I as select u as %I from bvx_classifier_uc_ids(%L, %L) u',
                   r.tbl || '_uc', r.key_col, r.tbl, r.key_col);
  end loop;
end
$$;
