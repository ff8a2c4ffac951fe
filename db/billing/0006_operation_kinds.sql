create schema if not exists bvx_money authorization brovix_owner;
grant usage on schema bvx_money to brovix_staff;

-- Plain lookups, inlined into the journals' selects: no SET clause, every name qualified.
create or replace function bvx_money.oper_name(a_kind char, a_subtype char, a_storno_of bigint)
returns varchar
language sql stable
as $$
  select (case when a_storno_of is not null then 'Сторно: ' else '' end
          || coalesce((select k.name from brovix.soper_kinds k where k.oper_kind = a_kind), a_kind::varchar, '')
          || coalesce((select ': ' || lower(left(t.name, 1)) || substr(t.name, 2) from brovix.soper_subtypes t
                        where t.oper_kind = a_kind and t.oper_subtype = a_subtype), ''))::varchar
$$;

create or replace function bvx_money.oper_subtype_name(a_kind char, a_subtype char)
returns varchar
language sql stable
as $$
  select coalesce((select t.name from brovix.soper_subtypes t where t.oper_kind = a_kind and t.oper_subtype = a_subtype),
                  (select t.name from brovix.soper_subtypes t where t.oper_kind = '*' and t.oper_subtype = a_subtype))
$$;
