-- Rights. Object rights are rows of app_sec: per application (null: every application), staff
-- group (null: the default for everybody), security object and verb letter, allow (1) or deny (0).
-- Whenever a row of one of the user's groups exists for an object and verb, the group rows
-- decide (one allowing group is enough); only without any, the default rows decide. The
-- session's application is the one its program names (reg_session_info), which the server cannot
-- check: a right given in one application is, for the database, the login's in every one.
create sequence if not exists app_sec_objects_seq;

create table if not exists app_sec_verbs (
  verb      char(1) primary key,
  verb_name varchar(64) not null,
  verb_code varchar(32) not null
);
insert into app_sec_verbs (verb, verb_name, verb_code) values
  ('C', 'Создание', 'create'),
  ('B', 'Просмотр', 'browse'),
  ('E', 'Изменение', 'edit'),
  ('D', 'Удаление', 'delete')
on conflict do nothing;

create table if not exists app_sec_objects (
  obj_id         bigint primary key default nextval('app_sec_objects_seq'),
  application_id bigint references applications on delete cascade,
  obj_name       varchar(64),
  obj_code       varchar(160) not null,
  verbs          varchar(32) not null default 'CBED',
  area           varchar(64)
);
create unique index if not exists app_sec_objects_code_uk
  on app_sec_objects (coalesce(application_id, 0), obj_code);

create table if not exists app_sec (
  application_id    bigint references applications on delete cascade,
  personal_group_id bigint references personal_groups on delete cascade,
  obj_id            bigint not null references app_sec_objects on delete cascade,
  verb              char(1) not null references app_sec_verbs,
  permission        smallint not null check (permission in (0, 1))
);
create unique index if not exists app_sec_uk
  on app_sec (coalesce(application_id, 0), coalesce(personal_group_id, 0), obj_id, verb);

-- The effective object rights of a staff member in an application: one row per object code
-- and verb that has rows. The container of the user's rights selects from it with :pid, :aid.
create or replace function get_user_permissions(a_pid bigint, a_aid bigint)
returns table (obj_code varchar, verb char(1), value smallint)
language sql stable
as $$
  select o.obj_code, s.verb,
         coalesce(max(s.permission) filter (where s.personal_group_id is not null),
                  max(s.permission))::smallint
    from brovix.app_sec s
    join brovix.app_sec_objects o on o.obj_id = s.obj_id
   where (s.application_id is null or s.application_id = a_aid)
     and (s.personal_group_id is null
          or s.personal_group_id in (select brovix.bvx_personal_groups(a_pid)))
   group by o.obj_code, s.verb
$$;

create or replace function get_permission(a_pid bigint, a_aid bigint, a_obj_code varchar, a_verb char)
returns smallint
language plpgsql stable
as $$
begin
  return (select coalesce(max(s.permission) filter (where s.personal_group_id is not null),
                          max(s.permission))::smallint
            from brovix.app_sec_objects o
            join brovix.app_sec s on s.obj_id = o.obj_id
           where o.obj_code = a_obj_code and s.verb = a_verb
             and (s.application_id is null or s.application_id = a_aid)
             and (s.personal_group_id is null
                  or exists (select 1 from brovix.personal p
                              where p.personal_id = a_pid and p.personal_group_id = s.personal_group_id)
                  or exists (select 1 from brovix.personal_groups_belongs b
                              where b.personal_id = a_pid and b.personal_group_id = s.personal_group_id)));
end
$$;

-- Column rights of the data-dictionary views, per staff group (null: the default). A row
-- without a column name gives the rights on the whole view. The same rule as above decides
-- between group rows and default rows.
create table if not exists app_sec_cols (
  synonym_name      varchar(128) not null check (synonym_name = upper(synonym_name)),
  column_name       varchar(128),
  personal_group_id bigint references personal_groups on delete cascade,
  can_view          smallint not null default 1 check (can_view in (0, 1)),
  can_add           smallint not null default 1 check (can_add in (0, 1)),
  can_chng          smallint not null default 1 check (can_chng in (0, 1)),
  can_del           smallint not null default 1 check (can_del in (0, 1))
);
create unique index if not exists app_sec_cols_uk
  on app_sec_cols (synonym_name, coalesce(column_name, ''), coalesce(personal_group_id, 0));

-- The column rights of the logged-in staff member.
create or replace view i608_app_sec as
with mine as (
  select c.*, c.personal_group_id is not null as by_group
    from brovix.app_sec_cols c
   where c.personal_group_id is null
      or c.personal_group_id in (select brovix.bvx_personal_groups(brovix.bvx_current_personal_id()))
), deciding as (
  select m.*, bool_or(m.by_group) over (partition by m.synonym_name, m.column_name) as has_group
    from mine m
)
select d.synonym_name, d.column_name,
       max(d.can_view)::smallint as can_view, max(d.can_add)::smallint as can_add,
       max(d.can_chng)::smallint as can_chng, max(d.can_del)::smallint as can_del
  from deciding d
 where d.by_group = d.has_group
 group by d.synonym_name, d.column_name;

-- Which columns of a view may be edited at which protection level (access_lvl of a row).
create table if not exists view_cols_access (
  synonym_name     varchar(128) not null check (synonym_name = upper(synonym_name)),
  column_name      varchar(128) not null,
  protection_level integer not null,
  primary key (synonym_name, column_name, protection_level)
);

create or replace view i108_view_cols_access as
select synonym_name, column_name, protection_level from brovix.view_cols_access;
