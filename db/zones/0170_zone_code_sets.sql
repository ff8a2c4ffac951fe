-- The code search with the operator filter, the "not set" items of the manager's filters and
-- whether a code may change its call type. The older forms without them answer as before.
--
-- Its tree: the parents and children of the matches are found by skipping along the tree's
-- indexes instead of one probe per code, so that a level of leaves or of roots costs a few
-- probes. The search gives its three sets as arrays, and the function the screens call is a
-- plain query over them that the planner inlines, so the rows are not stored again on the way out.

create or replace function bvx_zpc.find_phone_code_sets(a_mask varchar, a_field char, a_phone_code_group_id bigint,
                                                        a_zone_group_id bigint, a_service_class char,
                                                        a_call_types varchar[], a_source_id bigint,
                                                        a_on_dt timestamp, a_with_parents boolean, a_with_children boolean,
                                                        a_oper_code varchar, a_not_set varchar, a_can_change_call_type bigint,
                                                        out o_hits bigint[], out o_ups bigint[], out o_downs bigint[])
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
-- The tree steps are single-row index probes; the statistics of a tree of few big parents
-- would make the planner expect thousands of children for each and scan the whole table.
set jit = off
set enable_hashjoin = off
set enable_mergejoin = off
set max_parallel_workers_per_gather = 0
-- The steps' plans do not depend on the lists' lengths; planned once with the lists inlined
-- they would cost more than the probes.
set plan_cache_mode = force_generic_plan
as $$
declare
  w text := 'true';
  sorted bigint[];
  lvl bigint[];
begin
  o_ups := '{}';
  o_downs := '{}';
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
  -- The matches in the order read and what the steps below need: the matches sorted, their
  -- parents that are not matches, sorted (looked up in the sorted matches by halves).
  execute 'select q.a, q.s, '
          || case when coalesce(a_with_parents, false)
                  then 'array(select x from unnest(q.d) x where q.s[width_bucket(x, q.s)] is distinct from x order by x) '
                  else 'null::bigint[] ' end
          || 'from (select coalesce(array_agg(p.phone_code_id), ''{}'') a, '
          || case when coalesce(a_with_children, false) or coalesce(a_with_parents, false)
                  then 'coalesce(array_agg(p.phone_code_id order by p.phone_code_id), ''{}'') s, '
                  else 'null::bigint[] s, ' end
          || case when coalesce(a_with_parents, false)
                  then 'coalesce(array_agg(distinct p.par_phone_code_id) filter (where p.par_phone_code_id is not null), ''{}'') d '
                  else 'null::bigint[] d ' end
          || 'from phone_codes p where ' || w || ') q' into o_hits, sorted, lvl
    using bvx_zpc.mask_pattern(a_mask), a_phone_code_group_id, a_zone_group_id, a_service_class, a_call_types,
          a_source_id, a_on_dt, case when a_field = 'I' and a_mask ~ '^[0-9]{1,18}$' then a_mask::bigint end,
          a_oper_code, a_can_change_call_type;
  -- Level by level, never back to a row already met. A step asks the index for the first key
  -- at or after the next code of the level still to answer and jumps over the codes below what
  -- it found (the levels are kept sorted for that): a level of leaves or of roots costs a few
  -- probes, not one per code.
  if coalesce(a_with_parents, false) then
    loop
      exit when cardinality(lvl) = 0;
      o_ups := o_ups || lvl;
      -- The first code at or after lvl[i] that has a parent: the roots are passed over.
      with recursive z (i, par) as (
        select 1, null::bigint
        union all
        select w.j + 1, case when lvl[w.j] = w.q then w.qpar end
          from z cross join lateral (
            select n.q, n.qpar, width_bucket(n.q, lvl) j
              from (select c.phone_code_id q, c.par_phone_code_id qpar from phone_codes c
                     where c.phone_code_id >= lvl[z.i] and c.par_phone_code_id is not null
                     order by c.phone_code_id limit 1) n) w
         where z.i <= cardinality(lvl))
      select coalesce(array_agg(z.par), '{}') into lvl from z where z.par is not null;
      -- Set operations, not NOT IN: a list too big for a hash would be read once per row.
      if cardinality(lvl) > 0 then
        lvl := array(select unnest(lvl) except select unnest(o_hits) except select unnest(o_ups) order by 1);
      end if;
    end loop;
  end if;
  if coalesce(a_with_children, false) then
    lvl := sorted;
    loop
      -- The codes of the level that are someone's parent: the first parent key at or after
      -- lvl[i], then on from the code it names or from the first one above it.
      with recursive z (i, p, hit) as (
        select 1, null::bigint, false
        union all
        select w.j + 1, w.p, lvl[w.j] = w.p
          from z cross join lateral (
            select m.p, width_bucket(m.p, lvl) j
              from (select min(c.par_phone_code_id) p from phone_codes c where c.par_phone_code_id >= lvl[z.i]) m
             where m.p is not null) w
         where z.i <= cardinality(lvl))
      select coalesce(array_agg(c.phone_code_id), '{}') into lvl
        from phone_codes c
       where c.par_phone_code_id = any (array(select z.p from z where z.hit));
      exit when cardinality(lvl) = 0;
      lvl := array(select unnest(lvl) except select unnest(o_hits) except select unnest(o_ups)
                   except select unnest(o_downs) order by 1);
      exit when cardinality(lvl) = 0;
      o_downs := o_downs || lvl;
    end loop;
  end if;
end
$$;
