-- Staff, departments, positions, staff groups and the applications they may start.
-- A staff member logs in as a PostgreSQL login role; personal.user_login holds its name in
-- upper case (as the programs compare logins), the role itself is named in lower case.
create sequence personal_seq;
create sequence personal_groups_seq;
create sequence applications_seq;
create sequence comp_departments_seq;
create sequence comp_stuff_seq;

create table comp_departments (
  department_id bigint primary key default nextval('comp_departments_seq'),
  name          varchar(256) not null
);

create table comp_stuff (
  stuff_id bigint primary key default nextval('comp_stuff_seq'),
  name     varchar(256) not null
);

create table personal_groups (
  personal_group_id bigint primary key default nextval('personal_groups_seq'),
  name              varchar(256) not null,
  cft_code          varchar(32),
  access_level      integer
);

create table personal (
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
  fire_date         timestamp(0)
);
create unique index personal_user_login_uk on personal (user_login);

create table personal_groups_belongs (
  personal_id       bigint not null references personal on delete cascade,
  personal_group_id bigint not null references personal_groups on delete cascade,
  primary key (personal_id, personal_group_id)
);

create table applications (
  application_id bigint primary key default nextval('applications_seq'),
  name           varchar(64) not null unique,
  remark         varchar(256),
  last_date      timestamp(0) default localtimestamp(0),
  last_version   integer default 1000
);

create table user_app_belong_to (
  application_id bigint not null references applications on delete cascade,
  personal_id    bigint not null references personal on delete cascade,
  primary key (application_id, personal_id)
);

create table personal_group_apps (
  personal_group_id bigint not null references personal_groups on delete cascade,
  application_id    bigint not null references applications on delete cascade,
  primary key (personal_group_id, application_id)
);

insert into applications (name, remark, last_version) values
  ('bxClients', 'Клиенты', 1000),
  ('bxPos', 'Касса', 1000),
  ('bxBilling', 'Биллинг', 1000),
  ('bxTrafora', 'Статистика трафика', 1000),
  ('bxBill', 'Счета', 1000),
  ('bxContact', 'Обращения', 1000),
  ('bxWinService', 'Служба', 1000),
  ('bxAdmin', 'Администрирование', 1000);

-- The staff member the session logs in as (null for a login that is no staff member).
create function bvx_current_personal_id()
returns bigint
language sql stable
as $$
  select p.personal_id from brovix.personal p where p.user_login = upper(session_user::text)
$$;

-- Every group of a staff member: the main group and the additional ones.
create function bvx_personal_groups(a_personal_id bigint)
returns setof bigint
language sql stable
as $$
  select p.personal_group_id from brovix.personal p
   where p.personal_id = a_personal_id and p.personal_group_id is not null
  union
  select b.personal_group_id from brovix.personal_groups_belongs b
   where b.personal_id = a_personal_id
$$;
