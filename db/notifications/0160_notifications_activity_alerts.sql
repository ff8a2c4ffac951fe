-- Atypical-activity alerts of a service group: the settings, the daily check that compares the
-- group's traffic of a day with the average of earlier days of the same day group, and the
-- sending mark that keeps one alert per setting until it is reset.

create sequence if not exists client_activity_seq;

create table if not exists client_activity (
  client_activity_id bigint primary key default nextval('client_activity_seq'),
  service_group_id   bigint not null references service_groups on delete cascade,
  is_enabled         smallint not null default 1 check (is_enabled in (0, 1)),
  days               bigint not null default 2 check (days >= 1),
  day_group_id       bigint not null references day_groups,
  prc_inc            numeric not null default 0 check (prc_inc >= 0),
  prc_dec            numeric not null default 0 check (prc_dec >= 0),
  addresses          varchar(2000) not null,
  msg_template       varchar(2000) not null,
  sent               timestamp(0),
  -- one direction: a rise or a fall, and a threshold of zero would alert on any change
  check ((prc_inc > 0) <> (prc_dec > 0))
);
create index if not exists client_activity_sg_ix on client_activity (service_group_id);
grant select on client_activity to brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Анализ нетипичной активности', 'client_activity', 'BCED', 'Клиенты'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'client_activity');

-- The traffic of the a_days whole days before a_to's day, in the group's rated units
-- (kilobytes, or seconds for calls).
create or replace function bvx_activity.get_traffic_by_last_days(a_service_group_id bigint, a_days bigint,
                                                                 a_to timestamp default localtimestamp,
                                                                 a_service_type_id bigint default null)
returns numeric
language sql
stable
as $$
  select bvx_activity.get_traffic_by_period(a_service_group_id,
                                            date_trunc('day', a_to) - make_interval(days => greatest(a_days, 0)::int),
                                            date_trunc('day', a_to), a_service_type_id)
$$;

-- Whether a day is of a day group: a special day is of its own group only, others by weekday
-- (Sunday is bit 0).
create or replace function bvx_activity.is_day_of_group(a_day date, a_day_group_id bigint)
returns boolean
language sql
stable
as $$
  select coalesce((select s.day_group_id = a_day_group_id from special_days s where s.day_date = a_day),
                  (select g.weekdays & (1 << extract(dow from a_day)::int) <> 0
                     from day_groups g where g.day_group_id = a_day_group_id),
                  false)
$$;

create or replace procedure bvx_activity.reset_activity_sent_flag(a_client_activity_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_activity', 'E');
  update client_activity set sent = null where client_activity_id = a_client_activity_id;
end
$$;

-- Inserts (a_id null or 0) or changes a setting; returns its id. The threshold of the other
-- direction is stored as zero.
create or replace function bvx_activity.save_activity(a_id bigint, a_service_group_id bigint,
                                                       a_is_enabled bigint, a_days bigint, a_day_group_id bigint,
                                                       a_decrease boolean, a_prc numeric,
                                                       a_addresses varchar, a_msg_template varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if coalesce(a_id, 0) = 0 then
    perform bvx_rights.check('client_activity', 'C');
    insert into client_activity (service_group_id, is_enabled, days, day_group_id, prc_inc, prc_dec, addresses, msg_template)
    values (a_service_group_id, a_is_enabled, a_days, a_day_group_id,
            case when a_decrease then 0 else a_prc end, case when a_decrease then a_prc else 0 end,
            a_addresses, a_msg_template)
    returning client_activity_id into a_id;
  else
    perform bvx_rights.check('client_activity', 'E');
    update client_activity
       set is_enabled = a_is_enabled, days = a_days, day_group_id = a_day_group_id,
           prc_inc = case when a_decrease then 0 else a_prc end, prc_dec = case when a_decrease then a_prc else 0 end,
           addresses = a_addresses, msg_template = a_msg_template
     where client_activity_id = a_id;
    if not found then
      raise exception 'Настройка оповещения % не найдена', a_id;
    end if;
  end if;
  return a_id;
end
$$;

create or replace procedure bvx_activity.set_activity_enabled(a_id bigint, a_is_enabled bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_activity', 'E');
  update client_activity set is_enabled = a_is_enabled where client_activity_id = a_id;
end
$$;

create or replace procedure bvx_activity.delete_activity(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('client_activity', 'D');
  delete from client_activity where client_activity_id = a_id;
end
$$;

-- The check a server job runs once a day: for each enabled setting not yet sent, the traffic of
-- the day before a_at's day, when that day is of the setting's day group, against the average of
-- the setting's number of earlier days of that group (within a year). A rise or fall past the
-- threshold queues a mail to the setting's addresses and marks it sent. A reference of zero has
-- no percentage and raises nothing. Returns the alerts raised.
create or replace function bvx_activity.check_activity(a_at timestamp default localtimestamp)
returns table (client_activity_id bigint, day_value numeric, average numeric, prc numeric)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
  v_day date := date_trunc('day', a_at)::date - 1;
  v_value numeric;
  v_avg numeric;
  v_prc numeric;
  v_text varchar;
  v_mail bigint;
begin
  for s in select a.*, g.name as group_name
             from client_activity a join service_groups g on g.service_group_id = a.service_group_id
            where a.is_enabled = 1 and a.sent is null
            order by a.client_activity_id
            for update of a skip locked
  loop
    continue when not bvx_activity.is_day_of_group(v_day, s.day_group_id);
    v_value := bvx_activity.get_traffic_by_period(s.service_group_id, v_day::timestamp, v_day::timestamp + interval '1 day');
    select avg(bvx_activity.get_traffic_by_period(s.service_group_id, d.d::timestamp, d.d::timestamp + interval '1 day'))
      into v_avg
      from (select x.d::date as d
              from generate_series(v_day - 1, v_day - 366, interval '-1 day') x(d)
             where bvx_activity.is_day_of_group(x.d::date, s.day_group_id)
             order by x.d desc
             limit s.days) d;
    continue when coalesce(v_avg, 0) = 0;
    v_prc := round((v_value - v_avg) * 100 / v_avg, 2);
    continue when not ((s.prc_inc > 0 and v_prc > s.prc_inc) or (s.prc_dec > 0 and -v_prc > s.prc_dec));
    v_text := replace(replace(replace(replace(replace(replace(s.msg_template,
                '%GROUP%', coalesce(s.group_name, s.service_group_id::text)),
                '%DATE%', to_char(v_day, 'DD.MM.YYYY')),
                '%VALUE%', trim_scale(v_value)::text),
                '%AVERAGE%', round(v_avg, 2)::text),
                '%PRC%', abs(v_prc)::text),
                '%DAYS%', s.days::text);
    call bvx_mail_queue.begin_mail(v_mail, row(null, s.addresses, null, 'Нетипичная активность', v_text, 0)::bvx_mail_queue.r_mail_data);
    call bvx_mail_queue.end_mail(v_mail, row(0, null, 0, 'client_activity ' || s.client_activity_id)::bvx_mail_queue.r_mail_queue_params);
    update client_activity c set sent = localtimestamp where c.client_activity_id = s.client_activity_id;
    client_activity_id := s.client_activity_id;
    day_value := v_value;
    average := v_avg;
    prc := v_prc;
    return next;
  end loop;
end
$$;
revoke execute on function bvx_activity.check_activity(timestamp) from public;
