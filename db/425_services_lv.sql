-- The services without their outdated versions, for the services pane's "hide outdated" switch.
-- The rows of one service are those of one group with one service type under one number; of
-- them a row stays when its period holds the session's work date or when no row of the service
-- begins later (its last version, ended or still to come). An ended row that a later row
-- replaces drops out.
-- The view has the columns of services in their order, so that the services container reads it
-- as it reads the table; it stays updatable (one table, no aggregates). A column added to
-- services later must be added here as well (create or replace view adds it at the end).
create or replace view services_lv as
select s.*
  from services s
 where (s.begin_dt <= bvx_session.work_date()
        and (s.end_dt is null or s.end_dt >= date_trunc('day', bvx_session.work_date())))
    or not exists (select 1
                     from services n
                    where n.service_group_id = s.service_group_id
                      and n.service_type_id = s.service_type_id
                      and n.service_no is not distinct from s.service_no
                      and n.begin_dt > s.begin_dt);
