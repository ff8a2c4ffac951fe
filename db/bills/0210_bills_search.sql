revoke insert, update, delete on bill_groups from brovix_staff;

-- An entry written by hand rather than made from charges.
alter table doc_entries add column if not exists is_manual smallint not null default 0 check (is_manual in (0, 1));

-- The billing period as a range, so that an overlap with the searched period uses an index.
create index if not exists bills_period_gx on bills using gist (tsrange(begin_date, end_date, '[]'));
create index if not exists bills_bill_date_ix on bills (bill_date);
create index if not exists bill_states_dt_ix on bill_states (create_dt, bill_id);
create index if not exists joper_bill_dt_ix on joper (oper_dt) where bill_id is not null and oper_type = 'I';

-- The payment state of a document from the sum bound to it: the code "PAYED" when the bound
-- sum covers a non-zero total, "SOMEPAYED" when part of it is bound, else null. A plain
-- expression, so that the planner inlines it into the list's queries.
create or replace function bvx_bill_payed_code(a_total numeric, a_payed numeric)
returns varchar
language sql immutable
as $$
  select case when coalesce(a_payed, 0) = 0 then null
              when a_total > 0 and a_payed >= a_total then 'PAYED'
              else 'SOMEPAYED' end::varchar
$$;

-- The same as the id of its state type.
create or replace function get_doc_payed_type(a_bill_id bigint)
returns bigint
language sql stable
as $$
  select t.bill_state_type_id
    from bills b join bill_state_types t on t.code = bvx_bill_payed_code(b.total_sum, b.payed_sum)
   where b.bill_id = a_bill_id
$$;

-- The ids of a document's current state types, comma-separated, in the order they were set.
create or replace function get_last_doc_states(a_bill_id bigint)
returns varchar
language sql stable
as $$
  select string_agg(s.bill_state_type_id::text, ',' order by s.create_dt, s.bill_state_type_id)
    from bill_states s where s.bill_id = a_bill_id
$$;
grant usage on schema bvx_get to brovix_staff;

-- 1 when the document's service group, contract or client lies in one of the known buildings;
-- 0 in the list stands for "no known building" (none of the three names one).
create or replace function bvx_bill.bill_kb_is_in_list(a_bill_id bigint, a_ids bigint[])
returns bigint
language sql stable
as $$
  select case when exists (
           select 1
             from bills b
             join client_contracts cc on cc.contract_id = b.contract_id
             join clients c on c.client_id = cc.client_id
             left join service_groups sg on sg.service_group_id = b.service_group_id
            where b.bill_id = a_bill_id
              and (coalesce(sg.known_building_id, cc.known_building_id, c.known_building_id) = any (a_ids)
                   or (0 = any (a_ids) and coalesce(sg.known_building_id, cc.known_building_id, c.known_building_id) is null)))
         then 1 else 0 end
$$;

-- The contracts classified by one of the included elements (or one below it) and by none of the
-- excluded ones (or one below them); an empty inclusion admits every contract not excluded.
create or replace function bvx_bill_classified_contracts(a_inc bigint[], a_exc bigint[])
returns setof bigint
language sql stable
as $$
  with recursive inc(classifier_id) as (
         select unnest(coalesce(a_inc, '{}'::bigint[]))
         union select c.classifier_id from classifiers c join inc on c.parent_classifier_id = inc.classifier_id),
       exc(classifier_id) as (
         select unnest(coalesce(a_exc, '{}'::bigint[]))
         union select c.classifier_id from classifiers c join exc on c.parent_classifier_id = exc.classifier_id)
  select cc.contract_id
    from client_contracts cc
   where (cardinality(coalesce(a_inc, '{}'::bigint[])) = 0
          or exists (select 1 from contract_classifiers l
                      where l.contract_id = cc.contract_id and l.classifier_id in (select classifier_id from inc)))
     and not exists (select 1 from contract_classifiers x
                      where x.contract_id = cc.contract_id and x.classifier_id in (select classifier_id from exc))
$$;

-- The documents related to one: those it was made from and those made from it (through the
-- links and the storno link), in both directions as far as they reach; each once, with its
-- distance and whether it lies before (-1) or after (1) the document.
create or replace function bvx_bill_links(a_bill_id bigint)
returns table (bill_id bigint, direction bigint, depth bigint)
language sql stable
as $$
  with recursive edges(from_id, to_id) as (
         select r.bill_id, r.ref_bill_id from bill_refs r
         union all
         select b.bill_id, b.storno_bill_id from bills b where b.storno_bill_id is not null),
       up(bill_id, depth) as (
         select e.to_id, 1::bigint from edges e where e.from_id = a_bill_id
         union all
         select e.to_id, up.depth + 1 from edges e join up on e.from_id = up.bill_id)
       cycle bill_id set is_cycle using path_up,
       down(bill_id, depth) as (
         select e.from_id, 1::bigint from edges e where e.to_id = a_bill_id
         union all
         select e.from_id, down.depth + 1 from edges e join down on e.to_id = down.bill_id)
       cycle bill_id set is_cycle using path_down
  select x.bill_id, min(x.direction), min(x.depth)
    from (select u.bill_id, -1::bigint as direction, u.depth from up u where not u.is_cycle
          union all
          select d.bill_id, 1::bigint, d.depth from down d where not d.is_cycle) x
   where x.bill_id <> a_bill_id
   group by x.bill_id
$$;
