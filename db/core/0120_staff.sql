-- Staff, departments, positions, staff groups and the applications they may start.
-- A staff member logs in as a PostgreSQL login role; personal.user_login holds its name in
-- upper case (as the programs compare logins), the role itself is named in lower case.
create sequence if not exists personal_seq;
create sequence if not exists personal_groups_seq;
create sequence if not exists applications_seq;
create sequence if not exists comp_departments_seq;
create sequence if not exists comp_stuff_seq;

create table if not exists comp_departments (
  department_id bigint primary key default nextval('comp_departments_seq'),
  name          varchar(256) not null
);

create table if not exists comp_stuff (
  stuff_id bigint primary key default nextval('comp_stuff_seq'),
  name     varchar(256) not null
);

create table if not exists personal_groups (
  personal_group_id bigint primary key default nextval('personal_groups_seq'),
  name              varchar(256) not null,
  cft_code          varchar(32),
  access_level      integer
);

create table if not exists personal (
  personal_id       bigint primary key default nextval('personal_seq'),
  last_name         varchar(64) not null,
  first_name        varchar(64),
  sec_name          varchar(64),
  user_login        varchar(63) check (user_login = upper(user_login)),
  user_active       smallint not null default 1 check (user_active in (0, 1)),
  personal_group_id bigint references personal_groups,
  company_info_id   bigint,
  email             varchar(256),
  stuff_id          bigint references comp_stuff,
  department_id     bigint references comp_departments,
  fire_date         timestamp(0),
  mob_phone varchar(64),
  birthday  timestamp(0),
  remark    varchar(1000),
  sign_raw bytea,
  has_sign smallint not null default 0 check (has_sign in (0, 1))
);
create unique index if not exists personal_user_login_uk on personal (user_login);

-- The staff card's personnel details: the accounting post, the kind of employment and the state
-- of a person are short lists of their own; the gender is "M" or "F".
create sequence if not exists c_econ_stuff_seq;
create sequence if not exists p_empls_seq;
create sequence if not exists p_states_seq;
create table if not exists c_econ_stuff (
  econ_stuff_id bigint primary key default nextval('c_econ_stuff_seq'),
  name          varchar(256) not null
);
create table if not exists p_empls (
  empl_id bigint primary key default nextval('p_empls_seq'),
  name    varchar(256) not null unique
);
create table if not exists p_states (
  state_id bigint primary key default nextval('p_states_seq'),
  name     varchar(256) not null unique
);
insert into p_empls (name) values ('Штатный сотрудник'), ('Совместитель'), ('Договор подряда')
on conflict (name) do nothing;
insert into p_states (name) values ('Работает'), ('В отпуске'), ('На больничном')
on conflict (name) do nothing;
alter table personal add column if not exists personal_number varchar(32);
alter table personal add column if not exists code varchar(32);
alter table personal add column if not exists local_phone varchar(64);
alter table personal add column if not exists ext_phone varchar(64);
alter table personal add column if not exists econ_stuff_id bigint references c_econ_stuff;
alter table personal add column if not exists empl_id bigint references p_empls;
alter table personal add column if not exists state_id bigint references p_states;
alter table personal add column if not exists employ_date timestamp(0);
alter table personal add column if not exists gender char(1) check (gender in ('M', 'F'));

create table if not exists personal_groups_belongs (
  personal_id       bigint not null references personal on delete cascade,
  personal_group_id bigint not null references personal_groups on delete cascade,
  primary key (personal_id, personal_group_id)
);

create table if not exists applications (
  application_id bigint primary key default nextval('applications_seq'),
  name           varchar(64) not null unique,
  remark         varchar(256),
  last_date      timestamp(0) default localtimestamp(0),
  last_version   integer default 1000
);

create table if not exists user_app_belong_to (
  application_id bigint not null references applications on delete cascade,
  personal_id    bigint not null references personal on delete cascade,
  primary key (application_id, personal_id)
);

create table if not exists personal_group_apps (
  personal_group_id bigint not null references personal_groups on delete cascade,
  application_id    bigint not null references applications on delete cascade,
  primary key (personal_group_id, application_id)
);

-- Every staff program of the suite, under the one name its data module logs in with; the
-- session's check finds the program by it, and the staff and group screens list these rows.
insert into applications (name, remark, last_version) values
  ('Brovix3.Clients', 'Клиенты', 1000),
  ('Brovix3.POS', 'Касса', 1000),
  ('Brovix3.Billing', 'Биллинг', 1000),
  ('Brovix3.Trafora', 'Статистика трафика', 1000),
  ('Brovix3.Bill', 'Документы', 1000),
  ('Brovix3.Contact', 'Обращения', 1000),
  ('Brovix3.WinService', 'Служба', 1000),
  ('Brovix3.Admin', 'Администрирование', 1000)
on conflict (name) do nothing;
-- The lookups under every right check (bvx_rights.check) as PL/pgSQL. An SQL function that is not
-- inlined is planned again on each call, and these three are called on every check, which the
-- routines that a worker calls in a loop (the task queue's pull_task) pay on every call;
-- PL/pgSQL keeps their plans for the session. What they answer is unchanged.

create or replace function bvx_current_personal_id()
returns bigint
language plpgsql stable
as $$
begin
  return (select p.personal_id from brovix.personal p where p.user_login = upper(session_user::text));
end
$$;

create or replace function bvx_personal_groups(a_personal_id bigint)
returns setof bigint
language plpgsql stable
as $$
begin
  return query
    select p.personal_group_id from brovix.personal p
     where p.personal_id = a_personal_id and p.personal_group_id is not null
    union
    select b.personal_group_id from brovix.personal_groups_belongs b
     where b.personal_id = a_personal_id;
end
$$;
