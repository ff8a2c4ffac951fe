-- Routed requests (complaints and tickets): their configuration (methods, types, states,
-- subjects, addressees, actions, routes), the requests with executors, comments, relations,
-- attached files and a change history kept here, and the routines through which staff write
-- them. Every write of a request is one call and so one unit: the request, its additional
-- executors and its parent link go together or not at all.

create schema if not exists iz36_cmplnts_api authorization brovix_owner;
grant usage on schema iz36_cmplnts_api to brovix_staff;

-- The programs show the requests' screens only while their feature is on (the objects' features
-- of the core metadata): with the module's tables installed, it is.
insert into client_side_features (name, version, value, remark)
values ('36_CMPLNTS', 1, '1', 'Заявки')
on conflict (name) do nothing;

-- Stored files: one row per file, the bytes in rawdata. A file belongs to its owners through
-- their link tables only and goes with its last link.
create sequence if not exists files_seq;
create table if not exists files (
  file_id   bigint primary key default nextval('files_seq'),
  file_name varchar(256) not null check (file_name <> ''),
  file_size bigint not null default 0,
  file_date timestamp(0) not null default localtimestamp(0),
  remark    varchar(512),
  create_dt timestamp(0) not null default localtimestamp(0),
  owner     bigint,
  changed   timestamp(0),
  changer   bigint,
  rawdata   bytea
);

-- company_info_files, defined with db/core/0580_core_company_info_files.sql, refers to files.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.company_info_files'::regclass and conname = 'company_info_files_file_id_fkey') then
    alter table brovix.company_info_files add constraint company_info_files_file_id_fkey foreign key (file_id) references files;
  end if;
end
$$;

-- client_files, defined with db/clientcard/0460_clientcard_client_files.sql, refers to files.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.client_files'::regclass and conname = 'client_files_file_id_fkey') then
    alter table brovix.client_files add constraint client_files_file_id_fkey foreign key (file_id) references files on delete cascade;
  end if;
end
$$;
alter table files alter column rawdata set storage external;

-- Who made and who last changed a file row, from the session's staff; the size follows the bytes.
-- NEW is changed only where it differs: a row changed here is copied whole, the file's bytes
-- included, so the module's routines write the stamps themselves and the row passes as it came.
create or replace function bvx_files_stamp()
returns trigger
language plpgsql
as $$
declare
  v_now timestamp(0) := localtimestamp(0);
  v_me bigint := bvx_current_personal_id();
  v_create timestamp(0) := v_now;
  v_owner bigint := v_me;
begin
  if tg_op = 'UPDATE' then
    v_create := old.create_dt;
    v_owner := old.owner;
  end if;
  if new.create_dt is distinct from v_create then
    new.create_dt := v_create;
  end if;
  if new.owner is distinct from v_owner then
    new.owner := v_owner;
  end if;
  if new.changed is distinct from v_now then
    new.changed := v_now;
  end if;
  if new.changer is distinct from v_me then
    new.changer := v_me;
  end if;
  if new.rawdata is not null and new.file_size is distinct from octet_length(new.rawdata) then
    new.file_size := octet_length(new.rawdata);
  end if;
  return new;
end
$$;
drop trigger if exists files_stamp_t on files;
create or replace trigger files_stamp_t before insert or update on files for each row execute function bvx_files_stamp();

-- Configuration. Bigint ids throughout.
create sequence if not exists iz36_seq;

create table if not exists iz36_cmplnt_methods (
  cmplnt_method_id bigint primary key default nextval('iz36_seq'),
  name             varchar(256) not null,
  value_name       varchar(256),
  code             varchar(64) not null unique,
  remark           varchar(1000)
);

create table if not exists iz36_cmplnt_types (
  cmplnt_type_id bigint primary key default nextval('iz36_seq'),
  name           varchar(256) not null,
  code           varchar(64) not null unique,
  remark         varchar(1000),
  is_public      smallint not null default 0 check (is_public in (0, 1)),
  strict_subj    smallint not null default 0 check (strict_subj in (0, 1))
);

-- A state belongs to one type; is_closed marks the states in which a request counts as closed
-- (its closed_dt is the moment it entered the first of them).
create table if not exists iz36_cmplnt_states (
  cmplnt_state_id     bigint primary key default nextval('iz36_seq'),
  cmplnt_type_id      bigint not null references iz36_cmplnt_types on delete cascade,
  par_cmplnt_state_id bigint references iz36_cmplnt_states,
  name                varchar(256) not null,
  code                varchar(64),
  remark              varchar(1000),
  position            integer,
  color               integer,
  bkcolor             integer,
  readonly            smallint not null default 0 check (readonly in (0, 1)),
  is_public           smallint not null default 0 check (is_public in (0, 1)),
  is_closed           smallint not null default 0 check (is_closed in (0, 1)),
  check (par_cmplnt_state_id is distinct from cmplnt_state_id)
);

