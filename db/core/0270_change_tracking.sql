-- Change tracking for the incremental refresh of the programs' containers: one row per tracked
-- table row in NT_TC, stamped with a counter from one sequence and with the session that made
-- the change. A table opts in with a row trigger on bvx_nt_tc_track, naming its key columns:
--   create trigger t_nt_tc after insert or update or delete on t
--     for each row execute function bvx_nt_tc_track('id');
create sequence if not exists nt_tc_counter_seq;

create table if not exists nt_tc (
  tnme varchar(128) not null check (tnme = upper(tnme)),
  tpkv varchar(4000) not null,
  cins bigint not null default 0,
  cmdf bigint not null default 0,
  cdlt bigint not null default 0,
  usid bigint not null,
  primary key (tnme, tpkv)
);
create index if not exists nt_tc_cmdf on nt_tc (tnme, cmdf);
create index if not exists nt_tc_cdlt on nt_tc (tnme, cdlt);
-- Only the trigger writes it.
revoke insert, update, delete on nt_tc from brovix_staff;

create schema if not exists bvx_params;
grant usage on schema bvx_params to brovix_staff;

-- The id of the calling server session, as NT_TC.USID stores it.
create or replace function bvx_params.get_session_id()
returns bigint
language sql stable
as $$
  select bvx_session.audsid()
$$;

-- The key text of a row: the key columns as text, joined with chr(7), as the programs compare
-- it with col1||chr(7)||col2.
create or replace function bvx_nt_tc_key(p_row anyelement, p_cols text[])
returns text
language plpgsql stable
as $$
declare
  v_key text;
  v_part text;
  v_col text;
begin
  -- tg_argv arrives numbered from 0.
  foreach v_col in array p_cols loop
    execute format('select ($1).%I::text', v_col) into v_part using p_row;
    v_key := case when v_key is null then v_part else v_key || chr(7) || v_part end;
  end loop;
  return v_key;
end
$$;

create or replace function bvx_nt_tc_track()
returns trigger
language plpgsql security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_table varchar(128) := upper(tg_table_name);
  v_counter bigint := nextval('nt_tc_counter_seq');
  v_sid bigint := bvx_params.get_session_id();
  v_old text;
  v_new text;
begin
  if tg_nargs = 0 then
    raise exception 'bvx_nt_tc_track on %: no key columns given', tg_table_name;
  end if;
  if tg_op in ('UPDATE', 'DELETE') then
    v_old := bvx_nt_tc_key(old, tg_argv::text[]);
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    v_new := bvx_nt_tc_key(new, tg_argv::text[]);
  end if;
  -- A row whose key changed is gone under the old key and new under the new one.
  if tg_op = 'DELETE' or (tg_op = 'UPDATE' and v_old is distinct from v_new) then
    insert into nt_tc (tnme, tpkv, cdlt, usid) values (v_table, v_old, v_counter, v_sid)
      on conflict (tnme, tpkv) do update set cdlt = excluded.cdlt, usid = excluded.usid;
  end if;
  if tg_op = 'INSERT' or (tg_op = 'UPDATE' and v_old is distinct from v_new) then
    insert into nt_tc (tnme, tpkv, cins, cmdf, cdlt, usid) values (v_table, v_new, v_counter, v_counter, 0, v_sid)
      on conflict (tnme, tpkv) do update set cins = excluded.cins, cmdf = excluded.cmdf, cdlt = 0,
                                             usid = excluded.usid;
  elsif tg_op = 'UPDATE' then
    insert into nt_tc (tnme, tpkv, cmdf, usid) values (v_table, v_new, v_counter, v_sid)
      on conflict (tnme, tpkv) do update set cmdf = excluded.cmdf, usid = excluded.usid;
  end if;
  return null;
end
$$;
