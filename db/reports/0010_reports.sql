-- The report catalogue: folders and templates of each program, the template bytes, states, the
-- context codes of the places that show report menus and the links of templates to them.
-- A template is code that runs in every user's session: creating, changing and deleting
-- templates, folders and links goes through the routines below, each checking the right on
-- "reports".

create sequence if not exists report_groups_seq;
create table if not exists report_groups (
  report_group_id bigint primary key default nextval('report_groups_seq'),
  application_id  bigint references applications on delete cascade,
  parent_id       bigint references report_groups,
  name            varchar(256) not null
);
create index if not exists report_groups_parent_ix on report_groups (parent_id);

create table if not exists report_states (
  state_ch char(1) primary key,
  name     varchar(64) not null,
  color    integer
);
insert into report_states (state_ch, name, color) values
  ('I', 'В работе', null), ('T', 'На проверке', 33023), ('A', 'Утверждён', 32768), ('O', 'Устарел', 8421504)
on conflict do nothing;

-- Links of templates to context codes (app_sec_objects rows of an application).
create table if not exists rep_app_sec (
  report_id bigint not null,
  obj_id    bigint not null references app_sec_objects on delete cascade,
  primary key (report_id, obj_id)
);
create index if not exists rep_app_sec_obj_ix on rep_app_sec (obj_id);

-- Who changed a row and when, by the server's clock.
create or replace function bvx_reports_changed()
returns trigger
language plpgsql
as $$
begin
  new.changed_dt := localtimestamp(0);
  new.changer_id := bvx_current_personal_id();
  if tg_op = 'INSERT' then
    new.owner_id := coalesce(new.owner_id, new.changer_id);
  end if;
  return new;
end
$$;