create table if not exists iz36_cmplnt_subjs (
  cmplnt_subj_id bigint primary key default nextval('iz36_seq'),
  cmplnt_type_id bigint not null references iz36_cmplnt_types on delete cascade,
  subject        varchar(1000) not null
);

create table if not exists iz36_cmplnt_srs (
  cmplnt_sr_id   bigint primary key default nextval('iz36_seq'),
  cmplnt_subj_id bigint not null references iz36_cmplnt_subjs on delete cascade,
  lang_id        bigint,
  re_name        varchar(256),
  re_email       varchar(256),
  re_personal_id bigint references personal
);

create table if not exists iz36_cmplnt_actions (
  cmplnt_action_id bigint primary key,
  name             varchar(256) not null,
  code             varchar(64) not null unique,
  remark           varchar(1000)
);
insert into iz36_cmplnt_actions (cmplnt_action_id, name, code) values
  (1, 'Добавить комментарий', 'add_comment'),
  (2, 'Напомнить', 'remind'),
  (3, 'Ответить', 'reply'),
  (4, 'Назначить менеджера', 'set_manager'),
  (5, 'Назначить группу', 'set_personal_group'),
  (6, 'Назначить исполнителя', 'set_personal'),
  (7, 'Запланировать', 'set_plan_dt')
on conflict do nothing;

create table if not exists iz36_cmplnt_routes (
  cmplnt_route_id     bigint primary key default nextval('iz36_seq'),
  cmplnt_type_id      bigint not null references iz36_cmplnt_types on delete cascade,
  cmplnt_state_id     bigint references iz36_cmplnt_states on delete cascade,
  new_cmplnt_state_id bigint references iz36_cmplnt_states on delete cascade,
  cmplnt_action_id    bigint not null references iz36_cmplnt_actions,
  name                varchar(256) not null,
  color               integer,
  icon                integer,
  position            integer,
  remark              varchar(1000)
);

create table if not exists iz36_cmplnt_rel_types (
  cmplnt_rel_type_id bigint primary key default nextval('iz36_seq'),
  code               varchar(64) not null unique,
  name               varchar(256) not null,
  remark             varchar(1000)
);
insert into iz36_cmplnt_rel_types (code, name, remark) values
  ('mst-dtl', 'Ответ', 'Ответ на заявку'),
  ('simple', 'Связь', 'Связь, указанная вручную')
on conflict do nothing;

-- Requests.
create sequence if not exists iz36_cmplnts_seq;
create table if not exists iz36_cmplnts (
  cmplnt_id              bigint primary key default nextval('iz36_cmplnts_seq'),
  create_dt              timestamp(0) not null default localtimestamp(0),
  change_dt              timestamp(0) not null default localtimestamp(0),
  par_cmplnt_id          bigint references iz36_cmplnts,
  cmplnt_type_id         bigint not null references iz36_cmplnt_types,
  cmplnt_state_id        bigint not null references iz36_cmplnt_states,
  public_cmplnt_state_id bigint references iz36_cmplnt_states,
  cmplnt_method_id       bigint not null references iz36_cmplnt_methods,
  method_value           varchar(256),
  lang_id                bigint,
  it_name                varchar(256),
  it_email               varchar(256),
  it_login               varchar(256),
  it_personal_id         bigint references personal,
  re_name                varchar(256),
  re_email               varchar(256),
  re_login               varchar(256),
  re_personal_id         bigint references personal,
  person_id              bigint,
  person_name            varchar(256),
  known_building_id      bigint,
  client_group_id        bigint,
  client_id              bigint,
  contract_id            bigint,
  service_group_id       bigint,
  wire_id                bigint,
  cmplnt_subj_id         bigint,
  subject                varchar(1000),
  message                text,
  manager_id             bigint references personal,
  department_id          bigint,
  personal_group_id      bigint,
  personal_id            bigint references personal,
  plan_dt                timestamp(0),
  closed_dt              timestamp(0),
  rels_cnt               integer not null default 0
);
create index if not exists iz36_cmplnts_client_ix on iz36_cmplnts (client_id);
create index if not exists iz36_cmplnts_create_ix on iz36_cmplnts (create_dt);
create index if not exists iz36_cmplnts_par_ix on iz36_cmplnts (par_cmplnt_id);

create table if not exists iz36_cmplnt_pbs (
  cmplnt_pb_id bigint primary key default nextval('iz36_seq'),
  cmplnt_id    bigint not null references iz36_cmplnts on delete cascade,
  personal_id  bigint not null references personal,
  unique (cmplnt_id, personal_id)
);

create table if not exists iz36_cmplnt_remarks (
  cmplnt_remark_id bigint primary key default nextval('iz36_seq'),
  cmplnt_id        bigint not null references iz36_cmplnts on delete cascade,
  info             varchar(1000),
  is_public        smallint not null default 0 check (is_public in (0, 1)),
  create_dt        timestamp(0) not null default localtimestamp(0),
  it_name          varchar(256),
  it_login         varchar(256),
  it_email         varchar(256),
  it_personal_id   bigint references personal,
  message          text not null check (btrim(message) <> '')
);
create index if not exists iz36_cmplnt_remarks_cmplnt_ix on iz36_cmplnt_remarks (cmplnt_id, create_dt);

