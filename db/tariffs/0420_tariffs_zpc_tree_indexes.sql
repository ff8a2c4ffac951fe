-- The code search walks up and down the code tree one level at a time, and each step needs only
-- the two keys: indexes that carry both answer it without reading the table rows. The one on
-- the parent key alone is replaced by its covering form.
drop index if exists phone_codes_par_ix;
