-- Secondary document types (corrections, copies): a bill number search finds primaries only.
create table if not exists doc_type_refs (
  doc_type_id     bigint not null references doc_types,
  ref_doc_type_id bigint not null references doc_types,
  primary key (doc_type_id, ref_doc_type_id),
  -- The bulk operations of bxBill on chosen documents: secondary documents, plain copies,
  -- correction documents, numbering of secondary documents and replacements of storned documents,
  -- each writing its protocol into event_log_bills under the job of the operation; registries of
  -- documents numbered by a counter per prefix; returned documents found by bar code or number.
  -- Every routine returns the ids of the documents it made; the caller's transaction holds all.
  -- A secondary type that carries the number of the document it was made from.
  use_bill_number smallint not null default 0
  check (use_bill_number in (0, 1))
);