create table if not exists iz36_cmplnt_files (
  cmplnt_file_id bigint primary key default nextval('iz36_seq'),
  cmplnt_id      bigint not null references iz36_cmplnts on delete cascade,
  file_id        bigint not null references files,
  unique (cmplnt_id, file_id)
);

-- A relation is directed from A to B; a request is never related to itself, and a pair once.
create table if not exists iz36_cmplnt_rels (
  cmplnt_rel_id      bigint primary key default nextval('iz36_seq'),
  a_cmplnt_id        bigint not null references iz36_cmplnts on delete cascade,
  cmplnt_rel_type_id bigint not null references iz36_cmplnt_rel_types,
  b_cmplnt_id        bigint not null references iz36_cmplnts on delete cascade,
  check (a_cmplnt_id <> b_cmplnt_id),
  unique (a_cmplnt_id, b_cmplnt_id)
);
create index if not exists iz36_cmplnt_rels_b_ix on iz36_cmplnt_rels (b_cmplnt_id);

-- Each request keeps the count of its relations, so that a long list reads it with the row.
create or replace function bvx_iz36_rels_count()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    update iz36_cmplnts set rels_cnt = rels_cnt + 1 where cmplnt_id in (new.a_cmplnt_id, new.b_cmplnt_id);
  else
    update iz36_cmplnts set rels_cnt = rels_cnt - 1 where cmplnt_id in (old.a_cmplnt_id, old.b_cmplnt_id);
  end if;
  return null;
end
$$;
drop trigger if exists iz36_rels_count_t on iz36_cmplnt_rels;
create or replace trigger iz36_rels_count_t after insert or delete on iz36_cmplnt_rels
  for each row execute function bvx_iz36_rels_count();

create table if not exists iz36_cmplnts_history (
  cmplnt_id    bigint not null references iz36_cmplnts on delete cascade,
  change_dt    timestamp(0) not null default localtimestamp(0),
  change_pos   integer not null,
  changer      bigint,
  changer_name varchar(256),
  field_name   varchar(256) not null,
  old_value    text,
  new_value    text
);
create index if not exists iz36_cmplnts_history_ix on iz36_cmplnts_history (cmplnt_id, change_dt, change_pos);

-- Staff write nothing here directly but the configuration, which the references browser keeps.
revoke insert, update, delete on files, iz36_cmplnts, iz36_cmplnt_pbs, iz36_cmplnt_remarks, iz36_cmplnt_files,
  iz36_cmplnt_rels, iz36_cmplnts_history, iz36_cmplnt_actions from brovix_staff;
grant insert, update, delete on iz36_cmplnt_methods, iz36_cmplnt_types, iz36_cmplnt_states, iz36_cmplnt_subjs,
  iz36_cmplnt_srs, iz36_cmplnt_routes, iz36_cmplnt_rel_types to brovix_staff;

-- How long a request is open: until it was closed, or until now.
create or replace view iz36_cmplnts_info as
select t.cmplnt_id, t.closed_dt,
       extract(day from coalesce(t.closed_dt, localtimestamp(0)) - t.create_dt)::integer as opened_days,
       extract(epoch from coalesce(t.closed_dt, localtimestamp(0)) - t.create_dt)::bigint as opened_secs
  from iz36_cmplnts t;

-- The request's guard and history. The state and the web state are states of the request's own
-- type (the internal one not public, the web one public); in a read-only state only the state,
-- the web state, the method value and the building change. Every changed field gives one
-- history row with display texts.
create or replace function iz36_cmplnts_api.state_name(a_id bigint)
returns varchar
language sql stable
as $$ select s.name from brovix.iz36_cmplnt_states s where s.cmplnt_state_id = a_id $$;

create or replace function bvx_iz36_cmplnts_guard()
returns trigger
language plpgsql
as $$
declare
  v_state iz36_cmplnt_states;
  v_web iz36_cmplnt_states;
  v_old_ro smallint := 0;
