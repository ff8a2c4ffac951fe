-- Connection points and their links to contracts and services. The programs reach them through
-- the view dictionary: "conn_pnts" lists every point, "cntr_conn_pnts" and "srv_conn_pnts" the
-- links of one contract or service with the point's columns; the link views take inserts and
-- deletes of links by their link key.

create sequence if not exists conn_pnts_seq;
create table if not exists conn_pnts (
  conn_pnt_id bigint primary key default nextval('conn_pnts_seq'),
  name        varchar(256) not null,
  address     varchar(1000),
  remark      varchar(1000)
);

create sequence if not exists conn_pnt_links_seq;
create table if not exists contract_conn_pnts (
  link_id     bigint primary key default nextval('conn_pnt_links_seq'),
  contract_id bigint not null references client_contracts on delete cascade,
  conn_pnt_id bigint not null references conn_pnts,
  unique (contract_id, conn_pnt_id)
);
create table if not exists service_conn_pnts (
  link_id     bigint primary key default nextval('conn_pnt_links_seq'),
  service_id  bigint not null references services on delete cascade,
  conn_pnt_id bigint not null references conn_pnts,
  unique (service_id, conn_pnt_id)
);

create or replace view cntr_conn_pnts as
select l.link_id, l.contract_id, l.conn_pnt_id, p.name, p.address
  from contract_conn_pnts l join conn_pnts p on p.conn_pnt_id = l.conn_pnt_id;

create or replace view srv_conn_pnts as
select l.link_id, l.service_id, l.conn_pnt_id, p.name, p.address
  from service_conn_pnts l join conn_pnts p on p.conn_pnt_id = l.conn_pnt_id;

create or replace function bvx_cntr_conn_pnts_write()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    insert into contract_conn_pnts (link_id, contract_id, conn_pnt_id)
    values (coalesce(new.link_id, nextval('conn_pnt_links_seq')), new.contract_id, new.conn_pnt_id)
    returning link_id into new.link_id;
    return new;
  elsif tg_op = 'UPDATE' then
    update contract_conn_pnts set contract_id = new.contract_id, conn_pnt_id = new.conn_pnt_id
     where link_id = old.link_id;
    return new;
  end if;
  delete from contract_conn_pnts where link_id = old.link_id;
  return old;
end
$$;

create or replace function bvx_srv_conn_pnts_write()
returns trigger
language plpgsql
as $$
begin
  if tg_op = 'INSERT' then
    insert into service_conn_pnts (link_id, service_id, conn_pnt_id)
    values (coalesce(new.link_id, nextval('conn_pnt_links_seq')), new.service_id, new.conn_pnt_id)
    returning link_id into new.link_id;
    return new;
  elsif tg_op = 'UPDATE' then
    update service_conn_pnts set service_id = new.service_id, conn_pnt_id = new.conn_pnt_id
     where link_id = old.link_id;
    return new;
  end if;
  delete from service_conn_pnts where link_id = old.link_id;
  return old;
end
$$;

create or replace trigger cntr_conn_pnts_write instead of insert or update or delete on cntr_conn_pnts
  for each row execute function bvx_cntr_conn_pnts_write();
create or replace trigger srv_conn_pnts_write instead of insert or update or delete on srv_conn_pnts
  for each row execute function bvx_srv_conn_pnts_write();

insert into dd_views (synonym_name, uk_column, seq_func, caption, form_caption) values
  ('CONN_PNTS', 'CONN_PNT_ID', null, 'Точки подключения', 'Точка подключения'),
  ('CNTR_CONN_PNTS', 'LINK_ID', null, 'Точки подключения договора', 'Точка подключения'),
  ('SRV_CONN_PNTS', 'LINK_ID', null, 'Точки подключения услуги', 'Точка подключения')
on conflict (synonym_name) do nothing;

insert into dd_view_cols (synonym_name, column_name, caption, is_hidden) values
  ('CONN_PNTS', 'CONN_PNT_ID', 'Код', 1), ('CONN_PNTS', 'NAME', 'Точка подключения', 0),
  ('CONN_PNTS', 'ADDRESS', 'Адрес', 0), ('CONN_PNTS', 'REMARK', 'Примечание', 0),
  ('CNTR_CONN_PNTS', 'LINK_ID', 'Ключ', 1), ('CNTR_CONN_PNTS', 'CONTRACT_ID', 'Договор', 1),
  ('CNTR_CONN_PNTS', 'CONN_PNT_ID', 'Код', 1), ('CNTR_CONN_PNTS', 'NAME', 'Точка подключения', 0),
  ('CNTR_CONN_PNTS', 'ADDRESS', 'Адрес', 0),
  ('SRV_CONN_PNTS', 'LINK_ID', 'Ключ', 1), ('SRV_CONN_PNTS', 'SERVICE_ID', 'Услуга', 1),
  ('SRV_CONN_PNTS', 'CONN_PNT_ID', 'Код', 1), ('SRV_CONN_PNTS', 'NAME', 'Точка подключения', 0),
  ('SRV_CONN_PNTS', 'ADDRESS', 'Адрес', 0)
on conflict (synonym_name, column_name) do nothing;
