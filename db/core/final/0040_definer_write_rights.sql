create table if not exists definer_write_exemptions (
  routine text primary key,
  reason  text not null check (reason <> '')
);
revoke insert, update, delete, truncate on definer_write_exemptions from brovix_staff;
grant select on definer_write_exemptions to brovix_staff;

insert into definer_write_exemptions (routine, reason) values
  ('bvx_rights."check"(character varying,character)', 'logs the refusal it raises'),
  ('bvx_rights.refuse(character varying,character)', 'logs the refusal it raises'),
  ('write_event_log(character varying,bigint,character varying,character varying)',
   'the session''s own event-log line, under its own login'),
  ('log_application_error(bigint,text)', 'the session''s own error report, under its own login'),
  ('reg_session_info(character varying,bigint,character varying)', 'the session''s own row of user_sessions'),
  ('bvx_session.check_connection(character varying,bigint)', 'the session''s own row of user_sessions'),
  ('bvx_bill.start_operation()', 'clears the session''s own work tables of a bill operation'),
  ('bvx_bill.exclude_entries(bigint[],bigint)', 'the session''s own work table of a bill operation'),
  ('bvx_fpc.make_tt_fpcs_by_tp(timestamp without time zone,timestamp without time zone,bigint)',
   'fills the session''s own work table of the code listing; reads the plans only'),
  ('bvx_trf_calc.cleanup()', 'clears the session''s own work tables of the tariff calculator'),
  ('bvx_netflow.search(bigint,character,boolean,character varying,bigint,bigint,text)',
   'fills the session''s own result table of a search; reads the traffic only'),
  ('bvx_signers.set_today_signers(bigint[])', 'the session''s own choice of signers for its print run'),
  ('bvx_create_temp_tables()', 'makes and grants the session''s own work tables'),
  ('bvx_open_temp_table(character varying)', 'makes and grants one of the session''s own work tables'),
  ('bvx_tariff.rate_recs()', 'rates the session''s own staging table of records; writes nothing else'),
  ('bvx_billing.claim_load()', 'records which session opened a new load id; the lines and the load itself are written by the checked loading routines'),
  ('auto_rebill.check_phone_codes(bigint)', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_rperiodic_services()', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_service_groups(bigint)', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_services(bigint)', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_services_in_unknowns()', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_srv_groups_in_unknowns()', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_wire_in_unknowns(character varying)', 'lists what the transaction itself marked, in its own rows'),
  ('auto_rebill.check_wires(bigint)', 'lists what the transaction itself marked, in its own rows')
on conflict (routine) do update set reason = excluded.reason;

-- The logged columns: only lg.save_table_fields writes them, after the right of the history
-- settings; a staff login's own statement is refused and logged.
delete from rights_tables where table_name = 'lg_table_fields';
select bvx_rights.guard_writes('lg_table_fields');

-- The parameters of staff members and staff groups belong to the staff administration: a direct
-- write asks the same right, by the same rule, as the routines of bxAdmin (bvx_rights.allowed).
delete from rights_tables where table_name in ('personal_params', 'personal_group_params');
select bvx_rights.guard_writes(t, null, 'personal') from unnest(array['personal_params', 'personal_group_params']::name[]) as t;

select bvx_rights.sync_privileges();
