alter table www_users
  add column if not exists mail       varchar(256),
  add column if not exists cellphone  varchar(32),
  add column if not exists question   varchar(256),
  add column if not exists answer     varchar(256),
  add column if not exists sid        varchar(64),
  add column if not exists visit_dt   timestamp(0),
  add column if not exists active     smallint not null default 1 check (active in (0, 1)),
  add column if not exists user_type  char(1) references www_user_types,
  add column if not exists create_dt  timestamp(0) not null default localtimestamp(0),
  add column if not exists owner      bigint default bvx_current_personal_id(),
  add column if not exists changed    timestamp(0),
  add column if not exists changer    bigint;
create index if not exists www_users_client_ix on www_users (client_id);
create index if not exists www_users_contract_ix on www_users (contract_id);
create index if not exists www_users_service_group_ix on www_users (service_group_id);
create index if not exists www_users_wire_ix on www_users (wire_id);

drop trigger if exists www_users_stamp on www_users;
create or replace trigger www_users_stamp before update on www_users
  for each row execute function bvx_people_stamp();

-- A login with the objects it belongs to, derived upward: a resource's service group, a
-- service group's contract, a contract's client.
create or replace view www_users_owners as
select w.www_user_id,
       case when w.wire_id is not null then 4 when w.service_group_id is not null then 3
            when w.contract_id is not null then 2 when w.client_id is not null then 1 end as lnk_tp,
       w.wire_id as w_wire_id,
       sg.service_group_id as w_service_group_id,
       cc.contract_id as w_contract_id,
       coalesce(cc.client_id, w.client_id) as w_client_id
  from www_users w
  left join client_wires cw on cw.wire_id = w.wire_id
  left join service_groups sg on sg.service_group_id = coalesce(w.service_group_id, cw.service_group_id)
  left join client_contracts cc on cc.contract_id = coalesce(w.contract_id, sg.contract_id);

-- The logins a reminder can be sent for, with their owners' names and the addresses on file.
create or replace view www_users_remind as
select w.login, o.w_client_id as client_id, o.w_contract_id as contract_id,
       o.w_service_group_id as service_group_id, o.w_wire_id as wire_id,
       c.code as c_name, cc.ident as cc_name, sg.name as sg_name, cw.name as cw_name,
       w.visit_dt, w.active, w.fio as person, w.mail as email, w.cellphone as phone
  from www_users w
  join www_users_owners o on o.www_user_id = w.www_user_id
  left join clients c on c.client_id = o.w_client_id
  left join client_contracts cc on cc.contract_id = o.w_contract_id
  left join service_groups sg on sg.service_group_id = o.w_service_group_id
  left join client_wires cw on cw.wire_id = o.w_wire_id;

-- ---- parameters of the web logins

insert into parameter_categories (category_type, name, code)
select 'G', 'Web-пользователи', 'WWW_USERS'
 where not exists (select 1 from parameter_categories where code = 'WWW_USERS');

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, is_readonly, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, v.def_value, 0, v.position, v.remark
  from (values
  ('www_user_min_login_len', 'Минимальная длина логина', 'I', '5', 1, null),
  ('www_user_min_pass_len', 'Минимальная длина пароля', 'I', '5', 2, null),
  ('www_users_password_on_reset', 'Пароль при сбросе', '*', null, 3,
   'Значение, в которое сбрасывается пароль Web-пользователя; пустое значение сброс запрещает'))
       as v(code, name, value_type, def_value, position, remark)
  join parameter_categories c on c.code = 'WWW_USERS'
on conflict (param_code) do nothing;
