-- Documents written by hand in bxBill: the document with its entries and totals saved in one
-- call, the state marks of many documents set or removed in one call, registration, and the
-- deletion of documents that have secondary documents. Staff never write these tables directly.

-- A document of several service groups names them in service_group_ids only.
alter table bills alter column service_group_id drop not null;
alter table bills add column if not exists registry_id bigint;

create sequence if not exists bill_registries_seq;
create table if not exists bill_registries (
  registry_id bigint primary key default nextval('bill_registries_seq'),
  name        varchar(64) not null,
  remark      varchar(256)
);
revoke insert, update, delete on bill_registries from brovix_staff;

-- An entry in the currency of its service (amount, nds_sum) and in the document's (total_sum_c,
-- nds_sum_c, through rate); entries made by the billing run leave the latter null: their
-- currency is the document's.
alter table doc_entries
  add column if not exists currency               varchar(3) references currencies,
  add column if not exists rate                   numeric not null default 1,
  add column if not exists rate_dt                timestamp(0),
  add column if not exists total_sum_c            numeric,
  add column if not exists nds_sum_c              numeric,
  add column if not exists is_modified            smallint not null default 0 check (is_modified in (0, 1)),
  add column if not exists linked_service_type_id bigint,
  add column if not exists begin_dt               timestamp(0),
  add column if not exists end_dt                 timestamp(0);

-- VAT rates by date, for one currency or (currency null) for every currency without its own.
create table if not exists nds_rates (
  currency   varchar(3) references currencies,
  begin_date timestamp(0) not null,
  nds_rate   numeric not null check (nds_rate >= 0)
);
create unique index if not exists nds_rates_ux on nds_rates (coalesce(currency, ''), begin_date);
insert into nds_rates (currency, begin_date, nds_rate)
select null, timestamp '2019-01-01', 20
 where not exists (select 1 from nds_rates);
revoke insert, update, delete on nds_rates from brovix_staff;

-- The VAT rate in percent on a date for a currency; null when none is known.
create or replace function bvx_bill.get_nds(a_oper_dt timestamp, a_currency varchar)
returns numeric
language sql stable
as $$
  select r.nds_rate from nds_rates r
   where (r.currency = a_currency or r.currency is null)
     and r.begin_date <= coalesce(a_oper_dt, localtimestamp(0))
   order by (r.currency is null), r.begin_date desc
   limit 1
$$;

-- The service groups of a contract's tree, the enclosing groups before the enclosed ones.
create or replace function bvx_bill.contract_service_groups(a_contract_id bigint)
returns table (service_group_id bigint, name varchar)
language sql stable
as $$
  with recursive t(service_group_id, name, path) as (
         select sg.service_group_id, sg.name::varchar, array[sg.service_group_id]
           from service_groups sg
          where sg.contract_id = a_contract_id and sg.inner_par_service_group_id is null
         union all
         select c.service_group_id, c.name::varchar, t.path || c.service_group_id
           from service_groups c join t on c.inner_par_service_group_id = t.service_group_id)
       cycle service_group_id set is_cycle using cycle_path
  select t.service_group_id, t.name from t where not t.is_cycle order by t.path
$$;

-- Of the chosen documents, those from which a document not chosen was made: deleting them alone
-- would cut the secondary document loose.
create or replace function bvx_bill.bills_with_children(a_bill_ids bigint[])
returns setof bigint
language sql stable
as $$
  select distinct r.ref_bill_id from bill_refs r
   where r.ref_bill_id = any (a_bill_ids) and not (r.bill_id = any (a_bill_ids))
   order by 1
$$;
