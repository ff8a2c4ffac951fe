-- Languages of multilanguage data. lc is the key of a language in a multilanguage value (a JSON
-- object); priority orders the languages that stand in for a missing text.
create sequence if not exists langs_seq;

create table if not exists langs (
  lang_id           bigint primary key default nextval('langs_seq'),
  uc                varchar(8) not null unique check (uc = upper(uc)),
  lc                varchar(8) not null unique check (lc = lower(lc)),
  code              varchar(64) not null unique,
  name              varchar(64) not null,
  nls_date_language varchar(64),
  priority          integer not null unique,
  check (upper(lc) = uc)
);

insert into langs (uc, lc, code, name, nls_date_language, priority) values
  ('RU', 'ru', 'Russian', 'Русский', 'RUSSIAN', 1),
  ('EN', 'en', 'English', 'English', 'AMERICAN', 2)
on conflict do nothing;
