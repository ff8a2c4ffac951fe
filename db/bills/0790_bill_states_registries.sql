-- A bill's state and its place in a registry, set by the routines that check the user's right.

-- Sets (a_op 1) or removes (a_op -1) one state mark on documents: one row per document and
-- state, dated a_dt or, without one, by the server's clock. Two clerks marking the same document
-- leave one row, dated by the later. The rows as stored (removed: create_dt null); an unknown
-- code changes nothing. The payment, storno and registration states follow their own routines.
create or replace function bvx_bill.set_state(a_bill_ids bigint[], a_code varchar, a_dt timestamp, a_op bigint)
returns table (bill_id bigint, create_dt timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
#variable_conflict use_column
declare
  v_type bigint;
begin
  perform bvx_rights.check('bills', 'E');
  if upper(a_code) in ('PAYED', 'SOMEPAYED', 'STORNED', 'REGISTERED') then
    perform raise_application_error(-20720, format('Состояние %s устанавливается своей операцией', upper(a_code)));
  end if;
  select t.bill_state_type_id into v_type from bill_state_types t where upper(t.code) = upper(a_code);
  if v_type is null or a_op not in (1, -1) then
    return;
  end if;
  if a_op = 1 then
    return query
      insert into bill_states as s (bill_id, bill_state_type_id, create_dt, personal_id)
      select b.bill_id, v_type, coalesce(a_dt, localtimestamp(0)), bvx_current_personal_id()
        from bills b
       where b.bill_id = any (a_bill_ids)
      on conflict (bill_id, bill_state_type_id)
        do update set create_dt = excluded.create_dt, personal_id = excluded.personal_id
      returning s.bill_id, s.create_dt::timestamp;
  else
    return query
      delete from bill_states s
       where s.bill_id = any (a_bill_ids) and s.bill_state_type_id = v_type
      returning s.bill_id, null::timestamp;
  end if;
end
$$;

-- Registers documents in a registry (0 or null: none): each not yet registered gets the state
-- REGISTERED and the registry; a registered one is left alone (it moves only after unregistering).
-- The ids registered, in the order given.
create or replace function bvx_bill.register_bills(a_bill_ids bigint[], a_registry_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
  v_ids bigint[];
begin
  perform bvx_rights.check('bills', 'E');
  select bill_state_type_id into v_type from bill_state_types where code = 'REGISTERED';
  if nullif(a_registry_id, 0) is not null and not exists (select 1 from bill_registries where registry_id = a_registry_id) then
    perform raise_application_error(-20721, format('Реестр %s не найден', a_registry_id));
  end if;
  perform 1 from bills where bill_id = any (a_bill_ids) order by bill_id for update;
  with todo as (
         select u.id, min(u.n) n from unnest(a_bill_ids) with ordinality u(id, n)
          where exists (select 1 from bills b where b.bill_id = u.id)
            and not exists (select 1 from bill_states s where s.bill_id = u.id and s.bill_state_type_id = v_type)
          group by u.id),
       marked as (
         insert into bill_states (bill_id, bill_state_type_id, create_dt, personal_id)
         select t.id, v_type, localtimestamp(0), bvx_current_personal_id() from todo t
         returning bill_id),
       moved as (
         update bills b set registry_id = nullif(a_registry_id, 0) from todo t where b.bill_id = t.id
         returning b.bill_id)
  select array_agg(t.id order by t.n) into v_ids from todo t;
  return coalesce(v_ids, '{}');
end
$$;

-- Takes documents out of their registries: the state REGISTERED goes and the registry with it.
create or replace function bvx_bill.unregister_bills(a_bill_ids bigint[])
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_ids bigint[];
begin
  perform bvx_rights.check('bills', 'E');
  with gone as (
         delete from bill_states s using bill_state_types t
          where t.bill_state_type_id = s.bill_state_type_id and t.code = 'REGISTERED' and s.bill_id = any (a_bill_ids)
         returning s.bill_id),
       moved as (
         update bills b set registry_id = null where b.bill_id = any (a_bill_ids) returning b.bill_id)
  select array_agg(g.bill_id order by g.bill_id) into v_ids from gone g;
  return coalesce(v_ids, '{}');
end
$$;
