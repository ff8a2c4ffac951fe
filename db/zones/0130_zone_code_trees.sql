-- The zones' and codes' trees: the subtrees of rows, the code search and the candidates of
-- duplicate codes.

-- Subtrees (the row and all below it), ending at a repeated row.
create or replace function bvx_zpc.zone_subtree(a_ids bigint[])
returns table (zone_id bigint, lvl bigint)
language sql stable
as $$
  with recursive down (zone_id, lvl) as (
    select z.zone_id, 0::bigint from brovix.zones z where z.zone_id = any (a_ids)
    union all
    select z.zone_id, d.lvl + 1 from down d join brovix.zones z on z.par_zone_id = d.zone_id
  ) cycle zone_id set is_cycle using path
  select d.zone_id, max(d.lvl) from down d where not d.is_cycle group by d.zone_id
$$;

create or replace function bvx_zpc.code_subtree(a_ids bigint[])
returns table (phone_code_id bigint, lvl bigint)
language sql stable
as $$
  with recursive down (phone_code_id, lvl) as (
    select p.phone_code_id, 0::bigint from brovix.phone_codes p where p.phone_code_id = any (a_ids)
    union all
    select p.phone_code_id, d.lvl + 1 from down d join brovix.phone_codes p on p.par_phone_code_id = d.phone_code_id
  ) cycle phone_code_id set is_cycle using path
  select d.phone_code_id, max(d.lvl) from down d where not d.is_cycle group by d.phone_code_id
$$;

-- How many codes a deletion of these codes removes, their sub-codes included.
create or replace function bvx_zpc.code_subtree_count(a_ids bigint[])
returns bigint
language sql stable
as $$ select count(*) from bvx_zpc.code_subtree(a_ids) $$;

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  select * from bvx_zpc.find_phone_codes(a_mask, a_field, a_phone_code_group_id, a_zone_group_id, a_service_class,
                                         a_call_types, a_source_id, a_on_dt, a_with_parents, a_with_children,
                                         null::varchar, null::varchar, null::bigint)
$$;

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                    a_oper_code varchar, a_not_set varchar)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  select * from bvx_zpc.find_phone_codes(a_mask, a_field, a_phone_code_group_id, a_zone_group_id, a_service_class,
                                         a_call_types, a_source_id, a_on_dt, a_with_parents, a_with_children,
                                         a_oper_code, a_not_set, null::bigint)
$$;

-- Codes found by a search text in one field and the filters, with their ancestors (flag -1)
-- and descendants (flag 1) when asked; the matches have flag 0. Without the tree the matches
-- come from one static statement here, planned from the arguments' values as they come (the
-- conditions not asked fold away), with no settings of its own: the tree's search routine plans
-- a dynamic statement and sets its planner options on every call. Its matches are the same.
create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                    a_oper_code varchar, a_not_set varchar, a_can_change_call_type bigint)
returns table (phone_code_id bigint, flag_m integer)
language plpgsql stable
as $$
declare
  v_pat text := bvx_zpc.mask_pattern(a_mask);
  -- '-' no search text; 'D' an id in full, looked up by the key.
  v_field char := case when a_mask is null or a_mask = '' then '-'
                       when coalesce(a_field, 'F') = 'I' and a_mask ~ '^[0-9]{1,18}$' then 'D'
                       else coalesce(a_field, 'F') end;
  v_id bigint := case when v_field = 'D' then a_mask::bigint end;
  v_not_set varchar := coalesce(a_not_set, '');
begin
  if not coalesce(a_with_parents, false) and not coalesce(a_with_children, false) then
    return query
    select p.phone_code_id, 0 from brovix.phone_codes p
     where case v_field when '-' then true
                        when 'F' then upper(p.full_phone_code) like upper(v_pat)
                        when 'C' then upper(p.phone_code) like upper(v_pat)
                        when 'N' then upper(p.phone_code_name) like upper(v_pat)
                        when 'D' then p.phone_code_id = v_id
                        when 'I' then p.phone_code_id::text like v_pat
                        else false end
       and case when strpos(v_not_set, 'G') > 0 then p.phone_code_group_id is null
                when a_phone_code_group_id is not null then p.phone_code_group_id = a_phone_code_group_id
                else true end
       and case when strpos(v_not_set, 'Z') > 0 then p.zone_group_id is null
                when a_zone_group_id is not null then p.zone_group_id = a_zone_group_id
                else true end
       and (a_service_class is null or p.service_class = a_service_class or p.service_class is null)
       and (a_call_types is null or p.call_type = any (a_call_types)
            or (p.call_type is null and array_position(a_call_types, null) is not null))
       and case when strpos(v_not_set, 'S') > 0 then p.source_id is null
                when a_source_id is not null then p.source_id = a_source_id
                else true end
       and case when strpos(v_not_set, 'O') > 0
                then not exists (select 1 from brovix.zone_groups g
                                  where g.zone_group_id = p.zone_group_id and g.oper_code is not null)
                when a_oper_code is not null
                then exists (select 1 from brovix.zone_groups g where g.zone_group_id = p.zone_group_id and g.oper_code = a_oper_code)
                else true end
       and (a_on_dt is null or ((p.begin_dt is null or p.begin_dt <= a_on_dt) and (p.end_dt is null or p.end_dt >= a_on_dt)))
       and (a_can_change_call_type is null or p.can_change_call_type = a_can_change_call_type);
    return;
  end if;
  return query
  with t as materialized (
    select * from bvx_zpc.find_phone_code_sets(a_mask, a_field, a_phone_code_group_id, a_zone_group_id,
                                               a_service_class, a_call_types, a_source_id, a_on_dt,
                                               a_with_parents, a_with_children, a_oper_code, a_not_set,
                                               a_can_change_call_type))
  select h, 0 from t, unnest(t.o_hits) h
  union all select u, -1 from t, unnest(t.o_ups) u
  union all select d, 1 from t, unnest(t.o_downs) d;
end
$$;

-- The codes whose key (grid, scheme, service class, source, full code; null parts equal) is
-- met more than once, from one pass over the table: a key of two codes names both by its least
-- and greatest id, and only the few keys of more go back to the table, by the full code's index.
create or replace function bvx_zpc.dup_candidates()
returns setof bigint
language plpgsql stable
rows 5000
set search_path = brovix, oracle, pg_catalog, pg_temp
set jit = off
set enable_hashjoin = off
set enable_mergejoin = off
as $$
begin
  return query
  with dk as materialized (
    select p.phone_code_group_id g, p.zone_group_id z, p.service_class s, p.source_id src, p.full_phone_code f,
           count(*) n, min(p.phone_code_id) lo, max(p.phone_code_id) hi
      from phone_codes p where p.full_phone_code is not null
     group by p.phone_code_group_id, p.zone_group_id, p.service_class, p.source_id, p.full_phone_code
    having count(*) > 1
  )
  select dk.lo from dk
  union all select dk.hi from dk
  union all
  select pc.phone_code_id
    from dk join phone_codes pc on pc.full_phone_code = dk.f
         and pc.phone_code_group_id is not distinct from dk.g and pc.zone_group_id is not distinct from dk.z
         and pc.service_class is not distinct from dk.s and pc.source_id is not distinct from dk.src
   where dk.n > 2 and pc.phone_code_id <> dk.lo and pc.phone_code_id <> dk.hi;
end
$$;
