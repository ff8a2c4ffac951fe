-- The month run's schema: its charges and their steps are the billing's (db/billing/).
create schema if not exists bvx_periodic authorization brovix_owner;

-- ---- The periodic charge by the plans ----------------------------------------------------------

-- The number of resources of a service group that a group with resource counting counts on a day.
create or replace function bvx_periodic.counted_wires(a_service_group_id bigint, a_wire_types varchar,
                                                      a_subtypes varchar, a_day timestamp)
returns bigint
language sql stable
as $$
  select count(*)
    from client_wires cw
   where cw.service_group_id = a_service_group_id
     and cw.begin_dt < a_day + interval '1 day' and (cw.end_dt is null or cw.end_dt >= a_day)
     and (a_wire_types is null or strpos(a_wire_types, cw.wire_type) > 0)
     and (a_subtypes is null
          or (a_subtypes = '-1' and cw.wire_subtype_id is null)
          or (a_subtypes <> '-1' and cw.wire_subtype_id = any (string_to_array(a_subtypes, ',')::bigint[])))
$$;
