-- The change history of the entries of document entry groups and of payment plans: which columns
-- are logged, and the triggers that write them under the row's key (group|entry type; the plan's id).
insert into lg_table_fields (table_name, column_name, pk_ids)
select 'DOC_ENTRY_TYPES', c, 'DOC_ENTRY_GROUP_ID,ENTRY_TYPE_ID'
  from unnest(array['ENTRY_TYPE_NAME', 'SORT_ORDER', 'DOC_NO', 'PREPAID_USAGE', 'USE_SEPARATE', 'USE_BILL_ENTRY_NAME',
                    'BE_TEMPLATE', 'BILL_GROUP_ID']) c
on conflict do nothing;

drop trigger if exists doc_entry_types_lg on doc_entry_types;
create or replace trigger doc_entry_types_lg after insert or update or delete on doc_entry_types
  for each row execute function bvx_lg_track('doc_entry_group_id', 'entry_type_id');