begin
  if tg_op = 'DELETE' then
    return old;
  end if;
  select * into v_state from iz36_cmplnt_states where cmplnt_state_id = new.cmplnt_state_id;
  if v_state.cmplnt_type_id is distinct from new.cmplnt_type_id or v_state.is_public = 1 then
    perform raise_application_error(-20600, 'Состояние не относится к типу заявки');
  end if;
  if new.public_cmplnt_state_id is not null then
    select * into v_web from iz36_cmplnt_states where cmplnt_state_id = new.public_cmplnt_state_id;
    if v_web.cmplnt_type_id is distinct from new.cmplnt_type_id or v_web.is_public = 0 then
      perform raise_application_error(-20600, 'Web-состояние не относится к типу заявки');
    end if;
  end if;
  new.person_id := nullif(new.person_id, 0);
  new.known_building_id := nullif(new.known_building_id, 0);
  if tg_op = 'UPDATE' then
    new.cmplnt_id := old.cmplnt_id;
    new.create_dt := old.create_dt;
    if pg_trigger_depth() = 1 then
      new.rels_cnt := old.rels_cnt;
    end if;
    select readonly into v_old_ro from iz36_cmplnt_states where cmplnt_state_id = old.cmplnt_state_id;
    if v_old_ro = 1 and (
         new.cmplnt_type_id, new.cmplnt_method_id, new.lang_id, new.person_id, new.person_name, new.client_group_id,
         new.client_id, new.contract_id, new.service_group_id, new.wire_id, new.subject, new.message, new.manager_id,
         new.department_id, new.personal_group_id, new.personal_id, new.plan_dt)
       is distinct from (
         old.cmplnt_type_id, old.cmplnt_method_id, old.lang_id, old.person_id, old.person_name, old.client_group_id,
         old.client_id, old.contract_id, old.service_group_id, old.wire_id, old.subject, old.message, old.manager_id,
         old.department_id, old.personal_group_id, old.personal_id, old.plan_dt) then
      perform raise_application_error(-20601, 'Заявка в этом состоянии не может быть изменена');
    end if;
    new.change_dt := localtimestamp(0);
  else
    new.create_dt := localtimestamp(0);
    new.change_dt := new.create_dt;
    new.rels_cnt := 0;
  end if;
  -- closed_dt: the moment the request entered a closed state; reopening clears it.
  if v_state.is_closed = 1 then
    if tg_op = 'INSERT' or old.closed_dt is null then
      new.closed_dt := localtimestamp(0);
    else
      new.closed_dt := old.closed_dt;
    end if;
  else
    new.closed_dt := null;
  end if;
  return new;
end
$$;
drop trigger if exists iz36_cmplnts_guard_t on iz36_cmplnts;
create or replace trigger iz36_cmplnts_guard_t before insert or update on iz36_cmplnts
  for each row execute function bvx_iz36_cmplnts_guard();

create or replace function bvx_iz36_cmplnts_history()
returns trigger
language plpgsql
as $$
declare
  v_me bigint := bvx_current_personal_id();
  v_me_name varchar := coalesce(bvx_fmt.personal(bvx_current_personal_id()), session_user::text);
  v_pos integer := 0;
  f record;
begin
  for f in
    select * from (values
      ('Состояние', iz36_cmplnts_api.state_name(old.cmplnt_state_id), iz36_cmplnts_api.state_name(new.cmplnt_state_id)),
      ('Web-состояние', iz36_cmplnts_api.state_name(old.public_cmplnt_state_id),
       iz36_cmplnts_api.state_name(new.public_cmplnt_state_id)),
      ('Значение', old.method_value, new.method_value),
      ('Представитель', old.person_name, new.person_name),
      ('Объект', old.known_building_id::text, new.known_building_id::text),
      ('Группа клиентов', old.client_group_id::text, new.client_group_id::text),
      ('Клиент', old.client_id::text, new.client_id::text),
      ('Договор', old.contract_id::text, new.contract_id::text),
      ('Суть', old.subject, new.subject),
      ('Подробности', old.message, new.message),
      ('Ответственный менеджер', bvx_fmt.personal(old.manager_id), bvx_fmt.personal(new.manager_id)),
      ('Назначенное подразделение', old.department_id::text, new.department_id::text),
      ('Назначенная группа', (select g.name from personal_groups g where g.personal_group_id = old.personal_group_id),
       (select g.name from personal_groups g where g.personal_group_id = new.personal_group_id)),
      ('Назначенный исполнитель', bvx_fmt.personal(old.personal_id), bvx_fmt.personal(new.personal_id)),
      ('Запланировано', to_char(old.plan_dt, 'DD.MM.YYYY HH24:MI'), to_char(new.plan_dt, 'DD.MM.YYYY HH24:MI')),
      ('Родительская заявка', old.par_cmplnt_id::text, new.par_cmplnt_id::text)) as v (field_name, old_value, new_value)
  loop
    if f.old_value is distinct from f.new_value then
      v_pos := v_pos + 1;
      insert into iz36_cmplnts_history (cmplnt_id, change_dt, change_pos, changer, changer_name, field_name,
                                        old_value, new_value)
      values (new.cmplnt_id, new.change_dt, v_pos, v_me, v_me_name, f.field_name, f.old_value, f.new_value);
    end if;
  end loop;
  return null;
end
$$;
drop trigger if exists iz36_cmplnts_history_t on iz36_cmplnts;
create or replace trigger iz36_cmplnts_history_t after update on iz36_cmplnts
  for each row execute function bvx_iz36_cmplnts_history();

-- A comment's info line: who wrote it and when, kept by the database.
create or replace function bvx_iz36_remarks_info()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'UPDATE' then
    new.create_dt := old.create_dt;
  else
    new.create_dt := localtimestamp(0);
  end if;
  new.info := left(to_char(new.create_dt, 'DD.MM.YYYY HH24:MI') || ' '
                   || coalesce(nullif(new.it_name, ''), nullif(new.it_login, ''), '?')
                   || case when new.is_public = 1 then ' (публичный)' else '' end, 1000);
  return new;
