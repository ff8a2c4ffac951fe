-- Older rows kept the number as "#n" and the position as "start,length" in the file field.
update import_template_fields
   set start_pos = substring(file_field from '^#([0-9]{1,9})$')::integer, file_field = null
 where start_pos is null and file_field ~ '^#[0-9]{1,9}$';
update import_template_fields
   set start_pos = substring(file_field from '^([0-9]{1,9}) *,')::integer,
       width = substring(file_field from ', *([0-9]{1,9})$')::integer, file_field = null
 where start_pos is null and file_field ~ '^[0-9]{1,9} *, *[0-9]{1,9}$';
