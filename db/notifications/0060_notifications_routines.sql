-- Routines of the notifications: defaults for new notifications, the substitution variables
-- and the filled message, the texts of a schedule and of the destination codes, custom
-- parameter values of a notification (client-group membership is is_client_in_group, db/304).

create or replace function bvx_notifications.get_max_thres_mode()
returns bigint
language sql immutable
as $$ select 2::bigint $$;

-- Two templates that both fit (the client is in two templated groups) are told apart by the
-- group, so that the same one is taken every time.
create or replace function bvx_notifications.find_template(a_type varchar, a_client_id bigint,
                                                           a_service_class varchar, a_send_by_balance bigint)
returns brovix.notification_templates
language sql stable
as $$
  select t.*
    from brovix.notification_templates t
   where t.notification_type = a_type
     and t.send_by_balance = coalesce(a_send_by_balance, 0)
     and (t.client_group_id is null or brovix.is_client_in_group(a_client_id, t.client_group_id) = 1)
     and (t.service_class is null or t.service_class = nullif(trim(a_service_class), ''))
   order by (t.client_group_id is null), (t.service_class is null), t.client_group_id
   limit 1
$$;

create or replace function bvx_notifications.get_default_template(a_type varchar, a_client_id bigint,
                                                                  a_service_class varchar)
returns varchar
language sql stable
as $$ select (bvx_notifications.find_template(a_type, a_client_id, a_service_class, 0)).notif_template $$;

create or replace function bvx_notifications.get_default_template(a_type varchar, a_client_id bigint,
                                                                  a_service_class varchar, a_send_by_balance bigint)
returns varchar
language sql stable
as $$ select (bvx_notifications.find_template(a_type, a_client_id, a_service_class, a_send_by_balance)).notif_template $$;

-- The variables every type knows, then those its templates name.
create or replace function bvx_notifications.get_vars(a_type varchar, a_client_id bigint)
returns varchar
language sql stable
as $$
  select concat_ws(E'\n',
    '%CLIENT_CODE% - код клиента', '%CLIENT_NAME% - наименование клиента',
    '%CONTRACT% - номер договора', '%THRESHOLD% - пороговое значение', '%CURRENCY% - валюта',
    '%DATE% - текущая дата',
    (select string_agg(distinct t.notif_vars, E'\n') from brovix.notification_templates t
      where t.notification_type = a_type and t.notif_vars is not null))
$$;

-- The message as it would go now: the template with the variables of get_vars filled.
create or replace function bvx_notifications.get_result_message(a_notification_id bigint)
returns varchar
language sql stable
as $$
  select replace(replace(replace(replace(replace(replace(n.msg_template,
           '%CLIENT_CODE%', coalesce(c.code, '')),
           '%CLIENT_NAME%', coalesce(c.name, '')),
           '%CONTRACT%', coalesce(cc.ident, '')),
           '%THRESHOLD%', coalesce(n.threshold::text, '')),
           '%CURRENCY%', coalesce(n.currency, '')),
           '%DATE%', to_char(localtimestamp, 'DD.MM.YYYY'))
    from brovix.notifications n
    left join brovix.clients c on c.client_id = bvx_notifications.get_client_id(n.notification_id)
    left join brovix.client_contracts cc on cc.contract_id = n.contract_id
   where n.notification_id = a_notification_id
$$;

-- A custom parameter of a notification valid on a date (the latest begin wins).
create or replace function bvx_notifications.notification_param(a_notification_id bigint, a_param_code varchar,
                                                                a_date timestamp default localtimestamp(0))
returns varchar
language sql stable
as $$
  select p.value from brovix.notification_params p
   where p.notification_id = a_notification_id and p.param_code = a_param_code
     and (p.begin_date is null or p.begin_date <= a_date)
     and (p.end_date is null or p.end_date >= a_date)
   order by p.begin_date desc nulls last
   limit 1
$$;

-- The texts of notifications as their lists show them.
create schema if not exists bvx_notif_fmt;
grant usage on schema bvx_notif_fmt to brovix_staff;

