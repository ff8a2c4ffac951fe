-- kind: author (who made the row), changer (who changed it last), time (of either).
-- stamp_on: insert (set when the row is made, kept on every update), update (set by every
-- update, null in a new row), always (set by the insert and by every update).
create table if not exists brovix.author_columns (
  table_name  name not null,
  column_name name not null,
  kind        varchar(8) not null check (kind in ('author', 'changer', 'time')),
  stamp_on    varchar(8) not null check (stamp_on in ('insert', 'update', 'always')),
  primary key (table_name, column_name)
);
revoke insert, update, delete, truncate on brovix.author_columns from brovix_staff;
grant select on brovix.author_columns to brovix_staff;

-- Columns whose names look like an author's but name somebody else on purpose, are no person
-- at all, or are stamped by a trigger of their own table.
create table if not exists brovix.not_author_columns (
  table_name  name not null,
  column_name name not null,
  reason      text not null,
  primary key (table_name, column_name)
);
revoke insert, update, delete, truncate on brovix.not_author_columns from brovix_staff;
grant select on brovix.not_author_columns to brovix_staff;

insert into brovix.author_columns (table_name, column_name, kind, stamp_on)
select t, c.col, c.kind, c.stamp_on
  from unnest(array['account_promises', 'accounts', 'charge_plan_groups', 'charge_plans', 'client_contracts',
                    'client_params', 'client_wire_opt_packages', 'client_wires', 'clients', 'complaints',
                    'contact_persons', 'discount_plan_groups', 'discount_plans', 'doc_entry_types', 'global_params',
                    'i147_gateway_params', 'ip_pool_names', 'locked_client_wires', 'locked_services',
                    'minpaymt_plan_groups', 'minpaymt_plans', 'notification_files', 'notification_params',
                    'notification_templates', 'notifications', 'parameter_types', 'part_groups', 'phone_codes',
                    'service_groups', 'services', 'sources', 'tariff_package_abons', 'tariff_package_types', 'tariff_packages',
                    'tariff_plan_groups', 'tariff_plans', 'tariff_tables', 'www_users']) t
 cross join (values ('owner', 'author', 'insert'), ('create_dt', 'time', 'insert'),
                    ('changer', 'changer', 'update'), ('changed', 'time', 'update')) c(col, kind, stamp_on)
on conflict (table_name, column_name) do update set kind = excluded.kind, stamp_on = excluded.stamp_on;

insert into brovix.author_columns (table_name, column_name, kind, stamp_on) values
  ('notifications_history', 'changer', 'changer', 'update'), ('notifications_history', 'changed', 'time', 'update'),
  ('complaint_remarks', 'owner', 'author', 'insert'), ('complaint_remarks', 'create_dt', 'time', 'insert'),
  ('joper', 'owner', 'author', 'insert'), ('joper', 'create_dt', 'time', 'insert'),
  ('notes', 'owner', 'author', 'insert'), ('notes', 'create_dt', 'time', 'insert'),
  ('mail_queue', 'owner', 'author', 'insert'), ('mail_queue', 'create_dt', 'time', 'insert'),
  ('payment_docs', 'owner', 'author', 'insert'), ('payment_docs', 'create_dt', 'time', 'insert'),
  ('www_remind_requests', 'owner', 'author', 'insert'), ('www_remind_requests', 'create_dt', 'time', 'insert'),
  ('payment_bill_links', 'owner', 'author', 'insert'),
  ('bill_states', 'personal_id', 'author', 'insert'),
  ('currency_rates', 'user_id', 'author', 'insert'),
  ('event_log', 'personal_id', 'author', 'insert'),
  ('client_documents', 'author_id', 'author', 'insert'), ('client_documents', 'created', 'time', 'insert'),
  ('client_documents', 'changer', 'changer', 'always'), ('client_documents', 'changed', 'time', 'always'),
  ('numerators', 'owner', 'author', 'insert'), ('numerators', 'create_dt', 'time', 'insert'),
  ('numerators', 'changer', 'changer', 'update'), ('numerators', 'changed', 'time', 'update'),
  ('outer_sgroups', 'changer_name', 'changer', 'always'),
  ('win_srv_queue', 'creator_id', 'author', 'insert'),
  ('win_srv_queue', 'changer_id', 'changer', 'always'), ('win_srv_queue', 'changed_dt', 'time', 'always'),
  ('win_srv_queue', 'created_dt', 'time', 'insert'),
  ('company_info', 'created', 'time', 'insert'),
  ('accounts', 'update_dt', 'time', 'update'),
  ('jt_status', 'update_dt', 'time', 'update'),
  ('tv_packs', 'create_dt', 'time', 'insert'), ('tv_packs', 'change_dt', 'time', 'update'),
  ('client_wires_trf_ctrl_list', 'create_dt', 'time', 'insert'),
  ('client_wires_trf_ctrl_list', 'change_dt', 'time', 'always')
