-- The services without their outdated versions, for the services pane's "hide outdated" switch.
-- The rows of one service are those of one group with one service type under one number; of
-- them a row is outdated when it ended before the session's work date and a later row of the
-- service replaces it. The current row, rows still to come (however many follow) and the last
-- version of a service, ended or not, stay.
-- The view has the columns of services in their order, so that the services container reads it
-- as it reads the table; it stays updatable (one table, no aggregates). "s.*" is expanded when
-- the view is made: a column added to services later is missing here until the view is made
-- again (create or replace view adds it at the end); the schema's tests compare the two.
create or replace view services_lv as
select s.*
  from services s
 where s.end_dt is null
    or s.end_dt >= date_trunc('day', bvx_session.work_date())
    or not exists (select 1
                     from services n
                    where n.service_group_id = s.service_group_id
                      and n.service_type_id = s.service_type_id
                      and n.service_no is not distinct from s.service_no
                      and n.begin_dt > s.begin_dt);
