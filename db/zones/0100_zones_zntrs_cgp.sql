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
