-- The Komstar partner export: the kind of calls a document bills (its grouping index doc_no: 0 or
-- none the calls within the zone, 1 long distance and international), the installation's switches
-- of the export and the rates of a day that its volumes file converts with.

-- The index is the document's grouping index (any number the entry templates or the editor give);
-- the export reads 0, 1 from it.
alter table bills add column if not exists doc_no bigint;
alter table bills drop constraint if exists bills_doc_no_check;
comment on column bills.doc_no is 'Grouping index of the entries billed (entry templates); the Komstar export: 0 or null calls within the zone, 1 long distance and international';

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, v.position, v.remark
  from (values
  ('komstar_div_by_call_type', 'Экспорт в Комстар по видам звонков', 'I', '0', 48,
   '1 - файлы отдельно для внутризоновых (ВЗ) и междугородных с международными (МГМН) документов'),
  ('komstar_volumes_by_call_types_view', 'Представление объёмов для Комстар', 'C', null, 49,
   'Имя представления этой схемы вместо стандартного файла объёмов; пусто - стандартный файл'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'SYSTEM'
 where not exists (select 1 from parameter_types t where t.param_code = v.code);

-- The client's standing the partner files read: a diplomat (1) pays no VAT, a non-resident is 0.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def_value, v.position, v.remark
  from (values
    ('C_DIPLOMAT', 'Дипломат', null, 30, '1 - дипломатическое представительство (без НДС)'),
    ('C_RESIDENT', 'Резидент', null, 31, '1 - резидент, 0 - нерезидент')) as v(code, name, def_value, position, remark)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

-- The rates the exports convert and tax by.
create schema if not exists bvx_export_rates;
grant usage on schema bvx_export_rates to brovix_staff;

-- What one unit of a currency costs in the home currency on a day: 1 for the home currency
-- itself, null when no rate is known (never a silent 1).
create or replace function bvx_export_rates.curr_rate(a_currency varchar, a_dt timestamp)
returns numeric
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select case
           when a_currency is null or a_currency = h.cur then 1
           else bvx_agent_fees.pair_rate(a_currency, h.cur, coalesce(a_dt, localtimestamp(0))::date)
         end
    from (select coalesce(nullif(get_global_param('home_currency'), ''), 'RUB')::varchar cur) h
$$;

-- The VAT rate in percent of the home currency on a day; null when none is known.
create or replace function bvx_export_rates.home_nds(a_dt timestamp)
returns numeric
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select bvx_bill.get_nds(a_dt, coalesce(nullif(get_global_param('home_currency'), ''), 'RUB'))
$$;

revoke execute on function bvx_export_rates.curr_rate(varchar, timestamp), bvx_export_rates.home_nds(timestamp) from public;
grant execute on function bvx_export_rates.curr_rate(varchar, timestamp), bvx_export_rates.home_nds(timestamp) to brovix_staff;
