-- The comparison of the VoIP operator's SIP accounts and trunks with its CommuniGate Pro server.
-- The database never reaches the server itself: a sync adapter writes what the server holds into
-- the zntrs_cgp_remote_* tables (passwords as MD5 digests only) and stamps zntrs_cgp_sync; the
-- fetch procedures copy that into the compared snapshot. The comparison rows carry, instead of
-- any password, whether the two sides' passwords differ. The SIP accounts are resources of the type
-- 'B' and the remote SIP registrations of the type 'S'; the installation's data define both.

create table if not exists zntrs_cgp_sync (
  kind      varchar(16) primary key check (kind in ('ACCOUNTS', 'TRUNKS')),
  synced_dt timestamp(0) not null
);

create table if not exists zntrs_cgp_remote_accounts (
  sip_id            varchar(256) primary key,
  password_md5      varchar(64),
  create_dt         timestamp(0),
  status            varchar(64),
  mail              varchar(256),
  voicemail_cmd     varchar(256),
  voicemail_mode    varchar(64),
  voicemail_timeout varchar(64),
  voicemail_dest    varchar(256),
  prefered_ani      varchar(64),
  alias             varchar(256),
  phone             varchar(64),
  rsip              varchar(256),
  rsip_auth_name    varchar(256),
  rsip_domain       varchar(256),
  rsip_from_name    varchar(256),
  rsip_password_md5 varchar(64),
  rsip_period       varchar(64)
);
create table if not exists zntrs_cgp_accounts (like zntrs_cgp_remote_accounts including all);
alter table zntrs_cgp_accounts add column if not exists fetched_dt timestamp(0) not null default localtimestamp(0);

create table if not exists zntrs_cgp_remote_trunks (
  trunk           varchar(256) primary key,
  is_brovix_trunk smallint not null default 0 check (is_brovix_trunk in (0, 1)),
  authname        varchar(256),
  domain          varchar(256),
  fromname        varchar(256),
  password_md5    varchar(64),
  period          varchar(64)
);
create table if not exists zntrs_cgp_trunks_data (like zntrs_cgp_remote_trunks including all);
alter table zntrs_cgp_trunks_data add column if not exists fetched_dt timestamp(0) not null default localtimestamp(0);

-- The settings of a SIP account and of a remote-SIP registration.
insert into parameter_categories (category_type, name, code)
select 'W', 'Параметры SIP ID', 'ZNTRS_SIP' where not exists (select 1 from parameter_categories where code = 'ZNTRS_SIP');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, v.value_type, v.position
  from (values
  ('SIP_VM_CMD', 'VM Rules', 'C', 1), ('SIP_VM_MODE', 'VM Mode', 'C', 2), ('SIP_VM_TIMEOUT', 'VM Timeout', 'C', 3),
  ('SIP_VM_DEST', 'VM Phone', 'C', 4), ('SIP_PREFERED_ANI', 'ANI', 'C', 5), ('SIP_IS_FREE', 'Is Free', 'B', 6),
  ('SIP_IS_REJECTED', 'Is Rejected', 'B', 7), ('RSIP_NAME', 'RSIP Name', 'C', 8), ('RSIP_LOGIN', 'RSIP Login', 'C', 9),
  ('RSIP_DOMAIN', 'RSIP Domain', 'C', 10), ('RSIP_PASSWORD', 'RSIP Password', '*', 11),
  ('RSIP_PERIOD', 'RSIP Period', 'C', 12)) as v(code, name, value_type, position)
  join parameter_categories c on c.code = 'ZNTRS_SIP'
on conflict (param_code) do nothing;

-- The value of a resource's parameter in force now (secrets as stored).
create or replace function zntrs_wire_param(a_wire_id bigint, a_code varchar)
returns varchar
language sql stable
as $$
  select p.value from brovix.client_wire_params p
   where p.wire_id = a_wire_id and p.param_code = a_code and p.begin_date <= localtimestamp(0)
     and (p.end_date is null or p.end_date > localtimestamp(0))
   order by p.begin_date desc limit 1
$$;

