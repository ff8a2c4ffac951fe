-- The older complaints (contacts with clients): states, methods, subjects, the complaint's own
-- columns beside the few the client search reads, remarks and attached files. A reply points to
-- the first message of its thread.
create table if not exists complaint_states (
  state_code varchar(16) primary key,
  name       varchar(64) not null,
  position   integer not null,
  color      integer,
  readonly   smallint not null default 0 check (readonly in (0, 1))
);

create table if not exists complaint_methods (
  method_code varchar(16) primary key,
  name        varchar(64) not null,
  value_name  varchar(64) not null
);

create table if not exists complaint_subjects (
  is_web  smallint not null default 0 check (is_web in (0, 1)),
  subject varchar(256) not null,
  primary key (is_web, subject)
);

alter table complaints
  add column if not exists parent_complaint_id bigint references complaints on delete cascade,
  add column if not exists manager bigint references personal,
  add column if not exists state_code varchar(16) references complaint_states,
  add column if not exists complaint_dt timestamp(0) not null default localtimestamp(0),
  add column if not exists person_name varchar(512),
  add column if not exists direction char(1) not null default 'I' check (direction in ('I', 'O')),
  add column if not exists method_code varchar(16) references complaint_methods,
  add column if not exists value varchar(256),
  add column if not exists message varchar(2000),
  add column if not exists owner bigint references personal,
  add column if not exists changed timestamp(0),
  add column if not exists changer bigint references personal;
create index if not exists complaints_parent_ix on complaints (parent_complaint_id);
create index if not exists complaints_dt_ix on complaints (complaint_dt);

create sequence if not exists complaint_remarks_seq;
create table if not exists complaint_remarks (
  remark_id    bigint primary key default nextval('complaint_remarks_seq'),
  complaint_id bigint not null references complaints on delete cascade,
  create_dt    timestamp(3) not null default localtimestamp(3),
  owner        bigint not null references personal,
  remark       varchar(2000)
);

create table if not exists complaint_files (
  complaint_id bigint not null references complaints on delete cascade,
  file_id      bigint not null references files on delete cascade,
  primary key (complaint_id, file_id)
);
update complaint_remarks set remark_id = nextval('complaint_remarks_seq') where remark_id is null;
alter table complaint_remarks alter column remark_id set default nextval('complaint_remarks_seq'),
                              alter column remark_id set not null;
do $$
begin
  if exists (select 1 from pg_constraint where conname = 'complaint_remarks_pkey'
                and conrelid = 'complaint_remarks'::regclass
                and array_length(conkey, 1) = 2) then
    alter table complaint_remarks drop constraint complaint_remarks_pkey;
  end if;
  if not exists (select 1 from pg_constraint where conname = 'complaint_remarks_pkey'
                    and conrelid = 'complaint_remarks'::regclass) then
    alter table complaint_remarks add constraint complaint_remarks_pkey primary key (remark_id);
  end if;
end
$$;
create index if not exists complaint_remarks_complaint_ix on complaint_remarks (complaint_id);

-- A complaint's thread as every row has it (its parent, whether it has replies), for the rules
-- below: a user who sees only his own (the row policies of 983b) must neither delete a complaint
-- from under another's reply nor file a reply to another's reply outside its thread.
create or replace function bvx_complaint_thread(a_complaint_id bigint, out parent_id bigint, out has_replies boolean)
language sql stable security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.parent_complaint_id,
         exists (select 1 from brovix.complaints r where r.parent_complaint_id = c.complaint_id)
    from brovix.complaints c
   where c.complaint_id = a_complaint_id
$$;
revoke execute on function bvx_complaint_thread(bigint) from public;
grant execute on function bvx_complaint_thread(bigint) to brovix_staff;

create or replace function bvx_complaints_rules()
returns trigger
language plpgsql
as $$
declare
  v_parent_parent bigint;
  v_readonly smallint;
begin
  if tg_op = 'DELETE' then
    -- A cascade (from the client, or from the thread's first message) takes the rest anyway.
    if pg_trigger_depth() > 1 then
      return old;
    end if;
    select s.readonly into v_readonly from complaint_states s where s.state_code = old.state_code;
    if coalesce(v_readonly, 0) = 1 then
      perform raise_application_error(-20631, 'Контакт в состоянии, запрещающем редактирование, удалить нельзя');
    end if;
    if (brovix.bvx_complaint_thread(old.complaint_id)).has_replies then
      perform raise_application_error(-20632, 'У контакта есть ответы: сначала удалите их');
    end if;
    return old;
  end if;
  if new.parent_complaint_id is not null then
    if new.parent_complaint_id = new.complaint_id then
      perform raise_application_error(-20633, 'Контакт не может быть ответом на самого себя');
    end if;
    v_parent_parent := (brovix.bvx_complaint_thread(new.parent_complaint_id)).parent_id;
    -- A reply to a reply is filed under the thread's first message.
    if v_parent_parent is not null then
      new.parent_complaint_id := v_parent_parent;
    end if;
  end if;
  if tg_op = 'INSERT' then
    -- A row put back by the archive's restore keeps the author it had, none included.
    if not brovix.bvx_keeps_stamps() then
      new.owner := coalesce(new.owner, bvx_current_personal_id());
      new.create_dt := coalesce(new.create_dt, localtimestamp(0));
    end if;
    return new;
  end if;
  select s.readonly into v_readonly from complaint_states s where s.state_code = old.state_code;
  if coalesce(v_readonly, 0) = 1
     and (new.complaint_dt, new.client_id, new.person_name, new.direction, new.method_code, new.value, new.subject,
          new.message, new.manager, new.parent_complaint_id)
         is distinct from
         (old.complaint_dt, old.client_id, old.person_name, old.direction, old.method_code, old.value, old.subject,
          old.message, old.manager, old.parent_complaint_id) then
    perform raise_application_error(-20634, 'Контакт в состоянии, запрещающем редактирование: можно сменить только состояние');
  end if;
  if brovix.bvx_keeps_stamps() then
    return new;
  end if;
  new.owner := old.owner;
  new.create_dt := old.create_dt;
  new.changed := localtimestamp(0);
  new.changer := coalesce(bvx_current_personal_id(), new.changer);
  return new;
end
$$;
drop trigger if exists complaints_rules_t on complaints;
create or replace trigger complaints_rules_t before insert or update or delete on complaints
  for each row execute function bvx_complaints_rules();

-- As the owner: staff hold no delete on files, which may be another owner's too.
create or replace function bvx_complaint_files_unlink()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if not brovix.bvx_files_linked(old.file_id) then
    delete from brovix.files f where f.file_id = old.file_id;
  end if;
  return null;
end
$$;
revoke execute on function bvx_complaint_files_unlink() from public;
drop trigger if exists complaint_files_unlink_t on complaint_files;
create or replace trigger complaint_files_unlink_t after delete on complaint_files
  for each row execute function bvx_complaint_files_unlink();

-- The programs write these tables after the rights of their own objects.
insert into rights_tables (table_name, obj_code, verbs, when_unset)
select t, t, 'CED', 1
  from unnest(array['complaint_remarks', 'complaint_files', 'complaint_states', 'complaint_methods',
                    'complaint_subjects']) t
 where not exists (select 1 from rights_tables r where r.table_name = t);

-- Whoever may attach a file to a complaint may store it (the client's files give the same).
insert into rights_tables (table_name, obj_code, verbs, when_unset)
select 'files', 'complaint_files', 'C', 1
 where not exists (select 1 from rights_tables r where r.table_name = 'files' and r.obj_code = 'complaint_files');
