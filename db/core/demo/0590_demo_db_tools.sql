-- The database tools in the demo: both groups read the server logs, the locks and the segment
-- usage and see the logged columns; only the administrators choose them.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null and o.obj_code in ('$server_log', 'lg_table_fields', 'dba_locks', 'segment_usage')
   and (g.name = 'Администраторы' or o.obj_code <> 'lg_table_fields' or v.verb = 'B')
on conflict do nothing;
-- the error-logging switch is the administrators' only
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o join personal_groups g on g.name = 'Администраторы'
 where o.application_id is null and o.obj_code = '$ase_trigger'
on conflict do nothing;

-- Events of the billing server with debug references into its log.
insert into event_types (event_code, description)
select 'BILL_INFO', 'Биллинг: информация' where not exists (select 1 from event_types where event_code = 'BILL_INFO');
insert into event_types (event_code, description)
select 'BILL_ERROR', 'Биллинг: ошибка' where not exists (select 1 from event_types where event_code = 'BILL_ERROR');
insert into event_log (event_dt, module_name, event_level, event_code, description, sid, session_id)
values (localtimestamp(0) - interval '2 hours', 'BILLING', '2', 'BILL_INFO', 'Расчёт звонков начат [#2612_0001]', 101, 1),
       (localtimestamp(0) - interval '1 hour', 'BILLING', '0', 'BILL_ERROR',
        'Ошибка тарификации: нет тарифа для направления [#2612_0002]', 101, 1),
       (localtimestamp(0) - interval '30 minutes', 'UNKNOWN', '1', 'BILL_INFO', 'Неизвестных записей: 12', 102, 2);

-- Three snapshots of the tables' sizes, a week apart, the older ones a little smaller.
insert into segment_usage (insert_date, ts_name, t_name, t_comments, t_segment_usage, ts_segment_usage, pct,
                           ts_space, pct_all)
with t as (
  select upper(c.relname)::varchar as t_name, obj_description(c.oid, 'pg_class')::varchar as t_comments,
         round(pg_total_relation_size(c.oid) / 1048576.0, 2) as mb
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'brovix' and c.relkind = 'r'
), d as (
  select date_trunc('day', localtimestamp(0)) - (k * interval '7 days') as dt, 1 - k * 0.1 as f
    from generate_series(0, 2) k
), s as (
  select d.dt, case when t.t_name like 'BILL%' or t.t_name like 'JOPER%' then 'brovix_data' else 'pg_default' end
           as ts_name, t.t_name, t.t_comments, round(t.mb * d.f, 2) as mb
    from t cross join d
)
select s.dt, s.ts_name, s.t_name, s.t_comments, s.mb, sum(s.mb) over w,
       case when sum(s.mb) over w > 0 then round(100 * s.mb / sum(s.mb) over w, 2) end,
       round(sum(s.mb) over w * 1.5 + 8, 2), round(100 * s.mb / (sum(s.mb) over w * 1.5 + 8), 2)
  from s
window w as (partition by s.dt, s.ts_name)
on conflict do nothing;
