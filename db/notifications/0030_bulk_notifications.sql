-- Notifications created in bulk from the clients main window: the notifications of clients,
-- contracts, balance accounts and service groups, the client groups subscribed to a
-- notification, and the routines of bvx_notifications the bulk creation calls. The
-- notifications area owns the full model: every object is made only when missing.

create schema if not exists bvx_notifications authorization brovix_owner;
grant usage on schema bvx_notifications to brovix_staff;

create sequence if not exists notifications_seq;
create table if not exists notifications (
  notification_id bigint primary key default nextval('notifications_seq'),
  notification_type      varchar(64),
  notification_object    smallint,
  notification_call_type varchar(64),
  severity               varchar(64),
  threshold              numeric,
  auto_thres_calc        smallint not null default 0,
  quant_type             bigint,
  quant_units            bigint,
  service_class          char(1),
  client_id              bigint references clients on delete cascade,
  contract_id            bigint references client_contracts on delete cascade,
  account_id             bigint references accounts on delete cascade,
  service_group_id       bigint references service_groups on delete cascade,
  subscribe_type         varchar(64),
  addresses              varchar(4000),
  create_dt              timestamp(0) not null default localtimestamp(0),
  is_checked                smallint,
  notification_state        varchar(32) default 'Created',
  is_enabled                smallint not null default 1,
  currency                  varchar(3),
  value_type                char(1),
  msg_template              varchar(2000),
  sent                      timestamp(0),
  service_type_id           bigint,
  days                      bigint default 2,
  day_group_id              bigint,
  traffic_expense_mode      bigint default 0,
  prc_expense               numeric,
  bw_group_type             char(1),
  bw_above_cnt              numeric,
  bw_above_cnt_sum          numeric,
  is_enabled_for_cl_notify  smallint not null default 0,
  is_detailed               smallint not null default 0,
  check_balance_on_begin_dt smallint not null default 0,
  balance_sum               numeric,
  thres_mode                bigint default 0,
  is_prev_qnt               smallint default 0,
  error_type                varchar(32),
  auto_delete               bigint,
  subject                   varchar(512),
  owner                     bigint,
  changed                   timestamp(0),
  changer                   bigint
);

create table if not exists notifications_client_groups (
  notification_id bigint not null references notifications on delete cascade,
  client_group_id bigint not null references client_groups on delete cascade,
  primary key (notification_id, client_group_id)
);

-- The ids the bulk creation works on (whatever their kind) and why a row is there: rows of
-- cause 0 are the picked objects.
update bvx_temp_table_defs set columns = 'client_id bigint, cause bigint'
 where table_name = 'clients_temp' and columns = 'client_id bigint';

-- The client a notification belongs to, through whichever object it was made for.
create or replace function bvx_notifications.get_client_id(a_notification_id bigint)
returns bigint
language sql stable
as $$
  select coalesce(n.client_id, cc.client_id, a.client_id, brovix.get_client_by_group(n.service_group_id))
    from brovix.notifications n
    left join brovix.client_contracts cc on cc.contract_id = n.contract_id
    left join brovix.accounts a on a.account_id = n.account_id
   where n.notification_id = a_notification_id
$$;

-- The client's contacts of the kind the call type names (its contact parameter code), joined
-- by ";"; null when the client has none.
create or replace function bvx_notifications.get_default_address(a_call_type varchar, a_client_id bigint,
                                                                 a_notification_type varchar, a_service_class varchar)
returns varchar
language sql stable
as $$
  select string_agg(c.value, ';' order by c.value)
    from brovix.client_contacts c
   where c.client_id = a_client_id and upper(c.param_code) = upper(a_call_type)
$$;

-- What the last create_notifications of the session made and what failed.
create or replace function bvx_notifications.get_success_count()
returns bigint
language sql stable
as $$ select coalesce(nullif(current_setting('bvx_notifications.success_count', true), ''), '0')::bigint $$;

create or replace function bvx_notifications.get_error_message()
returns varchar
language sql stable
as $$ select nullif(current_setting('bvx_notifications.error_message', true), '') $$;

-- One notification per picked object of clients_temp (cause 0), of the kind a_object names
-- (0 service group, 1 contract, 2 client, 3 account); an object that fails is listed in the
-- error message and the others are still made. The schedule, files, phone codes and custom
-- parameters of the template live in the notifications area's temporary tables: the three
-- copy flags are accepted for them and ignored while those tables do not exist.
create or replace procedure bvx_notifications.create_notifications(
  a_notification_type varchar, a_object bigint, a_call_type varchar, a_severity varchar, a_threshold numeric,
  a_auto_thres_calc bigint, a_has_schedule bigint, a_copy_files bigint, a_copy_phone_codes bigint,
  a_copy_params bigint, a_quant_type bigint, a_quant_units bigint, a_subscribe_type varchar)
language plpgsql
as $$
declare
  r record;
  v_id bigint;
  v_count bigint := 0;
  v_errors text := '';
begin
  for r in select t.client_id as object_id from clients_temp t where coalesce(t.cause, 0) = 0 order by 1 loop
    begin
      v_id := nextval('brovix.notifications_seq');
      insert into brovix.notifications (notification_id, notification_type, notification_object, notification_call_type,
                                        severity, threshold, auto_thres_calc, quant_type, quant_units, subscribe_type,
                                        service_group_id, contract_id, client_id, account_id)
      values (v_id, a_notification_type, a_object, a_call_type, a_severity, a_threshold, coalesce(a_auto_thres_calc, 0),
              a_quant_type, a_quant_units, a_subscribe_type,
              case when a_object = 0 then r.object_id end, case when a_object = 1 then r.object_id end,
              case when a_object = 2 then r.object_id end, case when a_object = 3 then r.object_id end);
      v_count := v_count + 1;
    exception when others then
      v_errors := v_errors || case when v_errors = '' then '' else ';' end || r.object_id || ': ' || sqlerrm;
    end;
  end loop;
  perform set_config('bvx_notifications.success_count', v_count::text, false);
  perform set_config('bvx_notifications.error_message', v_errors, false);
end
$$;