end
$$;
drop trigger if exists iz36_remarks_info_t on iz36_cmplnt_remarks;
create or replace trigger iz36_remarks_info_t before insert or update on iz36_cmplnt_remarks
  for each row execute function bvx_iz36_remarks_info();

-- A stored file goes with its last link.
create or replace function bvx_iz36_files_unlink()
returns trigger
language plpgsql
as $$
begin
  if not exists (select 1 from iz36_cmplnt_files l where l.file_id = old.file_id) then
    delete from files where file_id = old.file_id;
  end if;
  return null;
end
$$;
drop trigger if exists iz36_files_unlink_t on iz36_cmplnt_files;
create or replace trigger iz36_files_unlink_t after delete on iz36_cmplnt_files
  for each row execute function bvx_iz36_files_unlink();

-- ---------------------------------------------------------------- the parent link

create or replace function iz36_cmplnts_api.get_par_cmplnt_id(a_cmplnt_id bigint)
returns bigint
language sql stable
as $$ select t.par_cmplnt_id from brovix.iz36_cmplnts t where t.cmplnt_id = a_cmplnt_id $$;

-- Makes a request the child of another (null or 0: of none); a request under itself or under
-- one of its own descendants is refused.
create or replace procedure iz36_cmplnts_api.set_par_cmplnt_id(a_cmplnt_id bigint, a_par_cmplnt_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_par bigint := nullif(a_par_cmplnt_id, 0);
begin
  perform bvx_rights.check('iz36_cmplnts', 'E');
  if v_par is not null and exists (
       with recursive up (id) as (
         select v_par
         union
         select t.par_cmplnt_id from iz36_cmplnts t join up on t.cmplnt_id = up.id where t.par_cmplnt_id is not null)
       select 1 from up where up.id = a_cmplnt_id) then
    perform raise_application_error(-20602, 'Заявка не может быть дочерней для самой себя или своей дочерней заявки');
  end if;
  update iz36_cmplnts set par_cmplnt_id = v_par where cmplnt_id = a_cmplnt_id;
  if not found then
    perform raise_application_error(-20603, 'Заявка не найдена в БД');
  end if;
end
$$;

-- ---------------------------------------------------------------- saving a request

-- Saves a request with its additional executors and its parent in one unit and returns its id.
-- a_cmplnt_id null: a new request. a_data holds the card's fields by name (absent fields keep
-- their value; on insert the author fields default to the session's staff). a_pbs null leaves
-- the additional executors as they are, an array replaces them. a_set_parent tells whether
-- a_par_cmplnt_id is to be written.
create or replace function iz36_cmplnts_api.save_cmplnt(a_cmplnt_id bigint, a_data jsonb, a_pbs bigint[],
                                                        a_set_parent boolean, a_par_cmplnt_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_cmplnt_id;
  v_row iz36_cmplnts;
  v_me bigint := bvx_current_personal_id();
begin
  if v_id is null then
    perform bvx_rights.check('iz36_cmplnts', 'C');
    v_row := jsonb_populate_record(null::iz36_cmplnts,
               jsonb_build_object('rels_cnt', 0, 'it_personal_id', v_me, 'it_name', bvx_fmt.personal(v_me),
                                  'it_email', (select p.email from personal p where p.personal_id = v_me))
               || (a_data - 'cmplnt_id' - 'par_cmplnt_id' - 'create_dt' - 'change_dt' - 'closed_dt' - 'rels_cnt'));
    v_row.cmplnt_id := nextval('iz36_cmplnts_seq');
    insert into iz36_cmplnts select v_row.*;
    v_id := v_row.cmplnt_id;
  else
    perform bvx_rights.check('iz36_cmplnts', 'E');
    select * into v_row from iz36_cmplnts where cmplnt_id = v_id for update;
    if not found then
      perform raise_application_error(-20603, 'Заявка не найдена в БД');
    end if;
    v_row := jsonb_populate_record(v_row, a_data - 'cmplnt_id' - 'par_cmplnt_id' - 'create_dt' - 'change_dt' - 'closed_dt');
    update iz36_cmplnts t set
      cmplnt_type_id = v_row.cmplnt_type_id, cmplnt_state_id = v_row.cmplnt_state_id,
      public_cmplnt_state_id = v_row.public_cmplnt_state_id, cmplnt_method_id = v_row.cmplnt_method_id,
      method_value = v_row.method_value, lang_id = v_row.lang_id, it_name = v_row.it_name,
      it_email = v_row.it_email, it_login = v_row.it_login, it_personal_id = v_row.it_personal_id,
      re_name = v_row.re_name, re_email = v_row.re_email, re_login = v_row.re_login,
      re_personal_id = v_row.re_personal_id, person_id = v_row.person_id, person_name = v_row.person_name,
      known_building_id = v_row.known_building_id, client_group_id = v_row.client_group_id,
      client_id = v_row.client_id, contract_id = v_row.contract_id, service_group_id = v_row.service_group_id,
      wire_id = v_row.wire_id, cmplnt_subj_id = v_row.cmplnt_subj_id, subject = v_row.subject,
      message = v_row.message, manager_id = v_row.manager_id, department_id = v_row.department_id,
      personal_group_id = v_row.personal_group_id, personal_id = v_row.personal_id, plan_dt = v_row.plan_dt
     where t.cmplnt_id = v_id;
  end if;
  if a_pbs is not null then
    delete from iz36_cmplnt_pbs p where p.cmplnt_id = v_id and p.personal_id <> all (a_pbs);
    insert into iz36_cmplnt_pbs (cmplnt_id, personal_id)
    select distinct v_id, x from unnest(a_pbs) x where x is not null
    on conflict do nothing;
  end if;
  if a_set_parent then
    call iz36_cmplnts_api.set_par_cmplnt_id(v_id, a_par_cmplnt_id);
  end if;
  return v_id;
end
$$;

-- Deletes a request with its comments, links, executors and relations. A request in a
-- read-only state, or one that has child requests, is refused.
create or replace procedure iz36_cmplnts_api.delete_cmplnt(a_cmplnt_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('iz36_cmplnts', 'D');
  if exists (select 1 from iz36_cmplnts t join iz36_cmplnt_states s on s.cmplnt_state_id = t.cmplnt_state_id
              where t.cmplnt_id = a_cmplnt_id and s.readonly = 1) then
    perform raise_application_error(-20604, 'Заявка в этом состоянии не может быть удалена');
  end if;
  if exists (select 1 from iz36_cmplnts t where t.par_cmplnt_id = a_cmplnt_id) then
    perform raise_application_error(-20605, 'У заявки есть дочерние заявки');
  end if;
  delete from iz36_cmplnt_files where cmplnt_id = a_cmplnt_id;
  delete from iz36_cmplnts where cmplnt_id = a_cmplnt_id;
end
$$;

-- ---------------------------------------------------------------- comments and relations

-- A comment by the session's staff; returns its id.
create or replace function iz36_cmplnts_api.add_remark(a_cmplnt_id bigint, a_message text, a_is_public boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_me bigint := bvx_current_personal_id();
  v_id bigint;
begin
  perform bvx_rights.check('iz36_cmplnt_remarks', 'C');
  if coalesce(btrim(a_message), '') = '' then
    perform raise_application_error(-20606, 'Не заполнено поле "Комментарий"');
  end if;
  insert into iz36_cmplnt_remarks (cmplnt_id, is_public, it_name, it_email, it_personal_id, message)
  values (a_cmplnt_id, case when a_is_public then 1 else 0 end, bvx_fmt.personal(v_me),
          (select p.email from personal p where p.personal_id = v_me), v_me, a_message)
  returning cmplnt_remark_id into v_id;
  return v_id;
end
$$;

-- Changes a comment's text and publication; the comment keeps its author.
create or replace procedure iz36_cmplnts_api.edit_remark(a_remark_id bigint, a_message text, a_is_public boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('iz36_cmplnt_remarks', 'E');
  if coalesce(btrim(a_message), '') = '' then
    perform raise_application_error(-20606, 'Не заполнено поле "Комментарий"');
  end if;
  update iz36_cmplnt_remarks set message = a_message, is_public = case when a_is_public then 1 else 0 end
   where cmplnt_remark_id = a_remark_id;
end
$$;

create or replace procedure iz36_cmplnts_api.delete_remark(a_remark_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('iz36_cmplnt_remarks', 'D');
  delete from iz36_cmplnt_remarks where cmplnt_remark_id = a_remark_id;
end
$$;

-- A relation entered by hand (type "simple"); self and repeated relations are refused by the table.
create or replace function iz36_cmplnts_api.add_relation(a_a_cmplnt_id bigint, a_b_cmplnt_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
  v_id bigint;
begin
  perform bvx_rights.check('iz36_cmplnts', 'E');
  select cmplnt_rel_type_id into v_type from iz36_cmplnt_rel_types where code = 'simple';
  if v_type is null then
    perform raise_application_error(-20607, 'Тип связи с кодом "simple" не зарегистрирован');
  end if;
  if a_a_cmplnt_id = a_b_cmplnt_id then
    perform raise_application_error(-20608, 'Заявка не может быть связана сама с собой');
  end if;
  if exists (select 1 from iz36_cmplnt_rels r
              where (r.a_cmplnt_id, r.b_cmplnt_id) in ((a_a_cmplnt_id, a_b_cmplnt_id), (a_b_cmplnt_id, a_a_cmplnt_id))) then
    perform raise_application_error(-20609, 'Заявки уже связаны');
  end if;
  insert into iz36_cmplnt_rels (a_cmplnt_id, cmplnt_rel_type_id, b_cmplnt_id)
  values (a_a_cmplnt_id, v_type, a_b_cmplnt_id) returning cmplnt_rel_id into v_id;
  return v_id;
end
$$;

-- ---------------------------------------------------------------- routes

-- The routes offered for a request now: of its type, from its state or any, to another state
-- or none; "remind" has no execution and is not offered.
create or replace function iz36_cmplnts_api.route_applies(a_cmplnt_id bigint, a_route_id bigint)
returns boolean
language sql stable
as $$
  select exists (
    select 1 from brovix.iz36_cmplnts t
      join brovix.iz36_cmplnt_routes r on r.cmplnt_type_id = t.cmplnt_type_id
      join brovix.iz36_cmplnt_actions a on a.cmplnt_action_id = r.cmplnt_action_id
     where t.cmplnt_id = a_cmplnt_id and r.cmplnt_route_id = a_route_id and a.code <> 'remind'
       and (r.cmplnt_state_id is null or r.cmplnt_state_id = t.cmplnt_state_id)
       and (r.new_cmplnt_state_id is null or r.new_cmplnt_state_id <> t.cmplnt_state_id))
$$;

-- Runs a route on a request as one unit and returns the request's id, or for "reply" the new
-- reply's id. The request is locked without waiting and the route checked again against its
-- present state. a_value is the chosen staff member or group; a_dt the planned date.
create or replace function iz36_cmplnts_api.exec_route(a_cmplnt_id bigint, a_route_id bigint, a_value bigint,
                                                       a_dt timestamp, a_comment text)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_req iz36_cmplnts;
  v_route iz36_cmplnt_routes;
  v_code varchar;
  v_comment text := btrim(a_comment, E' \t\r\n\u00a0');
  v_me bigint := bvx_current_personal_id();
  v_reply iz36_cmplnts;
  v_method bigint;
  v_rel bigint;
begin
  perform bvx_rights.check('iz36_cmplnts', 'E');
  select * into v_route from iz36_cmplnt_routes where cmplnt_route_id = a_route_id;
  if not found then
    perform raise_application_error(-20610, 'Маршрут не найден в БД');
  end if;
  begin
    select * into v_req from iz36_cmplnts where cmplnt_id = a_cmplnt_id for update nowait;
  exception when lock_not_available then
    perform raise_application_error(-20611, 'Заявка сейчас изменяется другим пользователем');
  end;
  if not found then
    perform raise_application_error(-20603, 'Заявка не найдена в БД');
  end if;
  select a.code into v_code from iz36_cmplnt_actions a where a.cmplnt_action_id = v_route.cmplnt_action_id;
  if v_code = 'remind' then
    perform raise_application_error(-20612, 'Действие пока не реализовано');
  end if;
  if not iz36_cmplnts_api.route_applies(a_cmplnt_id, a_route_id) then
    perform raise_application_error(-20613, 'Маршрут не применим к заявке в её текущем состоянии');
  end if;
  if coalesce(v_comment, '') = '' then
    perform raise_application_error(-20606, 'Не заполнено поле "Комментарий"');
  end if;
  case v_code
    when 'add_comment', 'reply' then null;
    when 'set_manager', 'set_personal', 'set_personal_group' then
      if a_value is null then
        perform raise_application_error(-20614, case v_code when 'set_manager' then 'Не заполнено поле "Ответственный менеджер"'
                                                 when 'set_personal' then 'Не заполнено поле "Назначенный исполнитель"'
                                                 else 'Не заполнено поле "Назначенная группа"' end);
      end if;
      if v_code = 'set_manager' then v_req.manager_id := a_value;
      elsif v_code = 'set_personal' then v_req.personal_id := a_value;
      else v_req.personal_group_id := a_value;
      end if;
    when 'set_plan_dt' then
      if a_dt is null then
        perform raise_application_error(-20614, 'Не заполнено поле "Запланировано"');
      end if;
      v_req.plan_dt := a_dt;
    else
      perform raise_application_error(-20615, 'Неизвестный код выполняемого действия: ' || coalesce(v_code, ''));
  end case;
  update iz36_cmplnts set manager_id = v_req.manager_id, personal_id = v_req.personal_id,
                          personal_group_id = v_req.personal_group_id, plan_dt = v_req.plan_dt,
                          cmplnt_state_id = coalesce(v_route.new_cmplnt_state_id, cmplnt_state_id)
   where cmplnt_id = a_cmplnt_id;
  if v_code <> 'reply' then
    perform iz36_cmplnts_api.add_remark(a_cmplnt_id, v_comment, false);
    return a_cmplnt_id;
  end if;

  select cmplnt_method_id into v_method from iz36_cmplnt_methods where code = 'reply';
  if v_method is null then
    perform raise_application_error(-20616, 'Способ инициализации заявки с кодом "reply" не зарегистрирован');
  end if;
  select cmplnt_rel_type_id into v_rel from iz36_cmplnt_rel_types where code = 'mst-dtl';
  if v_rel is null then
    perform raise_application_error(-20617, 'Тип связи с кодом "mst-dtl" не зарегистрирован');
  end if;
  v_reply.cmplnt_state_id := (select s.cmplnt_state_id from iz36_cmplnt_states s
                               where s.cmplnt_type_id = v_req.cmplnt_type_id and s.is_public = 0
                               order by s.position desc nulls last, s.code desc nulls last limit 1);
  if v_reply.cmplnt_state_id is null then
    perform raise_application_error(-20618, 'У типа заявки нет внутренних состояний для ответа');
  end if;
  perform bvx_rights.check('iz36_cmplnts', 'C');
  v_reply.cmplnt_id := nextval('iz36_cmplnts_seq');
  v_reply.cmplnt_type_id := v_req.cmplnt_type_id;
  v_reply.public_cmplnt_state_id := (select s.cmplnt_state_id from iz36_cmplnt_states s
                                      where s.cmplnt_type_id = v_req.cmplnt_type_id and s.is_public = 1
                                      order by s.position nulls last, s.code nulls last limit 1);
  v_reply.cmplnt_method_id := v_method;
  v_reply.method_value := v_req.cmplnt_id::text;
  v_reply.manager_id := v_me;
  v_reply.it_personal_id := v_me;
  v_reply.it_name := bvx_fmt.personal(v_me);
  v_reply.re_name := v_req.it_name;
  v_reply.re_email := v_req.it_email;
  v_reply.re_login := v_req.it_login;
  v_reply.re_personal_id := v_req.it_personal_id;
  v_reply.lang_id := v_req.lang_id;
  v_reply.person_id := v_req.person_id;
  v_reply.known_building_id := v_req.known_building_id;
  v_reply.client_group_id := v_req.client_group_id;
  v_reply.client_id := v_req.client_id;
  v_reply.contract_id := v_req.contract_id;
  v_reply.service_group_id := v_req.service_group_id;
  v_reply.wire_id := v_req.wire_id;
  v_reply.subject := v_req.subject;
  v_reply.rels_cnt := 0;
  v_reply.message := v_comment;
  insert into iz36_cmplnts select v_reply.*;
  insert into iz36_cmplnt_rels (a_cmplnt_id, cmplnt_rel_type_id, b_cmplnt_id) values (a_cmplnt_id, v_rel, v_reply.cmplnt_id);
  return v_reply.cmplnt_id;
end
$$;

-- ---------------------------------------------------------------- attached files

-- Stores a new file and links it to a request in one unit; returns the file's id.
create or replace function iz36_cmplnts_api.attach_file(a_cmplnt_id bigint, a_file_name varchar, a_file_date timestamp,
                                                        a_remark varchar, a_data bytea)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A custom plan would hold the file's bytes as a constant, copied with the plan.
set plan_cache_mode = force_generic_plan
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('iz36_cmplnt_files', 'C');
  if not exists (select 1 from iz36_cmplnts where cmplnt_id = a_cmplnt_id) then
    perform raise_application_error(-20603, 'Заявка не найдена в БД');
  end if;
  if coalesce(a_file_name, '') = '' then
    perform raise_application_error(-20619, 'Не выбран файл');
  end if;
  insert into files (file_name, file_date, remark, rawdata, file_size, create_dt, owner, changed, changer)
  values (a_file_name, coalesce(a_file_date, localtimestamp(0)), nullif(a_remark, ''), coalesce(a_data, ''::bytea),
          coalesce(octet_length(a_data), 0), localtimestamp(0), bvx_current_personal_id(), localtimestamp(0),
          bvx_current_personal_id())
  returning file_id into v_id;
  insert into iz36_cmplnt_files (cmplnt_id, file_id) values (a_cmplnt_id, v_id);
  return v_id;
end
$$;

-- Changes a file of a request: its name and remark, and its content when a_data is not null.
create or replace procedure iz36_cmplnts_api.update_file(a_cmplnt_id bigint, a_file_id bigint, a_file_name varchar,
                                                         a_file_date timestamp, a_remark varchar, a_data bytea)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
set plan_cache_mode = force_generic_plan
as $$
begin
  perform bvx_rights.check('iz36_cmplnt_files', 'E');
  if not exists (select 1 from iz36_cmplnt_files where cmplnt_id = a_cmplnt_id and file_id = a_file_id) then
    perform raise_application_error(-20620, 'Файл не найден в БД');
  end if;
  -- The stored files' own routine (999zzy_stored_file_access.sql) writes the row.
  call bvx_stored_files.rewrite(a_file_id, a_file_name, a_remark, a_data, a_file_date);
end
$$;

-- Unlinks a file from a request; the file goes with its last link.
create or replace procedure iz36_cmplnts_api.detach_file(a_cmplnt_id bigint, a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('iz36_cmplnt_files', 'D');
  delete from iz36_cmplnt_files where cmplnt_id = a_cmplnt_id and file_id = a_file_id;
end
$$;

-- The rights the routines check.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, v.verbs, 'Заявки'
  from (values ('Заявки', 'iz36_cmplnts', 'BCED'), ('Комментарии к заявкам', 'iz36_cmplnt_remarks', 'BCED'),
               ('Файлы заявок', 'iz36_cmplnt_files', 'BCED')) v (obj_name, obj_code, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);
