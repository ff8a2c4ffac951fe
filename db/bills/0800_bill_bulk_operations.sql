-- Secondary documents of type a_doc_type_id made from each of the documents a_bill_ids, in their
-- order: one for the service group a_sg_id, or (null) one for all its groups, with the document's
-- entries less those the dialog left out. A document already made of that type and group is not
-- made twice, and one without entries left is not made; the protocol says why. The first
-- document that may not be a source refuses the whole call. The ids made, in the sources' order.
-- A name of its own, not an overload of the one-document routine: a caller's untyped first
-- argument would fit both.
drop function if exists bvx_bill.make_ref_bills(bigint[], bigint, timestamp, bigint);
create or replace function bvx_bill.make_ref_bills_of(a_bill_ids bigint[], a_doc_type_id bigint, a_create_dt timestamp,
                                                      a_sg_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_dt timestamp := coalesce(a_create_dt, localtimestamp(0));
  v_job bigint;
  f record;
  v_ids bigint[];
begin
  perform bvx_rights.check('bills', 'C');
  -- Only the protocol's and the left-out entries' tables: in a session that has none yet, making
  -- every temporary table of the system cost more than the documents themselves.
  perform brovix.bvx_open_temp_table('bills_log_tmp');
  perform brovix.bvx_open_temp_table('bill_entries_doc_type_refs_exc');
  perform 1 from brovix.bills b where b.bill_id = any (a_bill_ids) order by b.bill_id for update;
  -- The checks of each source, the first fault in the given order refusing all.
  select u.id, b.bill_id is null missing, b.storno_bill_id is not null storno, st.storned, r.doc_type_id is null no_ref,
         a_sg_id is not null
           and not (a_sg_id = any (coalesce(string_to_array(regexp_replace(b.service_group_ids, '\s', '', 'g'), ',')::bigint[],
                                            array[b.service_group_id]))) no_group,
         coalesce(b.bill_number, '#' || b.bill_id) num
    into f
    from unnest(a_bill_ids) with ordinality u(id, ord)
    left join brovix.bills b on b.bill_id = u.id
    left join brovix.doc_type_refs r on r.doc_type_id = a_doc_type_id and r.ref_doc_type_id = b.doc_type_id
    -- The state looked up by its key (document, state type): one probe a source.
    left join lateral (select true storned from brovix.bill_states s
                        where s.bill_id = b.bill_id
                          and s.bill_state_type_id = (select t.bill_state_type_id from brovix.bill_state_types t
                                                       where t.code = 'STORNED')) st on true
   where b.bill_id is null or b.storno_bill_id is not null or st.storned or r.doc_type_id is null
      or (a_sg_id is not null
          and not (a_sg_id = any (coalesce(string_to_array(regexp_replace(b.service_group_ids, '\s', '', 'g'), ',')::bigint[],
                                           array[b.service_group_id]))))
   order by u.ord
   limit 1;
  if found then
    if f.missing then
      perform raise_application_error(-20840, format('Документ %s не найден', f.id));
    elsif f.storno then
      perform raise_application_error(-20841, format('Документ %s является сторнирующим', f.num));
    elsif f.storned then
      perform raise_application_error(-20841, format('Документ %s сторнирован', f.num));
    elsif f.no_ref then
      perform raise_application_error(-20842, format('Из документа %s нельзя создать документ типа "%s"', f.num,
                                                     (select name from brovix.doc_types where doc_type_id = a_doc_type_id)));
    else
      perform raise_application_error(-20843, format('Группа услуг %s не входит в документ %s', a_sg_id, f.num));
    end if;
  end if;
  v_job := bvx_bill.log_job();

  with src as materialized (
    select u.id, min(u.ord) ord from unnest(a_bill_ids) with ordinality u(id, ord) group by u.id),
  info as materialized (
    select s.ord, b.*, r.use_bill_number,
           exists (select 1 from brovix.bill_refs br join brovix.bills c on c.bill_id = br.bill_id
                    where br.ref_bill_id = b.bill_id and c.doc_type_id = a_doc_type_id and c.storno_bill_id is null
                      and (a_sg_id is null or c.service_group_id = a_sg_id)) made_before,
           st.name || ' ' || coalesce('№ ' || b.bill_number, '#' || b.bill_id) || ' от ' || to_char(b.bill_date, 'dd.mm.yyyy') name
      from src s
      join brovix.bills b on b.bill_id = s.id
      join brovix.doc_types st on st.doc_type_id = b.doc_type_id
      join brovix.doc_type_refs r on r.doc_type_id = a_doc_type_id and r.ref_doc_type_id = b.doc_type_id),
  -- The entries each source gives, those the dialog left out excepted.
  taken as materialized (
    select e.*
      from info i join brovix.doc_entries e on e.bill_id = i.bill_id
     where not i.made_before
       and (a_sg_id is null or e.service_group_id = a_sg_id)
       and not exists (select 1 from bill_entries_doc_type_refs_exc x
                        where x.bill_entry_id = e.doc_entry_id and x.doc_type_id = a_doc_type_id)),
  todo as materialized (
    select i.*, nextval('brovix.bills_seq') new_id
      from (select * from info where not made_before and bill_id in (select bill_id from taken) order by ord) i),
  lines as (
    select t.new_id, e.* from todo t join taken e on e.bill_id = t.bill_id),
  sums as (
    select l.new_id, sum(coalesce(l.total_sum_c, l.amount)) t, sum(coalesce(l.nds_sum_c, l.nds_sum)) n
      from lines l group by l.new_id),
  docs as (
    insert into brovix.bills (bill_id, client_id, contract_id, service_group_id, service_group_ids, doc_type_id, oper_code,
                              currency, account_id, bill_group_id, bill_base, bill_number, remark, bill_date, begin_date,
                              end_date, nds_usage, is_manual, total_sum, nds_sum)
    select t.new_id, t.client_id, t.contract_id, coalesce(a_sg_id, t.service_group_id),
           case when a_sg_id is null then t.service_group_ids end, a_doc_type_id, t.oper_code, t.currency, t.account_id,
           t.bill_group_id, t.bill_base, case when t.use_bill_number = 1 then t.bill_number end, t.remark, v_dt,
           t.begin_date, t.end_date, t.nds_usage, 1, coalesce(m.t, 0), coalesce(m.n, 0)
      from todo t left join sums m on m.new_id = t.new_id
     order by t.ord),
  made_lines as (
    insert into brovix.doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, entry_type_id,
                                    sort_order, value_name, value_sum, is_manual, currency, rate, rate_dt, total_sum_c,
                                    nds_sum_c, linked_service_type_id, begin_dt, end_dt)
    select l.service_group_id, a_doc_type_id, l.entry_dt, l.amount, l.nds_sum, l.name, l.new_id, l.entry_type_id,
           l.sort_order, l.value_name, l.value_sum, 1, l.currency, l.rate, l.rate_dt, l.total_sum_c, l.nds_sum_c,
           l.linked_service_type_id, l.begin_dt, l.end_dt
      from lines l
     order by l.new_id, l.sort_order nulls last, l.doc_entry_id),
  refs as (
    insert into brovix.bill_refs (bill_id, ref_bill_id) select t.new_id, t.bill_id from todo t),
  protocol as (
    insert into brovix.event_log_bills (job_id, bill_id, event_level, description)
    select v_job, p.bill_id, p.lv, p.txt
      from (select t.ord, t.new_id bill_id, '0' lv,
                   format('Создан документ %s на основе документа %s',
                          dt.name || ' ' || coalesce('№ ' || case when t.use_bill_number = 1 then t.bill_number end,
                                                     '#' || t.new_id) || ' от ' || to_char(v_dt, 'dd.mm.yyyy'),
                          t.name) txt
              from todo t cross join brovix.doc_types dt where dt.doc_type_id = a_doc_type_id
            union all
            select i.ord, i.bill_id, '1',
                   case when i.made_before then format('Для документа %s вторичный документ этого типа уже создан', i.name)
                        else format('В документе %s нет статей для вторичного документа', i.name) end
              from info i where i.made_before or i.bill_id not in (select bill_id from todo)
            -- A source given twice: its second time finds the first one's document.
            union all
            select u.ord, i.bill_id, '1',
                   case when i.made_before or i.bill_id in (select bill_id from todo)
                        then format('Для документа %s вторичный документ этого типа уже создан', i.name)
                        else format('В документе %s нет статей для вторичного документа', i.name) end
              from unnest(a_bill_ids) with ordinality u(id, ord) join info i on i.bill_id = u.id and u.ord > i.ord) p
     order by p.ord)
  select coalesce(array_agg(t.new_id order by t.ord), '{}') into v_ids from todo t;
  return v_ids;
