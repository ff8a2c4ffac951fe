-- Why a document disagrees with its charges, or null when it agrees: charges of its service group
-- and period that it would bill and no document bills (a recount replaced or added them).
create or replace function bvx_make_bill.correction_cause(a_bill_id bigint)
returns varchar
language sql stable
as $$
  select 'есть невыставленные начисления периода'::varchar
    from bills b
    join service_groups sg on sg.service_group_id = b.service_group_id
    join doc_types t on t.doc_type_id = b.doc_type_id
   where b.bill_id = a_bill_id
     and b.storno_bill_id is null and b.is_manual = 0
     -- As the bill run sees them: charges that cancel out to noughts on every line of a document
     -- make none.
     and exists (select 1
                   from (select coalesce(et.doc_no, 0) as doc_no,
                                round(sum(o.amount), coalesce(t.round_len, 2)::int) as line, bool_or(o.amount <> 0) as moved
                           from services s
                           join soper o on o.service_id = s.service_id
                           join doc_entry_type_details d
                             on d.doc_entry_group_id = bvx_bill.entry_group(b.doc_type_id, b.service_group_id,
                                                                                  sg.service_class)
                            and d.service_type_id = s.service_type_id
                           join doc_entry_types et on et.doc_entry_group_id = d.doc_entry_group_id
                                                  and et.entry_type_id = d.entry_type_id
                          where s.service_group_id = b.service_group_id
                            and o.bill_id is null and o.bill_entry_id is null
                            and o.oper_dt >= b.begin_date and o.oper_dt < b.end_date::date + 1
                          group by coalesce(et.doc_no, 0), d.entry_type_id) l
                  group by l.doc_no
                 having bool_or(l.line <> 0) or not bool_or(l.moved))
$$;

-- Whether every line of a document is made of charges, so that billing its charges again gives
-- its lines back: a line entered by hand or a document loaded from elsewhere has none.
create or replace function bvx_make_bill.lines_backed(a_bill_id bigint)
returns boolean
language sql stable
as $$
  select exists (select 1 from doc_entries e where e.bill_id = a_bill_id)
     and not exists (select 1 from doc_entries e
                      where e.bill_id = a_bill_id
                        and not exists (select 1 from soper o where o.bill_entry_id = e.doc_entry_id))
$$;

-- Why a document that disagrees with its charges may not be corrected, or null when it may: a
-- storno document, one already cancelled, lines no charge makes (a re-issue would lose them), or
-- a charge whose reversal another document billed. A paid document may: its payments follow it.
create or replace function bvx_make_bill.correction_refusal(a_bill_id bigint)
returns varchar
language plpgsql stable
as $$
begin
  return (
  select case
           when b.storno_bill_id is not null then 'документ является сторнирующим'
           when bvx_bill_has_state(b.bill_id, 'STORNED') or exists (select 1 from bills s where s.storno_bill_id = b.bill_id)
             then 'документ сторнирован'
           when not bvx_make_bill.lines_backed(b.bill_id) then 'строки документа не связаны с начислениями'
           when exists (select 1 from soper o join soper r on r.soper_id = o.storned_by
                         where o.bill_id = b.bill_id and (r.bill_id is not null or r.bill_entry_id is not null))
             then 'начисления документа уже сторнированы другим документом'
         end
    from bills b where b.bill_id = a_bill_id);
end
$$;
