-- Grouped traffic statistics and NetFlow summaries. The grouped pages read the rated records
-- (billing_calls) and the service journal (soper) by their own statements with binds, and the
-- code that serves a number by the zones' bvx_zpc.find_phone_code; here are the NetFlow summaries
-- that the collector side fills: volumes per resource and hour, day or month, by address (stat_nf*)
-- or by service (stat_nf_srv*). Each summary is partitioned by month, so that a period reads only
-- its months.

-- The protocols that the service summaries name by number.
create table if not exists nf_protocols (
  protocol integer primary key,
  code     varchar(16) not null,
  name     varchar(64) not null
);
grant select on nf_protocols to brovix_staff;

-- By address: the route (the sender's node), sender, direction (I in, O out) and receiver.
create table if not exists stat_nf (
  call_dt timestamp(0) not null,
  wire_id bigint not null,
  route   varchar(64),
  src     varchar(64),
  dir     char(1) not null check (dir in ('I', 'O')),
  dest    varchar(64),
  value   numeric not null default 0,
  qty     bigint not null default 0
) partition by range (call_dt);
create table if not exists stat_nf_days (like stat_nf including defaults including constraints) partition by range (call_dt);
create table if not exists stat_nf_months (like stat_nf including defaults including constraints) partition by range (call_dt);

-- By service: protocol and port instead of the two addresses.
create table if not exists stat_nf_srv (
  call_dt  timestamp(0) not null,
  wire_id  bigint not null,
  route    varchar(64),
  dir      char(1) not null check (dir in ('I', 'O')),
  value    numeric not null default 0,
  qty      bigint not null default 0,
  protocol integer,
  port     integer,
  file_id  bigint
) partition by range (call_dt);
create table if not exists stat_nf_srv_days (like stat_nf_srv including defaults including constraints) partition by range (call_dt);
create table if not exists stat_nf_srv_months (like stat_nf_srv including defaults including constraints) partition by range (call_dt);

do $$
declare
  t text;
begin
  foreach t in array array['stat_nf', 'stat_nf_days', 'stat_nf_months', 'stat_nf_srv', 'stat_nf_srv_days',
                           'stat_nf_srv_months'] loop
    execute format('create table if not exists brovix.%I partition of brovix.%I default', t || '_default', t);
    -- Asked first: CREATE INDEX locks the table out of writes even when the index is there.
    if to_regclass(format('brovix.%I', t || '_wire_dt_ix')) is null then
      execute format('create index if not exists %I on brovix.%I (wire_id, call_dt)', t || '_wire_dt_ix', t);
    end if;
    execute format('grant select on brovix.%I to brovix_staff', t);
  end loop;
end $$;

-- Month partitions of the summaries for the months from a_lo to a_hi; rows of such a month that
-- wait in the default partition move into it. Run by the side that fills them.
create or replace procedure bvx_stat.ensure_nf_months(a_lo timestamp, a_hi timestamp)
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  t text;
  v_month timestamp;
  v_part text;
begin
  if a_lo is null or a_hi is null then
    return;
  end if;
  foreach t in array array['stat_nf', 'stat_nf_days', 'stat_nf_months', 'stat_nf_srv', 'stat_nf_srv_days',
                           'stat_nf_srv_months'] loop
    v_month := date_trunc('month', a_lo);
    while v_month <= a_hi loop
      v_part := t || '_p' || to_char(v_month, 'YYYYMM');
      if to_regclass('brovix.' || v_part) is null then
        perform pg_advisory_xact_lock(hashtext('bvx_stat.ensure_nf_months'));
        if to_regclass('brovix.' || v_part) is null then
          execute format('create table brovix.%I (like brovix.%I including defaults including constraints)', v_part, t);
          execute format('with moved as (delete from brovix.%I where call_dt >= $1 and call_dt < $2 returning *) '
                         'insert into brovix.%I select * from moved', t || '_default', v_part)
            using v_month, v_month + interval '1 month';
          execute format('alter table brovix.%I attach partition brovix.%I for values from (%L) to (%L)',
                         t, v_part, v_month, v_month + interval '1 month');
        end if;
      end if;
      v_month := v_month + interval '1 month';
    end loop;
  end loop;
end
$$;
revoke execute on procedure bvx_stat.ensure_nf_months(timestamp, timestamp) from public, brovix_staff;
