-- Correction of a payment document: a storno document cancels it with negated sums (and the
-- charge it booked on the account), the document is marked cancelled, and its charges, freed,
-- are billed again into a new document of the same type and period. All in the caller's
-- transaction; the storno and the new document name the corrected one in bill_refs. The storno
-- owes nothing and has no due or disconnection date; the new document is issued now, and its
-- plan counts its dates from then, as for any document made.

-- The documents made from a document, its corrections and storno included, at any depth; a
-- loop in the links ends the walk.
create or replace function bvx_bill_related(a_bill_id bigint)
returns table (bill_id bigint, depth int)
language sql stable
as $$
  with recursive r (bill_id, depth) as (
    select a_bill_id, 0
    union all
    select f.bill_id, r.depth + 1 from bill_refs f join r on f.ref_bill_id = r.bill_id
  ) cycle bill_id set is_cycle using path
  select distinct on (r.bill_id) r.bill_id, r.depth from r where not r.is_cycle order by r.bill_id, r.depth
$$;
