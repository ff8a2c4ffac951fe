-- The import's rows go in by COPY into the import tables (bvx_import.copy_target): the routine
-- that decoded and inserted them, and its decoder, have no caller left.
drop function if exists bvx_import.load(varchar, varchar[], text, bigint, varchar);
drop function if exists bvx_import.unescape(text);