on conflict (table_name, column_name) do update set kind = excluded.kind, stamp_on = excluded.stamp_on;

-- Tables whose rows carry only the time they were made.
insert into brovix.author_columns (table_name, column_name, kind, stamp_on)
select t, 'create_dt', 'time', 'insert'
  from unnest(array['client_wires_control_list', 'import_templates', 'jt_agency_fees', 'jt_clist_send_mail',
                    'jt_count_agent_fees', 'jt_rperiodic_services', 'radius_log', 'system_alarms', 'tgroup_stats',
                    'unlock_conditions']) t
on conflict (table_name, column_name) do update set kind = excluded.kind, stamp_on = excluded.stamp_on;

insert into brovix.not_author_columns (table_name, column_name, reason) values
  ('files', 'create_dt', 'stamped by bvx_files_stamp, which does not copy the file''s bytes as the generic stamp would'),
  ('files', 'changed', 'stamped by bvx_files_stamp, which does not copy the file''s bytes as the generic stamp would'),
  ('numerators', 'updated', 'when the last number was given, written with it by the numbering routine; no edit time'),
  ('files', 'owner', 'stamped by bvx_files_stamp, which does not copy the file''s bytes as the generic stamp would'),
  ('files', 'changer', 'stamped by bvx_files_stamp, which does not copy the file''s bytes as the generic stamp would'),
  ('lg_table_fields', 'owner', 'the schema that owns the tracked table'),
  ('personal', 'personal_id', 'the key of the staff member himself'),
  ('personal', 'user_login', 'the login of the staff member himself'),
  ('personal_params', 'personal_id', 'the staff member the parameter is of'),
  ('personal_clients', 'personal_id', 'the staff member the client is given to'),
  ('personal_client_groups', 'personal_id', 'the staff member the group is given to'),
  ('personal_granted_roles', 'personal_id', 'the staff member the role is granted to'),
  ('personal_groups_belongs', 'personal_id', 'the staff member in the group'),
  ('user_app_belong_to', 'personal_id', 'the staff member the program is given to'),
  ('client_groups', 'personal_id', 'the staff member a private group is kept for, chosen in the editor'),
  ('soper', 'storned_by', 'the service journal row that cancels this one'),
  ('payment_docs', 'cancel_user_id', 'set from the session by the cancelling routine only; direct writes are refused'),
  ('event_log', 'user_login', 'defaults to the session''s login; only write_event_log writes the log'),
  ('www_users', 'login', 'the subscriber''s web login'),
  ('www_remind_requests', 'www_user_id', 'the subscriber asking for a reminder'),
  ('www_users', 'www_user_id', 'the key of the web login itself'),
  ('bill_states', 'create_dt', 'the day the state took effect, chosen by the user (sent, returned on ...)'),
  ('tmp_mgr_clients', 'created', 'a value of the imported file, kept as the file has it')
on conflict (table_name, column_name) do update set reason = excluded.reason;
-- Columns that the routines move along with the rows of other tables: an update of these alone
-- is no edit of the row and leaves its stamps as they were. An account's balance moves with
-- every journal row under the account's lock, which the next payment onto it waits for.
create table if not exists brovix.unstamped_columns (
  table_name  name not null,
  column_name name not null,
  reason      text not null,
  primary key (table_name, column_name)
);
revoke insert, update, delete, truncate on brovix.unstamped_columns from brovix_staff;
grant select on brovix.unstamped_columns to brovix_staff;
insert into brovix.unstamped_columns (table_name, column_name, reason) values
  ('accounts', 'balance', 'moved by the journal''s triggers with every operation of the account')
on conflict (table_name, column_name) do update set reason = excluded.reason;

-- A column once taken for a stamp and found to be the user's own is stamped no more.
delete from brovix.author_columns a
 using brovix.not_author_columns n
 where n.table_name = a.table_name and n.column_name = a.column_name;

