-- Registries for banks: the selections of the debt and balance registries (4.1, 4.3), when each
-- was exported last, and the registry 4.5 of payments a bank accepted, staged and booked.

-- The address at which a client is served: the registries' address column.
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'A_SERVICE', c.param_category_id, 'Адрес предоставления услуг', 'C', 90,
       'Город, улица, дом, квартира через запятую: адрес в реестрах банков'
  from parameter_categories c
 where c.param_category_id = (select min(param_category_id) from parameter_categories where category_type = 'R')
on conflict (param_code) do nothing;

-- An address text ("city, street, house, office") laid out by a pattern: {C} city, {S} street,
-- {H} house, {O} office; a part the address lacks is empty.
create or replace function conv_addr_str(a_address varchar, a_pattern varchar)
returns varchar
language plpgsql immutable
as $$
declare
  p text[];
  r text := a_pattern;
begin
  if a_address is null or trim(a_address) = '' then
    return null;
  end if;
  p := regexp_split_to_array(trim(a_address), '\s*,\s*');
  r := replace(r, '{C}', coalesce(p[1], ''));
  r := replace(r, '{S}', coalesce(p[2], ''));
  r := replace(r, '{H}', coalesce(p[3], ''));
  r := replace(r, '{O}', coalesce(p[4], ''));
  return r;
end
$$;
grant execute on function conv_addr_str(varchar, varchar) to brovix_staff;

-- Registry 4.5: the header and lines of a bank's file as read, and what booking each line gave.
create table if not exists imp_r4_5_header (
  reestr_num        bigint primary key,
  qty               numeric,
  qty2              numeric,
  qty3              numeric,
  qty4              numeric,
  reccount          integer,
  agent_code        varchar(64),
  service_num_isppn varchar(64),
  reestr_dt         varchar(64),
  begin_dt          varchar(64),
  end_dt            varchar(64),
  remark            varchar(1000),
  file_name         varchar(1000),
  create_dt         timestamp(0) not null default localtimestamp(0),
  owner             bigint
);
create sequence if not exists imp_r4_5_detail_seq;
create table if not exists imp_r4_5_detail (
  imp_r4_5_detail_id bigint primary key default nextval('imp_r4_5_detail_seq'),
  reestr_num     bigint not null references imp_r4_5_header on delete cascade,
  line_no        integer not null,
  account_id     varchar(64),
  qty            numeric,
  create_dt      date,
  apx            varchar(256),
  rest_qty       numeric,
  doc_uno        bigint,
  fio            varchar(256),
  addres         varchar(1000),
  sub_service    varchar(64),
  begin_dt       date,
  end_dt         date,
  payment_doc_id bigint references payment_docs on delete set null,
  err_msg        varchar(4000)
);
-- The bills the import itself linked the line's payment to, with the sums, so that deleting the
-- registry can take those links back and tell them from links made later.
alter table imp_r4_5_detail add column if not exists import_links jsonb;
create index if not exists imp_r4_5_detail_num_ix on imp_r4_5_detail (reestr_num, line_no);
grant select on imp_r4_5_header, imp_r4_5_detail to brovix_staff;
revoke insert, update, delete on imp_r4_5_header, imp_r4_5_detail from brovix_staff;

create or replace view imp_4_5_detail as
select d.reestr_num, d.line_no, d.account_id, d.qty, d.create_dt, d.payment_doc_id,
       coalesce(d.err_msg, 'Импортировано без ошибок') err_msg,
       (select c.name from clients c join payment_docs p on p.client_id = c.client_id
         where p.payment_doc_id = d.payment_doc_id) client_fio,
       d.fio
  from imp_r4_5_detail d;
grant select on imp_4_5_detail to brovix_staff;

-- Imports a registry 4.5: the header (a json object) and its lines (a json array) as read; the
-- totals of the header must be those of the lines. Each line is booked onto the account whose
-- remark is its account number, in a savepoint of its own; a line that cannot be booked keeps
-- its message; a booked payment is linked to the open bills of its account at once. A registry
-- number imported before is refused.
create or replace function imp_r4_5(a_header jsonb, a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  h     imp_r4_5_header%rowtype;
  d     imp_r4_5_detail%rowtype;
  v_acc accounts%rowtype;
  v_n   integer;
  v_sum numeric;
begin
  perform bvx_rights.check('payment_files', 'C');
  h := jsonb_populate_record(null::imp_r4_5_header, a_header);
  if h.reestr_num is null then
    perform raise_application_error(-20860, 'В реестре не указан номер');
  end if;
  if exists (select 1 from imp_r4_5_header where reestr_num = h.reestr_num) then
    perform raise_application_error(-20861, format('Реестр № %s уже загружен', h.reestr_num));
  end if;
  select count(*), coalesce(sum((e ->> 'qty')::numeric), 0) into v_n, v_sum from jsonb_array_elements(a_lines) e;
  if h.reccount is not null and h.reccount <> v_n then
    perform raise_application_error(-20862, format('В заголовке реестра %s записей, в реестре %s', h.reccount, v_n));
  end if;
  if h.qty is not null and h.qty <> v_sum then
    perform raise_application_error(-20863, format('Сумма реестра %s не равна сумме платежей %s', h.qty, v_sum));
  end if;
  insert into imp_r4_5_header (reestr_num, qty, qty2, qty3, qty4, reccount, agent_code, service_num_isppn, reestr_dt,
                               begin_dt, end_dt, remark, file_name, owner)
  values (h.reestr_num, h.qty, h.qty2, h.qty3, h.qty4, h.reccount, h.agent_code, h.service_num_isppn, h.reestr_dt,
          h.begin_dt, h.end_dt, h.remark, h.file_name, bvx_current_personal_id());
  for d in select (jsonb_populate_record(null::imp_r4_5_detail, e || jsonb_build_object('reestr_num', h.reestr_num,
                                                                                          'line_no', n))).*
             from jsonb_array_elements(a_lines) with ordinality x(e, n)
  loop
    d.imp_r4_5_detail_id := nextval('imp_r4_5_detail_seq');
    d.payment_doc_id := null;
    d.err_msg := null;
    d.import_links := null;
    v_acc := null;
    select a.* into v_acc from accounts a where a.remark = d.account_id order by a.account_id limit 1;
    if v_acc.account_id is null then
      d.err_msg := format('Счёт %s не найден', coalesce(d.account_id, ''));
    else
      begin
        call reg_payment(v_acc.account_id, coalesce(d.create_dt::timestamp, localtimestamp(0)), d.qty, v_acc.currency,
                         '2', format('Реестр 4.5 № %s', h.reestr_num), true, null, true, null, 0,
                         d.doc_uno::varchar);
        d.payment_doc_id := bvx_payments.get_last_payment_doc_id();
        select jsonb_object_agg(l.bill_id::text, l.link_sum) into d.import_links
          from payment_bill_links l where l.payment_doc_id = d.payment_doc_id;
      exception when others then
        d.err_msg := left(sqlerrm, 4000);
      end;
    end if;
    insert into imp_r4_5_detail values (d.*);
  end loop;
  return h.reestr_num;
end
$$;
grant execute on function imp_r4_5(jsonb, jsonb) to brovix_staff;
