-- Codes of a tree: a code has its parent and the digits it adds.
alter table phone_codes
  add column if not exists par_phone_code_id bigint references phone_codes,
  add column if not exists phone_code        varchar(64);
create index if not exists phone_codes_par_ix on phone_codes (par_phone_code_id);

alter table call_types
  add column if not exists direction       char(1) references directions,
  add column if not exists in_call_type_id bigint references in_call_types,
  add column if not exists prefix_code     varchar(32),
  add column if not exists replace_prefix  varchar(32),
  add column if not exists color           bigint,
  add column if not exists phone_code_id   bigint references phone_codes,
  add column if not exists change_ctype    smallint not null default 0 check (change_ctype in (0, 1)),
  add column if not exists use_local_dir   smallint not null default 0 check (use_local_dir in (0, 1)),
  add column if not exists is_fixed        smallint not null default 0 check (is_fixed in (0, 1));

do $$
begin
  -- A replacement without the prefix it replaces would rewrite every number.
  if not exists (select 1 from pg_constraint where conname = 'call_types_replace_needs_prefix') then
    alter table call_types add constraint call_types_replace_needs_prefix
      check (replace_prefix is null or prefix_code is not null);
  end if;
end $$;

-- The chain of a phone code from the top of its tree down to the code itself; depth 0 is the top.
create or replace function bvx_phone_code_path(a_phone_code_id bigint)
returns table (depth bigint, phone_code_id bigint, phone_code_name varchar, phone_code varchar)
language sql stable as $$
  with recursive up (lvl, phone_code_id, par_phone_code_id, phone_code_name, phone_code, seen) as (
    select 0::bigint, pc.phone_code_id, pc.par_phone_code_id, pc.phone_code_name, pc.phone_code,
           array[pc.phone_code_id]
      from phone_codes pc where pc.phone_code_id = a_phone_code_id
    union all
    select up.lvl + 1, p.phone_code_id, p.par_phone_code_id, p.phone_code_name, p.phone_code,
           up.seen || p.phone_code_id
      from up join phone_codes p on p.phone_code_id = up.par_phone_code_id
     where not p.phone_code_id = any (up.seen)
  )
  select (max(lvl) over ()) - lvl, phone_code_id, phone_code_name, phone_code from up order by lvl desc
$$;
