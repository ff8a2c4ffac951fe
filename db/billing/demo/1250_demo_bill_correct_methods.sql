-- The demo's bills are corrected by the built-in routine: cancelled with their secondary
-- documents and issued again for the dates the operator gives.
update doc_types set p_correct_method = 'bvx_make_bill.correct_by_dates' where doc_type_id = 201;
