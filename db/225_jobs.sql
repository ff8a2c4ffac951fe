-- Starting and stopping server jobs. The job runner of the server is not part of this database
-- yet, so a start or stop is refused with an application error instead of being reported as
-- done. The parameters are those the programs send: the first six always, run_wo_task and
-- aux_args only with extra arguments; a Boolean argument arrives as a comparison (:x = 1).
create or replace procedure start_job(a_jt_code varchar, a_is_start boolean, a_period bigint,
                           a_start_dt timestamp(0), a_no_wait boolean, a_company_id bigint,
                           a_run_wo_task bigint default 0, a_aux_args varchar default null)
language plpgsql
as $$
begin
  if not exists (select 1 from jt_codes j where j.jt_code = a_jt_code) then
    perform raise_application_error(-20140,
      'Задание с кодом ' || coalesce(a_jt_code, '') || ' не найдено в списке заданий.');
  end if;
  perform raise_application_error(-20141,
    'Запуск и остановка заданий недоступны: на сервере нет исполнителя заданий');
end
$$;
