-- The template of a service group on a date: the rule of the group's class and print code (any
-- code when none is given) valid on that date, the most particular owner first (the group, the
-- client, the client group, everyone), a rule of the group's type before one of any type. A given
-- client stands in for the group's own. '0' when no rule applies.
create or replace function get_doc_list_report_id(a_on_date date, a_sg_id bigint, a_client_id bigint,
                                                  a_doc_print_code varchar)
returns text
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with g as (
    select sg.service_group_id, sg.service_group_type_id,
           coalesce(sg.service_class,
                    (select st.service_class from services s join service_types st on st.service_type_id = s.service_type_id
                      where s.service_group_id = sg.service_group_id order by s.service_id limit 1)) as service_class,
           c.client_id, c.client_group_id
      from service_groups sg
      join client_contracts cc on cc.contract_id = sg.contract_id
      join clients c on c.client_id = coalesce(a_client_id, cc.client_id)
     where sg.service_group_id = a_sg_id)
  select coalesce((
    select l.report_id::text
      from client_doc_lists l, g
     where l.service_class = g.service_class
       and (coalesce(a_doc_print_code, '') = '' or l.doc_print_code = a_doc_print_code)
       and (l.begin_date is null or l.begin_date::date <= a_on_date)
       and (l.end_date is null or l.end_date::date >= a_on_date)
       and (l.sg_type_id is null or l.sg_type_id = g.service_group_type_id)
       and (l.sg_id = g.service_group_id or l.client_id = g.client_id or l.client_group_id = g.client_group_id
            or num_nonnulls(l.sg_id, l.client_id, l.client_group_id) = 0)
     order by case when l.sg_id is not null then 1 when l.client_id is not null then 2
                   when l.client_group_id is not null then 3 else 4 end,
              (l.sg_type_id is null), l.doc_print_code, l.begin_date desc nulls last, l.client_doc_list_id
     limit 1), '0')
$$;
grant execute on function get_doc_list_report_id(date, bigint, bigint, varchar) to brovix_staff;

