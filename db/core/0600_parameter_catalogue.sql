-- The catalogue of custom parameters as the administrator keeps it: a category name is unique
-- within its category type (the index decides, not a look at the rows a program has loaded), and
-- the filters of custom parameters name tables and fields that the catalogue must know, since
-- their reference values are read by a statement built from those names.

create unique index if not exists parameter_categories_type_name_uk on parameter_categories (category_type, name);

-- The names of a filter row, checked against the catalogue; raises for the first one unknown.
create or replace function bvx_params.check_filter_table(a_data_table varchar, a_dt_keyfieldname varchar,
                                                         a_param_table varchar, a_filtering_table varchar,
                                                         a_ft_keyfieldname varchar, a_ft_datafieldname varchar)
returns void
language plpgsql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_names varchar[] := array[a_data_table, a_dt_keyfieldname, a_param_table, a_filtering_table, a_ft_keyfieldname,
                             a_ft_datafieldname];
  v_captions varchar[] := array['Таблица с данными', 'Ключевое поле', 'Таблица хранящая параметры',
                                'Таблица справочник', 'Ключевое поле', 'Поле с именем'];
  i integer;
  -- A filter by a field of the entity alone has no reference table; its fields are checked only
  -- when it names one.
  v_with_ref boolean := coalesce(btrim(a_filtering_table), '') <> '';
begin
  for j in 1 .. (case when v_with_ref then 6 else 3 end) loop
    if coalesce(btrim(v_names[j]), '') = '' then
      raise exception 'Поле "%" должно быть заполнено', v_captions[j] using errcode = '23502';
    end if;
  end loop;
  foreach i in array (case when v_with_ref then array[1, 3, 4] else array[1, 3] end) loop
    if to_regclass(format('brovix.%I', v_names[i])) is null then
      raise exception 'Таблица "%" не найдена', v_names[i] using errcode = '42P01';
    end if;
  end loop;
  foreach i in array (case when v_with_ref then array[2, 5, 6] else array[2] end) loop
    if not exists (select 1 from pg_attribute a
                    where a.attrelid = to_regclass(format('brovix.%I', v_names[case when i = 2 then 1 else 4 end]))
                      and a.attname = v_names[i] and a.attnum > 0 and not a.attisdropped) then
      raise exception 'Поле "%" не найдено в таблице "%"', v_names[i], v_names[case when i = 2 then 1 else 4 end]
        using errcode = '42703';
    end if;
  end loop;
  if not exists (select 1 from pg_attribute a
                  where a.attrelid = to_regclass(format('brovix.%I', a_param_table))
                    and a.attname = 'param_code' and a.attnum > 0 and not a.attisdropped) then
    raise exception 'Таблица "%" не хранит дополнительных параметров', a_param_table using errcode = '42703';
  end if;
end
$$;

create or replace function bvx_params.check_filter_table_row()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_params.check_filter_table(new.data_table, new.dt_keyfieldname, new.param_table, new.filtering_table,
                                        new.ft_keyfieldname, new.ft_datafieldname);
  return new;
end
$$;

drop trigger if exists custom_param_tables_check on custom_param_tables;
create or replace trigger custom_param_tables_check before insert or update on custom_param_tables
  for each row execute function bvx_params.check_filter_table_row();

-- The reference values of a filter: one row per row of its reference table, its key and its
-- display field as text, sorted by the text shown; led by the row of entities without a value
-- (empty key) when the entity's field may be empty. Runs with the caller's rights, names go
-- through %I.
create or replace function bvx_params.filter_values(a_custom_param_table_id bigint)
returns table (ft_value text, caption text, undefined smallint)
language plpgsql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  t custom_param_tables%rowtype;
begin
  select * into t from custom_param_tables where custom_param_table_id = a_custom_param_table_id;
  if not found or coalesce(btrim(t.filtering_table), '') = '' then
    return;
  end if;
  perform bvx_params.check_filter_table(t.data_table, t.dt_keyfieldname, t.param_table, t.filtering_table,
                                        t.ft_keyfieldname, t.ft_datafieldname);
  if exists (select 1 from pg_attribute a
              where a.attrelid = to_regclass(format('brovix.%I', t.data_table))
                and a.attname = t.dt_keyfieldname and not a.attnotnull) then
    return query select ''::text, null::text, 1::smallint;
  end if;
  return query execute format('select %I::text, coalesce(%I::text, %I::text), 0::smallint from %I order by 2, 1',
                              t.ft_keyfieldname, t.ft_datafieldname, t.ft_keyfieldname, t.filtering_table);
end
$$;

grant execute on function bvx_params.check_filter_table(varchar, varchar, varchar, varchar, varchar, varchar),
                          bvx_params.filter_values(bigint) to brovix_staff;

-- The local telephone prefix of the operator ("8495"); empty when not set.
create or replace function bvx_params.get_local_prefix()
returns varchar
language sql stable
as $$
  select coalesce(get_global_param('LOCAL_PREFIX'), '')
$$;
