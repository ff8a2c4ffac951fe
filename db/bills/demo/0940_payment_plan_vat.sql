-- The demo's payment plans state the VAT their document types had, so that the documents the
-- demo makes through a plan come out as they did before the making took VAT from the plan.
update payment_plans p
   set nds_usage = dt.nds_usage
  from doc_types dt
 where dt.doc_type_id = p.doc_type_id
   and p.nds_usage <> dt.nds_usage;
