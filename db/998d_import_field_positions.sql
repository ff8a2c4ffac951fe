-- The mapping rows of the import templates name the file field and, apart from it, the field's
-- number (delimited files, used when the name is missing from the file) or the character
-- position with a width (text aligned by spaces; width 0 or empty: to the end of the line).
alter table import_template_fields add column if not exists start_pos integer check (start_pos is null or start_pos >= 0);
alter table import_template_fields add column if not exists width integer check (width is null or width >= 0);

-- Older rows kept the number as "#n" and the position as "start,length" in the file field.
update import_template_fields
   set start_pos = substring(file_field from '^#([0-9]{1,9})$')::integer, file_field = null
 where start_pos is null and file_field ~ '^#[0-9]{1,9}$';
update import_template_fields
   set start_pos = substring(file_field from '^([0-9]{1,9}) *,')::integer,
       width = substring(file_field from ', *([0-9]{1,9})$')::integer, file_field = null
 where start_pos is null and file_field ~ '^[0-9]{1,9} *, *[0-9]{1,9}$';
