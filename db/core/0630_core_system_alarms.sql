-- System alarms: events about a balance account ('A') or a contract ('G') that the processing of
-- system events works through, moving the client to another state when its money runs out or
-- comes back. The balance of an account raises them as it moves; staff see them, edit ordinary
-- ones, delete processed ones and process one at once through the routines below.

create sequence if not exists system_alarms_seq;
create table if not exists system_alarms (
  system_alarm_id bigint primary key default nextval('system_alarms_seq'),
  create_dt       timestamp(0) not null default localtimestamp(0),
  -- bit 0: processed by the processing of system events; bit 1: seen by the notifications
  is_processed    smallint not null default 0 check (is_processed between 0 and 3),
  alarm_class     varchar(1) not null check (alarm_class in ('A', 'G')),
  alarm_type      varchar(16) not null
                  check (alarm_type in ('EN_MONEY', 'NO_MONEY', 'CH_TT', 'CH_THR', 'CH_ADJ', 'CH_BAL_CHG')),
  -- 0 ordinary, 1 forcing others, 2 forced by others
  alarm_mode      smallint not null default 0 check (alarm_mode between 0 and 2),
  object_id       bigint not null,
  info            varchar(1000),
  check_dt        timestamp(0),
  err             varchar(4000),
  processed_dt    timestamp(0)
);
create index if not exists system_alarms_create_dt_ix on system_alarms (create_dt);
create index if not exists system_alarms_object_ix on system_alarms (object_id, alarm_class, create_dt);
create index if not exists system_alarms_due_ix on system_alarms (create_dt) where is_processed in (0, 2);

-- Staff edit alarms through the list (when granted); new ones come from the server, deleting
-- and processing go through the routines.
insert into rights_tables (table_name, obj_code, verbs, when_unset) values ('system_alarms', 'system_alarms', 'E', 0)
on conflict do nothing;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Балансовые счета'
  from (values ('Системные события', 'system_alarms', 'BED'),
               ('Обработка системных событий', 'jt_codes:PRC_SYSTEM_ALARMS', 'C')) v(obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
