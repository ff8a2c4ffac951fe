-- System alarms of the demo: administrators edit and delete them, both groups process them; a
-- few alarms of the first account of client EX-2003 in the current month, worked and not.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join lateral regexp_split_to_table(o.verbs, '') v(verb)
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
   and (o.obj_code = 'jt_codes:PRC_SYSTEM_ALARMS'
        or (g.name = 'Администраторы' and o.obj_code = 'system_alarms' and v.verb in ('E', 'D')))
on conflict do nothing;

insert into system_alarms (create_dt, is_processed, alarm_class, alarm_type, alarm_mode, object_id, info, check_dt,
                           err, processed_dt)
select date_trunc('month', localtimestamp(0)) + v.at, v.done, 'A', v.kind, v.mode, a.account_id, v.info,
       case when v.kind = 'NO_MONEY' then date_trunc('month', localtimestamp(0)) + v.at + interval '1 hour' end,
       v.err, case when v.done in (1, 3) then date_trunc('month', localtimestamp(0)) + v.at + interval '5 minutes' end
  from (select min(a.account_id) account_id from accounts a join clients c on c.client_id = a.client_id
         where c.export_code = 'EX-2003') a
 cross join (values (interval '8 hours', 1, 'CH_BAL_CHG', 0, 'Баланс 1200.00 → 950.00', null::varchar),
                    (interval '9 hours', 3, 'CH_THR', 0, 'Порог оповещения 500.00', null),
                    (interval '10 hours', 0, 'NO_MONEY', 0, 'Баланс -150.00', null),
                    (interval '11 hours', 2, 'CH_ADJ', 1, 'Пополнение 300.00', null),
                    (interval '12 hours', 0, 'EN_MONEY', 0, 'Баланс 150.00', null))
       v(at, done, kind, mode, info, err)
 where a.account_id is not null;
