-- The change history of usage-record sources and their additional parameters: the columns staff
-- edit on the source card are logged by the common history trigger.
insert into lg_table_fields (table_name, column_name) values
  ('SOURCES', 'NAME'), ('SOURCES', 'SOURCE'), ('SOURCES', 'PROTOCOL'), ('SOURCES', 'IS_ACTIVE'),
  ('SOURCES', 'IS_VIRTUAL'), ('SOURCES', 'BEGIN_DATE'), ('SOURCES', 'MIN_PERIOD_ALERT'),
  ('SOURCES', 'COMPANY_INFO_ID'),
  ('SOURCE_PARAMS', 'VALUE'), ('SOURCE_PARAMS', 'BEGIN_DATE'), ('SOURCE_PARAMS', 'END_DATE')
  on conflict do nothing;

drop trigger if exists sources_lg on sources;
create or replace trigger sources_lg after insert or update or delete on sources
  for each row execute function bvx_lg_track('source_id');
