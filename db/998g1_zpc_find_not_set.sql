-- The code search with the operator filter, the "not set" items of the manager's filters and
-- whether a code may change its call type. The older forms without them answer as before.

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                    a_oper_code varchar, a_not_set varchar, a_can_change_call_type bigint)
returns table (phone_code_id bigint, flag_m integer)
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A step of the tree walk is a few index probes per row; the statistics of a tree of few big
-- parents make the planner expect thousands of children for each and scan the whole table.
set jit = off
set enable_hashjoin = off
set enable_mergejoin = off
set max_parallel_workers_per_gather = 0
as $$
declare
  w text := 'true';
  hits bigint[];
  seen bigint[];
  pars bigint[];
  lvl bigint[];
  ups bigint[] := '{}';
  downs bigint[] := '{}';
begin
  if a_mask is not null and a_mask <> '' then
    w := w || case coalesce(a_field, 'F')
                when 'F' then ' and upper(p.full_phone_code) like upper($1)'
                when 'C' then ' and upper(p.phone_code) like upper($1)'
                when 'N' then ' and upper(p.phone_code_name) like upper($1)'
                -- An id in full by the key, a pattern over the ids' digits.
                when 'I' then case when a_mask ~ '^[0-9]{1,18}$' then ' and p.phone_code_id = $8'
                                   else ' and p.phone_code_id::text like $1' end
                else ' and false' end;
  end if;
  -- A letter of a_not_set asks for the codes without that value: G grid, Z scheme, O operator,
  -- S source; a null among the call types for the codes without a call type.
  if strpos(coalesce(a_not_set, ''), 'G') > 0 then w := w || ' and p.phone_code_group_id is null';
  elsif a_phone_code_group_id is not null then w := w || ' and p.phone_code_group_id = $2'; end if;
  if strpos(coalesce(a_not_set, ''), 'Z') > 0 then w := w || ' and p.zone_group_id is null';
  elsif a_zone_group_id is not null then w := w || ' and p.zone_group_id = $3'; end if;
  -- A code kept for no class stands in every class's search.
  if a_service_class is not null then w := w || ' and (p.service_class = $4 or p.service_class is null)'; end if;
  if a_call_types is not null then
    w := w || ' and (p.call_type = any ($5) or (p.call_type is null and array_position($5, null) is not null))';
  end if;
  if strpos(coalesce(a_not_set, ''), 'S') > 0 then w := w || ' and p.source_id is null';
  elsif a_source_id is not null then w := w || ' and p.source_id = $6'; end if;
  if strpos(coalesce(a_not_set, ''), 'O') > 0 then
    w := w || ' and not exists (select 1 from zone_groups g where g.zone_group_id = p.zone_group_id and g.oper_code is not null)';
  elsif a_oper_code is not null then
    w := w || ' and exists (select 1 from zone_groups g where g.zone_group_id = p.zone_group_id and g.oper_code = $9)';
  end if;
  if a_on_dt is not null then
    w := w || ' and (p.begin_dt is null or p.begin_dt <= $7) and (p.end_dt is null or p.end_dt >= $7)';
  end if;
  -- 1 the codes that may change their call type, 0 those that may not, null either.
  if a_can_change_call_type is not null then w := w || ' and p.can_change_call_type = $10'; end if;
  execute 'select coalesce(array_agg(p.phone_code_id), ''{}''), '
          || 'coalesce(array_agg(distinct p.par_phone_code_id) filter (where p.par_phone_code_id is not null), ''{}'') '
          || 'from phone_codes p where ' || w into hits, pars
    using bvx_zpc.mask_pattern(a_mask), a_phone_code_group_id, a_zone_group_id, a_service_class, a_call_types,
          a_source_id, a_on_dt, case when a_field = 'I' and a_mask ~ '^[0-9]{1,18}$' then a_mask::bigint end,
          a_oper_code, a_can_change_call_type;
  seen := hits;
  -- Level by level, each step by the index and never back to a row already met.
  if coalesce(a_with_parents, false) then
    lvl := array(select unnest(pars) except select unnest(seen));
    loop
      exit when cardinality(lvl) = 0;
      ups := ups || lvl;
      seen := seen || lvl;
      lvl := array(select p.par_phone_code_id from unnest(lvl) u join phone_codes p on p.phone_code_id = u
                    where p.par_phone_code_id is not null
                   except select unnest(seen));
    end loop;
  end if;
  if coalesce(a_with_children, false) then
    lvl := hits;
    loop
      lvl := array(select p.phone_code_id from unnest(lvl) u join phone_codes p on p.par_phone_code_id = u
                   except select unnest(seen));
      exit when cardinality(lvl) = 0;
      downs := downs || lvl;
      seen := seen || lvl;
    end loop;
  end if;
  return query select h, 0 from unnest(hits) h
               union all select u, -1 from unnest(ups) u
               union all select d, 1 from unnest(downs) d;
end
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

create or replace function bvx_zpc.find_phone_codes(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                    a_zone_group_id bigint, a_service_class char,
                                                    a_call_types varchar[], a_source_id bigint,
                                                    a_on_dt timestamp, a_with_parents boolean, a_with_children boolean)
returns table (phone_code_id bigint, flag_m integer)
language sql stable
as $$
  select * from bvx_zpc.find_phone_codes(a_mask, a_field, a_phone_code_group_id, a_zone_group_id, a_service_class,
                                         a_call_types, a_source_id, a_on_dt, a_with_parents, a_with_children,
                                         null::varchar, null::varchar)
$$;