-- Arguments: triples of column, value (person: the staff id, login: the session's login, time)
-- and stamp_on as in brovix.author_columns.
create or replace function brovix.bvx_server_stamp()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  -- A statement run with a staff login's own rights (the programs' SQL, invoker routines) never
  -- keeps what it sent. The owner's routines, jobs and the loader run as the owner roles and
  -- may keep a stamp they write on purpose (an archive restored, a job that makes rows for the
  -- staff member who asked for them).
  v_staff boolean := pg_catalog.pg_has_role(current_user, 'brovix_staff', 'MEMBER')
                     and not pg_catalog.pg_has_role(current_user, 'brovix_owner', 'MEMBER')
                     and not (select r.rolsuper from pg_catalog.pg_roles r where r.rolname = current_user);
  v_new jsonb := to_jsonb(new);
  v_old jsonb;
  v_set jsonb := '{}';
  v_who jsonb := coalesce(to_jsonb(brovix.bvx_current_personal_id()), 'null');
  v_col text;
  v_on text;
  v_stamp jsonb;
begin
  -- An owner's routine that puts rows back as they were (the archive's restore) says so; a
  -- staff statement is stamped whatever the session says.
  if not v_staff and pg_catalog.current_setting('bvx.keep_stamps', true) = 'on' then
    return new;
  end if;
  if tg_op = 'UPDATE' then
    v_old := to_jsonb(old);
  end if;
  for i in 0 .. tg_nargs / 3 - 1 loop
    v_col := tg_argv[3 * i];
    v_on := tg_argv[3 * i + 2];
    v_stamp := case tg_argv[3 * i + 1] when 'time' then to_jsonb(localtimestamp)
                                       when 'login' then to_jsonb(session_user::text)
                                       else v_who end;
    if tg_op = 'INSERT' then
      if v_on = 'update' then
        if v_staff then
          v_set := v_set || jsonb_build_object(v_col, null);
        end if;
      elsif v_staff or v_new -> v_col = 'null'::jsonb then
        v_set := v_set || jsonb_build_object(v_col, v_stamp);
      end if;
    elsif v_on = 'insert' then
      if v_staff then
        v_set := v_set || jsonb_build_object(v_col, v_old -> v_col);
      end if;
    elsif v_staff or v_new -> v_col = v_old -> v_col then
      v_set := v_set || jsonb_build_object(v_col, v_stamp);
    end if;
  end loop;
  if v_set = '{}' then
    return new;
  end if;
  return jsonb_populate_record(new, v_set);
end
$$;

do $$
declare
  t record;
begin
  -- A table with unstamped columns is stamped by an update of any of its other columns. The
  -- trigger then depends on the columns it names: a step that drops or retypes one of them drops
  -- the trigger first, and this pass makes it again.
  for t in
    select a.table_name,
           string_agg(format('%L, %L, %L', a.column_name,
                             case when a.kind = 'time' then 'time'
                                  when ty.typcategory = 'S' then 'login' else 'person' end,
                             a.stamp_on), ', ' order by a.column_name) as args,
           (select ' of ' || string_agg(quote_ident(c.attname), ', ' order by c.attnum)
              from pg_catalog.pg_attribute c
             where c.attrelid = to_regclass('brovix.' || quote_ident(a.table_name)) and c.attnum > 0
               and not c.attisdropped
               and not exists (select 1 from brovix.unstamped_columns u
                                where u.table_name = a.table_name and u.column_name = c.attname)
            having exists (select 1 from brovix.unstamped_columns u where u.table_name = a.table_name)) as cols
      from brovix.author_columns a
      join pg_catalog.pg_attribute at on at.attrelid = to_regclass('brovix.' || quote_ident(a.table_name))
                                     and at.attname = a.column_name and not at.attisdropped
      join pg_catalog.pg_type ty on ty.oid = at.atttypid
     group by a.table_name
  loop
    execute format('drop trigger if exists zz_server_stamp on brovix.%I', t.table_name);
    execute format('create trigger zz_server_stamp before insert or update%s on brovix.%I for each row '
                   'execute function brovix.bvx_server_stamp(%s)', coalesce(t.cols, ''), t.table_name, t.args);
  end loop;
  -- The older stamp of the custom-parameter tables stamps the same columns: one stamp is enough.
  for t in
    select tg.tgname, c.relname
      from pg_catalog.pg_trigger tg
      join pg_catalog.pg_class c on c.oid = tg.tgrelid
     where tg.tgfoid = 'brovix.bvx_stamp_history()'::regprocedure
       and exists (select 1 from pg_catalog.pg_trigger z where z.tgrelid = tg.tgrelid and z.tgname = 'zz_server_stamp')
  loop
    execute format('drop trigger %I on brovix.%I', t.tgname, t.relname);
  end loop;
end
$$;

-- Rates are written by bvx_curr_rates.save_rate, which checks the right and the rate: a staff
-- login's own insert or update is refused like that of the other guarded tables.
select bvx_rights.guard_writes('currency_rates');
