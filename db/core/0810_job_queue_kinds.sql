-- The queue of a job: which rows wait for it, by its code. Only these jobs have one; for any
-- other code the routines below refuse. The class is the job's (the "I" codes are internet).
-- The bills, recount and archiving queues are the job tables their parameter dialogs fill.
create or replace function bvx_jobs.queue_kind(a_jt_code varchar, out kind varchar, out service_class char)
language sql immutable
as $$
  select case when a_jt_code in ('UNKNOWN', 'IUNKNOWN') then 'unknown'
              when a_jt_code in ('REBILL', 'IREBILL') then 'rebill'
              when a_jt_code in ('DEL_CALLS', 'DEL_I_CALLS') then 'delete'
              when a_jt_code = 'BILL' then 'bill'
              when a_jt_code = 'RPERIODIC_WIRES' then 'recount'
              when a_jt_code = 'ARC_CALL' then 'archive'
              when a_jt_code in ('FUNKNOWN', 'FREBILL', 'RELOAD_STAT_NF', 'RELOAD_K4') then 'files'
              when a_jt_code = 'BL_SENDMAIL' then 'bill_mail'
              when a_jt_code = 'CL_SENDMAIL' then 'listing_mail'
              when a_jt_code = 'NOTIFY_CLIENTS' then 'notify_clients' end,
         case when a_jt_code in ('IUNKNOWN', 'IREBILL', 'DEL_I_CALLS') then 'I' else 'T' end::char(1)
$$;