end
$$;
revoke execute on function bvx_bill.make_ref_bills_of(bigint[], bigint, timestamp, bigint) from public, brovix_staff;
grant execute on function bvx_bill.make_ref_bills_of(bigint[], bigint, timestamp, bigint) to brovix_staff;

-- The one-document road of the set one above.
create or replace function bvx_bill.make_ref_bills(a_bill_id bigint, a_doc_type_id bigint, a_create_dt timestamp,
                                                   a_sg_id bigint)
returns bigint[]
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select bvx_bill.make_ref_bills_of(array[a_bill_id], a_doc_type_id, a_create_dt, a_sg_id)
$$;

-- The correction document of an invoice: the one made before, or a new zero-sum copy of type
-- "BILL_CORR" linked to it and numbered. A type without a numerator leaves it unnumbered and
-- says so in a_warning; any other failure passes on.
create or replace function bvx_bill.make_corr_bill(a_bill_id bigint, out a_corr_id bigint, out a_is_new boolean,
                                                   out a_warning varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
begin
  perform bvx_rights.check('bills', 'C');
  a_is_new := false;
  select br.bill_id into a_corr_id
    from bill_refs br join bills b on b.bill_id = br.bill_id join doc_types dt on dt.doc_type_id = b.doc_type_id
   where dt.code = 'BILL_CORR' and br.ref_bill_id = a_bill_id
   order by br.bill_id limit 1;
  if a_corr_id is not null then
    return;
  end if;
  select doc_type_id into v_type from doc_types where code = 'BILL_CORR' order by doc_type_id limit 1;
  if v_type is null then
    perform raise_application_error(-20844, 'Нет типа документа с кодом "BILL_CORR"');
  end if;
  call brovix.bvx_create_temp_tables();
  call bvx_bill.check_source(a_bill_id);
  a_corr_id := bvx_bill.clone_bill(a_bill_id, v_type, localtimestamp(0), null, null, null);
  a_is_new := true;
  insert into bill_refs (bill_id, ref_bill_id) values (a_corr_id, a_bill_id);
  update bills set nds_sum = 0, total_sum = 0 where bill_id = a_corr_id;
  update doc_entries set nds_sum_c = 0, nds_sum = 0, total_sum_c = 0, amount = 0 where bill_id = a_corr_id;
  if exists (select 1 from numerators where obj_type = 2 and (doc_type_id = v_type or doc_type_id is null)) then
    call bvx_numerate.numerate_obj(a_corr_id, 2, 0);
  else
    a_warning := 'Корректировочный документ не пронумерован: нет нумератора его типа';
  end if;
  call bvx_bill.log(a_corr_id, '0', format('Создан корректировочный документ к документу %s',
                                                bvx_bill.doc_name(a_bill_id)));
end
$$;

-- Numbers the secondary documents of a document anew: a type that carries the source's number
-- takes it, any other the next number of its numerator. The ids numbered.
create or replace function bvx_bill.numerate_ref_bills(a_bill_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s record;
  v_number varchar;
  v_ids bigint[] := '{}';
begin
  perform bvx_rights.check('bills', 'E');
  call brovix.bvx_create_temp_tables();
  select bill_number into v_number from bills where bill_id = a_bill_id;
  for s in select c.bill_id, c.bill_number, coalesce(r.use_bill_number, 0) use_number
             from bill_refs br
             join bills c on c.bill_id = br.bill_id
             join bills p on p.bill_id = br.ref_bill_id
             left join doc_type_refs r on r.doc_type_id = c.doc_type_id and r.ref_doc_type_id = p.doc_type_id
            where br.ref_bill_id = a_bill_id and c.storno_bill_id is null
            order by c.bill_id
            for update of c loop
    if s.use_number = 1 then
      update bills set bill_number = v_number where bill_id = s.bill_id;
    else
      call bvx_numerate.numerate_obj(s.bill_id, 2, 0);
    end if;
    call bvx_bill.log(s.bill_id, '0', format('Документ пронумерован: %s', bvx_bill.doc_name(s.bill_id)));
    v_ids := v_ids || s.bill_id;
  end loop;
  if cardinality(v_ids) = 0 then
    call bvx_bill.log(a_bill_id, '1', format('У документа %s нет вторичных документов', bvx_bill.doc_name(a_bill_id)));
  end if;
  return v_ids;
end
$$;

-- The replacement of a storned document: a copy of it with its entries, linked to it, numbered
-- when it was, charging the account as the storned one did; the storned document is marked
-- replaced. The ids made.
create or replace function bvx_bill.replace_storno_bill(a_bill_id bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('bills', 'C');
  call brovix.bvx_create_temp_tables();
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20840, format('Документ %s не найден', a_bill_id));
  end if;
  if not bvx_bill_has_state(a_bill_id, 'STORNED') then
    perform raise_application_error(-20845, format('Документ %s не сторнирован', bvx_bill.doc_name(a_bill_id)));
  end if;
  if bvx_bill_has_state(a_bill_id, 'STORNO_REPLACED') then
    perform raise_application_error(-20846, format('Документ %s уже заменен', bvx_bill.doc_name(a_bill_id)));
  end if;
  v_id := bvx_bill.clone_bill(a_bill_id, b.doc_type_id, localtimestamp(0), null, null, null);
  insert into bill_refs (bill_id, ref_bill_id) values (v_id, a_bill_id);
  insert into bill_states (bill_id, bill_state_type_id, personal_id)
  select a_bill_id, t.bill_state_type_id, bvx_current_personal_id() from bill_state_types t where t.code = 'STORNO_REPLACED';
  select * into b from bills where bill_id = v_id;
  if b.account_id is not null and b.total_sum <> 0 then
    insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark)
    values (b.account_id, -b.total_sum, 'O', v_id, b.bill_date, v_id,
            format('Замена документа %s', bvx_bill.doc_name(a_bill_id)));
  end if;
  if (select bill_number from bills where bill_id = a_bill_id) is not null then
    call bvx_numerate.numerate_obj(v_id, 2, 0);
  end if;
  call bvx_bill.log(v_id, '0', format('Создана замена сторнированного документа %s', bvx_bill.doc_name(a_bill_id)));
  return array[v_id];
end
$$;

-- A new registry for documents of month a_month and group a_bill_group_id, numbered by its
-- prefix's counter, and the registration of the documents in it, as one unit. Documents of
-- another month or group are refused. The registry and the ids registered.
create or replace function bvx_bill.register_in_new_registry(a_bill_ids bigint[], a_month varchar,
                                                             a_bill_group_id bigint, a_remark varchar,
                                                             out a_registry_id bigint, out a_name varchar,
                                                             out a_registered bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_prefix varchar;
  v_n bigint;
begin
  perform bvx_rights.check('bills', 'E');
  if exists (select 1 from bills b where b.bill_id = any (a_bill_ids) and not bvx_bill_has_state(b.bill_id, 'REGISTERED')
                and to_char(b.bill_date, 'yyyymm') <> a_month) then
    perform raise_application_error(-20847, 'Выбраны счета из разных месяцев!');
  end if;
  if exists (select 1 from bills b where b.bill_id = any (a_bill_ids) and not bvx_bill_has_state(b.bill_id, 'REGISTERED')
                and b.bill_group_id is distinct from nullif(a_bill_group_id, 0)) then
    perform raise_application_error(-20848, 'Выбраны счета из разных групп!');
  end if;
  v_prefix := bvx_bill.registry_prefix(a_month, nullif(a_bill_group_id, 0));
  insert into bill_registry_counters as c (prefix, last_value) values (v_prefix, 1)
  on conflict (prefix) do update set last_value = c.last_value + 1
  returning c.last_value into v_n;
  a_name := v_prefix || lpad(v_n::text, greatest(2, length(v_n::text)), '0');
  insert into bill_registries (name, remark) values (a_name, nullif(a_remark, '')) returning registry_id into a_registry_id;
  a_registered := bvx_bill.register_bills(a_bill_ids, a_registry_id);
end
$$;

-- Registers the return of a document of the type "ACT" on the chosen date. A document returned
-- before (by another clerk too) keeps its first return and is refused. The date stored.
create or replace function bvx_bill.register_return(a_bill_id bigint, a_dt timestamp)
returns timestamp
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
  v_dt timestamp;
begin
  perform bvx_rights.check('bills', 'E');
  select bill_state_type_id into v_type from bill_state_types where code = 'RETURNED';
  if v_type is null then
    perform raise_application_error(-20849, 'Состояние с кодом "RETURNED" не зарегистрировано');
  end if;
  if not exists (select 1 from bills b join doc_types dt on dt.doc_type_id = b.doc_type_id
                  where b.bill_id = a_bill_id and dt.code = 'ACT') then
    perform raise_application_error(-20840, 'Документ не найден');
  end if;
  insert into bill_states (bill_id, bill_state_type_id, create_dt, personal_id)
  values (a_bill_id, v_type, coalesce(a_dt, localtimestamp(0)), bvx_current_personal_id())
  on conflict (bill_id, bill_state_type_id) do nothing
  returning create_dt into v_dt;
  if v_dt is null then
    select create_dt into v_dt from bill_states where bill_id = a_bill_id and bill_state_type_id = v_type;
    perform raise_application_error(-20849, format('Документ уже возвращен %s', to_char(v_dt, 'dd.mm.yyyy')));
  end if;
  return v_dt;
end
$$;

-- Hands a document over to the mail queue with its printed form attached and marks it sent,
-- in one unit. A client without an address refuses, and so does a document another session is
-- mailing now or one already sent: it is taken like a mailing run takes its documents. Given back
-- before the return, the row lock of the take keeps others out until this unit commits. The date
-- of the mark.
create or replace function bvx_bill.mail_bill(a_bill_id bigint, a_sender varchar, a_file_name varchar, a_body bytea)
returns timestamp
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_to varchar := bvx_bill.bill_email(a_bill_id);
  v_name varchar := bvx_bill.doc_name(a_bill_id);
  v_dt timestamp;
  v_reason varchar;
begin
  perform bvx_rights.check('bills', 'E');
  if v_name is null then
    perform raise_application_error(-20840, format('Документ %s не найден', a_bill_id));
  end if;
  if v_to is null then
    perform raise_application_error(-20850, format('У клиента документа %s нет адреса электронной почты', v_name));
  end if;
  select t.reason into v_reason from bvx_bill.take_mail_documents(array[a_bill_id]) t;
  if v_reason is not null then
    perform raise_application_error(-20853, bvx_bill.mail_refusal(a_bill_id, v_reason));
  end if;
  -- The lock is the session's: a rollback would not give it back.
  begin
    call bvx_mail.begin_mail(coalesce(nullif(a_sender, ''), 'billing'), v_to, v_name,
                             format('Направляем вам документ: %s.', v_name), 0);
    call bvx_mail.attach_blob(a_file_name, a_body);
    call bvx_mail.end_mail();
    select s.create_dt into v_dt from bvx_bill.set_state(array[a_bill_id], 'SENT', null, 1) s;
  exception when others then
    perform bvx_bill.release_mail_documents(array[a_bill_id]);
    raise;
  end;
  perform bvx_bill.release_mail_documents(array[a_bill_id]);
  return v_dt;
end
$$;

-- Takes the numbers off documents (numbering gives them anew). A storno document and a storned
-- one keep theirs: they stand in the books under it. The number of documents cleared.
create or replace function bvx_bill.clear_bill_numbers(a_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b record;
  v_count bigint := 0;
begin
  perform bvx_rights.check('bills', 'E');
  perform set_config('lock_timeout', '5s', true);
  for b in select x.bill_id, x.bill_number, x.storno_bill_id
             from brovix.bills x
            where x.bill_id = any(a_ids)
            order by x.bill_id
              for update loop
    if b.storno_bill_id is not null or brovix.bvx_bill_has_state(b.bill_id, 'STORNED')
       or exists (select 1 from brovix.bills s where s.storno_bill_id = b.bill_id) then
      perform raise_application_error(-20841, format('Документ %s сторнирован или сторнирует другой: номер не сбрасывается',
                                                     bvx_bill.doc_name(b.bill_id)));
    end if;
    if b.bill_number is not null then
      update brovix.bills set bill_number = null where bill_id = b.bill_id;
      call bvx_bill.log(b.bill_id, '0', format('Сброшен номер документа %s', b.bill_number));
      v_count := v_count + 1;
    end if;
  end loop;
  return v_count;
end
$$;
revoke execute on function bvx_bill.clear_bill_numbers(bigint[]) from public, brovix_staff;
grant execute on function bvx_bill.clear_bill_numbers(bigint[]) to brovix_staff;
