-- The view data dictionary: which views the database describes to the programs (their key
-- column, the function that numbers new rows, the procedure to run after changes, captions),
-- and captions, hints and flags of their columns. Names are stored in upper case, as Oracle
-- stores unquoted names. Position, type, length and nullability of a column come from the
-- catalogue, so that a description never disagrees with the view itself.
create table if not exists dd_views (
  synonym_name varchar(128) primary key check (synonym_name = upper(synonym_name)),
  uk_column    varchar(128) check (uk_column = upper(uk_column)),
  seq_func     varchar(128),
  apply_proc   varchar(128),
  caption      varchar(256),
  form_caption varchar(256)
);

-- A described view's column without a row here is shown with the defaults below.
create table if not exists dd_view_cols (
  synonym_name       varchar(128) not null references dd_views on delete cascade,
  column_name        varchar(128) not null check (column_name = upper(column_name)),
  caption            varchar(256),
  hint               varchar(1000),
  width              integer check (width > 0),
  is_available       smallint not null default 1 check (is_available in (0, 1)),
  is_hidden          smallint not null default 0 check (is_hidden in (0, 1)),
  is_natural_compare smallint not null default 0 check (is_natural_compare in (0, 1)),
  is_calculated      smallint not null default 0 check (is_calculated in (0, 1)),
  is_required        smallint not null default 0 check (is_required in (0, 1)),
  primary key (synonym_name, column_name)
);

-- The programs call the functions and procedures named here by name, so only administrators
-- may write the dictionary (as they write the rights).
revoke insert, update, delete on dd_views, dd_view_cols from brovix_staff;
grant select, insert, update, delete on dd_views, dd_view_cols to brovix_admin;

create or replace view i108_synonyms as
select v.synonym_name, v.uk_column, v.seq_func, v.apply_proc, v.caption, v.form_caption
  from brovix.dd_views v;

-- Every column of every described view of the schema, in position order; types under
-- Oracle's names, which the programs map (NUMBER, DATE, and text for everything else).
create or replace view i308_view_cols as
select v.synonym_name,
       upper(a.attname)::varchar(128) as column_name,
       a.attnum::integer as position,
       (case
          when t.typname in ('int2', 'int4', 'int8', 'numeric', 'float4', 'float8', 'bool') then 'NUMBER'
          when t.typname in ('timestamp', 'timestamptz', 'date') then 'DATE'
          when t.typname in ('varchar', 'text', 'name') then 'VARCHAR2'
          when t.typname = 'bpchar' then 'CHAR'
          when t.typname = 'bytea' then 'BLOB'
          else upper(pg_catalog.format_type(a.atttypid, null))
        end)::varchar(128) as data_type,
       (case
          when t.typname in ('varchar', 'bpchar') and a.atttypmod > 4 then a.atttypmod - 4
          when t.typname in ('varchar', 'text', 'name') then 4000
          when t.typname in ('int2', 'int4', 'int8', 'numeric', 'float4', 'float8', 'bool') then 22
          when t.typname in ('timestamp', 'timestamptz', 'date') then 7
          when a.attlen > 0 then a.attlen
        end)::integer as data_length,
       (case when a.attnotnull then 0 else 1 end)::smallint as nullable,
       d.caption, d.hint, d.width,
       coalesce(d.is_available, 1)::smallint as is_available,
       coalesce(d.is_hidden, 0)::smallint as is_hidden,
       coalesce(d.is_natural_compare, 0)::smallint as is_natural_compare,
       coalesce(d.is_calculated, 0)::smallint as is_calculated,
       coalesce(d.is_required, 0)::smallint as is_required
  from brovix.dd_views v
  join pg_catalog.pg_class c
    on c.relname = lower(v.synonym_name)
   and c.relnamespace = 'brovix'::regnamespace
   and c.relkind in ('r', 'p', 'v', 'm', 'f')
  join pg_catalog.pg_attribute a
    on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
  join pg_catalog.pg_type t on t.oid = a.atttypid
  left join brovix.dd_view_cols d
    on d.synonym_name = v.synonym_name and d.column_name = upper(a.attname);
