-- The extra columns of the document list that belong to a document's service group: its custom
-- parameter (list values by their captions) and the elements of a classifier group linked to it.
create or replace function bvx_bill_fmt.bill_sg_params(a_bill_id bigint, a_code varchar) returns varchar
language sql stable as $$
  select string_agg(bvx_fmt.param(p.param_code, p.value), ', ' order by p.value)
    from bills b
    join service_group_params p on p.service_group_id = b.service_group_id
   where b.bill_id = a_bill_id and p.param_code = a_code $$;

create or replace function bvx_bill_fmt.bill_sg_classifier(a_bill_id bigint, a_group_id bigint) returns varchar
language sql stable as $$
  select bvx_fmt.entity_classifiers('service_group_classifiers', 'service_group_id', b.service_group_id, a_group_id)
    from bills b
   where b.bill_id = a_bill_id $$;
