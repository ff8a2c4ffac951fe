-- Correction of a document by the routine its document type names. The name in
-- doc_types.p_correct_method is never run as text: it must be one of the routines registered in
-- bill_correct_methods (by the owner only), and the registered procedure must exist with the
-- signature (bigint, timestamp, timestamp, timestamp). The programs call the one entry point
-- bvx_bill.correct_by_method, which checks the right "bills:correct_by_method" (create),
-- default denied, and passes every value as a bind.

create table if not exists bill_correct_methods (
  method_name varchar(128) primary key,
  schema_name name not null,
  proc_name   name not null,
  caption     varchar(256) not null
);
comment on table bill_correct_methods is 'Процедуры корректировки документов, которые может назвать тип документа';

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Коррекция документа процедурой его типа', 'bills:correct_by_method', 'C', 'Документы'
 where not exists (select 1 from app_sec_objects
                    where application_id is null and obj_code = 'bills:correct_by_method');
