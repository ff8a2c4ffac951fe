-- Changes of a document's header are logged, so that its editor shows who changed what. Only
-- updates are logged: a new document is described by its creation protocol and states.
insert into lg_table_fields (table_name, column_name, pk_ids) select t, c, 'BILL_ID' from (values
  ('BILLS', 'BILL_NUMBER'), ('BILLS', 'BILL_DATE'), ('BILLS', 'BEGIN_DATE'), ('BILLS', 'END_DATE'),
  ('BILLS', 'BILL_BASE'), ('BILLS', 'REMARK'), ('BILLS', 'TOTAL_SUM'), ('BILLS', 'NDS_SUM'),
  ('BILLS', 'ACCOUNT_ID'), ('BILLS', 'PAYM_ACC_DOC_NUM'), ('BILLS', 'PAYM_ACC_DOC_DATE'),
  ('BILLS', 'CORR_DOC_NUM'), ('BILLS', 'CORR_DOC_DATE'), ('BILLS', 'RECEIVED_DATE'), ('BILLS', 'RECEIVED_NAME'),
  ('BILLS', 'CHANGE_DATE_MANUAL')) as v(t, c)
  on conflict do nothing;
