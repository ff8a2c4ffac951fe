set role brovix_owner;
-- Several values of a sequence in one call: GET_SEQ_VALUES fills the session's SEQS_TMP.
insert into brovix.bvx_temp_table_defs (table_name, columns, on_commit)
values ('seqs_tmp', 'seq_id bigint', 'preserve rows')
on conflict do nothing;

create or replace procedure brovix.get_seq_values(p_seq_name text, p_count bigint, p_skip_zero bigint default 0)
language plpgsql
as $$
declare
  seq regclass;
  v bigint;
  n integer := 0;
begin
  -- The name is an identifier (optionally schema-qualified), never SQL text.
  if p_seq_name is null
     or p_seq_name !~ '^[A-Za-z_][A-Za-z0-9_$]{0,62}(\.[A-Za-z_][A-Za-z0-9_$]{0,62})?$' then
    perform raise_application_error(-20904, 'Недопустимое имя последовательности: ' || coalesce(p_seq_name, 'null'));
  end if;
  seq := to_regclass(lower(p_seq_name));
  if seq is null or not exists (select 1 from pg_class c where c.oid = seq and c.relkind = 'S') then
    perform raise_application_error(-20905, 'Нет последовательности ' || p_seq_name);
  end if;
  if p_count is null or p_count < 0 or p_count > 1000000 then
    perform raise_application_error(-20906, 'Недопустимое число значений: ' || coalesce(p_count::text, 'null'));
  end if;
  while n < p_count loop
    v := nextval(seq);
    if coalesce(p_skip_zero, 0) <> 0 and v = 0 then
      continue;
    end if;
    insert into seqs_tmp (seq_id) values (v);
    n := n + 1;
  end loop;
end
$$;
