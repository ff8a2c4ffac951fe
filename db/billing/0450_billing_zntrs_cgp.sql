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
