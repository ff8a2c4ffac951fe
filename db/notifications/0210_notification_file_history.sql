-- The change history of a notification's attached files: the settings staff edit in the
-- attachment dialog are logged by the common history trigger (the content is not).
insert into lg_table_fields (table_name, column_name, pk_ids) values
  ('NOTIFICATION_FILES', 'FILE_NAME', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'FILE_SOURCE', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'IS_GENERATED', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'FILE_FORMAT', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'REPORT_ID', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'AUTO_GENERATE_OPTIONS', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'NEED_TO_ZIP', 'NOTIFICATION_FILE_ID'),
  ('NOTIFICATION_FILES', 'ZIP_COMMON_NAME', 'NOTIFICATION_FILE_ID')
  on conflict do nothing;

drop trigger if exists notification_files_lg on notification_files;
create or replace trigger notification_files_lg after insert or update or delete on notification_files
  for each row execute function bvx_lg_track('notification_file_id');
