-- Oracle's built-ins over the types of our schema, where orafce alone does not reach.
-- Our DATE columns are timestamp(0) while sysdate and to_date return orafce's date; NUMBER
-- columns are numeric, ids bigint, flags smallint; the programs bind 32- and 64-bit integers,
-- doubles, decimals, timestamps, and texts untyped, so that the server gives them the type the
-- statement wants. orafce's nvl(anyelement, anyelement) wants both arguments of one type and
-- its nvl(integer|bigint|numeric, integer) make an untyped bind ambiguous; its decode wants the
-- expression and the search values of one type. The overloads below take every pair of those
-- types exactly, so the server never has to choose, and an untyped text beside a number
-- (an untyped bind of the client) is read as that number.

-- nvl over numbers: the result has the wider type of the two.
do $$
declare
  nums text[] := array['smallint', 'integer', 'bigint', 'numeric', 'double precision'];
  a int;
  b int;
begin
  for a in 1 .. array_length(nums, 1) loop
    for b in 1 .. array_length(nums, 1) loop
      -- orafce's own, with the same result.
      continue when (nums[a], nums[b]) in (('integer', 'integer'), ('bigint', 'integer'),
                                           ('numeric', 'integer'));
      execute format('create or replace function brovix.nvl(%s, %s) returns %3$s language sql immutable parallel safe '
                     'as $f$ select coalesce($1::%3$s, $2::%3$s) $f$',
                     nums[a], nums[b], nums[greatest(a, b)]);
    end loop;
    -- A text beside a number is that number; an empty text is null, as in Oracle.
    execute format('create or replace function brovix.nvl(text, %1$s) returns %1$s language sql immutable parallel safe '
                   'as $f$ select coalesce(nullif($1, '''')::%1$s, $2) $f$', nums[a]);
    execute format('create or replace function brovix.nvl(%1$s, text) returns %1$s language sql immutable parallel safe '
                   'as $f$ select coalesce($1, nullif($2, '''')::%1$s) $f$', nums[a]);
  end loop;
end
$$;

-- Two texts (and two untyped binds, which would otherwise have nothing to go by).
create or replace function brovix.nvl(text, text) returns text
language sql immutable parallel safe
as $$ select coalesce($1, $2) $$;

-- A character column first: its type wins, as in Oracle, and a number beside it becomes its
-- text. These match varchar and char columns exactly, so an untyped bind still takes the
-- text-beside-number overloads above; the text second argument keeps an untyped second bind
-- a text here.
do $$
declare
  chars text[] := array['varchar', 'bpchar'];
  others text[] := array['smallint', 'integer', 'bigint', 'numeric', 'double precision', 'text'];
  c text;
  o text;
begin
  foreach c in array chars loop
    foreach o in array others loop
      execute format('create or replace function brovix.nvl(%1$s, %2$s) returns %1$s language sql immutable parallel safe '
                     'as $f$ select coalesce($1, $2::%1$s) $f$', c, o);
    end loop;
  end loop;
end
$$;

-- Dates: orafce's date is a domain over timestamp(0), so these take it too.
create or replace function brovix.nvl(timestamp, timestamp) returns timestamp
language sql immutable parallel safe
as $$ select coalesce($1, $2) $$;

-- A DATE column with systimestamp: the result is a DATE, as in Oracle.
create or replace function brovix.nvl(timestamp, timestamptz) returns timestamp
language sql stable parallel safe
as $$ select coalesce($1, $2::timestamp) $$;

-- decode(expr, search, result [, search, result]... [, default]) for a number or text expression
-- and searches of another number type; a null expression matches a null search, as in Oracle.
do $$
declare
  keys text[] := array['smallint', 'integer', 'bigint', 'numeric', 'text'];
  results text[] := array['text', 'smallint', 'integer', 'bigint', 'numeric', 'timestamp'];
  k text;
  r text;
  pairs int;
  with_default boolean;
  args text;
  body text;
  i int;
begin
  foreach k in array keys loop
    foreach r in array results loop
      for pairs in 1 .. 3 loop
        foreach with_default in array array[false, true] loop
          args := k || ', ' || k || ', ' || r;
          body := 'case when $1 is not distinct from $2 then $3';
          for i in 2 .. pairs loop
            args := args || ', ' || k || ', ' || r;
            body := body || format(' when $1 is not distinct from $%s then $%s', 2 * i, 2 * i + 1);
          end loop;
          if with_default then
            args := args || ', ' || r;
            body := body || format(' else $%s', 2 * pairs + 2);
          end if;
          execute format('create or replace function brovix.decode(%s) returns %s language sql immutable parallel safe '
                         'as $f$ select %s end $f$', args, r, body);
        end loop;
      end loop;
    end loop;
  end loop;
end
$$;

-- listagg of any type (orafce's takes texts only): listagg(x, ', ' order by y). Oracle limits
-- the result to 4000 bytes, so plain concatenation is cheap enough.
create or replace function brovix.bvx_listagg_step(a_acc text, a_value anynonarray, a_delimiter text)
returns text
language sql immutable parallel safe
as $$
  select case when a_value is null then a_acc
              when a_acc is null then a_value::text
              else a_acc || coalesce(a_delimiter, '') || a_value::text end
$$;

create or replace function brovix.bvx_listagg_step(a_acc text, a_value anynonarray)
returns text
language sql immutable parallel safe
as $$ select brovix.bvx_listagg_step(a_acc, a_value, null::text) $$;

create or replace aggregate brovix.listagg(anynonarray, text) (sfunc = brovix.bvx_listagg_step, stype = text,
                                                   parallel = safe);
create or replace aggregate brovix.listagg(anynonarray) (sfunc = brovix.bvx_listagg_step, stype = text,
                                             parallel = safe);

-- SYS_GUID: sixteen bytes, unique, as Oracle's RAW(16).
create or replace function brovix.sys_guid()
returns bytea
language sql volatile parallel safe
as $$ select pg_catalog.uuid_send(pg_catalog.gen_random_uuid()) $$;

-- UID: the number of the session's login.
create or replace function brovix.uid()
returns bigint
language sql stable parallel safe
as $$ select r.oid::bigint from pg_catalog.pg_roles r where r.rolname = session_user $$;

-- CAST(x AS NUMBER) and columns declared NUMBER.
do $$
begin
  if to_regtype('brovix.number') is null then
    create domain brovix.number as numeric;
  end if;
end
$$;

-- REPLACE without a replacement removes every occurrence; a null search changes nothing.
create or replace function brovix.replace(a_text text, a_search text)
returns text
language sql immutable parallel safe
as $$ select pg_catalog.replace(a_text, coalesce(a_search, ''), '') $$;
