create sequence if not exists note_categories_seq start with 1000;
alter table note_categories alter column note_category_id set default nextval('note_categories_seq');
alter table notes alter column is_public set default 0;

-- The lists read an object's notes by link; the reminders poll the pending ones of one user.
create index if not exists notes_idx_srch on notes (link_id, link_name);
create index if not exists notes_alert_ix on notes (alert_target, alert_dt) where alert_evaluated_dt is null;
