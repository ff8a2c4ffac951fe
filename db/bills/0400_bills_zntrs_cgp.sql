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
