-- Notes carry a reminder (when and whom to remind, when it was shown), a company and branch;
-- their categories a colour and a kind.
alter table note_categories add column if not exists color bigint, add column if not exists type bigint;
create sequence if not exists note_categories_seq start with 1000;
alter table note_categories alter column note_category_id set default nextval('note_categories_seq');

alter table notes add column if not exists alert_dt           timestamp(0),
  add column if not exists alert_target       bigint,
  add column if not exists alert_evaluated_dt timestamp(0),
  add column if not exists company_id         bigint,
  add column if not exists company_info_id    bigint;
alter table notes alter column is_public set default 0;

-- The lists read an object's notes by link; the reminders poll the pending ones of one user.
create index if not exists notes_idx_srch on notes (link_id, link_name);
create index if not exists notes_alert_ix on notes (alert_target, alert_dt) where alert_evaluated_dt is null;