create or replace procedure zntrs_cgp_listaccounts(a_begin_dt timestamp, a_end_dt timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  -- Everybody compares with this snapshot: refreshing it is an edit of the SIP accounts' view.
  perform bvx_rights.check('zntrs_clients', 'E');
  if not exists (select 1 from zntrs_cgp_sync where kind = 'ACCOUNTS') then
    perform raise_application_error(-20985, 'Нет данных CGP-сервера: синхронизация счетов ещё не выполнялась');
  end if;
  delete from zntrs_cgp_accounts;
  insert into zntrs_cgp_accounts (sip_id, password_md5, create_dt, status, mail, voicemail_cmd, voicemail_mode,
                                  voicemail_timeout, voicemail_dest, prefered_ani, alias, phone, rsip, rsip_auth_name,
                                  rsip_domain, rsip_from_name, rsip_password_md5, rsip_period)
  select sip_id, password_md5, create_dt, status, mail, voicemail_cmd, voicemail_mode, voicemail_timeout, voicemail_dest,
         prefered_ani, alias, phone, rsip, rsip_auth_name, rsip_domain, rsip_from_name, rsip_password_md5, rsip_period
    from zntrs_cgp_remote_accounts r
   where (a_begin_dt is null or r.create_dt >= a_begin_dt) and (a_end_dt is null or r.create_dt <= a_end_dt);
end
$$;

create or replace procedure zntrs_cgp_trunks()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_trunks', 'E');
  if not exists (select 1 from zntrs_cgp_sync where kind = 'TRUNKS') then
    perform raise_application_error(-20986, 'Нет данных CGP-сервера: синхронизация транков ещё не выполнялась');
  end if;
  delete from zntrs_cgp_trunks_data;
  insert into zntrs_cgp_trunks_data (trunk, is_brovix_trunk, authname, domain, fromname, password_md5, period)
  select trunk, is_brovix_trunk, authname, domain, fromname, password_md5, period from zntrs_cgp_remote_trunks;
end
$$;

-- One row per account of either side: paired by SIP ID, else by the server's alias equal to the
-- web login (two different SIP IDs then). System accounts made in the period, free or rejected
-- ones left out on request.
drop function if exists zntrs_cmpr_wide_rows(timestamp, timestamp, smallint, smallint);
create or replace function zntrs_cmpr_wide_rows(a_begin_dt timestamp, a_end_dt timestamp, a_skip_free bigint,
                                                a_skip_rejected bigint)
returns table (sip varchar, rnk bigint, cgp_sip_id varchar, cgp_create_dt timestamp, cgp_status varchar, cgp_mail varchar,
               cgp_voicemail_cmd varchar, cgp_voicemail_mode varchar, cgp_voicemail_timeout varchar,
               cgp_voicemail_dest varchar, cgp_prefered_ani varchar, cgp_alias varchar, cgp_phone varchar, cgp_rsip varchar,
               cgp_rsip_auth_name varchar, cgp_rsip_domain varchar, cgp_rsip_from_name varchar, cgp_rsip_period varchar,
               client_id bigint, contract_id bigint, service_group_id bigint, client_name varchar, contract_name varchar,
               service_group_name varchar, user_login varchar, user_mail varchar, sip_wire_id bigint, sip_id varchar,
               sip_voicemail_cmd varchar, sip_voicemail_mode varchar, sip_voicemail_timeout varchar,
               sip_voicemail_dest varchar, sip_prefered_ani varchar, sip_begin_dt timestamp, sip_end_dt timestamp,
               is_free smallint, is_rejected smallint, phone_wire_id bigint, phone_name varchar, rsip_wire_id bigint,
               rsip varchar, rsip_name varchar, rsip_login varchar, rsip_domain varchar, rsip_period varchar,
               pass_differs smallint, rsip_pass_differs smallint)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with s as (
    select cw.wire_id, cw.name, cw.begin_dt, cw.end_dt, cc.client_id, cc.contract_id, sg.service_group_id,
           c.name as client_name, cc.ident as contract_name, sg.name as service_group_name,
           u.login, u.mail, u.password,
           coalesce(zntrs_wire_param(cw.wire_id, 'SIP_IS_FREE'), '0') = '1' as free,
           coalesce(zntrs_wire_param(cw.wire_id, 'SIP_IS_REJECTED'), '0') = '1' as rejected,
           ph.wire_id as phone_wire_id, ph.name as phone_name, rs.wire_id as rsip_wire_id, rs.name as rsip
      from client_wires cw
      join service_groups sg on sg.service_group_id = cw.service_group_id
      join client_contracts cc on cc.contract_id = sg.contract_id
      join clients c on c.client_id = cc.client_id
      left join lateral (select w.login, w.mail, w.password from www_users w where w.wire_id = cw.wire_id
                          order by w.www_user_id limit 1) u on true
      left join lateral (select p.wire_id, p.name from client_wires p
                          where p.service_group_id = cw.service_group_id and p.wire_type = 'P'
                            and (p.end_dt is null or p.end_dt > localtimestamp(0))
                          order by p.begin_dt, p.wire_id limit 1) ph on true
      left join lateral (select r.wire_id, r.name from client_wires r
                          where r.service_group_id = cw.service_group_id and r.wire_type = 'S'
                            and (r.end_dt is null or r.end_dt > localtimestamp(0))
                          order by r.begin_dt, r.wire_id limit 1) rs on true
     where cw.wire_type = 'B'
       and (a_begin_dt is null or cw.begin_dt >= a_begin_dt) and (a_end_dt is null or cw.begin_dt <= a_end_dt)),
  sf as (
    select * from s
     where not (coalesce(a_skip_free, 0) = 1 and s.free) and not (coalesce(a_skip_rejected, 0) = 1 and s.rejected)),
  pairs as (
    select a.sip_id as cgp_key, sf.wire_id as sys_key from zntrs_cgp_accounts a join sf on sf.name = a.sip_id
    union
    select a.sip_id, sf.wire_id from zntrs_cgp_accounts a join sf on sf.login = a.alias
     where not exists (select 1 from sf x where x.name = a.sip_id)
       and not exists (select 1 from zntrs_cgp_accounts y where y.sip_id = sf.name)),
  rows_ as (
    select p.cgp_key, p.sys_key from pairs p
    union all
    select a.sip_id, null from zntrs_cgp_accounts a where not exists (select 1 from pairs p where p.cgp_key = a.sip_id)
    union all
    select null, sf.wire_id from sf where not exists (select 1 from pairs p where p.sys_key = sf.wire_id))
  select coalesce(a.sip_id, sf.name)::varchar,
         row_number() over (order by coalesce(a.sip_id, sf.name), sf.wire_id),
         a.sip_id, a.create_dt, a.status, a.mail, a.voicemail_cmd, a.voicemail_mode, a.voicemail_timeout, a.voicemail_dest,
         a.prefered_ani, a.alias, a.phone, a.rsip, a.rsip_auth_name, a.rsip_domain, a.rsip_from_name, a.rsip_period,
         sf.client_id, sf.contract_id, sf.service_group_id, sf.client_name, sf.contract_name, sf.service_group_name,
         sf.login, sf.mail, sf.wire_id, sf.name,
         zntrs_wire_param(sf.wire_id, 'SIP_VM_CMD'), zntrs_wire_param(sf.wire_id, 'SIP_VM_MODE'),
         zntrs_wire_param(sf.wire_id, 'SIP_VM_TIMEOUT'), zntrs_wire_param(sf.wire_id, 'SIP_VM_DEST'),
         zntrs_wire_param(sf.wire_id, 'SIP_PREFERED_ANI'), sf.begin_dt, sf.end_dt,
         case when sf.free then 1 else 0 end::smallint, case when sf.rejected then 1 else 0 end::smallint,
         sf.phone_wire_id, sf.phone_name, sf.rsip_wire_id, sf.rsip,
         zntrs_wire_param(sf.rsip_wire_id, 'RSIP_NAME'), zntrs_wire_param(sf.rsip_wire_id, 'RSIP_LOGIN'),
         zntrs_wire_param(sf.rsip_wire_id, 'RSIP_DOMAIN'), zntrs_wire_param(sf.rsip_wire_id, 'RSIP_PERIOD'),
         case when coalesce(sf.password, '') <> coalesce(a.password_md5, '') then 1 else 0 end::smallint,
         case when coalesce(md5(bvx_secret_decrypt(zntrs_wire_param(sf.rsip_wire_id, 'RSIP_PASSWORD'))), '')
                   <> coalesce(a.rsip_password_md5, '') then 1 else 0 end::smallint
    from rows_ r
    left join zntrs_cgp_accounts a on a.sip_id = r.cgp_key
    left join sf on sf.wire_id = r.sys_key
$$;

-- One row per trunk of either side, paired by name.
create or replace function zntrs_cmpr_trunks_rows()
returns table (trunk_wire_id bigint, wire_name varchar, tr_display_name varchar, tr_reg_ever varchar, tr_account varchar,
               tr_host varchar, tr_auth_name varchar, is_brovix_trunk smallint, cgp_trunk varchar, cgp_authname varchar,
               cgp_domain varchar, cgp_fromname varchar, cgp_period varchar, pass_differs smallint)
language sql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with t as (select wire_id, wire_name from zntrs_trunks where wire_id is not null and is_active = 1)
  select t.wire_id, coalesce(t.wire_name, d.trunk)::varchar,
         zntrs_wire_param(t.wire_id, 'TR_DISPLAY_NAME'), zntrs_wire_param(t.wire_id, 'TR_REG_EVER'),
         zntrs_wire_param(t.wire_id, 'TR_ACCOUNT'), zntrs_wire_param(t.wire_id, 'TR_HOST'),
         zntrs_wire_param(t.wire_id, 'TR_AUTH_NAME'), coalesce(d.is_brovix_trunk, 0)::smallint, d.trunk, d.authname,
         d.domain, d.fromname, d.period,
         case when coalesce(md5(bvx_secret_decrypt(zntrs_wire_param(t.wire_id, 'TR_PASSWORD'))), '')
                   <> coalesce(d.password_md5, '') then 1 else 0 end::smallint
    from t full join zntrs_cgp_trunks_data d on d.trunk = t.wire_name
$$;