create or replace function bvx_notif_fmt.notification_param(a_notification_id bigint, a_param_code varchar)
returns varchar
language sql stable
as $$ select bvx_fmt.param(a_param_code, bvx_notifications.notification_param(a_notification_id, a_param_code)) $$;

create or replace function bvx_notifications.schedule_text(a_type bigint, a_start timestamp, a_each_type bigint,
                                                           a_each bigint, a_in_period bigint,
                                                           a_period_type bigint, a_start_offset bigint,
                                                           a_start_sign bigint, a_end_offset bigint, a_end_sign bigint)
returns varchar
language sql stable
as $$
  select bvx_notifications.schedule_text_named(a_type, a_start, a_each,
           (select q.name from brovix.schedule_repeat_qnt_types q where q.repeat_each_quant_type = a_each_type),
           a_in_period,
           (select q.name from brovix.schedule_repeat_qnt_types q where q.repeat_each_quant_type = a_period_type),
           a_start_offset, a_start_sign, a_end_offset, a_end_sign)
$$;

-- The stored schedule of a notification, or (with a_temp 1) the session's row of cause 0.
create or replace function bvx_notif_fmt.notification_schedule_descr(a_notification_id bigint, a_temp bigint default 0)
returns varchar
language plpgsql stable
as $$
declare
  v varchar;
begin
  if coalesce(a_temp, 0) = 1 then
    select bvx_notifications.schedule_text(s.schedule_type, s.start_time, s.repeat_each_quant_type, s.repeat_each_quant,
                                           s.in_period, s.period_quant_type, s.period_start_offset,
                                           s.period_start_offset_sign, s.period_end_offset, s.period_end_offset_sign)
      into v
      from notification_schedule_temp s
     where s.cause = 0 and coalesce(s.notification_id, 0) = coalesce(a_notification_id, 0)
     limit 1;
  else
    select bvx_notifications.schedule_text(s.schedule_type, s.start_time, s.repeat_each_quant_type, s.repeat_each_quant,
                                           s.in_period, s.period_quant_type, s.period_start_offset,
                                           s.period_start_offset_sign, s.period_end_offset, s.period_end_offset_sign)
      into v
      from brovix.notification_schedule s
     where s.notification_id = a_notification_id;
  end if;
  return coalesce(v, '(нет)');
end
$$;

-- The destination codes of a notification ("код название" joined by ", "): the stored ones, the
-- session's chosen list (a_temp 1, cause 1) or, with a_all 1, every code the mask also reaches
-- (the mask row keeps a LIKE pattern over the upper-cased code, escaped with chr(1)).
create or replace function bvx_notif_fmt.phone_code_names_by_notif(a_notification_id bigint, a_with_names bigint,
                                                             a_temp bigint default 0, a_all bigint default 0)
returns varchar
language plpgsql stable
as $$
declare
  v varchar;
begin
  if coalesce(a_temp, 0) = 1 then
    select string_agg(p.full_phone_code || case when a_with_names = 1 and p.phone_code_name is not null
                                               then ' ' || p.phone_code_name else '' end, ', ' order by p.full_phone_code)
      into v
      from brovix.phone_codes p
     where p.phone_code_id in (select t.phone_code_id from phone_codes_temp t where t.cause = 1);
  else
    select string_agg(p.full_phone_code || case when a_with_names = 1 and p.phone_code_name is not null
                                               then ' ' || p.phone_code_name else '' end, ', ' order by p.full_phone_code)
      into v
      from brovix.phone_codes p
     where p.phone_code_id in (select c.phone_code_id from brovix.notifications_phone_codes c
                                where c.notification_id = a_notification_id and c.by_mask = 0)
        or (coalesce(a_all, 0) = 1 and exists (
              select 1 from brovix.notifications_phone_codes m
               where m.notification_id = a_notification_id and m.by_mask = 1
                 and upper(p.full_phone_code) like m.phone_code_mask escape chr(1)));
  end if;
  return v;
end
$$;
