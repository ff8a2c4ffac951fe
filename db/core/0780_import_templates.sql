-- The text of a "SQL:" format is never run as it stands: it is read as an expression of our own
-- small language (the file value "%", quoted texts, numbers, + - * / ||, parentheses and calls of
-- the functions listed here) and written out again from its checked tokens only.
create or replace function bvx_import.format_expression(a_expression text)
returns text
language plpgsql
immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  -- name in the format -> the function called
  c_names constant text[] := array['upper', 'lower', 'initcap', 'trim', 'ltrim', 'rtrim', 'substr', 'left', 'right',
    'replace', 'translate', 'lpad', 'rpad', 'length', 'concat', 'reverse', 'split_part', 'regexp_replace',
    'to_number', 'to_date', 'to_timestamp', 'to_char', 'round', 'trunc', 'abs', 'nullif', 'coalesce', 'nvl'];
  c_calls constant text[] := array['pg_catalog.upper', 'pg_catalog.lower', 'pg_catalog.initcap', 'pg_catalog.btrim',
    'pg_catalog.ltrim', 'pg_catalog.rtrim', 'pg_catalog.substr', 'pg_catalog.left', 'pg_catalog.right',
    'pg_catalog.replace', 'pg_catalog.translate', 'pg_catalog.lpad', 'pg_catalog.rpad', 'pg_catalog.length',
    'pg_catalog.concat', 'pg_catalog.reverse', 'pg_catalog.split_part', 'pg_catalog.regexp_replace',
    'pg_catalog.to_number', 'pg_catalog.to_date', 'pg_catalog.to_timestamp', 'pg_catalog.to_char', 'pg_catalog.round',
    'pg_catalog.trunc', 'pg_catalog.abs', 'nullif', 'coalesce', 'coalesce'];
  v_rest text := coalesce(a_expression, '');
  v_out text[] := '{}';
  v_m text[];
  v_k integer;
  v_depth integer := 0;
  v_value boolean := false;
  v_call boolean := false;
begin
  loop
    v_rest := ltrim(v_rest, E' \t\r\n');
    exit when v_rest = '';
    if v_call and left(v_rest, 1) <> '(' then
      perform brovix.raise_application_error(-20881, 'В выражении формата "SQL:" после имени функции ожидается "("');
    end if;
    v_call := false;
    if left(v_rest, 1) = '''' then
      v_m := regexp_match(v_rest, '^''((?:[^'']|'''')*)''');
      if v_m is null then
        perform brovix.raise_application_error(-20881, 'В выражении формата "SQL:" не закрыта кавычка');
      end if;
      v_out := v_out || quote_literal(replace(v_m[1], '''''', ''''));
      v_rest := substr(v_rest, length(v_m[1]) + 3);
    elsif left(v_rest, 1) = '%' and not v_value then
      -- only the first "%" is the file value
      v_out := v_out || 'v.i'::text;
      v_value := true;
      v_rest := substr(v_rest, 2);
    elsif (regexp_match(v_rest, '^([0-9]+(?:\.[0-9]+)?|\|\||[-+*/(),])')) is not null then
      v_m := regexp_match(v_rest, '^([0-9]+(?:\.[0-9]+)?|\|\||[-+*/(),])');
      if v_m[1] = '(' then
        v_depth := v_depth + 1;
      elsif v_m[1] = ')' then
        v_depth := v_depth - 1;
        if v_depth < 0 then
          perform brovix.raise_application_error(-20881, 'В выражении формата "SQL:" лишняя ")"');
        end if;
      end if;
      v_out := v_out || v_m[1];
      v_rest := substr(v_rest, length(v_m[1]) + 1);
    elsif (regexp_match(v_rest, '^[A-Za-z_][A-Za-z0-9_]*')) is not null then
      v_m := regexp_match(v_rest, '^([A-Za-z_][A-Za-z0-9_]*)');
      v_k := array_position(c_names, lower(v_m[1]));
      if v_k is null then
        perform brovix.raise_application_error(-20882,
          format('В выражении формата "SQL:" недопустимое имя "%s"; допустимы функции: %s', v_m[1], array_to_string(c_names, ', ')));
      end if;
      v_out := v_out || c_calls[v_k];
      v_call := true;
      v_rest := substr(v_rest, length(v_m[1]) + 1);
    elsif left(v_rest, 1) = ';' then
      perform brovix.raise_application_error(-20880, 'Выражение формата "SQL:" должно быть одним выражением');
    else
      perform brovix.raise_application_error(-20881,
        format('В выражении формата "SQL:" недопустимый знак "%s"', left(v_rest, 1)));
    end if;
  end loop;
  if v_depth <> 0 or v_call or cardinality(v_out) = 0 then
    perform brovix.raise_application_error(-20881, 'Выражение формата "SQL:" не закончено');
  end if;
  -- tokens apart, so that "-" "-" or "/" "*" never make a comment
  return array_to_string(v_out, ' ');
end
$$;

revoke execute on function bvx_import.format_expression(text) from public;

grant execute on function bvx_import.format_expression(text) to brovix_staff;

create or replace function bvx_import.eval_format(a_expression text, a_values json)
returns text
language plpgsql
set search_path = pg_catalog, pg_temp
as $$
declare
  v_result text;
begin
  perform set_config('transaction_read_only', 'on', true);
  execute format('select json_agg((%s)::text order by v.n)::text from json_array_elements_text($1) with ordinality v(i, n)',
                 bvx_import.format_expression(a_expression))
    into v_result using a_values;
  return v_result;
end
$$;

revoke execute on function bvx_import.eval_format(text, json) from public;

grant execute on function bvx_import.eval_format(text, json) to brovix_staff;
