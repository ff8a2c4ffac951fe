-- Formatters of plain values for lists and printed texts: a staff member's short name, a
-- duration, a period, the digits of a phone and the id a stored address string holds.

-- "Фамилия И.О." of a staff member.
create or replace function bvx_fmt.personal(a_personal_id bigint)
returns varchar
language sql stable
as $$
  select p.last_name
         || coalesce(' ' || left(nullif(p.first_name, ''), 1) || '.', '')
         || coalesce(left(nullif(p.sec_name, ''), 1) || '.', '')
    from brovix.personal p where p.personal_id = a_personal_id
$$;

-- Seconds as "hh:mm:ss", hours unbounded.
create or replace function bvx_fmt.duration(a_secs bigint)
returns varchar
language sql immutable
as $$
  select case when a_secs is null then null
              else lpad((a_secs / 3600)::text, 2, '0') || ':' || lpad((a_secs % 3600 / 60)::text, 2, '0')
                   || ':' || lpad((a_secs % 60)::text, 2, '0') end
$$;

-- The text of a period: "с 01.01.2027 по 31.12.2027", an open end left out.
create or replace function bvx_fmt.period(a_begin timestamp, a_end timestamp)
returns varchar
language sql immutable
as $$
  select nullif(concat_ws(' ', 'с ' || to_char(a_begin, 'DD.MM.YYYY'), 'по ' || to_char(a_end, 'DD.MM.YYYY')), '')
$$;

-- A phone as an operator types it or as it is stored ("+7 (495) 102-37-57", "8 495 1023757"):
-- its digits without the country or trunk prefix of an eleven-digit number; null for a text that
-- is not a number (an e-mail, an address, an IP address).
create or replace function bvx_fmt.phone_digits(a_text varchar)
returns varchar
language sql immutable parallel safe
as $$
  select case
           when a_text !~ '^[-+() 0-9]+$' then null
           when length(d) = 11 and left(d, 1) in ('7', '8') then substr(d, 2)
           when d = '' then null
           else d
         end
    from (select pg_catalog.regexp_replace(a_text, '[^0-9]', '', 'g') as d) s
$$;

-- The address id a stored address string holds: its decimal digits and nothing else, else null.
create or replace function bvx_fmt.stored_address_id(a_address_str varchar)
returns bigint
language sql immutable parallel safe
as $$
  select case when a_address_str ~ '^[0-9]{1,18}$' then a_address_str::bigint end
$$;
