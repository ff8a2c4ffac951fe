-- The change history of the references whose editors show it: partner operators, known
-- buildings, TV packages and ISG services. The ISG password is never logged: the history is
-- readable by every user of the references.
insert into lg_table_fields (table_name, column_name) values
  ('OPERATORS', 'NAME'), ('OPERATORS', 'CLIENT_ID'), ('OPERATORS', 'SERVICE_GROUP_ID'),
  ('OPERATORS', 'BILL_PREFIX'), ('OPERATORS', 'SHORT_BILL_PREFIX'), ('OPERATORS', 'EXPORT_CODE'),
  ('OPERATORS', 'PRIORITY'),
  ('KNOWN_BUILDINGS', 'NAME'), ('KNOWN_BUILDINGS', 'SHORT_NAME'), ('KNOWN_BUILDINGS', 'ADDRESS'),
  ('KNOWN_BUILDINGS', 'ADDRESS2'), ('KNOWN_BUILDINGS', 'BUILDING_TYPE'), ('KNOWN_BUILDINGS', 'FLOORS_CNT'),
  ('KNOWN_BUILDINGS', 'ENTRANCES_CNT'),
  ('TV_PACKS', 'NAME'), ('TV_PACKS', 'CODE'), ('TV_PACKS', 'SERVICE_TYPE_ID'),
  ('ISG_SERVICES', 'NAME'), ('ISG_SERVICES', 'NOTE')
  on conflict do nothing;

do $$
declare
  r record;
begin
  for r in select * from (values
      ('operators', 'oper_code'), ('known_buildings', 'known_building_id'), ('tv_packs', 'tv_pack_id'),
      ('isg_services', 'isg_service_id')) as t(tbl, key_col) loop
    execute format('drop trigger if exists %I on %I', r.tbl || '_lg', r.tbl);
    execute format('create trigger %I after insert or update or delete on %I for each row '
                   || 'execute function bvx_lg_track(%L)', r.tbl || '_lg', r.tbl, r.key_col);
  end loop;
end
$$;
